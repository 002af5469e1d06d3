/*
 * Shows one of several stacked containers at a time, chosen by a row or column of header buttons
 * along one side. A header reports its change through the callback insertTab gave it, and
 * onTabSelectionChanged then puts the old tab back, brings the new one forward and tells the
 * listener. _tabItems pairs each header with its container in display order, and _selectedItem is
 * one of those headers or null. Headers point back to the control without owning it, so these
 * links must be cut when a tab or the control goes. Positions follow from the dock side, the
 * header size and the index.
 */
#include "engine/widgets/TabControl.h"

#include "engine/scene/CreateNode.h"
#include "engine/text/Label.h"
#include "engine/widgets/Layout.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/WholeNumber.h"

namespace ge {
namespace ui {

namespace {

constexpr int kHeaderImageZ = -2;
constexpr int kTitleZ = -1;
constexpr int kRendererTag = -1;
// The selected header lies above its neighbours, which it may overlap when zoomed, and the
// containers lie below all headers.
constexpr int kSelectedHeaderZ = -1;
constexpr int kHeaderZ = -2;
constexpr int kContainerZ = -3;

} // namespace

// ---------------------------------------------------------------- header

TabHeader* TabHeader::create()
{
    return create("", "", "", "", "", "");
}

TabHeader* TabHeader::create(const std::string& titleStr, const std::string& backGround, const std::string& cross,
                             TextureResType texType)
{
    return create(titleStr, backGround, "", cross, "", "", texType);
}

TabHeader* TabHeader::create(const std::string& titleStr, const std::string& backGround,
                             const std::string& backGroundSelected, const std::string& cross,
                             const std::string& backGroundDisabled, const std::string& frontCrossDisabled,
                             TextureResType texType)
{
    return initAndAutorelease(new (std::nothrow) TabHeader(), [&](TabHeader* h) {
        if (!h->init(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType))
            return false;
        // init has to come first, as it makes the renderers used here. A new header starts
        // unselected, so its cross is hidden.
        h->getRendererFrontCross()->setVisible(false);
        h->setTitleText(titleStr);
        // The same anchor headerAnchor gives for a top dock; insertTab sets it again for the dock
        // in use.
        h->setAnchorPoint(Vec2(0.5f, 0.0f));
        return true;
    });
}

void TabHeader::initRenderer()
{
    createImageRenderers(kHeaderImageZ);
    _tabLabelRender = Label::create();
    addProtectedChild(_tabLabelRender, kTitleZ, kRendererTag);
}

void TabHeader::onSizeChanged()
{
    AbstractCheckButton::onSizeChanged();
    _tabLabelRender->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void TabHeader::refreshTitleSize()
{
    // The qualified call goes past overrides of setContentSize, and onSizeChanged is then called
    // directly so the label is centred for its new text or font.
    Node::setContentSize(_customSize);
    onSizeChanged();
}

void TabHeader::setTitleText(const std::string& text)
{
    if (text == getTitleText())
        return;
    _tabLabelRender->setString(text);
    refreshTitleSize();
}

std::string TabHeader::getTitleText() const
{
    // The label does not exist before initRenderer has run, so the getters answer with an empty
    // text or white until then.
    return _tabLabelRender ? _tabLabelRender->getString() : std::string();
}

void TabHeader::setTitleColor(const Color4B& color)
{
    _tabLabelRender->setTextColor(color);
}

Color4B TabHeader::getTitleColor() const
{
    return _tabLabelRender ? _tabLabelRender->getTextColor() : Color4B::WHITE;
}

void TabHeader::setTitleFontSize(float size)
{
    // Stored even when applying it reports no change, since setTitleFontName passes this size on
    // with the next font.
    _tabLabelFontSize = size;
    if (applyTitleFontSize(_tabLabelRender, size, _fontType, _fontName))
        refreshTitleSize();
}

void TabHeader::setTitleFontName(const std::string& fontName)
{
    // The font kind may change with the name, so the returned kind replaces the old one for later
    // size changes.
    _fontType = applyTitleFontName(_tabLabelRender, fontName, _tabLabelFontSize, _fontType);
    _fontName = fontName;
    refreshTitleSize();
}

std::string TabHeader::getTitleFontName() const
{
    return titleFontName(_tabLabelRender, _fontType);
}

int TabHeader::getIndexInTabControl() const
{
    return _tabView ? _tabView->indexOfTabHeader(this) : -1;
}

void TabHeader::fireReleaseEvent()
{
    fireReleaseSelecting();
}

void TabHeader::fireSelectChanged(bool selected)
{
    if (!_tabView)
        return; // a header outside a tab control reports nothing
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    // Looked up at the moment of the event, because tabs inserted or removed earlier may have
    // shifted this header.
    const int index = _tabView->indexOfTabHeader(this);
    const EventType type = selected ? EventType::SELECTED : EventType::UNSELECTED;
    if (_tabSelectedEvent && index >= 0) {
        // The callback may lead to removeTab, and releaseHeader would then empty _tabSelectedEvent
        // while it is running; the local copy keeps the function object alive.
        const TabHeaderCallback callback = _tabSelectedEvent;
        callback(index, type);
    }
    if (_ccEventCallback) {
        const StudioEventCallback callback = _ccEventCallback;
        callback(this, static_cast<int>(type));
    }
}

Widget* TabHeader::createCloneInstance()
{
    return create();
}

void TabHeader::copyOwnProperties(Widget* widget)
{
    AbstractCheckButton::copyOwnProperties(widget);
    if (auto* model = dynamic_cast<TabHeader*>(widget)) {
        _fontType = model->_fontType;
        _fontName = model->_fontName;
        _tabLabelFontSize = model->_tabLabelFontSize;
        // _tabView is not copied, so fireSelectChanged leaves this callback unused in the clone
        // until insertTab sets the link and puts a callback of the new control in its place.
        _tabSelectedEvent = model->_tabSelectedEvent;
    }
}

// ---------------------------------------------------------------- control

TabControl::TabControl()
{
    _contentSize = Size(200, 200);
}

TabControl::~TabControl()
{
    // A header held elsewhere can outlive the control, and its callback captured this as a plain
    // pointer, so both links are cut before the control is gone.
    for (const TabItem& item : _tabItems)
        releaseHeader(item.header);
}

TabControl* TabControl::create()
{
    return initAndAutorelease(new (std::nothrow) TabControl(), [](TabControl* t) { return t->init(); });
}

void TabControl::releaseHeader(TabHeader* header)
{
    header->_tabSelectedEvent = nullptr;
    header->_tabView = nullptr;
}

TabHeader* TabControl::getTabHeader(int index) const
{
    // Out-of-range indices give null instead of failing, which lets onTabSelectionChanged take -1
    // as "no tab".
    return index >= 0 && index < getTabCount() ? _tabItems[static_cast<std::size_t>(index)].header : nullptr;
}

Layout* TabControl::getTabContainer(int index) const
{
    return index >= 0 && index < getTabCount() ? _tabItems[static_cast<std::size_t>(index)].container : nullptr;
}

// Gives -1 for null too, as insertTab never stores a null header; activateTab and deactivateTab
// rely on this when nothing is selected.
int TabControl::indexOfTabHeader(const TabHeader* header) const
{
    for (std::size_t i = 0; i < _tabItems.size(); ++i)
        if (_tabItems[i].header == header)
            return static_cast<int>(i);
    return -1;
}

// An index equal to the tab count appends. The tab is recorded only after both parts are children
// of the control, because adding them can run handlers that change things.
void TabControl::insertTab(int index, TabHeader* header, Layout* container)
{
    // Negative or past-the-end indices, and missing parts, insert nothing;
    // nor do parts that already belong elsewhere, which this control could
    // neither show nor keep.
    if (index < 0 || index > getTabCount() || !header || !container || indexOfTabHeader(header) >= 0 ||
        header->getParent() || container->getParent())
        return;
    const KeepAlive keep(this); // the parts' enter handlers and the selection callback run scripts
    addProtectedChild(container, kContainerZ, kRendererTag);
    addProtectedChild(header, kHeaderZ, kRendererTag);
    // A part that holds this control is refused (it would close a loop), and
    // a handler may take a part away again: a tab is kept only whole, and a
    // part taken alone goes back as it came.
    if (container->getParent() != this || header->getParent() != this) {
        for (Node* part : {static_cast<Node*>(container), static_cast<Node*>(header)})
            if (part->getParent() == this)
                removeProtectedChild(part, false);
        log("TabControl::insertTab: a part was refused; no tab inserted");
        return;
    }
    _tabItems.insert(_tabItems.begin() + index, TabItem{header, container});
    // The link and the callback are in place before the selection below, so the header can already
    // report through this control.
    header->_tabView = this;
    header->_tabSelectedEvent = [this](int at, TabHeader::EventType event) { onTabSelectionChanged(at, event); };
    // The first tab is selected at once and reported to the listener; later ones start hidden and
    // leave the selection alone.
    if (getTabCount() == 1)
        onTabSelectionChanged(0, TabHeader::EventType::SELECTED);
    else
        deactivateTab(header);
    // The callback above may have removed the tab again.
    if (indexOfTabHeader(header) >= 0) {
        header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
        header->setAnchorPoint(headerAnchor());
        // The two flags mean opposite things: a header that ignores the given size follows its
        // texture. Equal values therefore mean the header is in the wrong mode and has to be
        // switched.
        if (header->isIgnoreContentAdaptWithSize() == _ignoreHeaderTextureSize)
            fitHeader(header);
        // Headers before the new one keep their slots, so placing starts at its index, looked up
        // again in case it moved.
        placeHeaders(indexOfTabHeader(header));
        // A zero size means the shared rectangle has not been worked out yet. Otherwise the new
        // container just takes the stored one, and the others need no change.
        if (_containerSize.equals(Size::ZERO)) {
            placeContainers();
        } else {
            container->setPosition(_containerPosition);
            container->setContentSize(_containerSize);
        }
    }
}

void TabControl::fitHeader(TabHeader* header)
{
    // Ignoring the texture size gives the header the control's header width and height; otherwise
    // it takes the size of its own texture. The images are refitted last, when the size is
    // settled.
    header->ignoreContentAdaptWithSize(!_ignoreHeaderTextureSize);
    if (_ignoreHeaderTextureSize)
        header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
    header->refitImages();
}

void TabControl::removeTab(int index)
{
    if (index < 0 || index >= getTabCount())
        return;
    const KeepAlive keep(this); // the parts' exit handlers may drop the control
    // Copied out, since the entry is erased before its two parts are taken from the control.
    const TabItem item = _tabItems[static_cast<std::size_t>(index)];
    // Removing the selected tab leaves nothing selected: no neighbour takes its place, and this
    // method does not call the listener.
    if (item.header == _selectedItem)
        _selectedItem = nullptr;
    _tabItems.erase(_tabItems.begin() + index);
    // Cut before the header leaves, so exit handlers can no longer reach the control through it.
    releaseHeader(item.header);
    removeProtectedChild(item.header, true);
    removeProtectedChild(item.container, true);
    // Later headers move up one slot: with four tabs, removing index 1 puts the old 2 and 3 into
    // slots 1 and 2.
    placeHeaders(index);
}

void TabControl::setSelectTab(int index)
{
    // Choosing the tab already selected runs through as well and calls the listener again. An
    // index outside the range clears the selection.
    onTabSelectionChanged(index, TabHeader::EventType::SELECTED);
}

void TabControl::setSelectTab(TabHeader* header)
{
    // Unlike the version with an index, this does nothing for the header already selected. A
    // header from elsewhere has index -1 and so clears the selection.
    if (!_selectedItem || header != _selectedItem)
        onTabSelectionChanged(indexOfTabHeader(header), TabHeader::EventType::SELECTED);
}

void TabControl::onTabSelectionChanged(int index, TabHeader::EventType event)
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (event == TabHeader::EventType::SELECTED) {
        // The old tab is put back first; in the other order, choosing the same tab again would end
        // with its container hidden.
        deactivateTab(_selectedItem);
        _selectedItem = getTabHeader(index);
        // Does nothing when the index named no tab and _selectedItem is null.
        activateTab(_selectedItem);
    } else if (_selectedItem && getTabHeader(index) == _selectedItem) {
        TabHeader* previous = _selectedItem;
        // Cleared before deactivateTab, so a further unselect report from that header would find
        // nothing selected and skip this branch.
        _selectedItem = nullptr;
        deactivateTab(previous);
    }
    if (_tabChangedCallback) {
        const TabControlCallback callback = _tabChangedCallback;
        // The index is read after the change. The listener is called even if an unselect came from
        // a header that was not the selected one.
        callback(getSelectedTabIndex(), EventType::SELECT_CHANGED);
    }
}

void TabControl::activateTab(TabHeader* header)
{
    const int index = indexOfTabHeader(header);
    if (index < 0)
        return;
    reorderProtectedChild(header, kSelectedHeaderZ);
    // The zoom is added to the normal scale: 0.1 shows the selected header at 1.1.
    header->setScale(1.0f + _currentHeaderZoom);
    header->setSelected(true);
    _tabItems[static_cast<std::size_t>(index)].container->setVisible(true);
}

void TabControl::deactivateTab(TabHeader* header)
{
    const int index = indexOfTabHeader(header);
    if (index < 0)
        return;
    reorderProtectedChild(header, kHeaderZ);
    header->setScale(1.0f);
    header->setSelected(false);
    _tabItems[static_cast<std::size_t>(index)].container->setVisible(false);
}

// The anchor lies on the header edge that touches the containers, so a zoomed header grows outward
// and sideways but not over the content.
Vec2 TabControl::headerAnchor() const
{
    switch (_headerDockPlace) {
    case Dock::LEFT: return Vec2(1.0f, 0.5f);
    case Dock::BOTTOM: return Vec2(0.5f, 1.0f);
    case Dock::RIGHT: return Vec2(0.0f, 0.5f);
    default: return Vec2(0.5f, 0.0f);
    }
}

// Places headers from fromIndex to the end; a negative start counts as 0. With a control of 200 by
// 200 and headers of 50 by 20, index 2 goes to (125, 180) at the top dock and to (50, 150) at the
// left one. Rows run from the left and columns from the top down.
void TabControl::placeHeaders(int fromIndex)
{
    const float w = static_cast<float>(_headerWidth);
    const float h = static_cast<float>(_headerHeight);
    const float cw = _contentSize.width;
    const float ch = _contentSize.height;
    for (int i = std::max(fromIndex, 0); i < getTabCount(); ++i) {
        Vec2 position;
        switch (_headerDockPlace) {
        case Dock::TOP: position = Vec2(w / 2 + w * i, ch - h); break;
        case Dock::LEFT: position = Vec2(w, ch - h / 2 - h * i); break;
        case Dock::BOTTOM: position = Vec2(w / 2 + w * i, h); break;
        case Dock::RIGHT: position = Vec2(cw - w, ch - h / 2 - h * i); break;
        default: position = Vec2(w / 2, ch - h); break;
        }
        _tabItems[static_cast<std::size_t>(i)].header->setPosition(position);
    }
}

// All containers share the rectangle the headers leave free, and it is stored for tabs inserted
// later. In a control of 200 by 200 with headers of 50 by 20, a top dock leaves 200 by 180 from
// (0, 0) and a left dock 150 by 200 from (50, 0).
void TabControl::placeContainers()
{
    const float w = static_cast<float>(_headerWidth);
    const float h = static_cast<float>(_headerHeight);
    const float cw = _contentSize.width;
    const float ch = _contentSize.height;
    switch (_headerDockPlace) {
    case Dock::TOP:
        _containerPosition = Vec2::ZERO;
        _containerSize = Size(cw, ch - h);
        break;
    case Dock::LEFT:
        _containerPosition = Vec2(w, 0);
        _containerSize = Size(cw - w, ch);
        break;
    case Dock::BOTTOM:
        _containerPosition = Vec2(0, h);
        _containerSize = Size(cw, ch - h);
        break;
    case Dock::RIGHT:
        _containerPosition = Vec2::ZERO;
        _containerSize = Size(cw - w, ch);
        break;
    default: break;
    }
    for (const TabItem& item : _tabItems) {
        item.container->setPosition(_containerPosition);
        item.container->setContentSize(_containerSize);
    }
}

void TabControl::setHeaderWidth(float width)
{
    _headerWidth = wholeNumber(width, _headerWidth);
    // In a row the width sets the spacing of the headers, while the containers' rectangle depends
    // on the height and stays.
    if (_headerDockPlace == Dock::TOP || _headerDockPlace == Dock::BOTTOM)
        placeHeaders(0);
    else
        placeContainers();
}

void TabControl::setHeaderHeight(float height)
{
    _headerHeight = wholeNumber(height, _headerHeight);
    // In a column the roles are swapped: the height sets the spacing and the width bounds the
    // containers.
    if (_headerDockPlace == Dock::LEFT || _headerDockPlace == Dock::RIGHT)
        placeHeaders(0);
    else
        placeContainers();
}

void TabControl::setHeaderDockPlace(Dock dockPlace)
{
    if (_headerDockPlace == dockPlace)
        return;
    _headerDockPlace = dockPlace;
    placeHeaders(0);
    placeContainers();
    // Positions are meant for the anchor of the same dock side, so the anchors have to change
    // along with them.
    for (const TabItem& item : _tabItems)
        item.header->setAnchorPoint(headerAnchor());
}

void TabControl::setHeaderSelectedZoom(float zoom)
{
    if (_currentHeaderZoom == zoom)
        return;
    _currentHeaderZoom = zoom;
    // Unselected headers stay at scale 1; they get the new zoom when activateTab selects them.
    if (_selectedItem)
        _selectedItem->setScale(1.0f + zoom);
}

void TabControl::ignoreHeadersTextureSize(bool ignore)
{
    if (_ignoreHeaderTextureSize == ignore)
        return;
    // Set before the loop, because fitHeader reads it.
    _ignoreHeaderTextureSize = ignore;
    for (const TabItem& item : _tabItems)
        fitHeader(item.header);
}

void TabControl::onSizeChanged()
{
    placeHeaders(0);
    placeContainers();
}

Widget* TabControl::createCloneInstance()
{
    return create();
}

void TabControl::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<TabControl*>(widget);
    if (!model)
        return;
    // Settings and the listener are taken over, but no tabs: a clone gets its own through
    // insertTab, as a header or container can have just one parent.
    _headerWidth = model->_headerWidth;
    _headerHeight = model->_headerHeight;
    _headerDockPlace = model->_headerDockPlace;
    _currentHeaderZoom = model->_currentHeaderZoom;
    _tabChangedCallback = model->_tabChangedCallback;
}

} // namespace ui
} // namespace ge
