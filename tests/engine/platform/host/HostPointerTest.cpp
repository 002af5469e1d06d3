#include <gtest/gtest.h>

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

class HostPointerTest : public SceneGLFixture {};

// The window's mouse as the host's view receives it: the left and right
// buttons are two fingers; everything else is ignored.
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
    auto* view = static_cast<GLViewImpl*>(director->getOpenGLView())->getHostView();

    const struct {
        int button;
        Phase phase;
        float x, y;
    } events[] = {
        {1, Phase::kMoved, 1, 1}, // moves and releases before a press
        {1, Phase::kReleased, 1, 1},   {1, Phase::kPressed, 10, 20}, {3, Phase::kPressed, 30, 40},
        {1, Phase::kPressed, 11, 21}, // pressed again while down
        {2, Phase::kPressed, 5, 5}, // the middle button and the wheel
        {4, Phase::kPressed, 5, 5},    {1, Phase::kMoved, 12, 22},   {3, Phase::kMoved, 32, 42},
        {1, Phase::kReleased, 13, 23}, {1, Phase::kMoved, 14, 24}, // after its release
        {3, Phase::kReleased, 33, 43},
    };
    for (const auto& e : events)
        view->pointerEvent(e.button, e.phase, e.x, e.y);
    const std::vector<std::string> expected = {"began 0 at 10,20", "began 1 at 30,40", "moved 0 at 12,22",
                                               "moved 1 at 32,42", "ended 0 at 13,23", "ended 1 at 33,43"};
    EXPECT_EQ(seen, expected);
    director->getEventDispatcher()->removeEventListener(listener);
}

} // namespace
