/*
 * Plays a window of a 3D animation clip on a node, posing skeleton bones or named nodes at each
 * update. Starting an action binds the clip's curves to the target and looks in tables shared by
 * all actions for one already running there; if it finds one, the two cross-fade by weight. Each
 * update first advances the fade, then maps the action's progress to a clip position, applies the
 * curves, and last sends events for the key frames passed. The tables hold plain pointers, so an
 * action must leave them when it stops or is destroyed.
 */
#include "engine/3d/Animate3D.h"

#include "engine/3d/Skeleton3D.h"
#include "engine/3d/Sprite3D.h"
#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <unordered_map>
#include <vector>

namespace ge {

namespace {

// Length of a cross-fade in seconds, shared by all actions, so a change also affects fades already
// under way.
float s_transTime = 0.1f;
// The action each target is fading in, fading out and running (no references).
std::unordered_map<Node*, Animate3D*> s_fadeInAnimates;
std::unordered_map<Node*, Animate3D*> s_fadeOutAnimates;
std::unordered_map<Node*, Animate3D*> s_runningAnimates;

// Removes the entry only if it still names this action, because another action may have taken the
// target's slot since.
void eraseIfEntry(std::unordered_map<Node*, Animate3D*>& table, Node* target, const Animate3D* action)
{
    const auto found = table.find(target);
    if (found != table.end() && found->second == action)
        table.erase(found);
}

// Searches depth first, starting with the node itself, so the first match in child order wins when
// names repeat.
Node* findNodeByNameRecursively(Node* node, const std::string& name)
{
    if (node->getName() == name)
        return node;
    for (Node* child : node->getChildren())
        if (Node* found = child ? findNodeByNameRecursively(child, name) : nullptr)
            return found;
    return nullptr;
}

// A node counts as its own descendant, which lets a curve bound to the target itself pass.
bool isDescendantOf(const Node* node, const Node* ancestor)
{
    for (const Node* at = node; at; at = at->getParent())
        if (at == ancestor)
            return true;
    return false;
}

} // namespace

Animate3D* Animate3D::create(Animation3D* animation)
{
    auto* action = new (std::nothrow) Animate3D();
    if (!action)
        return nullptr;
    action->init(animation);
    action->autorelease();
    return action;
}

Animate3D* Animate3D::create(Animation3D* animation, float fromTime, float duration)
{
    auto* action = new (std::nothrow) Animate3D();
    if (!action)
        return nullptr;
    action->init(animation, fromTime, duration);
    action->autorelease();
    return action;
}

Animate3D* Animate3D::createWithFrames(Animation3D* animation, int startFrame, int endFrame, float frameRate)
{
    auto* action = new (std::nothrow) Animate3D();
    if (!action)
        return nullptr;
    action->initWithFrames(animation, startFrame, endFrame, frameRate);
    action->autorelease();
    return action;
}

bool Animate3D::init(Animation3D* animation)
{
    // The new clip is retained before the old one is released, so passing the clip already held
    // cannot free it in between.
    if (animation)
        animation->retain();
    if (_animation)
        _animation->release();
    _animation = animation;
    const float duration = animation ? animation->getDuration() : 0.0f;
    initWithDuration(duration);
    _originInterval = duration;
    setQuality(static_cast<Quality>(Configuration::getInstance()->getAnimate3DQuality()));
    return true;
}

bool Animate3D::init(Animation3D* animation, float fromTime, float duration)
{
    const float clip = animation ? animation->getDuration() : 0.0f;
    // A clip of no length has no window to speak of: play it whole.
    if (clip > 0.0f) {
        // The window is kept as fractions of the clip and cut off at its end: for a clip of 4
        // seconds, a start at 1 with a duration of 5 gives a start of 0.25, a duration of 3 and a
        // length of 0.75.
        _start = fromTime / clip;
        duration = std::min(duration, clip - fromTime);
        _last = duration / clip;
    }
    if (animation)
        animation->retain();
    if (_animation)
        _animation->release();
    _animation = animation;
    initWithDuration(duration);
    _originInterval = duration;
    setQuality(static_cast<Quality>(Configuration::getInstance()->getAnimate3DQuality()));
    return true;
}

bool Animate3D::initWithFrames(Animation3D* animation, int startFrame, int endFrame, float frameRate)
{
    _frameRate = frameRate;
    // Turns frames into seconds: frames 30 to 60 at a rate of 30 start at 1 second and last 1
    // second. The rate is also kept for timing key-frame events in update().
    const float perFrame = 1.0f / frameRate;
    // Counted in 64 bits: a script may give frames at both ends of the int range.
    const auto frames = static_cast<std::int64_t>(endFrame) - startFrame;
    init(animation, static_cast<float>(startFrame) * perFrame, static_cast<float>(frames) * perFrame);
    return true;
}

Animate3D::~Animate3D()
{
    removeFromMap();
    if (_animation)
        _animation->release();
}

void Animate3D::setQuality(Quality quality)
{
    if (quality == Quality::LOW) {
        // Any quality other than low or high leaves the interpolation as it was; with NONE,
        // update() returns before it evaluates a curve.
        _translateInterp = _rotateInterp = _scaleInterp = CurveInterpolation::NEAREST;
    } else if (quality == Quality::HIGH) {
        _translateInterp = CurveInterpolation::LINEAR;
        _rotateInterp = CurveInterpolation::SLERP;
        _scaleInterp = CurveInterpolation::LINEAR;
    }
    _quality = quality;
}

void Animate3D::setSpeed(float speed)
{
    // The sign selects the direction and the size scales the duration, measured from the original
    // length so that repeated calls do not add up: a 4-second action at speed -2 plays backwards
    // in 2 seconds.
    _absSpeed = std::fabs(speed);
    _playReverse = speed < 0.0f;
    _duration = _originInterval / _absSpeed;
}

void Animate3D::setWeight(float weight)
{
    _weight = std::fabs(weight);
}

void Animate3D::setKeyFrameUserInfo(int keyFrame, const ValueMap& userInfo)
{
    _keyFrameUserInfos[keyFrame] = userInfo;
}

const ValueMap* Animate3D::getKeyFrameUserInfo(int keyFrame) const
{
    const auto found = _keyFrameUserInfos.find(keyFrame);
    // The pointer leads into the action's own table, so it must not be used after the action is
    // gone; null means the frame has no entry.
    return found == _keyFrameUserInfos.end() ? nullptr : &found->second;
}

void Animate3D::removeFromMap()
{
    // By action, not by target: once the target is freed the action's handle
    // reads null, while the tables still list the action under the freed
    // node's address, where a later node would find it.
    for (auto* table : {&s_fadeInAnimates, &s_fadeOutAnimates, &s_runningAnimates})
        for (auto it = table->begin(); it != table->end();)
            it = it->second == this ? table->erase(it) : std::next(it);
}

void Animate3D::setTransitionTime(float transTime)
{
    // A negative time is ignored and the previous one stays; zero is accepted and makes
    // startWithTarget() switch without a fade.
    if (transTime >= 0.0f)
        s_transTime = transTime;
}

float Animate3D::getTransitionTime()
{
    return s_transTime;
}

Animate3D* Animate3D::clone() const
{
    Animate3D* copy = create(_animation);
    if (!copy)
        return nullptr;
    // create() has set the copy up for the whole clip at normal speed, so the window, speed and
    // duration are written over its values.
    copy->_absSpeed = _absSpeed;
    copy->_weight = _weight;
    copy->_elapsed = _elapsed;
    copy->_start = _start;
    copy->_last = _last;
    copy->_playReverse = _playReverse;
    copy->setDuration(_duration);
    copy->_originInterval = _originInterval;
    return copy;
}

Animate3D* Animate3D::reverse() const
{
    Animate3D* copy = clone();
    if (copy)
        copy->_playReverse = !copy->_playReverse;
    return copy;
}

void Animate3D::bindCurves()
{
    _boneCurves.clear();
    _nodeCurves.clear();
    auto* sprite = dynamic_cast<Sprite3D*>(_target.get());
    Skeleton3D* skeleton = sprite ? sprite->getSkeleton() : nullptr;
    // Remembered so that update() can tell when the sprite has been given another skeleton.
    _boundSkeleton = skeleton;
    if (!_animation || !_target)
        return;
    for (const auto& [name, curve] : _animation->getBoneCurves()) {
        // A sprite's curve goes to the bone of that name, or to a node below the sprite if the
        // skeleton has no such bone. A sprite without a skeleton gets no curves, while any other
        // target is matched by node names alone.
        if (sprite) {
            if (!skeleton)
                continue;
            if (Bone3D* bone = skeleton->getBoneByName(name)) {
                _boneCurves.emplace_back(bone, curve);
                continue;
            }
        }
        if (Node* node = findNodeByNameRecursively(_target, name))
            _nodeCurves.emplace_back(node, curve);
    }
}

void Animate3D::startWithTarget(Node* target)
{
    // The old target must be read before the base class replaces it; the name search is repeated
    // only when the target really changes.
    Node* previous = _target;
    ActionInterval::startWithTarget(target);
    if (target != previous)
        bindCurves();

    const auto running = s_runningAnimates.find(target);
    if (running != s_runningAnimates.end()) {
        Animate3D* other = running->second;
        // An action that already holds the running slot keeps its state and weight when restarted,
        // rather than fading against itself.
        if (other == this)
            return;
        // Below a millisecond no fade is worth running, so this action takes the slot at full
        // weight at once.
        if (s_transTime < 0.001f) {
            running->second = this;
            _state = FadeState::RUNNING;
            _weight = 1.0f;
            return;
        }
        // The running slot is left empty during the fade; the incoming action claims it in
        // update() when its weight reaches 1.
        s_fadeOutAnimates[target] = other;
        other->_state = FadeState::FADE_OUT;
        other->_weight = 1.0f;
        other->_accTransTime = 0.0f;
        // A zero last time makes the next update skip the fade step and only record its time, so
        // progress made before the fade began is not counted.
        other->_lastTime = 0.0f;
        s_runningAnimates.erase(running);
        s_fadeInAnimates[target] = this;
        _state = FadeState::FADE_IN;
        _weight = 0.0f;
        _accTransTime = 0.0f;
        _lastTime = 0.0f;
    } else {
        s_fadeInAnimates.erase(target);
        s_runningAnimates[target] = this;
        _state = FadeState::RUNNING;
        _weight = 1.0f;
    }
}

void Animate3D::stop()
{
    // Leaving the tables first keeps the next action started on this target from fading against
    // one that has stopped.
    removeFromMap();
    ActionInterval::stop();
}

void Animate3D::update(float t)
{
    if (!_target)
        return;
    if (_lastTime > 0.0f) {
        if (_state == FadeState::FADE_IN) {
            // Progress runs from 0 to 1, so the step is multiplied by the duration to get seconds:
            // from 0.50 to 0.52 of a 2-second action adds 0.04, which is a weight of 0.4 with a
            // 0.1-second transition.
            _accTransTime += (t - _lastTime) * getDuration();
            _weight = s_transTime > 0.0f ? _accTransTime / s_transTime : 1.0f;
            if (_weight >= 1.0f) {
                _accTransTime = s_transTime;
                _weight = 1.0f;
                _state = FadeState::RUNNING;
                eraseIfEntry(s_fadeInAnimates, _target, this);
                s_runningAnimates[_target] = this;
            }
        } else if (_state == FadeState::FADE_OUT) {
            _accTransTime += (t - _lastTime) * getDuration();
            // Mirrors the fade-in: the same 0.04 seconds leave a weight of 0.6.
            _weight = s_transTime > 0.0f ? 1.0f - _accTransTime / s_transTime : 0.0f;
            if (_weight <= 0.0f) {
                _accTransTime = s_transTime;
                _weight = 0.0f;
                eraseIfEntry(s_fadeOutAnimates, _target, this);
                // Stopping may release this action: nothing of it is touched afterwards.
                _target->stopAction(this);
                return;
            }
        }
    }
    float previous = _lastTime;
    // Must be recorded before the return below: a fade-in starts at weight 0, and without a last
    // time its weight would never begin to grow.
    _lastTime = t;
    if (_quality == Quality::NONE || _weight <= 0.0f)
        return;
    // Direction is applied before the window: with start 0.25 and length 0.5, progress 0.2 maps to
    // 0.35 forwards and to 0.65 in reverse.
    if (_playReverse) {
        t = 1.0f - t;
        previous = 1.0f - previous;
    }
    t = _start + t * _last;
    previous = _start + previous * _last;

    auto* sprite = dynamic_cast<Sprite3D*>(_target.get());
    // The bound bones came from the earlier skeleton, so the curves are bound again before any
    // bone is touched.
    if (sprite && sprite->getSkeleton() != _boundSkeleton.get())
        bindCurves();

    float translation[3];
    float rotation[4];
    float scale[3];
    for (const auto& [bone, curve] : _boneCurves) {
        if (curve->translateCurve)
            curve->translateCurve->evaluate(t, translation, _translateInterp);
        if (curve->rotCurve)
            curve->rotCurve->evaluate(t, rotation, _rotateInterp);
        if (curve->scaleCurve)
            curve->scaleCurve->evaluate(t, scale, _scaleInterp);
        // A missing track is passed as null, since its array was not filled for this bone. The
        // action and its weight go along so that the bone can tell apart the poses of two fading
        // actions.
        bone->setBlendState(curve->translateCurve ? translation : nullptr, curve->rotCurve ? rotation : nullptr,
                            curve->scaleCurve ? scale : nullptr, this, _weight);
    }
    for (const auto& [node, curve] : _nodeCurves) {
        // A node may have been moved out of the target's tree since binding; it is then left
        // alone.
        if (!isDescendantOf(node, _target))
            continue;
        // Nodes get the full transform whatever the weight, as long as it is above zero; only
        // bones are given the weight.
        Mat4 transform;
        if (curve->translateCurve) {
            curve->translateCurve->evaluate(t, translation, _translateInterp);
            transform.translate(translation[0], translation[1], translation[2]);
        }
        if (curve->rotCurve) {
            curve->rotCurve->evaluate(t, rotation, _rotateInterp);
            transform.rotate(Quaternion(rotation));
        }
        if (curve->scaleCurve) {
            curve->scaleCurve->evaluate(t, scale, _scaleInterp);
            transform.scale(scale[0], scale[1], scale[2]);
        }
        node->setAdditionalTransform(&transform);
    }

    if (_keyFrameUserInfos.empty())
        return;
    const float keyTime = t * getDuration() * _frameRate;
    const float previousKeyTime = previous * getDuration() * _frameRate;
    std::vector<Animate3DKeyFrameInfo*> passed;
    for (const auto& [frame, info] : _keyFrameUserInfos) {
        const float at = static_cast<float>(frame);
        // The range is half open so that a frame on the boundary fires once: going from 4.2 to
        // exactly 5 does not fire frame 5, but the next step, which starts at 5, does.
        const bool crossed =
            _playReverse ? (keyTime <= at && at < previousKeyTime) : (previousKeyTime <= at && at < keyTime);
        if (!crossed)
            continue;
        auto& event = _keyFrameEvent[frame];
        if (!event)
            event = std::make_unique<EventCustom>(kKeyFrameEventName);
        Animate3DKeyFrameInfo& record = _displayedEventInfo[frame];
        record.frame = frame;
        record.target = _target;
        record.userInfo = &info;
        event->setUserData(&record);
        passed.push_back(&record);
    }
    // One long step can pass several key frames; sorting delivers them in playing order, 3 before
    // 7 forwards and 7 before 3 in reverse.
    std::sort(passed.begin(), passed.end(), [this](const Animate3DKeyFrameInfo* a, const Animate3DKeyFrameInfo* b) {
        return _playReverse ? a->frame > b->frame : a->frame < b->frame;
    });
    // Keep this action alive through listeners that stop it.
    const KeepAlive keep(this);
    const unsigned int run = currentRun();
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    for (const Animate3DKeyFrameInfo* record : passed) {
        // A listener may stop or restart the action; once the run number differs from the one
        // taken before the loop, the remaining events are dropped.
        if (!dispatcher || run != currentRun())
            break;
        dispatcher->dispatchEvent(_keyFrameEvent[record->frame].get());
    }
}

} // namespace ge
