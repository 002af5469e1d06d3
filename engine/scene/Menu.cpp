/*
 * Follows one touch at a time over a set of items and places those items around the menu's origin.
 * A touch that begins on an item moves the menu from WAITING to TRACKING_TOUCH and retains the
 * camera; moves change the selected item, and the end or a cancel returns to WAITING. The selected
 * item is not retained, so removing children clears it, and callbacks run under KeepAlive guards.
 * The align methods walk the children in order, first adding up sizes and then setting positions.
 */
#include "engine/scene/Menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/MenuItem.h"

namespace ge {

namespace {

constexpr float kDefaultPadding = 5;
// A whole number because the grid sums heights as integers; a row 30.7 high counts as 30.
constexpr int kColumnPadding = 5;

// Folds a height or width into the running maximum; a value that is not a
// number leaves it unchanged.
unsigned int fold(unsigned int current, float value)
{
    // Converting NaN to an unsigned integer is undefined in C++, so it has to be caught before the
    // cast.
    if (std::isnan(value))
        return current;
    return std::max(current, static_cast<unsigned int>(value));
}

} // namespace

Menu* Menu::create()
{
    return createWithArray(Vector<MenuItem*>());
}

Menu* Menu::create(std::initializer_list<MenuItem*> items)
{
    Vector<MenuItem*> list;
    for (MenuItem* item : items) {
        // The first null ends the list: {a, nullptr, b} makes a menu with a alone.
        if (!item)
            break;
        list.pushBack(item);
    }
    return createWithArray(list);
}

Menu* Menu::createWithArray(const Vector<MenuItem*>& items)
{
    return createNode<Menu>([&](Menu* menu) { return menu->initWithArray(items); });
}

bool Menu::init()
{
    return initWithArray(Vector<MenuItem*>());
}

bool Menu::initWithArray(const Vector<MenuItem*>& items)
{
    if (!Layer::init())
        return false;
    _enabled = true;
    const Size win = Director::getInstance()->getWinSize();
    // With the anchor ignored, the position names the menu's lower left corner. Putting that
    // corner at half the window size makes child position (0, 0) the window centre, which the
    // align methods rely on.
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(win);
    setPosition(win.width / 2, win.height / 2);
    int z = 0;
    // Rising z values keep the children in list order, the order in which the align methods place
    // them.
    for (MenuItem* item : items)
        addChild(item, z++);
    _selectedItem = nullptr;
    _state = State::WAITING;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // The lambdas call the virtual handlers, so a subclass that overrides onTouchBegan and the
    // others is reached without a listener of its own.
    listener->touchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener->touchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener->touchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener->touchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    // Without a dispatcher the menu still initialises, but gets no touches through this listener.
    if (_eventDispatcher)
        _eventDispatcher->addNodeOwnListener(listener, this);
    return true;
}

std::string Menu::getDescription() const
{
    char text[48];
    std::snprintf(text, sizeof text, "<Menu | Tag = %d>", _tag);
    return text;
}

Menu::~Menu()
{
    holdCamera(nullptr);
}

void Menu::holdCamera(const Camera* camera)
{
    // The visiting camera is handed out read-only; holding a reference does
    // not change it.
    assignRetained(_selectedWithCamera, const_cast<Camera*>(camera));
}

void Menu::doRemoveChild(Node* child, bool cleanup)
{
    // Must come before the base call, which may drop the last reference to the child. The state
    // stays as it is: a later move can select another item, and an end that finds none activates
    // nothing.
    if (child == _selectedItem)
        _selectedItem = nullptr;
    Layer::doRemoveChild(child, cleanup);
}

void Menu::doRemoveAllChildren(bool cleanup)
{
    _selectedItem = nullptr; // it leaves with the others
    Layer::doRemoveAllChildren(cleanup);
}

void Menu::onExit()
{
    // Leaving in mid-touch has to reset the state here, or onTouchBegan would refuse every touch
    // after the menu comes back. The fields are cleared before unselected() runs, because that
    // call may reach back into the menu.
    if (_state == State::TRACKING_TOUCH) {
        MenuItem* item = _selectedItem;
        const KeepAlive keepItem(item);
        _selectedItem = nullptr;
        _state = State::WAITING;
        holdCamera(nullptr);
        if (item)
            item->unselected();
    }
    Layer::onExit();
}

MenuItem* Menu::getItemForTouch(Touch* touch, const Camera* camera)
{
    if (!touch) // scripts may pass nil: no touch, no item
        return nullptr;
    const Vec2 location = touch->getLocation();
    for (Node* child : _children) {
        // Children that are not menu items cannot be hit, though the align methods still place
        // them.
        auto* item = dynamic_cast<MenuItem*>(child);
        if (!item || !item->isVisible() || !item->isEnabled())
            continue;
        // The rectangle is in the item's own space; the world-to-node matrix brings the touch into
        // it, so the item's position, scale and rotation need no handling here.
        const Rect rect(0, 0, item->getContentSize().width, item->getContentSize().height);
        if (screenPointHitsRect(location, camera, item->getWorldToNodeTransform(), rect, nullptr))
            return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*)
{
    const Camera* camera = Camera::getVisitingCamera();
    // A second finger is refused while the first is tracked, because the state is no longer
    // WAITING.
    if (_state != State::WAITING || !_visible || !camera || !_enabled)
        return false;
    // The menu's own visible flag says nothing about its ancestors, so a hidden parent has to be
    // looked for up the whole chain.
    for (const Node* parent = getParent(); parent; parent = parent->getParent())
        if (!parent->isVisible())
            return false;
    _selectedItem = getItemForTouch(touch, camera);
    if (!_selectedItem)
        return false;
    holdCamera(camera);
    _state = State::TRACKING_TOUCH;
    _selectedItem->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*)
{
    // Tests with the camera kept from the start of the touch, not the one visiting now, so the
    // whole touch is judged through the same view.
    MenuItem* current = getItemForTouch(touch, _selectedWithCamera);
    // Also covers a finger that stays off every item, where both are null; selected() and
    // unselected() run only on a change.
    if (current == _selectedItem)
        return;
    MenuItem* previous = _selectedItem;
    _selectedItem = current;
    // The item callbacks below may change the menu or drop either item: the
    // state is already set, and the menu and both items live until the end.
    const KeepAlive keepMenu(this), keepPrevious(previous), keepCurrent(current);
    if (previous)
        previous->unselected();
    // The call to unselected() may have removed the current item, and doRemoveChild then cleared
    // _selectedItem. Comparing again keeps a removed item from being highlighted.
    if (current && current == _selectedItem)
        current->selected();
}

void Menu::onTouchEnded(Touch*, Event*)
{
    // The item's callback may remove the menu (or the item) from the scene:
    // both stay alive until this call is done, and the menu is waiting again
    // before the callback runs.
    const KeepAlive keepMenu(this);
    MenuItem* item = _selectedItem;
    const KeepAlive keepItem(item);
    _state = State::WAITING;
    holdCamera(nullptr);
    // Null when the finger lifts away from every item: the touch ends and nothing is activated.
    if (item) {
        item->unselected();
        item->activate();
    }
}

// Ends the touch like onTouchEnded but without activate(), so a cancelled touch never triggers the
// item.
void Menu::onTouchCancelled(Touch*, Event*)
{
    const KeepAlive keepMenu(this);
    MenuItem* item = _selectedItem;
    const KeepAlive keepItem(item);
    _state = State::WAITING;
    holdCamera(nullptr);
    if (item)
        item->unselected();
}

// ---------------------------------------------------------------- layouts

void Menu::alignItemsVertically()
{
    alignItemsVerticallyWithPadding(kDefaultPadding);
}

void Menu::alignItemsHorizontally()
{
    alignItemsHorizontallyWithPadding(kDefaultPadding);
}

// Starting at -padding leaves one gap fewer than there are items. For heights 20 and 30 with
// padding 5 the total is 55, so y starts at 27.5 and the items go to 17.5 and -12.5.
void Menu::alignItemsVerticallyWithPadding(float padding)
{
    float height = -padding;
    for (Node* child : _children)
        height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height / 2.0f;
    for (Node* child : _children) {
        const float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(0, y - h / 2.0f);
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontallyWithPadding(float padding)
{
    float width = -padding;
    for (Node* child : _children)
        width += child->getContentSize().width * child->getScaleX() + padding;
    // Starts at the left edge and runs right: widths 20 and 30 with padding 5 put the items at
    // -17.5 and 12.5.
    float x = -width / 2.0f;
    for (Node* child : _children) {
        const float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + w / 2.0f, 0);
        x += w + padding;
    }
}

// Guards both grid layouts, which index the counts without a bounds check. Counts of at least 1
// that add up to the number of children mean the index never passes the end while a child is left.
// An empty list passes for an empty menu.
bool Menu::countsFit(const ValueVector& counts, const char* what) const
{
    long long total = 0;
    for (const Value& value : counts) {
        const int n = value.asInt();
        if (n <= 0) {
            log("Menu: %s counts must be positive (got %d); items not moved", what, n);
            return false;
        }
        total += n;
    }
    if (total != static_cast<long long>(_children.size())) {
        log("Menu: %s counts add up to %lld, the menu has %d items; items not moved", what, total,
            static_cast<int>(_children.size()));
        return false;
    }
    return true;
}

// The first pass finds the total height, the second places the items. With rows {2, 1}, items 40
// high and a window 600 wide, the height is 85 and y starts at 42. The first row has a step of 200
// and lands at x -100 and 100, y 22; the second has a step of 300 and lands at x 0, y -23.
void Menu::alignItemsInColumnsWithArray(const ValueVector& rows)
{
    if (!countsFit(rows, "row"))
        return;
    int height = -kColumnPadding;
    std::size_t row = 0;
    unsigned int rowHeight = 0;
    int columnsOccupied = 0;
    for (Node* child : _children) {
        const int rowColumns = rows[row].asInt();
        rowHeight = fold(rowHeight, child->getContentSize().height);
        if (++columnsOccupied >= rowColumns) {
            height += static_cast<int>(rowHeight) + kColumnPadding;
            columnsOccupied = 0;
            rowHeight = 0;
            ++row;
        }
    }

    // columnsOccupied needs no reset: the counts match the children exactly, so the first pass
    // ended on a full row and left it at 0.
    const Size win = Director::getInstance()->getWinSize();
    row = 0;
    rowHeight = 0;
    int rowColumns = 0;
    float w = 0, x = 0, y = static_cast<float>(height / 2);
    for (Node* child : _children) {
        // Zero marks the start of a row; no real count can be mistaken for it, as countsFit()
        // accepts only positive ones.
        if (rowColumns == 0) {
            rowColumns = rows[row].asInt();
            w = win.width / (1 + rowColumns);
            x = w;
        }
        rowHeight = fold(rowHeight, child->getContentSize().height);
        child->setPosition(x - win.width / 2, y - child->getContentSize().height / 2);
        x += w;
        if (++columnsOccupied >= rowColumns) {
            y -= static_cast<float>(rowHeight + kColumnPadding);
            columnsOccupied = 0;
            rowColumns = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

void Menu::alignItemsInRowsWithArray(const ValueVector& columns)
{
    if (!countsFit(columns, "column"))
        return;
    std::vector<int> columnWidths, columnHeights;
    int width = -10, columnHeight = -5;
    std::size_t column = 0;
    unsigned int columnWidth = 0;
    int rowsOccupied = 0;
    for (Node* child : _children) {
        const int columnRows = columns[column].asInt();
        columnWidth = fold(columnWidth, child->getContentSize().width);
        columnHeight += static_cast<int>(child->getContentSize().height + 5);
        if (++rowsOccupied >= columnRows) {
            // Width and height are kept per column because the second pass needs them before it
            // places the column's first item.
            columnWidths.push_back(static_cast<int>(columnWidth));
            columnHeights.push_back(columnHeight);
            width += static_cast<int>(columnWidth) + 10;
            rowsOccupied = 0;
            columnWidth = 0;
            columnHeight = -5;
            ++column;
        }
    }

    const Size win = Director::getInstance()->getWinSize();
    column = 0;
    columnWidth = 0;
    int columnRows = 0;
    float x = static_cast<float>(-width / 2), y = 0;
    for (Node* child : _children) {
        if (columnRows == 0) {
            columnRows = columns[column].asInt();
            y = static_cast<float>(columnHeights[column]);
        }
        columnWidth = fold(columnWidth, child->getContentSize().width);
        // Half the column's width is added for each item, so narrow and wide ones share a line: in
        // a column 100 wide all sit at x + 50.
        child->setPosition(x + static_cast<float>(columnWidths[column] / 2), y - win.height / 2);
        y -= child->getContentSize().height + 10;
        if (++rowsOccupied >= columnRows) {
            x += static_cast<float>(columnWidth + 5);
            rowsOccupied = 0;
            columnRows = 0;
            columnWidth = 0;
            ++column;
        }
    }
}

} // namespace ge
