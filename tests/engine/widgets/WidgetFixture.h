#pragma once
// A running scene on the 64 x 64 headless GL view, with touches sent through
// the director's event dispatcher and a record of the callbacks a widget
// reports.
#include <ostream>
#include <string>
#include <vector>

#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/engine/scene/TouchHelper.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/Widget.h"

// A stepped clock for the drag samples of scroll views: time moves only when
// a test says so, so release speeds are exact.
struct SteppedSampleClock {
    static inline std::int64_t now = 0;
    static std::int64_t read() { return now; }
    SteppedSampleClock() { ge::ui::ScrollView::setMoveSampleClock(&read); }
    ~SteppedSampleClock() { ge::ui::ScrollView::setMoveSampleClock(nullptr); }
    static void advance(std::int64_t ms) { now += ms; }
};

namespace ge {
// Sizes and points compare and print in test expectations.
inline bool operator==(const Size& a, const Size& b)
{
    return a.equals(b);
}
inline void PrintTo(const Size& s, std::ostream* os)
{
    *os << "(" << s.width << " x " << s.height << ")";
}
inline void PrintTo(const Vec2& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ")";
}
} // namespace ge

class WidgetFixture : public SceneGLFixture {
protected:
    // Ends the frame's autorelease pool: objects nothing else holds go now.
    static void drainPool() { ge::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // A touchable widget of the given size with its lower left corner at (x, y).
    static ge::ui::Widget* touchable(float x, float y, float w, float h)
    {
        ge::ui::Widget* widget = ge::ui::Widget::create();
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(ge::Size(w, h));
        widget->setAnchorPoint(ge::Vec2::ZERO);
        widget->setPosition(ge::Vec2(x, y));
        widget->setTouchEnabled(true);
        return widget;
    }
};

// The phases a widget's touch callback saw, as letters: B M E C.
struct TouchLog {
    std::string phases;
    int clicks = 0;

    void attach(ge::ui::Widget* widget)
    {
        widget->addTouchEventListener(
            [this](ge::Ref*, ge::ui::Widget::TouchEventType type) { phases += "BMEC"[static_cast<int>(type)]; });
        widget->addClickEventListener([this](ge::Ref*) { ++clicks; });
    }
};
