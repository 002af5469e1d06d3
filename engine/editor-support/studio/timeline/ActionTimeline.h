#pragma once
// A studio animation: timelines of key frames, each driving one property of
// the node whose action tag it carries, counted on a 60-frames-per-second axis.
#include "engine/actions/Action.h"
#include "engine/foundation/Vector.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/scene/Node.h"
#include "engine/scene/PlayableProtocol.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace ge::studio::timeline {

class Frame;
class ActionTimeline;

class Timeline : public Ref {
public:
    static Timeline* create();
    ~Timeline() override;

    virtual void gotoFrame(int frameIndex);
    virtual void stepToFrame(int frameIndex);

    virtual const Vector<Frame*>& getFrames() const { return _frames; }
    virtual void addFrame(Frame* frame);
    virtual void insertFrame(Frame* frame, int index);
    virtual void removeFrame(Frame* frame);

    virtual void setActionTag(int tag) { _actionTag = tag; }
    virtual int getActionTag() const { return _actionTag; }
    // The node is kept alive while the timeline may write into it.
    virtual void setNode(Node* node);
    virtual Node* getNode() const { return _node; }
    virtual void setActionTimeline(ActionTimeline* action) { _action = action; }
    virtual ActionTimeline* getActionTimeline() const { return _action; }

    virtual Timeline* clone();

protected:
    Timeline() = default;

    virtual void applyCurrentKeyFrame(unsigned int frameIndex);
    virtual void seekKeyFrame(unsigned int frameIndex);
    virtual void advanceKeyFrame(unsigned int frameIndex);

    Vector<Frame*> _frames;
    Frame* _currentKeyFrame = nullptr;
    unsigned int _currentKeyFrameIndex = 0;
    unsigned int _fromIndex = 0;
    unsigned int _toIndex = 0;
    unsigned int _betweenDuration = 0;
    int _actionTag = 0;
    ActionTimeline* _action = nullptr;
    // Held by the tree, as its frames' nodes are.
    WeakHandle<Node> _node;
};

// A named range of frames.
struct AnimationInfo {
    AnimationInfo() = default;
    AnimationInfo(const std::string& otherName, int otherStartIndex, int otherEndIndex)
        : name(otherName), startIndex(otherStartIndex), endIndex(otherEndIndex)
    {}

    std::string name;
    int startIndex = 0;
    int endIndex = 0;
    std::function<void()> clipEndCallBack;
};

class ActionTimeline : public Action, public PlayableProtocol {
public:
    using FrameEventCallFunc = std::function<void(Frame*)>;
    using FrameEndCallFunc = std::function<void()>;

    static ActionTimeline* create();
    ~ActionTimeline() override;

    ActionTimeline* clone() const override;
    ActionTimeline* reverse() const override { return nullptr; }
    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    // Pauses; unlike other actions it keeps its target.
    void stop() override;
    void step(float delta) override;

    virtual void play(const std::string& animationName, bool loop);
    virtual bool init() { return true; }

    virtual void gotoFrameAndPlay(int startIndex);
    virtual void gotoFrameAndPlay(int startIndex, bool loop);
    virtual void gotoFrameAndPlay(int startIndex, int endIndex, bool loop);
    virtual void gotoFrameAndPlay(int startIndex, int endIndex, int currentFrameIndex, bool loop);
    virtual void gotoFrameAndPause(int startIndex);

    virtual void pause() { _playing = false; }
    virtual void resume() { _playing = true; }
    virtual bool isPlaying() const { return _playing; }
    // Whether a seek of this action is entering its key frames.
    bool isSeeking() const { return _seekDepth > 0; }

    virtual void setTimeSpeed(float speed) { _timeSpeed = speed; }
    virtual float getTimeSpeed() const { return _timeSpeed; }
    virtual void setDuration(int duration) { _duration = duration; }
    virtual int getDuration() const { return _duration; }
    virtual int getStartFrame() const { return _startFrame; }
    virtual int getEndFrame() const { return _endFrame; }
    virtual void setCurrentFrame(int frameIndex);
    virtual int getCurrentFrame() const { return _currentFrame; }

    virtual void addTimeline(Timeline* timeline);
    virtual void removeTimeline(Timeline* timeline);
    virtual const Vector<Timeline*>& getTimelines() const { return _timelineList; }

    virtual void addAnimationInfo(const AnimationInfo& animationInfo);
    virtual void removeAnimationInfo(const std::string& animationName);
    virtual bool IsAnimationInfoExists(const std::string& animationName) const;
    // An unknown name gives an empty range.
    virtual const AnimationInfo& getAnimationInfo(const std::string& animationName) const;
    virtual void setAnimationEndCallFunc(const std::string& animationName, const FrameEndCallFunc& func);

    void setFrameEventCallFunc(const FrameEventCallFunc& listener) { _frameEventListener = listener; }
    void clearFrameEventCallFunc() { _frameEventListener = nullptr; }
    void setLastFrameCallFunc(const FrameEndCallFunc& listener) { _lastFrameListener = listener; }
    void clearLastFrameCallFunc() { _lastFrameListener = nullptr; }

    virtual void addFrameEndCallFunc(int frameIndex, const std::string& funcKey, const FrameEndCallFunc& func);
    virtual void removeFrameEndCallFunc(int frameIndex, const std::string& funcKey);
    virtual void removeFrameEndCallFuncs(int frameIndex);
    virtual void clearFrameEndCallFuncs() { _frameEndCallFuncs.clear(); }

    // Playable: plays from frame 0.
    void start() override { gotoFrameAndPlay(0); }

    // Called by event frames.
    virtual void dispatchFrameEvent(Frame* frame);

    // Seconds per frame on the action's axis.
    static constexpr float FrameInterval = 1.0f / 60.0f;

protected:
    ActionTimeline() = default;

    virtual void seekAllTimelines(int frameIndex);
    virtual void stepAllTimelines(int frameIndex);
    virtual void fireFrameEndCallbacks(int frameIndex);
    // True (with a log line) when seeks from frame listeners nest too deep.
    bool refusesNestedSeek() const;
    // Steps onto the frame, then runs its end callbacks and, on the last
    // frame, the last-frame listener.
    void reachFrame(int frameIndex, bool last);
    // Where the action is: a listener that seeks elsewhere or ends the run
    // changes it, and the frame it left calls nothing more.
    std::pair<unsigned int, unsigned int> place() const { return {_seekCount, currentRun()}; }

    std::map<int, Vector<Timeline*>> _timelineMap;
    Vector<Timeline*> _timelineList;
    int _duration = 0;
    double _time = 0;
    float _timeSpeed = 1.0f;
    float _frameInterval = FrameInterval;
    bool _playing = false;
    int _currentFrame = 0;
    int _startFrame = 0;
    int _endFrame = 0;
    bool _loop = false;
    int _seekDepth = 0; // seeks of this action under way, nested by listeners
    unsigned int _seekCount = 0; // seeks begun, to notice one begun by a listener
    FrameEventCallFunc _frameEventListener;
    FrameEndCallFunc _lastFrameListener;
    std::map<int, std::map<std::string, FrameEndCallFunc>> _frameEndCallFuncs;
    std::map<std::string, AnimationInfo> _animationInfos;
};

// A plain node holding a layout root (as its child) and the root's animation;
// it keeps both alive, so scripts never read a freed one back.
class ActionTimelineNode : public Node {
public:
    static ActionTimelineNode* create(Node* root, ActionTimeline* action);
    ~ActionTimelineNode() override;
    bool init() override { return Node::init(); }
    virtual bool init(Node* root, ActionTimeline* action);

    virtual void setRoot(Node* root);
    virtual Node* getRoot() const { return _root; }
    virtual void setActionTimeline(ActionTimeline* action);
    virtual ActionTimeline* getActionTimeline() const { return _action; }

protected:
    ActionTimelineNode() = default;
    // Also the root, which it keeps alive even when it is not its child.
    int tallestPart(const Node* node) const override;

    Node* _root = nullptr;
    ActionTimeline* _action = nullptr;
};

} // namespace ge::studio::timeline
