/*
 * Exercises ActionManager: starting, stepping, pausing and removing actions, with most weight on
 * changes made to its entries while an update is stepping them. Probe actions append their steps
 * and stops to a log owned by the fixture, so a test drives frames by calling update and then
 * compares the whole log, which checks both what ran and in which order. Lifetimes matter as much
 * as order: clearing the autorelease pool leaves the manager as the only holder of an action or
 * node, as between real frames. The last tests cover the Follow action, which is stepped by hand
 * without a manager.
 */
#include "engine/actions/Action.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionManager.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/scene/Node.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace ge;

namespace {

// Releases what was autoreleased since the last clear. From then on an object lives only through
// references taken explicitly, by the manager or by the fixture's node list.
void endFrame()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// Logs its steps and stops; done after a given number of steps.
class ProbeAction : public Action {
public:
    ProbeAction(std::vector<std::string>* log, std::string name, int stepsUntilDone)
        : _log(log), _name(std::move(name)), _stepsUntilDone(stepsUntilDone)
    {}
    // Writes through the pointer the test supplied, so that bool must still exist when the action
    // dies.
    ~ProbeAction() override
    {
        if (destroyed)
            *destroyed = true;
    }

    void step(float) override
    {
        ++_steps;
        _log->push_back(_name + ".step");
        // Runs after the count and the log entry, so a callback sees "x.step" already logged and
        // isDone() already up to date. The callback may remove the action being stepped, so
        // nothing is touched after it.
        if (onStep)
            onStep();
    }
    bool isDone() const override { return _steps >= _stepsUntilDone; }
    void stop() override
    {
        _log->push_back(_name + ".stop");
        // The base class clears the target; DoneActionIsStoppedAndDroppedInTheSameFrame relies on
        // it.
        Action::stop();
    }

    std::function<void()> onStep;
    bool* destroyed = nullptr;

private:
    // Borrowed from the fixture, whose TearDown drops the manager, the nodes and the pool before
    // the log itself goes.
    std::vector<std::string>* _log;
    std::string _name;
    int _steps = 0;
    int _stepsUntilDone;
};

// GoogleTest builds a new fixture for each test, so each starts with an empty log and a manager
// without entries. Nodes from node() are held until TearDown; probes are not, and live on only
// through the pool or the manager.
class ActionManagerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        manager->release();
        for (Node* node : nodes)
            node->release();
        endFrame();
    }

    // The extra reference lets the node outlive endFrame() in the middle of a test. A test that
    // needs the manager to be the last holder must create its node directly instead.
    Node* node()
    {
        Node* n = Node::create();
        n->retain();
        nodes.push_back(n);
        return n;
    }

    // Owned by the test; the manager adds its own reference.
    ProbeAction* probe(const std::string& name, int stepsUntilDone = 1000)
    {
        auto* action = new ProbeAction(&log, name, stepsUntilDone);
        // Hands the reference from new to the pool, so the returned pointer is good until the next
        // endFrame() unless the manager holds the action too.
        action->autorelease();
        return action;
    }

    // Carries the one reference from new, which TearDown releases.
    ActionManager* manager = new ActionManager();
    std::vector<Node*> nodes;
    std::vector<std::string> log;
};

TEST_F(ActionManagerTest, AddingStartsAtOnceAndAnExistingEntryKeepsItsPausedState)
{
    Node* n = node();
    ProbeAction* a = probe("a");
    manager->addAction(a, n, true);
    EXPECT_EQ(a->getTarget(), n);
    EXPECT_EQ(a->getOriginalTarget(), n);
    // The false does not resume anything: n's entry exists and is paused, so b waits with a and
    // the update below steps neither.
    manager->addAction(probe("b"), n, false);
    manager->update(0.1f);
    EXPECT_TRUE(log.empty());
    manager->resumeTarget(n);
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "b.step"}));
}

TEST_F(ActionManagerTest, NullArgumentsAndUnknownTargetsAreIgnored)
{
    Node* n = node();
    manager->addAction(nullptr, n, false);
    manager->addAction(probe("a"), nullptr, false);
    manager->removeAction(nullptr);
    manager->removeAllActionsFromTarget(nullptr);
    manager->removeActionByTag(1, nullptr);
    // Both adds above were ignored, so n has no entry and stands for an unknown target from here
    // on.
    manager->pauseTarget(n);
    EXPECT_EQ(manager->getActionByTag(1, n), nullptr);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(n), 0);
    manager->update(0.1f);
    EXPECT_TRUE(log.empty());
}

TEST_F(ActionManagerTest, DoneActionIsStoppedAndDroppedInTheSameFrame)
{
    Node* n = node();
    ProbeAction* a = probe("a", 1);
    manager->addAction(a, n, false);
    manager->update(0.1f);
    // A second frame shows that the action is gone: if it were still listed, the log would hold
    // another step.
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "a.stop"}));
    EXPECT_EQ(a->getTarget(), nullptr);
    EXPECT_EQ(a->getOriginalTarget(), n);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(n), 0);
}

TEST_F(ActionManagerTest, ActionRemovingAllItsTargetsActionsOutlivesItsStep)
{
    Node* n = node();
    // Drops the pool's reference to n before counting. Otherwise the endFrame() inside the
    // callback would lower the count too, and the comparison at the end would not isolate the
    // manager's own reference.
    endFrame();
    const auto countBefore = n->getReferenceCount();
    // One step makes it done, yet no "a.stop" is expected, because the removal in the callback
    // comes before the manager can act on isDone().
    ProbeAction* a = probe("a", 1);
    bool destroyed = false;
    a->destroyed = &destroyed;
    a->onStep = [&] {
        manager->removeAllActionsFromTarget(n);
        endFrame(); // drop the test's reference: only the salvage keeps it now
        log.push_back(destroyed ? "dead" : "alive");
    };
    manager->addAction(a, n, false);
    manager->addAction(probe("b"), n, false);
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "alive"})); // not stopped, b not stepped
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(n), 0);
    EXPECT_EQ(n->getReferenceCount(), countBefore);
}

TEST_F(ActionManagerTest, RemovingTheNextActionMidStepStillStepsTheOneAfterOnce)
{
    Node* n = node();
    ProbeAction* a = probe("a");
    ProbeAction* b = probe("b");
    a->onStep = [&] { manager->removeAction(b); };
    manager->addAction(a, n, false);
    manager->addAction(b, n, false);
    manager->addAction(probe("c"), n, false);
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "c.step"}));
}

TEST_F(ActionManagerTest, RemovingAnEarlierActionMidStepSkipsNothing)
{
    Node* n = node();
    ProbeAction* a = probe("a");
    ProbeAction* b = probe("b");
    // With a, b and c at 0, 1 and 2, removing a while b steps moves c to 1. A walk that simply
    // went on to 2 would miss c.
    b->onStep = [&] { manager->removeAction(a); };
    manager->addAction(a, n, false);
    manager->addAction(b, n, false);
    manager->addAction(probe("c"), n, false);
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "b.step", "c.step"}));
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(n), 2);
}

TEST_F(ActionManagerTest, ActionsAndTargetsAddedDuringUpdateRunInTheSameFrame)
{
    Node* first = node();
    Node* second = node();
    ProbeAction* a = probe("a");
    bool added = false;
    // The flag limits the additions to the first step. The action joins the list being walked,
    // while the new target gets an entry behind the current one, which explains the order in the
    // log.
    a->onStep = [&] {
        if (added)
            return;
        added = true;
        manager->addAction(probe("sameTarget"), first, false);
        manager->addAction(probe("newTarget"), second, false);
    };
    manager->addAction(a, first, false);
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "sameTarget.step", "newTarget.step"}));
}

TEST_F(ActionManagerTest, RemovalByTagAndFlags)
{
    struct Case {
        const char* name;
        std::function<void(ActionManager*, Node*)> remove;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"first tag only",
         [](ActionManager* m, Node* n) { m->removeActionByTag(5, n); },
         {"b.step", "c.step", "d.step"}},
        {"all with the tag", [](ActionManager* m, Node* n) { m->removeAllActionsByTag(5, n); }, {"c.step"}},
        {"flags 0 remove nothing",
         [](ActionManager* m, Node* n) { m->removeActionsByFlags(0, n); },
         {"a.step", "b.step", "c.step", "d.step"}},
        {"any shared flag bit", [](ActionManager* m, Node* n) { m->removeActionsByFlags(6, n); }, {"a.step", "d.step"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Node* n = node();
        // Tag 5 is on a, b and d, so removing one takes a and removing all leaves c. Mask 6 is 2 |
        // 4 and shares a bit with b and c only; d, with flags 0, matches no mask, not even 0.
        const int tags[] = {5, 5, 7, 5};
        const unsigned flags[] = {1, 2, 4, 0};
        const char* names[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            ProbeAction* p = probe(names[i]);
            p->setTag(tags[i]);
            p->setFlags(flags[i]);
            manager->addAction(p, n, false);
        }
        c.remove(manager, n);
        manager->update(0.1f);
        EXPECT_EQ(log, c.expected);
        // The manager is shared by all cases, so survivors would otherwise step and log in the
        // next one.
        manager->removeAllActionsFromTarget(n);
    }
}

TEST_F(ActionManagerTest, LookupByTagIgnoresTheOriginalTarget)
{
    Node* n = node();
    Node* other = node();
    ProbeAction* a = probe("a");
    a->setTag(3);
    manager->addAction(a, n, false);
    // Changes the action's targets behind the manager's back: it stays listed under n while its
    // original target is now other.
    a->startWithTarget(other);
    EXPECT_EQ(manager->getActionByTag(3, n), a);
    // By-tag removal compares the original target, so nothing goes.
    manager->removeActionByTag(3, n);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(n), 1);
    EXPECT_EQ(a->getDescription(), "<Action | Tag = 3");
}

TEST_F(ActionManagerTest, PauseAllAnswersOnlyTheTargetsItPaused)
{
    Node* a = node();
    Node* b = node();
    Node* c = node();
    manager->addAction(probe("a"), a, false);
    manager->addAction(probe("b"), b, true);
    manager->addAction(probe("c"), c, false);
    Vector<Node*> paused = manager->pauseAllRunningActions();
    ASSERT_EQ(paused.size(), 2u);
    EXPECT_EQ(paused.at(0), a);
    EXPECT_EQ(paused.at(1), c);
    EXPECT_EQ(manager->pauseAllRunningActions().size(), 0u);
    // b was paused before the call and so is not in the list; resuming the list leaves it paused,
    // and it logs no step.
    manager->resumeTargets(paused);
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "c.step"}));
}

TEST_F(ActionManagerTest, NodeHeldOnlyByTheManagerDiesAtItsNextVisitEvenWhenPaused)
{
    // Not made with node(), whose extra reference would keep the node alive. The bool below
    // watches the action, which goes when the manager drops the entry.
    Node* n = Node::create();
    bool destroyed = false;
    ProbeAction* a = probe("a");
    a->destroyed = &destroyed;
    manager->addAction(a, n, true);
    endFrame(); // the pool drops the node; the manager holds the last reference
    EXPECT_EQ(n->getReferenceCount(), 1u);
    EXPECT_FALSE(destroyed);
    manager->update(0.1f);
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(log.empty());
}

// A node whose death takes the actions of another node with it.
class Dying : public Node {
public:
    Dying(ActionManager* manager, Node* other) : _manager(manager), _other(other) {}
    // Runs inside the manager's update when the manager lets go of the last reference, and so
    // changes the entries in the middle of the walk.
    ~Dying() override { _manager->removeAllActionsFromTarget(_other); }

private:
    ActionManager* _manager;
    Node* _other;
};

TEST_F(ActionManagerTest, ADyingTargetMayRemoveTheNextEntryDuringUpdate)
{
    Node* next = node();
    auto* dying = new Dying(manager, next);
    dying->autorelease();
    manager->addAction(probe("a"), dying, false);
    manager->addAction(probe("b"), next, false);
    manager->addAction(probe("c"), node(), false);
    // Leaves the manager as the only holder of the dying node. After a's step its destructor
    // removes the entry that would come next, so b never steps and the walk must still reach c.
    endFrame();
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "c.step"}));
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(next), 0);
}

// A node that starts an action on itself from its teardown, once, as a
// handler that teardown sets off may.
class RunsActionWhileDying : public Node {
public:
    explicit RunsActionWhileDying(Action* action) : _action(action) {}
    ~RunsActionWhileDying() override
    {
        // The member is emptied before the call, so the action cannot be run again from here. This
        // body runs before Node's destructor, so the base part of the node is still usable.
        if (Action* action = std::exchange(_action, nullptr))
            runAction(action);
    }

private:
    Action* _action;
};

// The entry would hold the dying node, and the node's own teardown would
// release it and destroy it a second time.
TEST_F(ActionManagerTest, ANodeInItsDestructorIsGivenNoAction)
{
    LogCapture logs;
    auto* dying = new RunsActionWhileDying(probe("a"));
    // Sends runAction to the fixture's manager instead of the Director's, which a node uses by
    // default.
    dying->setActionManager(manager);
    // Drops the only reference, so the destructor runs within this call and the log capture must
    // already be in place.
    dying->release();
    EXPECT_TRUE(logs.contains("ActionManager::addAction error: the target is being destroyed"));
    manager->update(0.1f);
    EXPECT_TRUE(log.empty());
}

TEST_F(ActionManagerTest, AnActionAlreadyRunningIsNotStartedTwice)
{
    Node* n = node();
    Node* other = node();
    ProbeAction* a = probe("a", 2);
    manager->addAction(a, n, false);
    manager->addAction(a, n, false);
    manager->addAction(a, other, false);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(n), 1);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(other), 0);
    EXPECT_EQ(a->getTarget(), n);
    manager->update(0.1f);
    manager->update(0.1f);
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "a.step", "a.stop"}));
    // Once done it may run again.
    manager->addAction(a, other, false);
    // The probe keeps its count of two steps and would be done at once, so this checks only that
    // the add is accepted.
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(other), 1);
}

TEST_F(ActionManagerTest, RemovingAllActionsEverywhereFromAStepIsSafe)
{
    Node* a = node();
    Node* b = node();
    Node* c = node();
    ProbeAction* first = probe("a");
    first->onStep = [&] { manager->removeAllActions(); };
    manager->addAction(first, a, false);
    manager->addAction(probe("b"), b, false);
    manager->addAction(probe("c"), c, false);
    manager->update(0.1f);
    // The second frame shows that no entry came back after the walk was cut short.
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step"}));
}

// A callback deep inside a composite (a repeat of a sequence ending in the
// call) removes the composite while the manager is stepping it, with the
// actions held by nothing but the manager.
TEST_F(ActionManagerTest, CallbackInsideARepeatRemovingItsOwnActionsIsSafe)
{
    struct Case {
        const char* name;
        std::function<void(ActionManager*, Node*, Action*)> remove;
    };
    const Case cases[] = {
        {"all actions", [](ActionManager* m, Node*, Action*) { m->removeAllActions(); }},
        {"the target's actions", [](ActionManager* m, Node* n, Action*) { m->removeAllActionsFromTarget(n); }},
        {"the action", [](ActionManager* m, Node*, Action* a) { m->removeAction(a); }},
        {"by tag", [](ActionManager* m, Node* n, Action*) { m->removeAllActionsByTag(7, n); }},
        {"twice",
         [](ActionManager* m, Node* n, Action*) {
             m->removeAllActions();
             m->removeAllActionsFromTarget(n);
         }},
    };
    for (const Case& c : cases) {
        for (bool forever : {true, false}) {
            Node* n = node();
            int calls = 0;
            // Captured by reference because the composite is built after its callback; the pointer
            // is read only when the call fires, while the composite is still being stepped.
            Action* outer = nullptr;
            auto* call = CallFunc::create([&] {
                ++calls;
                c.remove(manager, n, outer);
            });
            auto* body = Sequence::createWithTwoActions(DelayTime::create(0.1f), call);
            outer = forever ? static_cast<Action*>(RepeatForever::create(body))
                            : static_cast<Action*>(Repeat::create(body, 5));
            outer->setTag(7);
            manager->addAction(outer, n, false);
            endFrame(); // the manager holds the actions alone
            // Four frames make 0.6 seconds against rounds of 0.1, time enough for further calls if
            // the composite went on after its removal.
            for (int frame = 0; frame < 4; ++frame)
                manager->update(0.15f); // at most one round ends per frame
            EXPECT_EQ(calls, 1) << c.name << (forever ? " forever" : " repeat");
            EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(n), 0) << c.name;
        }
    }
}

TEST_F(ActionManagerTest, UpdateFromInsideAStepIsRefused)
{
    Node* n = node();
    Node* m = node();
    ProbeAction* a = probe("a");
    bool nested = false;
    a->onStep = [&] {
        // Nests only once, so an update that did recurse would show up as extra log entries and
        // not as endless recursion.
        if (!nested) {
            nested = true;
            manager->update(0.1f); // would step a and b twice in one frame
        }
    };
    manager->addAction(a, n, false);
    manager->addAction(probe("b"), m, false);
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "b.step"}));
    // A normal second frame shows that the refusal lasts only as long as the outer update.
    manager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step", "b.step", "a.step", "b.step"}));
}

TEST_F(ActionManagerTest, NodesRunActionsPausedUntilTheyEnter)
{
    Node* n = node();
    ActionManager* directorManager = Director::getInstance()->getActionManager();
    ASSERT_EQ(n->getActionManager(), directorManager);
    ProbeAction* a = probe("a");
    n->runAction(a);
    directorManager->update(0.1f);
    EXPECT_TRUE(log.empty());
    n->onEnter();
    directorManager->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.step"}));
    n->onExit();
    // This test uses the Director's shared manager, which outlives the fixture. A probe left there
    // would later write to a log that no longer exists.
    n->cleanup();
    EXPECT_EQ(directorManager->getNumberOfRunningActionsInTarget(n), 0);
}

class FollowTest : public ActionManagerTest {
protected:
    // Fixes the window at 960 x 640, so its centre is (480, 320); the expected positions below
    // follow from that.
    void SetUp() override { Director::getInstance()->onDesignResolutionChanged(Size(960, 640)); }
};

TEST_F(FollowTest, WithoutAWorldTheFollowedNodeStaysAtTheCentrePlusOffset)
{
    Node* target = node();
    Node* followed = node();
    followed->setPosition(100, 50);
    Follow* follow = Follow::createWithOffset(followed, 10, -20);
    ASSERT_NE(follow, nullptr);
    follow->startWithTarget(target);
    follow->step(0.1f);
    // The target's x is 480 + 10 - 100 = 390, and adding the followed node's 100 gives 490. For y,
    // 320 - 20 - 50 = 250, plus 50 gives 300.
    EXPECT_FLOAT_EQ(target->getPosition().x + 100, 490);
    EXPECT_FLOAT_EQ(target->getPosition().y + 50, 300);
    EXPECT_TRUE(follow->isDone()); // the followed node is not running
}

TEST_F(FollowTest, WorldBoundsClampPinOrFreezeTheTarget)
{
    Node* target = node();
    Node* followed = node();
    followed->setPosition(5000, 5000);

    // Narrower than the window horizontally: x pinned to the mean of the bounds.
    Follow* narrow = Follow::create(followed, Rect(0, 0, 480, 2000));
    narrow->startWithTarget(target);
    narrow->step(0.0f);
    // The bounds for x are 960 - 480 = 480 and 0, with mean 240. For y, centring would need 320 -
    // 5000 = -4680, which is clamped to 640 - 2000 = -1360.
    EXPECT_FLOAT_EQ(target->getPosition().x, 240);
    EXPECT_FLOAT_EQ(target->getPosition().y, -(2000 - 640.0f));

    // Exactly the window: fully covered, never moves.
    target->setPosition(7, 8);
    Follow* covered = Follow::create(followed, Rect(0, 0, 960, 640));
    covered->startWithTarget(target);
    covered->step(0.0f);
    EXPECT_FLOAT_EQ(target->getPosition().x, 7);
    EXPECT_FLOAT_EQ(target->getPosition().y, 8);

    EXPECT_EQ(Follow::create(nullptr), nullptr);
    Follow* copy = narrow->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isBoundarySet());
}

} // namespace
