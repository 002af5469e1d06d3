#pragma once
// A scroll view whose widget children are an ordered list of items in one
// line, with a gravity across it and a margin between items. It clones a
// template item, inserts and removes by index, reports the pressed item,
// finds the item nearest to a point and settles magnetically on release.
#include <cstdint>
#include <functional>

#include "engine/widgets/ListIndexCall.h"
#include "engine/widgets/ScrollView.h"

namespace ge {
namespace ui {

class ListView : public ScrollView {
public:
    enum class Gravity : std::int32_t {
        LEFT = 0,
        RIGHT = 1,
        CENTER_HORIZONTAL = 2,
        TOP = 3,
        BOTTOM = 4,
        CENTER_VERTICAL = 5
    };
    enum class EventType : std::int32_t {
        SELECTION_BEGAN = 0,
        SELECTION_ENDED = 1
    };
    enum class MagneticType : std::int32_t {
        NONE = 0,
        CENTER = 1,
        ENDS = 2,
        LEFT = 3,
        RIGHT = 4,
        TOP = 5,
        BOTTOM = 6
    };
    using ListViewCallback = std::function<void(Ref*, EventType)>;

    static ListView* create();
    static Ref* createInstance();
    ~ListView() override;

    std::string getDescription() const override { return "ListView"; }

    void setItemModel(Widget* model);
    Widget* getItemModel() const { return _model; }
    void pushBackDefaultItem();
    void insertDefaultItem(std::int64_t index);
    void pushBackCustomItem(Widget* item);
    // False for an index outside 0 ... item count, or an item with a parent.
    bool insertCustomItem(Widget* item, std::int64_t index);
    // The calls that take an index (insert, remove, get, select, jump and
    // scroll to an item) do nothing, or give null, for an index with no item;
    // such an index is said once for each side of the range.
    void removeLastItem();
    void removeItem(std::int64_t index);
    void removeAllItems();
    Widget* getItem(std::int64_t index) const;
    // A script's index that the calls above cannot take as a whole number
    // (NaN, or one past what any list holds) is refused as an index with no
    // item is, and named as the script gave it; `call` is the call's name.
    void refuseScriptIndex(ListIndexCall call, double index) const;
    const Vector<Widget*>& getItems() const { return _items; }
    std::int64_t getIndex(Widget* item) const;

    void setGravity(Gravity gravity);
    Gravity getGravity() const { return _gravity; }
    void setItemsMargin(float margin);
    float getItemsMargin() const { return _itemsMargin; }
    void setMagneticType(MagneticType type);
    MagneticType getMagneticType() const { return _magneticType; }
    void setMagneticAllowedOutOfBoundary(bool allowed) { _magneticAllowedOutOfBoundary = allowed; }
    bool getMagneticAllowedOutOfBoundary() const { return _magneticAllowedOutOfBoundary; }
    void setScrollDuration(float seconds);
    float getScrollDuration() const { return _scrollTime; }

    std::int64_t getCurSelectedIndex() const { return _curSelectedIndex; }
    void setCurSelectedIndex(std::int64_t index);
    using ScrollView::addEventListener;
    void addEventListener(const ListViewCallback& callback) { _listViewCallback = callback; }

    Widget* getClosestItemToPosition(const Vec2& targetPosition, const Vec2& itemAnchorPoint) const;
    Widget* getClosestItemToPositionInCurrentView(const Vec2& positionRatioInView, const Vec2& itemAnchorPoint) const;
    Widget* getCenterItemInCurrentView() const;
    Widget* getLeftmostItemInCurrentView() const;
    Widget* getRightmostItemInCurrentView() const;
    Widget* getTopmostItemInCurrentView() const;
    Widget* getBottommostItemInCurrentView() const;

    void jumpToItem(std::int64_t index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(std::int64_t index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(std::int64_t index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint, float seconds);

    void jumpToBottom() override;
    void jumpToTop() override;
    void jumpToLeft() override;
    void jumpToRight() override;
    void jumpToTopLeft() override;
    void jumpToTopRight() override;
    void jumpToBottomLeft() override;
    void jumpToBottomRight() override;
    void jumpToPercentVertical(float percent) override;
    void jumpToPercentHorizontal(float percent) override;
    void jumpToPercentBothDirection(const Vec2& percent) override;

    void setDirection(Direction direction) override;
    void requestDoLayout() override;
    void doLayout() override;
    bool isListDirty() const { return _refreshViewDirty; }

    using ScrollView::addChild;
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;

    bool init() override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;
    Vec2 getOverscroll(const Vec2& addition) override;

protected:
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;
    ListView();

    virtual void onItemsChanged();
    // Takes the item off the list, keeping the selection on the same item.
    void forgetItem(Widget* item);
    std::int64_t itemCount() const { return static_cast<std::int64_t>(_items.size()); }
    // "ListView 'name'" or "PageView (no name)": how the log names this list.
    std::string describe() const;
    // Whether the call (one that takes an index) has an item at the index,
    // or may insert there; otherwise says once, for each side of the range,
    // naming this list, the call, the index, the items and the outcome (what
    // the call does instead).
    bool isIndexIn(ListIndexCall call, std::int64_t index) const;
    void sayIndexOutside(ListIndexCall call, const std::string& index, const char* side) const;
    // The list's own roads to an item, which say nothing: an index they make
    // may be out of range on purpose (no pages yet, the last of none).
    Widget* itemAt(std::int64_t index) const;
    bool insertItemAt(Widget* item, std::int64_t index);
    void removeItemAt(std::int64_t index);
    void jumpToItemAt(std::int64_t index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItemAt(std::int64_t index, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                        float seconds);
    // False, said once naming this list, the call and the item, for an item
    // that already has a parent (added twice, or held elsewhere).
    bool isFreeToAdd(Node* item, const char* call) const;
    virtual void applyItemLayoutParameter(Widget* item);

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;
    void cloneChildrenFrom(Widget* model) override;
    void startFling(const Vec2& delta, const Vec2& initialVelocity) override;
    void endPress(Touch* touch) override;

    static Vec2 anchorPointOfMagneticType(MagneticType type);
    Vec2 itemAnchorPosition(Widget* item, const Vec2& anchor) const;
    Vec2 itemDestination(const Vec2& positionRatioInView, Widget* item, const Vec2& anchor) const;
    void settleMagnetically();
    void selectedItemEvent(TouchEventType event);
    void appendItem(Node* child);

    Widget* _model = nullptr; // retained
    Vector<Widget*> _items;
    Gravity _gravity = Gravity::CENTER_VERTICAL;
    MagneticType _magneticType = MagneticType::NONE;
    bool _magneticAllowedOutOfBoundary = true;
    float _itemsMargin = 0.0f;
    float _scrollTime = 1.0f;
    std::int64_t _curSelectedIndex = -1;
    bool _refreshViewDirty = true;
    ListViewCallback _listViewCallback;
};

} // namespace ui
} // namespace ge
