#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/EventListener.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vector.h"

namespace ge {

class Event;
class EventCustom;
class EventNodeTree;
class EventTouch;
class Node;

// Keeps the registered listeners and delivers events to them, synchronously
// on the main thread. Listeners are asked in this order: negative fixed
// priorities (lowest first), then scene-graph listeners (the node drawn on
// top first), then positive fixed priorities. Callbacks may add, remove,
// pause and resume listeners and dispatch again; such changes take effect
// when the outermost dispatch ends.
class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    // The scene's answers about its nodes, for every dispatcher; installed
    // when the engine library loads. Null leaves nodes without children and
    // never running.
    static void setNodeTree(const EventNodeTree* tree);

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // The same for a listener a node makes for itself whatever the game does
    // with the node (a button's touches, a menu's): a node kept out of the
    // scene on purpose (a list's item model, a pooled card) is no mistake, so
    // such a listener is not watched for its node entering a scene.
    void addNodeOwnListener(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, std::int32_t fixedPriority);
    // Registered with fixed priority 1 when its callback is set; returned in either case.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForType(EventListener::Type listenerType);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeCustomEventListeners(const std::string& customEventName);
    // Keeps the listeners of the engine's own notifications (foreground,
    // background, renderer recreated).
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);

    void setPriority(EventListener* listener, std::int32_t fixedPriority);

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);

    // The node's listeners (and its descendants') are re-sorted before the next dispatch.
    void setDirtyForNode(Node* node);

    // Called once a frame with the director's frame count. A listener added
    // with addEventListenerWithSceneGraphPriority hears nothing while its
    // node is outside a running scene: kFramesToEnter frames on, that is
    // said once, naming the listener's kind.
    static constexpr std::uint32_t kFramesToEnter = 60;
    void checkListenersAwaitingTheirNode(std::uint32_t frame);
    // Called by a node as it is freed: such a listener of the node that never
    // heard a thing goes with it, and that is said once, naming its kind.
    void sayListenersFreedUnheard(Node* node);

    // Inspection for tools and tests.
    bool hasEventListener(const EventListener::ListenerID& listenerID) const;
    std::size_t getPendingCount() const { return _pendingAdds.size() + _pendingRemovals.size(); }
    class ListenerLists;
    const ListenerLists* getListenerLists(const EventListener::ListenerID& listenerID) const;

    // All listeners registered under one listener id.
    class ListenerLists {
    public:
        ListenerLists() = default;
        ~ListenerLists();
        ListenerLists(const ListenerLists&) = delete;
        ListenerLists& operator=(const ListenerLists&) = delete;

        bool empty() const;
        // Fixed priority 0 marks a scene-graph listener.
        void push_back(EventListener* listener);

        std::vector<EventListener*>* fixedListeners = nullptr;
        std::vector<EventListener*>* sceneGraphListeners = nullptr;
        // Count of negative fixed priorities: after sorting, the index of the first positive one.
        std::int64_t firstPositiveIndex = 0;
    };

    enum SortFlag : std::uint32_t {
        SORT_NONE = 0,
        SORT_FIXED = 1,
        SORT_SCENE_GRAPH = 2
    };

private:
    using ListenerStep = std::function<bool(EventListener*)>;

    void registerListener(EventListener* listener);
    void addSceneGraphListener(EventListener* listener, Node* node, bool watchEntry);
    void insertListener(EventListener* listener);
    void linkNodeListener(Node* node, EventListener* listener);
    void unlinkNodeListener(Node* node, EventListener* listener);
    // Resuming also marks the node for re-sorting.
    void setPausedForTarget(Node* target, bool paused, bool recursive);
    void markForSort(const EventListener::ListenerID& listenerID, std::uint32_t flag);
    void flagDirtyNodes();
    void removeListenersForId(const EventListener::ListenerID& listenerID);
    // Unregisters a listener with an entry in `listeners` (the scene-graph or
    // the fixed list of its id): erased at once, or left for the outermost
    // dispatch to purge.
    void unregister(EventListener* listener, bool inSceneGraphList, std::vector<EventListener*>& listeners);

    void sortListeners(const EventListener::ListenerID& listenerID);
    void sortFixedListeners(const EventListener::ListenerID& listenerID);
    // False when no scene runs to order them.
    bool sortSceneGraphListeners(const EventListener::ListenerID& listenerID);

    void dispatchTouchEvent(EventTouch* event);
    void dispatchToListeners(ListenerLists* listeners, const ListenerStep& onEvent);
    void dispatchToListenersPerCamera(ListenerLists* listeners, const ListenerStep& onEvent);
    void flushListenerChanges();
    // No copy: dispatch asks for it on every event.
    static const std::string& listenerIdOf(const Event* event);
    void purgeRemovedListeners();

    ListenerLists* findListeners(const EventListener::ListenerID& listenerID) const;

    std::unordered_map<EventListener::ListenerID, ListenerLists*> _listenersById;
    std::unordered_map<EventListener::ListenerID, std::uint32_t> _sortFlags;
    std::unordered_map<Node*, std::vector<EventListener*>*> _nodeListeners;
    std::vector<EventListener*> _pendingAdds;
    // Listeners whose entry a removal during a dispatch left in its list.
    std::vector<EventListener*> _pendingRemovals;
    std::set<Node*> _dirtyNodes;
    std::int32_t _dispatchDepth = 0;
    bool _enabled = false;
    std::set<std::string> _internalCustomIds;
    // Ids whose vectors a dispatch is walking by index; they are not re-sorted
    // until that walk ends.
    std::vector<EventListener::ListenerID> _walkedIds;

    // Scene-graph listeners added while their node was outside a running
    // scene, until it enters or kFramesToEnter frames pass.
    Vector<EventListener*> _awaitingNode;
    std::uint32_t _frame = 0;

    // Not owned: the scene's static object, which outlives every dispatcher.
    static const EventNodeTree* s_nodeTree;
};

} // namespace ge
