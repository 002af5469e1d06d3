/*
 * Keeps a tree of nodes that can be placed, drawn, scheduled and tinted. Setters store values and
 * mark them dirty; the next visit turns them into a model-view matrix, sorts the children, draws
 * those with negative local z, then the node, then the rest. Entering and leaving the running
 * state go down the same tree, and callbacks run on the way may change it, so loops use retained
 * copies and test parents again. A child is admitted after a walk that refuses loops and excessive
 * depth. Displayed colour and opacity are products carried down from cascading parents.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <regex>
#include <unordered_map>

#include "engine/actions/ActionManager.h"
#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MathUtil.h"
#include "engine/foundation/OnceWalk.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/Touch.h"
#include "engine/physics2d/PhysicsBody.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentContainer.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Scene.h"

namespace ge {

// The heights one walk has measured, for the node it looks for: a part that
// several nodes hold (an armature shown on several bones) is measured once,
// however many paths lead to it.
struct NodeHeightWalk {
    // The node whose presence below the starting node would close a loop; reaching it ends the
    // walk with kHeld.
    const Node* target;
    const Node* from; // where the walk began: never reached again, so never remembered
    // Height in levels of a node already measured in this walk. Results of kHeld are not stored,
    // since they end the walk.
    std::unordered_map<const Node*, int> heights;
};

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// Shared by every node: the order in which children arrived, for ties of local z.
std::uint32_t s_globalOrderOfArrival = 0;

// The walk in progress on this thread, or null. tallestPart receives the target alone, so nested
// treeHeight calls find the shared table through this pointer.
thread_local NodeHeightWalk* t_heightWalk = nullptr;

// The parts a colour or opacity cascade has reached besides children.
thread_local OnceWalk t_cascades[2];

// Packs both sort criteria into one signed number: local z in the high 32 bits, arrival in the low
// 32. Local z 1 with arrival 2 gives 4294967298, and local z -1 gives a negative key whatever its
// arrival, so it sorts before local z 0.
std::int64_t makeSortKey(int localZOrder, std::uint32_t arrival)
{
    // The shift is done on unsigned values, because shifting a negative number left was not
    // defined in older language standards. The cast through uint32_t also stops the sign bits of
    // localZOrder from spreading.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(localZOrder)) << 32) |
                                     arrival);
}

// Multiplies two channels on a 0 to 255 scale and drops the fraction: 128 under a parent of 128 is
// 16384 / 255 = 64.25, shown as 64. A parent of 255 leaves the value unchanged, which is how
// callers say "no parent tone".
std::uint8_t scaleChannel(std::uint8_t value, std::uint8_t parent)
{
    return static_cast<std::uint8_t>(value * parent / 255.0);
}

AffineTransform toAffine(const Mat4& m)
{
    AffineTransform t;
    matrixToAffineTransform(m.m, &t);
    return t;
}

// Calls f on each child that is still a child of parent, on a retained copy
// of the list: callbacks run by f may add or remove children.
template <class F>
void forEachChild(Node* parent, F f)
{
    if (parent->getChildren().empty())
        return;
    // The copy holds a reference to each child, so one removed by an earlier call can still be
    // asked for its parent here.
    const Vector<Node*> children = parent->getChildren();
    for (Node* child : children)
        if (child->getParent() == parent)
            f(child);
}

// Moves a node to another service (scheduler, action manager, dispatcher),
// leaving nothing of the node's behind in the one it leaves.
template <class Service, class Detach>
void switchService(Service*& member, Service* service, Detach detach)
{
    // Setting the same service again must not run detach, which would drop the node's actions,
    // schedules or listeners.
    if (service == member)
        return;
    // Detaching comes before the assignment, while the member still holds its reference to the old
    // service.
    if (member)
        detach(member);
    assignRetained(member, service);
}

} // namespace

Node* Node::create()
{
    return initAndAutorelease(new (std::nothrow) Node(), [&](Node* node) { return node->init(); });
}

// Takes the services from the director and retains them, since a node may outlive the director's
// own use of them. Scheduling, actions, pause and resume use these pointers without a null test,
// so a node needs them set before those calls.
Node::Node() : _director(Director::getInstance())
{
    if (_director) {
        _scheduler = _director->getScheduler();
        _actionManager = _director->getActionManager();
        _eventDispatcher = _director->getEventDispatcher();
    }
    if (_scheduler)
        _scheduler->retain();
    if (_actionManager)
        _actionManager->retain();
    if (_eventDispatcher)
        _eventDispatcher->retain();
    // The engine's kind is remembered here, and sendScriptNodeEvent compares it on each lifecycle
    // step instead of asking the registry.
    ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine();
    _scriptType = engine ? engine->getEngineKind() : kScriptEngineNone;
}

// Undoes what the node holds, in an order that matters: components go while the node's services
// are still set, and the services are cleared near the end. Clearing them also removes the node's
// schedules, actions and listeners, some of which carry a plain pointer to this node.
Node::~Node()
{
    if (_updateScriptHandler)
        if (ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine())
            engine->releaseHandler(_updateScriptHandler);
    if (_userObject)
        _userObject->release();
    if (_glProgramState)
        _glProgramState->release();
    if (_componentContainer) {
        ComponentContainer* container = _componentContainer;
        // Components are removed while _componentContainer is still set, so code that runs on
        // their removal can reach the container through the node. The pointer is cleared before
        // the container is deleted.
        container->removeAll();
        _componentContainer = nullptr;
        delete container;
    }
    // Someone else may hold a reference to a child, which then lives on; its parent pointer must
    // not be left on freed memory.
    for (Node* child : _children)
        child->_parent = nullptr;
    Node::setActionManager(nullptr);
    Node::setScheduler(nullptr);
    // Has to run before the dispatcher is cleared below, because that step removes the listeners
    // of this node.
    if (_eventDispatcher)
        _eventDispatcher->sayListenersFreedUnheard(this);
    Node::setEventDispatcher(nullptr);
    delete[] _additionalTransform;
}

std::string Node::getDescription() const
{
    char text[64];
    std::snprintf(text, sizeof text, "<Node | Tag = %d", _tag);
    return text;
}

// --- z-order

void Node::setLocalZOrder(int localZOrder)
{
    if (getLocalZOrder() == localZOrder)
        return;
    // The parent is told first, while the old z-order still shows: a parent
    // that ignores a move to the same z-order must see this one as a move.
    if (_parent)
        _parent->reorderChild(this, localZOrder);
    // Also covers a node without a parent, and a parent whose reorderChild did not store the new
    // value. After Node::reorderChild it writes the same key again.
    setLocalZOrderKey(localZOrder);
    if (_eventDispatcher)
        _eventDispatcher->setDirtyForNode(this);
}

// Changes the z-order and keeps the arrival number, which the cast to 32 bits reads back from the
// low half of the old key. It does not tell the parent that its list needs sorting; the caller
// does that.
void Node::setLocalZOrderKey(int localZOrder)
{
    _localZOrder = localZOrder;
    _localZOrderAndArrival = makeSortKey(localZOrder, static_cast<std::uint32_t>(_localZOrderAndArrival));
}

// Gives the node the newest arrival number, so among siblings of equal local z it is drawn after
// those already there. The counter is shared by the whole program and has no lock.
void Node::updateOrderOfArrival()
{
    _localZOrderAndArrival = makeSortKey(_localZOrder, ++s_globalOrderOfArrival);
}

void Node::setGlobalZOrder(float globalZOrder)
{
    if (_globalZOrder == globalZOrder)
        return;
    // Global z does not take part in the children's sort key; the dispatcher is told because it
    // may have to reorder this node's listeners.
    _globalZOrder = globalZOrder;
    if (_eventDispatcher)
        _eventDispatcher->setDirtyForNode(this);
}

// --- transform fields

void Node::setScaleX(float scaleX)
{
    if (_scaleX == scaleX)
        return;
    _scaleX = scaleX;
    markTransformChanged();
}

void Node::setScaleY(float scaleY)
{
    if (_scaleY == scaleY)
        return;
    _scaleY = scaleY;
    markTransformChanged();
}

void Node::setScaleZ(float scaleZ)
{
    if (_scaleZ == scaleZ)
        return;
    _scaleZ = scaleZ;
    markTransformChanged();
}

void Node::setScale(float scale)
{
    if (_scaleX == scale && _scaleY == scale && _scaleZ == scale)
        return;
    _scaleX = _scaleY = _scaleZ = scale;
    markTransformChanged();
}

void Node::setScale(float scaleX, float scaleY)
{
    if (_scaleX == scaleX && _scaleY == scaleY)
        return;
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformChanged();
}

void Node::getPosition(float* x, float* y) const
{
    *x = _position.x;
    *y = _position.y;
}

void Node::setNormalizedPosition(const Vec2& position)
{
    if (_normalizedPosition.equals(position))
        return;
    // Stores the fraction alone. The real position is worked out in processParentFlags, since the
    // parent and its size may not be known yet.
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
    _normalizedPositionDirty = true;
    markTransformChanged();
}

void Node::setPositionZ(float positionZ)
{
    if (_positionZ == positionZ)
        return;
    markTransformChanged();
    _positionZ = positionZ;
}

void Node::setPosition3D(const Vec3& position)
{
    setPositionZ(position.z);
    // setPosition is virtual, so a subclass such as MotionStreak decides what moving in x and y
    // means.
    setPosition(position.x, position.y);
}

void Node::setSkewX(float skewX)
{
    if (_skewX == skewX)
        return;
    _skewX = skewX;
    // Skew and rotation setters call this once the new values are stored, because
    // processParentFlags takes a shorter route while _plainTransform is set. Scale and position
    // setters have no need of it: that route handles both.
    plainTransformChanged();
    markTransformChanged();
}

void Node::setSkewY(float skewY)
{
    if (_skewY == skewY)
        return;
    _skewY = skewY;
    plainTransformChanged();
    markTransformChanged();
}

void Node::setAnchorPoint(const Vec2& anchorPoint)
{
    if (_anchorPoint.equals(anchorPoint))
        return;
    _anchorPoint = anchorPoint;
    // The anchor in points is a cached product that setContentSize must keep in step. A size of
    // 100 by 50 with anchor (0.5, 0.5) gives (50, 25); widening to 200 later gives (100, 25).
    _anchorPointInPoints.set(_contentSize.width * anchorPoint.x, _contentSize.height * anchorPoint.y);
    markTransformChanged();
}

void Node::setContentSize(const Size& contentSize)
{
    if (_contentSize.equals(contentSize))
        return;
    _contentSize = contentSize;
    _anchorPointInPoints.set(contentSize.width * _anchorPoint.x, contentSize.height * _anchorPoint.y);
    // The next visit turns this into ContentSizeDirtyFlag and passes it down, which makes children
    // with a normalized position compute their place again.
    _contentSizeDirty = true;
    markTransformChanged();
}

void Node::setVisible(bool visible)
{
    if (visible == _visible)
        return;
    _visible = visible;
    // A hidden node is skipped by visit and misses the dirty flags its parent passes down in the
    // meantime. Marking it when it is shown again makes the next visit rebuild its matrix.
    if (visible)
        markTransformChanged();
}

void Node::setRotation(float rotation)
{
    if (_rotationSkewX == rotation)
        return;
    // Equal X and Y angles mean a plain turn about Z, which the quaternion can hold; different
    // angles are applied separately in getNodeToParentTransform.
    _rotationSkewX = _rotationSkewY = rotation;
    markTransformChanged();
    rebuildRotationQuat();
    plainTransformChanged();
}

void Node::setRotation3D(const Vec3& rotation)
{
    if (_rotationX == rotation.x && _rotationY == rotation.y && _rotationSkewX == rotation.z)
        return;
    markTransformChanged();
    _rotationX = rotation.x;
    _rotationY = rotation.y;
    _rotationSkewX = _rotationSkewY = rotation.z;
    rebuildRotationQuat();
    plainTransformChanged();
}

// The quaternion is the source here and the angles are derived from it, the reverse of the other
// rotation setters. There is no test for an equal value, so each call marks the transform as
// changed.
void Node::setRotationQuat(const Quaternion& quat)
{
    _rotationQuat = quat;
    rebuildRotationAngles();
    plainTransformChanged();
    markTransformChanged();
}

void Node::setRotationSkewX(float rotationX)
{
    if (_rotationSkewX == rotationX)
        return;
    _rotationSkewX = rotationX;
    markTransformChanged();
    rebuildRotationQuat();
    plainTransformChanged();
}

void Node::setRotationSkewY(float rotationY)
{
    if (_rotationSkewY == rotationY)
        return;
    _rotationSkewY = rotationY;
    markTransformChanged();
    rebuildRotationQuat();
    plainTransformChanged();
}

// Builds the quaternion from the angles in degrees, using half angles. The Z angle is negated, so
// positive values turn clockwise: 90 about Z alone gives z = -0.7071 and w = 0.7071. Setters must
// call it after storing their angles.
void Node::rebuildRotationQuat()
{
    // A skewed Z rotation is not part of the quaternion; the transform applies it.
    const float halfX = _rotationX * 0.5f * kDegreesToRadians;
    const float halfY = _rotationY * 0.5f * kDegreesToRadians;
    const float halfZ = _rotationSkewX == _rotationSkewY ? _rotationSkewX * -0.5f * kDegreesToRadians : 0.0f;
    const float sx = std::sin(halfX), cx = std::cos(halfX);
    const float sy = std::sin(halfY), cy = std::cos(halfY);
    const float sz = std::sin(halfZ), cz = std::cos(halfZ);
    _rotationQuat.x = sx * cy * cz - cx * sy * sz;
    _rotationQuat.y = cx * sy * cz + sx * cy * sz;
    _rotationQuat.z = cx * cy * sz - sx * sy * cz;
    _rotationQuat.w = cx * cy * cz + sx * sy * sz;
}

// The inverse of rebuildRotationQuat. For z = -0.7071 and w = 0.7071 the last atan2 gives -90
// degrees, and the negation stores 90. Both Z angles become equal, so an earlier difference
// between them is lost.
void Node::rebuildRotationAngles()
{
    const float x = _rotationQuat.x, y = _rotationQuat.y, z = _rotationQuat.z, w = _rotationQuat.w;
    _rotationX = std::atan2(2.0f * (x * w + y * z), 1.0f - 2.0f * (x * x + y * y)) * kRadiansToDegrees;
    // Rounding can push this value slightly past 1, where asin returns NaN; the clamp prevents
    // that. The Y angle therefore stays between -90 and 90 degrees.
    const float sy = std::clamp(2.0f * (y * w - x * z), -1.0f, 1.0f);
    _rotationY = std::asin(sy) * kRadiansToDegrees;
    const float r = std::atan2(2.0f * (x * y + z * w), 1.0f - 2.0f * (y * y + z * z));
    _rotationSkewX = _rotationSkewY = -r * kRadiansToDegrees;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    if (ignore == _ignoreAnchorPointForPosition)
        return;
    _ignoreAnchorPointForPosition = ignore;
    markTransformChanged();
}

// --- children

void Node::addChild(Node* child)
{
    // A null child is ignored without a log line here and in the overload with a z-order. The
    // overloads that take a tag or a name pass it on, and isFreeChild logs it.
    if (child)
        addChild(child, child->getLocalZOrder(), child->getName());
}

void Node::addChild(Node* child, int localZOrder)
{
    if (child)
        addChild(child, localZOrder, child->getName());
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    addChildHelper(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    // INVALID_TAG is a filler: with setTag false the helper leaves the child's tag alone. In the
    // tag overload the empty string plays the same part for the name.
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

// Both checks come before the list is touched, so a refused child leaves this node unchanged. The
// child is stored and given its z-order and name or tag first, and attachStoredChild then runs the
// callbacks, which can thus find the child in the list.
void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag)
{
    // A node in two places would be released twice and visited from both;
    // one that holds this node (above it, or through a stencil or a grid's
    // target) would close a loop that visits never leave.
    if (!isFreeChild(child, "Node:addChild"))
        return;
    if (!mayHold(child, "Node::addChild"))
        return;
    if (_children.empty())
        _children.reserve(4);
    _transformUpdated = true;
    // The child goes to the end of the list whatever its z-order; the next sortAllChildren moves
    // it to its place.
    _reorderChildDirty = true;
    _children.pushBack(child);
    child->setLocalZOrderKey(localZOrder);
    if (setTag)
        child->setTag(tag);
    else
        child->setName(name);
    attachStoredChild(child);
}

namespace {

// How a refusal names a node: by its name, which is how a script finds it.
std::string namedInLine(const Node* node)
{
    return node->getName().empty() ? "a node with no name" : "the node '" + node->getName() + "'";
}

} // namespace

// True when the child exists and has no parent. Otherwise it logs the reason, with the script's
// place when an engine can tell it, and the caller must add nothing.
bool Node::isFreeChild(const Node* child, const char* call) const
{
    if (child && !child->_parent)
        return true;
    ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine();
    const std::string place = engine ? engine->scriptPlace() : std::string();
    const std::string at = place.empty() ? "" : " at " + place;
    if (!child)
        logOnce("%s%s: no node is given; nothing is added", call, at.c_str());
    else
        logOnce("%s%s: %s already has a parent (%s); it stays there and is not added to %s (take it off with "
                "removeFromParent first)",
                call, at.c_str(), namedInLine(child).c_str(), namedInLine(child->_parent).c_str(),
                namedInLine(this).c_str());
    return false;
}

// Second half of adding a child that is already in _children: sets the parent, gives a new arrival
// number, brings it to this node's lifecycle state and hands down colour and opacity. Callbacks
// may remove the child at several points, so its parent is tested again before each later step.
void Node::attachStoredChild(Node* child)
{
    child->setParent(this);
    child->updateOrderOfArrival();
    const KeepAlive keep(child); // its callbacks may take it out of the tree
    if (_running) {
        enterChild(child);
        // A child added after this node's transition has ended would otherwise miss that event. If
        // the transition is still running, the child gets it later with its siblings.
        if (_isTransitionFinished && child->_parent == this && child->_running)
            child->onEnterTransitionDidFinish();
    }
    // The child was removed or moved by its own callbacks; its tone is then the business of its
    // new parent.
    if (child->_parent != this)
        return;
    // The siblings already show this node's values: only the newcomer takes
    // them, so adding n children costs n, not n squared. Under a plain parent
    // a node shows its own values; one moved from a cascading parent drops
    // the tone it brought.
    if (_cascadeColorEnabled)
        child->updateDisplayedColor(_displayedColor);
    else if (child->_displayedColor != child->_realColor)
        child->updateDisplayedColor(Color3B::WHITE);
    if (_cascadeOpacityEnabled)
        child->updateDisplayedOpacity(_displayedOpacity);
    else if (child->_displayedOpacity != child->_realOpacity)
        child->updateDisplayedOpacity(255);
}

Node* Node::getChildByTag(int tag) const
{
    // Returns the first match in list order. With duplicate tags the answer can change after a
    // sort.
    for (Node* child : _children)
        if (child && child->_tag == tag)
            return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    const std::size_t hash = std::hash<std::string>{}(name);
    // The hash is compared first, so full string comparison is left to likely matches; the second
    // test is still needed because different names can share a hash.
    for (Node* child : _children)
        if (child->_hashOfName == hash && child->_name == name)
            return child;
    return nullptr;
}

void Node::setName(const std::string& name)
{
    _name = name;
    _hashOfName = std::hash<std::string>{}(name);
}

// Reads two marks before searching: a leading "//" searches below every level, and a trailing
// "/.." looks one level further down. So "//foo/.." becomes a recursive search for
// "[[:alnum:]]+/foo". The callback stops the search by returning true; an empty callback does
// nothing.
void Node::enumerateChildren(const std::string& name, const std::function<bool(Node*)>& callback) const
{
    if (!callback)
        return;
    std::string pattern = name;
    bool recursive = false;
    if (pattern.size() > 2 && pattern.compare(0, 2, "//") == 0) {
        recursive = true;
        pattern.erase(0, 2);
    }
    // "x/.." looks for x among the children of any alphanumerically named child.
    if (pattern.size() > 3 && pattern.compare(pattern.size() - 3, 3, "/..") == 0) {
        pattern.resize(pattern.size() - 3);
        pattern.insert(0, "[[:alnum:]]+/");
    }

    // Applies the pattern at one node, then at its children, depth first. It returns true as soon
    // as one search asks to stop, and that result ends the loops above it.
    std::function<bool(const Node*)> searchRecursively = [&](const Node* node) {
        if (node->enumerateSearch(pattern, callback))
            return true;
        // A copy: the callback may have taken children out, and may take more.
        const Vector<Node*> children = node->_children;
        for (Node* child : children)
            if (child->_parent == node && searchRecursively(child))
                return true;
        return false;
    };
    if (recursive)
        searchRecursively(this);
    else
        enumerateSearch(pattern, callback);
}

// Matches one path step: the text before the first slash is a regular expression for a child's
// whole name, and the remainder is given to the matching children. With "a/b", children named "a"
// are entered and their children named "b" reach the callback. A slash therefore cannot be part of
// a name expression. True means stop.
bool Node::enumerateSearch(const std::string& pattern, const std::function<bool(Node*)>& callback) const
{
    const std::size_t slash = pattern.find('/');
    const std::string head = pattern.substr(0, slash);
    const bool hasRest = slash != std::string::npos;
    // The regular expression library recurses once per character, both when
    // it reads a pattern and when it matches a name: a text of many thousands
    // overflows the stack. Names are far shorter than this.
    constexpr std::size_t kLongestName = 1024;
    if (head.size() > kLongestName) {
        log("Node::enumerateChildren: name pattern of %zu characters refused", head.size());
        // Reporting "stop" keeps a recursive search from refusing and logging the same pattern
        // again at every node.
        return true;
    }

    std::regex expression;
    try {
        expression = std::regex(head);
    } catch (const std::regex_error&) {
        log("Node::enumerateChildren: invalid name pattern '%s'", head.c_str());
        return true; // nothing sensible can follow
    }
    // A retained copy: the callback may remove what it is given, or its siblings.
    const Vector<Node*> children = _children;
    for (Node* child : children) {
        // A child taken out by an earlier callback is still in the copy, so its parent is checked.
        // Names beyond the limit are skipped instead of matched.
        if (child->_parent != this || child->_name.size() > kLongestName || !std::regex_match(child->_name, expression))
            continue;
        if (hasRest) {
            if (child->enumerateSearch(pattern.substr(slash + 1), callback))
                return true;
        } else if (callback(child)) {
            return true;
        }
    }
    return false;
}

// Height in levels of the tree that starts at this node, which is 1 for a leaf, or kHeld when the
// given node is in it. The outermost call creates the walk; calls made for the parts below find it
// through t_heightWalk and reuse its measurements.
int Node::treeHeight(const Node* node) const
{
    NodeHeightWalk* const outer = t_heightWalk;
    if (outer && outer->target == node) {
        const auto known = outer->heights.find(this);
        if (known != outer->heights.end())
            return known->second;
        return measureTree(*outer);
    }
    // A walk for another node (none runs inside a walk today) keeps its own.
    NodeHeightWalk walk{node, this, {}};
    t_heightWalk = &walk;
    const int height = measureTree(walk);
    // The previous walk is put back because the local one ends with this call and the pointer must
    // not outlive it.
    t_heightWalk = outer;
    return height;
}

int Node::measureTree(NodeHeightWalk& walk) const
{
    // One guard per level, whatever the parts: a loop through stencils or
    // grid targets alone still ends.
    const DepthGuard depth("Node::holds");
    // Excessive depth gives the same answer as finding the target, so mayHold refuses both cases
    // through one test.
    if (walk.target == this || !depth)
        return kHeld;
    const int tallest = tallestPart(walk.target);
    if (tallest == kHeld)
        return kHeld; // ends the walk: nothing to remember
    // Adding a leaf, the common case, takes no allocation.
    if (this != walk.from)
        walk.heights.emplace(this, tallest + 1);
    return tallest + 1;
}

// The height of the tallest child, or 0 without children, so a leaf comes out as 1 after
// measureTree adds its own level. The loop stops at kHeld, as further children cannot change a
// refusal.
int Node::tallestPart(const Node* node) const
{
    int tallest = 0;
    for (const Node* child : _children)
        if ((tallest = taller(tallest, child->treeHeight(node))) == kHeld)
            break;
    return tallest;
}

// Counts this node and its ancestors, a root being level 1. Counting stops one past kMaxDepth,
// which is already enough for mayHold to refuse.
int Node::depthInTree() const
{
    int depth = 1;
    for (const Node* up = _parent; up && depth <= DepthGuard::kMaxDepth; up = up->_parent)
        ++depth;
    return depth;
}

// Decides whether part may hang below this node. It refuses when part's tree contains this node,
// or when the levels add up to too many: a node at level 3 taking a part of height 2 makes a tree
// of 5 levels, which is compared with kMaxDepth.
bool Node::mayHold(const Node* part, const char* who) const
{
    const int height = part->treeHeight(this);
    if (height == kHeld) {
        log("%s: the node holds this one, or is too deep to walk; refused", who);
        return false;
    }
    // Bounding every tree here bounds every walk of it (visits, enter and
    // exit, cleanup, transforms, releasing children), however a script nests.
    if (depthInTree() + height > DepthGuard::kMaxDepth) {
        log("%s: a tree of %d levels below a node at level %d would be deeper than %d; refused", who, height,
            depthInTree(), DepthGuard::kMaxDepth);
        return false;
    }
    return true;
}

void Node::setParent(Node* parent)
{
    _parent = parent;
    markTransformChanged();
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (_parent)
        _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup)
{
    // The child's callbacks may take this node out of its parent, and the
    // child with it: both stay alive until the removal is over.
    const KeepAlive keepThis(this), keepChild(child);
    doRemoveChild(child, cleanup);
}

// The qualified call runs Node's own removal even for an object whose class has its own
// doRemoveChild. removeAllChildrenAsNode does the same for the whole list.
void Node::removeChildAsNode(Node* child, bool cleanup)
{
    const KeepAlive keepThis(this), keepChild(child);
    Node::doRemoveChild(child, cleanup);
}

void Node::doRemoveChild(Node* child, bool cleanup)
{
    // A node that is not in the list gives a negative index, and the call does nothing.
    const std::ptrdiff_t index = _children.getIndex(child);
    if (index >= 0)
        detachChild(child, static_cast<std::size_t>(index), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag))
        removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    if (Node* child = getChildByName(name))
        removeChild(child, cleanup);
}

// Takes the child out of the running state and clears its parent, but leaves _children alone;
// callers erase the entry afterwards. The exit and cleanup callbacks run while the parent is still
// set, so they can use it.
void Node::unlinkChild(Node* child, bool cleanup)
{
    // A running child leaves even while this node is itself entering or
    // leaving; one still entering leaves once it has entered.
    if (child->isRunning()) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup)
        child->cleanup();
    child->setParent(nullptr);
    // Taken out while the frame walks the scene (a script's handler in a
    // label's layout, a contact's): the visit or step of the child, or of one
    // below it, may still be running and holds none of them, so it lives to
    // the end of the frame.
    if (Director::isWalkingScene())
        KeepAlive::untilFrameEnd(child);
}

// Index is where the child stood before the callbacks. Unlinking may shift or remove entries, so
// the place is checked and searched for again before the erase.
void Node::detachChild(Node* child, std::size_t index, bool cleanup)
{
    unlinkChild(child, cleanup);
    // The callbacks above may have changed the list.
    if (index >= _children.size() || _children.at(index) != child) {
        const std::ptrdiff_t moved = _children.getIndex(child);
        if (moved < 0)
            return;
        index = static_cast<std::size_t>(moved);
    }
    _children.erase(index);
}

void Node::removeAllChildren()
{
    const KeepAlive keep(this); // a child's callback may take this node out of its parent
    doRemoveEveryChild();
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    const KeepAlive keep(this); // a child's callback may take this node out of its parent
    doRemoveAllChildren(cleanup);
}

void Node::removeAllChildrenAsNode(bool cleanup)
{
    const KeepAlive keep(this);
    Node::doRemoveAllChildren(cleanup);
}

void Node::doRemoveAllChildren(bool cleanup)
{
    if (_children.empty())
        return;
    // Children are unlinked from this copy while _children still lists them, so callbacks that add
    // or remove children do not disturb the loop.
    const Vector<Node*> removed = _children; // keeps them alive through the callbacks
    for (Node* child : removed) {
        if (child->getParent() != this)
            continue; // already taken out by an earlier child's callback
        unlinkChild(child, cleanup);
    }
    // Children added by the callbacks stay; each removed one leaves once.
    if (_children.size() == removed.size() && std::equal(removed.begin(), removed.end(), _children.begin())) {
        _children.clear();
        return;
    }
    // Counts how many entries of each child are to go. If B's callback adds A again, the list
    // reads A, B, A with one A and one B to drop: the first A and the B go, and the new A stays.
    std::unordered_map<Node*, int> toDrop;
    for (Node* child : removed)
        ++toDrop[child];
    Vector<Node*> kept;
    for (Node* child : _children) {
        auto it = toDrop.find(child);
        if (it != toDrop.end() && it->second > 0)
            --it->second;
        else
            kept.pushBack(child);
    }
    _children = kept;
}

void Node::reorderChild(Node* child, int localZOrder)
{
    if (!child)
        return;
    // Marks the list for sorting but does not sort; several moves in one frame share the sort of
    // the next visit. The child also gets a new arrival number, so it lands after siblings that
    // already have the same local z.
    _reorderChildDirty = true;
    child->updateOrderOfArrival();
    child->setLocalZOrderKey(localZOrder);
}

void Node::sortByZOrderAndArrival(Vector<Node*>& nodes)
{
    // std::sort does not keep the order of equal elements; the arrival number in the key is what
    // settles ties of local z.
    std::sort(nodes.begin(), nodes.end(),
              [](const Node* a, const Node* b) { return a->_localZOrderAndArrival < b->_localZOrderAndArrival; });
}

void Node::sortAllChildren()
{
    if (!_reorderChildDirty)
        return;
    sortByZOrderAndArrival(_children);
    _reorderChildDirty = false;
}

Scene* Node::getScene() const
{
    // A node without a parent gives null, even if it is itself a scene. So does a tree whose root
    // is not a Scene.
    if (!_parent)
        return nullptr;
    const Node* root = this;
    while (root->_parent)
        root = root->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::setUserObject(Ref* userObject)
{
    // A node that holds this one, itself included, or whose user objects
    // lead to one, would keep this node alive and be kept by it for good.
    int steps = 0;
    for (auto* node = dynamic_cast<const Node*>(userObject); node;
         node = dynamic_cast<const Node*>(node->_userObject)) {
        if (node->holds(this) || ++steps > DepthGuard::kMaxDepth) {
            log("Node: a user object that holds the node is refused");
            return;
        }
    }
    // The object is retained and the previous one given up; the destructor drops the last one.
    // Null clears it.
    assignRetained(_userObject, userObject);
}

// --- components

bool Node::addComponent(Component* component)
{
    if (!_componentContainer)
        _componentContainer = new ComponentContainer(this);
    // Components get their time step from update, so the node has to be scheduled for them to run.
    scheduleUpdate();
    return _componentContainer->add(component);
}

bool Node::removeComponent(const std::string& name)
{
    return _componentContainer && _componentContainer->remove(name);
}

bool Node::removeComponent(Component* component)
{
    return _componentContainer && _componentContainer->remove(component);
}

void Node::removeAllComponents()
{
    if (_componentContainer)
        _componentContainer->removeAll();
}

Component* Node::getComponent(const std::string& name)
{
    return _componentContainer ? _componentContainer->get(name) : nullptr;
}

void Node::setPhysicsBody(PhysicsBody* body)
{
    if (_physicsBody == body)
        return;
    // The old body leaves before the new one arrives, so the node does not carry two. The field
    // itself is not written in this method: the change goes through the component calls. A null
    // body just removes the present one.
    if (_physicsBody)
        removeComponent(_physicsBody);
    if (body)
        addComponent(body);
}

// --- shader state

void Node::setGLProgramState(GLProgramState* glProgramState)
{
    if (glProgramState == _glProgramState)
        return;
    // The state is retained first and bound to this node second, so it is held by the time it
    // learns of its node.
    assignRetained(_glProgramState, glProgramState);
    if (_glProgramState)
        _glProgramState->setNodeBinding(this);
}

void Node::setGLProgram(GLProgram* glProgram)
{
    if (_glProgramState && _glProgramState->getGLProgram() == glProgram)
        return;
    // A null program clears the state, and getGLProgram then returns null.
    setGLProgramState(glProgram ? GLProgramState::getOrCreateWithGLProgram(glProgram) : nullptr);
}

GLProgram* Node::getGLProgram() const
{
    return _glProgramState ? _glProgramState->getGLProgram() : nullptr;
}

// --- lifecycle

void Node::sendScriptNodeEvent(int code)
{
    if (_scriptType == kScriptEngineLua)
        ScriptEngineRegistry::sendNodeEvent(this, code);
}

// Parents start entering before their children, and _running turns true after the children have
// entered and the node has resumed. The script hears of it last, so a handler sees the node and
// its remaining children running.
void Node::onEnter()
{
    if (_onEnterCallback)
        _onEnterCallback();
    if (_componentContainer && !_componentContainer->isEmpty())
        _componentContainer->onEnter();
    _isTransitionFinished = false;
    // Tells enterChild that this node is on its way in; _running is still false at that point, and
    // without this mark the children would be sent out again.
    _entering = true;
    forEachChild(this, [](Node* child) { enterChild(child); });
    // What was scheduled or run earlier, while _running was false, was handed over as paused. This
    // releases it.
    resume();
    _entering = false;
    _running = true;
    sendScriptNodeEvent(kNodeOnEnter);
}

// Enters a child and checks the result. If the child's own callback removes it, unlinkChild finds
// it not yet running and sends no exit; onEnter then finishes and leaves it running outside a live
// tree. The test afterwards notices that and lets it leave.
void Node::enterChild(Node* child)
{
    child->onEnter();
    const Node* parent = child->_parent;
    if (child->_running && !(parent && (parent->_running || parent->_entering))) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
}

void Node::onEnterTransitionDidFinish()
{
    if (_onEnterTransitionDidFinishCallback)
        _onEnterTransitionDidFinishCallback();
    _isTransitionFinished = true;
    forEachChild(this, [](Node* child) { child->onEnterTransitionDidFinish(); });
    sendScriptNodeEvent(kNodeOnEnterTransitionDidFinish);
}

void Node::onExitTransitionDidStart()
{
    if (_onExitTransitionDidStartCallback)
        _onExitTransitionDidStartCallback();
    forEachChild(this, [](Node* child) { child->onExitTransitionDidStart(); });
    sendScriptNodeEvent(kNodeOnExitTransitionDidStart);
}

void Node::onExit()
{
    // Marked first: a callback that removes this node, or its parent, while it
    // is leaving must not make it leave again.
    _running = false;
    if (_onExitCallback)
        _onExitCallback();
    if (_componentContainer && !_componentContainer->isEmpty())
        _componentContainer->onExit();
    // Pausing keeps the node's actions, schedules and listeners, so onEnter can resume them.
    // cleanup is what drops the actions and schedules.
    pause();
    // A child still entering leaves once it has entered (enterChild).
    forEachChild(this, [](Node* child) {
        if (child->_running)
            child->onExit();
    });
    sendScriptNodeEvent(kNodeOnExit);
}

void Node::cleanup()
{
    const KeepAlive keep(this); // the script's handler may drop the last reference
    doCleanup();
}

void Node::doCleanup()
{
    // The script is told first, while the node's actions and schedules still exist, and the
    // children are cleaned after their parent.
    sendScriptNodeEvent(kNodeOnCleanup);
    stopAllActions();
    unscheduleAllCallbacks();
    forEachChild(this, [](Node* child) { child->cleanup(); });
}

// --- visit

namespace {

// Children this far ahead of the one visited start loading, so a scene of
// many sprites waits on memory far less.
constexpr std::size_t kVisitPrefetchDistance = 8;
// Counted in the 64-byte steps used by prefetchForVisit. The first count depends on the member
// layout of Node, so moving members there can change what it covers.
constexpr std::size_t kNodeVisitLines = 3;
constexpr std::size_t kOwnVisitLines = 2;

// What a visit reads of a node: Node's first three lines, and the first
// two lines of the subclass's own members, where drawable kinds keep what
// their draw reads (see Sprite).
inline void prefetchForVisit(const Node* node)
{
    if (!node)
        return;
    const char* start = reinterpret_cast<const char*>(node);
    for (std::size_t line = 0; line < kNodeVisitLines; ++line)
        __builtin_prefetch(start + line * 64);
    // Subclass members begin about sizeof(Node) bytes in. A plain Node has nothing there, but a
    // prefetch is a hint and does not fault on such an address.
    const char* own = start + sizeof(Node);
    for (std::size_t line = 0; line < kOwnVisitLines; ++line)
        __builtin_prefetch(own + line * 64);
}

} // namespace

bool Node::isVisibleToVisitingCamera() const
{
    // Without a visiting camera the node counts as seen. Otherwise one shared bit is enough: flag
    // 2 sees a mask of 3 but not a mask of 1.
    const Camera* camera = Camera::getVisitingCamera();
    return !camera || (camera->getCameraFlag() & _cameraMask) != 0;
}

std::uint32_t Node::processParentFlags(const Mat4& parentTransform, std::uint32_t parentFlags)
{
    return processParentFlags(parentTransform, parentFlags, isVisibleToVisitingCamera());
}

// Brings _modelViewTransform up to date and returns the flags for the children: the parent's, plus
// this node's own changes. A clean node under a clean parent keeps its matrix. seen is passed in
// so that visit works it out once for both the matrix and the draw.
std::uint32_t Node::processParentFlags(const Mat4& parentTransform, std::uint32_t parentFlags, bool seen)
{
    if (_usingNormalizedPosition && ((parentFlags & ContentSizeDirtyFlag) || _normalizedPositionDirty)) {
        // Without a parent there is nothing to be relative to: the position stays.
        if (_parent) {
            const Size& size = _parent->getContentSize();
            // Half of a parent measuring 200 by 100 is (100, 50). This is worked out even for a
            // camera that does not see the node, since the dirty mark is cleared below either way.
            _position.set(_normalizedPosition.x * size.width, _normalizedPosition.y * size.height);
            markTransformChanged();
        }
        _normalizedPositionDirty = false;
    }
    // A camera that does not see the node leaves its state for a later pass.
    if (!seen)
        return parentFlags;

    std::uint32_t flags = parentFlags;
    if (_transformUpdated)
        flags |= TransformDirtyFlag;
    if (_contentSizeDirty)
        flags |= ContentSizeDirtyFlag;
    if (flags & DirtyMask) {
        if (_transformDirty && _plainTransform) {
            // The own transform is left to be built when asked for: a frame of
            // moved sprites then writes one matrix per sprite, not two.
            const Vec2 move = flatTranslation();
            const float scale[3] = {_scaleX, _scaleY, _scaleZ};
            const float translation[3] = {move.x, move.y, _positionZ};
            // _transformDirty stays set on this path, so a later call to getNodeToParentTransform
            // still builds the node's own matrix.
            MathUtil::multiplyScaleTranslation(parentTransform.m, scale, translation, _modelViewTransform.m);
        } else {
            Mat4::multiply(parentTransform, getNodeToParentTransform(), &_modelViewTransform);
        }
    }
    // Cleared after the matrix is built, not before: finishNodeToParentTransform applies an
    // additional transform while _transformUpdated is true.
    _transformUpdated = false;
    _contentSizeDirty = false;
    return flags;
}

// Draws this subtree in local z order: children below 0, the node itself, then children from 0 up.
// With children at -1, 0 and 2, the node is drawn after the first. A hidden node hides its whole
// subtree, but a node outside the camera's mask still visits its children, which have masks of
// their own.
void Node::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    const bool seen = isVisibleToVisitingCamera();
    // Must come before the push and the children's visits, which use the matrix it refreshes.
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags, seen);
    // Decided once: children added during the visit must not unbalance the stack.
    const bool stacked = _drawReadsMatrixStack || !_children.empty();
    if (stacked)
        _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    if (!_children.empty()) {
        // The first loop stops at the first child with z of 0 or more, so it relies on the list
        // being sorted.
        sortAllChildren();
        // The count is read again after every child: a visit may change the list.
        std::size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (!child || child->getLocalZOrder() >= 0)
                break;
            child->visit(renderer, _modelViewTransform, flags);
        }
        if (seen)
            draw(renderer, _modelViewTransform, flags);
        for (; i < _children.size(); ++i) {
            if (i + kVisitPrefetchDistance < _children.size())
                prefetchForVisit(_children.at(i + kVisitPrefetchDistance));
            if (Node* child = _children.at(i))
                child->visit(renderer, _modelViewTransform, flags);
        }
    } else if (seen) {
        draw(renderer, _modelViewTransform, flags);
    }
    if (stacked)
        _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void Node::visit()
{
    // TransformDirtyFlag forces new matrices down the tree, because nothing tells whether the
    // matrix on top of the stack changed since the last visit.
    visit(_director->getRenderer(), _director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW),
          TransformDirtyFlag);
}

void Node::draw()
{
    draw(_director->getRenderer(), _modelViewTransform, TransformDirtyFlag);
}

Rect Node::getBoundingBox() const
{
    // The result is in the parent's space and has its sides along the parent's axes: a node of 100
    // by 50 turned by 90 degrees gives a box of 50 by 100.
    return RectApplyAffineTransform(Rect(0.0f, 0.0f, _contentSize.width, _contentSize.height),
                                    getNodeToParentAffineTransform());
}

// --- services

void Node::setEventDispatcher(EventDispatcher* dispatcher)
{
    switchService(_eventDispatcher, dispatcher,
                  [this](EventDispatcher* old) { old->removeEventListenersForTarget(this); });
}

void Node::setActionManager(ActionManager* actionManager)
{
    switchService(_actionManager, actionManager, [this](ActionManager* old) { old->removeAllActionsFromTarget(this); });
}

void Node::setScheduler(Scheduler* scheduler)
{
    switchService(_scheduler, scheduler, [this](Scheduler* old) { old->unscheduleAllForTarget(this); });
}

Action* Node::runAction(Action* action)
{
    // The last argument asks for a paused start. An action given to a node that is not running
    // waits for the resume in onEnter.
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions()
{
    _actionManager->removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action)
{
    _actionManager->removeAction(action);
}
void Node::stopActionByTag(int tag)
{
    _actionManager->removeActionByTag(tag, this);
}
void Node::stopAllActionsByTag(int tag)
{
    _actionManager->removeAllActionsByTag(tag, this);
}

void Node::stopActionsByFlags(unsigned int flags)
{
    // Zero names no flag, so the manager is not asked.
    if (flags > 0)
        _actionManager->removeActionsByFlags(flags, this);
}

Action* Node::getActionByTag(int tag)
{
    return _actionManager->getActionByTag(tag, this);
}

std::size_t Node::getNumberOfRunningActions() const
{
    return static_cast<std::size_t>(_actionManager->getNumberOfRunningActionsInTarget(this));
}

void Node::scheduleUpdateWithPriority(int priority)
{
    // The callback keeps a plain pointer to the node and no reference. The destructor unschedules
    // the target through setScheduler, so the pointer does not outlive the node.
    _scheduler->schedulePerFrame([this](float dt) { update(dt); }, this, priority, !_running);
}

void Node::scheduleUpdateWithPriorityLua(int handler, int priority)
{
    // Runs before the new handler is stored, because it releases whatever _updateScriptHandler
    // holds; the other order would release the new one.
    unscheduleUpdate();
    _updateScriptHandler = handler;
    scheduleUpdateWithPriority(priority);
}

// Also gives up the script's handler, which the node owns from scheduleUpdateWithPriorityLua on.
// Setting the field to 0 keeps the destructor from releasing it a second time.
void Node::unscheduleUpdate()
{
    _scheduler->unscheduleUpdate(this);
    if (_updateScriptHandler) {
        if (ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine())
            engine->releaseHandler(_updateScriptHandler);
        _updateScriptHandler = 0;
    }
}

void Node::schedule(SEL_SCHEDULE selector)
{
    schedule(selector, 0.0f, kRepeatForever, 0.0f);
}

void Node::schedule(SEL_SCHEDULE selector, float interval)
{
    schedule(selector, interval, kRepeatForever, 0.0f);
}

void Node::schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay)
{
    _scheduler->schedule(selector, this, interval, repeat, delay, !_running);
}

void Node::unschedule(SEL_SCHEDULE selector)
{
    if (selector)
        _scheduler->unschedule(selector, this);
}

void Node::unscheduleAllCallbacks()
{
    // Stops the per-frame update too, but keeps the script's handler, which is released by
    // unscheduleUpdate or the destructor.
    _scheduler->unscheduleAllForTarget(this);
}

bool Node::isScheduled(const std::string& key) const
{
    return _scheduler->isScheduled(key, this);
}

void Node::resume()
{
    _scheduler->resumeTarget(this);
    _actionManager->resumeTarget(this);
    _eventDispatcher->resumeEventListenersForTarget(this);
}

void Node::pause()
{
    _scheduler->pauseTarget(this);
    _actionManager->pauseTarget(this);
    _eventDispatcher->pauseEventListenersForTarget(this);
}

void Node::update(float delta)
{
    // A handler may remove the node from its parent.
    const KeepAlive keep(this);
    if (_updateScriptHandler) {
        ScheduleScriptData data{_updateScriptHandler, delta, nullptr};
        ScriptEvent event{kScheduleEvent, &data};
        ScriptEngineRegistry::getInstance()->sendEvent(&event);
    }
    // Tested after the script's handler has run, since that handler may add or remove components.
    if (_componentContainer && !_componentContainer->isEmpty())
        _componentContainer->visit(delta);
}

void Node::updateTransform()
{
    for (Node* child : _children)
        child->updateTransform();
}

// --- transforms

const Mat4& Node::getNodeToParentTransform() const
{
    // The matrix is a cache, built on demand after a change. Elements 12 to 14 hold the
    // translation, and each group of four is a column.
    if (_transformDirty) {
        if (isFlat()) {
            // Most nodes: scale and translation only.
            const Vec2 move = flatTranslation();
            float* m = _transform.m;
            m[0] = _scaleX;
            m[5] = _scaleY;
            m[10] = _scaleZ;
            m[12] = move.x;
            m[13] = move.y;
            m[14] = _positionZ;
            m[1] = m[2] = m[3] = m[4] = m[6] = m[7] = m[8] = m[9] = m[11] = 0.0f;
            m[15] = 1.0f;
            return finishNodeToParentTransform();
        }
        float x = _position.x;
        float y = _position.y;
        const float z = _positionZ;
        // The position then names the node's own origin instead of its anchor, while turning and
        // scaling still pivot on the anchor.
        if (_ignoreAnchorPointForPosition) {
            x += _anchorPointInPoints.x;
            y += _anchorPointInPoints.y;
        }
        const bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;
        const float ax = _anchorPointInPoints.x * _scaleX;
        const float ay = _anchorPointInPoints.y * _scaleY;
        // Without skew this cancels the offset added in createTranslation, so the anchor lands on
        // the position. With skew the anchor is taken off at the end instead, through the skewed
        // matrix.
        if (!needsSkew && !_anchorPointInPoints.isZero()) {
            x -= ax;
            y -= ay;
        }
        Mat4 translation;
        Mat4::createTranslation(x + ax, y + ay, z, &translation);
        Mat4::createRotation(_rotationQuat, &_transform);

        // The quaternion holds no Z turn in this case, so it is applied here. Starting from an
        // unrotated node, the local X axis turns by _rotationSkewY and the local Y axis by
        // _rotationSkewX.
        if (_rotationSkewX != _rotationSkewY) {
            // Each axis turns by its own angle about Z.
            const float rx = -_rotationSkewX * kDegreesToRadians;
            const float ry = -_rotationSkewY * kDegreesToRadians;
            const float cx = std::cos(rx), sx = std::sin(rx);
            const float cy = std::cos(ry), sy = std::sin(ry);
            float* m = _transform.m;
            const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m8 = m[8], m9 = m[9];
            m[0] = cy * m0 - sx * m1;
            m[4] = cy * m4 - sx * m5;
            m[8] = cy * m8 - sx * m9;
            m[1] = sy * m0 + cx * m1;
            m[5] = sy * m4 + cx * m5;
            m[9] = sy * m8 + cx * m9;
        }
        // Position (100, 100), anchor (50, 25) in points, scale 1 and a turn of 90: the shift by
        // (-50, -25) turns into (-25, 50), so the node's origin lands on (75, 150) and its anchor
        // stays at (100, 100).
        _transform = translation * _transform;
        _transform.translate(-ax, -ay, 0.0f);

        float* m = _transform.m;
        // Scaling the columns applies scale before rotation, in the node's own axes, and leaves
        // the translation alone. That is why the anchor shift above already used scaled values.
        if (_scaleX != 1.0f) {
            m[0] *= _scaleX;
            m[1] *= _scaleX;
            m[2] *= _scaleX;
        }
        if (_scaleY != 1.0f) {
            m[4] *= _scaleY;
            m[5] *= _scaleY;
            m[6] *= _scaleY;
        }
        if (_scaleZ != 1.0f) {
            m[8] *= _scaleZ;
            m[9] *= _scaleZ;
            m[10] *= _scaleZ;
        }
        if (needsSkew) {
            Mat4 skew;
            skew.m[1] = std::tan(_skewY * kDegreesToRadians);
            skew.m[4] = std::tan(_skewX * kDegreesToRadians);
            _transform = _transform * skew;
            // Takes the anchor off through the skewed matrix. With position (100, 100), anchor
            // (50, 25) and a skewX of 45, m[12] is 100 - 50 - 25 = 25 and m[13] is 100 - 25 = 75,
            // which puts the anchor back on (100, 100).
            if (!_anchorPointInPoints.isZero()) {
                const float apx = _anchorPointInPoints.x;
                const float apy = _anchorPointInPoints.y;
                m[12] += -(m[0] * apx) - m[4] * apy;
                m[13] += -(m[1] * apx) - m[5] * apy;
            }
        }
    }
    return finishNodeToParentTransform();
}

const Mat4& Node::finishNodeToParentTransform() const
{
    // Slot 0 holds the extra matrix and slot 1 the node's own without it. The product starts from
    // slot 1 each time, so repeated calls before the next visit do not apply the extra one twice.
    if (_additionalTransform) {
        if (_transformDirty)
            _additionalTransform[1] = _transform;
        if (_transformUpdated)
            _transform = _additionalTransform[1] * _additionalTransform[0];
    }
    _transformDirty = false;
    _additionalTransformDirty = false;
    return _transform;
}

void Node::setNodeToParentTransform(const Mat4& transform)
{
    _transform = transform;
    // The given matrix stands in for position, scale and rotation until a later change marks the
    // transform dirty and it is built from the fields again.
    _transformDirty = false;
    _transformUpdated = true;
    if (_additionalTransform)
        _additionalTransform[1] = transform;
}

void Node::setAdditionalTransform(const Mat4* additionalTransform)
{
    if (additionalTransform) {
        // The pair is allocated on first use, with the present matrix kept as the node's own. The
        // caller's matrix is copied, so it need not outlive the call.
        if (!_additionalTransform) {
            _additionalTransform = new Mat4[2];
            _additionalTransform[1] = _transform;
        }
        _additionalTransform[0] = *additionalTransform;
    } else if (_additionalTransform) {
        // Removing the extra matrix brings back the node's own from slot 1. With nothing
        // installed, a null argument leaves the matrix as it is.
        _transform = _additionalTransform[1];
        delete[] _additionalTransform;
        _additionalTransform = nullptr;
    }
    plainTransformChanged();
    _inverseDirty = true;
    _additionalTransformDirty = true;
    _transformUpdated = true;
}

void Node::setAdditionalTransform(const AffineTransform& additionalTransform)
{
    Mat4 matrix;
    affineTransformToMatrix(additionalTransform, matrix.m);
    setAdditionalTransform(&matrix);
}

AffineTransform Node::getNodeToParentAffineTransform() const
{
    return toAffine(getNodeToParentTransform());
}

Mat4 Node::getNodeToParentTransform(Node* ancestor) const
{
    Mat4 t = getNodeToParentTransform();
    // Multiplies parents on the left up to the ancestor, whose own transform is left out. A null
    // ancestor, or one that is not above this node, takes the walk to the root, which is how the
    // world transforms are made.
    for (Node* p = _parent; p && p != ancestor; p = p->getParent())
        t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getNodeToParentAffineTransform(Node* ancestor) const
{
    AffineTransform t = getNodeToParentAffineTransform();
    for (Node* p = _parent; p && p != ancestor; p = p->getParent())
        t = AffineTransformConcat(t, p->getNodeToParentAffineTransform());
    return t;
}

const Mat4& Node::getParentToNodeTransform() const
{
    // The inverse is cached separately, so asking for it repeatedly costs one inversion per
    // change.
    if (_inverseDirty) {
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const
{
    return toAffine(getParentToNodeTransform());
}

Mat4 Node::getNodeToWorldTransform() const
{
    return getNodeToParentTransform(nullptr);
}

AffineTransform Node::getNodeToWorldAffineTransform() const
{
    return getNodeToParentAffineTransform(nullptr);
}

Mat4 Node::getWorldToNodeTransform() const
{
    // Inverted anew on each call, since a change in an ancestor leaves no mark on this node.
    // Callers converting many points should keep the result.
    return getNodeToWorldTransform().getInversed();
}

AffineTransform Node::getWorldToNodeAffineTransform() const
{
    return AffineTransformInvert(getNodeToWorldAffineTransform());
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    Vec3 point(worldPoint.x, worldPoint.y, 0.0f);
    getWorldToNodeTransform().transformPoint(&point);
    return Vec2(point.x, point.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    Vec3 point(nodePoint.x, nodePoint.y, 0.0f);
    getNodeToWorldTransform().transformPoint(&point);
    return Vec2(point.x, point.y);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    // Measures from the anchor instead of the node's origin: with the anchor at (50, 25), the node
    // point (60, 25) becomes (10, 0).
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const
{
    // Scripts may pass nil: no touch, no place.
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2::ZERO;
}

Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const
{
    return convertTouchToNodeSpace(touch) - _anchorPointInPoints;
}

// --- colour and opacity

void Node::setOpacity(std::uint8_t opacity)
{
    // The real value is what was asked for; the displayed one is a first guess that
    // updateCascadeOpacity corrects for the parent.
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    // The scope marks the extent of one cascade, during which firstInCascade remembers the parts
    // reached.
    const OnceWalk::Scope cascade(t_cascades[static_cast<int>(Cascade::Opacity)]);
    const DepthGuard depth("opacity cascade");
    if (!depth)
        return;
    // Computed from the real value, not the last displayed one, so repeated updates do not fade
    // the node further. Real 128 under a parent showing 128 gives 64.
    _displayedOpacity = scaleChannel(_realOpacity, parentOpacity);
    updateColor();
    if (_cascadeOpacityEnabled)
        for (Node* child : _children)
            child->updateDisplayedOpacity(_displayedOpacity);
}

// Answers whether this cascade reaches the part for the first time, so a part held by several
// nodes can be updated once. Colour and opacity keep separate records.
bool Node::firstInCascade(Cascade cascade, const Node* part)
{
    return t_cascades[static_cast<int>(cascade)].first(part);
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    if (_cascadeOpacityEnabled == enabled)
        return;
    _cascadeOpacityEnabled = enabled;
    if (enabled)
        updateCascadeOpacity();
    else
        disableCascadeOpacity();
}

void Node::updateCascadeOpacity()
{
    // A parent that does not cascade counts as fully opaque, so the node then shows its own value.
    std::uint8_t parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled())
        parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
    // The children stop following this node: with 255 as parent value they return to their own
    // opacity and pass that on if they cascade.
    for (Node* child : _children)
        child->updateDisplayedOpacity(255);
}

void Node::setColor(const Color3B& color)
{
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    const OnceWalk::Scope cascade(t_cascades[static_cast<int>(Cascade::Color)]);
    const DepthGuard depth("colour cascade");
    if (!depth)
        return;
    // Red, green and blue are scaled separately, so a white parent leaves the colour unchanged and
    // a black one turns it black.
    _displayedColor.r = scaleChannel(_realColor.r, parentColor.r);
    _displayedColor.g = scaleChannel(_realColor.g, parentColor.g);
    _displayedColor.b = scaleChannel(_realColor.b, parentColor.b);
    updateColor();
    if (_cascadeColorEnabled)
        for (Node* child : _children)
            child->updateDisplayedColor(_displayedColor);
}

void Node::setCascadeColorEnabled(bool enabled)
{
    if (_cascadeColorEnabled == enabled)
        return;
    _cascadeColorEnabled = enabled;
    if (enabled)
        updateCascadeColor();
    else
        disableCascadeColor();
}

void Node::updateCascadeColor()
{
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->isCascadeColorEnabled())
        parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor()
{
    // White plays the part that 255 has for opacity: the children go back to their own colours.
    for (Node* child : _children)
        child->updateDisplayedColor(Color3B::WHITE);
}

void Node::setCameraMask(unsigned short mask, bool applyChildren)
{
    _cameraMask = mask;
    // Reaches the children present now; one added later keeps its own mask.
    if (applyChildren)
        for (Node* child : _children)
            child->setCameraMask(mask, true);
}

// --- hit test

bool Node::screenPointHitsRect(const Vec2& point, const Camera* camera, const Mat4& worldToNode, const Rect& rect,
                               Vec3* hitPoint)
{
    // Without a camera or an area nothing can be hit. This return and the one for a parallel ray
    // leave hitPoint unwritten.
    if (!camera || rect.size.width <= 0.0f || rect.size.height <= 0.0f)
        return false;
    // The ray through the point, from the near plane to the far plane, in node space.
    Vec3 nearPoint = camera->unprojectGL(Vec3(point.x, point.y, -1.0f));
    Vec3 farPoint = camera->unprojectGL(Vec3(point.x, point.y, 1.0f));
    worldToNode.transformPoint(&nearPoint);
    worldToNode.transformPoint(&farPoint);
    // The rest works in node space, where the rectangle lies flat at z = 0 and the ray may come
    // from any side.
    const Vec3 direction = farPoint - nearPoint;

    const Vec3 a(rect.origin.x, rect.origin.y, 0.0f);
    const Vec3 b = Vec3(rect.origin.x + rect.size.width, rect.origin.y, 0.0f) - a;
    const Vec3 c = Vec3(rect.origin.x, rect.origin.y + rect.size.height, 0.0f) - a;
    // The normal of the rectangle's plane, from its two edges. It is not unit length, which does
    // not matter because its length cancels out in the division below.
    Vec3 normal;
    Vec3::cross(b, c, &normal);
    const float d = normal.dot(direction);
    if (d == 0.0f)
        return false; // the ray runs parallel to the node's plane
    // The share of the way from near to far at which the plane is met. For a ray from z = 10 to z
    // = -10 and a rectangle of 100 by 50, the normal is (0, 0, 5000) and t is -50000 / -100000 =
    // 0.5.
    const float t = (normal.dot(a) - normal.dot(nearPoint)) / d;
    const Vec3 hit = nearPoint + direction * t;
    // Written even when the point lies outside the rectangle, so callers must use the return value
    // to tell a hit from a miss.
    if (hitPoint)
        *hitPoint = hit;
    return rect.containsPoint(Vec2(hit.x, hit.y));
}

} // namespace ge
