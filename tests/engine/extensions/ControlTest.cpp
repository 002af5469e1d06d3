// The control base: event delivery to target/action pairs, registration and
// removal rules, the parts controls retain, and the shared colour and
// rectangle utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/extensions/Control.h"
#include "engine/extensions/ControlHelpers.h"
#include "engine/extensions/ControlPotentiometer.h"
#include "engine/extensions/ControlSlider.h"
#include "engine/extensions/ControlStepper.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/text/Label.h"
#include "tests/engine/extensions/ControlFixture.h"
#include "tests/engine/widgets/WidgetFixture.h"

using ge::extension::Control;
using ge::extension::ControlHelpers;
using Ev = Control::EventType;

namespace {

// Records the events it receives as "name:bit" items.
class Recorder : public ge::Ref {
public:
    explicit Recorder(std::string name) : name(std::move(name)) {}
    void onA(ge::Ref*, Ev e) { log += name + "a" + std::to_string(static_cast<int>(e)) + " "; }
    void onB(ge::Ref*, Ev e) { log += name + "b" + std::to_string(static_cast<int>(e)) + " "; }
    // Shared by all recorders, so one string shows the order of calls across several targets: "xa1
    // ya1 " means x's onA ran before y's, both for bit 1.
    static inline std::string log;
    std::string name;
};

// The cast turns a pointer to a Recorder member into the control's general handler type. Calling
// through it is defined only if the target really is a Recorder, so register it with no other
// class. Repeated calls return equal pointers, which lets a removal match an earlier registration.
Control::ActionHandler handlerA()
{
    return static_cast<Control::ActionHandler>(&Recorder::onA);
}
Control::ActionHandler handlerB()
{
    return static_cast<Control::ActionHandler>(&Recorder::onB);
}

} // namespace

class ControlTest : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // The log is static and outlives each test, so text left by an earlier test would break
        // the exact comparisons.
        Recorder::log.clear();
    }
};

TEST_F(ControlTest, DeliversSetBitsInAscendingOrderAndIgnoresHigherBits)
{
    Control* control = Control::create();
    Recorder r("r");
    control->addTargetForEvents(&r, handlerA(), Ev::VALUE_CHANGED | Ev::TOUCH_DOWN);
    // The pair was registered with one combined mask, yet it runs once per set bit and receives
    // that single bit: 1 for TOUCH_DOWN, then 256 for VALUE_CHANGED. Bits 9 and 30 are sent too
    // and must add nothing to the log.
    control->sendActionsForControlEvents(static_cast<int>(Ev::VALUE_CHANGED) | static_cast<int>(Ev::TOUCH_DOWN) |
                                         (1 << 9) | (1 << 30));
    EXPECT_EQ(Recorder::log, "ra1 ra256 ");
    Recorder::log.clear();
    control->sendActionsForControlEvents(0);
    // An empty mask and a mask holding only an unregistered high bit both deliver nothing.
    control->sendActionsForControlEvents(1 << 12);
    EXPECT_EQ(Recorder::log, "");
}

TEST_F(ControlTest, RemovalMatchesNullTargetOrActionAsAny)
{
    Control* control = Control::create();
    Recorder x("x"), y("y");
    const int down = static_cast<int>(Ev::TOUCH_DOWN);
    struct Case {
        const char* what;
        ge::Ref* target;
        Control::ActionHandler action;
        const char* remaining;
    };
    // Every row starts from the same list, xa xb xa ya yb, and names what its removal leaves.
    // Removing x with handlerA, for example, takes out both xa entries and leaves xb ya yb.
    const Case cases[] = {
        {"both given: both duplicates go", &x, handlerA(), "xb1 ya1 yb1 "},
        {"null target: that action for every target", nullptr, handlerA(), "xb1 yb1 "},
        {"null action: every action of that target", &x, nullptr, "ya1 yb1 "},
        {"both null: the whole list", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // One control serves all rows, so the list is emptied first. On the first pass it is
        // already empty, which the removal has to accept.
        control->removeTargetForEvents(nullptr, nullptr, down);
        control->addTargetForEvents(&x, handlerA(), down);
        control->addTargetForEvents(&x, handlerB(), down);
        control->addTargetForEvents(&x, handlerA(), down); // listed twice, runs twice
        control->addTargetForEvents(&y, handlerA(), down);
        control->addTargetForEvents(&y, handlerB(), down);
        Recorder::log.clear();
        control->sendActionsForControlEvents(down);
        // Checked before the removal, so that a wrong remainder can't come from a wrong start.
        // Actions run in the order they were added, and the duplicate keeps its own place.
        EXPECT_EQ(Recorder::log, "xa1 xb1 xa1 ya1 yb1 ") << c.what;
        control->removeTargetForEvents(c.target, c.action, down);
        Recorder::log.clear();
        control->sendActionsForControlEvents(down);
        EXPECT_EQ(Recorder::log, c.remaining) << c.what;
    }
}

namespace {
// Drops its registrations and the last reference to the control from inside
// the control's own dispatch.
class SelfRemover : public ge::Ref {
public:
    // Empties the list being dispatched, adds one entry back and then detaches the control. In the
    // test below the scene holds the only other reference, so the dispatch itself must keep the
    // control alive and work from the entries it had at the start. The second call finds the
    // control already detached.
    void onEvent(ge::Ref* sender, Ev)
    {
        ++calls;
        auto* control = static_cast<Control*>(sender);
        control->removeTargetForEvents(nullptr, nullptr, static_cast<int>(Ev::VALUE_CHANGED));
        control->addTargetForEvents(this, static_cast<Control::ActionHandler>(&SelfRemover::onEvent),
                                    static_cast<int>(Ev::VALUE_CHANGED));
        control->removeFromParent();
    }
    int calls = 0;
};
} // namespace

TEST_F(ControlTest, ActionMayChangeRegistrationsAndDropTheControlDuringDispatch)
{
    Control* control = Control::create();
    scene->addChild(control);
    drainPool(); // the scene holds the only reference now
    SelfRemover remover;
    const auto action = static_cast<Control::ActionHandler>(&SelfRemover::onEvent);
    // The same pair is registered twice on purpose: the first call clears the list, and only a
    // dispatch unaffected by that still makes the second call.
    control->addTargetForEvents(&remover, action, static_cast<int>(Ev::VALUE_CHANGED));
    control->addTargetForEvents(&remover, action, static_cast<int>(Ev::VALUE_CHANGED));
    control->sendActionsForControlEvents(static_cast<int>(Ev::VALUE_CHANGED));
    // Both listed at the start run; the one added during dispatch waits.
    EXPECT_EQ(remover.calls, 2);
}

TEST_F(ControlTest, FlagsAndState)
{
    Control* control = Control::create();
    EXPECT_TRUE(control->isEnabled());
    EXPECT_FALSE(control->isSelected());
    EXPECT_FALSE(control->isHighlighted());
    EXPECT_EQ(control->getState(), static_cast<int>(Control::State::NORMAL));
    control->setEnabled(false);
    EXPECT_EQ(control->getState(), static_cast<int>(Control::State::DISABLED));
    // Neither flag may displace DISABLED while the control is off, and enabling it again reports
    // NORMAL even though both were set in the meantime.
    control->setHighlighted(true);
    control->setSelected(true);
    EXPECT_EQ(control->getState(), static_cast<int>(Control::State::DISABLED));
    control->setEnabled(true);
    EXPECT_EQ(control->getState(), static_cast<int>(Control::State::NORMAL));
}

TEST_F(ControlTest, BareControlClaimsNoTouchAndInvisibleAncestorsAreSeen)
{
    ge::Node* outer = ge::Node::create();
    Control* control = Control::create();
    outer->addChild(control);
    scene->addChild(outer);
    EXPECT_TRUE(control->hasVisibleParents());
    // Only the ancestor is hidden; the control's own visible flag is untouched, so the answer has
    // to come from walking up the parents.
    outer->setVisible(false);
    EXPECT_FALSE(control->hasVisibleParents());
    TouchSender touch;
    touch.began(10, 10); // no crash, nothing claimed
    touch.ended(10, 10);
}

TEST_F(ControlTest, TouchInsideUsesTheBoundingBoxInTheParentSpace)
{
    Control* control = Control::create();
    // With the anchor in effect, position (32, 32) is the centre of the box. The 10 x 10 content
    // doubled by the scale then covers 22..42 on both axes, against 27..37 unscaled, which is why
    // x = 23 tells the two apart.
    control->setIgnoreAnchorPointForPosition(false);
    control->setContentSize(ge::Size(10, 10));
    control->setAnchorPoint(ge::Vec2(0.5f, 0.5f));
    control->setPosition(ge::Vec2(32, 32));
    control->setScale(2.0f);
    scene->addChild(control);
    ge::Touch touch;
    auto at = [&](float x, float y) {
        // The touch stores view coordinates, so the point is converted first and the checks below
        // can use scene coordinates.
        const ge::Vec2 view = director->convertToUI(ge::Vec2(x, y));
        touch.setTouchInfo(0, view.x, view.y);
        return control->isTouchInside(&touch);
    };
    EXPECT_TRUE(at(23, 32)); // inside the scaled box, outside the content
    EXPECT_TRUE(at(42, 42)); // the edge counts
    EXPECT_FALSE(at(43, 32));
}

// The parts a control retains besides its children refuse a node that holds
// the control (here its parent): each would keep the other alive for good.
class ControlPartsTest : public ControlFixture {};

TEST_F(ControlPartsTest, APartHoldingItsControlIsRefused)
{
    using namespace ge::extension;
    auto sprite = [this] { return solid(4, 4, {255, 255, 255, 255}); };
    auto slider = [&] { return ControlSlider::create(sprite(), sprite(), sprite()); };
    auto stepper = [&] { return ControlStepper::create(sprite(), sprite()); };
    // Made with new and without any init call, so the refusal must work on a bare object too. The
    // autorelease leaves its first reference to the pool, which the drain below relies on.
    auto knob = [] {
        auto* control = new ControlPotentiometer();
        control->autorelease();
        return control;
    };
    // Each makes the control, a holder of the part's type with the control
    // as its child, and gives the holder to the setter.
    struct Case {
        const char* part;
        std::function<Control*()> make;
        // Casts to the concrete type that make in the same row returns; the two must be changed
        // together.
        std::function<void(Control*)> holdAndSet;
    };
    // The control becomes the holder's child before the setter runs, since the refusal depends on
    // that parent link. Returning the holder in its own type lets one lambda serve both sprite and
    // label setters.
    auto held = [](Control* control, auto* holder) {
        holder->addChild(control);
        return holder;
    };
    const Case cases[] = {
        {"slider thumb", slider,
         [&](Control* c) { static_cast<ControlSlider*>(c)->setThumbSprite(held(c, sprite())); }},
        {"slider selected thumb", slider,
         [&](Control* c) { static_cast<ControlSlider*>(c)->setSelectedThumbSprite(held(c, sprite())); }},
        {"slider progress", slider,
         [&](Control* c) { static_cast<ControlSlider*>(c)->setProgressSprite(held(c, sprite())); }},
        {"slider background", slider,
         [&](Control* c) { static_cast<ControlSlider*>(c)->setBackgroundSprite(held(c, sprite())); }},
        {"stepper minus", stepper,
         [&](Control* c) { static_cast<ControlStepper*>(c)->setMinusSprite(held(c, sprite())); }},
        {"stepper plus label", stepper,
         [&](Control* c) {
             static_cast<ControlStepper*>(c)->setPlusLabel(held(c, ge::Label::createWithSystemFont("+", "", 8)));
         }},
        {"knob thumb", knob,
         [&](Control* c) { static_cast<ControlPotentiometer*>(c)->setThumbSprite(held(c, sprite())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        Control* control = c.make();
        ASSERT_NE(control, nullptr);
        c.holdAndSet(control);
        // The handle does not keep the control alive. Once the pool is drained, a setter that had
        // retained the holder would leave control and holder owning each other, and the handle
        // would still find the control.
        const ge::WeakHandle<Control> alive(control);
        drainPool();
        EXPECT_EQ(alive.get(), nullptr);
    }
}

TEST(ControlHelpersTest, HsvRoundTrips)
{
    struct Case {
        ge::extension::RgbaColor rgb;
        double h, s, v;
    };
    // Hue is in degrees. For (0.5, 0.25, 0) the largest part is 0.5 and the smallest 0, so v =
    // 0.5, s = 0.5 / 0.5 = 1 and h = 60 * 0.25 / 0.5 = 30. Black is expected to give hue -1,
    // unlike the grey further down.
    const Case cases[] = {
        {{1, 0, 0, 1}, 0, 1, 1},   {{0, 1, 0, 1}, 120, 1, 1}, {{0, 0, 1, 1}, 240, 1, 1},
        {{1, 0, 1, 1}, 300, 1, 1}, {{0, 0, 0, 1}, -1, 0, 0},  {{0.5, 0.25, 0, 1}, 30, 1, 0.5},
    };
    for (const Case& c : cases) {
        const auto hsv = ControlHelpers::hsvFromRgb(c.rgb);
        EXPECT_DOUBLE_EQ(hsv.h, c.h);
        EXPECT_DOUBLE_EQ(hsv.s, c.s);
        EXPECT_DOUBLE_EQ(hsv.v, c.v);
        const auto back = ControlHelpers::rgbFromHsv(hsv);
        EXPECT_NEAR(back.r, c.rgb.r, 1e-12);
        EXPECT_NEAR(back.g, c.rgb.g, 1e-12);
        EXPECT_NEAR(back.b, c.rgb.b, 1e-12);
        EXPECT_EQ(back.a, 1.0);
    }
    // Grey has no hue; converting back keeps the brightness.
    const auto grey = ControlHelpers::hsvFromRgb({0.5, 0.5, 0.5, 1});
    // NaN compares unequal even to itself, so an equality check could not test this hue.
    EXPECT_TRUE(std::isnan(grey.h));
    EXPECT_EQ(grey.s, 0.0);
    EXPECT_EQ(ControlHelpers::rgbFromHsv(grey).g, 0.5);
}

TEST(ControlHelpersTest, RgbFromHsvSectorsAndOddHues)
{
    struct Case {
        double h;
        double r, g;
    };
    // With s = v = 1, sector 0 gives red 1 and green equal to the fraction of h / 60. For -30 that
    // is -0.5, truncated to sector 0 with the fraction -0.5 left over, hence the negative green.
    const Case cases[] = {
        {360, 1, 0}, // wraps to sector 0
        {-30, 1, -0.5}, // truncates to sector 0, not clamped
        {1e300, 1, 0}, // far out of range: the last case, no undefined conversion
        {std::nan(""), 1, std::nan("")},
    };
    for (const Case& c : cases) {
        const auto rgb = ControlHelpers::rgbFromHsv({c.h, 1, 1});
        EXPECT_DOUBLE_EQ(rgb.r, c.r) << c.h;
        // A NaN in the expected green means "not checked"; for the NaN hue only red is compared.
        if (!std::isnan(c.g))
            EXPECT_DOUBLE_EQ(rgb.g, c.g) << c.h;
    }
}

TEST(ControlHelpersTest, UnionRect)
{
    // The rectangles overlap in x but not in y, so the result also spans the gap. In x it runs
    // from min(-2, 0) = -2 to max(2, 10) = 10, width 12; in y from min(3, 0) = 0 to max(7, 2) = 7,
    // height 7.
    const ge::Rect u = ControlHelpers::unionRect(ge::Rect(-2, 3, 4, 4), ge::Rect(0, 0, 10, 2));
    EXPECT_EQ(u.origin.x, -2);
    EXPECT_EQ(u.origin.y, 0);
    EXPECT_EQ(u.size.width, 12);
    EXPECT_EQ(u.size.height, 7);
}
