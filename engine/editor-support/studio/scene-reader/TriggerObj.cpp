/*
 * Builds a trigger from JSON or binary scene data and runs it when its events arrive. Reading
 * creates condition and action objects by class name through ObjectFactory and registers a custom
 * event listener per event number. A dispatched event calls fire, which asks detect and, if that
 * agrees, lets done run the actions. Conditions and actions may change the trigger while they run,
 * so both walks use copies of the lists and fire holds a reference.
 */
#include "engine/editor-support/studio/scene-reader/TriggerObj.h"

#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/scene-reader/TriggerBase.h"
#include "engine/editor-support/studio/scene-reader/TriggerMng.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ge::studio {

namespace {

// An object of the registered class when it is of the kind asked for.
template <class Kind>
Kind* createPart(const char* className)
{
    if (!className || !*className)
        return nullptr;
    // An object of another kind fails the cast and gives null, so an action class named among the
    // conditions is skipped by the callers.
    return dynamic_cast<Kind*>(ObjectFactory::getInstance()->createObject(className));
}

template <class Kind>
void readJsonParts(const rapidjson::Value& value, const char* key, Vector<Kind*>* parts)
{
    JsonValueHelper* json = JsonValueHelper::getInstance();
    const rapidjson::Value& list = json->getSubValue(value, key);
    if (!list.IsArray())
        return;
    for (const rapidjson::Value& element : list.GetArray()) {
        Kind* part = createPart<Kind>(json->getStringValue(element, "classname"));
        if (!part)
            continue;
        // The stored data goes in before init, and the part joins the list last; readBinaryParts
        // keeps the same order.
        part->serialize(element);
        part->init();
        parts->pushBack(part);
    }
}

template <class Kind>
void readBinaryParts(StudioBinLoader* loader, const stExpBinNode* list, Vector<Kind*>* parts)
{
    const stExpBinNode* elements = list->getChildArray(loader);
    for (int i = 0; elements && i < list->getChildNum(); ++i) {
        const stExpBinNode* members = elements[i].getChildArray(loader);
        // The binary form is read by position: member 0 gives the class name and member 1 is
        // handed to the part as its data, so both must exist.
        if (!members || elements[i].getChildNum() < 2)
            continue;
        Kind* part = createPart<Kind>(members[0].getValue(loader));
        if (!part)
            continue;
        part->serialize(loader, const_cast<stExpBinNode*>(&members[1]));
        part->init();
        parts->pushBack(part);
    }
}

} // namespace

TriggerObj* TriggerObj::create()
{
    return initAndAutorelease(new (std::nothrow) TriggerObj(), [](TriggerObj* t) { return t->init(); });
}

TriggerObj::~TriggerObj()
{
    removeAll();
}

bool TriggerObj::detect()
{
    // A disabled trigger also answers true, yet fire then runs nothing, because done tests
    // _enabled before each action.
    if (!_enabled || _conditions.empty())
        return true;
    const Vector<BaseTriggerCondition*> conditions = _conditions; // a condition may change the list
    for (BaseTriggerCondition* condition : conditions)
        if (condition->detect())
            return true;
    return false;
}

void TriggerObj::done()
{
    const Vector<BaseTriggerAction*> actions = _actions; // an action may remove this trigger
    // If the first of three actions removes the trigger, _actions is emptied, the second is no
    // longer found in it, and the run ends there.
    for (BaseTriggerAction* action : actions) {
        // Disabled or removed by an earlier action: the rest do not run.
        if (!_enabled || !_actions.contains(action))
            return;
        action->done();
    }
}

void TriggerObj::fire()
{
    retain(); // the trigger may be removed from the manager by its own action
    if (detect())
        done();
    // This may drop the last reference, so no member may be touched after it.
    release();
}

void TriggerObj::removeAll()
{
    for (BaseTriggerCondition* condition : _conditions)
        condition->removeAll();
    for (BaseTriggerAction* action : _actions)
        action->removeAll();
    // Moved out first, so a call that re-enters removeAll finds no listeners left. The manager is
    // fetched only when there are some; otherwise destroying a trigger without listeners could
    // create the singleton.
    const Vector<EventListenerCustom*> listeners = std::move(_listeners);
    _listeners.clear();
    if (TriggerMng* manager = listeners.empty() ? nullptr : TriggerMng::getInstance())
        for (EventListenerCustom* listener : listeners)
            manager->removeEventListener(listener);
    _conditions.clear();
    _actions.clear();
}

void TriggerObj::listenTo(int eventNumber)
{
    if (eventNumber < 0)
        return;
    // The event name is the plain decimal number: 12 listens for "12". The callback captures this
    // without a reference, so the listener has to be unregistered before the trigger dies, which
    // the destructor's removeAll does.
    EventListenerCustom* listener =
        EventListenerCustom::create(std::to_string(eventNumber), [this](EventCustom*) { fire(); });
    TriggerMng* manager = TriggerMng::getInstance();
    if (!listener || !manager)
        return;
    _listeners.pushBack(listener);
    manager->addEventListenerWithFixedPriority(listener, 1);
}

void TriggerObj::serialize(const rapidjson::Value& value)
{
    if (!value.IsObject())
        return;
    JsonValueHelper* json = JsonValueHelper::getInstance();
    _id = static_cast<std::uint32_t>(json->getIntValue(value, "id", 0));
    readJsonParts(value, "conditions", &_conditions);
    readJsonParts(value, "actions", &_actions);
    const rapidjson::Value& events = json->getSubValue(value, "events");
    for (rapidjson::SizeType i = 0; events.IsArray() && i < events.Size(); ++i)
        listenTo(json->getIntValue(events[i], "id", 0));
}

void TriggerObj::serialize(StudioBinLoader* loader, stExpBinNode* node)
{
    const stExpBinNode* members = node ? node->getChildArray(loader) : nullptr;
    // A repeated member is read once: lists cannot be multiplied by repeating them.
    bool seen[4] = {};
    const char* const names[4] = {"id", "conditions", "actions", "events"};
    for (int i = 0; members && i < node->getChildNum(); ++i) {
        const stExpBinNode& member = members[i];
        const char* name = member.getName(loader);
        int kind = 0;
        // kind ends as the index into names, or as 4 for an unknown member, which is skipped.
        while (kind < 4 && std::strcmp(name, names[kind]) != 0)
            ++kind;
        if (kind == 4 || seen[kind])
            continue;
        seen[kind] = true;
        if (kind == 0) {
            const char* text = member.getValue(loader);
            // strtoul covers the unsigned range, so "4000000000" is kept as written. Empty text
            // leaves the default id.
            if (*text)
                _id = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
        } else if (kind == 1) {
            readBinaryParts(loader, &member, &_conditions);
        } else if (kind == 2) {
            readBinaryParts(loader, &member, &_actions);
        } else {
            const stExpBinNode* events = member.getChildArray(loader);
            for (int e = 0; events && e < member.getChildNum(); ++e) {
                // The first child supplies the event number whatever its name is; an event without
                // children or text registers nothing.
                const stExpBinNode* first = events[e].getChildNum() > 0 ? events[e].getChildArray(loader) : nullptr;
                const char* text = first ? first->getValue(loader) : "";
                if (*text)
                    listenTo(std::atoi(text));
            }
        }
    }
}

} // namespace ge::studio
