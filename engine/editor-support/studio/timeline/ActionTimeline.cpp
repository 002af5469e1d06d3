/*
 * Plays key-frame animation on a node tree. An ActionTimeline turns elapsed time into a frame
 * number and passes it to its timelines; a Timeline finds the span of key frames around that
 * number, enters the span's first frame when needed and applies it with a progress fraction. Jumps
 * use gotoFrame, which searches afresh, while playback uses stepToFrame, which walks on from the
 * last span. Entering a frame can run listeners that seek or edit, so lists are copied, objects
 * are held and the position is compared after callbacks. ActionTimelineNode keeps a root node
 * together with its action.
 */
#include "engine/editor-support/studio/timeline/ActionTimeline.h"

#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/timeline/TimelineFrames.h"
#include "engine/foundation/Log.h"
#include "engine/scene/CreateNode.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ge::studio::timeline {

// --------------------------------------------------------------- Timeline

Timeline* Timeline::create()
{
    return initAndAutorelease(new (std::nothrow) Timeline(), [](Timeline*) { return true; });
}

Timeline::~Timeline()
{
    // Frames a script still holds must not reach back into a freed timeline.
    for (Frame* frame : _frames)
        frame->setTimeline(nullptr);
}

void Timeline::addFrame(Frame* frame)
{
    if (!frame)
        return;
    // Appended without sorting. The span searches below rely on ascending frame indexes, so frames
    // have to be added in that order.
    _frames.pushBack(frame);
    frame->setTimeline(this);
}

void Timeline::insertFrame(Frame* frame, int index)
{
    // An index equal to the size is accepted and appends.
    if (!frame || index < 0 || static_cast<std::size_t>(index) > _frames.size())
        return;
    _frames.insert(static_cast<std::size_t>(index), frame);
    frame->setTimeline(this);
}

void Timeline::removeFrame(Frame* frame)
{
    if (!frame)
        return;
    // The back pointer and _currentKeyFrame are cleared before the erase, which may drop the
    // frame's last reference.
    frame->setTimeline(nullptr);
    if (frame == _currentKeyFrame)
        _currentKeyFrame = nullptr;
    _frames.eraseObject(frame);
}

void Timeline::setNode(Node* node)
{
    for (Frame* frame : _frames)
        frame->setNode(node);
    _node = node;
}

// The copy gets cloned frames and the same action tag, but neither the node nor the play position.
// It is bound when the action it joins starts on a target.
Timeline* Timeline::clone()
{
    Timeline* timeline = create();
    timeline->_actionTag = _actionTag;
    for (Frame* frame : _frames)
        timeline->addFrame(frame->clone());
    return timeline;
}

// Event frames call out to scripts, which may release the timeline or edit
// its frames: the timeline holds itself until it is done.
void Timeline::gotoFrame(int frameIndex)
{
    if (_frames.empty())
        return;
    const KeepAlive self(this);
    seekKeyFrame(static_cast<unsigned int>(frameIndex));
    applyCurrentKeyFrame(static_cast<unsigned int>(frameIndex));
}

// Unlike gotoFrame, this also enters the passed frames that ask for it, so events between the old
// position and the new one are not lost.
void Timeline::stepToFrame(int frameIndex)
{
    if (_frames.empty())
        return;
    const KeepAlive self(this);
    advanceKeyFrame(static_cast<unsigned int>(frameIndex));
    applyCurrentKeyFrame(static_cast<unsigned int>(frameIndex));
}

void Timeline::applyCurrentKeyFrame(unsigned int frameIndex)
{
    if (!_currentKeyFrame)
        return;
    // With key frames at 10 and 20, frame 15 gives (15 - 10) / 10 = 0.5. A span of zero length,
    // such as the one at the last key frame, gives 0 instead of dividing by zero.
    const float percent = _betweenDuration == 0 ? 0.0f
                                                : static_cast<float>(frameIndex - _currentKeyFrameIndex) /
                                                      static_cast<float>(_betweenDuration);
    _currentKeyFrame->apply(percent);
}

void Timeline::seekKeyFrame(unsigned int frameIndex)
{
    const unsigned int count = static_cast<unsigned int>(_frames.size());
    auto indexAt = [this](unsigned int position) { return _frames.at(position)->getFrameIndex(); };
    Frame* from = nullptr;
    Frame* to = nullptr;
    bool enter = false;

    if (frameIndex < indexAt(0)) {
        // Before the first key frame the current frame is the first one, just as it is inside the
        // first span. The pointer test below cannot tell the two apart, so coming back from a
        // later position forces a new entry.
        enter = _currentKeyFrameIndex >= indexAt(0);
        _fromIndex = _toIndex = 0;
        from = to = _frames.at(0);
        _currentKeyFrameIndex = 0;
        _betweenDuration = indexAt(0);
    } else if (frameIndex >= indexAt(count - 1)) {
        _fromIndex = count - 1;
        _toIndex = 0;
        from = to = _frames.at(count - 1);
        // A frame that wants entering when passed is entered on every seek to the end or beyond,
        // even if it is already current.
        enter = from->isEnterWhenPassed();
        _currentKeyFrameIndex = indexAt(count - 1);
        _betweenDuration = 0;
    } else {
        // Binary search for the span holding the index; frames out of order
        // leave the first span in effect.
        unsigned int target = 0;
        long low = 0;
        // Signed, so that high can drop to -1 and end the loop. With key frames at 0, 10, 20 and
        // 30 and index 15, the first mid is 1, and 10 <= 15 < 20 makes it the target; the span
        // then starts at 10 and lasts 10 frames.
        long high = static_cast<long>(count) - 1;
        while (low <= high) {
            const auto mid = static_cast<unsigned int>((low + high) / 2);
            if (mid + 1 < count && indexAt(mid) <= frameIndex && frameIndex < indexAt(mid + 1)) {
                target = mid;
                break;
            }
            if (indexAt(mid) > frameIndex)
                high = static_cast<long>(mid) - 1;
            else
                low = static_cast<long>(mid) + 1;
        }
        _fromIndex = target;
        _toIndex = count > 1 ? target + 1 : target;
        from = _frames.at(_fromIndex);
        to = _frames.at(_toIndex);
        // The mirror of the first case: moving from before the first key frame into the first span
        // keeps the same frame but changes its partner, so it is entered again.
        enter = target == 0 && _currentKeyFrameIndex < indexAt(target);
        _currentKeyFrameIndex = from->getFrameIndex();
        _betweenDuration = to->getFrameIndex() - from->getFrameIndex();
    }

    if (enter || _currentKeyFrame != from) {
        _currentKeyFrame = from;
        // Kept last because entering may run a script that edits the frames. Key frames between
        // the old and the new position are not entered by a seek.
        from->enterKeyFrame(to, static_cast<int>(frameIndex));
    }
}

void Timeline::advanceKeyFrame(unsigned int frameIndex)
{
    const unsigned int count = static_cast<unsigned int>(_frames.size());
    auto indexAt = [this](unsigned int position) { return _frames.at(position)->getFrameIndex(); };
    // Still inside the current span, whose frame was entered earlier, so applying the new percent
    // is enough. For a span from 10 to 20 this holds for frames 10 to 19.
    if (_currentKeyFrameIndex <= frameIndex && frameIndex < _currentKeyFrameIndex + _betweenDuration)
        return;

    Frame* from = nullptr;
    Frame* to = nullptr;
    if (frameIndex < indexAt(0)) {
        from = to = _frames.at(0);
        _currentKeyFrameIndex = 0;
        _betweenDuration = indexAt(0);
    } else {
        if (frameIndex >= indexAt(count - 1)) {
            // The last key frame has already been reached; entering it again at each later step
            // would repeat its event.
            if (_currentKeyFrameIndex >= indexAt(count - 1))
                return;
            // Limits the target to the last key frame, so the walk has a frame to stop at.
            frameIndex = indexAt(count - 1);
        }
        // Walk forward from the previous span; frames a step jumps over are
        // entered when they ask for it (event frames).
        if (_toIndex >= count)
            _toIndex = 0;
        // With key frames at 0, 10 and 20, a position in the first span and a step to 25, the
        // target becomes 20. The walk looks at 10, enters it if it is an event frame, then reaches
        // 20 and stops.
        for (unsigned int walked = 0;; ++walked) {
            _fromIndex = _toIndex;
            from = _frames.at(_fromIndex);
            _currentKeyFrameIndex = indexAt(_fromIndex);
            _toIndex = _fromIndex + 1 == count ? 0 : _fromIndex + 1;
            to = _frames.at(_toIndex);
            const unsigned int fromFrame = indexAt(_fromIndex);
            if (frameIndex == fromFrame || (fromFrame < frameIndex && frameIndex < indexAt(_toIndex)))
                break;
            // Frames out of order can make the walk go round without an end.
            if (walked > count)
                break;
            if (from->isEnterWhenPassed()) {
                from->enterKeyFrame(to, static_cast<int>(fromFrame));
                // A script answering the event edited the frames: start over
                // from the first span on the next step.
                if (_frames.size() != count) {
                    _currentKeyFrame = nullptr;
                    _fromIndex = _toIndex = _currentKeyFrameIndex = _betweenDuration = 0;
                    return;
                }
            }
        }
        // _toIndex has wrapped to 0 so that the next walk starts over, but the last frame must not
        // blend towards the first: it is paired with itself and the span gets length 0.
        if (_fromIndex == count - 1)
            to = from;
        _betweenDuration = to->getFrameIndex() - from->getFrameIndex();
    }

    _currentKeyFrame = from;
    from->enterKeyFrame(to, static_cast<int>(frameIndex));
}

// --------------------------------------------------------- ActionTimeline

ActionTimeline* ActionTimeline::create()
{
    return initAndAutorelease(new (std::nothrow) ActionTimeline(),
                              [](ActionTimeline* action) { return action->init(); });
}

ActionTimeline::~ActionTimeline()
{
    // Timelines held elsewhere outlive the action, so their back pointers are cleared.
    for (Timeline* timeline : _timelineList)
        timeline->setActionTimeline(nullptr);
}

// Animation infos bring their clip-end callbacks along through addAnimationInfo. Callbacks added
// directly with addFrameEndCallFunc, the listeners and the play position are not copied.
ActionTimeline* ActionTimeline::clone() const
{
    ActionTimeline* action = create();
    action->setDuration(_duration);
    action->setTimeSpeed(_timeSpeed);
    for (const auto& [tag, timelines] : _timelineMap) {
        for (Timeline* timeline : timelines)
            action->addTimeline(timeline->clone());
    }
    for (const auto& [name, info] : _animationInfos)
        action->addAnimationInfo(info);
    return action;
}

void ActionTimeline::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    if (!target)
        return;
    setTag(target->getTag());

    // Bind each timeline to the node carrying its action tag, parents before
    // children; the last node visited with a tag keeps its timelines.
    std::vector<Node*> pending{target};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (auto* data = dynamic_cast<ComExtensionData*>(node->getComponent(ComExtensionData::ComponentName))) {
            auto found = _timelineMap.find(data->getActionTag());
            if (found != _timelineMap.end()) {
                for (Timeline* timeline : found->second)
                    timeline->setNode(node);
            }
        }
        const Vector<Node*>& children = node->getChildren();
        // Pushed in reverse, so the first child is popped first and the nodes are visited in tree
        // order, which decides who wins when a tag occurs twice.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(*child);
    }
}

// Only pauses: the current frame, time and range stay as they are.
void ActionTimeline::stop()
{
    pause();
}

void ActionTimeline::play(const std::string& animationName, bool loop)
{
    auto found = _animationInfos.find(animationName);
    if (found != _animationInfos.end())
        gotoFrameAndPlay(found->second.startIndex, found->second.endIndex, loop);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex)
{
    gotoFrameAndPlay(startIndex, true);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex, bool loop)
{
    gotoFrameAndPlay(startIndex, _duration, loop);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex, int endIndex, bool loop)
{
    gotoFrameAndPlay(startIndex, endIndex, startIndex, loop);
}

// currentFrameIndex matters for the first pass only, since step restarts a loop at _startFrame. A
// call with 0, 60, 30 and loop plays 30 to 60, then 0 to 60.
void ActionTimeline::gotoFrameAndPlay(int startIndex, int endIndex, int currentFrameIndex, bool loop)
{
    // Tested before anything is stored, so a refused seek leaves range, time and loop flag
    // untouched.
    if (refusesNestedSeek())
        return;
    _startFrame = startIndex;
    _endFrame = endIndex;
    _currentFrame = currentFrameIndex;
    _loop = loop;
    // Time counts from frame 0, not from the start frame: with an interval of 1/60 second, frame
    // 30 is at 0.5.
    _time = static_cast<double>(static_cast<float>(_currentFrame) * _frameInterval);
    // Resumed before the seek, so a listener that pauses the action during the seek has the last
    // word.
    resume();
    seekAllTimelines(_currentFrame);
}

void ActionTimeline::gotoFrameAndPause(int startIndex)
{
    if (refusesNestedSeek())
        return;
    // The start frame moves too, so looping playback resumed later returns to this frame; the end
    // frame is kept.
    _startFrame = _currentFrame = startIndex;
    _time = static_cast<double>(static_cast<float>(_currentFrame) * _frameInterval);
    pause();
    seekAllTimelines(_currentFrame);
}

// Moves the clock only. The timelines are not touched here and follow when a later step reaches a
// new frame. Both ends of the range are allowed.
void ActionTimeline::setCurrentFrame(int frameIndex)
{
    if (frameIndex < _startFrame || frameIndex > _endFrame)
        return;
    _currentFrame = frameIndex;
    _time = static_cast<double>(static_cast<float>(_currentFrame) * _frameInterval);
}

void ActionTimeline::addTimeline(Timeline* timeline)
{
    if (!timeline)
        return;
    // A timeline sits in two places: the list sets the playing order, the map finds it by tag for
    // binding. Its action tag must not change while it is here, because removeTimeline looks it up
    // under the current tag.
    Vector<Timeline*>& tagged = _timelineMap[timeline->getActionTag()];
    if (tagged.contains(timeline))
        return;
    _timelineList.pushBack(timeline);
    tagged.pushBack(timeline);
    timeline->setActionTimeline(this);
}

void ActionTimeline::removeTimeline(Timeline* timeline)
{
    if (!timeline)
        return;
    auto found = _timelineMap.find(timeline->getActionTag());
    if (found == _timelineMap.end() || !found->second.contains(timeline))
        return;
    // Held while it leaves both lists, which may hold its last references.
    timeline->retain();
    timeline->setActionTimeline(nullptr);
    found->second.eraseObject(timeline);
    _timelineList.eraseObject(timeline);
    timeline->release();
}

void ActionTimeline::addAnimationInfo(const AnimationInfo& animationInfo)
{
    // The first info with a name wins; replacing one means removing it first.
    if (_animationInfos.count(animationInfo.name))
        return;
    _animationInfos[animationInfo.name] = animationInfo;
    addFrameEndCallFunc(animationInfo.endIndex, animationInfo.name, animationInfo.clipEndCallBack);
}

void ActionTimeline::removeAnimationInfo(const std::string& animationName)
{
    auto found = _animationInfos.find(animationName);
    if (found == _animationInfos.end())
        return;
    // Uses the end frame and name under which addAnimationInfo registered the callback, so it has
    // to run while the info still exists.
    removeFrameEndCallFunc(found->second.endIndex, animationName);
    _animationInfos.erase(found);
}

bool ActionTimeline::IsAnimationInfoExists(const std::string& animationName) const
{
    return _animationInfos.count(animationName) != 0;
}

const AnimationInfo& ActionTimeline::getAnimationInfo(const std::string& animationName) const
{
    // An unknown name yields this shared default info, so callers that must tell the difference
    // ask IsAnimationInfoExists.
    static const AnimationInfo none;
    auto found = _animationInfos.find(animationName);
    return found == _animationInfos.end() ? none : found->second;
}

void ActionTimeline::setAnimationEndCallFunc(const std::string& animationName, const FrameEndCallFunc& func)
{
    auto found = _animationInfos.find(animationName);
    if (found == _animationInfos.end())
        return;
    found->second.clipEndCallBack = func;
    addFrameEndCallFunc(found->second.endIndex, animationName, func);
}

void ActionTimeline::addFrameEndCallFunc(int frameIndex, const std::string& funcKey, const FrameEndCallFunc& func)
{
    if (!func)
        return;
    // There is one callback per frame and key; a second one under the same key replaces the first.
    _frameEndCallFuncs[frameIndex][funcKey] = func;
}

void ActionTimeline::removeFrameEndCallFunc(int frameIndex, const std::string& funcKey)
{
    auto found = _frameEndCallFuncs.find(frameIndex);
    if (found == _frameEndCallFuncs.end())
        return;
    found->second.erase(funcKey);
    if (found->second.empty())
        _frameEndCallFuncs.erase(found);
}

void ActionTimeline::removeFrameEndCallFuncs(int frameIndex)
{
    _frameEndCallFuncs.erase(frameIndex);
}

void ActionTimeline::dispatchFrameEvent(Frame* frame)
{
    if (_frameEventListener) {
        // The listener may replace itself while it runs.
        FrameEventCallFunc listener = _frameEventListener;
        listener(frame);
    }
}

namespace {
// Frame-event listeners may seek while a seek enters their frame; a listener
// that always jumps to another event frame would recurse without end.
constexpr int kMaxNestedSeeks = 8;
} // namespace

bool ActionTimeline::refusesNestedSeek() const
{
    // Seeks run with 0 to 7 others active around them; one asked for while 8 are active is
    // refused.
    const bool refused = _seekDepth >= kMaxNestedSeeks;
    if (refused)
        log("ActionTimeline: seeks nested %d deep from frame listeners; ignored", _seekDepth);
    return refused;
}

void ActionTimeline::seekAllTimelines(int frameIndex)
{
    // Without a target the caller's new position is kept, but no frame is entered or applied.
    if (!_target || refusesNestedSeek())
        return;
    // A frame event may remove timelines, or stop this action, meanwhile.
    const KeepAlive self(this);
    ++_seekDepth;
    // Marks this seek. If it takes number 5 and a listener seeks again, that seek takes 6; back
    // here the numbers differ, and going on would put the remaining timelines at the old frame.
    const unsigned int seek = ++_seekCount;
    const Vector<Timeline*> timelines = _timelineList;
    for (Timeline* timeline : timelines) {
        timeline->gotoFrame(frameIndex);
        if (_seekCount != seek)
            break; // a listener sought elsewhere: that seek placed every timeline
    }
    --_seekDepth;
}

void ActionTimeline::stepAllTimelines(int frameIndex)
{
    // Compared but not raised, as a step is no seek. The action is kept alive by step, which gets
    // here through reachFrame.
    const unsigned int seek = _seekCount;
    const Vector<Timeline*> timelines = _timelineList;
    for (Timeline* timeline : timelines) {
        timeline->stepToFrame(frameIndex);
        if (_seekCount != seek)
            break; // a listener sought elsewhere: that seek placed every timeline
    }
}

void ActionTimeline::fireFrameEndCallbacks(int frameIndex)
{
    auto found = _frameEndCallFuncs.find(frameIndex);
    if (found == _frameEndCallFuncs.end())
        return;
    // Callbacks may add or remove callbacks meanwhile.
    const std::map<std::string, FrameEndCallFunc> callbacks = found->second;
    const auto at = place();
    // Runs in order of the names, since the map is sorted. A callback that moves the playback ends
    // the round, because the rest belong to a frame no longer current.
    for (const auto& [name, callback] : callbacks) {
        if (place() != at)
            return;
        callback();
    }
}

// The order is timelines, then callbacks of exactly this frame, then the last-frame listener. Any
// of them may seek, so the place is compared before going on.
void ActionTimeline::reachFrame(int frameIndex, bool last)
{
    const auto at = place();
    stepAllTimelines(frameIndex);
    if (place() != at)
        return;
    fireFrameEndCallbacks(frameIndex);
    if (place() != at || !last || !_lastFrameListener)
        return;
    // Copied, so the listener can replace itself while it runs.
    const FrameEndCallFunc listener = _lastFrameListener;
    listener();
}

void ActionTimeline::step(float delta)
{
    if (!_playing || _timelineMap.empty() || _duration == 0)
        return;
    // Held for the step: a callback may stop every action of the target.
    const KeepAlive self(this);
    _time += static_cast<double>(delta * _timeSpeed);
    const float frameTime = static_cast<float>(_currentFrame) * _frameInterval;
    // Less than one frame away, so only the time is kept. With an interval of 1/60 second at frame
    // 10, a delta of 0.01 returns here; a second one makes the time about 0.1867, which is frame
    // 11. The absolute value lets a negative speed play backwards.
    if (static_cast<float>(std::fabs(_time - frameTime)) < _frameInterval)
        return;

    const auto endOffset = static_cast<float>(_time - static_cast<float>(_endFrame) * _frameInterval);
    // The end frame stays current for one interval. With an end frame of 60 and the same interval,
    // time 1.01 is 0.01 past the end and still shows frame 60, reported as last; time 1.02 goes to
    // the branch below.
    if (endOffset < _frameInterval) {
        // A speed read from a file can carry the time past any frame number.
        _currentFrame = static_cast<int>(std::clamp(_time / _frameInterval, double(INT_MIN), double(INT_MAX)));
        reachFrame(_currentFrame, endOffset >= 0);
    } else {
        // Set before the callbacks run, so one that starts playback again is not overruled.
        _playing = _loop;
        if (!_playing) {
            _time = static_cast<double>(static_cast<float>(_endFrame) * _frameInterval);
            // If the end frame was shown by an earlier step, its callbacks have run and are not
            // repeated.
            if (_currentFrame != _endFrame) {
                _currentFrame = _endFrame;
                reachFrame(_endFrame, true);
            }
        } else {
            // Restarts exactly at the start frame; the time beyond the end is dropped.
            gotoFrameAndPlay(_startFrame, _endFrame, true);
        }
    }
}

// ----------------------------------------------------- ActionTimelineNode

ActionTimelineNode* ActionTimelineNode::create(Node* root, ActionTimeline* action)
{
    return initAndAutorelease(new (std::nothrow) ActionTimelineNode(),
                              [&](ActionTimelineNode* node) { return node->init(root, action); });
}

ActionTimelineNode::~ActionTimelineNode()
{
    if (_root)
        _root->release();
    if (_action)
        _action->release();
}

bool ActionTimelineNode::init(Node* root, ActionTimeline* action)
{
    // The reference taken here keeps the root alive while removeFromParent detaches it from its
    // old parent.
    setRoot(root);
    setActionTimeline(action);
    if (root) {
        root->removeFromParent();
        addChild(root);
    }
    return true;
}

void ActionTimelineNode::setRoot(Node* root)
{
    // A root that holds the node (the node itself, a node above it, or one
    // holding it as a part) would keep it for ever (a script's mistake).
    if (root && root->holds(this)) {
        log("ActionTimelineNode: the node itself or one that holds it cannot be its root; ignored");
        return;
    }
    // Retained before the old one is released, so setting the same root again cannot free it. The
    // child list is not changed here.
    if (root)
        root->retain();
    if (_root)
        _root->release();
    _root = root;
}

int ActionTimelineNode::tallestPart(const Node* node) const
{
    const int tallest = Node::tallestPart(node);
    // A root that is a child has been counted by Node::tallestPart already; one held only by
    // reference adds its own height here.
    if (!_root || _root->getParent() == this || tallest == kHeld)
        return tallest;
    return taller(tallest, _root->treeHeight(node));
}

void ActionTimelineNode::setActionTimeline(ActionTimeline* action)
{
    // As in setRoot, retaining first makes it harmless to set the action already held.
    if (action)
        action->retain();
    if (_action)
        _action->release();
    _action = action;
}

} // namespace ge::studio::timeline
