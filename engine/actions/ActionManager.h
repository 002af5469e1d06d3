#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vector.h"

#include <cstddef>
#include <list>
#include <unordered_map>
#include <vector>

namespace ge {

class Action;
class Node;

// Runs every action: one entry per node that has actions, stepped once per
// frame in the order the nodes were first added. Holds one reference on each
// running action and on each node that has an entry. Removing an action
// never calls its stop().
class ActionManager : public Ref {
public:
    ActionManager() = default;
    ~ActionManager() override;

    // Starts the action on the target. An action that is already running in
    // this manager is refused (logged): one object cannot run twice. So is a
    // target already in its destructor (count 0).
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeActionsByFlags(unsigned int flags, Node* target);

    Action* getActionByTag(int tag, const Node* target) const;
    std::ptrdiff_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    // Pauses every running target and answers those it paused.
    Vector<Node*> pauseAllRunningActions();
    void resumeTargets(const Vector<Node*>& targetsToResume);

    // Steps every running action once. A call from inside a step (an action
    // or a callback stepping the manager again) is refused (logged).
    void update(float dt);

private:
    struct TargetEntry {
        std::vector<Action*> actions; // retained, in the order added
        Node* target; // retained
        int actionIndex;
        Action* currentAction;
        bool currentActionSalvaged;
        bool paused;
    };
    using TargetList = std::list<TargetEntry>;

    const TargetEntry* lookup(const Node* target) const;
    bool isRunning(Action* action) const;
    // Takes the action out of the entry and answers it; the caller releases
    // it once the bookkeeping is done, since a release may run any code.
    Action* detachEntryActionAt(TargetList::iterator entry, std::size_t index);
    void deleteTargetEntry(TargetList::iterator entry);
    // Removes the target's actions that it started and that match, at most one when onlyFirst.
    template <class Match>
    void removeMatching(Node* target, bool onlyFirst, Match match);

    TargetList _targets; // insertion order
    std::unordered_map<const Node*, TargetList::iterator> _table;
    TargetEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    // Walks in progress; an entry deleted under a walk moves its cursor on.
    std::vector<TargetList::iterator*> _cursors;
    bool _updating = false;
};

} // namespace ge
