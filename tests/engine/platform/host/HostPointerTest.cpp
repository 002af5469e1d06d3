#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Touch.h"
#include "engine/platform/host/display/EGLView.h"
#include "tests/engine/scene/SceneGLFixture.h"

using namespace ge;

namespace {

using Phase = host::EGLSurfaceContext::PointerPhase;

// The window's mouse as the pollEvents of its surface hands it over: an X
// button pressed or released, or a motion (button 0), at window pixels.
struct Pointer {
    int button;
    Phase phase;
    float x, y;
};

class HostPointerTest : public SceneGLFixture {
protected:
    host::EGLView* view() { return static_cast<GLViewImpl*>(director->getOpenGLView())->getHostView(); }
    void send(const std::vector<Pointer>& events)
    {
        for (const Pointer& e : events)
            view()->pointerEvent(e.button, e.phase, e.x, e.y);
    }
};

// The left and right buttons are two fingers, moved together by a motion
// while both are held; everything else leaves the touches alone.
TEST_F(HostPointerTest, MouseButtonsBecomeTwoFingersAndStrayEventsAreDropped)
{
    std::vector<std::string> seen;
    auto record = [&seen](const char* what) {
        return [&seen, what](const std::vector<Touch*>& touches, Event*) {
            for (Touch* t : touches) {
                const Vec2 at = t->getLocationInView();
                seen.push_back(std::string(what) + " " + std::to_string(t->getID()) + " at " +
                               std::to_string(static_cast<int>(at.x)) + "," + std::to_string(static_cast<int>(at.y)));
            }
        };
    };
    auto* listener = EventListenerTouchAllAtOnce::create();
    listener->touchesBegan = record("began");
    listener->touchesMoved = record("moved");
    listener->touchesEnded = record("ended");
    listener->touchesCancelled = record("cancelled");
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    send({
        {0, Phase::kMoved, 1, 1}, // motion and a release before a press
        {1, Phase::kReleased, 1, 1},
        {1, Phase::kPressed, 10, 20},
        {3, Phase::kPressed, 30, 40},
        {1, Phase::kPressed, 11, 21}, // pressed again while down
        {2, Phase::kPressed, 5, 5}, // the middle button and the wheel
        {4, Phase::kPressed, 5, 5},
        {0, Phase::kMoved, 12, 22},
        {1, Phase::kReleased, 13, 23},
        {0, Phase::kMoved, 14, 24}, // the right button alone
        {3, Phase::kReleased, 33, 43},
        {0, Phase::kMoved, 15, 25}, // after both releases
    });
    const std::vector<std::string> expected = {"began 0 at 10,20", "began 1 at 30,40", "moved 0 at 12,22",
                                               "moved 1 at 12,22", "ended 0 at 13,23", "moved 1 at 14,24",
                                               "ended 1 at 33,43"};
    EXPECT_EQ(seen, expected);
    director->getEventDispatcher()->removeEventListener(listener);
}

// Every press, release, motion and click of the wheel reaches the mouse
// listeners with the cursor in view points (here the design is half the
// window's pixels): the cursor from the top left, the location from the
// bottom left, the previous point at the last mouse event.
TEST_F(HostPointerTest, TheWindowsMouseReachesMouseListenersInViewPoints)
{
    director->getOpenGLView()->setDesignResolutionSize(kSize / 2, kSize / 2, ResolutionPolicy::EXACT_FIT);
    std::vector<std::string> seen;
    auto record = [&seen](const char* what) {
        return [&seen, what](EventMouse* e) {
            auto number = [](float v) { return std::to_string(std::lround(v)); };
            const Vec2 gl = e->getLocation(), from = e->getPreviousLocationInView();
            seen.push_back(std::string(what) + " " + std::to_string(e->getMouseButton()) + " at " +
                           number(e->getCursorX()) + "," + number(e->getCursorY()) + " gl " + number(gl.x) + "," +
                           number(gl.y) + " from " + number(from.x) + "," + number(from.y) + " scroll " +
                           number(e->getScrollX()) + "," + number(e->getScrollY()));
        };
    };
    auto* listener = EventListenerMouse::create();
    listener->mouseDown = record("down");
    listener->mouseUp = record("up");
    listener->mouseMove = record("move");
    listener->mouseScroll = record("scroll");
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    const struct {
        Pointer event;
        const char* heard; // nullptr: nothing
    } cases[] = {
        {{0, Phase::kMoved, 10, 20}, "move -1 at 5,10 gl 5,22 from 5,10 scroll 0,0"}, // no button held
        {{1, Phase::kPressed, 10, 20}, "down 0 at 5,10 gl 5,22 from 5,10 scroll 0,0"},
        {{1, Phase::kPressed, 12, 20}, nullptr}, // pressed again while down
        {{0, Phase::kMoved, 14, 24}, "move 0 at 7,12 gl 7,20 from 5,10 scroll 0,0"},
        {{3, Phase::kPressed, 14, 24}, "down 1 at 7,12 gl 7,20 from 7,12 scroll 0,0"},
        {{0, Phase::kMoved, 16, 24}, "move 0 at 8,12 gl 8,20 from 7,12 scroll 0,0"}, // the left before the right
        {{1, Phase::kReleased, 16, 24}, "up 0 at 8,12 gl 8,20 from 8,12 scroll 0,0"},
        {{0, Phase::kMoved, 18, 24}, "move 1 at 9,12 gl 9,20 from 8,12 scroll 0,0"},
        {{3, Phase::kReleased, 18, 24}, "up 1 at 9,12 gl 9,20 from 9,12 scroll 0,0"},
        {{3, Phase::kReleased, 18, 24}, nullptr}, // released again
        {{2, Phase::kPressed, 18, 24}, "down 2 at 9,12 gl 9,20 from 9,12 scroll 0,0"},
        {{2, Phase::kReleased, 18, 24}, "up 2 at 9,12 gl 9,20 from 9,12 scroll 0,0"},
        {{8, Phase::kPressed, 18, 24}, "down 3 at 9,12 gl 9,20 from 9,12 scroll 0,0"},
        {{9, Phase::kPressed, 18, 24}, "down 4 at 9,12 gl 9,20 from 9,12 scroll 0,0"},
        {{0, Phase::kMoved, 20, 24}, "move 3 at 10,12 gl 10,20 from 9,12 scroll 0,0"},
        {{8, Phase::kReleased, 20, 24}, "up 3 at 10,12 gl 10,20 from 10,12 scroll 0,0"},
        {{9, Phase::kReleased, 20, 24}, "up 4 at 10,12 gl 10,20 from 10,12 scroll 0,0"},
        {{4, Phase::kPressed, 20, 24}, "scroll -1 at 10,12 gl 10,20 from 10,12 scroll 0,-1"}, // the wheel up
        {{4, Phase::kReleased, 20, 24}, nullptr}, // a click of the wheel is its press
        {{5, Phase::kPressed, 20, 24}, "scroll -1 at 10,12 gl 10,20 from 10,12 scroll 0,1"}, // down
        {{6, Phase::kPressed, 20, 24}, "scroll -1 at 10,12 gl 10,20 from 10,12 scroll -1,0"}, // left
        {{7, Phase::kPressed, 20, 24}, "scroll -1 at 10,12 gl 10,20 from 10,12 scroll 1,0"}, // right
        {{10, Phase::kPressed, 20, 24}, nullptr}, // no such button
        {{10, Phase::kReleased, 20, 24}, nullptr},
    };
    for (const auto& c : cases) {
        seen.clear();
        view()->pointerEvent(c.event.button, c.event.phase, c.event.x, c.event.y);
        const std::vector<std::string> expected =
            c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{};
        EXPECT_EQ(seen, expected) << "X button " << c.event.button << " phase " << c.event.phase;
    }
    director->getEventDispatcher()->removeEventListener(listener);
}

} // namespace
