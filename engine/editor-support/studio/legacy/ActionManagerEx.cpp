/*
 * Loads the action lists of studio layouts from JSON or binary data and finds, plays and stops the
 * actions by layout and action name. A load builds the actions of one list and files them in
 * _actionDic under fileKey; the lookups reduce their file name in the same way, and the play and
 * stop calls go through getActionByName. The instance is created on first use and lasts until
 * destroyInstance.
 */
#include "engine/editor-support/studio/legacy/ActionManagerEx.h"

#include "engine/editor-support/studio/legacy/ActionObject.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"

#include <rapidjson/document.h>

#include <cstring>
#include <new>

namespace ge::studio {

namespace {

ActionManagerEx* s_manager = nullptr;

// Actions are filed by the layout's file name without its folders.
std::string fileKey(const std::string& fileName)
{
    // For example "ui/menu/main.json" gives "main.json", so layouts with equal file names in
    // different folders share one entry.
    const std::size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

} // namespace

ActionManagerEx* ActionManagerEx::getInstance()
{
    if (!s_manager)
        s_manager = new (std::nothrow) ActionManagerEx();
    return s_manager;
}

// Stops the actions first, then clears s_manager before giving up the reference, so a later
// getInstance creates a new manager.
void ActionManagerEx::destroyInstance()
{
    if (!s_manager)
        return;
    s_manager->releaseActions();
    ActionManagerEx* manager = s_manager;
    s_manager = nullptr;
    manager->release();
}

ActionManagerEx::~ActionManagerEx() = default;

void ActionManagerEx::loadActionsFromJson(const std::string& fileName, const rapidjson::Value& animation, Ref* root,
                                          int studioVersion)
{
    // Stored before the entries load, because ActionNode::loadFromJson reads it back to decide
    // whether positions need the parent's anchor offset.
    _studioVersionNumber = studioVersion;
    JsonValueHelper* helper = JsonValueHelper::getInstance();
    Vector<ActionObject*> actions;
    const int count = helper->getArrayCount(animation, "actionlist", 0);
    for (int i = 0; i < count; ++i) {
        auto* action = new (std::nothrow) ActionObject();
        if (!action)
            continue;
        action->autorelease();
        action->loadFromJson(helper->getArrayItemOfKey(animation, "actionlist", i), root);
        actions.pushBack(action);
    }
    // Replaces a list filed earlier under the same key; a layout with no actions files an empty
    // one.
    _actionDic[fileKey(fileName)] = actions;
}

void ActionManagerEx::loadActionsFromBinary(const std::string& fileName, Ref* root, StudioBinLoader* loader,
                                            const stExpBinNode* animation)
{
    const stExpBinNode* children = animation ? animation->getChildArray(loader) : nullptr;
    const stExpBinNode* list = nullptr;
    // Takes the first child named "actionlist". With a null animation or no such child, list stays
    // null and an empty vector is filed below.
    for (int i = 0; children && i < animation->getChildNum() && !list; ++i)
        if (std::strcmp(children[i].getName(loader), "actionlist") == 0)
            list = &children[i];
    Vector<ActionObject*> actions;
    const stExpBinNode* entries = list ? list->getChildArray(loader) : nullptr;
    for (int i = 0; entries && i < list->getChildNum(); ++i) {
        auto* action = new (std::nothrow) ActionObject();
        if (!action)
            continue;
        action->autorelease();
        action->loadFromBinary(loader, &entries[i], root);
        actions.pushBack(action);
    }
    _actionDic[fileKey(fileName)] = actions;
}

// Returns the first action of that name in list order, or null when the layout or the name is
// unknown; the play and stop calls hand that null on to their caller.
ActionObject* ActionManagerEx::getActionByName(const std::string& fileName, const std::string& actionName)
{
    auto found = _actionDic.find(fileKey(fileName));
    if (found == _actionDic.end())
        return nullptr;
    for (ActionObject* action : found->second)
        if (action->getName() == actionName)
            return action;
    return nullptr;
}

ActionObject* ActionManagerEx::playActionByName(const std::string& fileName, const std::string& actionName)
{
    ActionObject* action = getActionByName(fileName, actionName);
    if (action)
        action->play();
    return action;
}

ActionObject* ActionManagerEx::playActionByName(const std::string& fileName, const std::string& actionName,
                                                CallFunc* func)
{
    ActionObject* action = getActionByName(fileName, actionName);
    if (action)
        action->play(func);
    return action;
}

ActionObject* ActionManagerEx::stopActionByName(const std::string& fileName, const std::string& actionName)
{
    ActionObject* action = getActionByName(fileName, actionName);
    if (action)
        action->stop();
    return action;
}

void ActionManagerEx::releaseActions()
{
    // Actions are stopped while the vectors still hold them; clearing the map drops those
    // references.
    for (auto& [key, actions] : _actionDic)
        for (ActionObject* action : actions)
            action->stop();
    _actionDic.clear();
}

} // namespace ge::studio
