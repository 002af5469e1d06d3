#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Color.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/ObjectPool.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vector.h"

namespace ge {

class Action;
class ActionManager;
class Camera;
class Component;
class ComponentContainer;
class Director;
class EventDispatcher;
class GLProgram;
class GLProgramState;
struct NodeHeightWalk;
class PhysicsBody;
class Renderer;
class Scene;
class Scheduler;
class Touch;

// Same alias as the scheduler's: a member function called with the delta time.
using SEL_SCHEDULE = void (Ref::*)(float);

// The element of the scene graph. A node has a transform relative to its
// parent, children ordered by local z-order then order of arrival, a colour
// and opacity that may cascade, and the director's services that run its
// actions, timers and listeners. Angles are in degrees.
class Node : public Ref {
public:
    // Visit flags passed from parent to child.
    enum : std::uint32_t {
        TransformDirtyFlag = 1,
        ContentSizeDirtyFlag = 2,
        DirtyMask = TransformDirtyFlag | ContentSizeDirtyFlag,
    };
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    ~Node() override;

    // Nodes come from the object pool: a frame walks them by the thousand.
    static void* operator new(std::size_t size) { return ObjectPool::allocate(size); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept
    {
        try {
            return ObjectPool::allocate(size);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    static void operator delete(void* memory, std::size_t size) noexcept { ObjectPool::deallocate(memory, size); }
    // Called only when a constructor throws inside new (std::nothrow): without
    // it the memory would leak.
    static void operator delete(void* memory, const std::nothrow_t&) noexcept { ObjectPool::deallocate(memory); }
    virtual bool init() { return true; }
    virtual std::string getDescription() const;

    // --- z-order
    virtual void setLocalZOrder(int localZOrder);
    virtual void setZOrder(int localZOrder) { setLocalZOrder(localZOrder); }
    // Writes the local z-order and the high half of the sort key, nothing else.
    virtual void setLocalZOrderKey(int localZOrder);
    virtual int getLocalZOrder() const { return _localZOrder; }
    virtual int getZOrder() const { return getLocalZOrder(); }
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const { return _globalZOrder; }
    void updateOrderOfArrival();
    std::int64_t getLocalZOrderAndArrival() const { return _localZOrderAndArrival; }

    // --- transform fields
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return _scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return _scaleY; }
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const { return _scaleZ; }
    virtual void setScale(float scale);
    virtual float getScale() const { return _scaleX; }
    virtual void setScale(float scaleX, float scaleY);

    virtual void setPosition(const Vec2& position) { setPosition(position.x, position.y); }
    virtual void setNormalizedPosition(const Vec2& position);
    virtual const Vec2& getPosition() const { return _position; }
    virtual const Vec2& getNormalizedPosition() const { return _normalizedPosition; }
    // Inline for subclasses' own setters: scripts and actions move nodes by the thousand.
    virtual void setPosition(float x, float y)
    {
        if (_position.x == x && _position.y == y)
            return;
        _position.set(x, y);
        markTransformChanged();
        _usingNormalizedPosition = false;
    }
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x) { setPosition(x, _position.y); }
    virtual float getPositionX() const { return _position.x; }
    virtual void setPositionY(float y) { setPosition(_position.x, y); }
    virtual float getPositionY() const { return _position.y; }
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const { return Vec3(_position.x, _position.y, _positionZ); }
    virtual void setPositionZ(float positionZ);
    virtual float getPositionZ() const { return _positionZ; }

    virtual void setSkewX(float skewX);
    virtual float getSkewX() const { return _skewX; }
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const { return _skewY; }

    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return _contentSize; }

    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }

    virtual void setRotation(float rotation);
    virtual float getRotation() const { return _rotationSkewX; }
    virtual void setRotation3D(const Vec3& rotation);
    virtual Vec3 getRotation3D() const { return Vec3(_rotationX, _rotationY, _rotationSkewX); }
    // Stored as given (not normalised); the angles follow.
    virtual void setRotationQuat(const Quaternion& quat);
    virtual Quaternion getRotationQuat() const { return _rotationQuat; }
    virtual void setRotationSkewX(float rotationX);
    virtual float getRotationSkewX() const { return _rotationSkewX; }
    virtual void setRotationSkewY(float rotationY);
    virtual float getRotationSkewY() const { return _rotationSkewY; }

    // When set, the position places the node's origin instead of its anchor
    // point; rotation and scale still pivot on the anchor point.
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual void ignoreAnchorPointForPosition(bool ignore) { setIgnoreAnchorPointForPosition(ignore); }
    virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    // --- children
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    // Calls the callback with every descendant whose name matches the pattern,
    // in visiting order, until it answers true. Components are whole-string
    // regular expressions separated by "/"; a leading "//" searches the whole
    // subtree; "name/.." searches name among the grandchildren whose parent
    // has an alphanumeric name.
    virtual void enumerateChildren(const std::string& name, const std::function<bool(Node*)>& callback) const;
    virtual Vector<Node*>& getChildren() { return _children; }
    virtual const Vector<Node*>& getChildren() const { return _children; }
    virtual std::size_t getChildrenCount() const { return _children.size(); }
    virtual void setParent(Node* parent);
    // Whether the node is this one or held below it: as a child, or as what a
    // node below draws besides its children (a stencil, a grid's target).
    // Holding a node that holds you would loop every walk and keep both alive.
    // A tree too deep to walk is taken to hold it.
    bool holds(const Node* node) const { return treeHeight(node) == kHeld; }
    // The levels of this node's tree as walks go through it (1 for a node
    // holding nothing), or kHeld when it holds `node` or is too deep to walk.
    // One walk measures each node once, shared parts too.
    int treeHeight(const Node* node) const;
    static constexpr int kHeld = -1;
    // The levels from the root of this node's tree down to it (1 for a root),
    // counted no further than one past the depth limit.
    int depthInTree() const;
    virtual Node* getParent() { return _parent; }
    virtual const Node* getParent() const { return _parent; }
    // Removal runs exit and cleanup handlers, which may drop the last
    // reference to this node or the child: these entries hold both for the
    // whole call. They are not virtual, so no subclass can lose the hold;
    // subclasses change removal through doRemoveChild and doRemoveAllChildren.
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeAllChildren();
    void removeAllChildrenWithCleanup(bool cleanup);
    // Moves the child behind its siblings of the same z-order.
    virtual void reorderChild(Node* child, int localZOrder);
    virtual void sortAllChildren();

    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    virtual const std::string& getName() const { return _name; }
    virtual void setName(const std::string& name);

    virtual void* getUserData() { return _userData; }
    virtual const void* getUserData() const { return _userData; }
    virtual void setUserData(void* userData) { _userData = userData; }
    virtual Ref* getUserObject() { return _userObject; }
    virtual const Ref* getUserObject() const { return _userObject; }
    // Retains the object; one that holds this node (the node itself, an
    // ancestor, or a node whose user objects lead to one) is refused with a
    // line, since each would keep the other alive.
    virtual void setUserObject(Ref* userObject);

    // --- lifecycle
    virtual bool isRunning() const { return _running; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    // Stops actions and timers, recursively; the script hears of it first.
    // Holds this node for the call (see doCleanup).
    void cleanup();
    void setOnEnterCallback(const std::function<void()>& callback) { _onEnterCallback = callback; }
    void setOnExitCallback(const std::function<void()>& callback) { _onExitCallback = callback; }
    void setonEnterTransitionDidFinishCallback(const std::function<void()>& callback)
    {
        _onEnterTransitionDidFinishCallback = callback;
    }
    void setonExitTransitionDidStartCallback(const std::function<void()>& callback)
    {
        _onExitTransitionDidStartCallback = callback;
    }

    // --- visit and draw
    // Queues render commands; a plain node has none.
    virtual void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {}
    virtual void draw();
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags);
    virtual void visit();
    // The scene at the root of this node's tree; null for a node without a parent.
    virtual Scene* getScene() const;
    virtual Rect getBoundingBox() const;
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }
    // Whether the visiting camera (if any) draws this node.
    bool isVisibleToVisitingCamera() const;

    // --- services
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager() { return _actionManager; }
    virtual const ActionManager* getActionManager() const { return _actionManager; }
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return _scheduler; }
    virtual const Scheduler* getScheduler() const { return _scheduler; }

    // Added paused when the node is not running.
    virtual Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    void stopActionsByFlags(unsigned int flags);
    Action* getActionByTag(int tag);
    std::size_t getNumberOfRunningActions() const;

    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    // The script handler is owned by the node from now on.
    void scheduleUpdateWithPriorityLua(int handler, int priority);
    void unscheduleUpdate();
    void schedule(SEL_SCHEDULE selector);
    void schedule(SEL_SCHEDULE selector, float interval);
    void schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay);
    void unschedule(SEL_SCHEDULE selector);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;
    int getUpdateScriptHandler() const { return _updateScriptHandler; }

    virtual void resume();
    virtual void pause();
    virtual void update(float delta);
    virtual void updateTransform();

    // --- transforms
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    virtual Mat4 getNodeToParentTransform(Node* ancestor) const;
    virtual AffineTransform getNodeToParentAffineTransform(Node* ancestor) const;
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;
    // An extra matrix applied after the node's own transform; null removes it.
    void setAdditionalTransform(const Mat4* additionalTransform);
    void setAdditionalTransform(const Mat4& additionalTransform) { setAdditionalTransform(&additionalTransform); }
    void setAdditionalTransform(const AffineTransform& additionalTransform);

    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;

    // --- colour and opacity
    virtual std::uint8_t getOpacity() const { return _realOpacity; }
    virtual std::uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setOpacity(std::uint8_t opacity);
    virtual void updateDisplayedOpacity(std::uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool enabled);
    virtual void setOpacityModifyRGB(bool value) {}
    virtual bool isOpacityModifyRGB() const { return false; }

    // --- components
    // Schedules the per-frame update that drives the components, whether or
    // not the component is taken; false when its name is already used.
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    virtual bool removeComponent(Component* component);
    virtual void removeAllComponents();
    virtual Component* getComponent(const std::string& name);
    // Replaces the physics body component; the body records itself here.
    virtual void setPhysicsBody(PhysicsBody* body);
    PhysicsBody* getPhysicsBody() const { return _physicsBody; }

    // --- shader state of drawable kinds
    // Binds the state to this node; null clears it.
    virtual void setGLProgramState(GLProgramState* glProgramState);
    virtual GLProgramState* getGLProgramState() const { return _glProgramState; }
    // Shares the cached state of the program.
    virtual void setGLProgram(GLProgram* glProgram);
    virtual GLProgram* getGLProgram() const;

    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
    unsigned short getCameraMask() const { return _cameraMask; }

    // Whether a GL window point seen by the camera falls on the rectangle (in
    // the space that worldToNode maps to); the hit point is stored when asked.
    static bool screenPointHitsRect(const Vec2& point, const Camera* camera, const Mat4& worldToNode, const Rect& rect,
                                    Vec3* hitPoint);

protected:
    Node();

    // The height of the tallest tree this node holds (0 with none), or kHeld
    // when one holds `node` or is too deep: children here, and in overrides
    // what the node draws besides them. Each part is measured by treeHeight.
    virtual int tallestPart(const Node* node) const;
    // The taller of two part heights, kHeld if either is.
    static int taller(int a, int b) { return a == kHeld || b == kHeld ? kHeld : (a > b ? a : b); }
    // Within the colour (or opacity) cascade running, true the first time
    // `part` is reached besides the children: a part several nodes show (an
    // armature on several bones) takes the first one's value, and its tree
    // is cascaded once. True outside a cascade.
    enum class Cascade : std::uint8_t {
        Color,
        Opacity
    };
    static bool firstInCascade(Cascade cascade, const Node* part);
    // Whether this node may take `part` below it: false (with a log line
    // naming `who`) when the part holds this node, or when its tree hung here
    // would be deeper than every walk may go (DepthGuard::kMaxDepth levels).
    bool mayHold(const Node* part, const char* who) const;
    // Whether `child` may be added here: false, said once for each node,
    // parent and script line, for no node or one that already has a parent.
    // `call` is the call as scripts name it ("Node:addChild").
    bool isFreeChild(const Node* child, const char* call) const;

    // What removal does, called with this node (and the child) held by the
    // public entries above. An override calls its base's.
    virtual void doRemoveChild(Node* child, bool cleanup);
    virtual void doRemoveAllChildren(bool cleanup);
    // What removeAllChildren does: doRemoveAllChildren(true) but where a
    // subclass keeps a child of its own (the scene, its default camera).
    virtual void doRemoveEveryChild() { doRemoveAllChildren(true); }
    // What cleanup does, called with this node held.
    virtual void doCleanup();
    // The plain node's removal, held like the public entries: for subclasses
    // that take their own parts out without their override's bookkeeping.
    void removeChildAsNode(Node* child, bool cleanup);
    void removeAllChildrenAsNode(bool cleanup);

    // Orders a child list by local z-order, then by order of arrival.
    static void sortByZOrderAndArrival(Vector<Node*>& nodes);

    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    // Drawable kinds apply the displayed colour and opacity to their vertices.
    virtual void updateColor() {}

    // The flags this node passes to its children; recomputes the model-view
    // matrix when the node or an ancestor changed.
    std::uint32_t processParentFlags(const Mat4& parentTransform, std::uint32_t parentFlags);
    // The same, told whether the visiting camera sees the node.
    std::uint32_t processParentFlags(const Mat4& parentTransform, std::uint32_t parentFlags, bool seen);
    void markTransformChanged() { _transformDirty = _inverseDirty = _transformUpdated = true; }

    // Members are grouped by use: what a frame reads for every node (the
    // transform's inputs, the visit flags, the model-view matrix) comes first
    // and together. Pooled nodes start on a cache line, so a frame over many
    // moved leaf nodes touches the first three lines of each and no others.
    // The first line holds what a move writes: the marks and the position.
    bool _usingNormalizedPosition = false;
    bool _normalizedPositionDirty = false;
    bool _contentSizeDirty = true;
    mutable bool _transformDirty = true;
    bool _transformUpdated = true;
    mutable bool _inverseDirty = true;
    mutable bool _additionalTransformDirty = false;
    bool _visible = true;
    // A sprite's batch marks (see Sprite), kept here on the line a move
    // writes so that moving a sprite touches no other.
    bool _dirty = false;
    bool _recursiveDirty = false;
    Vec2 _position;
    float _positionZ = 0.0f;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _scaleZ = 1.0f;
    bool _ignoreAnchorPointForPosition = false;
    bool _reorderChildDirty = false;
    // Whether draw() may read the director's model-view stack. A node that
    // never does (a sprite) is visited without pushing its matrix when it has
    // no children; a subclass whose draw() reads the stack sets it back.
    bool _drawReadsMatrixStack = true;
    // No skew, rotation or additional transform: the own transform is a
    // scale and a move (kept by the setters of those).
    bool _plainTransform = true;
    unsigned short _cameraMask = 1;
    Vector<Node*> _children;
    Vec2 _anchorPointInPoints;
    Size _contentSize;
    float _globalZOrder = 0.0f;
    GLProgramState* _glProgramState = nullptr; // retained
    alignas(64) Mat4 _modelViewTransform;

    // What frames read only when the node changes or has children.
    float _skewX = 0.0f;
    float _skewY = 0.0f;
    float _rotationSkewX = 0.0f;
    float _rotationSkewY = 0.0f;
    Quaternion _rotationQuat;
    int _localZOrder = 0;
    Mat4* _additionalTransform = nullptr; // [0] the extra matrix, [1] the transform without it
    Director* _director = nullptr;
    Node* _parent = nullptr;
    float _rotationX = 0.0f;
    float _rotationY = 0.0f;
    Vec2 _normalizedPosition;
    Vec2 _anchorPoint;
    std::int64_t _localZOrderAndArrival = 0;
    mutable Mat4 _transform;
    mutable Mat4 _inverse;
    int _tag = INVALID_TAG;
    std::string _name;
    std::size_t _hashOfName = 0;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    bool _running = false;
    bool _isTransitionFinished = false;
    // Inside onEnter, before the node is marked running: its children may
    // run already (see enterChild).
    bool _entering = false;
    int _updateScriptHandler = 0;
    int _scriptType = 0;
    std::uint8_t _displayedOpacity = 255;
    std::uint8_t _realOpacity = 255;
    Color3B _displayedColor{255, 255, 255};
    Color3B _realColor{255, 255, 255};
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
    ComponentContainer* _componentContainer = nullptr; // owned, made on the first addComponent
    PhysicsBody* _physicsBody = nullptr; // not retained: the component container holds it
    std::function<void()> _onEnterCallback;
    std::function<void()> _onExitCallback;
    std::function<void()> _onEnterTransitionDidFinishCallback;
    std::function<void()> _onExitTransitionDidStartCallback;

    // Links a child just stored in one of this node's lists: parent, arrival
    // order, enter callbacks while running, cascaded colour and opacity.
    void attachStoredChild(Node* child);
    // Exit callbacks while running, cleanup if asked, then unlinks the child;
    // the caller takes it out of its list.
    void unlinkChild(Node* child, bool cleanup);
    // The child's onEnter. A callback may take the child (or an ancestor) out
    // of the tree, or make its parent leave, before the child is marked
    // running: it then leaves as soon as its entering is over, so no node
    // runs under a parent that neither runs nor is entering.
    static void enterChild(Node* child);

private:
    friend class PhysicsBody;

    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    // treeHeight within a walk, for a node it has not measured yet.
    int measureTree(NodeHeightWalk& walk) const;
    void detachChild(Node* child, std::size_t index, bool cleanup);
    // Applies the additional transform and clears the dirty marks.
    const Mat4& finishNodeToParentTransform() const;
    // Unturned and unskewed: the node's own transform is a scale and a move.
    bool isFlat() const
    {
        return _skewX == 0.0f && _skewY == 0.0f && _rotationQuat.isIdentity() && _rotationSkewX == _rotationSkewY;
    }
    void plainTransformChanged() { _plainTransform = isFlat() && !_additionalTransform; }
    // The move of a flat node's own transform.
    Vec2 flatTranslation() const
    {
        float x = _position.x;
        float y = _position.y;
        if (_ignoreAnchorPointForPosition) {
            x += _anchorPointInPoints.x;
            y += _anchorPointInPoints.y;
        }
        if (!_anchorPointInPoints.isZero()) {
            x -= _anchorPointInPoints.x * _scaleX;
            y -= _anchorPointInPoints.y * _scaleY;
        }
        return Vec2(x, y);
    }
    void rebuildRotationQuat();
    void rebuildRotationAngles();
    void sendScriptNodeEvent(int code);
    bool enumerateSearch(const std::string& pattern, const std::function<bool(Node*)>& callback) const;
};

} // namespace ge
