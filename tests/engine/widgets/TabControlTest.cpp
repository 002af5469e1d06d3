/*
 * Checks how a tab control places its headers and containers, keeps one tab selected and reports
 * changes, and which parts it accepts or keeps alive. control() builds three tabs and records each
 * reported index in changes, so a test can compare the whole history, starting with the 0 of the
 * first insert. Clicks are sent to the headers in the scene, while the other tests call the
 * control directly. The lifetime tests drain the pool first, so that only the references held by
 * the scene or the control are left.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "ImageFiles.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/TabControl.h"

using namespace ge;
using namespace ge::ui;

namespace {

class TabControlTest : public ImageFileFixture {
protected:
    // A control with three tabs of coloured containers; the callback's indices go to `changes`.
    TabControl* control(TabControl::Dock dock = TabControl::Dock::TOP)
    {
        TabControl* tabs = TabControl::create();
        tabs->setHeaderDockPlace(dock);
        // Set before the tabs go in, because the first insert already selects tab 0 and that
        // report belongs in changes.
        tabs->setTabChangedEventListener([this](int index, TabControl::EventType type) {
            EXPECT_EQ(type, TabControl::EventType::SELECT_CHANGED);
            changes.push_back(index);
        });
        const std::string back = image(10, 10, 255, 255, 255, "tab.png");
        const Color3B colours[3] = {Color3B(255, 0, 0), Color3B(0, 255, 0), Color3B(0, 0, 255)};
        for (int i = 0; i < 3; ++i) {
            Layout* page = Layout::create();
            page->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
            page->setBackGroundColor(colours[i]);
            tabs->insertTab(i, TabHeader::create("", back, back), page);
        }
        return tabs;
    }
    std::vector<int> changes;
};

TEST_F(TabControlTest, HeadersAndContainersFollowTheDock)
{
    struct Case {
        TabControl::Dock dock;
        Vec2 headers[3];
        Vec2 containerPosition;
        Size containerSize;
    };
    // The control is 200 x 200 and a header 50 x 20. A header's position lies on the edge it
    // shares with the container: for TOP that is y 200 - 20 = 180, with x at the header's middle,
    // 25, and then 50 further for each tab. For LEFT it is x 50, with y going down by 20.
    const Case cases[] = {
        {TabControl::Dock::TOP, {{25, 180}, {75, 180}, {125, 180}}, {0, 0}, {200, 180}},
        {TabControl::Dock::LEFT, {{50, 190}, {50, 170}, {50, 150}}, {50, 0}, {150, 200}},
        {TabControl::Dock::BOTTOM, {{25, 20}, {75, 20}, {125, 20}}, {0, 20}, {200, 180}},
        {TabControl::Dock::RIGHT, {{150, 190}, {150, 170}, {150, 150}}, {0, 0}, {150, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.dock));
        TabControl* tabs = control(c.dock);
        EXPECT_EQ(tabs->getContentSize(), Size(200, 200));
        ASSERT_EQ(tabs->getTabCount(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tabs->getTabHeader(i)->getPosition(), c.headers[i]) << i;
            EXPECT_EQ(tabs->getTabHeader(i)->getContentSize(), Size(50, 20));
            EXPECT_EQ(tabs->getTabContainer(i)->getPosition(), c.containerPosition);
            EXPECT_EQ(tabs->getTabContainer(i)->getContentSize(), c.containerSize);
        }
    }
}

TEST_F(TabControlTest, SelectionShowsOneContainer)
{
    TabControl* tabs = control();
    EXPECT_EQ(changes, std::vector<int>{0}) << "only the first insert selects";
    EXPECT_EQ(tabs->getSelectedTabIndex(), 0);
    tabs->setContentSize(Size(64, 64));
    tabs->setHeaderWidth(20);
    tabs->setAnchorPoint(Vec2::ZERO);
    scene->addChild(tabs);
    frame();
    EXPECT_RGB(pixel(32, 20), 255, 0, 0);
    EXPECT_TRUE(tabs->getTabHeader(0)->isSelected());
    EXPECT_FLOAT_EQ(tabs->getTabHeader(0)->getScale(), 1.1f);

    // A click on the third header only: header sizes stay 50 x 20, so it spans x 25..75.
    TouchSender touch;
    // With a header width of 20 the headers sit at x 10, 30 and 50 but overlap, being still 50
    // wide. The second one ends at x 55, so x 58 meets the third alone; y 54 is inside the top
    // strip from 44 to 64.
    touch.began(58, 54);
    touch.ended(58, 54);
    EXPECT_EQ(tabs->getSelectedTabIndex(), 2);
    frame();
    EXPECT_RGB(pixel(32, 20), 0, 0, 255);
    EXPECT_FALSE(tabs->getTabHeader(0)->isSelected());
    EXPECT_FALSE(tabs->getTabContainer(0)->isVisible());
    EXPECT_FLOAT_EQ(tabs->getTabHeader(0)->getScale(), 1.0f);

    touch.began(58, 54); // a click never unselects
    touch.ended(58, 54);
    tabs->setSelectTab(2); // selecting the selected tab reports again
    // 0 comes from the first insert, 2 from the first click and 2 from setSelectTab; the second
    // click added nothing.
    EXPECT_EQ(changes, (std::vector<int>{0, 2, 2}));

    tabs->setHeaderHeight(30); // containers shrink, headers stay
    // The container gets 64 - 30 = 34, while the header stays at 64 - 20 = 44 from the old height.
    EXPECT_EQ(tabs->getTabContainer(0)->getContentSize(), Size(64, 34));
    EXPECT_EQ(tabs->getTabHeader(0)->getPosition(), Vec2(10, 44));
}

TEST_F(TabControlTest, IndicesOutsideTheTabsChangeNothing)
{
    TabControl* tabs = control();
    for (int index : {-1, 3, 50}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(tabs->getTabHeader(index), nullptr);
        EXPECT_EQ(tabs->getTabContainer(index), nullptr);
        tabs->removeTab(index);
        EXPECT_EQ(tabs->getTabCount(), 3);
    }
    // With three tabs, index 3 would append; -1 and 5 are out of range, and a null header is
    // refused even at a valid index.
    tabs->insertTab(-1, TabHeader::create(), Layout::create());
    tabs->insertTab(5, TabHeader::create(), Layout::create());
    tabs->insertTab(0, nullptr, Layout::create());
    EXPECT_EQ(tabs->getTabCount(), 3);
    EXPECT_EQ(tabs->indexOfTabHeader(TabHeader::create()), -1);

    tabs->setSelectTab(7); // no such tab: nothing selected
    EXPECT_EQ(tabs->getSelectedTabIndex(), -1);
    tabs->setSelectTab(1);
    tabs->removeTab(1);
    EXPECT_EQ(tabs->getSelectedTabIndex(), -1) << "removing the selected tab leaves none";
    // Selecting the missing tab 7 reports -1, but removing the selected tab clears the selection
    // without a report.
    EXPECT_EQ(changes, (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(tabs->getTabHeader(1)->getPosition(), Vec2(75, 180)) << "later headers move up";
}

TEST_F(TabControlTest, HeaderOutsideAControlReportsNothing)
{
    TabHeader* header = TabHeader::create("Tab", image(10, 10, 255, 255, 255, "h.png"), "");
    EXPECT_EQ(header->getTitleText(), "Tab");
    EXPECT_EQ(header->getIndexInTabControl(), -1);
    int studio = 0;
    header->addStudioEventListener([&](Ref*, int) { ++studio; });
    header->ignoreContentAdaptWithSize(false);
    header->setContentSize(Size(20, 20));
    header->setPosition(Vec2(32, 22));
    scene->addChild(header);
    TouchSender touch;
    touch.began(32, 32);
    touch.ended(32, 32);
    // The header takes the click and becomes selected by itself; only the report is left out.
    EXPECT_TRUE(header->isSelected());
    EXPECT_EQ(studio, 0);
}

// The tab-changed callback removes the tab or destroys the whole control
// during the header's own click.
TEST_F(TabControlTest, CallbackMayRemoveTheTabOrTheControl)
{
    for (bool destroyControl : {false, true}) {
        SCOPED_TRACE(destroyControl);
        TabControl* tabs = control();
        tabs->setContentSize(Size(64, 64));
        tabs->setHeaderWidth(20);
        tabs->setAnchorPoint(Vec2::ZERO);
        scene->addChild(tabs);
        // Replaces the recording listener once the tabs are in. Set any earlier, it would run on
        // the first insert's own selection and remove the tab or the control there.
        tabs->setTabChangedEventListener([&, tabs](int index, TabControl::EventType) {
            if (destroyControl)
                tabs->removeFromParent();
            else
                tabs->removeTab(index);
        });
        frame();
        // Gives up the references left from creation, so that the scene alone holds the control
        // and removeFromParent in the callback really destroys it under the running click.
        drainPool();
        TouchSender touch;
        touch.began(58, 54);
        touch.ended(58, 54);
        frame();
        // In the other pass the control is gone and the pointer must not be read.
        if (!destroyControl) {
            EXPECT_EQ(tabs->getTabCount(), 2);
            EXPECT_EQ(tabs->getSelectedTabIndex(), -1);
        }
        scene->removeAllChildren();
    }
}

// Parts that belong elsewhere are refused; parts taken stay alive while the
// control lists them, even when its children are removed behind its back.
TEST_F(TabControlTest, KeepsOnlyThePartsItTook)
{
    TabControl* tabs = control();
    TabControl* second = control();
    Node* holder = Node::create();
    Layout* owned = Layout::create();
    holder->addChild(owned);
    // Index 3 is valid for appending, so each refusal below is due to a part that already has a
    // parent: a plain node, another control, or this control itself.
    tabs->insertTab(3, TabHeader::create(), owned);
    tabs->insertTab(3, second->getTabHeader(0), Layout::create());
    tabs->insertTab(3, TabHeader::create(), tabs->getTabContainer(0));
    EXPECT_EQ(tabs->getTabCount(), 3);
    EXPECT_EQ(owned->getParent(), holder);
    EXPECT_EQ(second->getTabHeader(0)->getIndexInTabControl(), 0);

    scene->addChild(tabs);
    const WeakHandle<TabHeader> header = tabs->getTabHeader(1);
    const WeakHandle<Layout> container = tabs->getTabContainer(1);
    // The parts lose their parent here, and draining the pool drops what else was left from
    // creation. Only the control's own list can still keep them alive.
    tabs->removeAllProtectedChildren();
    drainPool();
    ASSERT_NE(header.get(), nullptr);
    ASSERT_NE(container.get(), nullptr);
    tabs->setSelectTab(1);
    EXPECT_TRUE(container->isVisible());
    EXPECT_EQ(tabs->getSelectedTabIndex(), 1);
}

// A parentless part that holds the control would close a loop: the control
// refuses the tab, keeps neither part and places nothing.
TEST_F(TabControlTest, APartThatHoldsTheControlIsRefusedWhole)
{
    struct Case {
        const char* what;
        bool holderIsHeader;
    };
    for (const Case& c : {Case{"container", false}, Case{"header", true}}) {
        SCOPED_TRACE(c.what);
        TabControl* tabs = control();
        // One branch is cast because TabHeader and Layout pointers have no common type for the
        // conditional operator to pick.
        Widget* holder = c.holderIsHeader ? static_cast<Widget*>(TabHeader::create()) : Layout::create();
        // The holder has no parent of its own, so a test for a parent alone would let it through;
        // the control has to look up its own ancestors.
        holder->addChild(tabs);
        holder->setPosition(Vec2(7, 9));
        Layout* otherContainer = Layout::create();
        TabHeader* otherHeader = TabHeader::create();
        if (c.holderIsHeader)
            tabs->insertTab(3, static_cast<TabHeader*>(holder), otherContainer);
        else
            tabs->insertTab(3, otherHeader, static_cast<Layout*>(holder));
        EXPECT_EQ(tabs->getTabCount(), 3);
        EXPECT_EQ(tabs->getParent(), holder);
        // An unchanged position shows that the control never laid the holder out as a tab part.
        EXPECT_EQ(holder->getPosition(), Vec2(7, 9));
        EXPECT_EQ(otherContainer->getParent(), nullptr) << "the part taken alone goes back";
        EXPECT_EQ(otherHeader->getParent(), nullptr);
        const WeakHandle<Widget> weak = holder;
        // A reference left in the control would keep the holder alive, and the holder keeps the
        // control as its child. After this only the weak handle may be read, as the control goes
        // too.
        drainPool();
        EXPECT_EQ(weak.get(), nullptr) << "nothing keeps the holder";
    }
}

// Sizes from scripts that do not fit an int stop at its ends; NaN keeps the
// size there was.
TEST_F(TabControlTest, OutOfRangeSizesBecomeWholeNumbersSafely)
{
    // The largest int, 2147483647, has no exact float and rounds to 2147483648. In the same way
    // -kMax - 1 rounds back to -2147483648, the smallest int.
    constexpr float kMax = static_cast<float>(std::numeric_limits<int>::max());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TabControl* tabs = TabControl::create();
    Button* button = Button::create();
    struct Case {
        const char* what;
        std::function<void(float)> set;
        std::function<float()> get;
        float value, expected;
    };
    // The rows share one control and one button, so their order matters: the NaN header width
    // expects the kMax stored by the row before it, while the NaN header height expects the
    // initial 20.
    const Case cases[] = {
        {"header width", [&](float v) { tabs->setHeaderWidth(v); }, [&] { return tabs->getHeaderWidth(); }, 1e20f,
         kMax},
        {"header width", [&](float v) { tabs->setHeaderWidth(v); }, [&] { return tabs->getHeaderWidth(); }, nan, kMax},
        {"header height", [&](float v) { tabs->setHeaderHeight(v); }, [&] { return tabs->getHeaderHeight(); }, nan, 20},
        {"header height", [&](float v) { tabs->setHeaderHeight(v); }, [&] { return tabs->getHeaderHeight(); }, -1e20f,
         -kMax - 1},
        {"title size", [&](float v) { button->setTitleFontSize(v); }, [&] { return button->getTitleFontSize(); }, 1e20f,
         kMax},
        {"title size", [&](float v) { button->setTitleFontSize(v); }, [&] { return button->getTitleFontSize(); }, 14.7f,
         14},
    };
    for (const Case& c : cases) {
        c.set(c.value);
        EXPECT_EQ(c.get(), c.expected) << c.what << " " << c.value;
    }
}

} // namespace
