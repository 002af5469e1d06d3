#pragma once

#include "engine/foundation/Clonable.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/scene/CreateNode.h"

#include <array>
#include <initializer_list>
#include <string>

namespace ge {

class ActionInterval;
class Node;

// A change applied to one node, its target, over time. The action manager
// starts it, steps it once per frame, and stops it when it reports done.
// Neither the action nor its target retains the other.
class Action : public Ref, public Clonable {
public:
    static constexpr int INVALID_TAG = -1;

    // "<Action | Tag = %d" for every action.
    virtual std::string getDescription() const;
    // A new autoreleased action with the same parameters and no target.
    Action* clone() const override { return nullptr; }
    virtual Action* reverse() const { return nullptr; }
    virtual bool isDone() const { return true; }
    virtual void startWithTarget(Node* target);
    // Clears the target and ends the run of every part; the original target
    // stays.
    virtual void stop();
    virtual void step(float dt) {}
    // Applies the change for progress t (0 start, 1 end).
    virtual void update(float t) {}
    // The actions this one runs as parts; null where it has fewer.
    virtual std::array<Action*, 2> parts() const { return {}; }
    // Whether the action is this one or runs it as a part, at any depth.
    bool holds(const Action* action) const;

    // Both null once the node is gone: an action a script keeps, or steps by
    // hand, may outlive it.
    Node* getTarget() const { return _target; }
    void setTarget(Node* target);
    Node* getOriginalTarget() const { return _originalTarget.get(); }
    void setOriginalTarget(Node* originalTarget);
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    unsigned int getFlags() const { return _flags; }
    void setFlags(unsigned int flags) { _flags = flags; }

protected:
    Action() = default;

    // Whether one of the parts holds this action: taking it would make every
    // update, stop and count of the action endless. Logs the refusal.
    bool refusesParts(const char* caller, std::initializer_list<const Action*> candidates) const;

    // Changes with every start, stop or removal: a caller into other code
    // compares it afterwards to tell whether this run ended meanwhile.
    unsigned int currentRun() const { return _runs; }

    // Every call into a part goes through here. The part may run a script that
    // stops, removes, restarts or lets go of this action or the part: the part
    // is held for the call (whoever called this action holds this one), and
    // the answer tells whether this action is still on the run it was on, so
    // that the caller reads nothing more of an ended run.
    template <class Call>
    bool throughPart(Action* part, Call&& call)
    {
        const unsigned int run = currentRun();
        {
            const KeepAlive keepPart(part);
            call(part);
        }
        return currentRun() == run;
    }
    bool startPart(Action* part, Node* target)
    {
        return throughPart(part, [target](Action* a) { a->startWithTarget(target); });
    }
    bool updatePart(Action* part, float t)
    {
        return throughPart(part, [t](Action* a) { a->update(t); });
    }
    bool stepPart(Action* part, float dt)
    {
        return throughPart(part, [dt](Action* a) { a->step(dt); });
    }
    bool stopPart(Action* part)
    {
        return throughPart(part, [](Action* a) { a->stop(); });
    }
    // Every change of a part goes through here: the update that runs the old
    // part goes no further, nor does any call under way inside the old part.
    template <class T>
    void setPart(T*& slot, T* part)
    {
        if (Action* old = slot)
            old->endRun();
        assignRetained(slot, part);
        ++_runs;
    }

    WeakHandle<Node> _originalTarget;
    WeakHandle<Node> _target;
    int _tag = INVALID_TAG;
    unsigned int _flags = 0;

private:
    friend class ActionManager;
    // Ends the run of this action and of every part under it, so that a part
    // in the middle of a call (a callback that removed the whole) goes no
    // further either: only the outermost action knows of the removal. The
    // manager's removal ends a run without a stop.
    void endRun();

    // Counts the starts and ends of runs (a start, a stop or the manager's
    // removal) and changes of parts: see throughPart().
    unsigned int _runs = 0;
};

// An action with a duration in seconds.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

    FiniteTimeAction* clone() const override { return nullptr; }
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    FiniteTimeAction() = default;

    float _duration = 0.0f;
};

// Runs an inner interval action at another pace (speed 2 is twice as fast).
// Without an inner action it does nothing and is done.
class Speed : public Action {
public:
    static Speed* create(ActionInterval* action, float speed);
    ~Speed() override;

    bool initWithAction(ActionInterval* action, float speed);
    float getSpeed() const { return _speed; }
    void setSpeed(float speed) { _speed = speed; }
    ActionInterval* getInnerAction() const { return _innerAction; }
    void setInnerAction(ActionInterval* action);

    Speed* clone() const override;
    Speed* reverse() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    void stop() override;
    std::array<Action*, 2> parts() const override;

protected:
    Speed() = default;

    float _speed = 0.0f;
    ActionInterval* _innerAction = nullptr; // retained
};

// Moves its target so that the followed node stays in view, optionally
// keeping the target inside a world rectangle.
class Follow : public Action {
public:
    static Follow* create(Node* followedNode, const Rect& rect = Rect::ZERO);
    static Follow* createWithOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect = Rect::ZERO);
    ~Follow() override;

    bool initWithTarget(Node* followedNode, const Rect& rect = Rect::ZERO);
    bool initWithTargetAndOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect = Rect::ZERO);

    bool isBoundarySet() const { return _boundarySet; }
    void setBoundarySet(bool value) { _boundarySet = value; }

    Follow* clone() const override;
    Follow* reverse() const override;
    void step(float dt) override;
    bool isDone() const override;

protected:
    Follow() = default;

    Node* _followedNode = nullptr; // retained
    bool _boundarySet = false;
    bool _boundaryFullyCovered = false;
    Vec2 _halfScreenSize;
    Vec2 _fullScreenSize;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    float _topBoundary = 0.0f;
    float _bottomBoundary = 0.0f;
    float _offsetX = 0.0f;
    float _offsetY = 0.0f;
    Rect _worldRect;
};

} // namespace ge
