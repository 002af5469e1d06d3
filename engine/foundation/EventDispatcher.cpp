/*
 * Groups event listeners by listener id and calls the matching ones when an event is dispatched.
 * Under one id, fixed-priority listeners and node listeners sit in separate vectors: a dispatch
 * asks negative priorities first, then node listeners, then positive priorities, until a callback
 * stops it. Sorting is lazy: a change sets a flag and a later dispatch of that id sorts. While a
 * vector is being walked it keeps its size and order: additions queue up, removals leave a skipped
 * entry, and the outermost dispatch settles both at its end. The dispatcher holds one reference
 * per registration.
 */
#include "engine/foundation/EventDispatcher.h"

#include <algorithm>

#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventNodeTree.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Touch.h"

namespace ge {

namespace {

// Keeps the dispatch depth right on every way out, also when a callback throws.
class DispatchDepthGuard {
public:
    explicit DispatchDepthGuard(std::int32_t& depth) : _depth(depth) { ++_depth; }
    ~DispatchDepthGuard() { --_depth; }
    // A copy would decrement the counter a second time without having incremented it, so copying
    // is ruled out.
    DispatchDepthGuard(const DispatchDepthGuard&) = delete;
    DispatchDepthGuard& operator=(const DispatchDepthGuard&) = delete;

private:
    std::int32_t& _depth;
};

// Marks an id as walked for the scope of a dispatch, also when a callback throws.
class WalkedIdGuard {
public:
    WalkedIdGuard(std::vector<EventListener::ListenerID>& walked, const EventListener::ListenerID& id) : _walked(walked)
    {
        // The id is copied into the vector, so the mark does not depend on the caller's string
        // staying alive or unchanged.
        _walked.push_back(id);
    }
    // Popping the last element relies on guards ending in the reverse order of their creation,
    // which nested scopes and nested dispatches give.
    ~WalkedIdGuard() { _walked.pop_back(); }
    WalkedIdGuard(const WalkedIdGuard&) = delete;
    WalkedIdGuard& operator=(const WalkedIdGuard&) = delete;

private:
    std::vector<EventListener::ListenerID>& _walked;
};

// An entry a removal left behind during the dispatch is skipped, even when
// its listener has been added again since: that is a new entry, heard from
// the next dispatch on.
bool isEligible(const EventListener* listener, bool inSceneGraphList)
{
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered() &&
           !listener->hasStaleEntryIn(inSceneGraphList);
}

// The caller owns the returned vector. The reserve means the first hundred entries cause no
// reallocation.
std::vector<EventListener*>* makeListenerVector()
{
    auto* listeners = new std::vector<EventListener*>();
    listeners->reserve(100);
    return listeners;
}

// Linear search by equality. For listener pointers that compares addresses without reading the
// objects, which removeEventListener relies on when it is handed a pointer that may be gone.
template <class T>
bool contains(const std::vector<T>& items, const T& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

// --- ListenerLists

EventDispatcher::ListenerLists::~ListenerLists()
{
    // Frees the vectors, not the listeners in them: the reference behind each entry is released by
    // unregister or purgeRemovedListeners.
    delete fixedListeners;
    delete sceneGraphListeners;
}

// A missing vector counts as empty. Entries left behind by a removal still count as content, so
// lists emptied during a dispatch report empty only after the purge.
bool EventDispatcher::ListenerLists::empty() const
{
    return (!sceneGraphListeners || sceneGraphListeners->empty()) && (!fixedListeners || fixedListeners->empty());
}

// Picks the vector by priority: 0 goes to the scene-graph vector, -3 or 5 to the fixed one,
// created on first use. The entry lands at the end whatever its priority, so the caller has to
// mark the id for sorting.
void EventDispatcher::ListenerLists::push_back(EventListener* listener)
{
    auto*& listeners = listener->getFixedPriority() == 0 ? sceneGraphListeners : fixedListeners;
    if (!listeners)
        listeners = makeListenerVector();
    listeners->push_back(listener);
}

// --- construction

const EventNodeTree* EventDispatcher::s_nodeTree = nullptr;

// The tree is static, so all dispatchers share it. It is not owned here and must outlive its use.
// With a null tree no node counts as running, scene-graph listeners stay unsorted, and walks per
// camera skip them.
void EventDispatcher::setNodeTree(const EventNodeTree* tree)
{
    s_nodeTree = tree;
}

EventDispatcher::EventDispatcher()
{
    _pendingAdds.reserve(50);
    _pendingRemovals.reserve(50);
    // removeAllEventListeners passes over these ids, so their listeners survive a general
    // clean-up. They can still be removed by naming the id or the listener.
    _internalCustomIds = {"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"};
}

EventDispatcher::~EventDispatcher()
{
    // Nothing is internal any more: every listener goes.
    _internalCustomIds.clear();
    // Releases the listeners through the normal removal path. The loops after it then free
    // whatever lists and node vectors remain in the maps.
    removeAllEventListeners();
    for (auto& entry : _listenersById)
        delete entry.second;
    for (auto& entry : _nodeListeners)
        delete entry.second;
}

// --- registration

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    addSceneGraphListener(listener, node, true);
}

// Same registration as the public scene-graph call, but without the watch on the node entering: a
// listener added this way is not reported when its node stays outside a running scene.
void EventDispatcher::addNodeOwnListener(EventListener* listener, Node* node)
{
    addSceneGraphListener(listener, node, false);
}

// Shared path of both scene-graph registrations. A refused listener is left untouched and the call
// returns silently, so a caller that needs to know must check the listener itself.
void EventDispatcher::addSceneGraphListener(EventListener* listener, Node* node, bool watchEntry)
{
    // A second registration or a missing node would corrupt the bookkeeping.
    if (!listener || !node || listener->_isRegistered || !listener->checkAvailable())
        return;
    listener->_watchEntry = watchEntry;
    listener->_node = node;
    listener->_fixedPriority = 0;
    listener->_isRegistered = true;
    // Heard once its node runs (inserting resumes it then), also when it
    // had a fixed priority before.
    listener->_paused = true;
    // Comes after the fields are set: insertion picks the vector from the priority, links the
    // listener to its node, and may lift the pause just set when the node is already running.
    registerListener(listener);
}

// Fixed-priority listeners have no node to wait for, so they start unpaused. A call with priority
// 0 is dropped without a word, as is one for a listener that is already registered.
void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, std::int32_t fixedPriority)
{
    // Priority 0 is the mark of scene-graph mode.
    if (!listener || fixedPriority == 0 || listener->_isRegistered || !listener->checkAvailable())
        return;
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    listener->_isRegistered = true;
    listener->_paused = false;
    registerListener(listener);
}

// Registers at fixed priority 1, so the callback runs after negative priorities and scene-graph
// listeners. The listener is returned even when checkAvailable refuses it, so a non-null result
// does not prove that it was registered.
EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback)
{
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    if (listener && listener->checkAvailable())
        addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

// Outside a dispatch the listener goes straight into its vector. Inside one it waits in the
// pending queue, since growing a vector under a walk could invalidate what the walk reads. The
// reference is taken here in both cases, and flushing the queue takes no second one.
void EventDispatcher::registerListener(EventListener* listener)
{
    if (_dispatchDepth == 0)
        insertListener(listener);
    else
        _pendingAdds.push_back(listener);
    listener->retain(); // the dispatcher's reference
}

// Puts a registered listener into the vector for its id and marks that vector for sorting. Runs
// outside a dispatch or from the outermost flush, when no walk depends on the vectors. A
// scene-graph listener is also linked to its node, so that pausing, removal and drawing order can
// find it.
void EventDispatcher::insertListener(EventListener* listener)
{
    const auto& id = listener->getListenerID();
    ListenerLists*& lists = _listenersById[id];
    if (!lists)
        lists = new ListenerLists();
    lists->push_back(listener);

    if (listener->_fixedPriority != 0) {
        markForSort(id, SORT_FIXED);
        return;
    }
    markForSort(id, SORT_SCENE_GRAPH);
    Node* node = listener->_node;
    linkNodeListener(node, listener);
    // A node outside the running scene keeps its listeners paused until it enters.
    if (s_nodeTree && s_nodeTree->isRunning(node)) {
        // The listener was linked just before, so this call reaches it, clears its pause and drops
        // its watch. It also marks the node dirty.
        resumeEventListenersForTarget(node);
    } else if (listener->_watchEntry) {
        // Stamped with the frame last given to checkListenersAwaitingTheirNode, which measures the
        // waiting time from it.
        listener->_addedOnFrame = _frame;
        _awaitingNode.pushBack(listener);
    }
}

namespace {
const char* kindName(EventListener::Type type)
{
    // There is no default label, so a compiler that checks enum switches can warn when a new type
    // lacks a case here.
    switch (type) {
    case EventListener::Type::TOUCH_ONE_BY_ONE: return "EventListenerTouchOneByOne";
    case EventListener::Type::TOUCH_ALL_AT_ONCE: return "EventListenerTouchAllAtOnce";
    case EventListener::Type::KEYBOARD: return "EventListenerKeyboard";
    case EventListener::Type::MOUSE: return "EventListenerMouse";
    case EventListener::Type::ACCELERATION: return "EventListenerAcceleration";
    case EventListener::Type::FOCUS: return "EventListenerFocus";
    case EventListener::Type::CUSTOM: return "EventListenerCustom";
    case EventListener::Type::UNKNOWN: break;
    }
    return "EventListener";
}
} // namespace

// Reports listeners whose node has not entered a running scene within kFramesToEnter frames.
// Settled ones leave the waiting list silently, unsettled ones stay until the limit and are then
// logged and dropped, so the list does not keep a listener for good.
void EventDispatcher::checkListenersAwaitingTheirNode(std::uint32_t frame)
{
    _frame = frame;
    // Runs from the back so that erasing at i does not shift elements still to be visited. With
    // three waiting listeners i takes 2, 1, 0; with none, the test fails before the body is
    // entered.
    for (std::size_t i = _awaitingNode.size(); i-- > 0;) {
        EventListener* listener = _awaitingNode.at(i);
        // A listener removed since, or whose node entered, needs no word.
        const bool settled = !listener->_isRegistered || listener->_fixedPriority != 0 || !listener->_node ||
                             !listener->_watchEntry || (s_nodeTree && s_nodeTree->isRunning(listener->_node));
        if (!settled && frame - listener->_addedOnFrame < kFramesToEnter)
            continue;
        // Said once: not again when its node is freed.
        listener->_watchEntry = false;
        if (!settled)
            logOnce("EventDispatcher: an %s added with scene-graph priority %u frames ago hears nothing: its node has "
                    "not entered a running scene (add the node to the running scene, or give the listener a fixed "
                    "priority)",
                    kindName(listener->getType()), kFramesToEnter);
        _awaitingNode.erase(i);
    }
}

// Reads the links from node to listeners, so it has to run before the listeners of the node are
// removed, which deletes those links. The watch flag limits the message to listeners that were not
// resumed and not already reported.
void EventDispatcher::sayListenersFreedUnheard(Node* node)
{
    auto found = _nodeListeners.find(node);
    if (found == _nodeListeners.end())
        return;
    for (EventListener* listener : *found->second)
        if (listener->_watchEntry)
            logOnce("EventDispatcher: an %s added with scene-graph priority heard nothing and is gone: its node was "
                    "freed before it entered a running scene (keep the node in the running scene, or give the "
                    "listener a fixed priority)",
                    kindName(listener->getType()));
}

// A new map slot holds a null pointer, which is how the first listener of a node is recognised.
// The map owns the vector.
void EventDispatcher::linkNodeListener(Node* node, EventListener* listener)
{
    std::vector<EventListener*>*& listeners = _nodeListeners[node];
    if (!listeners)
        listeners = new std::vector<EventListener*>();
    listeners->push_back(listener);
}

// The vector is deleted with its last listener, so a node has a map entry only while it has linked
// listeners. setDirtyForNode and the drawing-order query rely on that when they ask the map by
// count alone. An unknown node or listener is ignored.
void EventDispatcher::unlinkNodeListener(Node* node, EventListener* listener)
{
    auto found = _nodeListeners.find(node);
    if (found == _nodeListeners.end())
        return;
    auto& listeners = *found->second;
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end())
        listeners.erase(it);
    if (listeners.empty()) {
        delete found->second;
        _nodeListeners.erase(found);
    }
}

// Adds to the flags already set: a fixed and a scene-graph change before the same dispatch are
// both kept, and sortListeners then sorts both vectors.
void EventDispatcher::markForSort(const EventListener::ListenerID& listenerID, std::uint32_t flag)
{
    _sortFlags[listenerID] |= flag;
}

// --- removal

void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (!listener)
        return;
    // Added during this dispatch (perhaps again, after a removal in it): that
    // registration has no entry yet.
    auto pending = std::find(_pendingAdds.begin(), _pendingAdds.end(), listener);
    if (pending != _pendingAdds.end()) {
        // A pending listener has not been linked to its node or put into a vector, so dropping it
        // from the queue and releasing the reference undoes the whole registration. The release
        // comes last because it may free the listener.
        listener->_isRegistered = false;
        _pendingAdds.erase(pending);
        listener->release();
        return;
    }
    // Found by its address before it is read: a caller may name a listener
    // that is gone already. Found, the entry holds it.
    for (auto& entry : _listenersById) {
        ListenerLists* lists = entry.second;
        for (const bool sceneGraph : {true, false}) {
            std::vector<EventListener*>* listeners = sceneGraph ? lists->sceneGraphListeners : lists->fixedListeners;
            if (!listeners || !contains(*listeners, listener))
                continue;
            // An entry left behind is one of a listener removed already: it
            // has no other (added again, it would be waiting above).
            if (listener->hasStaleEntryIn(sceneGraph))
                return;
            const EventListener::ListenerID id = entry.first; // unregistering may free the listener
            // Removing an entry can shift the boundary between negative and positive priorities.
            // With priorities -5 and 3 the boundary is 1; once -5 is gone, an unchanged boundary
            // would put 3 before the scene-graph listeners. Sorting counts it again.
            markForSort(id, sceneGraph ? SORT_SCENE_GRAPH : SORT_FIXED);
            unregister(listener, sceneGraph, *listeners);
            // A running dispatch may hold this entry; the outermost one drops it when emptied.
            if (_dispatchDepth == 0 && lists->empty()) {
                _sortFlags.erase(id);
                delete lists;
                _listenersById.erase(id);
            }
            return;
        }
    }
}

// Ends a registration whose entry is in the given vector. Flag and node link go at once in both
// cases; entry and reference go now outside a dispatch, or in purgeRemovedListeners during one.
// Outside a dispatch the listener may be freed on return, so callers must not read it afterwards.
void EventDispatcher::unregister(EventListener* listener, bool inSceneGraphList, std::vector<EventListener*>& listeners)
{
    listener->_isRegistered = false;
    if (listener->_node) {
        unlinkNodeListener(listener->_node, listener);
        listener->_node = nullptr;
    }
    if (_dispatchDepth == 0) {
        // The result of the search is not checked: the caller must have found the listener in this
        // very vector, as both callers here do.
        listeners.erase(std::find(listeners.begin(), listeners.end(), listener));
        listener->release(); // the dispatcher's reference
        return;
    }
    // The walk may still read the entry: it stays, skipped, and goes with
    // the dispatcher's reference when the outermost dispatch ends, once,
    // whatever the listener does meanwhile (added again in either mode, it
    // is a new entry).
    listener->_staleEntry =
        inSceneGraphList ? EventListener::StaleEntry::SCENE_GRAPH : EventListener::StaleEntry::FIXED;
    _pendingRemovals.push_back(listener);
}

// Removes the listeners linked to the node, then those still queued for it, which have no link yet
// and would be missed by the first step. The node is also taken out of the dirty set, so its
// address does not linger there.
void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    _dirtyNodes.erase(target);

    auto found = _nodeListeners.find(target);
    if (found != _nodeListeners.end()) {
        const std::vector<EventListener*> listeners = *found->second; // removal edits the original
        for (EventListener* listener : listeners)
            removeEventListener(listener);
    }
    // These registrations have no entry in a vector, so they are dropped in place. The iterator
    // returned by erase continues the loop, and the release comes after the last read of the
    // listener.
    for (auto it = _pendingAdds.begin(); it != _pendingAdds.end();) {
        EventListener* listener = *it;
        if (listener->_node == target) {
            listener->_node = nullptr;
            listener->_isRegistered = false;
            it = _pendingAdds.erase(it);
            listener->release();
        } else {
            ++it;
        }
    }
    // When the guard tests false, the descent ends at this node; its own listeners have already
    // been dealt with.
    const DepthGuard depth("EventDispatcher::removeEventListenersForTarget");
    if (recursive && target && s_nodeTree && depth)
        s_nodeTree->forEachChild(target, [this](Node* child) { removeEventListenersForTarget(child, true); });
}

// Empties both vectors of an id and drops its queued additions. During a dispatch the lists object
// and its entries stay for the walk, and flushListenerChanges deletes them later.
void EventDispatcher::removeListenersForId(const EventListener::ListenerID& listenerID)
{
    auto found = _listenersById.find(listenerID);
    if (found != _listenersById.end()) {
        ListenerLists* lists = found->second;
        auto removeAll = [this](std::vector<EventListener*>* listeners, bool sceneGraph) {
            if (!listeners)
                return;
            // Out of a dispatch each entry is erased as it goes; in one they
            // stay, and an entry already left behind waits to go as it is.
            for (std::size_t i = 0; i < listeners->size();) {
                EventListener* listener = (*listeners)[i];
                if (listener->hasStaleEntryIn(sceneGraph)) {
                    ++i;
                    continue;
                }
                unregister(listener, sceneGraph, *listeners);
                if (_dispatchDepth > 0)
                    ++i;
            }
        };
        removeAll(lists->sceneGraphListeners, true);
        removeAll(lists->fixedListeners, false);
        // What may remain in the vectors is skipped entries, whose order no longer matters. A
        // listener inserted later sets its own flag.
        _sortFlags.erase(listenerID);
        if (_dispatchDepth == 0) {
            delete lists;
            _listenersById.erase(found);
        }
    }

    // Queued listeners are matched by their own id, so this also works when the id has no lists
    // yet.
    for (auto it = _pendingAdds.begin(); it != _pendingAdds.end();) {
        EventListener* listener = *it;
        if (listener->getListenerID() == listenerID) {
            listener->_isRegistered = false;
            it = _pendingAdds.erase(it);
            listener->release();
        } else {
            ++it;
        }
    }
}

void EventDispatcher::removeEventListenersForType(EventListener::Type listenerType)
{
    switch (listenerType) {
    case EventListener::Type::TOUCH_ONE_BY_ONE: removeListenersForId(EventListenerTouchOneByOne::LISTENER_ID); break;
    case EventListener::Type::TOUCH_ALL_AT_ONCE: removeListenersForId(EventListenerTouchAllAtOnce::LISTENER_ID); break;
    case EventListener::Type::KEYBOARD: removeListenersForId(EventListenerKeyboard::LISTENER_ID); break;
    case EventListener::Type::MOUSE: removeListenersForId(EventListenerMouse::LISTENER_ID); break;
    case EventListener::Type::ACCELERATION: removeListenersForId(EventListenerAcceleration::LISTENER_ID); break;
    default: break; // focus and custom listeners are removed by other means
    }
}

void EventDispatcher::removeCustomEventListeners(const std::string& customEventName)
{
    // Custom listeners are stored under the event name itself, so the name serves as the id
    // without conversion.
    removeListenersForId(customEventName);
}

void EventDispatcher::removeAllEventListeners()
{
    // The ids are copied out first because removeListenersForId erases from the map being
    // iterated, and its parameter must outlive the erased key.
    std::vector<EventListener::ListenerID> ids;
    bool sawInternal = false;
    for (const auto& entry : _listenersById) {
        if (_internalCustomIds.count(entry.first))
            sawInternal = true;
        else
            ids.push_back(entry.first);
    }
    for (const auto& id : ids)
        removeListenersForId(id);
    if (_dispatchDepth == 0 && !sawInternal)
        _listenersById.clear(); // every entry was deleted above
}

// --- pausing with nodes

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive)
{
    setPausedForTarget(target, true, recursive);
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive)
{
    setPausedForTarget(target, false, recursive);
}

// Sets the flag on linked listeners as well as on queued ones, so a node paused or resumed during
// a dispatch has the right state when its new listeners are inserted. The recursion goes through
// the children of the node tree.
void EventDispatcher::setPausedForTarget(Node* target, bool paused, bool recursive)
{
    // A listener that may hear is no longer watched for its node entering.
    auto found = _nodeListeners.find(target);
    if (found != _nodeListeners.end())
        for (EventListener* listener : *found->second) {
            listener->_paused = paused;
            listener->_watchEntry = listener->_watchEntry && paused;
        }
    for (EventListener* listener : _pendingAdds)
        if (listener->_node == target) {
            listener->_paused = paused;
            listener->_watchEntry = listener->_watchEntry && paused;
        }
    // A resumed node may have a new place in the drawing order, so its listeners need sorting
    // again. Pausing changes no order among those still heard.
    if (!paused)
        setDirtyForNode(target);
    const DepthGuard depth("EventDispatcher::setPausedForTarget");
    if (recursive && target && s_nodeTree && depth)
        s_nodeTree->forEachChild(target, [this, paused](Node* child) { setPausedForTarget(child, paused, true); });
}

// Walks the whole subtree, since moving a node moves its children in the drawing order too. Nodes
// without linked listeners stay out of the set, but their children are still visited.
void EventDispatcher::setDirtyForNode(Node* node)
{
    const DepthGuard depth("EventDispatcher::setDirtyForNode");
    if (!node || !depth)
        return;
    if (_nodeListeners.count(node))
        _dirtyNodes.insert(node);
    if (s_nodeTree)
        s_nodeTree->forEachChild(node, [this](Node* child) { setDirtyForNode(child); });
}

// Turns dirty nodes into sort flags on the ids their listeners use. Collecting nodes first keeps a
// change cheap: a node changed ten times between dispatches is looked at once. Nodes whose
// listeners have since been removed are skipped.
void EventDispatcher::flagDirtyNodes()
{
    if (_dirtyNodes.empty())
        return;
    for (Node* node : _dirtyNodes) {
        auto found = _nodeListeners.find(node);
        if (found == _nodeListeners.end())
            continue;
        for (EventListener* listener : *found->second)
            markForSort(listener->getListenerID(), SORT_SCENE_GRAPH);
    }
    _dirtyNodes.clear();
}

// Changes the value and marks the vector, but moves nothing, so it does not disturb a running
// walk: the order follows at a later sort. An unchanged priority costs no sort.
void EventDispatcher::setPriority(EventListener* listener, std::int32_t fixedPriority)
{
    // Only a fixed listener's priority changes, never to the scene-graph mark.
    if (!listener || fixedPriority == 0 || !listener->_isRegistered || listener->_fixedPriority == 0)
        return;
    for (auto& entry : _listenersById) {
        auto* fixed = entry.second->fixedListeners;
        if (!fixed || !contains(*fixed, listener))
            continue;
        if (listener->_fixedPriority != fixedPriority) {
            listener->_fixedPriority = fixedPriority;
            markForSort(entry.first, SORT_FIXED);
        }
        return;
    }
}

// --- ordering

void EventDispatcher::sortListeners(const EventListener::ListenerID& listenerID)
{
    // A nested dispatch leaves a walked vector alone: re-sorted under the
    // outer walk, it would make that walk skip some listeners and repeat others.
    if (contains(_walkedIds, listenerID))
        return;
    auto found = _sortFlags.find(listenerID);
    if (found == _sortFlags.end() || found->second == SORT_NONE)
        return;
    const std::uint32_t flags = found->second;
    // Cleared before sorting; a scene-graph sort that could not be done sets its flag again below,
    // so the request is not lost.
    found->second = SORT_NONE;

    if (flags & SORT_FIXED)
        sortFixedListeners(listenerID);
    if ((flags & SORT_SCENE_GRAPH) && !sortSceneGraphListeners(listenerID))
        _sortFlags[listenerID] = SORT_SCENE_GRAPH; // sorted once a scene runs
}

// Sorts ascending and records where the negative priorities end. Priorities 5, -2, 1, -7 become
// -7, -2, 1, 5 with firstPositiveIndex 2: the walk asks two listeners before the scene graph and
// two after it. The stable sort keeps equal priorities in their existing order.
void EventDispatcher::sortFixedListeners(const EventListener::ListenerID& listenerID)
{
    ListenerLists* lists = findListeners(listenerID);
    if (!lists || !lists->fixedListeners)
        return;
    auto& listeners = *lists->fixedListeners;
    std::stable_sort(listeners.begin(), listeners.end(), [](const EventListener* a, const EventListener* b) {
        return a->_fixedPriority < b->_fixedPriority;
    });
    std::int64_t negatives = 0;
    while (negatives < static_cast<std::int64_t>(listeners.size()) && listeners[negatives]->_fixedPriority < 0)
        ++negatives;
    lists->firstPositiveIndex = negatives;
}

// Orders node listeners by the drawing order, last drawn first, so that what lies on top is asked
// first. Returns false only when no drawing order is available, which makes the caller keep the
// flag; having nothing to sort counts as done.
bool EventDispatcher::sortSceneGraphListeners(const EventListener::ListenerID& listenerID)
{
    ListenerLists* lists = findListeners(listenerID);
    if (!lists || !lists->sceneGraphListeners)
        return true;
    std::vector<Node*> drawn;
    auto hasListeners = [this](Node* node) { return _nodeListeners.count(node) != 0; };
    if (!s_nodeTree || !s_nodeTree->drawingOrder(hasListeners, &drawn))
        return false;
    std::unordered_map<Node*, std::size_t> priorities; // the node drawn last is the highest
    // Places start at 1, leaving 0 for nodes that are not drawn. If a background and then a button
    // are drawn, they get 1 and 2, and the button is asked first. A node listed twice keeps its
    // later, higher place.
    for (std::size_t i = 0; i < drawn.size(); ++i)
        priorities[drawn[i]] = i + 1;

    // A node outside the running scene counts as 0: asked after every node of the scene.
    auto priorityOf = [&priorities](const EventListener* listener) {
        auto found = priorities.find(listener->_node);
        return found == priorities.end() ? 0 : found->second;
    };
    auto& listeners = *lists->sceneGraphListeners;
    std::stable_sort(listeners.begin(), listeners.end(), [&priorityOf](const EventListener* a, const EventListener* b) {
        return priorityOf(a) > priorityOf(b);
    });
    return true;
}

// --- dispatch

const std::string& EventDispatcher::listenerIdOf(const Event* event)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::string none;
    switch (event->getType()) {
    case Event::Type::KEYBOARD: return EventListenerKeyboard::LISTENER_ID;
    case Event::Type::ACCELERATION: return EventListenerAcceleration::LISTENER_ID;
    case Event::Type::MOUSE: return EventListenerMouse::LISTENER_ID;
    case Event::Type::FOCUS: return EventListenerFocus::LISTENER_ID;
    case Event::Type::GAME_CONTROLLER: return LISTENER_ID_CONTROLLER;
    case Event::Type::CUSTOM: return static_cast<const EventCustom*>(event)->getEventName();
    default: return none; // touch events take their own road
    }
}

EventDispatcher::ListenerLists* EventDispatcher::findListeners(const EventListener::ListenerID& listenerID) const
{
    auto found = _listenersById.find(listenerID);
    return found == _listenersById.end() ? nullptr : found->second;
}

const EventDispatcher::ListenerLists*
EventDispatcher::getListenerLists(const EventListener::ListenerID& listenerID) const
{
    return findListeners(listenerID);
}

// Entry point for dispatching an event. Dirty nodes are turned into flags first, since
// sortListeners looks at the flags alone. Does nothing when the dispatcher is disabled or the
// event is null. Callbacks may dispatch again from inside; the depth counter tells the nested
// calls from the outermost one.
void EventDispatcher::dispatchEvent(Event* event)
{
    if (!_enabled || !event)
        return;
    flagDirtyNodes();
    DispatchDepthGuard depth(_dispatchDepth);

    // Touch events need two ids and their own claim rules. dispatchTouchEvent flushes by itself,
    // because this branch returns before the flush at the end.
    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }

    const std::string& listenerID = listenerIdOf(event);
    // Must come before the id is marked as walked: sortListeners refuses walked ids, so in the
    // other order the vector would not be sorted.
    sortListeners(listenerID);
    WalkedIdGuard walking(_walkedIds, listenerID);
    // The lists stay in place across callbacks: a removal inside a dispatch does not delete them,
    // and a nested dispatch does not flush.
    if (ListenerLists* lists = findListeners(listenerID)) {
        // One step of the walk; true stops it. A fixed-priority listener has a null node, so the
        // event then has no current target.
        auto onEvent = [event](EventListener* listener) {
            event->setCurrentTarget(listener->_node);
            if (listener->_onEvent) // touch listeners have none
                listener->_onEvent(event);
            return event->isStopped();
        };
        if (event->getType() == Event::Type::MOUSE)
            dispatchToListenersPerCamera(lists, onEvent);
        else
            dispatchToListeners(lists, onEvent);
    }
    flushListenerChanges();
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData)
{
    // The event lives on the stack and ends with this call, so a callback must not keep a pointer
    // to it.
    EventCustom event(eventName);
    event.setUserData(optionalUserData);
    dispatchEvent(&event);
}

// Walks the negative fixed priorities; returns true when a step stopped the
// walk. `next` is left at the first fixed listener not yet asked.
static bool dispatchToNegativeFixed(EventDispatcher::ListenerLists* lists,
                                    const std::function<bool(EventListener*)>& onEvent, std::size_t& next)
{
    next = 0;
    auto* fixed = lists->fixedListeners;
    if (!fixed || fixed->empty())
        return false;
    // The bound is read again after every call.
    for (; next < static_cast<std::size_t>(lists->firstPositiveIndex) && next < fixed->size(); ++next) {
        EventListener* listener = (*fixed)[next];
        if (isEligible(listener, false) && onEvent(listener)) {
            ++next;
            return true;
        }
    }
    return false;
}

// Continues from where the negative walk ended: with a boundary of 2 in a vector of four, it
// starts at index 2.
static void dispatchToPositiveFixed(EventDispatcher::ListenerLists* lists,
                                    const std::function<bool(EventListener*)>& onEvent, std::size_t next)
{
    auto* fixed = lists->fixedListeners;
    if (!fixed)
        return;
    // Reading the size once is enough, as additions wait and removed entries stay until the
    // outermost dispatch ends.
    const std::size_t size = fixed->size();
    for (; next < size; ++next) {
        EventListener* listener = (*fixed)[next];
        if (isEligible(listener, false) && onEvent(listener))
            return;
    }
}

// Asks negative fixed priorities, scene-graph listeners and positive fixed priorities in that
// order. A step returning true ends the whole walk, not just its section.
void EventDispatcher::dispatchToListeners(ListenerLists* lists, const ListenerStep& onEvent)
{
    std::size_t next = 0;
    if (dispatchToNegativeFixed(lists, onEvent, next))
        return;
    if (auto* sceneGraph = lists->sceneGraphListeners) {
        const std::size_t size = sceneGraph->size();
        for (std::size_t i = 0; i < size; ++i) {
            EventListener* listener = (*sceneGraph)[i];
            if (isEligible(listener, true) && onEvent(listener))
                return;
        }
    }
    dispatchToPositiveFixed(lists, onEvent, next);
}

// Same three sections as dispatchToListeners, but the scene-graph section runs camera by camera
// and asks a listener only through a camera whose flag is in the mask of its node. Fixed listeners
// are asked without regard to cameras.
void EventDispatcher::dispatchToListenersPerCamera(ListenerLists* lists, const ListenerStep& onEvent)
{
    std::size_t next = 0;
    if (dispatchToNegativeFixed(lists, onEvent, next))
        return;

    if (s_nodeTree && lists->sceneGraphListeners) {
        // A listener resumed by a callback during this walk is not in the snapshot and waits for a
        // later event. The pointers stay valid, because a listener removed meanwhile keeps its
        // entry's reference until the flush.
        std::vector<EventListener*> snapshot;
        snapshot.reserve(lists->sceneGraphListeners->size());
        for (EventListener* listener : *lists->sceneGraphListeners)
            if (isEligible(listener, true))
                snapshot.push_back(listener);

        // One event reaches a listener once: through the first camera that
        // sees its node, which is the visiting camera for its hit tests. A
        // second camera of the same flag (a 3D view, a nested scene's own)
        // would otherwise deliver every click twice.
        std::vector<bool> asked(snapshot.size(), false);
        const EventNodeTree& tree = *s_nodeTree;
        const bool stopped = tree.forEachCamera([&](unsigned short cameraFlag) {
            for (std::size_t i = 0; i < snapshot.size(); ++i) {
                EventListener* listener = snapshot[i];
                // A node destroyed by an earlier callback has been unlinked
                // (null); a listener removed by one is skipped.
                if (asked[i] || !listener->_node || !isEligible(listener, true) ||
                    (tree.cameraMaskOf(listener->_node) & cameraFlag) == 0)
                    continue;
                // Set before the call, so a later camera passes the listener over. A node with
                // mask 3 matches the cameras with flags 1 and 2: its listener is asked through
                // whichever comes first and skipped for the other.
                asked[i] = true;
                if (onEvent(listener))
                    return true;
            }
            return false;
        });
        if (stopped)
            return;
    }
    dispatchToPositiveFixed(lists, onEvent, next);
}

// Offers each touch separately to the one-by-one listeners, then gives the touches not swallowed
// to the all-at-once listeners as one group. Stopping the event ends the remaining touches and the
// second part.
void EventDispatcher::dispatchTouchEvent(EventTouch* event)
{
    // Both ids are sorted and then marked before the first callback runs. A one-by-one callback
    // that dispatches another touch event can then reorder neither the vector being walked nor the
    // one walked next.
    sortListeners(EventListenerTouchOneByOne::LISTENER_ID);
    sortListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
    WalkedIdGuard walkingOneByOne(_walkedIds, EventListenerTouchOneByOne::LISTENER_ID);
    WalkedIdGuard walkingAllAtOnce(_walkedIds, EventListenerTouchAllAtOnce::LISTENER_ID);
    ListenerLists* oneByOne = findListeners(EventListenerTouchOneByOne::LISTENER_ID);
    ListenerLists* allAtOnce = findListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
    if (!oneByOne && !allAtOnce)
        return;

    const bool needsMutableSet = oneByOne && allAtOnce;
    // A copy of the pointers, so swallowing a touch hides it from the all-at-once listeners
    // without changing the event itself.
    std::vector<Touch*> mutableTouches = event->getTouches();
    std::size_t cursor = 0; // the current touch's place in mutableTouches
    const EventTouch::EventCode code = event->getEventCode();

    if (oneByOne) {
        // The event's own vector, by index: a callback could replace it.
        for (std::size_t t = 0; t < event->getTouches().size(); ++t) {
            Touch* touch = event->getTouches()[t];
            bool swallowed = false;
            auto onTouch = [&](EventListener* base) {
                auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
                if (!listener->_isRegistered)
                    return false;
                event->setCurrentTarget(listener->_node);

                bool claimed = false;
                auto& claimedTouches = listener->_claimedTouches;
                if (code == EventTouch::EventCode::BEGAN) {
                    if (listener->touchBegan) {
                        // The callback may remove its own listener; the check after it keeps a
                        // touch from being recorded as claimed by a listener that is no longer
                        // registered.
                        claimed = listener->touchBegan(touch, event);
                        if (claimed && listener->_isRegistered)
                            claimedTouches.push_back(touch);
                    }
                } else if (contains(claimedTouches, touch)) {
                    // Only a touch claimed in began is shown to the listener again.
                    claimed = true;
                    const std::function<void(Touch*, Event*)>* callback = nullptr;
                    if (code == EventTouch::EventCode::MOVED)
                        callback = &listener->touchMoved;
                    else if (code == EventTouch::EventCode::ENDED)
                        callback = &listener->touchEnded;
                    else if (code == EventTouch::EventCode::CANCELLED)
                        callback = &listener->touchCancelled;
                    if (callback && *callback)
                        (*callback)(touch, event);
                    // Ended and cancelled close the claim. It is dropped after the callback, and
                    // the touch is searched for again because the callback could have changed the
                    // vector of claims.
                    if ((code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) &&
                        listener->_isRegistered) {
                        auto it = std::find(claimedTouches.begin(), claimedTouches.end(), touch);
                        if (it != claimedTouches.end())
                            claimedTouches.erase(it);
                    }
                }

                // Tested before swallowing: a stopped event ends the dispatch altogether, so the
                // set of touches left no longer matters.
                if (event->isStopped())
                    return true;
                // A claim counts in the later phases too, so a swallowing listener keeps hiding
                // its touch while it moves and when it ends, not just when it begins. Returning
                // true also keeps this touch from the remaining one-by-one listeners.
                if (claimed && listener->_isRegistered && listener->_needSwallow) {
                    // With touches A, B, C and B swallowed, the cursor is 1 when B is erased. It
                    // stays at 1, where C now sits, and moves to 2 after C, leaving A and C.
                    if (needsMutableSet && cursor < mutableTouches.size()) {
                        mutableTouches.erase(mutableTouches.begin() + static_cast<std::ptrdiff_t>(cursor));
                        swallowed = true;
                    }
                    return true;
                }
                return false;
            };
            dispatchToListenersPerCamera(oneByOne, onTouch);
            if (event->isStopped())
                break;
            if (!swallowed)
                ++cursor;
        }
    }

    // With no one-by-one lists the copy is still complete. When every touch was swallowed there is
    // nothing to report, and these listeners are not called.
    if (allAtOnce && !mutableTouches.empty() && !event->isStopped()) {
        auto onTouches = [&](EventListener* base) {
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
            if (!listener->_isRegistered)
                return false;
            event->setCurrentTarget(listener->_node);
            const EventListenerTouchAllAtOnce::Callback* callback = nullptr;
            switch (code) {
            case EventTouch::EventCode::BEGAN: callback = &listener->touchesBegan; break;
            case EventTouch::EventCode::MOVED: callback = &listener->touchesMoved; break;
            case EventTouch::EventCode::ENDED: callback = &listener->touchesEnded; break;
            case EventTouch::EventCode::CANCELLED: callback = &listener->touchesCancelled; break;
            }
            if (callback && *callback)
                (*callback)(mutableTouches, event);
            return event->isStopped();
        };
        dispatchToListenersPerCamera(allAtOnce, onTouches);
    }
    flushListenerChanges();
}

// --- clean-up after a dispatch

void EventDispatcher::flushListenerChanges()
{
    if (_dispatchDepth > 1)
        return; // the outermost dispatch does the work

    // The entries left behind go first: a listener added again is then
    // inserted as the one entry it has.
    if (!_pendingRemovals.empty())
        purgeRemovedListeners();
    if (!_pendingAdds.empty()) {
        // The reference taken at registration passes to the new entry, so nothing is retained
        // here.
        for (std::size_t i = 0; i < _pendingAdds.size(); ++i)
            insertListener(_pendingAdds[i]);
        _pendingAdds.clear();
    }

    // Last, so that no entry emptied by the purges above outlives the dispatch.
    for (auto it = _listenersById.begin(); it != _listenersById.end();) {
        if (it->second->empty()) {
            _sortFlags.erase(it->first);
            delete it->second;
            it = _listenersById.erase(it);
        } else {
            ++it;
        }
    }
}

// Drops the entries that removals left behind and gives back their references. A listener appears
// here at most once per dispatch: added again and removed again, it merely leaves the queue of
// additions.
void EventDispatcher::purgeRemovedListeners()
{
    for (EventListener* listener : _pendingRemovals) {
        // Read before the mark is cleared, because the mark is what tells which vector holds the
        // old entry; the listener may have been queued again in the other mode since.
        const bool sceneGraph = listener->hasStaleEntryIn(true);
        listener->_staleEntry = EventListener::StaleEntry::NONE;
        if (ListenerLists* lists = findListeners(listener->getListenerID())) {
            std::vector<EventListener*>*& listeners = sceneGraph ? lists->sceneGraphListeners : lists->fixedListeners;
            if (listeners) {
                auto it = std::find(listeners->begin(), listeners->end(), listener);
                if (it != listeners->end())
                    listeners->erase(it);
                if (listeners->empty()) {
                    delete listeners;
                    listeners = nullptr;
                }
            }
            // Without fixed listeners no negative priorities are left to count, so a later vector
            // must not start with the old boundary.
            if (!lists->fixedListeners)
                lists->firstPositiveIndex = 0;
        }
        listener->release(); // the entry's reference, once
    }
    _pendingRemovals.clear();
}

// Tests whether the id has lists, not whether a listener would hear an event: paused and disabled
// ones count. During a dispatch queued additions may not show yet, and removed entries keep the
// answer true until the flush.
bool EventDispatcher::hasEventListener(const EventListener::ListenerID& listenerID) const
{
    return findListeners(listenerID) != nullptr;
}

} // namespace ge
