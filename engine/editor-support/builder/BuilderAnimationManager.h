#pragma once

// Plays the timelines of one builder document: keeps its sequences, the
// per-node animated properties with their base values, and the outlet and
// callback lists scripts ask for; running a sequence sets every animated
// property to its first frame and starts one action per property.

#include "engine/editor-support/builder/BuilderRecords.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Map.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/Vector.h"
#include "engine/foundation/WeakHandle.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ge {
class Action;
class ActionInterval;
class CallFunc;
class Node;
class OwnerWatch;
class Sequence;
} // namespace ge

namespace ge::builder {

class BuilderAnimationManager : public Ref {
public:
    using PropertyMap = Map<std::string, BuilderSequenceProperty*>;
    using SequenceMap = std::unordered_map<int, PropertyMap>;

    static BuilderAnimationManager* create();
    BuilderAnimationManager();
    ~BuilderAnimationManager() override;
    virtual bool init() { return true; }

    bool isScriptControlled() const { return _scriptControlled; }
    void setScriptControlled(bool controlled) { _scriptControlled = controlled; }
    Ref* getOwner() const { return _owner; }
    void setOwner(Ref* owner) { _owner = owner; }

    Vector<BuilderSequence*>& getSequences() { return _sequences; }
    void setSequences(const Vector<BuilderSequence*>& sequences) { _sequences = sequences; }
    void setSequencesForNode(Node* node, const SequenceMap& sequences);
    void setBaseValue(const Value& value, Node* node, const std::string& propertyName);
    void setObject(Ref* object, Node* node, const std::string& propertyName);
    // Hands the first node's animations, base values and objects to the second.
    void moveAnimationsFromNode(Node* fromNode, Node* toNode);

    // Null once the root has gone (a script may hold the manager longer).
    Node* getRootNode() const { return _rootNode; }
    void setRootNode(Node* node);
    const Size& getRootContainerSize() const { return _rootContainerSize; }
    void setRootContainerSize(const Size& size) { _rootContainerSize = size; }
    // The node's content size; the root container size for no node.
    Size getContainerSize(Node* node) const;
    int getAutoPlaySequenceId() const { return _autoPlaySequenceId; }
    void setAutoPlaySequenceId(int id) { _autoPlaySequenceId = id; }

    const std::string& getDocumentControllerName() const { return _documentControllerName; }
    void setDocumentControllerName(const std::string& name) { _documentControllerName = name; }
    void addDocumentOutletName(const std::string& name) { _documentOutletNames.emplace_back(name); }
    void addDocumentOutletNode(Node* node);
    void addDocumentCallbackName(const std::string& name) { _documentCallbackNames.emplace_back(name); }
    void addDocumentCallbackNode(Node* node);
    void addDocumentCallbackControlEvents(int eventType) { _documentCallbackControlEvents.emplace_back(eventType); }
    ValueVector& getDocumentOutletNames() { return _documentOutletNames; }
    Vector<Node*> getDocumentOutletNodes() const { return listed(_documentOutletNodes); }
    ValueVector& getDocumentCallbackNames() { return _documentCallbackNames; }
    Vector<Node*> getDocumentCallbackNodes() const { return listed(_documentCallbackNodes); }
    ValueVector& getDocumentCallbackControlEvents() { return _documentCallbackControlEvents; }
    ValueVector& getKeyframeCallbacks() { return _keyframeCallbacks; }
    // Keyed "<target code>:<callback name>" in script-controlled documents.
    void setCallFuncForLuaCallbackNamed(CallFunc* callFunc, const std::string& name);

    int getSequenceId(const char* name) const;
    BuilderSequence* sequenceWithId(int id) const;
    float getSequenceDuration(const char* name) const;
    // An id or name no sequence has is ignored: nothing is stopped or set.
    void runAnimationsForSequenceIdTweenDuration(int id, float tweenDuration);
    void runAnimationsForSequenceNamedTweenDuration(const char* name, float tweenDuration);
    void runAnimationsForSequenceNamed(const char* name);
    // Null when no sequence runs.
    const char* getRunningSequenceName() const;
    std::string getLastCompletedSequenceName() const { return _lastCompletedSequenceName; }

    Sequence* actionForCallbackChannel(BuilderSequenceProperty* channel);
    Sequence* actionForSoundChannel(BuilderSequenceProperty* channel);
    void debug() {}

    // True when the node has keyframes in some sequence of this manager.
    bool animates(Node* node) const { return _nodeSequences.count(node) != 0; }

private:
    void applyFirstFrame(Node* node, BuilderSequenceProperty* property, float tween);
    void applyPropertyValue(const std::string& name, Node* node, const Value& value, Ref* object, float tween);
    void runPropertyTimeline(Node* node, BuilderSequenceProperty* property, float tween);
    ActionInterval* actionBetweenKeyframes(BuilderKeyframe* from, BuilderKeyframe* to, const std::string& name,
                                           Node* node);
    int referenceCode(Node* node, const std::string& propertyName) const;
    void onSequenceFinished();
    // Holds a reference on a node this manager lists, unless it is the root.
    void holdNode(Node* node);
    static Vector<Node*> listed(const std::vector<Node*>& nodes);

    bool _scriptControlled = false;
    WeakHandle<Ref> _owner;
    Vector<BuilderSequence*> _sequences;
    // Animated and listed nodes are held (retained) in _heldNodes, but the root: it owns
    // this manager as its user object, and holding it back would keep both.
    std::unordered_map<Node*, SequenceMap> _nodeSequences;
    std::unordered_map<Node*, std::unordered_map<std::string, Value>> _baseValues;
    std::unordered_map<Node*, Map<std::string, Ref*>> _objects;
    std::unordered_set<Node*> _heldNodes; // retained

    int _autoPlaySequenceId = 0;
    Node* _rootNode = nullptr;
    OwnerWatch* _rootWatch = nullptr; // held by the root
    Size _rootContainerSize;
    BuilderSequence* _runningSequence = nullptr;
    ValueVector _documentOutletNames;
    std::vector<Node*> _documentOutletNodes;
    ValueVector _documentCallbackNames;
    std::vector<Node*> _documentCallbackNodes;
    ValueVector _documentCallbackControlEvents;
    ValueVector _keyframeCallbacks;
    Map<std::string, CallFunc*> _keyframeCallFuncs;
    std::string _documentControllerName;
    std::string _lastCompletedSequenceName;
};

} // namespace ge::builder
