/*
 * Holds the per-axis settings a layout pass needs: an edge, two margins, a percent position, a
 * percent size and a stretch flag for each of width and height. Position, anchor and size have no
 * field here, so their accessors cannot answer from a copy kept in the component. The inline
 * setters for margins and for the active and percent-only flags just write a field, so calling
 * them leaves the owner where it is; refreshLayout() is the separate call for applying settings.
 */
#pragma once
// Makes its owner follow the parent's size: pinned to an edge with a margin,
// centred, stretched between margins, or sized and placed by percentages.
#include <cstdint>

#include "engine/foundation/Geometry.h"
#include "engine/scene/Component.h"

namespace ge {

class Node;

namespace ui {

class LayoutComponent : public Component {
public:
    // One value per axis means Left and Right cannot be chosen together; stretching has its own
    // flag. The numbers and the underlying type are spelled out, so a cast to or from an integer
    // keeps its meaning when enumerators are reordered.
    enum class HorizontalEdge : std::int32_t {
        None = 0,
        Left = 1,
        Right = 2,
        Center = 3
    };
    // Bottom comes before Top, following an upward y axis, so these numbers do not run in reading
    // order.
    enum class VerticalEdge : std::int32_t {
        None = 0,
        Bottom = 1,
        Top = 2,
        Center = 3
    };

    static constexpr const char* NAME = "__ui_layout";

    static LayoutComponent* create();
    // The node's component, attached first when it has none.
    static LayoutComponent* bindLayoutComponent(Node* node);

    bool init() override;

    // --- percent size
    void setUsingPercentContentSize(bool enabled);
    // False when just one axis uses a percentage, the same answer as for none; ask the per-axis
    // getters to tell these apart.
    bool getUsingPercentContentSize() const { return _usingPercentWidth && _usingPercentHeight; }
    void setPercentContentSize(const Vec2& percent);
    // Returns the stored numbers whether or not the percent flags are on.
    Vec2 getPercentContentSize() const { return Vec2(_percentWidth, _percentHeight); }
    void setPercentWidth(float percent);
    float getPercentWidth() const { return _percentWidth; }
    void setPercentHeight(float percent);
    float getPercentHeight() const { return _percentHeight; }
    void setPercentWidthEnabled(bool enabled);
    bool isPercentWidthEnabled() const { return _usingPercentWidth; }
    void setPercentHeightEnabled(bool enabled);
    bool isPercentHeightEnabled() const { return _usingPercentHeight; }

    // --- stretch
    void setStretchWidthEnabled(bool enabled);
    bool isStretchWidthEnabled() const { return _usingStretchWidth; }
    void setStretchHeightEnabled(bool enabled);
    bool isStretchHeightEnabled() const { return _usingStretchHeight; }

    // --- position
    const Vec2& getPosition() const;
    void setPosition(const Vec2& position);
    const Vec2& getAnchorPosition() const;
    void setAnchorPosition(const Vec2& anchor);
    void setPositionPercentXEnabled(bool enabled);
    bool isPositionPercentXEnabled() const { return _usingPositionPercentX; }
    void setPositionPercentX(float percent);
    float getPositionPercentX() const { return _positionPercentX; }
    void setPositionPercentYEnabled(bool enabled);
    bool isPositionPercentYEnabled() const { return _usingPositionPercentY; }
    void setPositionPercentY(float percent);
    float getPositionPercentY() const { return _positionPercentY; }

    // --- edges and margins (the margin setters only store)
    void setHorizontalEdge(HorizontalEdge edge);
    HorizontalEdge getHorizontalEdge() const { return _horizontalEdge; }
    void setVerticalEdge(VerticalEdge edge);
    VerticalEdge getVerticalEdge() const { return _verticalEdge; }
    void setLeftMargin(float margin) { _leftMargin = margin; }
    float getLeftMargin() const { return _leftMargin; }
    void setRightMargin(float margin) { _rightMargin = margin; }
    float getRightMargin() const { return _rightMargin; }
    void setTopMargin(float margin) { _topMargin = margin; }
    float getTopMargin() const { return _topMargin; }
    void setBottomMargin(float margin) { _bottomMargin = margin; }
    float getBottomMargin() const { return _bottomMargin; }

    // --- size
    const Size& getSize() const;
    void setSize(const Size& size);
    // Asks getSize() on each call, so there is no cached width to go stale.
    float getSizeWidth() const { return getSize().width; }
    void setSizeWidth(float width);
    float getSizeHeight() const { return getSize().height; }
    void setSizeHeight(float height);

    void refreshLayout();
    // Switching back on does not replay anything that happened while the flag was off.
    void setActiveEnabled(bool enabled) { _actived = enabled; }
    bool isActiveEnabled() const { return _actived; }
    void setPercentOnlyEnabled(bool enabled) { _isPercentOnly = enabled; }
    bool isPercentOnlyEnabled() const { return _isPercentOnly; }

private:
    // Private, so outside code has to obtain instances through the static functions.
    LayoutComponent() = default;

    // One axis' fields, so the width and height rules are written once.
    struct Axis;
    // Axis is an incomplete type here; its full definition must come before the bodies of these
    // two functions, which return it by value.
    Axis horizontalAxis();
    Axis verticalAxis();

    Node* ownerParent() const;
    void refreshMargins(const Axis& axis);
    void setPositionPercentOn(const Axis& axis, float percent);
    void setSizeOn(const Axis& axis, float length);
    void setPercentOn(const Axis& axis, float percent);

    HorizontalEdge _horizontalEdge = HorizontalEdge::None;
    VerticalEdge _verticalEdge = VerticalEdge::None;
    float _leftMargin = 0.0f;
    float _rightMargin = 0.0f;
    float _bottomMargin = 0.0f;
    float _topMargin = 0.0f;
    // Flag and number are separate, so a position of 0 percent differs from not using a percentage
    // at all.
    bool _usingPositionPercentX = false;
    float _positionPercentX = 0.0f;
    bool _usingPositionPercentY = false;
    float _positionPercentY = 0.0f;
    bool _usingStretchWidth = false;
    bool _usingStretchHeight = false;
    float _percentWidth = 0.0f;
    bool _usingPercentWidth = false;
    float _percentHeight = 0.0f;
    bool _usingPercentHeight = false;
    // The one flag that starts on; with the other defaults a new component has no edge, percentage
    // or stretch chosen.
    bool _actived = true;
    bool _isPercentOnly = false;
};

} // namespace ui
} // namespace ge
