// Every button-like widget, taken out of the tree (with the last reference)
// by its own callbacks in each phase of a touch.
#include <gtest/gtest.h>

#include <functional>

#include "ImageFiles.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/RadioButton.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/TabControl.h"
#include "tests/support/LoadAudit.h"

using namespace ge;
using namespace ge::ui;

namespace {

using ButtonRemovalTest = ImageFileFixture;

// Makes a widget whose every callback runs the given action.
struct Kind {
    // Shown when a check fails, and also compared by text further down to pick the silent cases,
    // so renaming a kind means changing that condition too.
    const char* name;
    // Returns the widget without adding it to a parent. The kinds with no event of their own
    // ignore onEvent.
    std::function<Widget*(const std::string& image, const std::function<void()>& onEvent)> make;
};

TEST_F(ButtonRemovalTest, CallbacksMayRemoveTheWidgetOrItsParent)
{
    const Kind kinds[] = {
        {"button", [](const std::string& img, const std::function<void()>&) { return Button::create(img); }},
        {"check box",
         [](const std::string& img, const std::function<void()>& onEvent) {
             CheckBox* box = CheckBox::create(img, img);
             box->addEventListener([onEvent](Ref*, CheckBox::EventType) { onEvent(); });
             return box;
         }},
        {"radio button",
         [](const std::string& img, const std::function<void()>& onEvent) {
             RadioButton* radio = RadioButton::create(img, img);
             radio->addEventListener([onEvent](RadioButton*, RadioButton::EventType) { onEvent(); });
             return radio;
         }},
        {"tab header",
         [](const std::string& img, const std::function<void()>&) { return TabHeader::create("", img, img); }},
        {"slider",
         [](const std::string& img, const std::function<void()>& onEvent) {
             Slider* slider = Slider::create(img, img);
             slider->addEventListener([onEvent](Ref*, Slider::EventType) { onEvent(); });
             return slider;
         }},
    };
    const std::string img = image(20, 20, 255, 0, 0, "w.png");
    for (const Kind& kind : kinds) {
        // Phase 0..3 removes on that touch phase; 4 on the widget's own event.
        for (int phase = 0; phase < 5; ++phase) {
            for (bool removeParent : {false, true}) {
                SCOPED_TRACE(testing::Message() << kind.name << " phase " << phase << (removeParent ? " parent" : ""));
                // With the anchor and position at the origin, the child's position (20, 20) is
                // also its place in the window, where the touch is sent.
                Widget* parent = Widget::create();
                parent->setAnchorPoint(Vec2::ZERO);
                scene->addChild(parent);
                bool removed = false;
                // Declared before the removing lambda, which captures it by reference, because the
                // widget's event listener needs that lambda before the widget itself has been
                // made.
                Widget* w = nullptr;
                auto removeOnce = [&] {
                    // In phase 2 both the touch listener and the click listener ask for removal.
                    // The flag lives in the test and not in the widget, so a second call returns
                    // before it touches a pointer that may be dead by then. It is set first in
                    // case the removal itself triggers another callback.
                    if (removed)
                        return;
                    removed = true;
                    (removeParent ? static_cast<Node*>(parent) : static_cast<Node*>(w))->removeFromParent();
                };
                w = kind.make(img, [&, phase] {
                    if (phase == 4)
                        removeOnce();
                });
                w->setPosition(Vec2(20, 20));
                parent->addChild(w);
                // The phase number is compared with the numeric value of the touch event, so the
                // order of that enum matters: 0 began, 1 moved, 2 ended, 3 cancelled.
                w->addTouchEventListener([&, phase](Ref*, Widget::TouchEventType type) {
                    if (static_cast<int>(type) == phase)
                        removeOnce();
                });
                w->addClickEventListener([&, phase](Ref*) {
                    if (phase == 2)
                        removeOnce();
                });
                frame();
                // Draining gives up the pool's references. From here a removal destroys the widget
                // while its own callback is still running, which is the situation under test.
                drainPool(); // only the tree holds them now
                TouchSender touch;
                touch.began(20, 20);
                if (phase == 1)
                    touch.moved(21, 20);
                // A touch finishes either way, so the sender is not left with an open touch even
                // if the widget went in an earlier phase.
                if (phase == 3)
                    touch.cancelled(21, 20);
                else
                    touch.ended(21, 20);
                // Draws once more after the removal, so a leftover reference to the widget in the
                // scene would be used here.
                frame();
                // Buttons and lone tab headers have no event of their own; a
                // slider's drag reports only through its own event.
                const std::string name = kind.name;
                const bool silent =
                    (phase == 4 && (name == "button" || name == "tab header")) || (phase == 1 && name == "slider");
                // Silent cases only skip the check. They still run the whole touch, as a widget
                // that stays in the tree.
                if (!silent)
                    EXPECT_TRUE(removed);
                // Takes out the parent that remains when only the child was removed, so each round
                // starts with an empty scene.
                scene->removeAllChildren();
            }
        }
    }
}

} // namespace
