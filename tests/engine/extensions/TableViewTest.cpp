// The table view: cell positions and index lookup, fill order, recycling
// through the free list, insert/remove, and taps through the dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/extensions/TableView.h"
#include "engine/foundation/Scheduler.h"
#include "tests/engine/extensions/ControlFixture.h"

using ge::extension::TableView;
using ge::extension::TableViewCell;

namespace {

// Cells of the listed heights (all 20 wide), reusing freed cells.
struct Source : ge::extension::TableViewDataSource {
    std::vector<float> heights;
    int made = 0;
    int reused = 0;
    ge::Size tableCellSizeForIndex(TableView*, std::int64_t idx) override
    {
        return ge::Size(20, heights.at(static_cast<std::size_t>(idx)));
    }
    TableViewCell* tableCellAtIndex(TableView* table, std::int64_t) override
    {
        TableViewCell* cell = table->dequeueCell();
        if (cell) {
            ++reused;
            return cell;
        }
        ++made;
        return TableViewCell::create();
    }
    std::int64_t numberOfCellsInTableView(TableView*) override { return static_cast<std::int64_t>(heights.size()); }
};

struct Events : ge::extension::TableViewDelegate {
    std::string log;
    bool dropTableOnTap = false;
    bool hideTableOnTap = false;
    void tableCellTapped(TableView* table, TableViewCell* cell) override
    {
        log += "tap" + std::to_string(cell->getIdx()) + " ";
        if (dropTableOnTap)
            table->removeFromParent();
        if (hideTableOnTap)
            table->setVisible(false);
    }
    void tableCellPressed(TableView*, TableViewCell* cell) override
    {
        log += "press" + std::to_string(cell->getIdx()) + " ";
    }
    void tableCellReleased(TableView*, TableViewCell* cell) override
    {
        log += "release" + std::to_string(cell->getIdx()) + " ";
    }
};

std::vector<std::int64_t> shown(TableView* table)
{
    std::vector<std::int64_t> indexes;
    for (ge::Node* child : table->getContainer()->getChildren())
        if (auto* cell = dynamic_cast<TableViewCell*>(child))
            indexes.push_back(cell->getIdx());
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

} // namespace

class TableViewTest : public ControlFixture {
protected:
    // A 20 x 40 table at (20, 12).
    TableView* addTable()
    {
        TableView* table = TableView::create(&source, ge::Size(20, 40));
        table->setDelegate(&events);
        table->setPosition(ge::Vec2(20, 12));
        scene->addChild(table);
        table->reloadData();
        return table;
    }

    Source source;
    Events events;
    TouchSender touch;
};

TEST_F(TableViewTest, PositionsAndIndexLookup)
{
    source.heights = {40, 60, 50};
    TableView* table = TableView::create(&source, ge::Size(20, 40));
    EXPECT_EQ(table->getCellPositions(), (std::vector<float>{0, 40, 100, 150}));
    EXPECT_EQ(table->getContentSize(), ge::Size(20, 150));
    // The first screen shows the top of the content.
    EXPECT_EQ(table->getContentOffset(), ge::Vec2(0, 40 - 150));
    struct Case {
        float y;
        std::int64_t index;
    };
    const Case cases[] = {{0, 0}, {39, 0}, {40, 1}, {100, 1}, {101, 2}, {150, 2}, {151, -1}, {-5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(table->indexFromOffset(ge::Vec2(0, c.y)), c.index) << c.y;

    EXPECT_EQ(table->offsetFromIndex(0), ge::Vec2(0, 0));
    table->setVerticalFillOrder(TableView::VerticalFillOrder::TOP_DOWN);
    EXPECT_EQ(table->offsetFromIndex(0), ge::Vec2(0, 110));

    Source empty;
    TableView* none = TableView::create(&empty, ge::Size(20, 40));
    none->reloadData();
    EXPECT_EQ(none->getContentSize(), ge::Size(0, 0));
    EXPECT_EQ(none->getContainer()->getChildrenCount(), 0u);
}

TEST_F(TableViewTest, ScrollingRecyclesCellsThatLeaveTheView)
{
    source.heights.assign(10, 20);
    TableView* table = addTable();
    // Bottom up: index 0 at the bottom of the 200-point content, the view at
    // its top. A cell touching the view's edge counts as shown.
    EXPECT_EQ(shown(table), (std::vector<std::int64_t>{7, 8, 9}));
    const int made = source.made;

    table->setContentOffset(ge::Vec2(0, -100));
    EXPECT_EQ(shown(table), (std::vector<std::int64_t>{4, 5, 6, 7}));
    EXPECT_GT(source.reused, 0); // old cells came back from the free list
    table->setContentOffset(ge::Vec2(0, 0));
    EXPECT_EQ(shown(table), (std::vector<std::int64_t>{0, 1}));
    EXPECT_LE(source.made, made + 1);

    table->updateCellAtIndex(10); // past the end: nothing
    table->updateCellAtIndex(-1);
    EXPECT_EQ(shown(table), (std::vector<std::int64_t>{0, 1}));

    // The free list hands each cell out once.
    int freed = 0;
    while (table->dequeueCell())
        ++freed;
    EXPECT_GT(freed, 0);
    EXPECT_EQ(table->dequeueCell(), nullptr);
}

TEST_F(TableViewTest, InsertAndRemoveKeepShownCellsInStepWithTheData)
{
    source.heights.assign(10, 20);
    TableView* table = addTable();
    table->setContentOffset(ge::Vec2(0, 0));
    ASSERT_EQ(shown(table), (std::vector<std::int64_t>{0, 1}));
    TableViewCell* second = table->cellAtIndex(1);

    source.heights.push_back(20);
    table->insertCellAtIndex(1);
    EXPECT_EQ(second->getIdx(), 2);
    EXPECT_EQ(table->cellAtIndex(2), second);
    EXPECT_EQ(second->getPosition(), ge::Vec2(0, 40));
    EXPECT_NE(table->cellAtIndex(1), nullptr);

    table->removeCellAtIndex(1);
    source.heights.pop_back();
    EXPECT_EQ(second->getIdx(), 1);
    EXPECT_EQ(table->cellAtIndex(1), second);
    EXPECT_EQ(second->getPosition(), ge::Vec2(0, 20));
}

TEST_F(TableViewTest, TapsPressesAndReleases)
{
    source.heights.assign(10, 20);
    TableView* table = addTable();
    table->setContentOffset(ge::Vec2(0, 0)); // cells 0 and 1 fill the view
    struct Case {
        const char* what;
        float endX, endY;
        bool drag;
        const char* log;
    };
    const Case cases[] = {
        {"tap", 25, 15, false, "press0 release0 tap0 "},
        {"drag past the threshold", 25, 40, true, "press0 release0 "},
        {"end outside the table", 60, 15, false, "press0 release0 "},
    };
    for (const Case& c : cases) {
        events.log.clear();
        touch.began(25, 15);
        if (c.drag)
            touch.moved(c.endX, c.endY);
        touch.ended(c.endX, c.endY);
        director->getScheduler()->update(1.0f);
        table->setContentOffset(ge::Vec2(0, 0));
        EXPECT_EQ(events.log, c.log) << c.what;
    }
}

// A script ending a touch on the table may pass nil: the pressed cell is
// released and not tapped.
TEST_F(TableViewTest, NilTouchEndReleasesThePressedCellWithoutATap)
{
    source.heights.assign(10, 20);
    TableView* table = addTable();
    table->setContentOffset(ge::Vec2(0, 0));
    touch.began(25, 15);
    director->getScheduler()->update(1.0f);
    table->onTouchEnded(nullptr, nullptr);
    EXPECT_EQ(events.log, "press0 release0 ");
    touch.ended(25, 15);
}

TEST_F(TableViewTest, DelegateMayRemoveTheTableOnTap)
{
    source.heights.assign(10, 20);
    TableView* table = addTable();
    table->setContentOffset(ge::Vec2(0, 0));
    drainPool();
    events.dropTableOnTap = true;
    touch.began(25, 15);
    touch.ended(25, 15);
    EXPECT_EQ(events.log, "press0 release0 tap0 ");
    frame();
}

// A touch that ends while the table is hidden, or a table taken out of the
// scene mid-touch, leaves no touch behind: the next touch is a first finger.
TEST_F(TableViewTest, HiddenOrRemovedTableForgetsItsTouches)
{
    source.heights.assign(10, 20);
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "hidden");
        scene->removeAllChildren();
        TableView* table = addTable();
        table->setContentOffset(ge::Vec2(0, 0));
        {
            TouchSender first;
            first.began(25, 15);
            events.hideTableOnTap = !remove;
            table->retain();
            if (remove)
                table->removeFromParent();
            first.ended(25, 15);
            if (remove)
                scene->addChild(table);
            table->release();
            events.hideTableOnTap = false;
        }
        table->setVisible(true);
        EXPECT_FALSE(table->isDragging());
        events.log.clear();
        TouchSender second(1);
        second.began(25, 15);
        second.ended(25, 15);
        EXPECT_EQ(events.log, "press0 release0 tap0 ");
    }
}

// A size handler that shrinks the data and reloads the table, from inside
// the table's own layout of its cell positions: the reload's positions
// stand, for the new count, and nothing is written past them.
TEST_F(TableViewTest, ASizeHandlerThatReloadsTheTableLeavesThePositionsOfItsReload)
{
    struct Shrinking : Source {
        TableView* table = nullptr;
        bool armed = false;
        ge::Size tableCellSizeForIndex(TableView* view, std::int64_t idx) override
        {
            if (armed && idx == 2) {
                armed = false;
                heights = {30, 30, 30};
                table->reloadData();
            }
            // A handler asked past its data answers something, as a script's would.
            return static_cast<std::size_t>(idx) < heights.size() ? Source::tableCellSizeForIndex(view, idx)
                                                                  : ge::Size(20, 5);
        }
    } shrinking;
    shrinking.heights.assign(6, 10);
    TableView* table = TableView::create(&shrinking, ge::Size(20, 40));
    scene->addChild(table);
    shrinking.table = table;
    shrinking.armed = true;
    table->reloadData();
    EXPECT_EQ(table->getCellPositions(), (std::vector<float>{0, 30, 60, 90}));
    EXPECT_EQ(table->getContentSize(), ge::Size(20, 90));
    EXPECT_EQ(shown(table), (std::vector<std::int64_t>{1, 2}));
}
