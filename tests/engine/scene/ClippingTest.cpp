#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ScriptEngineStub.h"
#include "SceneGLFixture.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/ClippingRectangleNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"

using namespace ge;

namespace {

using ClippingTest = SceneGLFixture;

DrawNode* rectStencil(float x0, float y0, float x1, float y1)
{
    DrawNode* stencil = DrawNode::create();
    stencil->drawSolidRect(Vec2(x0, y0), Vec2(x1, y1), Color4F(1, 1, 1, 1));
    return stencil;
}

LayerColor* fill(const Color4B& color)
{
    return LayerColor::create(color);
}

struct StencilState {
    GLint func, ref, valueMask, writeMask, fail, depthFail, depthPass;
    GLboolean enabled;
    static StencilState read()
    {
        StencilState s{};
        glGetIntegerv(GL_STENCIL_FUNC, &s.func);
        glGetIntegerv(GL_STENCIL_REF, &s.ref);
        glGetIntegerv(GL_STENCIL_VALUE_MASK, &s.valueMask);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &s.writeMask);
        glGetIntegerv(GL_STENCIL_FAIL, &s.fail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &s.depthFail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &s.depthPass);
        s.enabled = glIsEnabled(GL_STENCIL_TEST);
        return s;
    }
    bool operator==(const StencilState& o) const
    {
        return func == o.func && ref == o.ref && valueMask == o.valueMask && writeMask == o.writeMask &&
               fail == o.fail && depthFail == o.depthFail && depthPass == o.depthPass && enabled == o.enabled;
    }
};

TEST_F(ClippingTest, StencilShowsChildrenInsideOrOutsideTheShape)
{
    const StencilState before = StencilState::read();
    ClippingNode* clip = ClippingNode::create(rectStencil(16, 16, 48, 48));
    clip->addChild(fill(Color4B(255, 0, 0, 255)));
    scene->addChild(clip);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
    EXPECT_RGB(pixel(8, 8), 0, 0, 0);
    EXPECT_RGB(pixel(50, 32), 0, 0, 0);
    EXPECT_EQ(StencilStateManager::getCurrentLayer(), -1);
    EXPECT_TRUE(StencilState::read() == before);

    clip->setInverted(true);
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 0, 0);
    EXPECT_RGB(pixel(8, 8), 255, 0, 0);
    EXPECT_TRUE(StencilState::read() == before);
}

TEST_F(ClippingTest, NestedStencilsIntersect)
{
    ClippingNode* outer = ClippingNode::create(rectStencil(0, 0, 40, 64));
    ClippingNode* inner = ClippingNode::create(rectStencil(24, 0, 64, 64));
    inner->addChild(fill(Color4B(0, 255, 0, 255)));
    outer->addChild(inner);
    // Drawn by the outer node after the inner one ended: clipped by the outer shape only.
    LayerColor* after = LayerColor::create(Color4B(0, 0, 255, 255), 64, 8);
    outer->addChild(after, 1);
    scene->addChild(outer);
    frame();
    EXPECT_RGB(pixel(30, 32), 0, 255, 0);
    EXPECT_RGB(pixel(10, 32), 0, 0, 0);
    EXPECT_RGB(pixel(50, 32), 0, 0, 0);
    EXPECT_RGB(pixel(10, 4), 0, 0, 255);
    EXPECT_RGB(pixel(50, 4), 0, 0, 0);
    EXPECT_EQ(StencilStateManager::getCurrentLayer(), -1);
}

TEST_F(ClippingTest, NestingBeyondTheStencilBitsDrawsUnclippedInsideTheOuterClips)
{
    // Eight bits: ten levels, each stencil a narrower band; levels nine and
    // ten have no bit left and do not clip, so the picture is the eighth band.
    Node* parent = scene;
    ClippingNode* innermost = nullptr;
    for (int level = 0; level < 10; ++level) {
        innermost = ClippingNode::create(rectStencil(static_cast<float>(level * 2), 0, 64, 64));
        parent->addChild(innermost);
        parent = innermost;
    }
    innermost->addChild(fill(Color4B(255, 0, 0, 255)));
    frame();
    EXPECT_RGB(pixel(13, 32), 0, 0, 0);
    EXPECT_RGB(pixel(15, 32), 255, 0, 0);
    EXPECT_RGB(pixel(19, 32), 255, 0, 0);
    EXPECT_EQ(StencilStateManager::getCurrentLayer(), -1);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(ClippingTest, EmptyOrStencillessClippingNodes)
{
    // No children: nothing at all is drawn, not even the stencil or the inversion.
    ClippingNode* empty = ClippingNode::create(rectStencil(0, 0, 64, 64));
    empty->setInverted(true);
    scene->addChild(empty);
    frame();
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0);

    // Children but no stencil: nothing is drawn into the layer.
    ClippingNode* bare = ClippingNode::create();
    bare->addChild(fill(Color4B(255, 0, 0, 255)));
    scene->addChild(bare);
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 0, 0);
    bare->setInverted(true);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);

    bare->setVisible(false);
    frame();
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0);
}

TEST_F(ClippingTest, AlphaThresholdGivesTheStencilTreeTheAlphaTestProgram)
{
    Node* stencil = Node::create();
    Node* child = Node::create();
    stencil->addChild(child);
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->addChild(Node::create());
    scene->addChild(clip);
    frame();
    EXPECT_EQ(stencil->getGLProgram(), nullptr);

    clip->setAlphaThreshold(0.5f);
    frame();
    GLProgram* alphaTest = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColorAlphaTest_NoMV");
    EXPECT_EQ(stencil->getGLProgram(), alphaTest);
    EXPECT_EQ(child->getGLProgram(), alphaTest);
    clip->setAlphaThreshold(1);
    frame();
    EXPECT_EQ(stencil->getGLProgram(), alphaTest);
}

TEST_F(ClippingTest, StencilFollowsTheNodesLifecycle)
{
    ClippingNode* clip = ClippingNode::create(Node::create());
    Node* first = clip->getStencil();
    scene->addChild(clip);
    EXPECT_TRUE(first->isRunning());
    Node* second = Node::create();
    clip->setStencil(second);
    EXPECT_FALSE(first->isRunning());
    EXPECT_TRUE(second->isRunning());
    clip->setStencil(second);
    EXPECT_TRUE(second->isRunning());
    clip->removeFromParent();
    EXPECT_FALSE(second->isRunning());
}

// The leaving stencil's exit callback takes it off the clipping node, which
// held its last reference: the stencil still finishes leaving.
TEST_F(ClippingTest, ALeavingStencilMayTakeItselfOff)
{
    ClippingNode* clip = ClippingNode::create();
    scene->addChild(clip);
    Node* first = Node::create();
    clip->setStencil(first);
    PoolManager::getInstance()->getCurrentPool()->clear(); // the clipping node is its only owner
    bool called = false;
    first->setOnExitCallback([clip, &called] {
        if (!std::exchange(called, true))
            clip->setStencil(nullptr);
    });
    Node* second = Node::create();
    clip->setStencil(second);
    EXPECT_TRUE(called);
    EXPECT_EQ(clip->getStencil(), second);
    EXPECT_TRUE(second->isRunning());
}

// A stencil that holds its own clipping node, below it or through another
// clipping node's stencil, would loop every walk of the tree (entering,
// drawing) and keep both alive: the stencil or the child that closes the loop
// is refused, and the nodes run and draw as before.
TEST_F(ClippingTest, StencilThatHoldsItsClippingNodeIsRefused)
{
    ClippingNode* clip = ClippingNode::create();
    clip->addChild(fill(Color4B(255, 0, 0, 255)));
    Node* holder = Node::create();
    holder->addChild(clip);
    ClippingNode* other = ClippingNode::create(clip);
    for (Node* stencil : {static_cast<Node*>(clip), holder, static_cast<Node*>(other)}) {
        clip->setStencil(stencil);
        EXPECT_EQ(clip->getStencil(), nullptr);
    }
    // A stencil first, and then the clipping node (or a node above it) added below it.
    ClippingNode* below = ClippingNode::create(holder);
    holder->addChild(below);
    EXPECT_EQ(below->getParent(), nullptr);
    ClippingNode* inner = ClippingNode::create(scene);
    clip->addChild(inner);
    scene->addChild(holder);
    EXPECT_EQ(holder->getParent(), nullptr);
    inner->removeFromParent();
    scene->addChild(holder);
    EXPECT_TRUE(clip->isRunning());
    frame();
    holder->removeFromParent();
    EXPECT_FALSE(clip->isRunning());
}

// A script whose "enter" handler of one node gives that clipping node its stencil.
class StencilOnEnterScript : public ScriptEngineStub {
public:
    std::int32_t sendScriptEvent(ScriptEvent* event) override
    {
        if (event->type != kNodeEvent)
            return 0;
        auto* data = static_cast<ObjectScriptData*>(event->data);
        if (data->nativeObject == clip && *static_cast<std::int32_t*>(data->value) == kNodeOnEnter)
            clip->setStencil(stencil);
        return 0;
    }

    ClippingNode* clip = nullptr;
    Node* stencil = nullptr;
};

TEST_F(ClippingTest, StencilSetByTheNodesOwnEnterHandlerEntersOnce)
{
    auto* script = new StencilOnEnterScript();
    ScriptEngineRegistry::getInstance()->setScriptEngine(script);
    ClippingNode* clip = ClippingNode::create();
    Node* stencil = Node::create();
    int enters = 0;
    stencil->setOnEnterCallback([&] { ++enters; });
    script->clip = clip;
    script->stencil = stencil;
    scene->addChild(clip);
    EXPECT_EQ(clip->getStencil(), stencil);
    EXPECT_TRUE(stencil->isRunning());
    EXPECT_EQ(enters, 1);
    clip->removeFromParent();
    EXPECT_FALSE(stencil->isRunning());
}

TEST_F(ClippingTest, ScissorClipsToItsRegion)
{
    ClippingRectangleNode* clip = ClippingRectangleNode::create(Rect(8, 8, 32, 16));
    clip->addChild(fill(Color4B(255, 0, 0, 255)));
    scene->addChild(clip);
    frame();
    EXPECT_RGB(pixel(10, 10), 255, 0, 0);
    EXPECT_RGB(pixel(39, 23), 255, 0, 0);
    EXPECT_RGB(pixel(41, 10), 0, 0, 0);
    EXPECT_RGB(pixel(10, 25), 0, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    clip->setClippingEnabled(false);
    frame();
    EXPECT_RGB(pixel(50, 50), 255, 0, 0);

    // A new node with a zero region clips everything away.
    clip->removeFromParent();
    ClippingRectangleNode* zero = ClippingRectangleNode::create();
    zero->addChild(fill(Color4B(255, 0, 0, 255)));
    scene->addChild(zero);
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 0, 0);
}

TEST_F(ClippingTest, NestedScissorsIntersectAndGiveTheOuterBoxBack)
{
    ClippingRectangleNode* outer = ClippingRectangleNode::create(Rect(8, 8, 32, 32));
    ClippingRectangleNode* inner = ClippingRectangleNode::create(Rect(24, 24, 40, 40));
    inner->addChild(fill(Color4B(0, 255, 0, 255)));
    outer->addChild(inner);
    LayerColor* after = LayerColor::create(Color4B(0, 0, 255, 255), 64, 4);
    outer->addChild(after, 1);
    scene->addChild(outer);
    frame();
    EXPECT_RGB(pixel(30, 30), 0, 255, 0);
    EXPECT_RGB(pixel(45, 45), 0, 0, 0); // inside the inner box, outside the outer one
    EXPECT_RGB(pixel(20, 20), 0, 0, 0);
    // The sibling drawn after the inner node is still clipped by the outer box.
    EXPECT_RGB(pixel(20, 2), 0, 0, 0);
    EXPECT_RGB(pixel(50, 2), 0, 0, 0);
    after->setPosition(0, 10);
    frame();
    EXPECT_RGB(pixel(20, 12), 0, 0, 255);
    EXPECT_RGB(pixel(50, 12), 0, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// Scripts give the region any float: beyond the pixel range it reaches the
// window's edge, and one of no number clips everything away.
TEST_F(ClippingTest, HugeOrUnnumberedRegionsClipToTheirPixelEnds)
{
    ClippingRectangleNode* clip = ClippingRectangleNode::create(Rect(0, 0, 1e30f, 1e30f));
    clip->addChild(fill(Color4B(255, 0, 0, 255)));
    scene->addChild(clip);
    frame();
    EXPECT_RGB(pixel(2, 2), 255, 0, 0);
    EXPECT_RGB(pixel(60, 60), 255, 0, 0);

    clip->setClippingRegion(Rect(0, 0, std::nanf(""), std::nanf("")));
    frame();
    EXPECT_RGB(pixel(32, 32), 0, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// Inside another scissor, a region at the ends of the float range meets the
// outer box as what it covers of the window: all of it or none. One whose
// edges the node's scale takes past the float range (to infinities, whose sum
// has no number) covers nothing, and GL takes the box.
TEST_F(ClippingTest, HugeRegionsInsideAnotherScissorMeetItsBox)
{
    const struct {
        Rect region;
        float scale;
        bool covers;
    } cases[] = {
        {Rect(-1e30f, -1e30f, 2e30f, 2e30f), 1, true}, {Rect(-1e30f, 0, 1, 1e30f), 1, false},
        {Rect(1e30f, 1e30f, 1e30f, 1e30f), 1, false},  {Rect(0, -1e30f, 1e30f, 1e30f), 1, false},
        {Rect(-3e38f, 0, 3e38f, 64), 2, false},        {Rect(0, -3e38f, 64, 3e38f), 2, false},
        {Rect(0, 0, 3e38f, 3e38f), 2, false},
    };
    for (const auto& [region, scale, covers] : cases) {
        ClippingRectangleNode* outer = ClippingRectangleNode::create(Rect(8, 8, 32, 32));
        ClippingRectangleNode* inner = ClippingRectangleNode::create(region);
        inner->setScale(scale);
        inner->addChild(fill(Color4B(0, 255, 0, 255)));
        outer->addChild(inner);
        scene->addChild(outer);
        frame();
        const std::string name = "origin " + std::to_string(region.origin.x) + ", " + std::to_string(region.origin.y);
        if (covers)
            EXPECT_RGB(pixel(20, 20), 0, 255, 0) << name;
        else
            EXPECT_RGB(pixel(20, 20), 0, 0, 0) << name;
        EXPECT_RGB(pixel(45, 45), 0, 0, 0) << name;
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << name;
        outer->removeFromParent();
    }
}

TEST_F(ClippingTest, ScaledParentScalesTheScissorBox)
{
    Node* parent = Node::create();
    parent->setScale(2);
    ClippingRectangleNode* clip = ClippingRectangleNode::create(Rect(4, 4, 8, 8));
    clip->addChild(fill(Color4B(255, 0, 0, 255)));
    parent->addChild(clip);
    scene->addChild(parent);
    frame();
    EXPECT_RGB(pixel(9, 9), 255, 0, 0);
    EXPECT_RGB(pixel(23, 23), 255, 0, 0);
    EXPECT_RGB(pixel(25, 25), 0, 0, 0);
    EXPECT_RGB(pixel(6, 6), 0, 0, 0);
}

} // namespace
