/*
 * Checks where a layout puts its children and how its background and clipping react to setters,
 * against coordinates worked out by hand. Boxes are built with a fixed size, filled through the
 * helpers for sized widgets and linear parameters, and laid out by forceDoLayout, so most tests
 * need neither a scene nor a frame. The y axis points up: a child at the top has the largest y,
 * and a top margin is subtracted. Margins are given as left, top, right, bottom. The pass-counting
 * test is the one that relies on frames, since it checks that changes are gathered until the next
 * one.
 */
#include <gtest/gtest.h>

#include "WidgetFixture.h"
#include "engine/scene/Layer.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/LayoutBoxes.h"
#include "engine/widgets/LayoutManager.h"
#include "engine/widgets/LayoutParameter.h"

using namespace ge;
using namespace ge::ui;

namespace {

using LayoutTest = WidgetFixture;
using Gravity = LinearLayoutParameter::LinearGravity;
using Align = RelativeLayoutParameter::RelativeAlign;

// Adapting to content is switched off before the size is set, so that the given size is the one
// the layout works with. The anchor matters for the expected positions: with the default centre
// anchor a position is the widget's middle, with Vec2::ZERO it is its bottom left corner.
Widget* sized(float w, float h, const Vec2& anchor = Vec2(0.5f, 0.5f))
{
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(w, h));
    widget->setAnchorPoint(anchor);
    return widget;
}

// The parameter has to be attached to a widget by the caller. The tests do so before addChild, and
// the margins still count afterwards, so the layout must not replace a linear parameter the child
// already brings.
LinearLayoutParameter* linear(Gravity gravity, const Margin& margin)
{
    LinearLayoutParameter* p = LinearLayoutParameter::create();
    p->setGravity(gravity);
    p->setMargin(margin);
    return p;
}

TEST_F(LayoutTest, FreshLayoutAndBoxes)
{
    Layout* layout = Layout::create();
    EXPECT_EQ(layout->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(layout->getContentSize(), Size(0, 0));
    EXPECT_FALSE(layout->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(layout->getDescription(), "Layout");

    HBox* box = HBox::create(Size(10, 20));
    EXPECT_EQ(box->getLayoutType(), Layout::Type::HORIZONTAL);
    EXPECT_EQ(box->getContentSize(), Size(10, 20));
    EXPECT_EQ(VBox::create()->getLayoutType(), Layout::Type::VERTICAL);
    EXPECT_EQ(RelativeBox::create()->getLayoutType(), Layout::Type::RELATIVE);

    // Cloning keeps the layout type and loses the box class, so callers may cast the copy to
    // Layout but not to HBox. The type alone is enough for the copy to arrange its children
    // horizontally.
    Widget* copy = box->clone();
    auto* copied = dynamic_cast<Layout*>(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(dynamic_cast<HBox*>(copy), nullptr) << "a cloned box is a plain layout";
    EXPECT_EQ(copied->getLayoutType(), Layout::Type::HORIZONTAL);
}

TEST_F(LayoutTest, ChildrenGetTheParameterKindOfTheirLayout)
{
    Layout* layout = Layout::create();
    Widget* w = Widget::create();
    layout->addChild(w);
    EXPECT_EQ(w->getLayoutParameter(), nullptr) << "an absolute layout supplies nothing";
    // Changing the type has to reach children that are already there: the widget had no parameter,
    // then gets a linear one, and the next change swaps that for a relative one. A child added
    // afterwards gets its parameter from addChild instead.
    layout->setLayoutType(Layout::Type::VERTICAL);
    ASSERT_NE(dynamic_cast<LinearLayoutParameter*>(w->getLayoutParameter()), nullptr);
    layout->setLayoutType(Layout::Type::RELATIVE);
    ASSERT_NE(dynamic_cast<RelativeLayoutParameter*>(w->getLayoutParameter()), nullptr);
    Widget* later = Widget::create();
    layout->addChild(later, 0, "later");
    EXPECT_NE(dynamic_cast<RelativeLayoutParameter*>(later->getLayoutParameter()), nullptr);
}

TEST_F(LayoutTest, HorizontalPlacementWithGravityAndMargins)
{
    struct Case {
        Gravity gravity;
        float y;
    };
    // Only the vertical part of the gravity counts in a horizontal box. For a 20 high child in a
    // box 100 high the centre is at 100 - 10 = 90 at the top, 10 at the bottom and 50 in the
    // middle. RIGHT names the other axis and falls back to the top, just as NONE does.
    const Case cases[] = {{Gravity::NONE, 90},
                          {Gravity::TOP, 90},
                          {Gravity::BOTTOM, 10},
                          {Gravity::CENTER_VERTICAL, 50},
                          {Gravity::RIGHT, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.gravity));
        HBox* box = HBox::create(Size(300, 100));
        Widget* first = sized(40, 20);
        Widget* second = sized(40, 20);
        first->setLayoutParameter(linear(c.gravity, Margin(10, 0, 5, 0)));
        second->setLayoutParameter(linear(c.gravity, Margin(10, 0, 5, 0)));
        box->addChild(first);
        box->addChild(second);
        // A plain node and a widget without a linear parameter neither move
        // nor push the boundary.
        box->addChild(Node::create());
        box->forceDoLayout();
        // The first child's centre is its left margin plus half its width, 10 + 20 = 30. Its right
        // edge is 50, and the right margin of 5 moves the boundary to 55, so the second lands at
        // 55 + 10 + 20 = 85. Neighbouring margins add up; they do not overlap.
        EXPECT_EQ(first->getPosition(), Vec2(30, c.y));
        EXPECT_EQ(second->getPosition(), Vec2(85, c.y));
    }
    HBox* box = HBox::create(Size(300, 100));
    Widget* w = sized(40, 20);
    // Without side margins x is half the width, 20. From the top position of 90 the margin of 7 is
    // taken away, which gives 83.
    w->setLayoutParameter(linear(Gravity::NONE, Margin(0, 7, 0, 0)));
    box->addChild(w);
    box->forceDoLayout();
    EXPECT_EQ(w->getPosition(), Vec2(20, 83)) << "the top margin moves the child down";
}

TEST_F(LayoutTest, VerticalPlacementWithGravityAndMargins)
{
    struct Case {
        Gravity gravity;
        float x;
    };
    // Here only the horizontal part of the gravity counts. The anchor is the bottom left corner,
    // so x is the left edge: 0 at the left, 200 - 50 = 150 at the right, and half of that, 75, in
    // the centre. BOTTOM names the other axis and falls back to the left.
    const Case cases[] = {{Gravity::NONE, 0},
                          {Gravity::LEFT, 0},
                          {Gravity::RIGHT, 150},
                          {Gravity::CENTER_HORIZONTAL, 75},
                          {Gravity::BOTTOM, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.gravity));
        VBox* box = VBox::create(Size(200, 300));
        Widget* first = sized(50, 40, Vec2::ZERO);
        Widget* second = sized(50, 40, Vec2::ZERO);
        first->setLayoutParameter(linear(c.gravity, Margin(0, 8, 0, 6)));
        second->setLayoutParameter(linear(c.gravity, Margin(0, 0, 0, 0)));
        box->addChild(first);
        box->addChild(second);
        box->forceDoLayout();
        // Filling starts at the top edge: 300 less the top margin of 8 and the height of 40 leaves
        // 252 for the bottom left corner.
        EXPECT_EQ(first->getPosition(), Vec2(c.x, 252));
        // The next child's top is the first's bottom less its bottom margin.
        EXPECT_EQ(second->getPosition(), Vec2(c.x, 252 - 6 - 40));
    }
}

TEST_F(LayoutTest, RelativePlacementForEveryAlignCode)
{
    // Layout 200 x 100; the reference R (40 x 20) is centred, so its
    // boundaries are left 80, right 120, bottom 40, top 60. The placed widget
    // is 20 x 10 with anchor (0.5, 0.5) and margins left 1, top 2, right 3, bottom 4.
    const Vec2 expected[23] = {
        {11, 93},  {11, 93},  {100, 93}, {187, 93}, {11, 50},  {100, 50}, {187, 50}, {11, 9},
        {100, 9},  {187, 9},  {91, 69},  {100, 69}, {107, 69}, {67, 53},  {67, 50},  {67, 49},
        {131, 53}, {131, 50}, {131, 49}, {91, 33},  {100, 33}, {107, 33}, {0, 0},
    };
    // Codes outside the table (past 21, or negative) place nothing.
    for (int code = -7; code <= 22; ++code) {
        SCOPED_TRACE(code);
        RelativeBox* box = RelativeBox::create(Size(200, 100));
        Widget* w = sized(20, 10);
        Widget* r = sized(40, 20);
        // w comes first: it needs a second pass when it refers to r.
        box->addChild(w);
        box->addChild(r);
        // The casts are static because a relative box gives each widget child a relative parameter
        // on addChild, so the parameters must not be fetched before that.
        auto* rp = static_cast<RelativeLayoutParameter*>(r->getLayoutParameter());
        rp->setAlign(Align::CENTER_IN_PARENT);
        rp->setRelativeName("R");
        auto* wp = static_cast<RelativeLayoutParameter*>(w->getLayoutParameter());
        wp->setAlign(static_cast<Align>(code));
        wp->setRelativeToWidgetName("R");
        wp->setMargin(Margin(1, 2, 3, 4));
        box->forceDoLayout();
        EXPECT_EQ(r->getPosition(), Vec2(100, 50));
        // Negative codes are tested before the table is read, since they would index in front of
        // it.
        EXPECT_EQ(w->getPosition(), code < 0 ? Vec2::ZERO : expected[code]);
        // The mark is set even for codes that place nothing. Otherwise an unknown code would look
        // like a widget still waiting for its sibling.
        EXPECT_TRUE(wp->_put);
    }
}

TEST_F(LayoutTest, RelativeNameThatMatchesNoSiblingPlacesAtTheOriginWithMargins)
{
    RelativeBox* box = RelativeBox::create(Size(200, 100));
    Widget* w = sized(20, 10);
    box->addChild(w);
    auto* wp = static_cast<RelativeLayoutParameter*>(w->getLayoutParameter());
    wp->setAlign(Align::LOCATION_RIGHT_OF_TOPALIGN);
    wp->setRelativeToWidgetName("nobody");
    wp->setMargin(Margin(1, 2, 3, 4));
    box->forceDoLayout();
    // With no sibling found the base point stays at (0, 0) and just the margins are applied: the
    // left one adds 1, the top one takes 2 away. The widget's size and anchor do not enter, unlike
    // for a sibling that is found.
    EXPECT_EQ(w->getPosition(), Vec2(1, -2));
}

TEST_F(LayoutTest, RelativeChainResolvesInAsManyPassesAsWidgets)
{
    // c refers to b, b to a, a sits at the top left: child order c, b, a.
    RelativeBox* box = RelativeBox::create(Size(200, 100));
    Widget* a = sized(10, 10, Vec2::ZERO);
    Widget* b = sized(10, 10, Vec2::ZERO);
    Widget* c = sized(10, 10, Vec2::ZERO);
    box->addChild(c);
    box->addChild(b);
    box->addChild(a);
    // Must be called after the widget was added to the box, because the parameter it casts is the
    // one the box supplied.
    auto param = [](Widget* w) { return static_cast<RelativeLayoutParameter*>(w->getLayoutParameter()); };
    param(a)->setAlign(Align::PARENT_TOP_LEFT);
    param(a)->setRelativeName("a");
    param(b)->setAlign(Align::LOCATION_RIGHT_OF_TOPALIGN);
    param(b)->setRelativeToWidgetName("a");
    param(b)->setRelativeName("b");
    param(c)->setAlign(Align::LOCATION_RIGHT_OF_TOPALIGN);
    param(c)->setRelativeToWidgetName("b");
    // Children are visited in the order c, b, a, so the first pass can place just a, the second b
    // and the third c. A limit below the number of widgets would leave c unplaced. Each one starts
    // at the right edge of the one before, giving x = 0, 10, 20, with y at 100 - 10 = 90.
    box->forceDoLayout();
    EXPECT_EQ(a->getPosition(), Vec2(0, 90));
    EXPECT_EQ(b->getPosition(), Vec2(10, 90));
    EXPECT_EQ(c->getPosition(), Vec2(20, 90));
}

// Counts the layout passes.
class CountingLayout : public Layout {
public:
    static CountingLayout* create()
    {
        auto* l = new CountingLayout();
        l->init();
        l->autorelease();
        return l;
    }
    int passes = 0;
    // Works as a counter because a pass asks for its manager here. The call goes on to the base
    // class so that the layout still does its real work.
    LayoutManager* createLayoutManager() override
    {
        ++passes;
        return Layout::createLayoutManager();
    }
};

TEST_F(LayoutTest, ChangesBeforeAFrameCauseOneLayoutPass)
{
    CountingLayout* layout = CountingLayout::create();
    layout->setLayoutType(Layout::Type::VERTICAL);
    scene->addChild(layout);
    frame();
    // The first frame handles the layout caused by setting the type and entering the scene. The
    // counter is reset after it, so that only the changes below are counted.
    layout->passes = 0;
    Widget* a = Widget::create();
    layout->addChild(a);
    layout->addChild(Widget::create());
    layout->removeChild(a);
    EXPECT_EQ(layout->passes, 0);
    frame();
    EXPECT_EQ(layout->passes, 1);
    // A frame without changes must not lay out again; the count stays at 1.
    frame();
    EXPECT_EQ(layout->passes, 1);
}

TEST_F(LayoutTest, BackgroundColourRenderersFollowTheType)
{
    Layout* layout = Layout::create();
    layout->setContentSize(Size(30, 20));
    layout->setBackGroundColor(Color3B(1, 2, 3));
    // The single colour and the gradient pair are kept side by side, so this call does not
    // overwrite the one before. No renderer exists yet; the stored values, the opacity included,
    // are applied when the type is chosen, whatever the order of the setters.
    layout->setBackGroundColor(Color3B(10, 20, 30), Color3B(40, 50, 60));
    layout->setBackGroundColorOpacity(100);
    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    ASSERT_EQ(layout->getProtectedChildren().size(), 1u);
    auto* solid = dynamic_cast<LayerColor*>(layout->getProtectedChildren().at(0));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(solid->getOpacity(), 100);
    EXPECT_EQ(solid->getContentSize(), Size(30, 20));
    EXPECT_EQ(solid->getLocalZOrder(), -2);

    layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    // Still one protected child: the solid layer is taken out when the gradient comes in.
    ASSERT_EQ(layout->getProtectedChildren().size(), 1u);
    auto* gradient = dynamic_cast<LayerGradient*>(layout->getProtectedChildren().at(0));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->getStartColor(), Color3B(10, 20, 30));
    EXPECT_EQ(gradient->getEndColor(), Color3B(40, 50, 60));
    layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    EXPECT_EQ(layout->getProtectedChildren().at(0), gradient) << "the same type changes nothing";

    // An existing background follows later size changes, with no need to set the type again.
    layout->setContentSize(Size(50, 60));
    EXPECT_EQ(gradient->getContentSize(), Size(50, 60));
    layout->setBackGroundColorType(Layout::BackGroundColorType::NONE);
    EXPECT_EQ(layout->getProtectedChildren().size(), 0u);
}

TEST_F(LayoutTest, BackgroundImageWithAnEmptyNameDoesNothing)
{
    Layout* layout = Layout::create();
    layout->setBackGroundImage("");
    EXPECT_EQ(layout->getProtectedChildren().size(), 0u);
    EXPECT_EQ(layout->getRenderFile().file, "");
    layout->removeBackGroundImage(); // nothing to remove
}

TEST_F(LayoutTest, ScissorClippingRectangleIsCutByTheClippingParent)
{
    Layout* outer = Layout::create();
    outer->setContentSize(Size(200, 200));
    // A layout's anchor is its bottom left corner, so the outer rectangle spans 100 to 300 in both
    // axes. The inner one spans x 50 to 150 and y 150 to 250; what is left of it starts at x = 100
    // and is 50 wide, with the full height of 100.
    outer->setPosition(Vec2(100, 100));
    outer->setClippingEnabled(true);
    outer->setClippingType(Layout::ClippingType::SCISSOR);
    Layout* inner = Layout::create();
    inner->setContentSize(Size(100, 100));
    inner->setPosition(Vec2(-50, 50)); // world (50, 150)
    inner->setClippingEnabled(true);
    inner->setClippingType(Layout::ClippingType::SCISSOR);
    outer->addChild(inner);
    scene->addChild(outer);
    const Rect rect = inner->getClippingRect();
    EXPECT_FLOAT_EQ(rect.origin.x, 100);
    EXPECT_FLOAT_EQ(rect.origin.y, 150);
    EXPECT_FLOAT_EQ(rect.size.width, 50);
    EXPECT_FLOAT_EQ(rect.size.height, 100);
}

TEST_F(LayoutTest, SwitchingToScissorDropsTheStencilAndKeepsClipping)
{
    Layout* layout = Layout::create();
    // Clipping is enabled before the type changes, so the switch happens on a layout that already
    // clips, and must leave the enabled flag as it is. The clone has to carry over both the flag
    // and the type.
    layout->setClippingEnabled(true);
    layout->setClippingType(Layout::ClippingType::SCISSOR);
    EXPECT_TRUE(layout->isClippingEnabled());
    EXPECT_EQ(layout->getClippingType(), Layout::ClippingType::SCISSOR);
    Widget* copy = layout->clone();
    auto* copied = static_cast<Layout*>(copy);
    EXPECT_TRUE(copied->isClippingEnabled());
    EXPECT_EQ(copied->getClippingType(), Layout::ClippingType::SCISSOR);
}

} // namespace
