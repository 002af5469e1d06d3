/*
 * Checks how a layout component turns margins, edges and percentages into its owner's position and
 * size. Most tests build a parent, owner and component, set the component up, resize the parent,
 * call refreshLayout and read the owner back. Setters act on the owner at once, whereas a parent's
 * new size is taken up at the refresh. The last tests follow a refresh down to a grandchild and
 * reach the component through a widget's own percent calls.
 */
#include <gtest/gtest.h>

#include "WidgetFixture.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/UIHelper.h"

using namespace ge;
using namespace ge::ui;

namespace {

using LayoutComponentTest = WidgetFixture;
using HEdge = LayoutComponent::HorizontalEdge;
using VEdge = LayoutComponent::VerticalEdge;

// An owner 100 x 50, anchor (0.5, 0.5), under a 400 x 300 parent.
struct Owned {
    Node* parent = Node::create();
    Node* owner = Node::create();
    LayoutComponent* component = nullptr;
    // The owner joins its parent before the component is bound, so the first setter already has a
    // parent size to measure against. The owner's position is left at its default.
    Owned()
    {
        parent->setContentSize(Size(400, 300));
        owner->setContentSize(Size(100, 50));
        owner->setAnchorPoint(Vec2(0.5f, 0.5f));
        parent->addChild(owner);
        component = LayoutComponent::bindLayoutComponent(owner);
    }
};

// Binding twice must return the component already attached, or a node would end up with two
// competing layouts. A null node gives null.
TEST_F(LayoutComponentTest, BindingFindsOrAttachesOneComponent)
{
    Node* node = Node::create();
    LayoutComponent* first = LayoutComponent::bindLayoutComponent(node);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "__ui_layout");
    EXPECT_EQ(LayoutComponent::bindLayoutComponent(node), first);
    EXPECT_EQ(LayoutComponent::bindLayoutComponent(nullptr), nullptr);
}

// Margins run from the owner's sides to the parent's. Left is 60 - 100 / 2 = 10 and right is 400 -
// 110 = 290; bottom is 40 - 50 / 2 = 15 and top is 300 - 65 = 235. Percents are fractions of the
// parent, measured at the anchor point: 60 / 400 = 0.15.
TEST_F(LayoutComponentTest, PositionRefreshesMarginsAndPercents)
{
    Owned o;
    o.component->setPosition(Vec2(60, 40));
    EXPECT_FLOAT_EQ(o.component->getLeftMargin(), 10);
    EXPECT_FLOAT_EQ(o.component->getRightMargin(), 290);
    EXPECT_FLOAT_EQ(o.component->getBottomMargin(), 15);
    EXPECT_FLOAT_EQ(o.component->getTopMargin(), 235);
    EXPECT_FLOAT_EQ(o.component->getPositionPercentX(), 60.0f / 400);
    EXPECT_FLOAT_EQ(o.component->getPositionPercentY(), 40.0f / 300);
}

TEST_F(LayoutComponentTest, EdgesFollowTheParentSize)
{
    // Each row gives the new parent size and the owner expected after a refresh. Right edge: 500 -
    // 290 puts the right side at 210, so the centre is at 160. Top edge: 400 - 235 = 165, less 25,
    // is 140. Stretched: the width is 500 - 10 - 290 = 200 and the centre 10 + 100 = 110; the
    // height is 400 - 15 - 235 = 150 and the centre 15 + 75 = 90. In a parent 50 wide the width
    // would be -250, so it is held at 0 and x falls on the left margin, 10.
    struct Case {
        const char* name;
        HEdge h;
        VEdge v;
        bool stretchW, stretchH;
        Size parent;
        Vec2 position;
        Size size;
    };
    // Margins after setPosition((60, 40)): left 10, right 290, bottom 15, top 235.
    const Case cases[] = {
        {"right edge", HEdge::Right, VEdge::None, false, false, Size(500, 300), Vec2(160, 40), Size(100, 50)},
        {"left edge", HEdge::Left, VEdge::None, false, false, Size(500, 300), Vec2(60, 40), Size(100, 50)},
        {"top edge", HEdge::None, VEdge::Top, false, false, Size(400, 400), Vec2(60, 140), Size(100, 50)},
        {"bottom edge", HEdge::None, VEdge::Bottom, false, false, Size(400, 400), Vec2(60, 40), Size(100, 50)},
        {"centre, stretched between margins", HEdge::Center, VEdge::Center, true, true, Size(500, 400), Vec2(110, 90),
         Size(200, 150)},
        {"centre, stretched past the parent", HEdge::Center, VEdge::None, true, false, Size(50, 300), Vec2(10, 40),
         Size(0, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edges and stretch flags stay set on a component, so each case needs a fresh one.
        Owned o;
        // This must precede the parent's resize: it records the margins that the refresh then
        // keeps.
        o.component->setPosition(Vec2(60, 40));
        o.component->setHorizontalEdge(c.h);
        o.component->setVerticalEdge(c.v);
        o.component->setStretchWidthEnabled(c.stretchW);
        o.component->setStretchHeightEnabled(c.stretchH);
        o.parent->setContentSize(c.parent);
        o.component->refreshLayout();
        EXPECT_EQ(o.owner->getPosition(), c.position);
        EXPECT_EQ(o.owner->getContentSize(), c.size);
    }
}

TEST_F(LayoutComponentTest, RightEdgeKeepsItsMarginWhenTheParentGrows)
{
    Owned o;
    o.component->setPosition(Vec2(60, 40));
    o.component->setHorizontalEdge(HEdge::Right);
    // Replaces the margin of 290 that setPosition recorded. In a parent 500 wide the right side
    // lands at 480 and the centre at 430.
    o.component->setRightMargin(20);
    o.parent->setContentSize(Size(500, 300));
    o.component->refreshLayout();
    EXPECT_FLOAT_EQ(o.owner->getPositionX(), 430);
}

TEST_F(LayoutComponentTest, PercentSizeAndPosition)
{
    Owned o;
    // The percent mode goes on before the value, because with the mode off a percent is stored
    // without resizing the owner.
    o.component->setPercentWidthEnabled(true);
    o.component->setPercentWidth(0.5f);
    EXPECT_EQ(o.owner->getContentSize(), Size(200, 50));
    o.component->setPositionPercentXEnabled(true);
    o.component->setPositionPercentX(0.25f);
    EXPECT_FLOAT_EQ(o.owner->getPositionX(), 100);
    // The fractions stay and the lengths follow the parent: 0.5 * 800 = 400 wide, and x = 0.25 *
    // 800 = 200.
    o.parent->setContentSize(Size(800, 300));
    o.component->refreshLayout();
    EXPECT_EQ(o.owner->getContentSize(), Size(400, 50));
    EXPECT_FLOAT_EQ(o.owner->getPositionX(), 200);
}

// An edge and a percent position both decide the same coordinate, so setting one clears the other
// and the later call wins. Turning on percent width likewise turns stretch width off.
TEST_F(LayoutComponentTest, ExclusivePairs)
{
    Owned o;
    o.component->setHorizontalEdge(HEdge::Left);
    o.component->setPositionPercentXEnabled(true);
    EXPECT_EQ(o.component->getHorizontalEdge(), HEdge::None);
    o.component->setHorizontalEdge(HEdge::Right);
    EXPECT_FALSE(o.component->isPositionPercentXEnabled());
    o.component->setVerticalEdge(VEdge::Top);
    o.component->setPositionPercentYEnabled(true);
    EXPECT_EQ(o.component->getVerticalEdge(), VEdge::None);
    o.component->setStretchWidthEnabled(true);
    o.component->setPercentWidthEnabled(true);
    EXPECT_FALSE(o.component->isStretchWidthEnabled());
    o.component->setStretchHeightEnabled(true);
    EXPECT_FALSE(o.component->isPercentHeightEnabled());
}

// Being inactive stops refreshLayout alone. The right edge would otherwise have moved the owner to
// x = 160; the percent setter still resizes it, to 0.5 * 500 = 250.
TEST_F(LayoutComponentTest, InactiveComponentIgnoresRefreshButSettersStillAct)
{
    Owned o;
    o.component->setPosition(Vec2(60, 40));
    o.component->setHorizontalEdge(HEdge::Right);
    o.component->setActiveEnabled(false);
    o.parent->setContentSize(Size(500, 300));
    o.component->refreshLayout();
    EXPECT_EQ(o.owner->getPosition(), Vec2(60, 40));
    o.component->setPercentWidthEnabled(true);
    o.component->setPercentWidth(0.5f);
    EXPECT_EQ(o.owner->getContentSize(), Size(250, 50));
}

// A percent of a parent with no length counts as 0 rather than a division by zero. The asked width
// of 30 therefore becomes 0 * 0 = 0, and x = 5 becomes 0, while height and y, not in percent mode,
// take the values given.
TEST_F(LayoutComponentTest, ZeroParentSizeGivesZeroPercents)
{
    Owned o;
    o.parent->setContentSize(Size(0, 0));
    o.component->setPercentWidthEnabled(true);
    o.component->setSize(Size(30, 20));
    EXPECT_EQ(o.owner->getContentSize(), Size(0, 20));
    EXPECT_FLOAT_EQ(o.component->getPercentWidth(), 0);
    o.component->setPositionPercentXEnabled(true);
    o.component->setPosition(Vec2(5, 6));
    EXPECT_EQ(o.owner->getPosition(), Vec2(0, 6));
}

// The per-axis setters must touch their own axis' fields only.
TEST_F(LayoutComponentTest, EachAxisSetterWorksOnItsOwnAxisOnly)
{
    using Setter = void (LayoutComponent::*)(float);
    using Enabler = void (LayoutComponent::*)(bool);
    using Getter = float (LayoutComponent::*)() const;
    // One row describes one axis through member pointers, so the same steps run for width and
    // height. Near means left or bottom, far means right or top, and the "other" getters read the
    // axis that must stay untouched.
    struct Case {
        const char* name;
        float Size::*length;
        float Vec2::*coord;
        Setter setSize, setPercent, setPositionPercent;
        Enabler enablePercent, enablePositionPercent;
        Getter percent, nearMargin, farMargin, otherNearMargin, otherFarMargin;
    };
    const Case cases[] = {
        {"width", &Size::width, &Vec2::x, &LayoutComponent::setSizeWidth, &LayoutComponent::setPercentWidth,
         &LayoutComponent::setPositionPercentX, &LayoutComponent::setPercentWidthEnabled,
         &LayoutComponent::setPositionPercentXEnabled, &LayoutComponent::getPercentWidth,
         &LayoutComponent::getLeftMargin, &LayoutComponent::getRightMargin, &LayoutComponent::getBottomMargin,
         &LayoutComponent::getTopMargin},
        {"height", &Size::height, &Vec2::y, &LayoutComponent::setSizeHeight, &LayoutComponent::setPercentHeight,
         &LayoutComponent::setPositionPercentY, &LayoutComponent::setPercentHeightEnabled,
         &LayoutComponent::setPositionPercentYEnabled, &LayoutComponent::getPercentHeight,
         &LayoutComponent::getBottomMargin, &LayoutComponent::getTopMargin, &LayoutComponent::getLeftMargin,
         &LayoutComponent::getRightMargin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned o;
        LayoutComponent* lc = o.component;
        const Size ownerBefore = o.owner->getContentSize();
        // 400 for the width row, 300 for the height row.
        const float parentLength = o.parent->getContentSize().*c.length;

        (lc->*c.setSize)(parentLength / 2);
        Size expected = ownerBefore;
        expected.*c.length = parentLength / 2;
        EXPECT_EQ(o.owner->getContentSize(), expected);
        EXPECT_FLOAT_EQ((lc->*c.percent)(), 0.5f);
        // Owner at 0 with anchor 0.5: half the length hangs past the near edge.
        EXPECT_FLOAT_EQ((lc->*c.nearMargin)(), -parentLength / 4);
        // For the width row the owner is 200 long and centred on 0, so it spans -100 to 100: near
        // margin -100, far margin 400 - 100 = 300.
        EXPECT_FLOAT_EQ((lc->*c.farMargin)(), parentLength * 3 / 4);
        // A recalculated margin here would not be 0. In the width row, for example, the bottom
        // margin of a 50 high owner at 0 would be -25.
        EXPECT_FLOAT_EQ((lc->*c.otherNearMargin)(), 0);
        EXPECT_FLOAT_EQ((lc->*c.otherFarMargin)(), 0);

        (lc->*c.setPercent)(0.25f); // stored only: percent size is off
        EXPECT_EQ(o.owner->getContentSize(), expected);
        (lc->*c.enablePercent)(true);
        (lc->*c.setPercent)(0.25f);
        expected.*c.length = parentLength / 4;
        EXPECT_EQ(o.owner->getContentSize(), expected);

        (lc->*c.enablePositionPercent)(true);
        (lc->*c.setPositionPercent)(0.5f);
        Vec2 position;
        position.*c.coord = parentLength / 2;
        EXPECT_EQ(o.owner->getPosition(), position);
        // The length is now a quarter of the parent and half of that lies before the anchor, hence
        // the eighth: 200 - 50 = 150 for the width row.
        EXPECT_FLOAT_EQ((lc->*c.nearMargin)(), parentLength / 2 - parentLength / 8);
        EXPECT_FLOAT_EQ((lc->*c.otherNearMargin)(), 0);

        // An empty parent on this axis collapses a percent-sized length.
        Size emptied = o.parent->getContentSize();
        emptied.*c.length = 0;
        o.parent->setContentSize(emptied);
        (lc->*c.setSize)(30);
        expected.*c.length = 0;
        EXPECT_EQ(o.owner->getContentSize(), expected);
        EXPECT_FLOAT_EQ((lc->*c.percent)(), 0);
    }
}

TEST_F(LayoutComponentTest, RefreshCascadesDownAndCanBeSwitchedOff)
{
    Owned o;
    Node* grandChild = Node::create();
    grandChild->setContentSize(Size(10, 10));
    o.owner->addChild(grandChild);
    LayoutComponent* inner = LayoutComponent::bindLayoutComponent(grandChild);
    inner->setPercentWidthEnabled(true);
    inner->setPercentWidth(0.5f);
    o.component->setPercentWidthEnabled(true);
    o.component->setPercentWidth(0.5f); // owner 200 wide
    // The owner is laid out before its child, so the child's half is taken from 200 and gives 100.
    o.component->refreshLayout();
    EXPECT_FLOAT_EQ(grandChild->getContentSize().width, 100);

    // The switch is a static call and not tied to one component, so it has to be turned on again
    // before the test ends.
    Helper::changeLayoutSystemActiveState(false);
    o.parent->setContentSize(Size(800, 300));
    Helper::doLayout(o.parent);
    EXPECT_FLOAT_EQ(o.owner->getContentSize().width, 200);
    Helper::changeLayoutSystemActiveState(true);
    Helper::doLayout(o.parent);
    EXPECT_FLOAT_EQ(o.owner->getContentSize().width, 400);
    EXPECT_FLOAT_EQ(grandChild->getContentSize().width, 200);
}

TEST_F(LayoutComponentTest, WidgetForwardsPercentsToItsComponent)
{
    Widget* parent = Widget::create();
    // Without this the widget would follow its own content size instead of the one set next.
    parent->ignoreContentAdaptWithSize(false);
    parent->setContentSize(Size(200, 100));
    Widget* w = Widget::create();
    w->ignoreContentAdaptWithSize(false);
    // Comes before the percent calls so that they go to the component.
    w->setLayoutComponentEnabled(true);
    parent->addChild(w);
    w->setSizePercent(Vec2(0.5f, 0.5f));
    EXPECT_EQ(w->getContentSize(), Size(100, 50));
    EXPECT_EQ(w->getSizePercent(), Vec2(0.5f, 0.5f));
    w->setPositionType(Widget::PositionType::PERCENT);
    w->setPositionPercent(Vec2(0.5f, 0.25f));
    // 0.5 * 200 = 100 and 0.25 * 100 = 25, set against the parent's size.
    EXPECT_EQ(w->getPosition(), Vec2(100, 25));
    EXPECT_EQ(w->getPositionPercent(), Vec2(0.5f, 0.25f));
}

} // namespace
