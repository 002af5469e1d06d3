/*
 * Draws layouts into a small scene and reads pixels back to check backgrounds, clipping and
 * drawing order. Helpers build a layout at a place and size, with clipping if wanted, and a fill
 * that reaches far beyond it, so that a black pixel nearby shows the clip at work. Tests attach
 * the tree to the scene, run a frame and probe points on both sides of an edge. Loops over several
 * cases empty the scene first, as one scene serves the whole test.
 */
#include <gtest/gtest.h>

#include "WidgetFixture.h"
#include "engine/scene/Layer.h"
#include "engine/widgets/Layout.h"

using namespace ge;
using namespace ge::ui;

namespace {

using LayoutRenderTest = WidgetFixture;

// The position is the layout's lower left corner, so box(10, 10, 20, 20) covers 10..30 on both
// axes.
Layout* box(float x, float y, float w, float h)
{
    Layout* layout = Layout::create();
    layout->setContentSize(Size(w, h));
    layout->setPosition(Vec2(x, y));
    return layout;
}

Layout* clipping(float x, float y, float w, float h, Layout::ClippingType type)
{
    Layout* layout = box(x, y, w, h);
    layout->setClippingEnabled(true);
    layout->setClippingType(type);
    return layout;
}

// A green fill far larger than any clip.
LayerColor* greenEverywhere()
{
    LayerColor* fill = LayerColor::create(Color4B(0, 255, 0, 255), 200, 200);
    fill->setPosition(Vec2(-100, -100));
    return fill;
}

TEST_F(LayoutRenderTest, SolidBackgroundCoversTheLayout)
{
    Layout* layout = box(10, 10, 20, 20);
    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    layout->setBackGroundColor(Color3B(255, 0, 0));
    scene->addChild(layout);
    frame();
    EXPECT_RGB(pixel(20, 20), 255, 0, 0);
    EXPECT_RGB(pixel(5, 5), 0, 0, 0);
    EXPECT_RGB(pixel(35, 35), 0, 0, 0);

    // Opacity 128 of 255 over the black scene leaves red at about 128.
    layout->setBackGroundColorOpacity(128);
    frame();
    EXPECT_TRUE(rgbIs(pixel(20, 20), 128, 0, 0, 3));
}

// By default the first colour is at the top. Samples sit just inside the ends, where the blend is
// nearly complete: at row 62 of 64 red is about 249, hence limits of 240 and 15 instead of 255 and
// 0.
TEST_F(LayoutRenderTest, GradientRunsAlongItsVector)
{
    Layout* layout = box(0, 0, 64, 64);
    layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    layout->setBackGroundColor(Color3B(255, 0, 0), Color3B(0, 0, 255));
    scene->addChild(layout);
    frame();
    const test::RGBA top = pixel(32, 62), bottom = pixel(32, 1);
    EXPECT_GT(top.r, 240);
    EXPECT_LT(top.b, 15);
    EXPECT_GT(bottom.b, 240);
    EXPECT_LT(bottom.r, 15);

    layout->setBackGroundColorVector(Vec2(1, 0)); // start on the left
    frame();
    EXPECT_GT(pixel(1, 32).r, 240);
    EXPECT_GT(pixel(62, 32).b, 240);
}

TEST_F(LayoutRenderTest, BackgroundDrawsBelowChildren)
{
    Layout* layout = box(0, 0, 40, 40);
    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    layout->setBackGroundColor(Color3B(255, 0, 0));
    // The child covers just the corner 0..10, so (5, 5) shows which is drawn on top and (20, 20)
    // shows the background beside it.
    LayerColor* child = LayerColor::create(Color4B(0, 0, 255, 255), 10, 10);
    layout->addChild(child);
    scene->addChild(layout);
    frame();
    EXPECT_RGB(pixel(5, 5), 0, 0, 255);
    EXPECT_RGB(pixel(20, 20), 255, 0, 0);
}

TEST_F(LayoutRenderTest, ClippingShowsChildrenOnlyInsideTheLayout)
{
    for (Layout::ClippingType type : {Layout::ClippingType::STENCIL, Layout::ClippingType::SCISSOR}) {
        SCOPED_TRACE(type == Layout::ClippingType::STENCIL ? "stencil" : "scissor");
        scene->removeAllChildren();
        // The clip covers 16..48. The fill inside it reaches from -84 to 116, so the black samples
        // at 8, 50 and 56 can come from clipping alone.
        Layout* clip = clipping(16, 16, 32, 32, type);
        clip->addChild(greenEverywhere());
        scene->addChild(clip);
        frame();
        EXPECT_RGB(pixel(32, 32), 0, 255, 0);
        EXPECT_RGB(pixel(17, 17), 0, 255, 0);
        EXPECT_RGB(pixel(46, 46), 0, 255, 0);
        EXPECT_RGB(pixel(8, 32), 0, 0, 0);
        EXPECT_RGB(pixel(50, 32), 0, 0, 0);
        EXPECT_RGB(pixel(32, 56), 0, 0, 0);
    }
}

TEST_F(LayoutRenderTest, NestedClippingShowsTheIntersection)
{
    using CT = Layout::ClippingType;
    // Both kinds are nested in both orders, since an inner clip must narrow the outer one even
    // when the two use different methods.
    const std::pair<CT, CT> pairs[] = {
        {CT::STENCIL, CT::STENCIL}, {CT::SCISSOR, CT::SCISSOR}, {CT::STENCIL, CT::SCISSOR}, {CT::SCISSOR, CT::STENCIL}};
    for (const auto& [outerType, innerType] : pairs) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(outerType) << "/" << static_cast<int>(innerType));
        scene->removeAllChildren();
        // Outer covers 0..40, inner (in world) 24..56: the green shows on 24..40.
        Layout* outer = clipping(0, 0, 40, 40, outerType);
        // The position is relative to the outer layout, which sits at the origin, so it is the
        // world position too.
        Layout* inner = clipping(24, 24, 32, 32, innerType);
        inner->addChild(greenEverywhere());
        outer->addChild(inner);
        scene->addChild(outer);
        frame();
        EXPECT_RGB(pixel(32, 32), 0, 255, 0);
        EXPECT_RGB(pixel(20, 20), 0, 0, 0) << "inside the outer clip only";
        EXPECT_RGB(pixel(48, 48), 0, 0, 0) << "inside the inner clip only";
        EXPECT_RGB(pixel(32, 48), 0, 0, 0);
        // Drawing after the clips is unclipped again.
        frame();
        // A second frame must match the first, which would fail if clip state left over from one
        // frame reached the next.
        EXPECT_RGB(pixel(32, 32), 0, 255, 0);
    }
}

// Moved out from under its clipping parent, a scissor layout clips by itself
// only, whether the old parent lives on or is gone.
TEST_F(LayoutRenderTest, MovedScissorLayoutForgetsItsOldClippingParent)
{
    for (bool destroyOld : {false, true}) {
        SCOPED_TRACE(destroyOld);
        scene->removeAllChildren();
        Layout* outer = clipping(0, 0, 40, 40, Layout::ClippingType::SCISSOR);
        Layout* inner = clipping(24, 24, 32, 32, Layout::ClippingType::SCISSOR);
        inner->addChild(greenEverywhere());
        outer->addChild(inner);
        scene->addChild(outer);
        frame();
        frame();
        // Inside the inner clip, 24..56, but outside the outer one, 0..40: black for as long as
        // the two are nested.
        EXPECT_RGB(pixel(48, 48), 0, 0, 0);
        // Holds the inner layout through the gap between leaving the old parent and joining the
        // new one. The release below gives this reference back once the new parent has its own.
        inner->retain();
        inner->removeFromParent();
        if (destroyOld)
            outer->removeFromParent();
        // Empties the pool before the next frame, so an outer layout taken out of the scene is not
        // kept alive by it.
        drainPool();
        Node* plain = Node::create();
        scene->addChild(plain);
        plain->addChild(inner);
        inner->release();
        frame();
        // The new parent sits at the origin and does not clip, so the whole of 24..56 shows, while
        // (20, 20) stays black under the layout's own clip.
        EXPECT_RGB(pixel(48, 48), 0, 255, 0);
        EXPECT_RGB(pixel(32, 32), 0, 255, 0);
        EXPECT_RGB(pixel(20, 20), 0, 0, 0);
    }
}

TEST_F(LayoutRenderTest, ScissorStateIsRestoredAfterTheLayout)
{
    Layout* clip = clipping(0, 0, 16, 16, Layout::ClippingType::SCISSOR);
    clip->addChild(greenEverywhere());
    scene->addChild(clip);
    LayerColor* after = LayerColor::create(Color4B(0, 0, 255, 255), 64, 64);
    // The higher order makes this sibling draw after the clip. It starts at 32, wholly outside the
    // 0..16 scissor, so a scissor left on would hide it.
    after->setLocalZOrder(1);
    after->setPosition(Vec2(32, 32));
    scene->addChild(after);
    frame();
    EXPECT_RGB(pixel(8, 8), 0, 255, 0);
    EXPECT_RGB(pixel(48, 48), 0, 0, 255) << "a sibling drawn later is not scissored";
}

} // namespace
