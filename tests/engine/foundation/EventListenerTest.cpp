/*
 * Exercises the listener kinds and the dispatcher that calls them, plus the lookup of script
 * observers by name. The first two tests inspect listeners straight from create, with no
 * dispatcher involved. The fixture tests register listeners at a fixed priority, dispatch events
 * built on the stack, and compare the strings that callbacks pushed into a shared vector with the
 * full expected list. Comparing the whole vector checks presence, order and absence together, so
 * an extra call fails as surely as a missing one. The observer test works on a process-wide
 * singleton and therefore has to clean up after itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/ScriptNotificationCenter.h"
#include "engine/foundation/Touch.h"
#include "tests/support/LogCapture.h"

using namespace ge;

TEST(EventListenerTest, CheckAvailableFollowsEachKindsRule)
{
    // A one-by-one listener claims a touch through the return value of touchBegan, so touchMoved
    // alone does not make it available.
    auto* touchMovedOnly = EventListenerTouchOneByOne::create();
    touchMovedOnly->touchMoved = [](Touch*, Event*) {};
    auto* touchBegan = EventListenerTouchOneByOne::create();
    touchBegan->touchBegan = [](Touch*, Event*) { return true; };
    // Unlike the one-by-one kind, all-at-once and keyboard listeners are accepted here with
    // nothing but a callback for the closing phase.
    auto* cancelledOnly = EventListenerTouchAllAtOnce::create();
    cancelledOnly->touchesCancelled = [](const std::vector<Touch*>&, Event*) {};
    auto* keyReleasedOnly = EventListenerKeyboard::create();
    keyReleasedOnly->keyReleased = [](EventKeyboard::KeyCode, Event*) {};
    auto* focusWithCallback = EventListenerFocus::create();
    focusWithCallback->focusChanged = [](ui::Widget*, ui::Widget*) {};

    // Availability does not imply that a callback is set: the mouse and acceleration rows expect
    // true with none, while focus and custom expect false. Code that relies on checkAvailable must
    // still cope with an empty callback.
    const struct {
        const char* name;
        EventListener* listener;
        bool available;
    } cases[] = {
        {"one-by-one with only moved", touchMovedOnly, false},
        {"one-by-one with began", touchBegan, true},
        {"all-at-once with only cancelled", cancelledOnly, true},
        {"all-at-once with nothing", EventListenerTouchAllAtOnce::create(), false},
        {"keyboard with only released", keyReleasedOnly, true},
        {"keyboard with nothing", EventListenerKeyboard::create(), false},
        {"mouse with nothing", EventListenerMouse::create(), true},
        {"acceleration with an empty callback", EventListenerAcceleration::create(nullptr), true},
        {"focus with nothing", EventListenerFocus::create(), false},
        {"focus with a callback", focusWithCallback, true},
        {"custom with an empty callback", EventListenerCustom::create("x", nullptr), false},
        {"custom with a callback", EventListenerCustom::create("x", [](EventCustom*) {}), true},
    };
    for (const auto& c : cases) {
        // A null listener ends the test at once, because the next line dereferences it. A wrong
        // availability only records a failure, so the remaining rows still run, and the streamed
        // name tells which row failed.
        ASSERT_NE(c.listener, nullptr) << c.name;
        EXPECT_EQ(c.listener->checkAvailable(), c.available) << c.name;
    }
}

// The built-in kinds have fixed ids, while a custom listener's id is the event name given to
// create. The acceleration and custom rows pass an empty callback and are still dereferenced, so
// create must return an object even then; availability is judged separately.
TEST(EventListenerTest, KindsCarryTheirTypesAndIds)
{
    const struct {
        EventListener* listener;
        EventListener::Type type;
        const char* id;
    } cases[] = {
        {EventListenerTouchOneByOne::create(), EventListener::Type::TOUCH_ONE_BY_ONE, "__ge_touch_one_by_one"},
        {EventListenerTouchAllAtOnce::create(), EventListener::Type::TOUCH_ALL_AT_ONCE, "__ge_touch_all_at_once"},
        {EventListenerKeyboard::create(), EventListener::Type::KEYBOARD, "__ge_keyboard"},
        {EventListenerMouse::create(), EventListener::Type::MOUSE, "__ge_mouse"},
        {EventListenerAcceleration::create(nullptr), EventListener::Type::ACCELERATION, "__ge_acceleration"},
        {EventListenerFocus::create(), EventListener::Type::FOCUS, "__ge_focus_event"},
        {EventListenerCustom::create("my_event", nullptr), EventListener::Type::CUSTOM, "my_event"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.listener->getType(), c.type) << c.id;
        EXPECT_EQ(c.listener->getListenerID(), c.id);
        // Fresh from create: paused, not registered, enabled.
        EXPECT_TRUE(c.listener->isPaused());
        EXPECT_FALSE(c.listener->isRegistered());
        EXPECT_TRUE(c.listener->isEnabled());
    }
}

// Gives each test its own dispatcher and its own call record. The framework builds a new fixture
// object per test, so no registration or recorded string carries over.
class ListenerDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dispatcher = new EventDispatcher();
        // Switched on explicitly so that the tests do not depend on the state a new dispatcher
        // starts in.
        dispatcher->setEnabled(true);
    }
    // Drops the reference obtained with new. This runs before the fixture is destroyed, so the
    // dispatcher is given up while the vector that the callbacks write to still exists.
    void TearDown() override { dispatcher->release(); }

    EventDispatcher* dispatcher = nullptr;
    std::vector<std::string> calls;
};

// Both events carry the same key code and differ only in the pressed flag. The press comes first
// and has no callback to go to, so it must pass without leaving an entry or disturbing the release
// that follows.
TEST_F(ListenerDispatchTest, KeyboardListenerWithOnlyReleasedIgnoresPresses)
{
    auto* listener = EventListenerKeyboard::create();
    listener->keyReleased = [this](EventKeyboard::KeyCode code, Event*) {
        calls.push_back("released " + std::to_string(static_cast<int>(code)));
    };
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    EventKeyboard press(static_cast<EventKeyboard::KeyCode>(65), true);
    EventKeyboard release(static_cast<EventKeyboard::KeyCode>(65), false);
    dispatcher->dispatchEvent(&press);
    dispatcher->dispatchEvent(&release);
    EXPECT_EQ(calls, std::vector<std::string>{"released 65"});
}

TEST_F(ListenerDispatchTest, MouseKindsSelectTheirCallbacks)
{
    auto* listener = EventListenerMouse::create();
    listener->mouseDown = [this](EventMouse*) { calls.push_back("down"); };
    listener->mouseUp = [this](EventMouse*) { calls.push_back("up"); };
    listener->mouseMove = [this](EventMouse*) { calls.push_back("move"); };
    listener->mouseScroll = [this](EventMouse*) { calls.push_back("scroll"); };
    dispatcher->addEventListenerWithFixedPriority(listener, -1);
    // Six kinds are sent and four calls are expected, so the two kinds without a matching callback
    // must be dropped silently. The casts allow values to be sent that need not be named in the
    // enum.
    for (int kind : {0, 1, 2, 3, 4, 9}) {
        EventMouse event(static_cast<EventMouse::MouseEventType>(kind));
        dispatcher->dispatchEvent(&event);
    }
    // The extra parentheses are required: the preprocessor does not treat braces as grouping, so
    // the commas in the list would otherwise split the macro's arguments.
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up", "move", "scroll"}));
}

TEST_F(ListenerDispatchTest, AccelerationAndFocusReachTheirCallbacks)
{
    // Captured by reference, as the two widget pointers are below, while the listeners stay
    // registered after the body returns. No acceleration or focus event may therefore be
    // dispatched during teardown.
    double seenX = 0.0;
    dispatcher->addEventListenerWithFixedPriority(
        EventListenerAcceleration::create([&](Acceleration* acc, Event*) { seenX = acc->x; }), 1);
    Acceleration sample;
    sample.x = 0.5;
    EventAcceleration accelerationEvent(sample);
    dispatcher->dispatchEvent(&accelerationEvent);
    EXPECT_DOUBLE_EQ(seenX, 0.5);

    // Made-up addresses that serve as identities only. They may be compared but not dereferenced,
    // and they differ so that swapped arguments would be noticed.
    auto* losing = reinterpret_cast<ui::Widget*>(0x1);
    auto* gaining = reinterpret_cast<ui::Widget*>(0x2);
    auto* focus = EventListenerFocus::create();
    focus->focusChanged = [&](ui::Widget* from, ui::Widget* to) {
        EXPECT_EQ(from, losing);
        EXPECT_EQ(to, gaining);
        calls.push_back("focus");
    };
    dispatcher->addEventListenerWithFixedPriority(focus, 1);
    EventFocus focusEvent(losing, gaining);
    dispatcher->dispatchEvent(&focusEvent);
    // A callback emptied after registration is skipped.
    focus->focusChanged = nullptr;
    dispatcher->dispatchEvent(&focusEvent);
    EXPECT_EQ(calls, std::vector<std::string>{"focus"});
}

// The source is first brought into a state unlike a fresh listener: registered, swallowing,
// holding two claimed touches and disabled. Each expectation on the copy can then tell a copied
// value from a reset one.
TEST_F(ListenerDispatchTest, CloneCopiesCallbacksClaimsAndSwallowButNotState)
{
    auto* listener = EventListenerTouchOneByOne::create();
    listener->touchBegan = [](Touch*, Event*) { return true; };
    listener->setSwallowTouches(true);
    dispatcher->addEventListenerWithFixedPriority(listener, -1);
    Touch t1, t2;
    t1.setTouchInfo(1, 0, 0);
    t2.setTouchInfo(2, 0, 0);
    EventTouch began;
    began.setEventCode(EventTouch::EventCode::BEGAN);
    began.setTouches({&t1, &t2});
    // Both touches end up claimed because touchBegan returns true for each. The listener is
    // disabled only afterwards, since this dispatch has to reach it to fill the list.
    dispatcher->dispatchEvent(&began);
    ASSERT_EQ(listener->getClaimedTouches().size(), 2u);
    listener->setEnabled(false);

    EventListenerTouchOneByOne* copy = listener->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getClaimedTouches(), listener->getClaimedTouches());
    EXPECT_TRUE(copy->isSwallowTouches());
    EXPECT_TRUE(copy->checkAvailable());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(copy->isPaused());
    EXPECT_FALSE(copy->isRegistered());

    auto* custom = EventListenerCustom::create("named", [this](EventCustom*) { calls.push_back("custom"); });
    EventListenerCustom* customCopy = custom->clone();
    EXPECT_EQ(customCopy->getListenerID(), "named");
    // Only the copy is registered, never the original, so the single recorded call proves that
    // both the name and the callback came across in the clone.
    dispatcher->addEventListenerWithFixedPriority(customCopy, 1);
    dispatcher->dispatchCustomEvent("named");
    EXPECT_EQ(calls, std::vector<std::string>{"custom"});
}

TEST_F(ListenerDispatchTest, RegistrationIsRefusedForUnavailableOrDoubleRegisteredListeners)
{
    auto* unavailable = EventListenerKeyboard::create();
    // Taken before the attempt: an unchanged count afterwards shows that the dispatcher kept no
    // reference to the listener it refused.
    const auto count = unavailable->getReferenceCount();
    dispatcher->addEventListenerWithFixedPriority(unavailable, 1);
    EXPECT_FALSE(unavailable->isRegistered());
    EXPECT_EQ(unavailable->getReferenceCount(), count);

    auto* listener = EventListenerCustom::create("e", [this](EventCustom*) { calls.push_back("e"); });
    dispatcher->addEventListenerWithFixedPriority(listener, 0); // 0 is the scene-graph mark
    EXPECT_FALSE(listener->isRegistered());
    // The earlier refusal must leave the listener usable, so this call succeeds. The next one is
    // refused because the listener is already registered: it keeps priority 1 rather than 2 and is
    // called once, not twice.
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    dispatcher->addEventListenerWithFixedPriority(listener, 2);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, std::vector<std::string>{"e"});
    EXPECT_EQ(listener->getFixedPriority(), 1);
}

// A registered listener is filed under its id and state: init on it is
// refused (a script's init used to mark it unregistered while the dispatcher
// and its node still listed it, and the next flush freed it under them).
TEST_F(ListenerDispatchTest, InitOfARegisteredListenerIsRefusedAndKeepsItListening)
{
    auto* mouse = EventListenerMouse::create();
    mouse->mouseDown = [this](EventMouse*) { calls.push_back("down"); };
    auto* custom = EventListenerCustom::create("e", [this](EventCustom*) { calls.push_back("e"); });
    dispatcher->addEventListenerWithFixedPriority(mouse, 1);
    dispatcher->addEventListenerWithFixedPriority(custom, 2);
    // Must exist before the init calls below, so that the message logged on refusal is captured.
    LogCapture log;
    EXPECT_FALSE(mouse->init());
    // Passes another name and an empty callback on purpose. Had either taken effect, the id check
    // or the later dispatch of "e" would fail.
    EXPECT_FALSE(custom->init("other", nullptr));
    EXPECT_TRUE(log.contains("registered"));
    // The casts give both pointers one common type, which the braced list needs for its element
    // type to be deduced.
    for (EventListener* listener : {static_cast<EventListener*>(mouse), static_cast<EventListener*>(custom)}) {
        EXPECT_TRUE(listener->isRegistered());
        EXPECT_FALSE(listener->isPaused());
    }
    EXPECT_EQ(custom->getListenerID(), "e");
    EventMouse down(EventMouse::MouseEventType::DOWN);
    dispatcher->dispatchEvent(&down);
    dispatcher->dispatchCustomEvent("e");
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "e"}));

    // Once removed, it may start afresh.
    dispatcher->removeEventListener(mouse);
    EXPECT_TRUE(mouse->init());
}

// A result of 0 means that no observer matches, so 0 cannot double as a usable handler. With 4 and
// 6 both added under "saved", the earlier 4 is returned, and removal must take both away: the
// lookup then gives 0, not 6.
TEST(ScriptNotificationCenterTest, FindsTheFirstObserverOfAName)
{
    ScriptNotificationCenter* center = ScriptNotificationCenter::getInstance();
    EXPECT_EQ(center->findObserverHandler("saved"), 0);
    center->addObserver("saved", 4);
    center->addObserver("loaded", 5);
    center->addObserver("saved", 6);
    EXPECT_EQ(center->findObserverHandler("saved"), 4);
    EXPECT_EQ(center->findObserverHandler("loaded"), 5);
    EXPECT_EQ(center->findObserverHandler(""), 0);
    center->removeObservers("saved");
    EXPECT_EQ(center->findObserverHandler("saved"), 0);
    // The "loaded" observer is still registered here, so the singleton is destroyed to keep it
    // from reaching other tests in the same process.
    ScriptNotificationCenter::destroyInstance();
}
