/*
 * Animates one target with key frames, kept in _frameArray as one list for each property. Loading
 * reads the frames from JSON or binary data and finds the target by its action tag; rebuildSpawn
 * then turns each list into a sequence and joins them in a spawn, which startPlayback wraps and
 * runs. seekToTime bypasses this and sets the target straight from the frames around a given time.
 * The target and both built actions are retained here. Frames must be added in ascending index
 * order, since the lists are not sorted.
 */
#include "engine/editor-support/studio/legacy/ActionNode.h"

#include "engine/actions/ActionInterval.h"
#include "engine/editor-support/studio/legacy/ActionManagerEx.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/foundation/Utils.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/UIHelper.h"
#include "engine/widgets/Widget.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ge::studio {

namespace {

// The JSON layouts of studio versions before this one store positions
// relative to the parent's anchor point.
constexpr int kAnchorRelativeBefore = 1600;

// Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
std::uint8_t lowByte(int value)
{
    return static_cast<std::uint8_t>(value);
}

// A key frame's settings shared by the frames one frame object yields.
struct FrameSettings {
    int index = 0;
    int easing = 0;
    std::vector<float> parameters;

    // Copies the settings as they stand at the call, so they must be filled in first. The frame is
    // autoreleased and lasts only if addFrame puts it in a list; the result is null when the
    // allocation fails.
    template <class F>
    F* make() const
    {
        F* frame = new (std::nothrow) F();
        if (!frame)
            return nullptr;
        frame->autorelease();
        frame->setFrameIndex(index);
        frame->setEasingType(easing);
        frame->setEasingParameter(parameters);
        return frame;
    }
};

float parseFloat(const char* text)
{
    return static_cast<float>(utils::atof(text));
}

} // namespace

ActionNode::ActionNode() = default;

ActionNode::~ActionNode()
{
    if (_action)
        _action->release();
    if (_actionSpawn)
        _actionSpawn->release();
    if (_object)
        _object->release();
}

// Durations are worked out when the spawn is built, so a new unit time needs a rebuild to take
// effect.
void ActionNode::setUnitTime(float unitTime)
{
    _unitTime = unitTime;
    rebuildSpawn();
}

// The new target is retained before the old one is released, so setting the same object again
// cannot destroy it.
void ActionNode::setTarget(Ref* target)
{
    if (target)
        target->retain();
    if (_object)
        _object->release();
    _object = target;
}

Node* ActionNode::getTargetNode()
{
    return dynamic_cast<Node*>(_object);
}

// Ignores null and types outside 0 to 4, which have no list. The frame goes to the end of its
// list, whatever its index.
void ActionNode::addFrame(ActionFrame* frame)
{
    if (!frame)
        return;
    const int type = frame->getFrameType();
    if (type >= 0 && type < kKeyframeMax)
        _frameArray[type].pushBack(frame);
}

const Vector<ActionFrame*>& ActionNode::getFrames(int frameType) const
{
    static const Vector<ActionFrame*> none;
    return frameType >= 0 && frameType < kKeyframeMax ? _frameArray[frameType] : none;
}

// Keeps the present target when root is not a widget or no widget carries the tag.
void ActionNode::bindTargetFromRoot(Ref* root)
{
    auto* rootWidget = dynamic_cast<ui::Widget*>(root);
    if (!rootWidget)
        return;
    if (ui::Widget* widget = ui::Helper::seekActionWidgetByActionTag(rootWidget, _actionTag))
        setTarget(widget);
}

// Loads nothing when root is not a widget. One frame object can yield up to five key frames, one
// for each property it names.
void ActionNode::loadFromJson(const rapidjson::Value& json, Ref* root)
{
    auto* rootWidget = dynamic_cast<ui::Widget*>(root);
    if (!rootWidget)
        return;
    JsonValueHelper* helper = JsonValueHelper::getInstance();
    _actionTag = helper->getIntValue(json, "ActionTag", 0);
    ui::Widget* widget = ui::Helper::seekActionWidgetByActionTag(rootWidget, _actionTag);
    // True also means that widget is not null, which the getParent call below relies on.
    const bool offsetAllowed = widget && !dynamic_cast<ui::Layout*>(widget);

    const int frameCount = helper->getArrayCount(json, "actionframelist", 0);
    for (int i = 0; i < frameCount; ++i) {
        const rapidjson::Value& frameJson = helper->getArrayItemOfKey(json, "actionframelist", i);
        FrameSettings settings;
        settings.index = helper->getIntValue(frameJson, "frameid", 0);
        settings.easing = helper->getIntValue(frameJson, "tweenType", 0);
        const int parameterCount = helper->getArrayCount(frameJson, "tweenParameter", 0);
        for (int p = 0; p < parameterCount; ++p)
            settings.parameters.push_back(helper->getFloatFromArray(frameJson, "tweenParameter", p, 0.0f));

        // positionx, scalex and colorr each decide for their whole group; a missing partner such
        // as positiony is read as 0.
        if (helper->hasKey(frameJson, "positionx")) {
            Vec2 position(helper->getFloatValue(frameJson, "positionx", 0),
                          helper->getFloatValue(frameJson, "positiony", 0));
            if (offsetAllowed && widget->getParent() &&
                ActionManagerEx::getInstance()->getStudioVersionNumber() < kAnchorRelativeBefore) {
                // Makes the position relative to the parent's origin: a stored (10, 20) with the
                // parent's anchor at (50, 40) becomes (60, 60) for version 1500, and stays (10,
                // 20) from 1600 on.
                const Vec2& anchor = widget->getParent()->getAnchorPointInPoints();
                position = Vec2(position.x + anchor.x, position.y + anchor.y);
            }
            if (auto* frame = settings.make<ActionMoveFrame>()) {
                frame->setPosition(position);
                addFrame(frame);
            }
        }
        if (helper->hasKey(frameJson, "scalex")) {
            if (auto* frame = settings.make<ActionScaleFrame>()) {
                frame->setScaleX(helper->getFloatValue(frameJson, "scalex", 0));
                frame->setScaleY(helper->getFloatValue(frameJson, "scaley", 0));
                addFrame(frame);
            }
        }
        if (helper->hasKey(frameJson, "rotation")) {
            if (auto* frame = settings.make<ActionRotationFrame>()) {
                frame->setRotation(helper->getFloatValue(frameJson, "rotation", 0));
                addFrame(frame);
            }
        }
        if (helper->hasKey(frameJson, "opacity")) {
            if (auto* frame = settings.make<ActionFadeFrame>()) {
                frame->setOpacity(helper->getIntValue(frameJson, "opacity", 0));
                addFrame(frame);
            }
        }
        if (helper->hasKey(frameJson, "colorr")) {
            if (auto* frame = settings.make<ActionTintFrame>()) {
                frame->setColor(Color3B(lowByte(helper->getIntValue(frameJson, "colorr", 0)),
                                        lowByte(helper->getIntValue(frameJson, "colorg", 0)),
                                        lowByte(helper->getIntValue(frameJson, "colorb", 0))));
                addFrame(frame);
            }
        }
    }
    bindTargetFromRoot(root);
}

// Unlike the JSON road, this reads the frames even when root is not a widget. Keys take effect in
// the order they are stored, so frameid, tweenType and tweenParameter have to come before the
// values they describe.
void ActionNode::loadFromBinary(StudioBinLoader* loader, const stExpBinNode* node, Ref* root)
{
    const stExpBinNode* children = node ? node->getChildArray(loader) : nullptr;
    const stExpBinNode* frameList = nullptr;
    for (int i = 0; children && i < node->getChildNum(); ++i) {
        const char* key = children[i].getName(loader);
        if (std::strcmp(key, "ActionTag") == 0)
            _actionTag = std::atoi(children[i].getValue(loader));
        else if (std::strcmp(key, "actionframelist") == 0)
            frameList = &children[i];
    }

    // The x and scale x wait for their pairs, across frame objects too.
    float x = 0, scaleX = 0;
    const stExpBinNode* frames = frameList ? frameList->getChildArray(loader) : nullptr;
    for (int f = 0; frames && f < frameList->getChildNum(); ++f) {
        FrameSettings settings;
        // Read when colorr arrives, so colorg and colorb have to come before it; one not yet read
        // goes through lowByte as 255.
        int green = -1, blue = -1;
        const stExpBinNode* keys = frames[f].getChildArray(loader);
        for (int k = 0; keys && k < frames[f].getChildNum(); ++k) {
            const char* key = keys[k].getName(loader);
            const char* value = keys[k].getValue(loader);
            if (std::strcmp(key, "frameid") == 0) {
                settings.index = std::atoi(value);
            } else if (std::strcmp(key, "tweenType") == 0) {
                settings.easing = std::atoi(value);
            } else if (std::strcmp(key, "tweenParameter") == 0) {
                const stExpBinNode* parameters = keys[k].getChildArray(loader);
                for (int p = 0; parameters && p < keys[k].getChildNum(); ++p)
                    settings.parameters.push_back(parseFloat(parameters[p].getValue(loader)));
            } else if (std::strcmp(key, "positionx") == 0) {
                x = parseFloat(value);
            } else if (std::strcmp(key, "positiony") == 0) {
                // positiony completes the pair and creates the frame. After positionx 10 and
                // positiony 20, a later object with only positiony 30 gives (10, 30).
                if (auto* frame = settings.make<ActionMoveFrame>()) {
                    frame->setPosition(Vec2(x, parseFloat(value)));
                    addFrame(frame);
                }
            } else if (std::strcmp(key, "scalex") == 0) {
                scaleX = parseFloat(value);
            } else if (std::strcmp(key, "scaley") == 0) {
                if (auto* frame = settings.make<ActionScaleFrame>()) {
                    frame->setScaleX(scaleX);
                    frame->setScaleY(parseFloat(value));
                    addFrame(frame);
                }
            } else if (std::strcmp(key, "rotation") == 0) {
                if (auto* frame = settings.make<ActionRotationFrame>()) {
                    frame->setRotation(parseFloat(value));
                    addFrame(frame);
                }
            } else if (std::strcmp(key, "opacity") == 0) {
                if (auto* frame = settings.make<ActionFadeFrame>()) {
                    frame->setOpacity(std::atoi(value));
                    addFrame(frame);
                }
            } else if (std::strcmp(key, "colorb") == 0) {
                blue = std::atoi(value);
            } else if (std::strcmp(key, "colorg") == 0) {
                green = std::atoi(value);
            } else if (std::strcmp(key, "colorr") == 0) {
                if (auto* frame = settings.make<ActionTintFrame>()) {
                    frame->setColor(Color3B(lowByte(std::atoi(value)), lowByte(green), lowByte(blue)));
                    addFrame(frame);
                }
            }
        }
    }
    bindTargetFromRoot(root);
}

// Looks only at the front of each list, its lowest index while frames are added in ascending
// order. Lists starting at 5 and 10 give 5; without frames the result is 0.
int ActionNode::getFirstFrameIndex() const
{
    int first = 99999;
    bool any = false;
    for (const Vector<ActionFrame*>& frames : _frameArray) {
        if (frames.empty())
            continue;
        any = true;
        first = std::min(first, frames.front()->getFrameIndex());
    }
    return any ? first : 0;
}

// Takes the back of each list in the same way: lists ending at 30 and 45 give 45.
int ActionNode::getLastFrameIndex() const
{
    int last = -1;
    bool any = false;
    for (const Vector<ActionFrame*>& frames : _frameArray) {
        if (frames.empty())
            continue;
        any = true;
        last = std::max(last, frames.back()->getFrameIndex());
    }
    return any ? last : 0;
}

// Without a target it returns null and keeps the actions built earlier. The sequences of the
// properties run side by side in the spawn; a lone frame becomes a step of duration 0.
Spawn* ActionNode::rebuildSpawn()
{
    if (!_object)
        return nullptr;
    Vector<FiniteTimeAction*> sequences;
    for (const Vector<ActionFrame*>& frames : _frameArray) {
        if (frames.empty())
            continue;
        Vector<FiniteTimeAction*> steps;
        if (frames.size() == 1) {
            if (ActionInterval* action = frames.front()->getAction(0))
                steps.pushBack(action);
        } else {
            // Each step leads to frame i over the gap from the frame before it: with a unit time
            // of 0.5, frames at 0, 10 and 30 give steps of 5 and 10. The first frame adds no step,
            // so playback starts from the value the target has.
            for (std::size_t i = 1; i < frames.size(); ++i) {
                // Indices come from files: the difference may not fit an int.
                const float duration = static_cast<float>(static_cast<std::int64_t>(frames.at(i)->getFrameIndex()) -
                                                          frames.at(i - 1)->getFrameIndex()) *
                                       _unitTime;
                if (ActionInterval* action = frames.at(i)->getAction(duration))
                    steps.pushBack(action);
            }
        }
        if (Sequence* sequence = Sequence::create(steps))
            sequences.pushBack(sequence);
    }
    // _action wraps the old spawn, so it is dropped too; until startPlayback makes another,
    // isDoneOnce returns true.
    if (_action) {
        _action->release();
        _action = nullptr;
    }
    if (_actionSpawn)
        _actionSpawn->release();
    _actionSpawn = Spawn::create(sequences);
    if (_actionSpawn)
        _actionSpawn->retain();
    return _actionSpawn;
}

// Needs a spawn from an earlier rebuildSpawn. Each start builds a new sequence around it, retained
// so that stopPlayback and isDoneOnce can still use it later.
void ActionNode::startPlayback()
{
    if (!_object || !_actionSpawn)
        return;
    if (_action)
        _action->release();
    _action = Sequence::create(_actionSpawn, nullptr);
    if (_action)
        _action->retain();
    runOnTarget();
}

void ActionNode::runOnTarget()
{
    if (Node* node = getTargetNode(); node && _action)
        node->runAction(_action);
}

void ActionNode::stopPlayback()
{
    if (Node* node = getTargetNode(); node && _action)
        node->stopAction(_action);
}

bool ActionNode::isDoneOnce()
{
    return _action ? _action->isDone() : true;
}

// Treats each property list by itself, stopping at the first frame at or after the time. When all
// frames of a list lie before the time, nothing is applied and that property keeps its present
// value.
bool ActionNode::seekToTime(float time)
{
    bool result = false;
    for (const Vector<ActionFrame*>& frames : _frameArray) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            ActionFrame* frame = frames.at(i);
            const float frameTime = static_cast<float>(frame->getFrameIndex()) * _unitTime;
            if (frameTime == time) {
                applyFrameAt(1, 1, nullptr, frame);
                result = true;
                break;
            }
            if (frameTime > time) {
                if (i == 0) {
                    applyFrameAt(1, 1, nullptr, frame);
                    result = false;
                } else {
                    ActionFrame* source = frames.at(i - 1);
                    const float sourceTime = static_cast<float>(source->getFrameIndex()) * _unitTime;
                    const float duration = frameTime - sourceTime;
                    // The source is applied in full first, so the action towards the next frame
                    // starts from its value. With a unit time of 0.5, frames 10 and 20 lie at 5
                    // and 10; time 7 gives duration 5 and progress 0.4.
                    applyFrameAt(duration, 1, nullptr, source);
                    applyFrameAt(duration, duration > 0 ? (time - sourceTime) / duration : 1, source, frame);
                    result = true;
                }
                break;
            }
        }
    }
    return result;
}

// Starts the action and sets it to one point by hand, without runAction, so nothing keeps running
// afterwards. The frame's easing still shapes progress, because getAction has already wrapped the
// action. With a null source, a rotation frame goes to its absolute angle.
void ActionNode::applyFrameAt(float duration, float progress, ActionFrame* source, ActionFrame* destination)
{
    ActionInterval* action = destination->getAction(duration, source);
    Node* node = getTargetNode();
    if (!action || !node)
        return;
    action->startWithTarget(node);
    action->update(progress);
}

} // namespace ge::studio
