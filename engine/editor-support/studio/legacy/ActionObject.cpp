/*
 * Plays, seeks and stops a set of action nodes as one, and finds the end of a play by asking the
 * nodes each frame. A node that is loaded or added gets the shared unit time, which also turns its
 * frame span into a total time. Starting a play seeks the nodes to time 0, starts them and
 * schedules the end check, which waits until all have finished, runs the callback, then plays
 * again or unschedules itself. A change counter raised by play, pause and stop tells the end check
 * that its callback has already decided what happens next.
 */
#include "engine/editor-support/studio/legacy/ActionObject.h"

#include "engine/actions/ActionInstant.h"
#include "engine/editor-support/studio/legacy/ActionNode.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/Utils.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ge::studio {

ActionObject::ActionObject() : _scheduler(Director::getInstance()->getScheduler())
{
    if (_scheduler)
        _scheduler->retain();
}

ActionObject::~ActionObject()
{
    _loop = false;
    if (_scheduler) {
        // Unscheduled before the release, so that no tick can reach a destroyed action.
        _scheduler->unscheduleAllForTarget(this);
        _scheduler->release();
    }
    if (_callback)
        _callback->release();
}

void ActionObject::setUnitTime(float unitTime)
{
    _unitTime = unitTime;
    for (ActionNode* node : _actionNodeList)
        node->setUnitTime(_unitTime);
}

void ActionObject::addActionNode(ActionNode* node)
{
    if (!node)
        return;
    _actionNodeList.pushBack(node);
    node->setUnitTime(_unitTime);
}

void ActionObject::removeActionNode(ActionNode* node)
{
    if (node)
        _actionNodeList.eraseObject(node);
}

// Needs a non-null node with its frames already loaded. Frames 5 to 35 at a unit time of 0.1 give
// 3.0, and the longest node sets the total.
void ActionObject::takeNode(ActionNode* node)
{
    addActionNode(node);
    // Indices come from files: the difference may not fit an int.
    const float span =
        static_cast<float>(static_cast<std::int64_t>(node->getLastFrameIndex()) - node->getFirstFrameIndex());
    _totalTime = std::max(_totalTime, span * _unitTime);
}

void ActionObject::loadFromJson(const rapidjson::Value& json, Ref* root)
{
    JsonValueHelper* helper = JsonValueHelper::getInstance();
    _name = helper->getStringValue(json, "name", "");
    _loop = helper->getBoolValue(json, "loop", false);
    setUnitTime(helper->getFloatValue(json, "unittime", 0));
    _totalTime = 0;
    const int count = helper->getArrayCount(json, "actionnodelist", 0);
    for (int i = 0; i < count; ++i) {
        auto* node = new (std::nothrow) ActionNode();
        if (!node)
            continue;
        node->autorelease();
        node->loadFromJson(helper->getArrayItemOfKey(json, "actionnodelist", i), root);
        takeNode(node);
    }
}

void ActionObject::loadFromBinary(StudioBinLoader* loader, const stExpBinNode* node, Ref* root)
{
    const stExpBinNode* children = node ? node->getChildArray(loader) : nullptr;
    const stExpBinNode* nodeList = nullptr;
    // Settings are gathered first and the node list only remembered, so the unit time is known
    // before takeNode uses it, whatever the order of the keys.
    for (int i = 0; children && i < node->getChildNum(); ++i) {
        const char* key = children[i].getName(loader);
        if (std::strcmp(key, "name") == 0)
            _name = children[i].getValue(loader);
        else if (std::strcmp(key, "loop") == 0)
            _loop = std::atoi(children[i].getValue(loader)) == 1;
        else if (std::strcmp(key, "unittime") == 0)
            setUnitTime(static_cast<float>(utils::atof(children[i].getValue(loader))));
        else if (std::strcmp(key, "actionnodelist") == 0)
            nodeList = &children[i];
    }
    _totalTime = 0;
    const stExpBinNode* nodes = nodeList ? nodeList->getChildArray(loader) : nullptr;
    for (int i = 0; nodes && i < nodeList->getChildNum(); ++i) {
        auto* actionNode = new (std::nothrow) ActionNode();
        if (!actionNode)
            continue;
        actionNode->autorelease();
        actionNode->loadFromBinary(loader, &nodes[i], root);
        takeNode(actionNode);
    }
}

void ActionObject::play()
{
    stop();
    _currentTime = 0;
    _playing = true;
    // A node's widget may go while the walk runs; the list holds the nodes.
    const Vector<ActionNode*> nodes = _actionNodeList;
    // All nodes are put in their start state before the first one runs.
    for (ActionNode* node : nodes)
        node->seekToTime(0);
    for (ActionNode* node : nodes)
        node->startPlayback();
    if (_scheduler)
        _scheduler->schedule(GE_SCHEDULE_SELECTOR(ActionObject::simulationActionUpdate), this, 0, kRepeatForever, 0,
                             false);
}

// play() leaves the callback alone, so a loop's replay still has it. The new one is retained
// before the old one is released, since both may be the same object.
void ActionObject::play(CallFunc* func)
{
    play();
    if (func)
        func->retain();
    if (_callback)
        _callback->release();
    _callback = func;
}

void ActionObject::pause()
{
    ++_changes;
    _pause = true;
    _playing = false;
}

void ActionObject::stop()
{
    ++_changes;
    const Vector<ActionNode*> nodes = _actionNodeList;
    for (ActionNode* node : nodes)
        node->stopPlayback();
    _playing = false;
    if (_scheduler)
        _scheduler->unschedule(GE_SCHEDULE_SELECTOR(ActionObject::simulationActionUpdate), this);
    _pause = false;
}

void ActionObject::updateToFrameByTime(float time)
{
    _currentTime = time;
    const Vector<ActionNode*> nodes = _actionNodeList;
    for (ActionNode* node : nodes)
        node->seekToTime(time);
}

// An action without nodes ends at its first check.
void ActionObject::simulationActionUpdate(float)
{
    for (ActionNode* node : _actionNodeList)
        if (!node->isDoneOnce())
            return;
    // The callback may stop, replay or release this action: hold it. What it
    // asked of the action (a play, a pause, a stop) stands.
    const KeepAlive self(this);
    // If the count is 4 and the callback calls play(), the stop() inside makes it 5: the check
    // then returns and leaves the new run scheduled.
    const unsigned int changes = _changes;
    if (CallFunc* callback = _callback) {
        const KeepAlive keepCallback(callback);
        callback->execute();
    }
    if (_changes != changes)
        return;
    if (_loop) {
        play();
    } else {
        _playing = false;
        if (_scheduler)
            _scheduler->unschedule(GE_SCHEDULE_SELECTOR(ActionObject::simulationActionUpdate), this);
    }
}

} // namespace ge::studio
