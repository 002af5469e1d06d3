/*
 * Checks what touch and event objects store, without any dispatcher. Positions are fed in one
 * after another to see which become start, current and previous, and events are read back after
 * construction. Touches and mouse events treat their first position differently, and the tests fix
 * that difference. Touch locations outside view coordinates go through the shared director, so its
 * design size is set before they are read.
 */
#include <gtest/gtest.h>

#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/Touch.h"

using namespace ge;

namespace {

void expectPoint(const Vec2& actual, float x, float y)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
}

} // namespace

TEST(TouchTest, FirstInfoCapturesStartAndLeavesZeroDelta)
{
    Director::getInstance()->onDesignResolutionChanged(Size(480, 320));
    Touch touch;
    touch.setTouchInfo(3, 10.0f, 20.0f);
    EXPECT_EQ(touch.getID(), 3);
    expectPoint(touch.getStartLocationInView(), 10, 20);
    expectPoint(touch.getLocationInView(), 10, 20);
    expectPoint(touch.getPreviousLocationInView(), 10, 20);
    expectPoint(touch.getDelta(), 0, 0);

    // The second position moves the old current one to previous and leaves the start alone: start
    // and previous are both (10, 20), current is (15, 20).
    touch.setTouchInfo(3, 15.0f, 20.0f);
    expectPoint(touch.getStartLocationInView(), 10, 20);
    expectPoint(touch.getPreviousLocationInView(), 10, 20);
    expectPoint(touch.getLocationInView(), 15, 20);
    // GL coordinates come from the director at the time of the call.
    Director* director = Director::getInstance();
    const Vec2 current = director->convertToGL(Vec2(15, 20));
    const Vec2 previous = director->convertToGL(Vec2(10, 20));
    expectPoint(touch.getLocation(), current.x, current.y);
    expectPoint(touch.getPreviousLocation(), previous.x, previous.y);
    expectPoint(touch.getStartLocation(), previous.x, previous.y);
    expectPoint(touch.getDelta(), current.x - previous.x, current.y - previous.y);
    // Guards the comparisons above, which would also hold if every conversion gave the same point.
    EXPECT_GT(touch.getDelta().x, 0.0f);
}

TEST(TouchTest, ForcesAreKeptOrReset)
{
    Touch touch;
    touch.setTouchInfo(1, 1.0f, 2.0f, 0.5f, 6.0f);
    EXPECT_FLOAT_EQ(touch.getCurrentForce(), 0.5f);
    EXPECT_FLOAT_EQ(touch.getMaxForce(), 6.0f);
    // The short form must clear the forces of the earlier call, so 0.5 and 6 become 0 instead of
    // lingering from an older sample.
    touch.setTouchInfo(1, 3.0f, 4.0f);
    EXPECT_FLOAT_EQ(touch.getCurrentForce(), 0.0f);
    EXPECT_FLOAT_EQ(touch.getMaxForce(), 0.0f);
}

// A touch copies its first position into previous, but a mouse event leaves previous at (0, 0)
// until a second position arrives. A movement computed from the first position alone would thus
// measure from the origin.
TEST(EventMouseTest, FirstCursorPositionLeavesPreviousAtZero)
{
    EventMouse mouse(EventMouse::MouseEventType::MOVE);
    // The value held until a button is set, which keeps it distinct from button 0.
    EXPECT_EQ(mouse.getMouseButton(), -1);
    mouse.setCursorPosition(5.0f, 6.0f);
    expectPoint(mouse.getStartLocationInView(), 5, 6);
    expectPoint(mouse.getLocationInView(), 5, 6);
    expectPoint(mouse.getPreviousLocationInView(), 0, 0);
    EXPECT_FLOAT_EQ(mouse.getCursorX(), 5.0f);
    mouse.setCursorPosition(7.0f, 8.0f);
    expectPoint(mouse.getStartLocationInView(), 5, 6);
    expectPoint(mouse.getPreviousLocationInView(), 5, 6);
    mouse.setMouseButton(2);
    EXPECT_EQ(mouse.getMouseButton(), 2);
}

TEST(EventTest, StopPropagationIsNeverUndone)
{
    EventCustom event("name");
    EXPECT_EQ(event.getType(), Event::Type::CUSTOM);
    EXPECT_FALSE(event.isStopped());
    event.stopPropagation();
    EXPECT_TRUE(event.isStopped());
    EXPECT_EQ(event.getEventName(), "name");
    // No dispatcher has handled this event, so it has no target yet.
    EXPECT_EQ(event.getCurrentTarget(), nullptr);
}

TEST(EventTest, FocusConstructorTakesLosingThenGaining)
{
    // Placeholder addresses, only compared and never dereferenced; being different, they reveal a
    // swapped order.
    auto* losing = reinterpret_cast<ui::Widget*>(0x10);
    auto* gaining = reinterpret_cast<ui::Widget*>(0x20);
    EventFocus event(losing, gaining);
    EXPECT_EQ(event.getWidgetLoseFocus(), losing);
    EXPECT_EQ(event.getWidgetGetFocus(), gaining);
}

TEST(EventTest, AccelerationIsCopiedIntoTheEvent)
{
    Acceleration sample;
    sample.x = 0.25;
    sample.y = -1.0;
    sample.z = 9.5;
    sample.timestamp = 42.0;
    EventAcceleration event(sample);
    // Changed after construction: the event must still report 0.25, so it cannot be reading the
    // caller's object.
    sample.x = 0.0;
    ASSERT_NE(event.getAcceleration(), &sample);
    EXPECT_DOUBLE_EQ(event.getAcceleration()->x, 0.25);
    EXPECT_DOUBLE_EQ(event.getAcceleration()->z, 9.5);
    EXPECT_DOUBLE_EQ(event.getAcceleration()->timestamp, 42.0);
}
