/*
 * Drives an EventDispatcher through ordering, touch claiming, changes made in the middle of a
 * dispatch, pausing, removal and the choice of camera. Each test works on a fresh dispatcher,
 * which the fixture also gives to its running scene and that scene's default camera, so events
 * sent through sendCustom and sendTouches meet the listeners the test itself registered. The
 * listener builders append to the shared calls vector as they fire, so one comparison checks who
 * was called, in what order and with which touch. Lifetimes matter throughout: nodes and listeners
 * start out held by the autorelease pool, so tests that watch something die either clear that pool
 * first or compare reference counts. The last two tests read stdout instead, and call
 * forgetLoggedOnce before capturing so that messages said once can appear again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

using namespace ge;

namespace {

// The id that custom and sendCustom fall back on, so that a test with a single event need not name
// it.
const char* const kEvent = "test_event";

// A dispatcher of its own per test, and a running scene whose nodes report
// to it, so that no listener leaks from one test into the next.
class EventDispatcherTest : public ::testing::Test {
protected:
    // A test starts with its scene already running, so a node it adds enters at once and the
    // node's listeners are not left paused.
    void SetUp() override
    {
        // Created with a reference owned by the fixture, which TearDown gives back.
        dispatcher = new EventDispatcher();
        // A disabled dispatcher drops what it is sent, which would leave calls empty in each test.
        dispatcher->setEnabled(true);
        scene = Scene::create();
        scene->setEventDispatcher(dispatcher);
        scene->getDefaultCamera()->setEventDispatcher(dispatcher);
        Director* director = Director::getInstance();
        // The scene asked for becomes the running one by the frame drawn next, hence the drawScene
        // before the assertion.
        director->replaceScene(scene);
        director->drawScene();
        ASSERT_EQ(director->getRunningScene(), scene);
    }

    // The fixture's own references go first, then the director is ended. The end is carried out by
    // the mainLoop after it, and the pool is cleared last, so that autoreleased nodes and
    // listeners die here and not in the middle of the next test.
    void TearDown() override
    {
        for (EventListener* listener : kept)
            listener->release();
        dispatcher->release();
        Director* director = Director::getInstance();
        director->end();
        director->mainLoop();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // With a null parent the node stays outside the scene, held by the pool alone, until a test
    // adds it somewhere. The dispatcher is set before the node joins its parent, so that entering
    // a running scene already resumes listeners in this dispatcher.
    Node* addNode(Node* parent, int localZOrder = 0)
    {
        Node* node = Node::create();
        node->setEventDispatcher(dispatcher);
        if (parent)
            parent->addChild(node, localZOrder);
        return node;
    }

    // Keeps the listener alive past its removal, to look at it afterwards.
    template <class T>
    T* keep(T* listener)
    {
        // This reference counts in what getReferenceCount returns, so tests that keep a listener
        // compare with a count taken earlier rather than with a fixed number. Keeping the same
        // listener twice is fine, as TearDown releases once per entry.
        listener->retain();
        kept.push_back(listener);
        return listener;
    }

    // The first argument is what lands in calls, the second the id listened to: custom("other",
    // "other_event") records "other" when "other_event" is sent. The callback copies the name,
    // since the argument is gone by the time an event arrives.
    EventListenerCustom* custom(const std::string& name, const std::string& eventName = kEvent)
    {
        return EventListenerCustom::create(eventName, [this, name](EventCustom*) { calls.push_back(name); });
    }

    // claim is what touchBegan answers: a listener that refuses a touch hears nothing more of it.
    // swallow takes effect on claimed touches alone, keeping them from the listeners asked later.
    // A touch with id 1 is recorded as "top began 1" for a listener named "top".
    EventListenerTouchOneByOne* oneByOne(const std::string& name, bool claim, bool swallow)
    {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->touchBegan = [this, name, claim](Touch* touch, Event*) {
            record(name + " began", touch);
            return claim;
        };
        listener->touchMoved = [this, name](Touch* touch, Event*) { record(name + " moved", touch); };
        listener->touchEnded = [this, name](Touch* touch, Event*) { record(name + " ended", touch); };
        listener->touchCancelled = [this, name](Touch* touch, Event*) { record(name + " cancelled", touch); };
        return listener;
    }

    // One entry is recorded per batch, not per touch: touches 1 and 2 arriving together give "all
    // began 1 2". No handler is set for cancelled touches, so those leave no trace in calls.
    EventListenerTouchAllAtOnce* allAtOnce(const std::string& name)
    {
        auto* listener = EventListenerTouchAllAtOnce::create();
        // Called at once with the phase, it returns the callback to install. The inner lambda
        // copies both strings, because recordAll and its argument no longer exist when the touches
        // arrive.
        auto recordAll = [this, name](const std::string& what) {
            return [this, name, what](const std::vector<Touch*>& touches, Event*) {
                std::string text = name + " " + what;
                for (Touch* touch : touches)
                    text += " " + std::to_string(touch->getID());
                calls.push_back(text);
            };
        };
        listener->touchesBegan = recordAll("began");
        listener->touchesMoved = recordAll("moved");
        listener->touchesEnded = recordAll("ended");
        return listener;
    }

    void record(const std::string& what, Touch* touch) { calls.push_back(what + " " + std::to_string(touch->getID())); }

    // Each phase gets a new event on the stack, so a stopPropagation made in one phase does not
    // carry over into the next.
    void sendTouches(EventTouch::EventCode code, const std::vector<Touch*>& touches)
    {
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(touches);
        dispatcher->dispatchEvent(&event);
    }

    void sendCustom(const std::string& name = kEvent) { dispatcher->dispatchCustomEvent(name); }

    EventDispatcher* dispatcher = nullptr;
    // No reference is taken here: the scene lives by the pool and, while it runs, by the director.
    Scene* scene = nullptr;
    // Tests that send several events clear this in between to look at one dispatch alone.
    std::vector<std::string> calls;
    // Holds one reference per entry, taken in keep.
    std::vector<EventListener*> kept;
};

using Calls = std::vector<std::string>;

// The vector named pool is not the autorelease pool: it holds plain pointers and keeps nothing
// alive. The touch itself is autoreleased, so a test that clears the autorelease pool must retain
// the touch first. The position follows from the id: touch 2 lies at (20, 20).
Touch* makeTouch(std::vector<Touch*>& pool, int id)
{
    Touch* touch = new Touch();
    touch->autorelease();
    touch->setTouchInfo(id, 10.0f * id, 10.0f * id);
    pool.push_back(touch);
    return touch;
}

} // namespace

// --- ordering

TEST_F(EventDispatcherTest, FixedPrioritiesRunLowestFirstAroundSceneGraphListeners)
{
    // Registered in mixed order, so that the result can come from sorting alone. Scene-graph
    // listeners take the place of priority 0, between the negative and the positive fixed ones.
    Node* node = addNode(scene);
    dispatcher->addEventListenerWithFixedPriority(custom("+3"), 3);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("node"), node);
    dispatcher->addEventListenerWithFixedPriority(custom("-5"), -5);
    dispatcher->addEventListenerWithFixedPriority(custom("+1"), 1);
    dispatcher->addEventListenerWithFixedPriority(custom("-2"), -2);
    sendCustom();
    EXPECT_EQ(calls, (Calls{"-5", "-2", "node", "+1", "+3"}));
    // The fixed listeners stand as -5, -2, +1, +3, so the first positive one is at index 2. The
    // node's listener does not count here; were it in the same list, the index would be 3.
    EXPECT_EQ(dispatcher->getListenerLists(kEvent)->firstPositiveIndex, 2);
}

// Listeners are asked in the reverse of the drawing order, topmost first. At global z 0 the scene
// draws A, then B, then B's child C; D has global z 1 and is drawn after them, so it is asked
// first although its parent A comes last. Without the global z the order would be C, B, D, A.
TEST_F(EventDispatcherTest, SceneGraphOrderFollowsGlobalZThenDrawingOrder)
{
    // A (z -1) and B (z 0) under the scene, C (z 1) under B, D under A with global z 1.
    Node* a = addNode(scene, -1);
    Node* b = addNode(scene, 0);
    Node* c = addNode(b, 1);
    Node* d = addNode(a, 0);
    d->setGlobalZOrder(1.0f);
    for (auto [node, name] : {std::pair{a, "A"}, {b, "B"}, {c, "C"}, {d, "D"}})
        dispatcher->addEventListenerWithSceneGraphPriority(custom(name), node);
    sendCustom();
    EXPECT_EQ(calls, (Calls{"D", "C", "B", "A"}));
}

// The drawing order is below (z -1), parent, first, second: children with a negative z are drawn
// before their parent, and equal z keeps the order of adding. Reversed, that is the order in which
// they are asked.
TEST_F(EventDispatcherTest, LaterSiblingIsAskedFirstAndNegativeChildAfterParent)
{
    Node* parent = addNode(scene);
    Node* below = addNode(parent, -1);
    Node* first = addNode(parent, 2);
    Node* second = addNode(parent, 2);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("parent"), parent);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("below"), below);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("first"), first);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("second"), second);
    sendCustom();
    EXPECT_EQ(calls, (Calls{"second", "first", "parent", "below"}));

    // Re-ordering marks the node dirty; the next dispatch sorts again.
    calls.clear();
    // At z 3 it is drawn after second, which stays at z 2, so the two change places while parent
    // and below keep theirs.
    first->setLocalZOrder(3);
    sendCustom();
    EXPECT_EQ(calls, (Calls{"first", "second", "parent", "below"}));

    calls.clear();
    // Global z outweighs the place in the tree: below was asked last because of its local z -1,
    // and now comes before nodes whose global z is 0.
    below->setGlobalZOrder(10.0f);
    sendCustom();
    EXPECT_EQ(calls.front(), "below");
}

TEST_F(EventDispatcherTest, ListenerOfANodeOutsideTheSceneWaitsUntilTheNodeEnters)
{
    // A node outside the running scene: its listener stays paused and unsorted.
    Node* outside = addNode(nullptr);
    auto* listener = keep(custom("outside"));
    dispatcher->addEventListenerWithSceneGraphPriority(listener, outside);
    EXPECT_TRUE(listener->isPaused());
    sendCustom();
    EXPECT_TRUE(calls.empty());

    // Entering the running scene resumes the listeners of the node, so the listener need not be
    // added again.
    scene->addChild(outside);
    EXPECT_FALSE(listener->isPaused());
    sendCustom();
    EXPECT_EQ(calls, (Calls{"outside"}));
}

// --- touches: claiming and swallowing

TEST_F(EventDispatcherTest, SwallowedTouchIsTakenOutOfTheAllAtOnceBatch)
{
    std::vector<Touch*> touches;
    Touch* t1 = makeTouch(touches, 1);
    Touch* t2 = makeTouch(touches, 2);
    Node* top = addNode(scene, 1);
    Node* bottom = addNode(scene, 0);
    // Built as one that refuses, then given a touchBegan that claims t1 alone. This lets one
    // swallowing listener show both outcomes in a single batch.
    auto* swallower = oneByOne("top", false, true);
    swallower->touchBegan = [&](Touch* touch, Event*) {
        record("top began", touch);
        return touch == t1;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(swallower, top);
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("bottom", true, false), bottom);
    dispatcher->addEventListenerWithFixedPriority(allAtOnce("all"), 1);

    sendTouches(EventTouch::EventCode::BEGAN, {t1, t2});
    // Touch 1 is claimed and swallowed by top, so neither bottom nor the batch listener sees it.
    // Touch 2 is refused by top and goes on to bottom, which claims it without swallowing, so it
    // is still in the batch that "all" receives.
    EXPECT_EQ(calls, (Calls{"top began 1", "top began 2", "bottom began 2", "all began 2"}));

    // Every touch swallowed: the all-at-once listeners are not called.
    calls.clear();
    sendTouches(EventTouch::EventCode::MOVED, {t1});
    EXPECT_EQ(calls, (Calls{"top moved 1"}));
}

// With no all-at-once listener registered there is no batch to take the touch out of, so this
// checks that swallowing by itself ends the walk over the one-by-one listeners.
TEST_F(EventDispatcherTest, SwallowedTouchStopsWithoutAllAtOnceListeners)
{
    std::vector<Touch*> touches;
    Touch* t1 = makeTouch(touches, 1);
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("top", true, true), addNode(scene, 1));
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("bottom", true, false), addNode(scene, 0));
    sendTouches(EventTouch::EventCode::BEGAN, {t1});
    EXPECT_EQ(calls, (Calls{"top began 1"}));
}

TEST_F(EventDispatcherTest, OnlyClaimedTouchesComeBack)
{
    std::vector<Touch*> touches;
    Touch* t1 = makeTouch(touches, 1);
    Node* lower = addNode(scene, 0);
    // Neither claiming nor refusing keeps the touch from others here, as none of these listeners
    // swallows: refuser, being higher, is asked first and the touch still reaches claimer.
    auto* claimer = keep(oneByOne("claimer", true, false));
    dispatcher->addEventListenerWithSceneGraphPriority(claimer, lower);
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("refuser", false, false), addNode(scene, 1));

    sendTouches(EventTouch::EventCode::BEGAN, {t1});
    EXPECT_EQ(claimer->getClaimedTouches(), std::vector<Touch*>{t1});
    // The claimer is now below a new listener on top; it still hears its touch.
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("newcomer", false, false), addNode(scene, 5));
    calls.clear();
    // The newcomer was added after the touch began and so never claimed it. Being on top does not
    // help it: later phases go by who claimed the touch, not by who is highest now.
    sendTouches(EventTouch::EventCode::MOVED, {t1});
    sendTouches(EventTouch::EventCode::ENDED, {t1});
    EXPECT_EQ(calls, (Calls{"claimer moved 1", "claimer ended 1"}));
    // The end of a touch takes it off the list of claimed ones, so that a later touch has to be
    // claimed anew.
    EXPECT_TRUE(claimer->getClaimedTouches().empty());
}

// A stop ends the dispatch as a whole, not just the handling of the current touch: touch 2 is not
// offered even to stopper, and the all-at-once listener is not called although nothing was
// swallowed.
TEST_F(EventDispatcherTest, StopInFirstTouchSkipsTheRestOfTheBatch)
{
    std::vector<Touch*> touches;
    Touch* t1 = makeTouch(touches, 1);
    Touch* t2 = makeTouch(touches, 2);
    auto* stopper = oneByOne("stopper", true, false);
    stopper->touchBegan = [this](Touch* touch, Event* event) {
        record("stopper began", touch);
        event->stopPropagation();
        return true;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(stopper, addNode(scene));
    dispatcher->addEventListenerWithFixedPriority(allAtOnce("all"), 1);
    sendTouches(EventTouch::EventCode::BEGAN, {t1, t2});
    EXPECT_EQ(calls, (Calls{"stopper began 1"}));
}

TEST_F(EventDispatcherTest, TouchesReachOnlyFixedListenersWithoutARunningScene)
{
    std::vector<Touch*> touches;
    Touch* t1 = makeTouch(touches, 1);
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("node", true, false), addNode(scene));
    dispatcher->addEventListenerWithFixedPriority(oneByOne("fixed", true, false), 1);

    // There is still a running scene afterwards, but not the one the node is in. The assertion
    // makes sure that the fixture's scene has really stopped; while it runs, the node's listener
    // would be asked as well.
    Scene* other = Scene::create();
    Director::getInstance()->replaceScene(other);
    Director::getInstance()->drawScene();
    ASSERT_FALSE(scene->isRunning());
    sendTouches(EventTouch::EventCode::BEGAN, {t1});
    EXPECT_EQ(calls, (Calls{"fixed began 1"}));
}

// --- changes during a dispatch

TEST_F(EventDispatcherTest, ListenerRemovingItselfInTouchEndedKeepsItsTouchAndDiesAfterTheDispatch)
{
    std::vector<Touch*> touches;
    Touch* t1 = makeTouch(touches, 1);
    auto* listener = keep(oneByOne("self", true, false));
    listener->touchEnded = [this, listener](Touch* touch, Event*) {
        record("self ended", touch);
        dispatcher->removeEventListener(listener);
        // Within a dispatch a removal takes effect in two steps: the listener counts as
        // unregistered at once, while the dispatcher's reference waits among the pending ones, so
        // that the handler now running does not lose its own listener.
        EXPECT_FALSE(listener->isRegistered());
        EXPECT_EQ(dispatcher->getPendingCount(), 1u);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, addNode(scene));
    sendTouches(EventTouch::EventCode::BEGAN, {t1});
    // Includes the references of keep and of the pool as well as the dispatcher's, which is why
    // the check below looks for a drop of exactly one.
    const auto heldByDispatcher = listener->getReferenceCount();
    sendTouches(EventTouch::EventCode::ENDED, {t1});

    // Normally the end of a touch clears it from this list, as OnlyClaimedTouchesComeBack shows.
    // Here the listener was unregistered inside its own handler, and its list is then left as it
    // was.
    EXPECT_EQ(listener->getClaimedTouches(), std::vector<Touch*>{t1});
    EXPECT_EQ(listener->getReferenceCount(), heldByDispatcher - 1);
    EXPECT_EQ(dispatcher->getPendingCount(), 0u);
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerTouchOneByOne::LISTENER_ID));
}

TEST_F(EventDispatcherTest, NodeDestroyedByItsOwnListenerDuringATouchEndsCleanly)
{
    std::vector<Touch*> touches;
    Touch* t1 = makeTouch(touches, 1);
    // Clearing the pool below would otherwise free the touch before it is sent.
    t1->retain();
    Node* doomed = addNode(scene, 1);
    auto* listener = keep(oneByOne("doomed", true, false));
    listener->touchEnded = [&](Touch* touch, Event*) {
        record("doomed ended", touch);
        doomed->removeFromParent(); // the scene held the last reference
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, doomed);
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("below", true, false), addNode(scene, 0));
    // Takes away the pool's references, so that the scene alone holds the node and the removal in
    // the handler really destroys it in the middle of the dispatch.
    PoolManager::getInstance()->getCurrentPool()->clear();

    sendTouches(EventTouch::EventCode::BEGAN, {t1});
    sendTouches(EventTouch::EventCode::ENDED, {t1});
    // The walk survives the death of a node whose listener it has just called: below claimed the
    // touch too and still hears its end.
    EXPECT_EQ(calls, (Calls{"doomed began 1", "below began 1", "doomed ended 1", "below ended 1"}));
    EXPECT_FALSE(listener->isRegistered());
    // A listener that outlives its node must not keep a pointer to it. It can be read here because
    // of the reference taken by keep.
    EXPECT_EQ(listener->getAssociatedNode(), nullptr);
    EXPECT_EQ(dispatcher->getPendingCount(), 0u);
    t1->release();
}

TEST_F(EventDispatcherTest, ListenerRemovedByAnotherIsNotCalled)
{
    auto* victim = custom("victim");
    // Runs first, at priority -1, when victim at priority 1 is already in line for the same event.
    // The removal must therefore be noticed during the walk, not just at its end.
    auto* killer = EventListenerCustom::create(kEvent, [this, victim](EventCustom*) {
        calls.push_back("killer");
        dispatcher->removeEventListener(victim);
        dispatcher->removeEventListener(victim); // twice in one dispatch: nothing more
    });
    dispatcher->addEventListenerWithFixedPriority(killer, -1);
    dispatcher->addEventListenerWithFixedPriority(victim, 1);
    sendCustom();
    // By now the dispatcher no longer holds victim, so both removals in the handler concern an
    // unknown listener and change nothing. The object itself is still kept by the autorelease
    // pool.
    sendCustom();
    EXPECT_EQ(calls, (Calls{"killer", "killer"}));
}

TEST_F(EventDispatcherTest, ListenerAddedDuringADispatchJoinsFromTheNextOne)
{
    auto* late = custom("late");
    bool added = false;
    auto* adder = EventListenerCustom::create(kEvent, [&](EventCustom*) {
        calls.push_back("adder");
        if (!added) {
            // Priority 2 lies behind the running listener, so a walk that picked up new entries
            // would reach late within this same dispatch. The flag keeps the second dispatch from
            // registering it again.
            dispatcher->addEventListenerWithFixedPriority(late, 2);
            added = true;
        }
    });
    dispatcher->addEventListenerWithFixedPriority(adder, 1);
    sendCustom();
    EXPECT_EQ(calls, (Calls{"adder"}));
    calls.clear();
    sendCustom();
    EXPECT_EQ(calls, (Calls{"adder", "late"}));
}

// An addition made during a dispatch waits until its end; a removal before that point must cancel
// it. The unchanged reference count shows that nothing of the short registration is left.
TEST_F(EventDispatcherTest, ListenerAddedAndRemovedInOneDispatchIsNeverInserted)
{
    auto* transient = keep(custom("transient"));
    auto* host = EventListenerCustom::create(kEvent, [&](EventCustom*) {
        dispatcher->addEventListenerWithFixedPriority(transient, 5);
        dispatcher->removeEventListener(transient);
    });
    dispatcher->addEventListenerWithFixedPriority(host, 1);
    const auto before = transient->getReferenceCount();
    sendCustom();
    EXPECT_EQ(transient->getReferenceCount(), before);
    EXPECT_FALSE(transient->isRegistered());
    // The handler adds and removes the listener once more, with the same outcome: it is never
    // called, although its priority 5 lies behind that of the host.
    sendCustom();
    EXPECT_TRUE(calls.empty());
}

// A touch or key listener that, in its own handler, removes itself and adds
// itself again (in the other mode, the same one, or the other and back) ends
// registered once, in the mode asked last, and hears the next event. The
// dispatcher alone holds it, once: it goes with its node, and no node's list
// names it after.
TEST_F(EventDispatcherTest, ListenerAddedAgainInItsOwnHandlerIsRegisteredOnceInTheModeAskedLast)
{
    // touch chooses between a one-by-one touch listener and a keyboard one, fromSceneGraph gives
    // the mode of the first registration, and name labels a failure. moves must hold at least one
    // letter, as its last one decides what is expected.
    struct Case {
        const char* name;
        bool touch;
        bool fromSceneGraph;
        const char* moves; // per move, the mode added again in: S scene graph, F fixed
    };
    const Case cases[] = {
        {"touch, scene graph to fixed", true, true, "F"}, {"touch, fixed to scene graph", true, false, "S"},
        {"touch, scene graph again", true, true, "S"},    {"touch, fixed again", true, false, "F"},
        {"touch, to fixed and back", true, true, "FS"},   {"key, scene graph to fixed", false, true, "F"},
        {"key, fixed to scene graph", false, false, "S"}, {"key, to scene graph and back", false, false, "SF"},
    };
    std::vector<Touch*> touches;
    Touch* touch = makeTouch(touches, 1);
    // The pool is cleared in each round, and the touch has to last through all of them.
    touch->retain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* from = addNode(scene);
        Node* to = addNode(scene);
        // Declared ahead of the handler, which refers to it and reads it when an event comes,
        // after it has been set below.
        EventListener* listener = nullptr;
        int heard = 0;
        // Moves the listener on the first event only; later ones are just counted. Without this
        // limit each event would move it again and the checks after the second one would not see a
        // settled listener.
        const auto handler = [&] {
            if (++heard > 1)
                return;
            // Each letter is one removal followed by one addition: "FS" removes, adds as fixed,
            // removes again and adds to the scene graph, all within one dispatch.
            for (const char* move = c.moves; *move; ++move) {
                dispatcher->removeEventListener(listener);
                if (*move == 'S')
                    dispatcher->addEventListenerWithSceneGraphPriority(listener, to);
                else
                    dispatcher->addEventListenerWithFixedPriority(listener, 1);
            }
        };
        if (c.touch) {
            auto* l = EventListenerTouchOneByOne::create();
            // The touch is refused, so no claim is carried from one send to the next and each
            // BEGAN asks the listener afresh.
            l->touchBegan = [&](Touch*, Event*) {
                handler();
                return false;
            };
            listener = l;
        } else {
            auto* l = EventListenerKeyboard::create();
            l->keyReleased = [&](EventKeyboard::KeyCode, Event*) { handler(); };
            listener = l;
        }
        // The first fixed registration uses -1, while the handler adds with 1, so that the
        // priority read afterwards tells the new registration from the old one.
        if (c.fromSceneGraph)
            dispatcher->addEventListenerWithSceneGraphPriority(listener, from);
        else
            dispatcher->addEventListenerWithFixedPriority(listener, -1);
        PoolManager::getInstance()->getCurrentPool()->clear(); // the dispatcher alone holds it
        const auto send = [&] {
            if (c.touch) {
                sendTouches(EventTouch::EventCode::BEGAN, {touch});
            } else {
                // The second argument says whether the key is down; false makes this a release,
                // which is what the handler is set for.
                EventKeyboard key(EventKeyboard::KeyCode(6), false);
                dispatcher->dispatchEvent(&key);
            }
        };

        send();
        // The last letter is the mode asked last: for "FS" it is S, so a scene-graph registration
        // on the node named to is expected.
        const bool toSceneGraph = c.moves[std::strlen(c.moves) - 1] == 'S';
        EXPECT_TRUE(listener->isRegistered());
        // The pool has let go, so this is the dispatcher's reference alone. A second one would
        // mean that the listener was held twice, zero that it had been freed.
        EXPECT_EQ(listener->getReferenceCount(), 1u);
        EXPECT_EQ(listener->getFixedPriority(), toSceneGraph ? 0 : 1);
        EXPECT_EQ(listener->getAssociatedNode(), toSceneGraph ? to : nullptr);
        send();
        // One call per send: a listener registered twice would have raised this further.
        EXPECT_EQ(heard, 2);
        // Both nodes go (a scene-graph listener with its own), and the lists
        // of the nodes left are sorted again at the next dispatch.
        from->removeFromParent();
        to->removeFromParent();
        send();
        // In scene-graph mode the listener went away with its node, so the third send finds nobody
        // and the count stays at 2. A fixed listener depends on no node and hears it.
        EXPECT_EQ(heard, toSceneGraph ? 2 : 3);
        // In the other mode the pointer no longer leads to a living object, so it must not be used
        // here. A fixed listener has to go before the round ends, since its callback refers to
        // variables of this round.
        if (!toSceneGraph)
            dispatcher->removeEventListener(listener);
    }
    touch->release();
}

TEST_F(EventDispatcherTest, NestedDispatchIsCompleteAndRemovalsWaitForTheOuterEnd)
{
    auto* inner = keep(EventListenerCustom::create("inner", [this](EventCustom*) { calls.push_back("inner"); }));
    auto* outer = EventListenerCustom::create(kEvent, [&](EventCustom*) {
        calls.push_back("outer");
        sendCustom("inner");
        dispatcher->removeEventListener(inner);
        sendCustom("inner");
        // The nested dispatches are over, but the outer one still runs, so the removed listener is
        // still waiting to be released. The second send of "inner" did not reach it all the same.
        EXPECT_EQ(dispatcher->getPendingCount(), 1u);
    });
    dispatcher->addEventListenerWithFixedPriority(inner, 1);
    dispatcher->addEventListenerWithFixedPriority(outer, 1);
    const auto before = inner->getReferenceCount();
    sendCustom();
    EXPECT_EQ(calls, (Calls{"outer", "inner"}));
    // The reference is given back once the outermost dispatch ends.
    EXPECT_EQ(inner->getReferenceCount(), before - 1);
    EXPECT_EQ(dispatcher->getPendingCount(), 0u);
}

// The outer walk goes on by index over the same vector: a nested dispatch of
// the same id must not re-sort it, however its order was made stale.
TEST_F(EventDispatcherTest, NestedDispatchOfTheSameIdLeavesTheOuterWalkInPlace)
{
    // A scene-graph listener that removes itself, so that its node counts no more.
    Node* a = addNode(scene);
    Node* b = addNode(scene);
    Node* c = addNode(scene);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("a"), a);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("b"), b);
    // Declared before it is created, so that the callback can name its own listener in order to
    // remove it.
    EventListenerCustom* top = nullptr;
    top = EventListenerCustom::create(kEvent, [&](EventCustom*) {
        calls.push_back("c");
        dispatcher->removeEventListener(top);
        sendCustom();
    });
    dispatcher->addEventListenerWithSceneGraphPriority(top, c);
    sendCustom();
    // The outer walk calls c first. The nested dispatch inside it skips the removed c and calls b
    // and a in full; then the outer walk goes on from where it stood, with b and a once more.
    EXPECT_EQ(calls, (Calls{"c", "b", "a", "b", "a"}));

    // A fixed priority changed: the new order holds from the next dispatch.
    calls.clear();
    // Clears away the scene-graph listeners of the first half, which would otherwise show up in
    // the lists below.
    dispatcher->removeCustomEventListeners(kEvent);
    auto* first = custom("first");
    auto* second = custom("second");
    bool moved = false;
    auto* mover = EventListenerCustom::create(kEvent, [&](EventCustom*) {
        calls.push_back("mover");
        // Without this guard the nested event would call mover, which would send again without
        // end.
        if (!moved) {
            moved = true;
            dispatcher->setPriority(second, -1);
            sendCustom();
        }
    });
    dispatcher->addEventListenerWithFixedPriority(mover, 1);
    dispatcher->addEventListenerWithFixedPriority(first, 2);
    dispatcher->addEventListenerWithFixedPriority(second, 3);
    sendCustom();
    // The outer mover sends the nested event, which calls mover, first and second; the outer walk
    // then continues with first and second. The new priority -1 of second does not show in either
    // walk.
    EXPECT_EQ(calls, (Calls{"mover", "mover", "first", "second", "first", "second"}));
    calls.clear();
    sendCustom();
    EXPECT_EQ(calls, (Calls{"second", "mover", "first"}));
}

TEST_F(EventDispatcherTest, RemovingAllOfAnotherIdDuringADispatchReleasesThemAtItsEnd)
{
    auto* other = keep(custom("other", "other_event"));
    dispatcher->addEventListenerWithFixedPriority(other, 1);
    dispatcher->addEventListenerWithFixedPriority(
        EventListenerCustom::create(kEvent,
                                    [this](EventCustom*) { dispatcher->removeCustomEventListeners("other_event"); }),
        1);
    // Taken after the registration, so it includes the reference that the dispatcher is expected
    // to give up.
    const auto before = other->getReferenceCount();
    sendCustom();
    // Released now, not at some later dispatch of "other_event".
    EXPECT_EQ(other->getReferenceCount(), before - 1);
    EXPECT_FALSE(dispatcher->hasEventListener("other_event"));
}

TEST_F(EventDispatcherTest, ListenerOfAnotherIdRemovedDuringADispatchLeavesNoEmptyEntryBehind)
{
    std::vector<Touch*> touches;
    Touch* t1 = makeTouch(touches, 1);
    auto* batch = allAtOnce("batch");
    dispatcher->addEventListenerWithFixedPriority(batch, 1);
    auto* keyboard = EventListenerKeyboard::create();
    keyboard->keyPressed = [this, batch](EventKeyboard::KeyCode, Event*) { dispatcher->removeEventListener(batch); };
    dispatcher->addEventListenerWithFixedPriority(keyboard, 1);
    EventKeyboard key(EventKeyboard::KeyCode::KEY_NONE, true);
    dispatcher->dispatchEvent(&key);
    // The batch listener was the sole one under its id, so the whole entry must be gone after the
    // key dispatch, although that dispatch never walked this id.
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerTouchAllAtOnce::LISTENER_ID));

    // A removal during a touch dispatch walks every id; none the dispatch holds may go.
    auto* stranger = keep(custom("stranger"));
    auto* toucher = oneByOne("toucher", true, false);
    toucher->touchBegan = [this, stranger](Touch* touch, Event*) {
        record("toucher began", touch);
        dispatcher->removeEventListener(stranger); // never registered: every entry is looked at
        return true;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(toucher, addNode(scene));
    sendTouches(EventTouch::EventCode::BEGAN, {t1});
    EXPECT_EQ(calls, (Calls{"toucher began 1"}));
    EXPECT_EQ(dispatcher->getPendingCount(), 0u);
}

TEST_F(EventDispatcherTest, CameraRemovedByAMouseListenerLivesUntilTheWalkEnds)
{
    // Reports its own destruction through a reference to a flag of the test. The flag is declared
    // before the camera is created and must outlive it, as the destructor writes to it.
    struct ProbeCamera : Camera {
        explicit ProbeCamera(bool& destroyed) : destroyed(destroyed) {}
        ~ProbeCamera() override { destroyed = true; }
        bool& destroyed;
    };
    bool destroyed = false;
    // Made with new rather than through a create function, so the pool holds no reference that
    // would put off the destruction the test watches for.
    auto* second = new ProbeCamera(destroyed);
    second->initOrthographic(100, 100, -1, 1);
    second->setDepth(-1); // asked after the default camera
    second->setCameraFlag(static_cast<unsigned short>(Camera::CameraFlag::USER1));
    second->setEventDispatcher(dispatcher);
    scene->addChild(second);
    second->release(); // the scene holds the only reference

    std::vector<const Camera*> seenBy;
    bool aliveAfterRemoval = false;
    auto* remover = EventListenerMouse::create();
    remover->mouseDown = [&](EventMouse*) {
        seenBy.push_back(Camera::getVisitingCamera());
        // Happens while the default camera is being served and before the turn of this one, whose
        // depth is lower. Taking it out of the scene drops the scene's reference, so what keeps it
        // alive is the walk alone.
        scene->removeChild(second);
        aliveAfterRemoval = !destroyed; // the walk still holds it
    };
    dispatcher->addEventListenerWithSceneGraphPriority(remover, addNode(scene));
    // Seen by the removed camera alone.
    Node* seenBySecond = addNode(scene, -1);
    seenBySecond->setCameraMask(static_cast<unsigned short>(Camera::CameraFlag::USER1));
    auto* other = EventListenerMouse::create();
    other->mouseDown = [&](EventMouse*) { seenBy.push_back(Camera::getVisitingCamera()); };
    dispatcher->addEventListenerWithSceneGraphPriority(other, seenBySecond);

    EventMouse event(EventMouse::MouseEventType::DOWN);
    dispatcher->dispatchEvent(&event);
    EXPECT_TRUE(aliveAfterRemoval);
    // The walk's reference goes at the end of the dispatch, and the camera with it.
    EXPECT_TRUE(destroyed);
    // A camera gone from the scene is not asked.
    EXPECT_EQ(seenBy, (std::vector<const Camera*>{scene->getDefaultCamera()}));
}

TEST_F(EventDispatcherTest, ThrowingCallbackLeavesTheDispatcherUsable)
{
    dispatcher->addEventListenerWithFixedPriority(
        EventListenerCustom::create(kEvent, [](EventCustom*) { throw std::runtime_error("boom"); }), 1);
    EXPECT_THROW(sendCustom(), std::runtime_error);
    // Depth is back at 0: a registration takes effect at once.
    dispatcher->addEventListenerWithFixedPriority(custom("after", "after_event"), 1);
    // A dispatcher that still believed itself inside a dispatch would set the new listener aside
    // to wait for an end that never comes, as it does with listeners added from a handler.
    EXPECT_TRUE(dispatcher->hasEventListener("after_event"));
}

// --- pausing, enabling, stopping

TEST_F(EventDispatcherTest, PausedNodesAndDisabledListenersAreSkipped)
{
    Node* node = addNode(scene);
    auto* listener = custom("node");
    dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    dispatcher->pauseEventListenersForTarget(node);
    sendCustom();
    EXPECT_TRUE(calls.empty());

    dispatcher->resumeEventListenersForTarget(node);
    // Pausing and enabling are separate conditions, and a listener is called only when both allow
    // it: after the resume, the disabled state alone keeps it silent.
    listener->setEnabled(false);
    sendCustom();
    EXPECT_TRUE(calls.empty());

    listener->setEnabled(true);
    sendCustom();
    EXPECT_EQ(calls, (Calls{"node"}));

    calls.clear();
    node->removeFromParent(); // exit pauses
    sendCustom();
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventDispatcherTest, RecursivePauseAndResumeReachTheWholeSubtree)
{
    Node* parent = addNode(scene);
    // Has no listener of its own, so the recursion must pass through a node with nothing to pause
    // to reach the grandchild.
    Node* child = addNode(parent);
    Node* grandchild = addNode(child);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("parent"), parent);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("grandchild"), grandchild);

    dispatcher->pauseEventListenersForTarget(parent, true);
    sendCustom();
    EXPECT_TRUE(calls.empty());

    // Without recursion only the parent's own listeners come back.
    dispatcher->resumeEventListenersForTarget(parent);
    sendCustom();
    EXPECT_EQ(calls, (Calls{"parent"}));

    calls.clear();
    dispatcher->resumeEventListenersForTarget(parent, true);
    sendCustom();
    // Both are back, and the grandchild comes first because it is drawn after its ancestors.
    EXPECT_EQ(calls, (Calls{"grandchild", "parent"}));
}

// Scripts pass nil where a node is wanted; the recursive forms walk children.
TEST_F(EventDispatcherTest, NoTargetPausesResumesAndRemovesNothing)
{
    Node* node = addNode(scene);
    dispatcher->addEventListenerWithSceneGraphPriority(custom("node"), node);
    for (bool recursive : {false, true}) {
        dispatcher->pauseEventListenersForTarget(nullptr, recursive);
        dispatcher->resumeEventListenersForTarget(nullptr, recursive);
        dispatcher->removeEventListenersForTarget(nullptr, recursive);
    }
    // Being called once more shows that null is not taken to mean every node: the listener is
    // neither paused nor removed by either form of the calls.
    sendCustom();
    EXPECT_EQ(calls, (Calls{"node"}));
}

// The stop is looked at after a listener has been called, not before the first one, and a dispatch
// does not reset it. So an event stopped beforehand still reaches first, and second no longer.
TEST_F(EventDispatcherTest, StoppedEventDispatchedAgainReachesOneListener)
{
    dispatcher->addEventListenerWithFixedPriority(custom("first"), 1);
    dispatcher->addEventListenerWithFixedPriority(custom("second"), 2);
    EventCustom event(kEvent);
    event.stopPropagation();
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(calls, (Calls{"first"}));
}

TEST_F(EventDispatcherTest, DisabledDispatcherDropsEvents)
{
    dispatcher->addEventListenerWithFixedPriority(custom("listener"), 1);
    dispatcher->setEnabled(false);
    sendCustom();
    EXPECT_TRUE(calls.empty());
}

// --- custom events and removal

TEST_F(EventDispatcherTest, CustomEventsReachTheirExactNameAndCustomListenersComeAfterNodes)
{
    dispatcher->addCustomEventListener(
        kEvent, [this](EventCustom* event) { calls.push_back("custom " + event->getEventName()); });
    // The name is the beginning of "test_event"; names are compared whole, so this one must stay
    // silent.
    dispatcher->addCustomEventListener("test", [this](EventCustom*) { calls.push_back("prefix"); });
    dispatcher->addEventListenerWithSceneGraphPriority(custom("node"), addNode(scene));
    int data = 7;
    // Records nothing in calls and only checks the event: the data pointer passes through
    // unchanged, and there is no current target, since this listener belongs to no node.
    dispatcher->addCustomEventListener(kEvent, [&](EventCustom* event) {
        EXPECT_EQ(event->getUserData(), &data);
        EXPECT_EQ(event->getCurrentTarget(), nullptr);
    });
    dispatcher->dispatchCustomEvent(kEvent, &data);
    EXPECT_EQ(calls, (Calls{"node", std::string("custom ") + kEvent}));
}

TEST_F(EventDispatcherTest, CustomListenerWithoutCallbackIsReturnedButNotRegistered)
{
    // An object comes back even without a callback, so a result that is not null does not tell the
    // caller that the listener was registered.
    EventListenerCustom* listener = dispatcher->addCustomEventListener(kEvent, nullptr);
    ASSERT_NE(listener, nullptr);
    EXPECT_FALSE(listener->isRegistered());
    EXPECT_FALSE(dispatcher->hasEventListener(kEvent));
}

TEST_F(EventDispatcherTest, RemovalOutsideADispatchReleasesAtOnce)
{
    auto* listener = keep(custom("listener"));
    const auto before = listener->getReferenceCount();
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    EXPECT_EQ(listener->getReferenceCount(), before + 1);
    dispatcher->removeEventListener(listener);
    // Outside a dispatch nothing is put off: the reference is given back within the removal call
    // itself.
    EXPECT_EQ(listener->getReferenceCount(), before);
    EXPECT_FALSE(dispatcher->hasEventListener(kEvent));
    dispatcher->removeEventListener(listener); // not held: nothing happens
    dispatcher->removeEventListener(nullptr);
    EXPECT_EQ(listener->getReferenceCount(), before);
}

TEST_F(EventDispatcherTest, RemoveAllKeepsTheEngineNotificationsAndTheDestructorDropsThem)
{
    auto* foreground = keep(custom("fg", "event_come_to_foreground"));
    auto* ordinary = keep(custom("ordinary"));
    dispatcher->addEventListenerWithFixedPriority(foreground, 1);
    dispatcher->addEventListenerWithFixedPriority(ordinary, 1);
    // Removing by type does not touch custom listeners, whichever of these two types is asked for;
    // the check after both calls shows that ordinary is still there.
    dispatcher->removeEventListenersForType(EventListener::Type::CUSTOM);
    dispatcher->removeEventListenersForType(EventListener::Type::FOCUS);
    EXPECT_TRUE(ordinary->isRegistered());

    dispatcher->removeAllEventListeners();
    EXPECT_FALSE(ordinary->isRegistered());
    EXPECT_TRUE(foreground->isRegistered());

    // Counted while the first dispatcher holds the listener. The removal takes one off, the new
    // dispatcher adds one and its destruction takes that one off again, which leaves one less than
    // here.
    const auto before = foreground->getReferenceCount();
    auto* own = new EventDispatcher();
    dispatcher->removeEventListener(foreground);
    own->addEventListenerWithFixedPriority(foreground, 1);
    // Drops the last reference, so the destructor runs. Unlike removeAllEventListeners, it lets go
    // of this listener too.
    own->release();
    EXPECT_EQ(foreground->getReferenceCount(), before - 1);
}

TEST_F(EventDispatcherTest, RemovingANodeTakesItsListenersAlong)
{
    Node* parent = addNode(scene);
    Node* child = addNode(parent);
    auto* parentListener = keep(custom("parent"));
    auto* childListener = keep(custom("child"));
    dispatcher->addEventListenerWithSceneGraphPriority(parentListener, parent);
    dispatcher->addEventListenerWithSceneGraphPriority(childListener, child);
    // The nodes stay in the scene; what goes is the listeners of the parent and, because of the
    // flag, those of its subtree. The listeners also forget their node, as the check on
    // childListener shows.
    dispatcher->removeEventListenersForTarget(parent, true);
    EXPECT_FALSE(parentListener->isRegistered());
    EXPECT_FALSE(childListener->isRegistered());
    EXPECT_EQ(childListener->getAssociatedNode(), nullptr);
    sendCustom();
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventDispatcherTest, SetPriorityReordersFixedListenersOnly)
{
    auto* a = custom("a");
    auto* b = custom("b");
    auto* node = custom("node");
    dispatcher->addEventListenerWithFixedPriority(a, 1);
    dispatcher->addEventListenerWithFixedPriority(b, 2);
    dispatcher->addEventListenerWithSceneGraphPriority(node, addNode(scene));
    // Moves a from 1 to 3 and so past b at 2, without removing and adding it again.
    dispatcher->setPriority(a, 3);
    dispatcher->setPriority(node, -4); // a scene-graph listener keeps its mode
    sendCustom();
    EXPECT_EQ(calls, (Calls{"node", "b", "a"}));
    // The order of calls alone would not show that setPriority was ignored, since a listener at -4
    // would come first just as a scene-graph one does. The priority still being 0 settles it.
    EXPECT_EQ(node->getFixedPriority(), 0);
}

// A second camera of the same flag (a perspective one for a 3D model, a
// nested scene's own) does not deliver an event twice: each scene-graph
// listener hears it once, with the first camera that sees its node, highest
// depth first, as the visiting camera; a node only another flag's camera
// sees hears it through that camera.
TEST_F(EventDispatcherTest, EachEventReachesAListenerOnceThroughTheFirstCameraThatSeesItsNode)
{
    // Camera flags are bits, and node masks are combinations of them in an unsigned short.
    const auto flag = [](Camera::CameraFlag f) { return static_cast<unsigned short>(f); };
    Camera* perspective = Camera::createPerspective(60, 1.5f, 1, 1000); // flag DEFAULT, depth -1
    perspective->setEventDispatcher(dispatcher);
    scene->addChild(perspective);
    Scene* nested = Scene::create(); // brings a default camera of depth 0
    nested->setEventDispatcher(dispatcher);
    nested->getDefaultCamera()->setEventDispatcher(dispatcher);
    scene->addChild(nested);
    Camera* user = Camera::createOrthographic(100, 100, -1, 1);
    user->setEventDispatcher(dispatcher);
    user->setCameraFlag(flag(Camera::CameraFlag::USER1));
    user->setDepth(-2); // asked last
    scene->addChild(user);

    // Seen by four cameras: the two default ones, the perspective one and, through the second bit,
    // the user one. It still has to hear each event once.
    Node* both = addNode(scene);
    both->setCameraMask(flag(Camera::CameraFlag::DEFAULT) | flag(Camera::CameraFlag::USER1));
    Node* userOnly = addNode(nested);
    userOnly->setCameraMask(flag(Camera::CameraFlag::USER1));

    std::vector<std::pair<std::string, const Camera*>> heard;
    // Notes with each call which camera is being served at that moment.
    auto hear = [&](const std::string& name) { heard.emplace_back(name, Camera::getVisitingCamera()); };
    for (Node* node : {both, userOnly}) {
        const std::string name = node == both ? "both" : "user";
        auto* mouse = EventListenerMouse::create();
        // Copies name, which ends with this round of the loop, and hear, whose copy still refers
        // to the one heard vector outside.
        mouse->mouseDown = [=](EventMouse*) { hear(name + " down"); };
        mouse->mouseUp = [=](EventMouse*) { hear(name + " up"); };
        mouse->mouseScroll = [=](EventMouse*) { hear(name + " scroll"); };
        dispatcher->addEventListenerWithSceneGraphPriority(mouse, node);
        auto* finger = EventListenerTouchOneByOne::create();
        finger->touchBegan = [=](Touch*, Event*) {
            hear(name + " began");
            return true;
        };
        finger->touchEnded = [=](Touch*, Event*) { hear(name + " ended"); };
        dispatcher->addEventListenerWithSceneGraphPriority(finger, node);
        auto* hand = EventListenerTouchAllAtOnce::create();
        hand->touchesBegan = [=](const std::vector<Touch*>&, Event*) { hear(name + " all began"); };
        dispatcher->addEventListenerWithSceneGraphPriority(hand, node);
    }

    // Of the two default cameras of depth 0, the one that entered last is asked first.
    const Camera* first = nested->getDefaultCamera();
    using Heard = std::vector<std::pair<std::string, const Camera*>>;
    for (auto type :
         {EventMouse::MouseEventType::DOWN, EventMouse::MouseEventType::UP, EventMouse::MouseEventType::SCROLL}) {
        heard.clear();
        EventMouse event(type);
        dispatcher->dispatchEvent(&event);
        const std::string what = type == EventMouse::MouseEventType::DOWN ? "down"
                                 : type == EventMouse::MouseEventType::UP ? "up"
                                                                          : "scroll";
        // The cameras are gone through before the nodes: first is the earliest to see the node
        // "both", while the other node waits for the user camera of depth -2, although it is drawn
        // later.
        EXPECT_EQ(heard, (Heard{{"both " + what, first}, {"user " + what, user}}));
    }
    std::vector<Touch*> touches;
    Touch* touch = makeTouch(touches, 1);
    heard.clear();
    sendTouches(EventTouch::EventCode::BEGAN, {touch});
    sendTouches(EventTouch::EventCode::ENDED, {touch});
    // Not swallowed, the touch also reaches the all-at-once listeners.
    EXPECT_EQ(heard, (Heard{{"both began", first},
                            {"user began", user},
                            {"both all began", first},
                            {"user all began", user},
                            {"both ended", first},
                            {"user ended", user}}));
    // Outside a dispatch there is no visiting camera; one left set would mislead code that asks
    // for it later.
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);

    // An invisible camera asks nobody: the next one that sees the node does.
    heard.clear();
    nested->getDefaultCamera()->setVisible(false);
    // Leaves the node with the USER1 mask with no visible camera, so it hears nothing. The other
    // node falls to the scene's default camera, whose depth 0 comes before the perspective one's
    // -1.
    user->setVisible(false);
    EventMouse down(EventMouse::MouseEventType::DOWN);
    dispatcher->dispatchEvent(&down);
    EXPECT_EQ(heard, (Heard{{"both down", scene->getDefaultCamera()}}));
}

// A scene-graph listener whose node never enters a running scene hears
// nothing: the director's frames count it out, and after 60 of them it is
// said once, naming the listener's kind. A node that enters in time, or a
// listener removed, is not said.
TEST_F(EventDispatcherTest, AListenerWhoseNodeNeverEntersIsSaidOnceSixtyFramesOn)
{
    Director* director = Director::getInstance();
    // The director's own dispatcher is used here, not the fixture's, since that is the one its
    // frames count for. For the same reason the nodes are created directly rather than through
    // addNode.
    EventDispatcher* frames = director->getEventDispatcher();
    Node* lost = Node::create();
    Node* late = Node::create();
    Node* dropped = Node::create();
    auto* touch = EventListenerTouchOneByOne::create();
    touch->touchBegan = [](Touch*, Event*) { return true; };
    auto* keys = EventListenerKeyboard::create();
    keys->keyPressed = [](EventKeyboard::KeyCode, Event*) {};
    auto* mouse = EventListenerMouse::create();
    mouse->mouseDown = [](EventMouse*) {};
    frames->addEventListenerWithSceneGraphPriority(touch, lost);
    frames->addEventListenerWithSceneGraphPriority(keys, late);
    frames->addEventListenerWithSceneGraphPriority(mouse, dropped);
    forgetLoggedOnce();

    testing::internal::CaptureStdout();
    // Runs from 1 to 59, so it stops one frame short of the message.
    for (std::uint32_t i = 1; i < EventDispatcher::kFramesToEnter; ++i) {
        // Halfway through, one node enters the scene and the listener of another is removed; both
        // must then stay out of what is said later.
        if (i == 30) {
            scene->addChild(late);
            frames->removeEventListener(mouse);
        }
        director->drawScene();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "not before the 60th frame";

    testing::internal::CaptureStdout();
    // The first of these is the 60th frame and brings the message; the other 199 must not repeat
    // it.
    for (int i = 0; i < 200; ++i)
        director->drawScene();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "EventDispatcher: an EventListenerTouchOneByOne added with scene-graph priority 60 frames ago hears "
              "nothing: its node has not entered a running scene (add the node to the running scene, or give the "
              "listener a fixed priority)\n");
    // The message changes nothing about the listener: it stays paused and would still start to
    // hear if its node entered.
    EXPECT_TRUE(touch->isPaused());
    EXPECT_FALSE(keys->isPaused());
    // These two sit in the director's dispatcher, which the fixture does not release, so the test
    // takes them out itself.
    frames->removeEventListener(touch);
    frames->removeEventListener(keys);
}

// A scene-graph listener whose node is freed before it ever entered a running
// scene heard nothing and goes with its node: that is said once per kind as
// the node goes. A node that entered first, a node's own listener, a
// listener removed before the node goes and one already said 60 frames on
// are not said.
TEST_F(EventDispatcherTest, AListenerWhoseNodeIsFreedBeforeEnteringIsSaidOnce)
{
    auto touch = [] {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->touchBegan = [](Touch*, Event*) { return true; };
        return listener;
    };
    auto keys = [] {
        auto* listener = EventListenerKeyboard::create();
        listener->keyPressed = [](EventKeyboard::KeyCode, Event*) {};
        return listener;
    };
    auto mouse = [] {
        auto* listener = EventListenerMouse::create();
        listener->mouseDown = [](EventMouse*) {};
        return listener;
    };
    forgetLoggedOnce();
    testing::internal::CaptureStdout();
    // The pool alone holds these nodes, so clearing it later frees them. Two listeners of the same
    // kind are added on purpose: they must lead to one message, not two.
    dispatcher->addEventListenerWithSceneGraphPriority(touch(), addNode(nullptr));
    dispatcher->addEventListenerWithSceneGraphPriority(touch(), addNode(nullptr));
    dispatcher->addEventListenerWithSceneGraphPriority(keys(), addNode(nullptr));
    Node* entered = addNode(scene);
    dispatcher->addEventListenerWithSceneGraphPriority(mouse(), entered);
    // Having been in the running scene once is enough, even though the node is outside it when it
    // is freed. The three quiet cases all use mouse listeners, so any of them reported by mistake
    // would show as a line naming EventListenerMouse.
    entered->removeFromParent();
    dispatcher->addNodeOwnListener(mouse(), addNode(nullptr));
    EventListenerMouse* removed = mouse();
    dispatcher->addEventListenerWithSceneGraphPriority(removed, addNode(nullptr));
    dispatcher->removeEventListener(removed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing before the nodes go";

    testing::internal::CaptureStdout();
    // Frees the nodes, and their listeners with them; the messages are written in the course of
    // this.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "EventDispatcher: an EventListenerTouchOneByOne added with scene-graph priority heard nothing and is "
              "gone: its node was freed before it entered a running scene (keep the node in the running scene, or "
              "give the listener a fixed priority)\n"
              "EventDispatcher: an EventListenerKeyboard added with scene-graph priority heard nothing and is gone: "
              "its node was freed before it entered a running scene (keep the node in the running scene, or give "
              "the listener a fixed priority)\n");
    EXPECT_FALSE(dispatcher->hasEventListener(EventListenerTouchOneByOne::LISTENER_ID));

    testing::internal::CaptureStdout();
    // Calls the check directly with a frame number instead of drawing 60 frames, as the director's
    // frames do not count for this dispatcher. Listeners that went with their nodes must no longer
    // be awaited.
    dispatcher->checkListenersAwaitingTheirNode(EventDispatcher::kFramesToEnter);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "and not again 60 frames on";

    // One said 60 frames on is not said again as its node goes.
    auto* all = EventListenerTouchAllAtOnce::create();
    all->touchesBegan = [](const std::vector<Touch*>&, Event*) {};
    dispatcher->addEventListenerWithSceneGraphPriority(all, addNode(nullptr));
    testing::internal::CaptureStdout();
    // The check before was given 60, so 120 puts a full 60 frames between the two, and this
    // listener, added in between, is due. The clearing after it frees the node and must add no
    // line.
    dispatcher->checkListenersAwaitingTheirNode(2 * EventDispatcher::kFramesToEnter);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "EventDispatcher: an EventListenerTouchAllAtOnce added with scene-graph priority 60 frames ago hears "
              "nothing: its node has not entered a running scene (add the node to the running scene, or give the "
              "listener a fixed priority)\n");
}
