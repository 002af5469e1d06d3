/*
 * Checks the state a Widget keeps apart from touches: its defaults, state hooks, size and position
 * rules, flipping, layout parameters and cloning. Several tests turn off
 * ignoreContentAdaptWithSize first, because otherwise the renderer's size replaces the size they
 * set. HookWidget makes two hidden things visible, which hooks run and how often the size changes,
 * and it supplies a fixed renderer size. Percent values are resolved against the parent, so those
 * tests build a parent Layout and put it into the scene.
 */
#include <gtest/gtest.h>

#include <string>

#include "WidgetFixture.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/LayoutParameter.h"

using namespace ge;
using namespace ge::ui;

namespace {

// Records which state hook ran, and offers a renderer size of its own.
class HookWidget : public Widget {
public:
    // The new widget is handed to the autorelease pool, so the caller does not own it and must add
    // it to a tree or retain it to keep it beyond the pool's next clearing.
    static HookWidget* create()
    {
        auto* w = new HookWidget();
        w->init();
        w->autorelease();
        return w;
    }
    // One letter is added for each hook call, in order: N for normal, P for pressed, D for
    // disabled. Tests clear it before the steps they want to observe.
    std::string hooks;
    // The size the widget takes while it ignores its custom size; it differs from the sizes the
    // tests set, so the two can be told apart.
    Size rendererSize{30, 20};
    Size getVirtualRendererSize() const override { return rendererSize; }
    int sizeChanges = 0;

protected:
    void onNormalStateEntered() override { hooks += 'N'; }
    void onPressedStateEntered() override { hooks += 'P'; }
    void onDisabledStateEntered() override { hooks += 'D'; }
    // Counts the call and then passes it on, so the widget's own handling of a new size still
    // takes place.
    void onSizeChanged() override
    {
        ++sizeChanges;
        Widget::onSizeChanged();
    }
};

using WidgetTest = WidgetFixture;

TEST_F(WidgetTest, FreshWidgetDefaults)
{
    Widget* w = Widget::create();
    EXPECT_TRUE(w->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(w->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(w->getBrightStyle(), Widget::BrightStyle::NORMAL);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->isBright());
    EXPECT_TRUE(w->isFocusEnabled());
    EXPECT_TRUE(w->isPropagateTouchEvents());
    EXPECT_FALSE(w->isTouchEnabled());
    EXPECT_FALSE(w->isSwallowTouches());
    EXPECT_EQ(w->getDescription(), "Widget");
}

TEST_F(WidgetTest, StateHooksFollowEnabledBrightAndHighlight)
{
    HookWidget* w = HookWidget::create();
    // Drops whatever creation recorded, so the string holds only the hooks of the calls below.
    w->hooks.clear();
    // Disabling also turns bright off and runs the disabled hook; enabling runs the normal one,
    // which gives "DN".
    w->setEnabled(false);
    EXPECT_FALSE(w->isBright());
    w->setEnabled(true); // the style did not change, the hook runs anyway
    EXPECT_EQ(w->hooks, "DN");

    w->hooks.clear();
    w->setHighlighted(true);
    w->setHighlighted(true); // no change, no hook
    w->setHighlighted(false);
    EXPECT_EQ(w->hooks, "PN");

    w->hooks.clear();
    w->setBright(false);
    w->setHighlighted(true); // not bright: the disabled hook, not the pressed one
    // One D comes from setBright(false) and the other from the highlight.
    EXPECT_EQ(w->hooks, "DD");
}

TEST_F(WidgetTest, ContentSizeFollowsRendererWhileIgnoringSize)
{
    HookWidget* w = HookWidget::create();
    // While the widget ignores its custom size, the 100 x 40 is only remembered. It takes effect
    // when ignoring is switched off below.
    w->setContentSize(Size(100, 40));
    EXPECT_EQ(w->getContentSize(), Size(30, 20));
    EXPECT_EQ(w->getCustomSize(), Size(100, 40));

    w->ignoreContentAdaptWithSize(false);
    EXPECT_EQ(w->getContentSize(), Size(100, 40));
    // Taken after the size has settled, so only the repeated call below could raise the count.
    const int changes = w->sizeChanges;
    w->setContentSize(Size(100, 40));
    EXPECT_EQ(w->sizeChanges, changes) << "the same size does not count as a change";

    // Switching ignore-size on replaces the custom size with the renderer's.
    w->ignoreContentAdaptWithSize(true);
    EXPECT_EQ(w->getCustomSize(), Size(30, 20));

    w->setUnifySizeEnabled(true);
    w->setContentSize(Size(50, 50));
    EXPECT_EQ(w->getContentSize(), Size(50, 50)) << "unify-size: the custom size always wins";
}

TEST_F(WidgetTest, FlipIsTheSignOfTheNodeScale)
{
    Widget* w = Widget::create();
    w->setScale(2.0f);
    w->setFlippedX(true);
    EXPECT_FLOAT_EQ(w->getScaleX(), 2.0f);
    // Widget's getter hides the flip, while the qualified call reads the node's real scale. Scale
    // 2 with a flip is stored as -2, and a later setScaleX(3) keeps the flip and stores -3.
    EXPECT_FLOAT_EQ(w->Node::getScaleX(), -2.0f);
    w->setScaleX(3.0f);
    EXPECT_FLOAT_EQ(w->Node::getScaleX(), -3.0f);
    w->setFlippedX(false);
    EXPECT_FLOAT_EQ(w->Node::getScaleX(), 3.0f);
    w->setFlippedY(true);
    // Still 2 from the initial setScale, since setScaleX and the X flip leave the Y axis alone.
    EXPECT_FLOAT_EQ(w->getScaleY(), 2.0f);
    EXPECT_FLOAT_EQ(w->Node::getScaleY(), -2.0f);
}

TEST_F(WidgetTest, PercentSizeAndPositionFollowTheParent)
{
    Layout* parent = Layout::create();
    parent->setContentSize(Size(400, 200));
    Widget* child = Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setSizeType(Widget::SizeType::PERCENT);
    child->setSizePercent(Vec2(0.5f, 0.25f));
    child->setPositionType(Widget::PositionType::PERCENT);
    child->setPositionPercent(Vec2(0.25f, 0.5f));
    parent->addChild(child);
    scene->addChild(parent);
    // Size is (0.5 x 400, 0.25 x 200) = (200, 50), and position is (0.25 x 400, 0.5 x 200) = (100,
    // 100).
    EXPECT_EQ(child->getContentSize(), Size(200, 50));
    EXPECT_EQ(child->getPosition(), Vec2(100, 100));

    // Resizing the parent is enough to place the child again; its stored percents are applied to
    // the new 100 x 100 without another call on the child.
    parent->setContentSize(Size(100, 100));
    EXPECT_EQ(child->getContentSize(), Size(50, 25));
    EXPECT_EQ(child->getPosition(), Vec2(25, 50));

    // An absolute child's percents are refreshed from its size and position.
    Widget* fixed = Widget::create();
    fixed->ignoreContentAdaptWithSize(false);
    fixed->setContentSize(Size(20, 10));
    fixed->setPosition(Vec2(50, 10));
    parent->addChild(fixed);
    // Worked out from the parent's current 100 x 100: 20 / 100 and 10 / 100 for the size, 50 / 100
    // and 10 / 100 for the position.
    EXPECT_EQ(fixed->getSizePercent(), Vec2(0.2f, 0.1f));
    EXPECT_EQ(fixed->getPositionPercent(), Vec2(0.5f, 0.1f));
}

TEST_F(WidgetTest, PercentsNeverDivideByAnEmptyParent)
{
    Layout* parent = Layout::create(); // 0 x 0
    Widget* child = Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setContentSize(Size(20, 10));
    child->setPosition(Vec2(5, 5));
    parent->addChild(child);
    scene->addChild(parent);
    // With a parent size of zero the percents are set to zero; dividing 20 by 0 would give
    // infinity, which would spread into later layout results.
    EXPECT_EQ(child->getSizePercent(), Vec2::ZERO);
    EXPECT_EQ(child->getPositionPercent(), Vec2::ZERO);
}

TEST_F(WidgetTest, OneLayoutParameterPerKind)
{
    Widget* w = Widget::create();
    // A null parameter is accepted and leaves the widget without one.
    w->setLayoutParameter(nullptr);
    EXPECT_EQ(w->getLayoutParameter(), nullptr);
    LinearLayoutParameter* linear = LinearLayoutParameter::create();
    RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
    w->setLayoutParameter(linear);
    w->setLayoutParameter(relative);
    EXPECT_EQ(w->getLayoutParameter(), relative);
    // The getter answers with the parameter set last, so setting the linear one again makes it
    // current in place of the relative one.
    w->setLayoutParameter(linear);
    EXPECT_EQ(w->getLayoutParameter(), linear);
    // A replacement of the same kind releases the old one.
    LinearLayoutParameter* other = LinearLayoutParameter::create();
    // This reference keeps the old parameter alive after it is replaced, so its count can still be
    // read. The count is taken after the retain and must then fall by exactly one, the widget's
    // own reference.
    linear->retain();
    const unsigned int before = linear->getReferenceCount();
    w->setLayoutParameter(other);
    EXPECT_EQ(linear->getReferenceCount(), before - 1);
    linear->release();
}

TEST_F(WidgetTest, CloneCopiesWidgetsButNotPlainNodes)
{
    Widget* w = Widget::create();
    w->setName("root");
    w->setTag(7);
    w->setActionTag(11);
    w->setFlippedX(true);
    w->setScaleX(2.0f);
    w->setEnabled(false);
    auto* margin = LinearLayoutParameter::create();
    margin->setMargin(Margin(1, 2, 3, 4));
    margin->setGravity(LinearLayoutParameter::LinearGravity::BOTTOM);
    w->setLayoutParameter(margin);
    Widget* child = Widget::create();
    child->setName("child");
    w->addChild(child);
    // This child is left out of the copy, which therefore has one child where the original has
    // two.
    w->addChild(Node::create());
    int clicks = 0;
    w->addClickEventListener([&](Ref*) { ++clicks; });

    Widget* copy = w->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "root");
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_EQ(copy->getActionTag(), 11);
    EXPECT_TRUE(copy->isFlippedX());
    EXPECT_FLOAT_EQ(copy->getScaleX(), 2.0f);
    EXPECT_FALSE(copy->isEnabled());
    ASSERT_EQ(copy->getChildrenCount(), 1u);
    EXPECT_EQ(copy->getChildren().at(0)->getName(), "child");
    auto* copiedParameter = dynamic_cast<LinearLayoutParameter*>(copy->getLayoutParameter());
    ASSERT_NE(copiedParameter, nullptr);
    // The copy gets a parameter object of its own with the same values, so changing the margin of
    // one widget does not alter the other.
    EXPECT_NE(copiedParameter, margin);
    EXPECT_EQ(copiedParameter->getMargin().bottom, 4);
    EXPECT_EQ(copiedParameter->getGravity(), LinearLayoutParameter::LinearGravity::BOTTOM);
}

TEST_F(WidgetTest, RelativeParameterCloneStartsUnplaced)
{
    RelativeLayoutParameter* p = RelativeLayoutParameter::create();
    p->setAlign(RelativeLayoutParameter::RelativeAlign::LOCATION_BELOW_CENTER);
    p->setRelativeName("a");
    p->setRelativeToWidgetName("b");
    // Marks the original as placed. The clone takes over the alignment and both names but not this
    // mark, so a layout treats it as not yet placed.
    p->_put = true;
    auto* copy = dynamic_cast<RelativeLayoutParameter*>(p->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->_put);
    EXPECT_EQ(copy->getAlign(), RelativeLayoutParameter::RelativeAlign::LOCATION_BELOW_CENTER);
    EXPECT_EQ(copy->getRelativeName(), "a");
    EXPECT_EQ(copy->getRelativeToWidgetName(), "b");
}

} // namespace
