/*
 * Adds page indexes and an optional indicator to the list and hooks into its press, move and
 * layout steps. The public page calls mostly forward to list operations, while the protected
 * overrides keep the indexes and dots up to date.
 */
#pragma once
// A list view whose items are pages as large as the view. It settles on
// whole pages: a slow drag on the page nearest the centre, a quick flick on
// the next or previous page; a page-turned event follows a settle that ends
// on another page than the gesture began on. It may show a row of dots.
#include <cstdint>
#include <functional>

#include "engine/widgets/ListView.h"
#include "engine/widgets/PageViewIndicator.h"

namespace ge {
namespace ui {

class PageView : public ListView {
public:
    enum class EventType : std::int32_t {
        TURNING = 0
    };
    using PageViewCallback = std::function<void(Ref*, EventType)>;

    static PageView* create();
    static Ref* createInstance();

    std::string getDescription() const override { return "PageView"; }

    // Goes straight to the list, with no index to check; the new dot comes from onItemsChanged.
    void addPage(Widget* page) { pushBackCustomItem(page); }
    void insertPage(Widget* page, std::int64_t index);
    void removePage(Widget* page);
    void removePageAtIndex(std::int64_t index);
    void removeAllPages() { removeAllItems(); }

    void setCurrentPageIndex(std::int64_t index);
    std::int64_t getCurrentPageIndex() const { return _currentPageIndex; }
    void scrollToPage(std::int64_t index);
    // Declaring this overload hides the inherited ones of the same name, so the using line after
    // it brings them back.
    void scrollToItem(std::int64_t index);
    using ListView::scrollToItem;
    void setAutoScrollStopEpsilon(float epsilon) { _autoScrollStopEpsilon = epsilon; }

    using ListView::addEventListener;
    void addEventListener(const PageViewCallback& callback);

    void setDirection(Direction direction) override;

    void setIndicatorEnabled(bool enabled);
    bool getIndicatorEnabled() const { return _indicator != nullptr; }
    // Null while the indicator is disabled.
    PageViewIndicator* getIndicator() const { return _indicator; }
    void setIndicatorPositionAsAnchorPoint(const Vec2& anchor);
    const Vec2& getIndicatorPositionAsAnchorPoint() const { return _indicatorPositionAsAnchorPoint; }
    void setIndicatorPosition(const Vec2& position);
    Vec2 getIndicatorPosition() const;
    void setIndicatorSpaceBetweenIndexNodes(float space);
    float getIndicatorSpaceBetweenIndexNodes() const;
    void setIndicatorSelectedIndexColor(const Color3B& color);
    Color3B getIndicatorSelectedIndexColor() const;
    void setIndicatorIndexNodesColor(const Color3B& color);
    Color3B getIndicatorIndexNodesColor() const;
    void setIndicatorIndexNodesScale(float scale);
    float getIndicatorIndexNodesScale() const;
    void setIndicatorIndexNodesTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);

    bool init() override;
    void doLayout() override;

protected:
    PageView() = default;

    void onItemsChanged() override;
    void applyItemLayoutParameter(Widget* item) override;
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;
    void moveContainerBy(const Vec2& delta, bool allowBounceBack) override;
    void beginPress(Touch* touch) override;
    void endPress(Touch* touch) override;
    // Hands the base class this view's own threshold in place of its default.
    float getAutoScrollStopEpsilon() const override { return _autoScrollStopEpsilon; }

private:
    void refreshIndicatorPosition();
    void sendPageTurned();
    std::int64_t centreItemIndex() const;

    // Null means disabled; there is no separate flag to keep in step.
    Retained<PageViewIndicator> _indicator;
    // Share of the view's width and height, not points. It is kept without an indicator and used
    // when one is created.
    Vec2 _indicatorPositionAsAnchorPoint{0.5f, 0.1f};
    // Page last found at the centre, or the target a flick has just chosen. It is -1 until a move
    // or press sets it.
    std::int64_t _currentPageIndex = -1;
    PageViewCallback _pageViewEventCallback;
    float _autoScrollStopEpsilon = 0.001f;
    // Page on which the gesture began. Scrolling does not change it, so it can be compared with
    // _currentPageIndex at the end.
    std::int64_t _previousPageIndex = -1;
    // True from the first press until a page turn is sent, not merely while a finger is down.
    bool _isTouchBegin = false;
};

} // namespace ui
} // namespace ge
