/*
 * Pairs checkable header buttons with layout containers and keeps track of which pair is selected.
 * The control stores both halves of a tab in one vector, so a tab's index is its position there.
 * The selection is remembered as a weak handle to a header rather than as a number. Each header
 * points back at its control through a plain pointer, and the two classes are friends so that a
 * header can reach the control's private selection handling and the control can set up the
 * header's private fields.
 */
#pragma once
// Tabs: a row or column of headers along one edge of the control and, beside
// them, the container of the selected tab.
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/Retained.h"
#include "engine/widgets/AbstractCheckButton.h"
#include "engine/widgets/TitleFont.h"

namespace ge {

class Label;

namespace ui {

class Layout;
class TabControl;

class TabHeader : public AbstractCheckButton {
public:
    enum class EventType : std::int32_t {
        SELECTED = 0,
        UNSELECTED = 1
    };
    using TabHeaderCallback = std::function<void(int, EventType)>;

    static TabHeader* create();
    static TabHeader* create(const std::string& titleStr, const std::string& backGround, const std::string& cross,
                             TextureResType texType = TextureResType::LOCAL);
    static TabHeader* create(const std::string& titleStr, const std::string& backGround,
                             const std::string& backGroundSelected, const std::string& cross,
                             const std::string& backGroundDisabled, const std::string& frontCrossDisabled,
                             TextureResType texType = TextureResType::LOCAL);

    // Handed out without giving up ownership; the header still holds the label.
    Label* getTitleRenderer() const { return _tabLabelRender; }
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleColor(const Color4B& color);
    Color4B getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return _tabLabelFontSize; }
    void setTitleFontName(const std::string& fontName);
    std::string getTitleFontName() const;
    int getIndexInTabControl() const;

protected:
    // Not public, so outside callers get their headers from create().
    TabHeader() = default;

    void onSizeChanged() override;
    void initRenderer() override;
    void fireReleaseEvent() override;
    void fireSelectChanged(bool selected) override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    friend class TabControl;

    // Size follows the custom size after the label changed.
    void refreshTitleSize();

    Retained<Label> _tabLabelRender;
    float _tabLabelFontSize = 12.0f;
    TabControl* _tabView = nullptr; // the control clears it when it lets the header go
    // No setter exists for this: only the header itself and its friend TabControl can assign it.
    TabHeaderCallback _tabSelectedEvent;
    TitleFontKind _fontType = TitleFontKind::SYSTEM_FONT;
    std::string _fontName; // the last font named, taken again with the next size
};

class TabControl : public Widget {
public:
    // The values are spelled out and the width is fixed, so a number stored for a dock place keeps
    // its meaning if the entries are reordered.
    enum class Dock : std::int32_t {
        TOP = 0,
        LEFT = 1,
        BOTTOM = 2,
        RIGHT = 3
    };
    enum class EventType : std::int32_t {
        SELECT_CHANGED = 0
    };
    using TabControlCallback = std::function<void(int, EventType)>;

    static TabControl* create();
    ~TabControl() override;

    void insertTab(int index, TabHeader* header, Layout* container);
    void removeTab(int index);
    int getTabCount() const { return static_cast<int>(_tabItems.size()); }
    TabHeader* getTabHeader(int index) const;
    Layout* getTabContainer(int index) const;
    int indexOfTabHeader(const TabHeader* header) const;

    void setSelectTab(int index);
    void setSelectTab(TabHeader* header);
    // Looked up from the header on each call, so no stored number has to be corrected when tabs
    // shift: with the header at position 2 selected, a tab inserted in front of it makes the
    // answer 3. Without a selection the answer is -1.
    int getSelectedTabIndex() const { return _selectedItem ? indexOfTabHeader(_selectedItem) : -1; }

    void setHeaderWidth(float width);
    // The field is an int although the setter takes a float, so a width such as 50.5 cannot be
    // read back with its fraction. The height works the same way.
    float getHeaderWidth() const { return static_cast<float>(_headerWidth); }
    void setHeaderHeight(float height);
    float getHeaderHeight() const { return static_cast<float>(_headerHeight); }
    void setHeaderDockPlace(Dock dockPlace);
    Dock getHeaderDockPlace() const { return _headerDockPlace; }
    void setHeaderSelectedZoom(float zoom);
    float getHeaderSelectedZoom() const { return _currentHeaderZoom; }
    void ignoreHeadersTextureSize(bool ignore);
    bool isIgnoreHeadersTextureSize() const { return _ignoreHeaderTextureSize; }

    // There is room for one listener: a second call replaces the first, and an empty function
    // removes it.
    void setTabChangedEventListener(const TabControlCallback& callback) { _tabChangedCallback = callback; }

protected:
    TabControl();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    friend class TabHeader;
    // Header and container sit in one record so that an insertion or removal in the vector cannot
    // put them out of step.
    struct TabItem {
        Retained<TabHeader> header;
        Retained<Layout> container;
    };

    void onTabSelectionChanged(int index, TabHeader::EventType event);
    void activateTab(TabHeader* header);
    void deactivateTab(TabHeader* header);
    void placeHeaders(int fromIndex);
    void placeContainers();
    void fitHeader(TabHeader* header);
    Vec2 headerAnchor() const;
    void releaseHeader(TabHeader* header);

    TabControlCallback _tabChangedCallback;
    WeakHandle<TabHeader> _selectedItem; // one of the items' headers, or null
    int _headerHeight = 20;
    int _headerWidth = 50;
    Dock _headerDockPlace = Dock::TOP;
    Vec2 _containerPosition;
    Size _containerSize;
    float _currentHeaderZoom = 0.1f;
    bool _ignoreHeaderTextureSize = true;
    std::vector<TabItem> _tabItems;
};

} // namespace ui
} // namespace ge
