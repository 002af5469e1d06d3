/*
 * Stores, per node, the keyframed properties of each sequence together with base values and
 * objects, and turns one sequence at a time into running actions. A run stops the old actions,
 * puts every registered node in its first-frame or base state, starts one action sequence per
 * animated property, then starts the completion, callback and sound sequences on the root. The
 * completion step records the finished sequence and starts the chained one, if there is one. Nodes
 * and the root must be registered before a run, since only nodes given sequences are walked and
 * nothing runs without a root. Nodes other than the root are retained here, while the root is only
 * watched.
 */
#include "engine/editor-support/builder/BuilderAnimationManager.h"

#include "engine/actions/ActionAppearance.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionTransform.h"
#include "engine/editor-support/builder/BuilderActions.h"
#include "engine/editor-support/builder/BuilderReader.h"
#include "engine/editor-support/builder/NodeLoader.h"
#include "engine/foundation/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/OwnerWatch.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

namespace ge::builder {

namespace {

// One reference held by a callback for as long as any copy of it lives.
class Held {
public:
    // A lambda stored in a std::function is copied along with it, so each copy takes its own
    // reference and its destructor gives back exactly that one. A plain captured pointer would not
    // keep the object alive until the action fires.
    explicit Held(Ref* object) : _object(object)
    {
        if (_object)
            _object->retain();
    }
    Held(const Held& other) : Held(other._object) {}
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (_object)
            _object->release();
    }
    Ref* get() const { return _object; }

private:
    Ref* _object;
};

// Reads the first two items as x and y, and gives nothing for a value that is no list or is too
// short. A third item is allowed and ignored here; referenceCode reads it.
std::optional<Vec2> pairOf(const Value& value)
{
    if (value.getType() != Value::Type::VECTOR || value.asValueVector().size() < 2)
        return std::nullopt;
    const ValueVector& items = value.asValueVector();
    return Vec2(items[0].asFloat(), items[1].asFloat());
}

// A channel missing from the map counts as 0, so a map with only r = 255 gives (255, 0, 0). A
// value that is no map gives no colour, and callers then leave the node's colour alone.
std::optional<Color3B> colorOf(const Value& value)
{
    if (value.getType() != Value::Type::MAP)
        return std::nullopt;
    const ValueMap& map = value.asValueMap();
    auto channel = [&map](const char* key) {
        auto it = map.find(key);
        return it == map.end() ? std::uint8_t(0) : it->second.asByte();
    };
    return Color3B(channel("r"), channel("g"), channel("b"));
}

// Times come from loaded data and from callers; a NaN or infinity let through would spread into
// each delay and duration computed from it.
float finiteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Wraps a step in the curve its keyframe names. Sequences pass through unchanged: visible and
// displayFrame steps are a delay followed by a switch, and the instant ease of type 0 would hand
// them 1 on the first tick and make the switch at the start of the interval instead of its end. An
// unknown type is logged and the step runs linearly.
ActionInterval* easedAction(ActionInterval* action, int easingType, float option)
{
    if (!action || dynamic_cast<Sequence*>(action))
        return action;
    switch (easingType) {
    case 0: return BuilderEaseInstant::create(action);
    case 1: return action;
    case 2: return EaseIn::create(action, option);
    case 3: return EaseOut::create(action, option);
    case 4: return EaseInOut::create(action, option);
    case 5: return EaseElasticIn::create(action, option);
    case 6: return EaseElasticOut::create(action, option);
    case 7: return EaseElasticInOut::create(action, option);
    case 8: return EaseBounceIn::create(action);
    case 9: return EaseBounceOut::create(action);
    case 10: return EaseBounceInOut::create(action);
    case 11: return EaseBackIn::create(action);
    case 12: return EaseBackOut::create(action);
    case 13: return EaseBackInOut::create(action);
    default: log("BuilderReader: Unknown easing type %d", easingType); return action;
    }
}

} // namespace

BuilderAnimationManager* BuilderAnimationManager::create()
{
    auto* manager = new (std::nothrow) BuilderAnimationManager();
    if (manager)
        manager->autorelease();
    return manager;
}

BuilderAnimationManager::BuilderAnimationManager()
{
    init();
}

// Nothing of this manager runs once it is gone: the completion step, the only
// action that calls back into it, holds a reference.
BuilderAnimationManager::~BuilderAnimationManager()
{
    // One release per node matches the single retain holdNode took, however many times the node
    // was registered.
    for (Node* node : _heldNodes)
        node->release();
}

// The root owns this manager (its user object) but a script may hold the
// manager longer; a watch on the root clears the pointer when the root goes.
void BuilderAnimationManager::setRootNode(Node* node)
{
    if (node == _rootNode)
        return;
    // Has to happen while _rootNode is still the old root, because the callback compares its owner
    // with that field before clearing anything.
    if (_rootNode && _rootWatch)
        _rootNode->removeComponent(_rootWatch); // its callback clears both
    _rootNode = node;
    if (!node)
        return;
    _rootWatch = OwnerWatch::create(
        "BuilderAnimationRoot" + std::to_string(getObjectId()),
        [this](Node* owner) {
            if (_rootNode == owner) {
                _rootNode = nullptr;
                _rootWatch = nullptr;
                _runningSequence = nullptr; // its actions went with the root
            }
        },
        this);
    // A watch the node did not take is forgotten, so a later change of root does not try to remove
    // a component that was never attached.
    if (!_rootWatch || !node->addComponent(_rootWatch))
        _rootWatch = nullptr;
}

// Takes one reference per node, on its first registration only. The root is left out because it
// owns this manager: retaining it would form a cycle in which neither is ever freed.
void BuilderAnimationManager::holdNode(Node* node)
{
    if (node && node != _rootNode && _heldNodes.insert(node).second)
        node->retain();
}

Vector<Node*> BuilderAnimationManager::listed(const std::vector<Node*>& nodes)
{
    Vector<Node*> list(nodes.size());
    for (Node* node : nodes)
        list.pushBack(node);
    return list;
}

// Replaces whatever sequences the node had. The entry also puts the node in the walk of each run,
// so even an empty map gets its base values and objects applied.
void BuilderAnimationManager::setSequencesForNode(Node* node, const SequenceMap& sequences)
{
    if (!node)
        return;
    _nodeSequences[node] = sequences;
    holdNode(node);
}

void BuilderAnimationManager::setBaseValue(const Value& value, Node* node, const std::string& propertyName)
{
    if (node)
        _baseValues[node][propertyName] = value;
}

// A null object removes the stored one, and the lookup by find avoids creating an empty entry for
// a node that had none.
void BuilderAnimationManager::setObject(Ref* object, Node* node, const std::string& propertyName)
{
    if (!node)
        return;
    if (object)
        _objects[node].insert(propertyName, object);
    else if (auto it = _objects.find(node); it != _objects.end())
        it->second.erase(propertyName);
}

// Hands the records of one node over to another, for instance when a placeholder is swapped for
// the real node. Each kind of record that fromNode has replaces the one of toNode as a whole, with
// no merging by property; kinds it lacks leave toNode's as they are.
void BuilderAnimationManager::moveAnimationsFromNode(Node* fromNode, Node* toNode)
{
    if (!fromNode || !toNode || fromNode == toNode)
        return;
    if (auto it = _baseValues.find(fromNode); it != _baseValues.end()) {
        _baseValues[toNode] = std::move(it->second);
        _baseValues.erase(fromNode);
    }
    if (auto it = _objects.find(fromNode); it != _objects.end()) {
        _objects[toNode] = std::move(it->second);
        _objects.erase(fromNode);
    }
    if (auto it = _nodeSequences.find(fromNode); it != _nodeSequences.end()) {
        _nodeSequences[toNode] = std::move(it->second);
        _nodeSequences.erase(fromNode);
        holdNode(toNode);
    }
    // The reference to fromNode is dropped only if neither document list still names it, as those
    // lists store bare pointers. It goes last because the release may destroy the node.
    if (!std::count(_documentOutletNodes.begin(), _documentOutletNodes.end(), fromNode) &&
        !std::count(_documentCallbackNodes.begin(), _documentCallbackNodes.end(), fromNode) &&
        _heldNodes.erase(fromNode))
        fromNode->release();
}

// Callers pass a node's parent, so null means the node has no parent and its position is relative
// to the root container.
Size BuilderAnimationManager::getContainerSize(Node* node) const
{
    return node ? node->getContentSize() : _rootContainerSize;
}

void BuilderAnimationManager::addDocumentOutletNode(Node* node)
{
    if (!node)
        return;
    holdNode(node);
    _documentOutletNodes.push_back(node);
}

void BuilderAnimationManager::addDocumentCallbackNode(Node* node)
{
    if (!node)
        return;
    holdNode(node);
    _documentCallbackNodes.push_back(node);
}

// The name is the key actionForCallbackChannel looks up, made of target and callback name, such as
// "1:onHit". A null callFunc removes the entry.
void BuilderAnimationManager::setCallFuncForLuaCallbackNamed(CallFunc* callFunc, const std::string& name)
{
    if (callFunc)
        _keyframeCallFuncs.insert(name, callFunc);
    else
        _keyframeCallFuncs.erase(name);
}

int BuilderAnimationManager::getSequenceId(const char* name) const
{
    // Building a std::string from a null pointer is undefined, so a null name is searched for as
    // an empty one.
    const std::string wanted = name ? name : "";
    for (BuilderSequence* sequence : _sequences)
        if (wanted == sequence->getName())
            return sequence->getSequenceId();
    // The value sequenceWithId is then asked for when a name is unknown, and the same one
    // onSequenceFinished takes to mean that nothing is chained.
    return -1;
}

BuilderSequence* BuilderAnimationManager::sequenceWithId(int id) const
{
    for (BuilderSequence* sequence : _sequences)
        if (sequence->getSequenceId() == id)
            return sequence;
    return nullptr;
}

float BuilderAnimationManager::getSequenceDuration(const char* name) const
{
    BuilderSequence* sequence = sequenceWithId(getSequenceId(name));
    return sequence ? sequence->getDuration() : 0.0f;
}

const char* BuilderAnimationManager::getRunningSequenceName() const
{
    return _runningSequence ? _runningSequence->getName() : nullptr;
}

void BuilderAnimationManager::runAnimationsForSequenceNamedTweenDuration(const char* name, float tweenDuration)
{
    runAnimationsForSequenceIdTweenDuration(getSequenceId(name), tweenDuration);
}

void BuilderAnimationManager::runAnimationsForSequenceNamed(const char* name)
{
    runAnimationsForSequenceNamedTweenDuration(name, 0.0f);
}

// Tells how the numbers of a position or scale are to be read. It comes from the third item of the
// node's base value, not from the keyframe, so all keyframes of a property share one code. Without
// a base value of at least three items the code is 0.
int BuilderAnimationManager::referenceCode(Node* node, const std::string& propertyName) const
{
    auto nodeIt = _baseValues.find(node);
    if (nodeIt == _baseValues.end())
        return 0;
    auto it = nodeIt->second.find(propertyName);
    if (it == nodeIt->second.end() || it->second.getType() != Value::Type::VECTOR ||
        it->second.asValueVector().size() < 3)
        return 0;
    return it->second.asValueVector()[2].asInt();
}

// Starts a sequence from its beginning, blending over tweenDuration seconds from the nodes'
// current state to the first frame. A sequence still running is cut off: its completion step goes
// with the root's actions, so its name is not recorded and its chained sequence does not start. An
// unknown id or a missing root is only logged, and what was running goes on.
void BuilderAnimationManager::runAnimationsForSequenceIdTweenDuration(int id, float tweenDuration)
{
    BuilderSequence* sequence = sequenceWithId(id);
    if (!sequence || !_rootNode) {
        log("BuilderAnimationManager: no sequence with id %d to run", id);
        return;
    }
    // When a completion step leads here, stopping the root's actions drops the callback that held
    // this manager, so the call needs a reference of its own.
    KeepAlive keepThis(this);
    KeepAlive keepSequence(sequence);
    const float tween = finiteOrZero(tweenDuration);
    _rootNode->stopAllActions();

    // Setting properties calls no script, but walk a copy all the same: the
    // node list must not change under the walk.
    std::vector<Node*> nodes;
    nodes.reserve(_nodeSequences.size());
    for (const auto& entry : _nodeSequences)
        nodes.push_back(entry.first);
    for (Node* node : nodes) {
        KeepAlive keepNode(node);
        node->stopAllActions();
        // Names the properties this sequence drives. The base value and base object passes below
        // skip them, or they would overwrite the first frame just applied.
        std::unordered_set<std::string> animated;
        auto& sequences = _nodeSequences[node];
        if (auto it = sequences.find(id); it != sequences.end()) {
            const PropertyMap properties = it->second; // retains its properties
            for (const auto& [name, property] : properties) {
                animated.insert(name);
                applyFirstFrame(node, property, tween);
                runPropertyTimeline(node, property, tween);
            }
        }
        // Properties this sequence does not animate go back to their base values, so what an
        // earlier sequence left behind does not carry over.
        if (auto it = _baseValues.find(node); it != _baseValues.end()) {
            const auto values = it->second;
            for (const auto& [name, value] : values)
                if (!animated.count(name))
                    applyPropertyValue(name, node, value, nullptr, tween);
        }
        if (auto it = _objects.find(node); it != _objects.end()) {
            const Map<std::string, Ref*> objects = it->second;
            for (const auto& [name, object] : objects)
                if (!animated.count(name))
                    applyPropertyValue(name, node, Value(), object, tween);
        }
    }

    // The completion step keeps this manager until it ran or was dropped.
    auto* completion = CallFunc::create(
        [held = Held(this)] { static_cast<BuilderAnimationManager*>(held.get())->onSequenceFinished(); });
    // The tween comes before the timeline, so a 2 second sequence with a 0.5 second tween finishes
    // after 2.5 seconds.
    const float duration = finiteOrZero(sequence->getDuration()) + tween;
    // Added only after the walk: the root may be one of the nodes walked, and its stopAllActions
    // would take the completion step away.
    _rootNode->runAction(Sequence::createWithTwoActions(DelayTime::create(duration), completion));
    if (Sequence* callbacks = actionForCallbackChannel(sequence->getCallbackChannel()))
        _rootNode->runAction(callbacks);
    if (Sequence* sounds = actionForSoundChannel(sequence->getSoundChannel()))
        _rootNode->runAction(sounds);
    _runningSequence = sequence;
}

// Puts the property in the state of its first keyframe, whatever that keyframe's time, so the node
// waits in that state until the timeline moves. A property without keyframes falls back to the
// node's base value and base object.
void BuilderAnimationManager::applyFirstFrame(Node* node, BuilderSequenceProperty* property, float tween)
{
    Vector<BuilderKeyframe*>& keyframes = property->getKeyframes();
    const std::string name = property->getName();
    if (!keyframes.empty()) {
        BuilderKeyframe* first = keyframes.front();
        applyPropertyValue(name, node, first->getValue(), first->getObject(), tween);
        return;
    }
    Value base;
    if (auto it = _baseValues.find(node); it != _baseValues.end())
        if (auto value = it->second.find(name); value != it->second.end())
            base = value->second;
    Ref* object = nullptr;
    if (auto it = _objects.find(node); it != _objects.end())
        if (auto found = it->second.find(name); found != it->second.end())
            object = found->second;
    applyPropertyValue(name, node, base, object, tween);
}

// With a tween the value becomes an action lasting that long; without one it is set on the node at
// once. Values of the wrong shape for position, scale, skew or color change nothing.
void BuilderAnimationManager::applyPropertyValue(const std::string& name, Node* node, const Value& value, Ref* object,
                                                 float tween)
{
    if (tween > 0) {
        // A temporary keyframe at time tween lets actionBetweenKeyframes build the blend: with no
        // from keyframe, the duration is the keyframe's own time. The action starts from the
        // node's present state, not from a stored value.
        BuilderKeyframe* keyframe = BuilderKeyframe::create();
        keyframe->setValue(value);
        keyframe->setObject(object);
        keyframe->setTime(tween);
        keyframe->setEasingType(1);
        if (ActionInterval* action = actionBetweenKeyframes(nullptr, keyframe, name, node))
            node->runAction(action);
        return;
    }
    if (name == "position") {
        if (auto point = pairOf(value))
            node->setPosition(
                absolutePosition(*point, referenceCode(node, name), getContainerSize(node->getParent()), name));
    } else if (name == "scale") {
        if (auto scale = pairOf(value))
            applyRelativeScale(node, scale->x, scale->y, referenceCode(node, name), name);
    } else if (name == "skew") {
        if (auto skew = pairOf(value)) {
            node->setSkewX(skew->x);
            node->setSkewY(skew->y);
        }
    } else if (name == "rotation") {
        node->setRotation(value.asFloat());
    } else if (name == "rotationX") {
        node->setRotationSkewX(value.asFloat());
    } else if (name == "rotationY") {
        node->setRotationSkewY(value.asFloat());
    } else if (name == "opacity") {
        node->setOpacity(value.asByte());
    } else if (name == "displayFrame") {
        auto* sprite = dynamic_cast<Sprite*>(node);
        // Both casts must succeed: a node that is no Sprite, or an object that is no SpriteFrame,
        // keeps what it shows.
        if (auto* frame = dynamic_cast<SpriteFrame*>(object); sprite && frame)
            sprite->setSpriteFrame(frame);
    } else if (name == "color") {
        if (auto color = colorOf(value))
            node->setColor(*color);
    } else if (name == "visible") {
        node->setVisible(value.asBool());
    } else {
        log("unsupported property name is %s", name.c_str());
    }
}

void BuilderAnimationManager::runPropertyTimeline(Node* node, BuilderSequenceProperty* property, float tween)
{
    Vector<BuilderKeyframe*>& keyframes = property->getKeyframes();
    if (keyframes.size() < 2)
        return;
    Vector<FiniteTimeAction*> steps;
    const float delay = finiteOrZero(keyframes.front()->getTime()) + tween;
    if (delay > 0)
        steps.pushBack(DelayTime::create(delay));
    const std::string name = property->getName();
    for (std::size_t i = 0; i + 1 < keyframes.size(); ++i) {
        BuilderKeyframe* from = keyframes.at(i);
        // The curve belongs to the keyframe a step leaves, so the easing of the last keyframe is
        // not used.
        if (ActionInterval* action = actionBetweenKeyframes(from, keyframes.at(i + 1), name, node))
            steps.pushBack(easedAction(action, from->getEasingType(), from->getEasingOpt()));
    }
    if (steps.empty())
        return;
    if (Sequence* sequence = Sequence::create(steps))
        node->runAction(sequence);
}

// Makes the action that brings the property to the value of the to keyframe over the time between
// the two. Most actions start from whatever the node has when they begin, so from supplies only
// its time. Null means the value could not be read or the property is unknown, and callers skip
// it.
ActionInterval* BuilderAnimationManager::actionBetweenKeyframes(BuilderKeyframe* from, BuilderKeyframe* to,
                                                                const std::string& name, Node* node)
{
    const float duration = finiteOrZero(to->getTime() - (from ? from->getTime() : 0.0f));
    const Value& value = to->getValue();
    if (name == "rotationX")
        return BuilderRotateXTo::create(duration, value.asFloat());
    if (name == "rotationY")
        return BuilderRotateYTo::create(duration, value.asFloat());
    if (name == "rotation")
        return BuilderRotateTo::create(duration, value.asFloat());
    if (name == "opacity")
        return FadeTo::create(duration, value.asByte());
    if (name == "color") {
        auto color = colorOf(value);
        return color ? TintTo::create(duration, *color) : nullptr;
    }
    if (name == "visible") {
        // Show and Hide are different types, so one branch is cast to their common base to give
        // the conditional expression a type.
        FiniteTimeAction* change = value.asBool() ? static_cast<FiniteTimeAction*>(Show::create()) : Hide::create();
        return Sequence::createWithTwoActions(DelayTime::create(duration), change);
    }
    if (name == "displayFrame") {
        // The frame cannot be blended: the old one stays for the whole interval and the switch
        // comes at the end, when the to keyframe is reached.
        return Sequence::createWithTwoActions(
            DelayTime::create(duration), BuilderSetSpriteFrame::create(dynamic_cast<SpriteFrame*>(to->getObject())));
    }
    if (name == "position") {
        auto point = pairOf(value);
        if (!point)
            return nullptr;
        // The target point is worked out now, from the parent's present size; a parent resized
        // while the sequence plays does not move it.
        return MoveTo::create(
            duration, absolutePosition(*point, referenceCode(node, name), getContainerSize(node->getParent()), name));
    }
    if (name == "scale") {
        auto scale = pairOf(value);
        if (!scale)
            return nullptr;
        // Only code 1 marks a scale that follows the resolution. The factor goes into the target
        // here because ScaleTo takes final values.
        if (referenceCode(node, name) == 1)
            *scale *= BuilderReader::getResolutionScale();
        return ScaleTo::create(duration, scale->x, scale->y);
    }
    if (name == "skew") {
        auto skew = pairOf(value);
        return skew ? SkewTo::create(duration, skew->x, skew->y) : nullptr;
    }
    log("BuilderReader: Failed to create animation for property: %s", name.c_str());
    return nullptr;
}

namespace {

// A channel's keyframes as one sequence: a delay up to each keyframe, then
// the action its value makes (none for a value that makes none).
template <class MakeAction>
Sequence* keyframeSequence(BuilderSequenceProperty* channel, MakeAction makeAction)
{
    if (!channel)
        return nullptr;
    Vector<FiniteTimeAction*> actions;
    float previous = 0.0f;
    for (BuilderKeyframe* keyframe : channel->getKeyframes()) {
        const float time = finiteOrZero(keyframe->getTime());
        // Keyframes at 0.5, 0.5 and 1.25 seconds give a delay of 0.5, two actions in a row, a
        // delay of 0.75 and the third action. The delay is added before the value is examined, so
        // a keyframe that makes no action still keeps the later ones on time.
        if (time - previous > 0)
            actions.pushBack(DelayTime::create(time - previous));
        previous = time;
        if (FiniteTimeAction* action = makeAction(keyframe->getValue()))
            actions.pushBack(action);
    }
    return actions.empty() ? nullptr : Sequence::create(actions);
}

} // namespace

// Each keyframe value is a list of callback name and target, where 1 stands for the root and 2 for
// the owner. Under script control the registered CallFunc is looked up by both; otherwise the
// target object itself resolves the name to a member function. Keyframes that resolve to nothing
// are skipped.
Sequence* BuilderAnimationManager::actionForCallbackChannel(BuilderSequenceProperty* channel)
{
    return keyframeSequence(channel, [this](const Value& value) -> FiniteTimeAction* {
        if (value.getType() != Value::Type::VECTOR || value.asValueVector().size() < 2)
            return nullptr;
        const std::string name = value.asValueVector()[0].asString();
        const int target = value.asValueVector()[1].asInt();
        if (_scriptControlled) {
            auto it = _keyframeCallFuncs.find(std::to_string(target) + ":" + name);
            // Cloned because one registered callback may serve several keyframes and repeated
            // runs, and each place in a sequence needs an action of its own.
            return it != _keyframeCallFuncs.end() ? it->second->clone() : nullptr;
        }
        Ref* object = target == 1 ? static_cast<Ref*>(_rootNode) : target == 2 ? _owner.get() : nullptr;
        auto* resolver = dynamic_cast<BuilderSelectorResolver*>(object);
        if (!resolver || name.empty())
            return nullptr;
        KeyframeHandler handler = resolver->resolveKeyframeCallback(object, name.c_str());
        if (!handler)
            return nullptr;
        // The handler is a member function pointer and needs its object alive when the keyframe
        // comes, so the callback holds a reference to it.
        return CallFuncN::create([held = Held(object), handler](Node* node) { (held.get()->*handler)(node); });
    });
}

Sequence* BuilderAnimationManager::actionForSoundChannel(BuilderSequenceProperty* channel)
{
    return keyframeSequence(channel, [](const Value& value) -> FiniteTimeAction* {
        // The items are read in the order file, pitch, pan and gain; a shorter list plays nothing.
        if (value.getType() != Value::Type::VECTOR || value.asValueVector().size() < 4)
            return nullptr;
        const ValueVector& items = value.asValueVector();
        return BuilderSoundEffect::create(items[0].asString(), items[1].asFloat(), items[2].asFloat(),
                                          items[3].asFloat());
    });
}

// Called by the completion step on the root. The chained run stops the root's actions, including
// the sequence making this call, so the manager is kept alive until the end.
void BuilderAnimationManager::onSequenceFinished()
{
    KeepAlive keepThis(this);
    if (!_runningSequence)
        return;
    const int chained = _runningSequence->getChainedSequenceId();
    _lastCompletedSequenceName = _runningSequence->getName();
    // Cleared before the chained run, which sets it again on success. If the chained id names no
    // sequence, it stays null and no sequence is reported as running.
    _runningSequence = nullptr;
    if (chained != -1)
        runAnimationsForSequenceIdTweenDuration(chained, 0.0f);
}

} // namespace ge::builder
