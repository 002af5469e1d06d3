/*
 * Exercises scene nodes through their public calls: transforms, child lists, lifecycle, timers,
 * colour and opacity, visiting and hit tests. Tests build small trees, drive them by entering a
 * scene, stepping the scheduler, drawing a frame or calling visit directly, and compare the result
 * with hand-worked values or computed models. The probe classes turn callbacks and draws into log
 * entries, matrices or counters, and several share the fixture's log, which is cleared before a
 * later step is measured. Nodes are read after removal only while a retain or the uncleared
 * autorelease pool keeps them alive. Tests that change global state such as the visiting camera or
 * the matrix stack put it back themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ObjectPool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Node.h"
#include "engine/scene/NodeGrid.h"
#include "engine/scene/NodeSearch.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/Scene.h"
#include "tests/support/Growth.h"

#include "SceneFixture.h"
#include "ScriptEngineStub.h"

using namespace ge;

namespace {

using Log = std::vector<std::string>;

// Records node events and released handlers; the registry owns it.
class RecordingEngine : public ScriptEngineStub {
public:
    // The log is borrowed and never freed here, so it has to outlive every event the engine may
    // still receive.
    explicit RecordingEngine(Log* log) : _log(log) {}
    void releaseHandler(std::int32_t handler) override { _log->push_back("release " + std::to_string(handler)); }
    // Turns each node or schedule event into one log line. Other event types leave no trace, and
    // the answer is 0 whatever the event was.
    std::int32_t sendScriptEvent(ScriptEvent* event) override
    {
        // The event's value indexes this array without a range check, so the order has to follow
        // the numbering of the node events: 0 reads as enter and 4 as cleanup.
        static const char* const names[] = {"enter", "exit", "enterTransitionFinish", "exitTransitionStart", "cleanup"};
        if (event->type == kNodeEvent) {
            auto* data = static_cast<ObjectScriptData*>(event->data);
            auto* node = static_cast<Node*>(data->nativeObject);
            _log->push_back(node->getName() + " " + names[*static_cast<std::int32_t*>(data->value)]);
        } else if (event->type == kScheduleEvent) {
            _log->push_back("update " + std::to_string(static_cast<ScheduleScriptData*>(event->data)->handler));
        }
        return 0;
    }

private:
    Log* _log;
};

// Logs its draws, so that the visit order can be read back.
class DrawProbe : public Node {
public:
    // The caller gets an autoreleased node. Unless a parent takes it or someone retains it, it
    // goes when the pool is cleared.
    static DrawProbe* create(Log* log, const std::string& name)
    {
        auto* node = new DrawProbe();
        node->_log = log;
        node->setName(name);
        node->autorelease();
        return node;
    }
    // The renderer is ignored, which is why the visit tests can pass a null one.
    void draw(Renderer*, const Mat4&, std::uint32_t flags) override
    {
        _log->push_back(getName());
        lastFlags = flags;
    }
    // Holds the flags of the latest draw only. A visit that skips the node leaves the earlier
    // value standing.
    std::uint32_t lastFlags = 0;

private:
    Log* _log = nullptr;
};

// Reads the director's model-view matrix while drawing, and may add a child then.
class StackProbe : public Node {
public:
    static StackProbe* create()
    {
        auto* node = new StackProbe();
        node->autorelease();
        return node;
    }
    void draw(Renderer*, const Mat4&, std::uint32_t) override
    {
        // The matrix is copied into a member, so it can still be compared after the visit has
        // popped the stack.
        seen = Director::getInstance()->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
        if (addChildWhileDrawing) {
            // Cleared before the add, so the request works once: the next visit finds one child
            // and adds no second.
            addChildWhileDrawing = false;
            addChild(Node::create());
        }
    }
    Mat4 seen;
    bool addChildWhileDrawing = false;
};

// Never finishes; counts its steps.
class CountingAction : public Action {
public:
    static CountingAction* create()
    {
        auto* action = new CountingAction();
        action->autorelease();
        return action;
    }
    // With no natural end, the action can leave the running list only by being stopped or cleaned
    // up, which is what the cleanup test needs to see.
    bool isDone() const override { return false; }
    void step(float) override { ++steps; }
    int steps = 0;
};

// Counts the per-frame update and the scheduled selector separately, because a node registers them
// by different calls and either could be paused or removed without the other.
class UpdateCounter : public Node {
public:
    static UpdateCounter* create()
    {
        auto* node = new UpdateCounter();
        node->autorelease();
        return node;
    }
    void update(float) override { ++updates; }
    void tick(float) { ++ticks; }
    int updates = 0;
    int ticks = 0;
};

class NodeTest : public SceneFixture {
protected:
    // The camera and hit tests build their cameras for the same 480 by 320 size, so keep the
    // numbers together when changing them.
    NodeTest() : SceneFixture(Size(480, 320)) {}

    Node* named(const std::string& name)
    {
        Node* node = Node::create();
        node->setName(name);
        return node;
    }

    // Reads the children back in drawing order, by name. It changes the parent, since the list is
    // sorted in place.
    std::vector<std::string> childNames(Node* parent)
    {
        // Adding a child or changing its z-order need not sort at once, so the list is put in
        // order before it is read.
        parent->sortAllChildren();
        std::vector<std::string> names;
        for (Node* child : parent->getChildren())
            names.push_back(child->getName());
        return names;
    }

    // One log per test, handed by pointer to the recording engine and the draw probes, so entries
    // from different sources land in one sequence.
    Log log;
};

// Compares each coordinate on its own. The default tolerance covers one or two float matrix
// products; longer chains pass a looser one.
void expectPoint(const Vec2& actual, float x, float y, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

// Maps a point from the node's own space to its parent's by putting it at z 0, transforming it in
// place and dropping z again.
Vec2 toParent(const Node* node, const Vec2& point)
{
    Vec3 p(point.x, point.y, 0.0f);
    node->getNodeToParentTransform().transformPoint(&p);
    return Vec2(p.x, p.y);
}

} // namespace

// --- transforms

// A node whose constructor throws inside new (std::nothrow), the form the
// script bindings use, gives its memory back.
TEST(NodeMemoryTest, AConstructorThrowingUnderNothrowNewGivesTheMemoryBack)
{
    // Has the same padding as the throwing type, so both ask the allocator for the same size and
    // can be given each other's memory.
    struct Plain : Node {
        char pad[24] = {};
    };
    struct Throwing : Node {
        // Stores the object's address before throwing. The new expression yields no pointer in
        // that case, so this is the only way to learn which memory was used.
        explicit Throwing(void** where)
        {
            *where = this;
            throw std::runtime_error("refused");
        }
        char pad[24] = {};
    };
    // The address comparisons below mean nothing if the two types differ in size, as freed memory
    // of one size need not serve a request of another.
    static_assert(sizeof(Plain) == sizeof(Throwing));
    // Sanitizer builds take nodes from the heap, whose next address depends
    // on its history; there the leak check sees the memory come back.
    const bool pooled = ObjectPool::usesBlocks();
    // A control without any exception: release one node, make another and see the same address
    // return. Only with that shown does the same check after a throw prove that the memory was
    // given back.
    Plain* plain = new (std::nothrow) Plain();
    void* const plainMemory = plain;
    plain->release();
    Plain* again = new (std::nothrow) Plain();
    if (pooled)
        EXPECT_EQ(static_cast<void*>(again), plainMemory);
    again->release();

    // Filled in by the constructor. A value that is still null afterwards would mean the
    // constructor never ran, and the address check would be empty.
    void* thrownMemory = nullptr;
    EXPECT_THROW((void)new (std::nothrow) Throwing(&thrownMemory), std::runtime_error);
    ASSERT_NE(thrownMemory, nullptr);
    // Getting the address of the failed object shows that its memory was freed when the
    // constructor threw. Had it been lost, the next node would have to lie elsewhere.
    Plain* next = new (std::nothrow) Plain();
    if (pooled)
        EXPECT_EQ(static_cast<void*>(next), thrownMemory);
    next->release();
}

// Each case configures a fresh node, sends one point through its node-to-parent transform, and
// then checks that the model-view agrees with that same transform under a parent matrix.
TEST_F(NodeTest, NodeToParentTransformCases)
{
    // The point is in the node's space and the expected value in the parent's. Angles are in
    // degrees and clockwise, so a turn of 90 takes (1, 0) to (0, -1).
    const struct {
        const char* name;
        std::function<void(Node*)> setup;
        Vec2 point;
        Vec2 expected;
    } cases[] = {
        {"new node is the identity", [](Node*) {}, {5, 7}, {5, 7}},
        {"anchor lands on the position",
         [](Node* n) {
             // The anchor is half of 100 by 50, so (50, 25) lands on (10, 20) and the origin at
             // (10 - 50, 20 - 25) = (-40, -5).
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setContentSize(Size(100, 50));
             n->setPosition(10, 20);
         },
         {0, 0},
         {-40, -5}},
        {"ignored anchor puts the origin on the position",
         [](Node* n) {
             // Same set-up as the case before, but the origin itself now lands on the position, so
             // the half-size offset has to vanish.
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setContentSize(Size(100, 50));
             n->setPosition(10, 20);
             n->setIgnoreAnchorPointForPosition(true);
         },
         {0, 0},
         {10, 20}},
        {"scale pivots on the anchor",
         [](Node* n) {
             // The anchor point (50, 25) stays at the position (0, 0), so the origin lies twice
             // that distance away, at (-100, -50).
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setContentSize(Size(100, 50));
             n->setScale(2.0f);
         },
         {0, 0},
         {-100, -50}},
        {"positive rotation turns clockwise", [](Node* n) { n->setRotation(90.0f); }, {1, 0}, {0, -1}},
        {"rotation pivots on the anchor",
         [](Node* n) {
             // The tested point (5, 5) is the anchor itself, so it lands on the position whatever
             // the angle is.
             n->setContentSize(Size(10, 10));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setPosition(100, 100);
             n->setRotation(90.0f);
         },
         {5, 5},
         {100, 100}},
        {"skew x shears along x", [](Node* n) { n->setSkewX(45.0f); }, {0, 1}, {1, 1}},
        {"skew y shears along y", [](Node* n) { n->setSkewY(45.0f); }, {1, 0}, {1, 1}},
        {"rotation skew x turns the y axis only", [](Node* n) { n->setRotationSkewX(90.0f); }, {0, 1}, {1, 0}},
        {"scale x only", [](Node* n) { n->setScaleX(3.0f); }, {1, 1}, {3, 1}},
        {"rotation back to zero is a plain move again",
         [](Node* n) {
             // A turn that is undone must leave nothing behind in the matrix: (1, 1) moved by (4,
             // 0) gives exactly (5, 1).
             n->setRotation(30.0f);
             n->setRotation(0.0f);
             n->setPosition(4, 0);
         },
         {1, 1},
         {5, 1}},
        {"skew back to zero is a plain move again",
         [](Node* n) {
             n->setSkewY(20.0f);
             n->setSkewY(0.0f);
         },
         {1, 1},
         {1, 1}},
        {"quaternion back to identity is a plain move again",
         [](Node* n) {
             // The same check through the quaternion setter, as it is another way into the
             // rotation state and has to find its way back to the unrotated case too.
             n->setRotationQuat(Quaternion(Vec3(0, 0, 1), 1.0f));
             n->setRotationQuat(Quaternion::identity());
         },
         {1, 1},
         {1, 1}},
        {"an additional transform joins the model-view",
         [](Node* n) {
             // The extra translation of 5 takes x from 1 to 6. The model-view comparison after the
             // table catches it being applied in one matrix and missed in the other.
             Mat4 extra;
             Mat4::createTranslation(5, 0, 0, &extra);
             n->setAdditionalTransform(extra);
         },
         {1, 1},
         {6, 1}},
        {"a removed additional transform leaves it",
         [](Node* n) {
             Mat4 extra;
             Mat4::createTranslation(5, 0, 0, &extra);
             n->setAdditionalTransform(extra);
             n->setAdditionalTransform(nullptr);
         },
         {1, 1},
         {1, 1}},
    };
    // The parent both moves and scales. These two do not commute, so a model-view that drops a
    // factor or multiplies in the wrong order differs from the expected one.
    Mat4 parent;
    Mat4::createTranslation(30, -20, 0, &parent);
    parent.scale(2.0f);
    for (const auto& c : cases) {
        Node* node = Node::create();
        c.setup(node);
        SCOPED_TRACE(c.name);
        // A visit first: it builds the model-view of a flat node without the node's own matrix.
        node->visit(nullptr, parent, 0);
        expectPoint(toParent(node, c.point), c.expected.x, c.expected.y);
        // The node's own transform was checked against the table just before, so it can serve here
        // as the reference for the full product.
        const Mat4 expected = parent * node->getNodeToParentTransform();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(node->getModelViewTransform().m[i], expected.m[i], 1e-4f) << i;
    }
}

TEST_F(NodeTest, RotationAnglesAndQuaternionStayInStep)
{
    Node* node = Node::create();
    // The two skew angles are set apart on purpose. setRotation compares its argument with the x
    // angle alone, so the call with 30 returns early and leaves the y angle at 45.
    node->setRotationSkewX(30.0f);
    node->setRotationSkewY(45.0f);
    node->setRotation(30.0f); // equal to rotationSkewX: nothing changes
    EXPECT_EQ(node->getRotationSkewY(), 45.0f);
    // A skewed Z rotation is not part of the quaternion.
    EXPECT_TRUE(node->getRotationQuat().isIdentity());

    Node* turned = Node::create();
    // A quarter turn about +z is counter-clockwise, while node angles count clockwise in degrees,
    // so both angles read -90.
    turned->setRotationQuat(Quaternion(Vec3(0, 0, 1), 1.5707964f));
    EXPECT_NEAR(turned->getRotationSkewX(), -90.0f, 1e-3f);
    EXPECT_NEAR(turned->getRotationSkewY(), -90.0f, 1e-3f);

    // With unequal factors, getScale answers the x factor, and the two-argument setter leaves the
    // z factor at 1.
    turned->setScale(2.0f, 3.0f);
    EXPECT_EQ(turned->getScale(), 2.0f);
    EXPECT_EQ(turned->getScaleY(), 3.0f);
    EXPECT_EQ(turned->getScaleZ(), 1.0f);
}

TEST_F(NodeTest, ExplicitAndAdditionalTransforms)
{
    Node* node = Node::create();
    node->setPosition(10, 0);
    Mat4 explicitTransform;
    Mat4::createTranslation(1, 2, 3, &explicitTransform);
    // Replaces the computed matrix as a whole: the position of 10 set before has no part in it
    // until a later setter marks the fields as the source again.
    node->setNodeToParentTransform(explicitTransform);
    EXPECT_EQ(node->getNodeToParentTransform(), explicitTransform);
    node->setPosition(20, 0); // a setter rebuilds from the fields
    expectPoint(toParent(node, Vec2(0, 0)), 20, 0);

    Mat4 extra;
    Mat4::createTranslation(5, 0, 0, &extra);
    // The additional transform is applied on top of the one built from the fields, so 20 becomes
    // 25. Passing null takes it off and gives 20 back.
    node->setAdditionalTransform(extra);
    expectPoint(toParent(node, Vec2(0, 0)), 25, 0);
    node->setAdditionalTransform(nullptr);
    expectPoint(toParent(node, Vec2(0, 0)), 20, 0);
}

TEST_F(NodeTest, SettersCompareAsDocumented)
{
    Node* node = Node::create();
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setAnchorPoint(Vec2(0.5f + 1e-8f, 0.5f)); // within epsilon: unchanged
    EXPECT_EQ(node->getAnchorPoint().x, 0.5f);
    // The size is set after the anchor, so the anchor in points has to be worked out again: half
    // of 40 by 20 is (20, 10).
    node->setContentSize(Size(40, 20));
    expectPoint(node->getAnchorPointInPoints(), 20, 10);
    node->setPosition(0.25f, 0.0f); // compared exactly
    EXPECT_EQ(node->getPositionX(), 0.25f);
}

TEST_F(NodeTest, SpaceConversionsRoundTrip)
{
    Scene* scene = runScene();
    Node* parent = Node::create();
    // Rotation, uneven scale, skew and an off-centre anchor are combined so that a wrong inverse
    // or a swapped product cannot cancel itself out.
    parent->setPosition(100, 50);
    parent->setRotation(30.0f);
    parent->setScale(1.5f, 0.75f);
    Node* child = Node::create();
    child->setContentSize(Size(40, 20));
    child->setAnchorPoint(Vec2(0.25f, 0.5f));
    child->setPosition(-12, 7);
    child->setSkewX(10.0f);
    scene->addChild(parent);
    parent->addChild(child);

    // The AR pair measures from the anchor point instead of the origin. Each pair is checked as
    // its own round trip, with a looser tolerance for the matrix inversion.
    for (const Vec2& p : {Vec2(0, 0), Vec2(3, -4), Vec2(250, 120)}) {
        expectPoint(child->convertToNodeSpace(child->convertToWorldSpace(p)), p.x, p.y, 1e-3f);
        expectPoint(child->convertToNodeSpaceAR(child->convertToWorldSpaceAR(p)), p.x, p.y, 1e-3f);
    }
    // The world transform is the product of the chain up to the root.
    const Vec2 viaParent = parent->convertToWorldSpace(toParent(child, Vec2(1, 1)));
    // Goes to the world in one step, where the value before it went through the parent by hand.
    // Both must name the same place.
    const Vec2 direct = child->convertToWorldSpace(Vec2(1, 1));
    expectPoint(direct, viaParent.x, viaParent.y, 1e-3f);
    // A skew of 10 degrees shifts the top edge by 20 * tan(10), about 3.5, so the box is some 43.5
    // wide rather than 40.
    const Rect box = child->getBoundingBox();
    EXPECT_GT(box.size.width, 40.0f); // skewed: wider than the content
}

// --- children

TEST_F(NodeTest, ChildrenAreOrderedByLocalZThenArrival)
{
    Node* parent = Node::create();
    // The names tell z-order and arrival. The children are added out of order, so the expected
    // list can only come from sorting, with 1a before 1b because it came first.
    parent->addChild(named("1a"), 1);
    parent->addChild(named("-1"), -1);
    parent->addChild(named("0"), 0);
    parent->addChild(named("1b"), 1);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"-1", "0", "1a", "1b"}));

    Node* first = parent->getChildByName("1a");
    first->setLocalZOrder(1); // unchanged: keeps its place
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"-1", "0", "1a", "1b"}));
    parent->reorderChild(first, 1); // a new arrival: behind its equals
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"-1", "0", "1b", "1a"}));
    // The name is now only a label: with z 5 this child goes behind all the others.
    parent->getChildByName("-1")->setLocalZOrder(5);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"0", "1b", "1a", "-1"}));
}

TEST_F(NodeTest, TagsNamesAndRemoval)
{
    Node* parent = Node::create();
    // Adding with a tag must leave the name alone, and adding with a name must leave the tag
    // alone. Both halves of that are checked here.
    Node* tagged = named("keeps name");
    parent->addChild(tagged, 0, 7);
    EXPECT_EQ(tagged->getName(), "keeps name");
    Node* withName = Node::create();
    withName->setTag(3);
    parent->addChild(withName, 0, std::string("given"));
    EXPECT_EQ(withName->getTag(), 3);
    EXPECT_EQ(parent->getChildByTag(7), tagged);
    EXPECT_EQ(parent->getChildByName("given"), withName);
    EXPECT_EQ(parent->getChildByName("missing"), nullptr);

    // No child has this tag, so the removal changes nothing and the count stays at 2.
    parent->removeChildByTag(99);
    EXPECT_EQ(parent->getChildrenCount(), 2u);
    parent->removeChildByName("given");
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    // The removed node can still be read because the autorelease pool has not been cleared since
    // it was created.
    EXPECT_EQ(withName->getParent(), nullptr);
}

TEST_F(NodeTest, AChildWithAParentIsNotAddedTwice)
{
    Node* first = Node::create();
    Node* second = Node::create();
    Node* child = Node::create();
    first->addChild(child);
    // Refused because the child already has a parent. The next add is refused as well, though it
    // names the same parent, so the count stays at 1 instead of listing the child twice.
    second->addChild(child);
    first->addChild(child);
    EXPECT_EQ(child->getParent(), first);
    EXPECT_EQ(first->getChildrenCount(), 1u);
    EXPECT_EQ(second->getChildrenCount(), 0u);
    // A node as its own child would make every walk of the tree endless, so this add is ignored
    // too.
    first->addChild(first);
    EXPECT_EQ(first->getChildrenCount(), 1u);
}

// A user object is retained: one that holds the node (the node itself, an
// ancestor, or a node whose user objects lead to one) would keep both alive
// for good, and is refused; anything else is taken. The leak check of the
// sanitizer run sees what a cycle would leave.
TEST_F(NodeTest, AUserObjectThatHoldsTheNodeIsRefused)
{
    // The function builds the candidate from the node under test and its parent, so a case can
    // offer either of them or set up further links first.
    struct Case {
        const char* what;
        std::function<Node*(Node* node, Node* parent)> userObject;
        bool taken;
    };
    const Case cases[] = {
        {"itself", [](Node* node, Node*) { return node; }, false},
        {"its parent", [](Node*, Node* parent) { return parent; }, false},
        {"a node whose user object is its parent",
         [](Node*, Node* parent) {
             Node* other = Node::create();
             other->setUserObject(parent);
             return other;
         },
         false},
        {"a free node", [](Node*, Node*) { return Node::create(); }, true},
        {"its own child",
         [](Node* node, Node*) {
             // A child does not retain its parent, so the node holding it a second time closes no
             // cycle, and this candidate is taken.
             Node* child = Node::create();
             node->addChild(child);
             return child;
         },
         true},
    };
    for (const Case& c : cases) {
        Node* parent = Node::create();
        Node* node = Node::create();
        parent->addChild(node);
        Node* userObject = c.userObject(node, parent);
        node->setUserObject(userObject);
        // A refusal leaves the user object null, as none was set before.
        EXPECT_EQ(node->getUserObject(), c.taken ? userObject : nullptr) << c.what;
    }
    // Drops the creation references of every case, so that from here on only a retain cycle could
    // keep a node alive.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// Every walk of a tree (visit, enter and exit, cleanup, releasing children)
// recurses once per level, so no link may make a tree deeper than the depth
// limit, whichever side of the link is deep: a tree of exactly kMaxDepth
// levels is taken and walked, one level more is refused and the part stays
// free.
TEST_F(NodeTest, NoLinkMakesATreeDeeperThanTheWalksMayGo)
{
    // One row for each way of hanging a node below another. The link may be refused silently, so a
    // separate function asks the holder or the part whether it took.
    struct Link {
        const char* what;
        std::function<Node*()> holder;
        std::function<void(Node* holder, Node* part)> link;
        std::function<bool(Node* holder, Node* part)> linked;
    };
    // Serves both kinds of children. The stencil and the grid target are asked for through the
    // holder's getter instead.
    const auto isParent = [](Node* holder, Node* part) { return part->getParent() == holder; };
    const Link links[] = {
        {"child", [] { return Node::create(); }, [](Node* h, Node* p) { h->addChild(p); }, isParent},
        {"protected child", [] { return ProtectedNode::create(); },
         [](Node* h, Node* p) { static_cast<ProtectedNode*>(h)->addProtectedChild(p); }, isParent},
        {"stencil", [] { return ClippingNode::create(); },
         [](Node* h, Node* p) { static_cast<ClippingNode*>(h)->setStencil(p); },
         [](Node* h, Node* p) { return static_cast<ClippingNode*>(h)->getStencil() == p; }},
        {"grid target", [] { return NodeGrid::create(); },
         [](Node* h, Node* p) { static_cast<NodeGrid*>(h)->setTarget(p); },
         [](Node* h, Node* p) { return static_cast<NodeGrid*>(h)->getTarget() == p; }},
    };
    // The half-and-half shape below reaches the limit only if this is even: 100 gives 50 + 50 =
    // 100, but 101 would also give 100 and the one extra level would then still be allowed.
    constexpr int kMax = DepthGuard::kMaxDepth;
    // The holder's level (the scene is level 1) and the levels of the part.
    const std::pair<int, int> shapes[] = {{kMax - 1, 1}, {2, kMax - 2}, {kMax / 2, kMax / 2}};
    Scene* scene = runScene();
    for (const Link& link : links) {
        for (const auto& [holderLevel, partLevels] : shapes) {
            // With 0 the holder's level and the part's levels add up to the limit and the link
            // must hold. With 1 they exceed it by one and it must be refused.
            for (const int extra : {0, 1}) {
                SCOPED_TRACE(std::string(link.what) + " at level " + std::to_string(holderLevel) + " taking " +
                             std::to_string(partLevels + extra) + " levels");
                // The first node hung below the scene. Removing it later takes the whole chain
                // away, so the next shape starts from an empty scene.
                Node* top = nullptr;
                Node* above = scene;
                const auto hang = [&](Node* node) {
                    above->addChild(node);
                    above = node;
                    top = top ? top : node;
                };
                // Fills levels 2 up to the one above the holder. For a holder at level 2 nothing
                // is added, and the holder itself becomes the top.
                for (int level = 2; level < holderLevel; ++level)
                    hang(Node::create());
                Node* holder = link.holder();
                hang(holder);
                ASSERT_EQ(holder->depthInTree(), holderLevel);
                Node* part = Node::create();
                // The part grows upwards: each new node takes the tree so far as its child. It is
                // attached only when complete, so the limit check has to count the levels below
                // the part's root.
                for (int level = 1; level < partLevels + extra; ++level) {
                    Node* up = Node::create();
                    up->addChild(part);
                    part = up;
                }
                link.link(holder, part);
                EXPECT_EQ(link.linked(holder, part), extra == 0);
                // Walks the tree at its full depth. For an accepted link this shows that the walks
                // can really go as deep as the limit allows.
                director->drawScene();
                top->removeFromParent();
                // Frees the detached chain and, after a refusal, the part, which nothing else
                // holds. The release walks are thereby tested at full depth too.
                PoolManager::getInstance()->getCurrentPool()->clear();
            }
        }
    }
}

TEST_F(NodeTest, GetSceneFindsTheRootScene)
{
    Scene* scene = runScene();
    Node* deep = Node::create();
    Node* middle = Node::create();
    middle->addChild(deep);
    // The chain above the node ends in a plain node here. Once that one joins the scene, the same
    // call answers the scene without the node itself having changed.
    EXPECT_EQ(deep->getScene(), nullptr);
    scene->addChild(middle);
    EXPECT_EQ(deep->getScene(), scene);
    EXPECT_EQ(scene->getScene(), nullptr); // a scene has no parent to walk up from
}

TEST_F(NodeTest, EnumerateChildrenByPattern)
{
    // root: a1 "a" (b1 "b" (b3 "b"), c1 "c-1"), a2 "a" (b2 "b"), x "x_y" (b4 "b")
    Node* root = named("root");
    Node* a1 = named("a");
    Node* a2 = named("a");
    Node* b1 = named("b");
    Node* b2 = named("b");
    Node* b3 = named("b");
    Node* b4 = named("b");
    Node* c1 = named("c-1");
    Node* x = named("x_y");
    root->addChild(a1);
    root->addChild(a2);
    root->addChild(x);
    a1->addChild(b1);
    a1->addChild(c1);
    b1->addChild(b3);
    a2->addChild(b2);
    x->addChild(b4);

    struct Case {
        const char* pattern;
        std::vector<Node*> expected;
    };
    // Without a leading "//" the search starts at the root's own children, so "c-.*" finds
    // nothing: c1 is a grandchild. "a/b" leaves out b3, whose parent is named b and not a.
    const Case cases[] = {
        {"//b", {b1, b3, b2, b4}}, // a node's matching children before its descendants
        {"a/b", {b1, b2}},
        {"b/..", {b1, b2}}, // b among grandchildren under alphanumeric names: not under
                            // "x_y"
        {"//b/..", {b1, b2, b3}}, // the same from every node of the tree
        {"a/c-.*", {c1}},
        {"c-.*", {}},
        {"a(", {}}, // not a valid expression: nothing
    };
    for (const Case& c : cases) {
        std::vector<Node*> found;
        // Returning false from the callback keeps the enumeration going; true ends it.
        root->enumerateChildren(c.pattern, [&](Node* node) {
            found.push_back(node);
            return false;
        });
        EXPECT_EQ(found, c.expected) << c.pattern;
    }

    std::vector<Node*> found;
    // Both a1 and a2 match, so a list holding only a1 shows that the walk stopped at the first
    // true.
    root->enumerateChildren("[ab]", [&](Node* node) {
        found.push_back(node);
        return true; // stop at once
    });
    EXPECT_EQ(found, (std::vector<Node*>{a1}));
}

// The script-facing search collects what the enumeration visits.
TEST_F(NodeTest, FindChildrenByNamePattern)
{
    Node* root = Node::create();
    Node* a = named("item1");
    Node* deep = named("item2");
    root->addChild(a);
    root->addChild(named("other"));
    a->addChild(deep);

    // The plain pattern sees only the root's children, so item2, which lies below item1, turns up
    // only with the "//" form.
    EXPECT_EQ(utils::findChildren(*root, "item[0-9]"), std::vector<Node*>{a});
    EXPECT_EQ(utils::findChildren(*root, "//item[0-9]"), (std::vector<Node*>{a, deep}));
    EXPECT_TRUE(utils::findChildren(*root, "nothing").empty());
}

TEST_F(NodeTest, EnumerateChildrenCallbackMayRemoveWhatItFinds)
{
    // Besides the names found, each case states what the root and the middle node a2 keep, so a
    // child that was skipped or removed twice shows up.
    struct Case {
        const char* pattern;
        bool removeParent; // of the node found, rather than the node
        Log found;
        Log rootLeft;
        Log middleLeft;
    };
    // root: a1, k, a2 (b1, b2, c), a3 (b3)
    const Case cases[] = {
        {"a[0-9]", false, {"a1", "a2", "a3"}, {"k"}, {"b1", "b2", "c"}},
        {"//b[0-9]", false, {"b1", "b2", "b3"}, {"a1", "k", "a2", "a3"}, {"c"}},
        {"a[0-9]/b[0-9]", false, {"b1", "b2", "b3"}, {"a1", "k", "a2", "a3"}, {"c"}},
        // A removed node's children are still walked, each found once.
        {"//b[0-9]", true, {"b1", "b2", "b3"}, {"a1", "k"}, {"b1", "b2", "c"}},
    };
    for (const Case& c : cases) {
        Node* root = named("root");
        Node* middle = named("a2");
        Node* last = named("a3");
        root->addChild(named("a1"));
        root->addChild(named("k"));
        root->addChild(middle);
        root->addChild(last);
        for (const char* name : {"b1", "b2", "c"})
            middle->addChild(named(name));
        last->addChild(named("b3"));
        // These two are inspected after the walk, perhaps after being removed, so they get
        // references of their own. The other nodes are held by the tree alone once the pool is
        // cleared.
        root->retain();
        middle->retain();
        PoolManager::getInstance()->getCurrentPool()->clear(); // a removed node is gone at once

        Log found;
        root->enumerateChildren(c.pattern, [&](Node* node) {
            // The name is taken before the removal, which may destroy the node. In the case that
            // removes parents, b1 detaches a2 and b2 then finds a2 already free, so that second
            // removal does nothing.
            found.push_back(node->getName());
            (c.removeParent ? node->getParent() : node)->removeFromParent();
            return false;
        });
        EXPECT_EQ(found, c.found) << c.pattern;
        EXPECT_EQ(childNames(root), c.rootLeft) << c.pattern;
        EXPECT_EQ(childNames(middle), c.middleLeft) << c.pattern;
        // Balances the retains above. The middle goes first, though either order works as each has
        // its own reference.
        middle->release();
        root->release();
    }
}

// --- lifecycle

TEST_F(NodeTest, ScriptsHearEnterFromTheLeavesAndCleanupFromTheRoot)
{
    ScriptEngineRegistry::getInstance()->setScriptEngine(new RecordingEngine(&log));
    Scene* scene = runScene();
    Node* parent = named("P");
    parent->addChild(named("C"));
    // Starting the scene has already logged events of its own, which would come before the ones
    // under test.
    log.clear();
    scene->addChild(parent);
    // The scene's enter transition has finished, so the newcomers hear that too.
    EXPECT_EQ(log, (Log{"C enter", "P enter", "C enterTransitionFinish", "P enterTransitionFinish"}));
    EXPECT_TRUE(parent->getChildByName("C")->isRunning());

    log.clear();
    // The whole subtree goes through one phase before the next begins. Exits run from the leaves
    // up, while cleanup runs from the removed node down.
    parent->removeFromParent();
    EXPECT_EQ(log,
              (Log{"C exitTransitionStart", "P exitTransitionStart", "C exit", "P exit", "P cleanup", "C cleanup"}));
    EXPECT_FALSE(parent->isRunning());
}

TEST_F(NodeTest, LifecycleCallbacksRunFirstAndMayChangeTheChildren)
{
    Scene* scene = runScene();
    Node* parent = Node::create();
    Node* doomed = Node::create();
    Node* other = Node::create();
    parent->addChild(doomed);
    parent->addChild(other);
    // The first child to enter removes its sibling before that one's turn. The walk must notice
    // the change and must not enter a node that is no longer a child.
    doomed->setOnEnterCallback([&] { parent->removeChild(other); });
    scene->addChild(parent);
    EXPECT_TRUE(doomed->isRunning());
    EXPECT_FALSE(other->isRunning());
    EXPECT_EQ(parent->getChildrenCount(), 1u);
}

TEST_F(NodeTest, ALeavingChildMayTakeItsParentAway)
{
    Scene* scene = runScene();
    // Two ways for the child to leave: by its own request, and as one of several that the parent
    // is letting go.
    const std::function<void(Node * parent, Node * child)> removals[] = {
        [](Node*, Node* child) { child->removeFromParent(); },
        [](Node* parent, Node*) { parent->removeAllChildren(); },
    };
    for (const auto& remove : removals) {
        Node* parent = Node::create();
        Node* child = Node::create();
        scene->addChild(parent);
        parent->addChild(child);
        parent->addChild(Node::create());
        PoolManager::getInstance()->getCurrentPool()->clear(); // only the tree holds them now
        // Only the first exit takes the parent away. That drops the scene's reference to it while
        // the parent's own removal of the child is still on the stack, so the removal has to keep
        // alive what it still uses.
        int exits = 0;
        child->setOnExitCallback([&] {
            if (++exits == 1)
                parent->removeFromParent();
        });
        remove(parent, child);
        EXPECT_EQ(scene->getChildrenCount(), 1u); // the default camera
    }
}

// An exit callback that removes its own node, or its node's parent, while
// that removal is already under way: each node leaves once, no recursion.
TEST_F(NodeTest, ExitCallbacksThatRemoveWhatIsLeavingRunOnce)
{
    Scene* scene = runScene();
    struct Case {
        const char* name;
        bool childRemovesParent; // else the parent removes itself
    };
    // The first case lets the parent's exit callback repeat the removal that triggered it; the
    // second asks for it from one level further down.
    for (const Case& c : {Case{"own node", false}, Case{"parent", true}}) {
        SCOPED_TRACE(c.name);
        Node* parent = Node::create();
        Node* child = Node::create();
        scene->addChild(parent);
        parent->addChild(child);
        // The callbacks stop asking after five exits, so unwanted recursion ends in a wrong count
        // here and not in an overflowing stack.
        int parentExits = 0, childExits = 0;
        parent->setOnExitCallback([&] {
            ++parentExits;
            if (!c.childRemovesParent && parentExits < 5)
                parent->removeFromParent();
        });
        child->setOnExitCallback([&] {
            ++childExits;
            if (c.childRemovesParent && childExits < 5)
                parent->removeFromParent();
        });
        parent->removeFromParent();
        EXPECT_EQ(parentExits, 1);
        EXPECT_EQ(childExits, 1);
        EXPECT_FALSE(parent->isRunning());
        EXPECT_FALSE(child->isRunning());
        EXPECT_EQ(parent->getParent(), nullptr);
        EXPECT_EQ(scene->getChildrenCount(), 1u); // the default camera
    }
}

// A node taken out of the tree by a callback while it, an ancestor or its
// parent is entering or leaving ends detached and not running, with its
// timers paused, however far its own entering had gone.
TEST_F(NodeTest, NodesTakenOutWhileTheTreeEntersOrLeavesEndNotRunning)
{
    // The cases capture this variable by reference, and one of them replaces the running scene and
    // stores the new one here, so that later cases and the final check use the scene that runs.
    Scene* scene = runScene();
    struct Case {
        const char* what;
        // Runs the case; returns the nodes that must end out of the scene.
        std::function<std::vector<Node*>()> run;
    };
    const Case cases[] = {
        {"an enter callback removes its own node",
         [&] {
             UpdateCounter* node = UpdateCounter::create();
             node->scheduleUpdate();
             // Removed without cleanup, so the update stays registered. Its count staying 0 then
             // shows that the timer is paused, which a cleaned-up node could not show.
             node->setOnEnterCallback([node] { node->removeFromParentAndCleanup(false); });
             scene->addChild(node);
             director->getScheduler()->update(0.1f);
             EXPECT_EQ(node->updates, 0);
             return std::vector<Node*>{node};
         }},
        {"a child's enter callback removes its parent",
         [&] {
             Node* parent = named("P");
             Node* child = named("C");
             Node* sibling = named("S");
             // Added first, so the sibling has already entered when the child's callback takes the
             // parent out. The three nodes are thus caught at different stages of entering.
             parent->addChild(sibling);
             parent->addChild(child);
             child->setOnEnterCallback([parent] { parent->removeFromParent(); });
             scene->addChild(parent);
             return std::vector<Node*>{parent, child, sibling};
         }},
        {"a protected child's enter callback removes its node",
         [&] {
             ProtectedNode* parent = ProtectedNode::create();
             Node* child = named("C");
             parent->addChild(named("O"));
             parent->addProtectedChild(child);
             child->setOnEnterCallback([parent] { parent->removeFromParent(); });
             scene->addChild(parent);
             // The ordinary child was created inline, so it is read back from the list. It must
             // end stopped as well, though the removal came from the protected side.
             return std::vector<Node*>{parent, child, parent->getChildren().at(0)};
         }},
        {"an enter callback removes a sibling that entered, as a new scene enters",
         [&] {
             Scene* next = Scene::create();
             Node* first = named("X");
             Node* second = named("Y");
             next->addChild(first);
             next->addChild(second);
             // The callback belongs to the second child, so the first one has already entered and
             // has to leave again while the scene's own entering goes on.
             second->setOnEnterCallback([first] { first->removeFromParent(); });
             director->replaceScene(next);
             // The replacement takes effect when the next frame is drawn, so the callback has not
             // run before this call.
             director->drawScene();
             scene = next;
             return std::vector<Node*>{first};
         }},
        {"an exit callback removes a child that is still running",
         [&] {
             Node* parent = named("P");
             Node* child = named("C");
             parent->addChild(child);
             scene->addChild(parent);
             // The parent's exit callback runs before its children have left, so the child is
             // detached while still running and must be stopped by its own removal.
             parent->setOnExitCallback([parent, child] { parent->removeChild(child); });
             parent->removeFromParent();
             return std::vector<Node*>{parent, child};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Node* node : c.run()) {
            EXPECT_FALSE(node->isRunning()) << node->getName();
            EXPECT_EQ(node->getScene(), nullptr) << node->getName();
        }
        // The running scene itself must not be stopped by a callback that takes nodes out of it.
        EXPECT_TRUE(scene->isRunning());
    }
}

// Taken out while entering and put straight into another running node, a
// node enters there and stays running.
TEST_F(NodeTest, ANodeMovedByItsEnterCallbackRunsWhereItLanded)
{
    Scene* scene = runScene();
    Node* first = named("first");
    Node* second = named("second");
    scene->addChild(first);
    scene->addChild(second);
    Node* node = named("node");
    node->addChild(named("child"));
    // The first entry moves the node and the second, in its new place, only returns. Without the
    // count the node would move itself again on each entry.
    int enters = 0;
    node->setOnEnterCallback([&enters, node, second] {
        if (++enters > 1)
            return; // entering its new place
        // No retain is needed between the two calls, as the autorelease pool still holds the node
        // from its creation.
        node->removeFromParent();
        second->addChild(node);
    });
    // The add to the first parent is still under way when the callback moves the node. What is
    // left of it must neither stop the node in its new place nor put it back.
    first->addChild(node);
    EXPECT_EQ(node->getParent(), second);
    EXPECT_TRUE(node->isRunning());
    EXPECT_TRUE(node->getChildByName("child")->isRunning());
}

TEST_F(NodeTest, LuaUpdateHandlerIsOwnedByTheNode)
{
    ScriptEngineRegistry::getInstance()->setScriptEngine(new RecordingEngine(&log));
    Node* node = Node::create();
    node->scheduleUpdateWithPriorityLua(11, 0);
    // A node keeps one script handler, so setting 12 releases 11 at once.
    node->scheduleUpdateWithPriorityLua(12, 0);
    EXPECT_EQ(log, (Log{"release 11"}));
    // Update is called directly, without scheduler or scene, so the log shows only how the node
    // passes it to its handler. After the unscheduling the same call reaches nobody and adds
    // nothing.
    node->update(0.5f);
    node->unscheduleUpdate();
    node->update(0.5f);
    EXPECT_EQ(log, (Log{"release 11", "update 12", "release 12"}));
}

TEST_F(NodeTest, ActionsAndTimersWaitForTheNodeToEnterAndStopAtCleanup)
{
    Scene* scene = runScene();
    UpdateCounter* node = UpdateCounter::create();
    CountingAction* action = CountingAction::create();
    // The action counts as running from now on, even though it is paused until the node enters.
    node->runAction(action);
    node->scheduleUpdate();
    // The cast turns a member pointer of the derived class into the scheduler's type, which is
    // valid only because the object called later really is an UpdateCounter.
    node->schedule(static_cast<SEL_SCHEDULE>(&UpdateCounter::tick), 0.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);

    // The action manager runs from the scheduler's update.
    auto frame = [this] { director->getScheduler()->update(0.1f); };
    frame(); // not running: everything paused
    EXPECT_EQ(action->steps, 0);
    EXPECT_EQ(node->updates, 0);
    EXPECT_EQ(node->ticks, 0);

    // Entering resumes what was waiting. Two frames give exactly two steps and two updates, while
    // the interval timer is only required to have fired at all.
    scene->addChild(node);
    frame();
    frame();
    EXPECT_EQ(action->steps, 2);
    EXPECT_EQ(node->updates, 2);
    EXPECT_GE(node->ticks, 1);

    const int ticks = node->ticks;
    // The counters are read after the removal, so the test holds the node itself until the end.
    node->retain();
    node->removeFromParent(); // exit and cleanup
    frame();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(action->steps, 2);
    EXPECT_EQ(node->updates, 2);
    EXPECT_EQ(node->ticks, ticks);
    node->release();
}

// --- colour and opacity

TEST_F(NodeTest, OpacityAndColourCascade)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    // The flag sits on the parent and governs what the children take from it; the parent's own
    // displayed values do not depend on it.
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    child->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 64); // 128 * 128 / 255 = 64.25
    // Turning the cascade off gives the child its own 128 back at once. The value shown before was
    // derived, so the child's own one was never lost.
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(parent->getDisplayedOpacity(), 128);

    parent->setColor(Color3B(128, 255, 0));
    // The colour was set while the cascade was off, so this switch itself has to pass it on. The
    // child's own colour is white and therefore shows the parent's unchanged.
    parent->setCascadeColorEnabled(true);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 255, 0));
    Node* late = Node::create();
    parent->addChild(late); // a new child takes the cascaded colour at once
    EXPECT_EQ(late->getDisplayedColor(), Color3B(128, 255, 0));
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(child->getDisplayedColor(), Color3B::WHITE);
    EXPECT_EQ(parent->getDisplayedColor(), Color3B(128, 255, 0));
}

namespace {

// A tree of nodes with their own colours, opacities and cascade flags, from
// a fixed sequence: node i hangs below an earlier node.
struct ToneSpec {
    // An index into the same list, lower than the node's own, or -1 for the root.
    int parent;
    Color3B color;
    std::uint8_t opacity;
    bool cascadeColor, cascadeOpacity;
};

// Gives the same numbers on every run without a random seed from outside, so a failing node index
// can be looked up again.
std::vector<ToneSpec> toneTree(int count)
{
    std::vector<ToneSpec> specs;
    std::uint32_t state = 12345;
    // A linear congruential step with unsigned wrap-around. The low bits of such a sequence repeat
    // after a short period, so they are shifted out before the remainders are taken.
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < count; ++i) {
        const auto channel = [&] { return static_cast<std::uint8_t>(next() % 256); };
        const Color3B color(channel(), channel(), channel());
        // Taking the remainder by i keeps the parent below i: node 1 always hangs below node 0,
        // node 2 below 0 or 1. Each cascade flag is set for about two nodes in three.
        specs.push_back({i ? int(next() % i) : -1, color, channel(), next() % 3 != 0, next() % 3 != 0});
    }
    return specs;
}

void applyTone(Node* node, const ToneSpec& spec)
{
    node->setColor(spec.color);
    node->setOpacity(spec.opacity);
    node->setCascadeColorEnabled(spec.cascadeColor);
    node->setCascadeOpacityEnabled(spec.cascadeOpacity);
}

// The tree built one way: `toneFirst` sets each node's values before it
// joins the tree (else after the whole tree is built), `forward` adds and
// sets in index order (else in reverse, so subtrees are built before they
// are attached). Answers each node's displayed colour and opacity.
std::vector<std::pair<Color3B, int>> builtTones(const std::vector<ToneSpec>& specs, bool toneFirst, bool forward)
{
    // Held by index and not by build order, so the answers line up with the specs whichever way
    // the tree was put together.
    std::vector<Node*> nodes;
    for (std::size_t i = 0; i < specs.size(); ++i)
        nodes.push_back(Node::create());
    const int n = int(specs.size());
    // Runs a step for each index, up or down. With 300 nodes the reverse run starts at 299, so a
    // node gets its own children before it joins its parent.
    auto each = [&](const std::function<void(int)>& step) {
        for (int k = 0; k < n; ++k)
            step(forward ? k : n - 1 - k);
    };
    if (toneFirst)
        each([&](int i) { applyTone(nodes[i], specs[i]); });
    each([&](int i) {
        if (specs[i].parent >= 0)
            nodes[specs[i].parent]->addChild(nodes[i]);
    });
    if (!toneFirst)
        each([&](int i) { applyTone(nodes[i], specs[i]); });
    std::vector<std::pair<Color3B, int>> tones;
    for (Node* node : nodes)
        tones.emplace_back(node->getDisplayedColor(), node->getDisplayedOpacity());
    return tones;
}

} // namespace

// Each displayed value is the real one scaled by the parent's displayed
// value when the parent cascades, whatever order the tree was built in.
TEST_F(NodeTest, DisplayedTonesDoNotDependOnTheBuildOrder)
{
    const std::vector<ToneSpec> specs = toneTree(300);
    std::vector<std::pair<Color3B, int>> expected;
    // Parents come before their children in the list, so the parent's expected value is already
    // there and one pass is enough.
    for (const ToneSpec& spec : specs) {
        // White and 255 scale a value by one, so they stand for a missing parent and for a parent
        // that does not cascade.
        Color3B parentColor = Color3B::WHITE;
        int parentOpacity = 255;
        if (spec.parent >= 0) {
            const ToneSpec& up = specs[spec.parent];
            if (up.cascadeColor)
                parentColor = expected[spec.parent].first;
            if (up.cascadeOpacity)
                parentOpacity = expected[spec.parent].second;
        }
        // The fraction is cut off and not rounded: 200 under 128 is 100.39 and gives 100.
        const auto scale = [](int value, int parent) { return static_cast<std::uint8_t>(value * parent / 255.0); };
        expected.emplace_back(Color3B(scale(spec.color.r, parentColor.r), scale(spec.color.g, parentColor.g),
                                      scale(spec.color.b, parentColor.b)),
                              scale(spec.opacity, parentOpacity));
    }
    for (bool toneFirst : {true, false})
        for (bool forward : {true, false}) {
            const auto tones = builtTones(specs, toneFirst, forward);
            // Stops at the first mismatch, as nodes below a wrong one would take over its error
            // and hide where it began.
            for (std::size_t i = 0; i < specs.size(); ++i) {
                ASSERT_EQ(tones[i].first, expected[i].first) << "node " << i << " toneFirst " << toneFirst;
                ASSERT_EQ(tones[i].second, expected[i].second) << "node " << i << " forward " << forward;
            }
        }
}

// A node moved from a cascading parent to a plain one shows its own values
// again, its cascading children with it; moved back, it takes the tone again.
TEST_F(NodeTest, ANodeMovedToAPlainParentDropsTheToneItBrought)
{
    const auto cascading = [](const Color3B& color, std::uint8_t opacity) {
        Node* node = Node::create();
        node->setCascadeColorEnabled(true);
        node->setCascadeOpacityEnabled(true);
        node->setColor(color);
        node->setOpacity(opacity);
        return node;
    };
    Node* tinted = cascading(Color3B(128, 128, 128), 128);
    Node* plain = Node::create();
    // Below the tinted parent 200 becomes 100.39, so 100; 100 becomes 50 and 50 becomes 25. The
    // opacity goes from 200 to 100 in the same way.
    Node* moved = cascading(Color3B(200, 100, 50), 200);
    // Keeps its default white and full opacity, so it shows whatever its parent displays, and a
    // tone left behind in the subtree would be seen here.
    Node* grandchild = Node::create();
    moved->addChild(grandchild);
    tinted->addChild(moved);
    EXPECT_NE(moved->getDisplayedColor(), moved->getColor());
    EXPECT_LT(grandchild->getDisplayedOpacity(), 255);

    const auto moveTo = [moved](Node* parent) {
        // Holds the node between leaving one parent and joining the next, so the move does not
        // depend on the autorelease pool.
        moved->retain();
        moved->removeFromParent();
        parent->addChild(moved);
        moved->release();
    };
    // The plain parent passes nothing on, so the node must go back to its own values without any
    // setter being called, and the grandchild must follow.
    moveTo(plain);
    EXPECT_EQ(moved->getDisplayedColor(), Color3B(200, 100, 50));
    EXPECT_EQ(moved->getDisplayedOpacity(), 200);
    EXPECT_EQ(grandchild->getDisplayedColor(), Color3B(200, 100, 50));
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 200);

    moveTo(tinted);
    EXPECT_EQ(moved->getDisplayedColor(), Color3B(100, 50, 25));
    EXPECT_EQ(moved->getDisplayedOpacity(), 100);
}

// Each child added below a cascading parent takes its values alone: the
// siblings already there are not visited again.
TEST_F(NodeTest, AddingChildrenBelowACascadingParentTakesLinearTime)
{
    // Sizes whose nodes stay in the processor's caches: at 8,000 nodes a
    // loaded machine's cache misses alone pushed a linear ratio past the
    // limit, while a walk over the siblings on each add is still 500 times
    // the work at this size.
    const double ratio = test::growthOverFourTimesTheInput(500, [](int n) {
        // A pool of its own for each run, so that the nodes of one measurement are freed in it and
        // do not pile up for the next.
        AutoreleasePool pool("cascade growth");
        Node* parent = Node::create();
        parent->setCascadeColorEnabled(true);
        parent->setCascadeOpacityEnabled(true);
        parent->setColor(Color3B(200, 100, 50));
        parent->setOpacity(128);
        for (int i = 0; i < n; ++i)
            parent->addChild(Node::create());
        // The last child showing 128 proves that the cascade was at work during the timed adds;
        // otherwise a fast run would say nothing.
        EXPECT_EQ(parent->getChildren().back()->getDisplayedOpacity(), 128);
        parent->removeAllChildren();
    });
    // With four times the children, linear work grows about fourfold, and a walk over all siblings
    // on each add about sixteenfold.
    EXPECT_LT(ratio, test::kLinearGrowthLimit);
}

// --- visit

TEST_F(NodeTest, VisitDrawsNegativeChildrenFirstAndSkipsInvisibleSubtrees)
{
    DrawProbe* parent = DrawProbe::create(&log, "self");
    // Added out of order, so the log can match only if the visit sorts the children. The node
    // draws itself between the negative ones and the rest, with z 0 counted among the rest.
    for (auto [z, name] : {std::pair{3, "3"}, {-1, "-1"}, {0, "0"}, {-2, "-2"}})
        parent->addChild(DrawProbe::create(&log, name), z);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(log, (Log{"-2", "-1", "self", "0", "3"}));
    // Only the one bit is compared, since the first visit may set other flags as well.
    EXPECT_EQ(parent->lastFlags & Node::TransformDirtyFlag, Node::TransformDirtyFlag);

    log.clear();
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(parent->lastFlags, 0u); // nothing changed since the last frame

    log.clear();
    parent->getChildByName("0")->addChild(DrawProbe::create(&log, "grandchild"));
    parent->setVisible(false);
    // The child is explicitly visible, yet nothing below a hidden node is drawn, so its own flag
    // makes no difference.
    parent->getChildByName("0")->setVisible(true);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_TRUE(log.empty());
}

// A protected child that changes its own z-order moves among the protected
// children at the next visit, like an ordinary child among the ordinary ones.
TEST_F(NodeTest, ProtectedChildrenFollowTheirOwnZOrder)
{
    ProtectedNode* parent = ProtectedNode::create();
    parent->addChild(DrawProbe::create(&log, "o"), 0);
    DrawProbe* first = DrawProbe::create(&log, "p1");
    DrawProbe* second = DrawProbe::create(&log, "p2");
    parent->addProtectedChild(first, 1);
    parent->addProtectedChild(second, 2);
    // The steps build on each other. After p1 goes to 3 it stands behind p2 at 2; p2 then goes to
    // 5 and finally to -1. The ordinary child stays last until its own z of -2 is below them all.
    const struct {
        Node* node;
        int z;
        Log order;
    } steps[] = {
        {first, 1, {"p1", "p2", "o"}},
        {first, 3, {"p2", "p1", "o"}},
        {second, 5, {"p1", "p2", "o"}},
        {second, -1, {"p2", "p1", "o"}},
        {parent->getChildren().at(0), 9, {"p2", "p1", "o"}},
        {parent->getChildren().at(0), -2, {"o", "p2", "p1"}},
    };
    for (const auto& step : steps) {
        // The change is made on the child and not through the parent, so the parent has to learn
        // of it before the next visit.
        step.node->setLocalZOrder(step.z);
        log.clear();
        parent->visit(nullptr, Mat4::IDENTITY, 0);
        EXPECT_EQ(log, step.order) << step.node->getName() << " to " << step.z;
    }
}

TEST_F(NodeTest, DrawReadsItsOwnMatrixAndTheStackStaysBalanced)
{
    Director* director = Director::getInstance();
    Mat4 outer;
    Mat4::createTranslation(100, 0, 0, &outer);
    // Puts a known matrix on top of the stack. Finding it there again after a visit shows that the
    // visit popped exactly what it pushed.
    director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, outer);

    // A childless node gains a child while it draws: what was pushed is popped.
    StackProbe* probe = StackProbe::create();
    probe->setPosition(5, 7);
    probe->addChildWhileDrawing = true;
    probe->visit(nullptr, outer, 0);
    EXPECT_EQ(probe->seen, probe->getModelViewTransform());
    // Element 12 is the x translation: 100 from the outer matrix plus 5 from the node's position.
    EXPECT_EQ(probe->seen.m[12], 105.0f);
    EXPECT_EQ(probe->getChildrenCount(), 1u);
    EXPECT_EQ(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW), outer);

    probe->visit(nullptr, outer, 0); // now with its child
    EXPECT_EQ(probe->seen, probe->getModelViewTransform());
    EXPECT_EQ(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW), outer);
    // Takes off the matrix pushed by the test itself, so that the shared stack is left as it was
    // found.
    director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

TEST_F(NodeTest, NodeUnseenByTheVisitingCameraStillVisitsItsChildren)
{
    Camera* camera = Camera::createOrthographic(480, 320, -1, 1);
    camera->setCameraFlag(2);
    DrawProbe* parent = DrawProbe::create(&log, "parent");
    DrawProbe* child = DrawProbe::create(&log, "child");
    parent->addChild(child);
    // Only the child gets the camera's bit. The parent keeps its default mask, which this camera
    // does not match, so it must not draw but still has to pass the visit on.
    child->setCameraMask(2, false);
    Camera::setVisitingCamera(camera);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // The visiting camera is global, so it is reset before the check, or it would filter the draws
    // of later tests.
    Camera::setVisitingCamera(nullptr);
    EXPECT_EQ(log, (Log{"child"}));
}

TEST_F(NodeTest, NormalisedPositionFollowsTheParentsSize)
{
    Node* parent = Node::create();
    parent->setContentSize(Size(200, 100));
    Node* child = Node::create();
    // A fraction of the parent's size: half of 200 by 100 is (100, 50). It is set before there is
    // a parent and turned into a position when the parent is visited.
    child->setNormalizedPosition(Vec2(0.5f, 0.5f));
    parent->addChild(child);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    expectPoint(child->getPosition(), 100, 50);
    parent->setContentSize(Size(400, 100));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    expectPoint(child->getPosition(), 200, 50);
    child->setPosition(1, 1); // an explicit position ends the normalised one
    // If the normalised position were still in force, this size would put the child at (5, 5).
    parent->setContentSize(Size(10, 10));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    expectPoint(child->getPosition(), 1, 1);
}

// --- hit test

TEST_F(NodeTest, ScreenPointHitsTheContentRectangle)
{
    Camera* camera = Camera::createOrthographic(480, 320, -1024, 1024);
    Node* node = Node::create();
    node->setPosition(100, 100);
    node->setContentSize(Size(40, 20));
    // The node has no parent, so its own transform is the whole chain, and the inverse only
    // subtracts its position (100, 100).
    const Mat4 worldToNode = node->getWorldToNodeTransform();
    const Rect rect(0, 0, 40, 20);
    Vec3 hit;
    // The screen point less the position is (10, 5), which lies inside 40 by 20 and comes back
    // through the last argument in the node's space.
    EXPECT_TRUE(Node::screenPointHitsRect(Vec2(110, 105), camera, worldToNode, rect, &hit));
    EXPECT_NEAR(hit.x, 10.0f, 1e-2f);
    EXPECT_NEAR(hit.y, 5.0f, 1e-2f);
    // Maps to (40, 20), the far corner, which still counts as a hit. One pixel further, x is 41
    // and misses. The hit point is optional, so null may be passed for it.
    EXPECT_TRUE(Node::screenPointHitsRect(Vec2(140, 120), camera, worldToNode, rect, nullptr)); // edge
    EXPECT_FALSE(Node::screenPointHitsRect(Vec2(141, 105), camera, worldToNode, rect, nullptr));
    // With a width of 0, the local x of 10 lies outside. In the check after it, a missing camera
    // gives a miss and not a crash.
    EXPECT_FALSE(Node::screenPointHitsRect(Vec2(110, 105), camera, worldToNode, Rect(0, 0, 0, 20), nullptr));
    EXPECT_FALSE(Node::screenPointHitsRect(Vec2(110, 105), nullptr, worldToNode, rect, nullptr));
}
