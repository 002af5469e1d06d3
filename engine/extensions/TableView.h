#pragma once
// A scroll view showing a long list of cells in one direction, where only
// the visible cells exist: a data source gives the count, the sizes and the
// cells; cells leaving the view are kept for reuse.
#include <cstdint>
#include <set>
#include <vector>

#include "engine/extensions/ScrollView.h"

namespace ge::extension {

class TableView;

class TableViewCell : public Node {
public:
    static TableViewCell* create();
    void reset() { _idx = -1; }
    std::int64_t getIdx() const { return _idx; }
    void setIdx(std::int64_t idx) { _idx = idx; }

private:
    std::int64_t _idx = -1;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void tableCellTapped(TableView* table, TableViewCell* cell) {}
    virtual void tableCellPressed(TableView* table, TableViewCell* cell) {}
    virtual void tableCellReleased(TableView* table, TableViewCell* cell) {}
    virtual void tableCellRecycling(TableView* table, TableViewCell* cell) {}
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual Size tableCellSizeForIndex(TableView* table, std::int64_t idx) = 0;
    virtual Size defaultCellSize(TableView* table) { return Size::ZERO; }
    virtual TableViewCell* tableCellAtIndex(TableView* table, std::int64_t idx) = 0;
    virtual std::int64_t numberOfCellsInTableView(TableView* table) = 0;
};

class TableView : public ScrollView, public ScrollViewDelegate {
public:
    enum class VerticalFillOrder : std::int32_t {
        TOP_DOWN = 0,
        BOTTOM_UP = 1,
    };

    static TableView* create(TableViewDataSource* dataSource, Size size, Node* container = nullptr);

    bool initWithViewSize(Size size, Node* container = nullptr) override;

    TableViewDataSource* getDataSource() { return _dataSource; }
    void setDataSource(TableViewDataSource* source) { _dataSource = source; }
    TableViewDelegate* getDelegate() { return _tableViewDelegate; }
    void setDelegate(TableViewDelegate* delegate) { _tableViewDelegate = delegate; }
    void setVerticalFillOrder(VerticalFillOrder order);
    VerticalFillOrder getVerticalFillOrder() const { return _vordering; }

    void updateCellAtIndex(std::int64_t idx);
    void insertCellAtIndex(std::int64_t idx);
    void removeCellAtIndex(std::int64_t idx);
    void reloadData();
    TableViewCell* dequeueCell();
    TableViewCell* cellAtIndex(std::int64_t idx);

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    void scrollViewDidScroll(ScrollView* view) override;
    void scrollViewDidZoom(ScrollView* view) override {}

    // The most cells a table shows: a data source that counts more (a
    // script's 2^40) has its first ones shown, said once, rather than a
    // position kept and a size asked for each of them.
    static constexpr std::int64_t MAX_CELLS = 1000000;

    // The start of each cell along the scroll axis, then the total length.
    const std::vector<float>& getCellPositions() const { return _cellPositions; }
    std::int64_t indexFromOffset(Vec2 offset);
    Vec2 offsetFromIndex(std::int64_t index);
    void _updateContentSize();

    TableView();
    ~TableView() override;

private:
    std::int64_t rawIndexFromOffset(Vec2 offset);
    Vec2 rawOffsetFromIndex(std::int64_t index);
    void updateCellPositions();
    void moveCellOutOfSight(TableViewCell* cell);
    void setIndexForCell(std::int64_t index, TableViewCell* cell);
    void addCellIfNecessary(TableViewCell* cell);
    std::int64_t cellCount();
    void releaseTouchedCell();

    TableViewCell* _touchedCell = nullptr; // not owned
    VerticalFillOrder _vordering = VerticalFillOrder::BOTTOM_UP;
    std::set<std::int64_t> _indices;
    std::vector<float> _cellPositions;
    std::uint64_t _positionLayouts = 0; // layouts of the positions begun
    std::vector<TableViewCell*> _cellsUsed; // retained
    std::vector<TableViewCell*> _cellsFreed; // retained
    TableViewDataSource* _dataSource = nullptr;
    TableViewDelegate* _tableViewDelegate = nullptr;
    Direction _oldDirection = static_cast<Direction>(-1);
    bool _isUsedCellsDirty = false;
};

} // namespace ge::extension
