/*
 * Shows a long list by keeping only the cells inside the scroll window as children of the
 * container. Sizes from the data source become running sums in _cellPositions. On a scroll the
 * offset is looked up in those sums to find the first and last visible index; cells outside that
 * range move from _cellsUsed to _cellsFreed, and missing ones are asked of the data source. The
 * table is its own scroll delegate, so scrolls arrive at scrollViewDidScroll. Positions must be
 * laid out before the content size is set or a cell placed. Delegate and data source calls can
 * come back into the table, so several methods hold it alive.
 */
#include "engine/extensions/TableView.h"

#include <algorithm>
#include <new>

#include "engine/foundation/Log.h"
#include "engine/foundation/Touch.h"

namespace ge::extension {

// The cell comes back autoreleased, so the caller has to add or retain it to keep it; null when
// memory runs out.
TableViewCell* TableViewCell::create()
{
    auto* cell = new (std::nothrow) TableViewCell();
    if (cell)
        cell->autorelease();
    return cell;
}

TableView* TableView::create(TableViewDataSource* dataSource, Size size, Node* container)
{
    auto* table = new (std::nothrow) TableView();
    if (!table)
        return nullptr;
    if (!table->initWithViewSize(size, container)) {
        // Deleted directly, since autorelease has not been called yet and nothing else would free
        // it.
        delete table;
        return nullptr;
    }
    table->autorelease();
    table->setDataSource(dataSource);
    // Both calls ask the data source, and the content size is read from the positions, so this
    // order matters.
    table->updateCellPositions();
    table->_updateContentSize();
    return table;
}

TableView::TableView() = default;

// Each list holds one reference of its own per cell, and a cell moves between them with that
// reference, so one release each is enough.
TableView::~TableView()
{
    for (TableViewCell* cell : _cellsUsed)
        cell->release();
    for (TableViewCell* cell : _cellsFreed)
        cell->release();
}

bool TableView::initWithViewSize(Size size, Node* container)
{
    if (!ScrollView::initWithViewSize(size, container))
        return false;
    _indices.clear();
    _vordering = VerticalFillOrder::BOTTOM_UP;
    setDirection(Direction::VERTICAL);
    // Named with its class because the table's own setDelegate hides it and takes the delegate for
    // cell events instead.
    ScrollView::setDelegate(this);
    return true;
}

// Counts above MAX_CELLS are cut to it, but a negative count passes through, so callers have to
// test for it or clamp it. Without a data source the count is 0.
std::int64_t TableView::cellCount()
{
    const std::int64_t count = _dataSource ? _dataSource->numberOfCellsInTableView(this) : 0;
    if (count <= MAX_CELLS)
        return count;
    logOnce("TableView: its data source counts %lld cells; the first %lld are shown", static_cast<long long>(count),
            static_cast<long long>(MAX_CELLS));
    return MAX_CELLS;
}

void TableView::setVerticalFillOrder(VerticalFillOrder order)
{
    if (_vordering == order)
        return;
    _vordering = order;
    // The stored positions are the same in both orders, as only offsetFromIndex and
    // indexFromOffset flip them. Shown cells do need placing again.
    if (!_cellsUsed.empty())
        reloadData();
}

void TableView::reloadData()
{
    const KeepAlive keep(this); // the delegate and the cells' exit handlers run scripts
    // Matches no real direction, so _updateContentSize below puts the offset back to its starting
    // place.
    _oldDirection = static_cast<Direction>(-1);
    // Walk a copy: the delegate hears of each cell and may reach back here.
    std::vector<TableViewCell*> used;
    used.swap(_cellsUsed);
    for (TableViewCell* cell : used) {
        if (_tableViewDelegate)
            _tableViewDelegate->tableCellRecycling(this, cell);
        _cellsFreed.push_back(cell); // keeps the reference cells used held
        cell->reset();
        // The delegate may already have taken the cell out or given it another parent.
        if (cell->getParent() == _container)
            _container->removeChild(cell, true);
    }
    _indices.clear();
    updateCellPositions();
    _updateContentSize();
    // Called by hand, so that the emptied window fills again without waiting for a scroll.
    if (cellCount() > 0)
        scrollViewDidScroll(this);
}

// Null means the cell is not shown at present, not that the index is wrong. The index set answers
// such misses without walking the list.
TableViewCell* TableView::cellAtIndex(std::int64_t idx)
{
    if (_indices.count(idx) == 0)
        return nullptr;
    for (TableViewCell* cell : _cellsUsed)
        if (cell->getIdx() == idx)
            return cell;
    return nullptr;
}

// Hands out the cell freed longest ago. The list's reference turns into an autorelease, so the
// caller must add or retain the cell soon.
TableViewCell* TableView::dequeueCell()
{
    if (_cellsFreed.empty())
        return nullptr;
    TableViewCell* cell = _cellsFreed.front();
    _cellsFreed.erase(_cellsFreed.begin());
    cell->autorelease();
    return cell;
}

void TableView::updateCellAtIndex(std::int64_t idx)
{
    if (idx < 0 || !_dataSource)
        return;
    const std::int64_t count = cellCount();
    if (count == 0 || idx >= count)
        return;
    // The old cell is freed before the data source is asked, so that dequeueCell can hand it out
    // again for the same index.
    if (TableViewCell* cell = cellAtIndex(idx))
        moveCellOutOfSight(cell);
    TableViewCell* cell = _dataSource->tableCellAtIndex(this, idx);
    if (!cell)
        return;
    // The index is set first because addCellIfNecessary records the cell's own index in _indices.
    setIndexForCell(idx, cell);
    addCellIfNecessary(cell);
}

// The data source must count the new cell already, since an index at or past the count is ignored.
// With 3, 4 and 5 shown, inserting at 4 renumbers them 3, 5 and 6, and then the new cell 4 is
// added.
void TableView::insertCellAtIndex(std::int64_t idx)
{
    if (idx < 0 || !_dataSource)
        return;
    const std::int64_t count = cellCount();
    if (count == 0 || idx >= count)
        return;
    // Every shown cell from the index on moves one place along, so the shown
    // cells keep matching the data source's indexes.
    updateCellPositions();
    for (TableViewCell* cell : _cellsUsed)
        if (cell->getIdx() >= idx)
            setIndexForCell(cell->getIdx() + 1, cell);
    // Rebuilt as a whole: shifting entries one by one would make 4 collide with a 5 not yet moved.
    _indices.clear();
    for (TableViewCell* cell : _cellsUsed)
        _indices.insert(cell->getIdx());
    TableViewCell* cell = _dataSource->tableCellAtIndex(this, idx);
    if (cell) {
        setIndexForCell(idx, cell);
        addCellIfNecessary(cell);
    }
    _updateContentSize();
}

// Does nothing for a cell that is not shown. With 3, 4 and 5 shown, removing 4 frees that cell and
// renumbers 5 as 4.
void TableView::removeCellAtIndex(std::int64_t idx)
{
    if (idx < 0 || !_dataSource)
        return;
    const std::int64_t count = cellCount();
    if (count == 0 || idx >= count)
        return;
    TableViewCell* removed = cellAtIndex(idx);
    if (!removed)
        return;
    moveCellOutOfSight(removed);
    updateCellPositions();
    // The cells after it move one place back; the index set follows them.
    for (TableViewCell* cell : _cellsUsed)
        if (cell->getIdx() > idx)
            setIndexForCell(cell->getIdx() - 1, cell);
    _indices.clear();
    for (TableViewCell* cell : _cellsUsed)
        _indices.insert(cell->getIdx());
    _updateContentSize();
}

void TableView::_updateContentSize()
{
    Size size = Size::ZERO;
    const std::int64_t count = cellCount();
    // The entry at the count is the total length. When the data source has grown since the last
    // layout that entry is missing, and the size stays zero.
    if (count > 0 && static_cast<std::size_t>(count) < _cellPositions.size()) {
        const float length = _cellPositions[static_cast<std::size_t>(count)];
        size = getDirection() == Direction::HORIZONTAL ? Size(length, _viewSize.height) : Size(_viewSize.width, length);
    }
    setContentSize(size);
    // Only a new direction or a reload moves the offset, so inserting or removing a cell does not
    // send the list back to its start.
    if (_oldDirection != _direction) {
        if (_direction == Direction::HORIZONTAL)
            setContentOffset(Vec2::ZERO);
        else
            setContentOffset(Vec2(0, minContainerOffset().y));
        _oldDirection = _direction;
    }
}

Vec2 TableView::rawOffsetFromIndex(std::int64_t index)
{
    // An index equal to the laid-out count is still valid and gives the end of the last cell.
    if (index < 0 || static_cast<std::size_t>(index) >= _cellPositions.size())
        return Vec2::ZERO;
    const float at = _cellPositions[static_cast<std::size_t>(index)];
    return getDirection() == Direction::HORIZONTAL ? Vec2(at, 0) : Vec2(0, at);
}

Vec2 TableView::offsetFromIndex(std::int64_t index)
{
    Vec2 offset = rawOffsetFromIndex(index);
    // Positions run from the top here, while nodes are placed by their lower left corner. In a
    // container 150 high, a cell starting at 40 and 60 high goes to y = 150 - 40 - 60 = 50.
    if (_vordering == VerticalFillOrder::TOP_DOWN && _dataSource) {
        const Size cellSize = _dataSource->tableCellSizeForIndex(this, index);
        offset.y = _container->getContentSize().height - offset.y - cellSize.height;
    }
    return offset;
}

std::int64_t TableView::rawIndexFromOffset(Vec2 offset)
{
    const std::int64_t count = cellCount();
    // Positions are computed for the count of the last update; a data source
    // that grew since is searched within what was computed.
    const std::int64_t known = std::min<std::int64_t>(count, static_cast<std::int64_t>(_cellPositions.size()) - 1);
    if (known < 1)
        return 0;
    const float value = getDirection() == Direction::HORIZONTAL ? offset.x : offset.y;
    std::int64_t low = 0;
    std::int64_t high = known - 1;
    // Binary search over cells whose two edges both count as inside. With positions 0, 40, 100,
    // 150 the first probe is cell 1, so 40 and 100 both give 1.
    while (high >= low) {
        const std::int64_t middle = low + (high - low) / 2;
        const float start = _cellPositions[static_cast<std::size_t>(middle)];
        const float end = _cellPositions[static_cast<std::size_t>(middle + 1)];
        if (value >= start && value <= end)
            return middle;
        if (value < start)
            high = middle - 1;
        else
            low = middle + 1;
    }
    // A value before the first cell leaves low at 0 and gives cell 0; one past the last end gives
    // -1.
    return low <= 0 ? 0 : -1;
}

std::int64_t TableView::indexFromOffset(Vec2 offset)
{
    const std::int64_t maxIdx = cellCount() - 1;
    if (_vordering == VerticalFillOrder::TOP_DOWN)
        offset.y = _container->getContentSize().height - offset.y;
    std::int64_t index = rawIndexFromOffset(offset);
    if (index != -1) {
        index = std::max<std::int64_t>(0, index);
        // Also catches an empty table, where the search gives 0 and maxIdx is -1.
        if (index > maxIdx)
            index = -1;
    }
    return index;
}

void TableView::moveCellOutOfSight(TableViewCell* cell)
{
    const KeepAlive keep(this); // the delegate and the cell's exit handlers run scripts
    const KeepAlive keepCell(cell); // the delegate may let go of it
    if (_tableViewDelegate)
        _tableViewDelegate->tableCellRecycling(this, cell);
    // Looked up only after the delegate has run, because its handler may have recycled this cell
    // or reloaded the table.
    auto it = std::find(_cellsUsed.begin(), _cellsUsed.end(), cell);
    if (it != _cellsUsed.end()) {
        _cellsUsed.erase(it);
        _cellsFreed.push_back(cell); // the used list's reference moves over
        _isUsedCellsDirty = true;
        // Must come before reset, which turns the index into -1.
        _indices.erase(cell->getIdx());
        cell->reset();
        if (cell->getParent() == _container)
            _container->removeChild(cell, true);
    }
}

// With the anchor at zero the position is the lower left corner, as offsetFromIndex computes it.
// _indices is left to the caller.
void TableView::setIndexForCell(std::int64_t index, TableViewCell* cell)
{
    cell->setAnchorPoint(Vec2::ZERO);
    cell->setPosition(offsetFromIndex(index));
    cell->setIdx(index);
}

void TableView::addCellIfNecessary(TableViewCell* cell)
{
    if (cell->getParent() != _container)
        _container->addChild(cell);
    if (std::find(_cellsUsed.begin(), _cellsUsed.end(), cell) == _cellsUsed.end()) {
        cell->retain();
        _cellsUsed.push_back(cell);
    }
    // A cell taken from the free list without dequeueCell is still listed there.
    auto freed = std::find(_cellsFreed.begin(), _cellsFreed.end(), cell);
    if (freed != _cellsFreed.end()) {
        _cellsFreed.erase(freed);
        // The used list took its own reference above, so this cannot destroy the cell.
        cell->release();
    }
    _indices.insert(cell->getIdx());
    // New cells go to the end whatever their index, so the list needs sorting before the next
    // trim.
    _isUsedCellsDirty = true;
}

void TableView::updateCellPositions()
{
    // The size handler may reload the table, which lays the positions out
    // anew for its own count, or drop the table or its data source: the
    // positions are gathered apart and kept only when no newer layout of
    // them came meanwhile.
    const KeepAlive keep(this);
    const std::uint64_t layout = ++_positionLayouts;
    const std::int64_t count = std::max<std::int64_t>(cellCount(), 0);
    // One slot more than there are cells, for the total: sizes 40, 60 and 50 give 0, 40, 100, 150.
    std::vector<float> positions(static_cast<std::size_t>(count) + 1, 0.0f);
    float current = 0;
    for (std::int64_t i = 0; i < count && _dataSource; ++i) {
        positions[static_cast<std::size_t>(i)] = current;
        const Size size = _dataSource->tableCellSizeForIndex(this, i);
        if (_positionLayouts != layout)
            return;
        current += getDirection() == Direction::HORIZONTAL ? size.width : size.height;
    }
    positions[static_cast<std::size_t>(count)] = current;
    _cellPositions.swap(positions);
}

void TableView::scrollViewDidScroll(ScrollView*)
{
    const std::int64_t count = cellCount();
    if (count <= 0)
        return;
    const KeepAlive keep(this); // the delegate may drop the table
    // The trimming below takes cells from the two ends and relies on index order.
    if (_isUsedCellsDirty) {
        _isUsedCellsDirty = false;
        std::sort(_cellsUsed.begin(), _cellsUsed.end(),
                  [](TableViewCell* a, TableViewCell* b) { return a->getIdx() < b->getIdx(); });
    }
    if (_tableViewDelegate)
        _tableViewDelegate->scrollViewDidScroll(this);

    const std::int64_t maxIdx = std::max<std::int64_t>(count - 1, 0);
    Vec2 offset = getContentOffset() * -1.0f;
    const float scaleY = _container->getScaleY();
    const float scaleX = _container->getScaleX();
    // Filling from the top, the first visible cell lies at the window's upper edge. With positions
    // 0, 40, 100, 150, a window 60 high and offset y of -90, the edges 150 and 90 flip to 0 and
    // 60, giving cells 0 to 1.
    if (_vordering == VerticalFillOrder::TOP_DOWN)
        offset.y += _viewSize.height / scaleY;
    std::int64_t startIdx = indexFromOffset(offset);
    // Past the end of the list, the last cell stands in.
    if (startIdx == -1)
        startIdx = count - 1;
    if (_vordering == VerticalFillOrder::TOP_DOWN)
        offset.y -= _viewSize.height / scaleY;
    else
        offset.y += _viewSize.height / scaleY;
    offset.x += _viewSize.width / scaleX;
    std::int64_t endIdx = indexFromOffset(offset);
    if (endIdx == -1)
        endIdx = count - 1;

    while (!_cellsUsed.empty() && _cellsUsed.front()->getIdx() < startIdx)
        moveCellOutOfSight(_cellsUsed.front());
    while (!_cellsUsed.empty() && _cellsUsed.back()->getIdx() <= maxIdx && _cellsUsed.back()->getIdx() > endIdx)
        moveCellOutOfSight(_cellsUsed.back());
    for (std::int64_t i = startIdx; i <= endIdx; ++i)
        if (_indices.count(i) == 0)
            updateCellAtIndex(i);
}

void TableView::releaseTouchedCell()
{
    TableViewCell* cell = _touchedCell;
    _touchedCell = nullptr; // forgotten before the delegate runs
    if (cell && _tableViewDelegate)
        _tableViewDelegate->tableCellReleased(this, cell);
}

bool TableView::onTouchBegan(Touch* touch, Event* event)
{
    // A hidden ancestor hides the table while its own flag stays true, so the whole chain is
    // asked.
    for (Node* node = this; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    const bool claimed = ScrollView::onTouchBegan(touch, event);
    // The base call has updated the touch list by now. A lone finger presses the cell under it;
    // otherwise a cell still pressed is let go.
    if (_touches.size() == 1) {
        const std::int64_t index = indexFromOffset(_container->convertTouchToNodeSpace(touch));
        _touchedCell = index == -1 ? nullptr : cellAtIndex(index);
        if (_touchedCell && _tableViewDelegate)
            _tableViewDelegate->tableCellPressed(this, _touchedCell);
    } else if (_touchedCell) {
        releaseTouchedCell();
    }
    return claimed;
}

void TableView::onTouchMoved(Touch* touch, Event* event)
{
    // Runs first because it decides whether the finger has moved far enough to count as a drag,
    // which ends the press.
    ScrollView::onTouchMoved(touch, event);
    if (_touchedCell && isTouchMoved())
        releaseTouchedCell();
}

void TableView::onTouchEnded(Touch* touch, Event* event)
{
    if (!isVisible()) {
        ScrollView::onTouchEnded(touch, event);
        return;
    }
    const KeepAlive keep(this); // the delegate may drop the table
    if (TableViewCell* cell = _touchedCell) {
        // The release handler may drop the cell, which is still needed for the tap.
        const KeepAlive keepCell(cell);
        Rect box = getBoundingBox();
        box.origin = _parent ? _parent->convertToWorldSpace(box.origin) : box.origin;
        const bool inside = touch && box.containsPoint(touch->getLocation());
        // Released in any case: a press that ends outside must not stay pressed.
        releaseTouchedCell();
        // Asked again, since the release handler may have cleared the delegate.
        if (inside && _tableViewDelegate)
            _tableViewDelegate->tableCellTapped(this, cell);
    }
    ScrollView::onTouchEnded(touch, event);
}

void TableView::onTouchCancelled(Touch* touch, Event* event)
{
    ScrollView::onTouchCancelled(touch, event);
    releaseTouchedCell();
}

} // namespace ge::extension
