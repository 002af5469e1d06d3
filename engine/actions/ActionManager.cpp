/*
 * Steps the actions of many nodes once per update() and drops them when they are done or removed.
 * A list holds the entries in order and a hash table finds one by its node; addAction() and
 * deleteTargetEntry() change both together. A step, a stop or a release can call back into the
 * manager, so a removal must not free what a walk stands on. The entry being visited is therefore
 * only flagged and deleted after its visit, the action being stepped gets an extra reference, and
 * registered cursors move past a deleted entry.
 */
#include "engine/actions/ActionManager.h"

#include "engine/actions/Action.h"
#include "engine/foundation/Log.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <iterator>

namespace ge {

ActionManager::~ActionManager()
{
    // The containers hold raw pointers, so the references on nodes and actions have to be dropped
    // by hand.
    removeAllActions();
}

// The pointer stays good while other entries come and go, as a list element never moves; it ends
// with its own entry.
const ActionManager::TargetEntry* ActionManager::lookup(const Node* target) const
{
    auto found = _table.find(target);
    return found == _table.end() ? nullptr : &*found->second;
}

bool ActionManager::isRunning(Action* action) const
{
    // Only the entry of the original target is searched. A null one finds nothing, since
    // addAction() takes no null target.
    const TargetEntry* entry = lookup(action->getOriginalTarget());
    return entry && std::find(entry->actions.begin(), entry->actions.end(), action) != entry->actions.end();
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target)
        return;
    // The entry would hold a node already in its destructor: the node's own
    // teardown would then release it and destroy it a second time.
    if (target->getReferenceCount() == 0) {
        log("ActionManager::addAction error: the target is being destroyed");
        return;
    }
    if (isRunning(action)) {
        log("ActionManager::addAction error: action %p is already running", static_cast<void*>(action));
        return;
    }

    auto found = _table.find(target);
    TargetList::iterator entry;
    if (found == _table.end()) {
        _targets.push_back(TargetEntry{{}, target, 0, nullptr, false, paused});
        entry = std::prev(_targets.end());
        _table.emplace(target, entry);
        entry->actions.reserve(4);
        // One reference per entry, however many actions it gets; deleteTargetEntry() gives it
        // back.
        target->retain();
    } else {
        entry = found->second; // keeps its own paused state
    }
    action->retain();
    entry->actions.push_back(action);
    // Started last, when the entry already lists and holds the action, so code run by the start
    // meets complete bookkeeping.
    action->startWithTarget(target);
}

Action* ActionManager::detachEntryActionAt(TargetList::iterator entry, std::size_t index)
{
    Action* action = entry->actions[index];
    // The action being stepped must outlive its own step: update() drops this extra reference.
    if (action == entry->currentAction && !entry->currentActionSalvaged) {
        action->retain();
        entry->currentActionSalvaged = true;
    }
    action->endRun();
    // With A, B, C listed and B stepping at index 1, taking out A or B lowers the index to 0, and
    // the loop's increment then lands on C, now at place 1. Taking out C leaves the index alone.
    // From 0 it can fall to -1, so it has to be signed.
    entry->actions.erase(entry->actions.begin() + static_cast<std::ptrdiff_t>(index));
    // Keep the step loop from skipping the action that moved into this place.
    if (entry->actionIndex >= static_cast<int>(index))
        --entry->actionIndex;
    // The last action takes the entry with it, except during the entry's own visit, when update()
    // still uses it. Callers must not touch the entry afterwards unless actions remained.
    if (entry->actions.empty()) {
        if (&*entry == _currentTarget)
            _currentTargetSalvaged = true;
        else
            deleteTargetEntry(entry);
    }
    return action;
}

void ActionManager::deleteTargetEntry(TargetList::iterator entry)
{
    std::vector<Action*> actions;
    actions.swap(entry->actions);
    Node* target = entry->target;
    // Unlinked before the target goes, so a dying node finds no entry of its own.
    _table.erase(target);
    for (TargetList::iterator* cursor : _cursors)
        if (*cursor == entry)
            ++*cursor;
    _targets.erase(entry);
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        (*it)->endRun();
        (*it)->release();
    }
    target->release();
}

void ActionManager::removeAllActions()
{
    // The cursor steps past an entry before that entry is removed. Being registered, it also moves
    // on if a release deletes the entry it now points at. Walks nest strictly, so pop_back() takes
    // off this one.
    TargetList::iterator cursor = _targets.begin();
    _cursors.push_back(&cursor);
    while (cursor != _targets.end()) {
        Node* target = cursor->target;
        ++cursor;
        removeAllActionsFromTarget(target);
    }
    _cursors.pop_back();
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    if (!target)
        return;
    auto found = _table.find(target);
    if (found == _table.end())
        return;
    TargetList::iterator entry = found->second;

    // An action may clear its own target while it is stepped; the extra reference keeps it alive
    // until update() drops it. The search passes over an action that has already left the list.
    Action* current = entry->currentAction;
    if (current && !entry->currentActionSalvaged &&
        std::find(entry->actions.begin(), entry->actions.end(), current) != entry->actions.end()) {
        current->retain();
        entry->currentActionSalvaged = true;
    }
    std::vector<Action*> removed;
    removed.swap(entry->actions);
    for (Action* action : removed)
        action->endRun();
    if (&*entry == _currentTarget)
        _currentTargetSalvaged = true;
    else
        deleteTargetEntry(entry);
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        (*it)->release();
}

void ActionManager::removeAction(Action* action)
{
    if (!action)
        return;
    auto found = _table.find(action->getOriginalTarget());
    if (found == _table.end())
        return;
    std::vector<Action*>& actions = found->second->actions;
    auto position = std::find(actions.begin(), actions.end(), action);
    if (position == actions.end())
        return;
    // The release waits until the detach has finished, and nothing of the entry is used after it,
    // as the entry may be gone.
    detachEntryActionAt(found->second, static_cast<std::size_t>(position - actions.begin()))->release();
}

template <class Match>
void ActionManager::removeMatching(Node* target, bool onlyFirst, Match match)
{
    if (!target)
        return;
    auto found = _table.find(target);
    if (found == _table.end())
        return;
    TargetList::iterator entry = found->second;

    std::vector<Action*> removed;
    std::size_t limit = entry->actions.size();
    // The limit covers the actions present at the start and shrinks with each removal. Removing
    // tag 5 from tags 5, 7, 5 takes place 0 (limit 2), passes 7, then takes place 1 (limit 1) and
    // ends with 7 left.
    for (std::size_t i = 0; i < limit;) {
        Action* action = entry->actions[i];
        if (action && action->getOriginalTarget() == target && match(action)) {
            const bool last = entry->actions.size() == 1;
            removed.push_back(detachEntryActionAt(entry, i));
            if (onlyFirst || last) // the entry may be gone with its last action
                break;
            --limit;
        } else {
            ++i;
        }
    }
    // Released after the loop, since a release can run code that changes the list being walked.
    for (Action* action : removed)
        action->release();
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    removeMatching(target, true, [tag](Action* a) { return a->getTag() == tag; });
}

void ActionManager::removeAllActionsByTag(int tag, Node* target)
{
    removeMatching(target, false, [tag](Action* a) { return a->getTag() == tag; });
}

void ActionManager::removeActionsByFlags(unsigned int flags, Node* target)
{
    if (flags == 0)
        return;
    // One shared bit is enough: flags 6 removes an action whose flags are 2.
    removeMatching(target, false, [flags](Action* a) { return (a->getFlags() & flags) != 0; });
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    const TargetEntry* entry = lookup(target);
    if (!entry)
        return nullptr;
    // The earliest added match wins. No reference is added for the caller.
    for (Action* action : entry->actions)
        if (action && action->getTag() == tag)
            return action;
    return nullptr;
}

std::ptrdiff_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    const TargetEntry* entry = lookup(target);
    return entry ? static_cast<std::ptrdiff_t>(entry->actions.size()) : 0;
}

void ActionManager::pauseTarget(Node* target)
{
    // A target without an entry is passed over and nothing is remembered: the first action added
    // later brings its own paused state.
    auto found = _table.find(target);
    if (found != _table.end())
        found->second->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    auto found = _table.find(target);
    if (found != _table.end())
        found->second->paused = false;
}

Vector<Node*> ActionManager::pauseAllRunningActions()
{
    Vector<Node*> paused;
    for (TargetEntry& entry : _targets) {
        // Targets already paused are left out, so handing the answer to resumeTargets() does not
        // wake them.
        if (!entry.paused) {
            entry.paused = true;
            paused.pushBack(entry.target);
        }
    }
    return paused;
}

void ActionManager::resumeTargets(const Vector<Node*>& targetsToResume)
{
    for (Node* node : targetsToResume)
        resumeTarget(node);
}

void ActionManager::update(float dt)
{
    // The walk keeps one current target and action; a nested walk would lose them.
    if (_updating) {
        log("ActionManager::update error: called from inside its own update");
        return;
    }
    _updating = true;
    TargetList::iterator cursor = _targets.begin();
    _cursors.push_back(&cursor);
    while (cursor != _targets.end()) {
        TargetList::iterator it = cursor;
        TargetEntry& entry = *it;
        _currentTarget = &entry;
        _currentTargetSalvaged = false;

        // Asked once per visit: a target paused by one of its own actions still gets its remaining
        // steps this frame.
        if (!entry.paused) {
            // The count is re-read after every step: actions added now run this frame.
            for (entry.actionIndex = 0; entry.actionIndex < static_cast<int>(entry.actions.size());
                 ++entry.actionIndex) {
                Action* action = entry.actions[static_cast<std::size_t>(entry.actionIndex)];
                entry.currentAction = action;
                if (!action)
                    continue;
                entry.currentActionSalvaged = false;
                action->step(dt);
                if (!entry.currentActionSalvaged && action->isDone()) {
                    action->stop();
                    // Asked again because stop() may itself have removed the action, and the
                    // search below would then not find it.
                    if (!entry.currentActionSalvaged) {
                        auto position = std::find(entry.actions.begin(), entry.actions.end(), action);
                        // Cleared first so that the detach takes no extra reference; the release
                        // then drops the manager's own.
                        entry.currentAction = nullptr;
                        detachEntryActionAt(it, static_cast<std::size_t>(position - entry.actions.begin()))->release();
                    }
                }
                // Removed during its own step (or stop): drop the reference kept for it.
                if (entry.currentActionSalvaged && entry.currentAction == action)
                    action->release();
                entry.currentAction = nullptr;
            }
        }

        // Taken after the steps, so entries added meanwhile are visited too.
        cursor = std::next(it);
        // An entry emptied during its visit is deleted only now, and one that has gained new
        // actions since then stays. A count of 1 is the manager's own reference: nobody else holds
        // the node, so its actions go with it, paused or not.
        const bool emptied = _currentTargetSalvaged && entry.actions.empty();
        _currentTarget = nullptr; // its visit is over, whatever the release below runs
        if (emptied || entry.target->getReferenceCount() == 1)
            deleteTargetEntry(it);
    }
    _cursors.pop_back();
    _currentTarget = nullptr;
    _updating = false;
}

} // namespace ge
