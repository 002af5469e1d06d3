/*
 * Takes the trigger list out of a loaded scene, from JSON or from the binary form, and sends it
 * one of two ways. With a script engine installed the list goes to the scripts as JSON text;
 * otherwise a TriggerObj is made per element, filled by serialize and handed to keep, which files
 * it by id. The map owns one reference to each trigger it holds. Triggers come back here through
 * getInstance to add and remove their event listeners, so teardown empties the map while the
 * singleton pointer and the dispatcher are still valid.
 */
#include "engine/editor-support/studio/scene-reader/TriggerMng.h"

#include "engine/editor-support/studio/common/BinaryVisits.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/scene-reader/TriggerObj.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

namespace ge::studio {

namespace {

TriggerMng* s_instance = nullptr;

// The binary list is found by this position alone; the member's name is not compared.
constexpr int kTriggersMember = 13;

ScriptEngineProtocol* scriptEngine()
{
    return ScriptEngineRegistry::getInstance()->getScriptEngine();
}

// Trigger lists are shallow; a deeper one is refused before it is written
// out (writing recurses).
constexpr int kMaxTriggerDepth = 32;

// Walks the tree with its own stack instead of recursing, so the check cannot exhaust the call
// stack. The root counts as depth 1. In a usual list a trigger is at 2, its conditions array at 3,
// a part at 4, dataitems at 5, an item at 6 and its value at 7, well below the limit.
bool withinDepth(const rapidjson::Value& root, int limit)
{
    std::vector<std::pair<const rapidjson::Value*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (depth > limit)
            return false;
        if (value->IsArray())
            for (const rapidjson::Value& element : value->GetArray())
                pending.emplace_back(&element, depth + 1);
        else if (value->IsObject())
            for (const auto& member : value->GetObject())
                pending.emplace_back(&member.value, depth + 1);
    }
    return true;
}

void passToScripts(const rapidjson::Value& triggers)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    triggers.Accept(writer);
    scriptEngine()->passConfiguration(TriggerMng::kStudioConfiguration, buffer.GetString());
}

// The members of a binary node as a range (none when they lie outside the file).
struct Members {
    const stExpBinNode* first;
    int count;
};

// A walk over a binary trigger list, its work counted against the scene's
// load.
struct BinaryWalk {
    StudioBinLoader* loader;
    BinaryVisits visits{"the scene's triggers"};

    // The pointer and count returned agree: a missing child array, or a count that visits refuses,
    // gives no elements, so callers loop on count without a null check.
    Members membersOf(const stExpBinNode& node)
    {
        const stExpBinNode* first = node.getChildArray(loader);
        const int count = first ? node.getChildNum() : 0;
        if (!visits.take(count))
            return {nullptr, 0};
        return {first, count};
    }
};

// A stored number as the scripts get it: an integer when the text reads the
// same both ways, else a floating-point number.
void setNumber(rapidjson::Value& out, const char* text)
{
    const int integer = std::atoi(text);
    const double real = std::atof(text);
    // "3.0" reads as 3 both ways and becomes the integer 3; "2.5" reads as 2 and 2.5 and stays a
    // double; "1e3" reads as 1 and 1000 and becomes 1000.0.
    if (std::fabs(static_cast<float>(integer) - static_cast<float>(real)) < 1e-7f)
        out.SetInt(integer);
    else
        out.SetDouble(real);
}

rapidjson::Value dataItems(BinaryWalk& walk, const stExpBinNode& list, rapidjson::Document::AllocatorType& allocator)
{
    StudioBinLoader* loader = walk.loader;
    rapidjson::Value items(rapidjson::kArrayType);
    const Members elements = walk.membersOf(list);
    for (int i = 0; i < elements.count; ++i) {
        rapidjson::Value item(rapidjson::kObjectType);
        const Members members = walk.membersOf(elements.first[i]);
        for (int m = 0; m < members.count; ++m) {
            const stExpBinNode& member = members.first[m];
            const char* text = member.getValue(loader);
            if (std::strcmp(member.getName(loader), "key") == 0) {
                if (*text)
                    item.AddMember("key", rapidjson::Value(text, allocator), allocator);
                continue;
            }
            rapidjson::Value value;
            // SetString with an allocator copies the text, so the JSON does not point into the
            // loader's data.
            if (member.getType(loader) == kBinaryString)
                value.SetString(text, allocator);
            else
                setNumber(value, text);
            // Whatever is not named "key" lands under "value". AddMember does not look for an
            // existing name, so the earlier value is removed first and the last one read is kept.
            item.RemoveMember("value");
            item.AddMember("value", value, allocator);
        }
        items.PushBack(item, allocator);
    }
    return items;
}

// Conditions and actions share this shape. An element with no usable members still adds an empty
// object, so positions in the output match those in the file.
rapidjson::Value parts(BinaryWalk& walk, const stExpBinNode& list, rapidjson::Document::AllocatorType& allocator)
{
    StudioBinLoader* loader = walk.loader;
    rapidjson::Value out(rapidjson::kArrayType);
    const Members elements = walk.membersOf(list);
    for (int i = 0; i < elements.count; ++i) {
        rapidjson::Value part(rapidjson::kObjectType);
        const Members members = walk.membersOf(elements.first[i]);
        for (int m = 0; m < members.count; ++m) {
            const stExpBinNode& member = members.first[m];
            const char* name = member.getName(loader);
            if (std::strcmp(name, "classname") == 0) {
                const char* text = member.getValue(loader);
                // An empty class name is not stored, so a later one with text can still fill it.
                if (*text && !part.HasMember("classname"))
                    part.AddMember("classname", rapidjson::Value(text, allocator), allocator);
            } else if (std::strcmp(name, "dataitems") == 0 && !part.HasMember("dataitems")) {
                part.AddMember("dataitems", dataItems(walk, member, allocator), allocator);
            }
        }
        out.PushBack(part, allocator);
    }
    return out;
}

rapidjson::Value events(BinaryWalk& walk, const stExpBinNode& list, rapidjson::Document::AllocatorType& allocator)
{
    StudioBinLoader* loader = walk.loader;
    rapidjson::Value out(rapidjson::kArrayType);
    const Members elements = walk.membersOf(list);
    for (int i = 0; i < elements.count; ++i) {
        const Members members = walk.membersOf(elements.first[i]);
        // The number has to be the first member and be named "id"; an event that breaks this, or
        // whose text is empty, adds nothing to the output.
        if (members.count == 0 || std::strcmp(members.first[0].getName(loader), "id") != 0)
            continue;
        const char* text = members.first[0].getValue(loader);
        if (!*text)
            continue;
        rapidjson::Value event(rapidjson::kObjectType);
        event.AddMember("id", std::atoi(text), allocator);
        out.PushBack(event, allocator);
    }
    return out;
}

} // namespace

TriggerMng* TriggerMng::getInstance()
{
    // Created on first use. The allocation does not throw, so the result can be null, and
    // TriggerObj tests for that.
    if (!s_instance)
        s_instance = new (std::nothrow) TriggerMng();
    return s_instance;
}

void TriggerMng::destroyInstance()
{
    // While the manager is being destroyed its triggers still reach it.
    delete s_instance;
    // Cleared only after the delete: with a null pointer during teardown, a trigger's removeAll
    // would call getInstance and build a second manager.
    s_instance = nullptr;
}

TriggerMng::TriggerMng() : _eventDispatcher(Director::getInstance()->getEventDispatcher())
{
    // Held for the manager's whole life, so listeners are removed from the same dispatcher they
    // were added to.
    if (_eventDispatcher)
        _eventDispatcher->retain();
}

TriggerMng::~TriggerMng()
{
    ScriptEngineRegistry::dropNativeBinding(this, typeid(TriggerMng).name());
    // Must come before the dispatcher is released, because triggers unregister their listeners
    // through removeEventListener.
    removeAll();
    if (_eventDispatcher)
        _eventDispatcher->release();
}

// By now serialize has registered the trigger's listeners, which is why a duplicate needs
// removeAll and cannot just be dropped. Binary triggers without an id text share the default id
// 4294967295, so they count as duplicates of one another. A refused trigger is not retained and
// goes with its autorelease.
void TriggerMng::keep(TriggerObj* trigger)
{
    // The first trigger with an id wins; a later one stops listening at once.
    if (_triggerObjs.count(trigger->getId())) {
        trigger->removeAll();
        return;
    }
    // This reference belongs to the map; removeTriggerObj or removeAll gives it back.
    trigger->retain();
    _triggerObjs[trigger->getId()] = trigger;
}

void TriggerMng::parse(const rapidjson::Value& root)
{
    const rapidjson::Value& triggers = JsonValueHelper::getInstance()->getSubValue(root, "Triggers");
    if (!triggers.IsArray() || triggers.Empty())
        return;
    // The scripts take the whole list over, so no TriggerObj is built and the map stays as it was.
    if (scriptEngine()) {
        if (withinDepth(triggers, kMaxTriggerDepth))
            passToScripts(triggers);
        else
            log("TriggerMng: the scene's triggers nest too deep; they are left out");
        return;
    }
    for (const rapidjson::Value& element : triggers.GetArray()) {
        TriggerObj* trigger = TriggerObj::create();
        if (!trigger)
            continue;
        trigger->serialize(element);
        keep(trigger);
    }
}

void TriggerMng::parse(StudioBinLoader* loader, stExpBinNode* rootMembers, int memberCount)
{
    // Index 13 needs at least 14 members, hence the <= in the test.
    if (!loader || !rootMembers || memberCount <= kTriggersMember)
        return;
    stExpBinNode* triggers = &rootMembers[kTriggersMember];
    BinaryWalk walk{loader};
    const Members elements = walk.membersOf(*triggers);
    if (elements.count == 0)
        return;
    if (scriptEngine()) {
        rapidjson::Document document;
        // No depth check is needed here: the builder nests at most 7 levels, however deep the
        // file's nodes go.
        buildTriggerJson(document, loader, triggers);
        passToScripts(document);
        return;
    }
    for (int i = 0; i < elements.count; ++i) {
        TriggerObj* trigger = TriggerObj::create();
        if (!trigger)
            continue;
        trigger->serialize(loader, const_cast<stExpBinNode*>(&elements.first[i]));
        keep(trigger);
    }
}

// Picks members by name and drops names it does not know. A null loader or list gives an empty
// array. For example, a trigger with id "7" and one event with id "12" becomes
// {"id":7,"events":[{"id":12}]} inside the outer array.
void TriggerMng::buildTriggerJson(rapidjson::Document& document, StudioBinLoader* loader, stExpBinNode* triggers)
{
    auto& allocator = document.GetAllocator();
    document.SetArray();
    BinaryWalk walk{loader};
    const Members elements = triggers && loader ? walk.membersOf(*triggers) : Members{nullptr, 0};
    for (int i = 0; i < elements.count; ++i) {
        rapidjson::Value trigger(rapidjson::kObjectType);
        const Members members = walk.membersOf(elements.first[i]);
        for (int m = 0; m < members.count; ++m) {
            const stExpBinNode& member = members.first[m];
            const char* name = member.getName(loader);
            // A repeated member keeps its first reading.
            if (trigger.HasMember(name))
                continue;
            if (std::strcmp(name, "id") == 0) {
                const char* text = member.getValue(loader);
                // An empty id adds no member, so the HasMember test above still lets a later id
                // in.
                if (*text)
                    trigger.AddMember("id", std::atoi(text), allocator);
            } else if (std::strcmp(name, "conditions") == 0 || std::strcmp(name, "actions") == 0) {
                trigger.AddMember(rapidjson::Value(name, allocator), parts(walk, member, allocator), allocator);
            } else if (std::strcmp(name, "events") == 0) {
                trigger.AddMember("events", events(walk, member, allocator), allocator);
            }
        }
        document.PushBack(trigger, allocator);
    }
}

TriggerObj* TriggerMng::getTriggerObj(std::uint32_t id) const
{
    auto found = _triggerObjs.find(id);
    return found == _triggerObjs.end() ? nullptr : found->second;
}

bool TriggerMng::removeTriggerObj(std::uint32_t id)
{
    auto found = _triggerObjs.find(id);
    if (found == _triggerObjs.end())
        return false;
    TriggerObj* trigger = found->second;
    // Taken out of the map before removeAll, so a call that comes back for the same id finds
    // nothing and cannot release the trigger twice.
    _triggerObjs.erase(found);
    trigger->removeAll();
    trigger->release();
    return true;
}

void TriggerMng::removeAll()
{
    // Taken over whole first: a trigger's removeAll may reach back here.
    std::unordered_map<std::uint32_t, TriggerObj*> triggers;
    triggers.swap(_triggerObjs);
    for (auto& entry : triggers) {
        entry.second->removeAll();
        entry.second->release();
    }
}

void TriggerMng::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority)
{
    if (_eventDispatcher)
        _eventDispatcher->addEventListenerWithFixedPriority(listener, fixedPriority);
}

void TriggerMng::removeEventListener(EventListener* listener)
{
    if (_eventDispatcher)
        _eventDispatcher->removeEventListener(listener);
}

} // namespace ge::studio
