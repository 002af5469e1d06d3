/*
 * Drives contact listeners through head-on collisions of two balls and checks which events arrive,
 * in what order, with what data, and what may be changed from inside them. The fixture puts the
 * pair on course, recorder() turns each event into a letter of a string, and steps() advances the
 * world by hand. Afterwards a test compares the string, shortened by phases() where the number of
 * touching steps varies, and uses gap() to tell a bounce from a pass-through. Later tests change
 * bodies, shapes, joints or the scene within callbacks, and a derived fixture captures the log to
 * count one piece of advice.
 */
#include <gtest/gtest.h>

#include <chipmunk/chipmunk.h>

#include <memory>
#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/physics2d/PhysicsContact.h"
#include "engine/physics2d/PhysicsJoint.h"
#include "engine/physics2d/PhysicsShape.h"
#include "tests/support/LogCapture.h"

using namespace ge;

namespace {

// Two balls of radius 10 rolling towards each other along y = 100, without
// gravity: they touch after a few steps and would bounce apart.
class PhysicsContactTest : public PhysicsFixture {
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        world->setGravity(Vec2::ZERO);
        // The centres start 40 apart and close at 120 a second, which is 2 a step, so the rims
        // meet at a distance of 20 after about ten steps. A run of 60 steps therefore covers the
        // approach, the contact and the parting.
        a = ball(Vec2(100, 100), Vec2(60, 0));
        b = ball(Vec2(140, 100), Vec2(-60, 0));
    }

    // The body enters the scene at rest, update(0) lets the world take it in without time passing,
    // and then it gets its velocity. The contact test bitmask of -1 is what makes its contacts
    // reportable. The material supplies the restitution of 1 and the friction of 0 that tests read
    // back from the solve data.
    PhysicsBody* ball(const Vec2& at, const Vec2& velocity)
    {
        PhysicsBody* body = PhysicsBody::createCircle(10, PhysicsMaterial(1, 1, 0));
        body->setContactTestBitmask(-1);
        addBody(body, at);
        world->update(0);
        body->setVelocity(velocity);
        return body;
    }

    // Registers the listener and remembers it for TearDown(). A test that unregisters its listener
    // early must also pop it off the vector, or TearDown() would hand the dispatcher a stale
    // pointer.
    EventListenerPhysicsContact* listen(EventListenerPhysicsContact* listener)
    {
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
        listeners.push_back(listener);
        return listener;
    }

    // Every event of the pair, as a letter: b(egin), p(re), P(ost), s(eparate).
    EventListenerPhysicsContact* recorder(EventListenerPhysicsContact* listener, std::string* log)
    {
        // The comma operator appends the letter and then yields true, which accepts the contact.
        // The callbacks keep the bare pointer, so the string must stay alive and in place for as
        // long as events can arrive.
        listener->onContactBegin = [log](PhysicsContact&) { return *log += 'b', true; };
        listener->onContactPreSolve = [log](PhysicsContact&, PhysicsContactPreSolve&) { return *log += 'p', true; };
        listener->onContactPostSolve = [log](PhysicsContact&, const PhysicsContactPostSolve&) { *log += 'P'; };
        listener->onContactSeparate = [log](PhysicsContact&) { *log += 's'; };
        return listen(listener);
    }

    // The listeners go before the base class ends the director. By now the strings and locals
    // their callbacks refer to are gone with the test body, and a separation sent while the scene
    // is torn down would write through dangling references.
    void TearDown() override
    {
        for (EventListener* listener : listeners)
            director->getEventDispatcher()->removeEventListener(listener);
        PhysicsFixture::TearDown();
    }

    // Positive while b is still to the right of a: 40 at the start and about 20 at contact. With
    // nothing in the way, 60 steps bring a to 160 and b to 80, which gives -80.
    float gap() const { return b->getPosition().x - a->getPosition().x; }

    PhysicsBody* a = nullptr;
    PhysicsBody* b = nullptr;
    std::vector<EventListener*> listeners;
};

// One "pP" for any number of touching steps: "bpPpPpPs" reads "bpPs".
std::string phases(std::string log)
{
    // Each pass drops one repeated pair of letters, so the string shrinks by two and the loop
    // ends. An order that breaks the pattern, such as two pre-solves in a row, is left standing
    // and fails the comparison.
    for (std::size_t at; (at = log.find("pPpP")) != std::string::npos;)
        log.erase(at, 2);
    return log;
}

TEST_F(PhysicsContactTest, BeginPreSolvePostSolveSeparateInOrderWithTheirData)
{
    std::string log;
    EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
    PhysicsContactData begin;
    PhysicsWorld* seenWorld = nullptr;
    // The begin and post-solve callbacks are replaced after the listener was registered, and the
    // new ones are called. The pre-solve and separate callbacks from recorder() stay in use.
    listener->onContactBegin = [&](PhysicsContact& contact) {
        log += 'b';
        // The data is copied so that it can be checked once the steps are over, when the contact
        // itself has ended.
        begin = *contact.getContactData();
        seenWorld = contact.getWorld();
        EXPECT_EQ(contact.getEventCode(), PhysicsContact::EventCode::BEGIN);
        // At begin there has been no earlier step of this contact, so there is no previous data to
        // compare with.
        EXPECT_EQ(contact.getPreContactData(), nullptr);
        return true;
    };
    listener->onContactPostSolve = [&](PhysicsContact& contact, const PhysicsContactPostSolve& post) {
        log += 'P';
        EXPECT_FLOAT_EQ(post.getRestitution(), 1);
        EXPECT_NE(contact.getContactData(), nullptr); // kept from the last pre-solve
    };
    steps(60);
    EXPECT_EQ(phases(log), "bpPs");
    EXPECT_EQ(seenWorld, world);
    // Two circles touch in a single point. Both centres lie on y = 100, so the normal runs along
    // x; its sign depends on which ball is shape A, hence the absolute value.
    EXPECT_EQ(begin.count, 1);
    EXPECT_NEAR(std::fabs(begin.normal.x), 1, 1e-4f);
    EXPECT_NEAR(begin.points[0].y, 100, 1e-3f);
    EXPECT_GT(gap(), 20); // they bounced apart
}

TEST_F(PhysicsContactTest, ARejectedBeginLetsThePairPassThroughAndStillSeparates)
{
    std::string log;
    EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
    // A false result from begin turns the collision off for as long as the pair overlaps. No
    // pre-solve or post-solve follows, but separation is still reported, which gives exactly "bs"
    // without any shortening.
    listener->onContactBegin = [&](PhysicsContact&) { return log += 'b', false; };
    steps(60);
    EXPECT_EQ(log, "bs");
    EXPECT_LT(gap(), -20); // passed through each other
}

TEST_F(PhysicsContactTest, AListenerThatDoesNotHandleThePairKeepsAnotherOnesRejection)
{
    std::string log;
    EventListenerPhysicsContact* rejecting = EventListenerPhysicsContact::create();
    // Its false must survive two listeners that have no say: one whose group filter does not
    // match, and one that has no begin callback. If either counted as an acceptance, the balls
    // would bounce and the gap would stay above 20.
    rejecting->onContactBegin = [](PhysicsContact&) { return false; };
    listen(rejecting);
    recorder(EventListenerPhysicsContactWithGroup::create(42), &log); // hears nothing of this pair
    EventListenerPhysicsContact* separateOnly = EventListenerPhysicsContact::create();
    separateOnly->onContactSeparate = [&](PhysicsContact&) { log += 's'; };
    listen(separateOnly);
    steps(60);
    EXPECT_EQ(log, "s");
    EXPECT_LT(gap(), -20);
}

TEST_F(PhysicsContactTest, IgnoringInPreSolveSkipsThePairUntilSeparation)
{
    std::string log;
    EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
    // ignore() decides here even though the callback returns true. One pre-solve is heard and no
    // post-solve, so the log has a single 'p' however many steps the balls overlap.
    listener->onContactPreSolve = [&](PhysicsContact&, PhysicsContactPreSolve& pre) {
        log += 'p';
        EXPECT_FLOAT_EQ(pre.getFriction(), 0);
        pre.ignore();
        return true;
    };
    steps(60);
    EXPECT_EQ(log, "bps");
    EXPECT_LT(gap(), -20);
}

TEST_F(PhysicsContactTest, FilteredListenersHearOnlyTheirPairs)
{
    PhysicsBody* other = PhysicsBody::createCircle(1);
    // Just a joins group 3 while b keeps its default, so the pair still collides and the group
    // filter has to match on one body of the two. The body named other is never added to the
    // world.
    a->setGroup(3);
    struct Case {
        const char* name;
        EventListenerPhysicsContact* listener;
        bool hears;
    };
    const Case cases[] = {
        {"bodies (a, b)", EventListenerPhysicsContactWithBodies::create(a, b), true},
        {"bodies (b, a)", EventListenerPhysicsContactWithBodies::create(b, a), true},
        {"bodies (a, other)", EventListenerPhysicsContactWithBodies::create(a, other), false},
        {"shapes (b, a)", EventListenerPhysicsContactWithShapes::create(b->getShapes().front(), a->getShapes().front()),
         true},
        {"group 3", EventListenerPhysicsContactWithGroup::create(3), true},
        {"group 4", EventListenerPhysicsContactWithGroup::create(4), false},
    };
    // The vector gets its full size before addresses of its elements are handed out. Growing it
    // afterwards would move the strings away from under the callbacks.
    std::vector<std::string> logs(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        recorder(cases[i].listener, &logs[i]);
    // The seven listeners hear the same single collision, so a difference between their logs comes
    // from the filters alone.
    steps(60);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(phases(logs[i]), cases[i].hears ? "bpPs" : "") << cases[i].name;

    // A clone keeps the kind, the filter and the callbacks.
    EventListenerPhysicsContact* copy = cases[2].listener->clone();
    // The copied listener filters on a and other, so the pair (a, b) must miss it; a clone that
    // lost its filter would let the pair through. A clone without callbacks would fail the next
    // check.
    EXPECT_FALSE(copy->hitTest(a->getShapes().front(), b->getShapes().front()));
    EXPECT_TRUE(copy->checkAvailable());
}

// Event masks and collision masks are judged separately, and a shared group overrides them. For
// example, a collision mask of 0 on one side with contact tests of -1 on both gives events and a
// pass-through, yet the same masks in a shared group 5 make the balls bounce. A shared group of -2
// gives neither, even with masks of -1.
TEST_F(PhysicsContactTest, MasksDecideEventsAndCollisionsApart)
{
    struct Case {
        const char* name;
        int categoryA, contactTestA, collisionA, groupA;
        int contactTestB, groupB;
        bool events;
        bool collide;
    };
    const Case cases[] = {
        {"category 1, collision 2, contact test 4 against the defaults", 1, 4, 2, 0, 0, 0, false, true},
        {"collision mask missing the other's category", 1, -1, 0, 0, -1, 0, true, false},
        {"the same positive group beats the masks", 1, -1, 0, 5, -1, 5, true, true},
        {"the same negative group never collides", -1, -1, -1, -2, -1, -2, false, false},
    };
    struct Pair {
        PhysicsBody* a;
        PhysicsBody* b;
        std::string log;
    };
    // Sized once and never grown, because each listener keeps the address of the log inside its
    // pair.
    std::vector<Pair> pairs(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The rows lie at y = 160, 200, 240 and 280. Balls are 20 across, so neighbouring rows,
        // and the fixture's pair at y = 100, stay clear of each other.
        const float y = 160 + 40 * static_cast<float>(i);
        Pair& pair = pairs[i];
        pair.a = ball(Vec2(100, y), Vec2(60, 0));
        pair.b = ball(Vec2(140, y), Vec2(-60, 0));
        // The masks replace the contact test value that ball() set, and they are in place before
        // the first step that can bring the pair together. B keeps its default category and
        // collision masks.
        pair.a->setCategoryBitmask(c.categoryA);
        pair.a->setContactTestBitmask(c.contactTestA);
        pair.a->setCollisionBitmask(c.collisionA);
        pair.a->setGroup(c.groupA);
        pair.b->setContactTestBitmask(c.contactTestB);
        pair.b->setGroup(c.groupB);
        // Filtering by bodies keeps the other rows and the fixture's own pair out of this log.
        recorder(EventListenerPhysicsContactWithBodies::create(pair.a, pair.b), &pair.log);
    }
    steps(60);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(!pairs[i].log.empty(), cases[i].events) << cases[i].name;
        // Order along x tells the outcome: b stays on the right after a bounce and ends on the
        // left after passing through.
        EXPECT_EQ(pairs[i].b->getPosition().x > pairs[i].a->getPosition().x, cases[i].collide) << cases[i].name;
    }
}

TEST_F(PhysicsContactTest, BodiesJoinedWithoutCollisionNeverTouch)
{
    std::string log;
    recorder(EventListenerPhysicsContact::create(), &log);
    // The anchors start 40 apart and the pin draws them together, so the joint itself pulls the
    // balls towards each other. Even so no event may be heard once collision between the joined
    // bodies is off.
    PhysicsJoint* joint = PhysicsJointPin::construct(a, b, Vec2(0, 30), Vec2(0, 30));
    joint->setCollisionEnable(false);
    world->addJoint(joint);
    steps(60);
    EXPECT_EQ(log, "");
}

TEST_F(PhysicsContactTest, AListenerWithoutCallbacksIsRefused)
{
    EventListenerPhysicsContact* empty = EventListenerPhysicsContact::create();
    // A listener counts as available as soon as one callback is set, here the one for separation.
    // It is never registered, so TearDown() has nothing to remove for it.
    EXPECT_FALSE(empty->checkAvailable());
    empty->onContactSeparate = [](PhysicsContact&) {};
    EXPECT_TRUE(empty->checkAvailable());
    // A contact needs two shapes; with one missing the factory gives null.
    EXPECT_EQ(PhysicsContact::construct(nullptr, a->getShapes().front()), nullptr);
}

// --- changes made from inside the callbacks

TEST_F(PhysicsContactTest, RemovingTheOtherNodeInBeginIsDeferredAndSafe)
{
    std::string log;
    EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
    Node* nodeB = b->getNode();
    // Removal from the scene would otherwise be free to destroy the node and its body, and b is
    // still examined after the steps. The matching release therefore comes last.
    nodeB->retain();
    listener->onContactBegin = [&](PhysicsContact& contact) {
        log += 'b';
        nodeB->removeFromParent();
        // Still in the space until the world flushes its lists.
        EXPECT_TRUE(cpSpaceContainsBody(world->getCPSpace(), b->getCPBody()));
        return true;
    };
    steps(60);
    // After the steps both sides agree: the engine no longer lists a world for the body and the
    // library's space no longer holds it.
    EXPECT_EQ(b->getWorld(), nullptr);
    EXPECT_FALSE(cpSpaceContainsBody(world->getCPSpace(), b->getCPBody()));
    EXPECT_EQ(log.front(), 'b');
    EXPECT_EQ(log.back(), 's'); // leaving the space separates the pair
    nodeB->release();
}

TEST_F(PhysicsContactTest, DestroyingANodeAndItsBodyInsideACallback)
{
    std::string log;
    EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
    // The node's last owner is its parent: removing it destroys it while the
    // library still holds the body's shapes. Its joint goes with it.
    PhysicsBody* c = ball(Vec2(300, 300), Vec2::ZERO);
    // The second body, c, rests far from the collision. It outlives b, so its joint list can show
    // whether the joint was really taken down with b.
    world->addJoint(PhysicsJointDistance::construct(b, c, Vec2::ZERO, Vec2::ZERO));
    world->update(0);
    Node* nodeB = b->getNode();
    listener->onContactBegin = [&](PhysicsContact&) {
        log += 'b';
        // The pointer doubles as a flag, so that the node is destroyed once and not touched again.
        if (nodeB) {
            // The pool still holds references from creation. Draining it first makes the parent
            // the last owner, so that the next call destroys the node on the spot rather than at
            // some later drain.
            PoolManager::getInstance()->getCurrentPool()->clear();
            nodeB->removeFromParent();
            nodeB = nullptr;
        }
        return true;
    };
    steps(60);
    EXPECT_EQ(log.front(), 'b');
    // The remaining two are a and c. b has been destroyed, so the checks go through the world and
    // c instead of through b.
    EXPECT_EQ(world->getAllBodies().size(), 2u);
    EXPECT_TRUE(c->getJoints().empty());
    EXPECT_TRUE(world->getJoints().empty());
}

TEST_F(PhysicsContactTest, TheWorldGoesWithAJointRemovalStillPending)
{
    std::string log;
    EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
    PhysicsBody* c = ball(Vec2(300, 300), Vec2::ZERO);
    PhysicsJoint* joint = PhysicsJointDistance::construct(a, c, Vec2::ZERO, Vec2::ZERO);
    world->addJoint(joint);
    world->update(0);
    listener->onContactBegin = [&](PhysicsContact&) {
        log += 'b';
        // Passing true asks for the joint to be destroyed as well. Since the space is in the
        // middle of a step, the request has to wait.
        world->removeJoint(joint, true);
        return true;
    };
    // Stops right after the step in which begin was heard. Another update would carry out the
    // removal and leave nothing pending for the scene's end.
    for (int i = 0; i < 60 && log.find('b') == std::string::npos; ++i)
        world->update(kStep);
    ASSERT_NE(log.find('b'), std::string::npos);
    // The scene, and its world, go before the next update flushes the removal.
    director->replaceScene(Scene::create());
    // The change of scene happens while this frame is drawn, and draining the pool then drops the
    // remaining references to the old one. The world, the bodies and the joint must not be used
    // from here on.
    director->drawScene();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST_F(PhysicsContactTest, RemovingAndAddingShapesAndJointsInsideCallbacks)
{
    std::string log;
    EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
    PhysicsBody* c = ball(Vec2(300, 300), Vec2::ZERO);
    PhysicsJoint* joint = PhysicsJointDistance::construct(a, c, Vec2::ZERO, Vec2::ZERO);
    world->addJoint(joint);
    world->update(0);
    PhysicsShape* extra = PhysicsShapeCircle::create(3);
    listener->onContactBegin = [&](PhysicsContact& contact) {
        log += 'b';
        // This takes off b's one shape, which leaves a nothing to meet on its way. The callback
        // thus runs once, and front() is never asked of an empty list.
        b->removeShape(b->getShapes().front());
        a->addShape(extra);
        world->removeJoint(joint, true);
        return true;
    };
    steps(60);
    EXPECT_TRUE(b->getShapes().empty());
    EXPECT_EQ(extra->getBody(), a);
    // It is not enough that the engine lists the new shape under a; the deferred addition must
    // also have reached the library's space.
    EXPECT_TRUE(cpSpaceContainsShape(world->getCPSpace(), extra->getCPShapes()[0]));
    EXPECT_TRUE(a->getJoints().empty());
    EXPECT_TRUE(c->getJoints().empty());
    EXPECT_TRUE(world->getJoints().empty());
}

// The library refuses type changes inside its step; each kind of callback
// has the change made once the step is over.
TEST_F(PhysicsContactTest, MadeStaticInsideEveryKindOfCallback)
{
    std::string log;
    EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
    const char kinds[] = {'b', 'p', 'P', 's'};
    for (char kind : kinds) {
        SCOPED_TRACE(kind);
        // A previous round may have left either ball stopped and restored; each round starts with
        // a dynamic and both balls back in their opening places.
        a->setDynamic(true);
        PhysicsBody* stopped = nullptr;
        auto stop = [&](PhysicsContact& contact, char seen) {
            log += seen;
            // Acts on the first event of the wanted kind and on whichever ball is shape A. The
            // null check keeps later steps of the same contact from switching the body again.
            if (seen == kind && !stopped) {
                stopped = contact.getShapeA()->getBody();
                // Three changes in one callback must come down to the last one. Replaying a stale
                // request after the step would leave the body dynamic.
                stopped->setDynamic(false);
                stopped->setDynamic(true);
                stopped->setDynamic(false);
            }
        };
        // These callbacks refer to stop and stopped, which live for one round. Each round puts in
        // its own set before it steps.
        listener->onContactBegin = [&](PhysicsContact& c) { return stop(c, 'b'), true; };
        listener->onContactPreSolve = [&](PhysicsContact& c, PhysicsContactPreSolve&) { return stop(c, 'p'), true; };
        listener->onContactPostSolve = [&](PhysicsContact& c, const PhysicsContactPostSolve&) { stop(c, 'P'); };
        listener->onContactSeparate = [&](PhysicsContact& c) { stop(c, 's'); };
        // Moving the nodes back to 100 and 140 and renewing the velocities stages the same
        // collision again for the next kind of event.
        a->getNode()->setPosition(100, 100);
        b->getNode()->setPosition(140, 100);
        a->setVelocity(Vec2(60, 0));
        b->setVelocity(Vec2(-60, 0));
        steps(60);
        ASSERT_NE(stopped, nullptr);
        EXPECT_FALSE(stopped->isDynamic());
        // A body the engine calls not dynamic is kinematic in the library, so both views of it are
        // checked, and then the way back.
        EXPECT_EQ(cpBodyGetType(stopped->getCPBody()), CP_BODY_TYPE_KINEMATIC);
        stopped->setDynamic(true);
        EXPECT_EQ(cpBodyGetType(stopped->getCPBody()), CP_BODY_TYPE_DYNAMIC);
    }
}

// A body that leaves the world in a callback stays in the library's space
// until the next update: its shapes wait with it.
TEST_F(PhysicsContactTest, ShapesOfABodyThatLeftTheWorldInTheSameCallback)
{
    PhysicsBody* other = PhysicsBody::create();
    Node* otherNode = Node::create();
    // The node is not added to the scene, so this body belongs to no world. A shape moved to it
    // must end up in no space, just like one taken off.
    otherNode->setPhysicsBody(other);
    const struct {
        const char* name;
        PhysicsBody* target; // where the shape goes; null takes it off
    } cases[] = {{"taken off", nullptr}, {"moved to another body", other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsBody* box = ball(Vec2(100, 200), Vec2(60, 0));
        ball(Vec2(140, 200), Vec2(-60, 0));
        PhysicsShape* shape = box->getShapes().front();
        // Keeps the shape alive for the checks after its body has let go of it.
        shape->retain();
        std::string log;
        EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
        listener->onContactBegin = [&](PhysicsContact&) {
            // The listener has no filter and also hears the pair at y = 100. The empty log lets
            // the first begin of any pair make the change, and later ones just add a letter.
            if (log.empty() && box->getNode()) {
                // The order matters: the body leaves the world first, so the shape is then taken
                // from a body that has no world but is still in the library's space.
                box->getNode()->removeFromParent();
                if (c.target)
                    c.target->addShape(shape);
                else
                    box->removeShape(shape);
            }
            return log += 'b', true;
        };
        steps(30);
        EXPECT_EQ(log.front(), 'b');
        EXPECT_EQ(shape->getBody(), c.target);
        EXPECT_FALSE(box->getShapes().contains(shape));
        EXPECT_FALSE(cpSpaceContainsShape(world->getCPSpace(), shape->getCPShapes()[0]));
        // The callback refers to this round's log and box, so it is unregistered before they go
        // out of scope. It was the last one added, which makes pop_back() the matching removal.
        director->getEventDispatcher()->removeEventListener(listener);
        listeners.pop_back();
        shape->release();
    }
}

// A body in no world jointed to one in the world: its destruction inside a
// callback leaves the constraint to the end of the step.
TEST_F(PhysicsContactTest, AJointedBodyOutsideTheWorldDestroyedInACallback)
{
    Node* outside = Node::create();
    outside->setPhysicsBody(PhysicsBody::createCircle(5));
    // This reference keeps the node alive until the callback releases it; nothing in the scene
    // holds it.
    outside->retain();
    world->addJoint(PhysicsJointPin::construct(a, outside->getPhysicsBody(), Vec2(120, 100)));
    world->update(0);
    ASSERT_EQ(a->getJoints().size(), 1u);
    std::string log;
    EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
    listener->onContactBegin = [&](PhysicsContact&) {
        if (outside) {
            // With the pool's references gone, the release that follows is the last one and
            // destroys the node with its body in the middle of the step. The null pointer then
            // ends the loop below.
            PoolManager::getInstance()->getCurrentPool()->clear();
            outside->release();
            outside = nullptr;
        }
        return log += 'b', true;
    };
    for (int i = 0; i < 60 && outside; ++i)
        world->update(kStep);
    ASSERT_EQ(outside, nullptr);
    int constraints = 0;
    // Asks the library directly, since the engine's lists could be empty while a constraint to the
    // destroyed body still sat in the space.
    cpSpaceEachConstraint(
        world->getCPSpace(), [](cpConstraint*, void* n) { ++*static_cast<int*>(n); }, &constraints);
    EXPECT_EQ(constraints, 0);
    EXPECT_TRUE(a->getJoints().empty());
    // Further steps would run the solver over such a leftover.
    steps(10);
}

TEST_F(PhysicsContactTest, RemovingABodyAndAddingItBackInACallbackKeepsItInTheSpace)
{
    std::string log;
    EventListenerPhysicsContact* listener = recorder(EventListenerPhysicsContact::create(), &log);
    listener->onContactBegin = [&](PhysicsContact&) {
        log += 'b';
        // The two calls cancel out within one step. If the postponed removal were carried out
        // regardless of the later addition, b would be missing from the space at the end.
        world->removeBody(b);
        world->addBody(b);
        return true;
    };
    steps(60);
    EXPECT_EQ(b->getWorld(), world);
    EXPECT_TRUE(cpSpaceContainsBody(world->getCPSpace(), b->getCPBody()));
    EXPECT_GT(gap(), 20); // collided as usual
}

// A shape that leaves the space outside a step tells the listeners of its
// pairs from inside the library's removal. What they change waits for the
// shape to be out: made inside the removal, it took the shape out a second
// time and the library crashed.
TEST_F(PhysicsContactTest, ChangesHeardWhileAShapeLeavesTheSpaceWaitForItToBeOut)
{
    using Change = void (*)(PhysicsBody * body, PhysicsBody * other, PhysicsShape * shape);
    // The changes are plain function pointers kept in named constants, so that the expected
    // outcome can later be worked out by comparing against move.
    const Change takeOff = [](PhysicsBody* body, PhysicsBody*, PhysicsShape* shape) { body->removeShape(shape); };
    const Change move = [](PhysicsBody*, PhysicsBody* other, PhysicsShape* shape) { other->addShape(shape); };
    const struct {
        const char* name;
        Change leave;
    } leavings[] = {
        {"shape taken off", takeOff},
        {"shape moved to the other body", move},
        {"body disabled", [](PhysicsBody* body, PhysicsBody*, PhysicsShape*) { body->setEnabled(false); }},
        {"node removed", [](PhysicsBody* body, PhysicsBody*, PhysicsShape*) { body->getNode()->removeFromParent(); }},
    };
    const struct {
        const char* name;
        Change change;
    } changes[] = {{"taken off", takeOff}, {"moved", move}};
    float y = 0;
    for (const auto& leaving : leavings) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(leaving.name) + ", then " + change.name);
            y += 40;
            PhysicsBody* body = ball(Vec2(100, y), Vec2(60, 0));
            PhysicsBody* other = ball(Vec2(140, y), Vec2(-60, 0));
            PhysicsShape* shape = body->getShapes().front();
            bool touching = false, separated = false;
            EventListenerPhysicsContact* listener = EventListenerPhysicsContact::create();
            // Earlier rounds leave bodies behind and the fixture's pair is about too, so events
            // are matched by shape.
            auto ours = [&](PhysicsContact& contact) {
                return contact.getShapeA() == shape || contact.getShapeB() == shape;
            };
            listener->onContactBegin = [&](PhysicsContact& contact) {
                return touching = touching || ours(contact), true;
            };
            listener->onContactSeparate = [&](PhysicsContact& contact) {
                // The flag limits the change to the first separation; the moved shape may touch
                // and part again in later steps.
                if (ours(contact) && !separated) {
                    separated = true;
                    change.change(body, other, shape);
                }
            };
            listen(listener);
            // Stops as soon as the pair touches, so that the shape leaves from outside a step
            // while the contact is still live.
            for (int i = 0; i < 60 && !touching; ++i)
                world->update(kStep);
            ASSERT_TRUE(touching);
            ASSERT_FALSE(separated);
            shape->retain();
            leaving.leave(body, other, shape);
            // No update lies between, so the separation must have been heard inside the leaving
            // call itself.
            EXPECT_TRUE(separated);
            world->update(0);
            // A move wins whether it is the leaving or the change. Taken off and then moved, the
            // shape lands on the other body; moved and then taken off from its old body, it still
            // lands there, because the old body no longer has a claim on it.
            const bool onOther = change.change == move || leaving.leave == move;
            EXPECT_EQ(shape->getBody(), onOther ? other : nullptr);
            EXPECT_FALSE(body->getShapes().contains(shape));
            EXPECT_EQ(other->getShapes().contains(shape), onOther);
            EXPECT_EQ(cpSpaceContainsShape(world->getCPSpace(), shape->getCPShapes()[0]), onOther);
            steps(5);
            shape->release();
            director->getEventDispatcher()->removeEventListener(listener);
            listeners.pop_back();
        }
    }
}

TEST_F(PhysicsContactTest, LeavingAndDestroyingTheSceneWithLiveJointsLeavesNothingBehind)
{
    std::string log;
    recorder(EventListenerPhysicsContact::create(), &log);
    world->addJoint(PhysicsJointPin::construct(a, b, Vec2(0, 30), Vec2(0, 30)));
    world->addJoint(PhysicsJointDistance::construct(a, b, Vec2::ZERO, Vec2::ZERO));
    steps(10);
    ASSERT_EQ(world->getJoints().size(), 2u);
    // Without this reference both bodies would go with the scene, and there would be none left to
    // examine for dangling links.
    a->retain(); // outlives the scene
    director->replaceScene(Scene::create());
    director->drawScene();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // Leaving the world took the joints with it; the scene is gone.
    EXPECT_TRUE(a->getJoints().empty());
    EXPECT_EQ(a->getWorld(), nullptr);
    EXPECT_EQ(a->getNode(), nullptr);
    a->release();
}

} // namespace

namespace {

// Bodies start without a contact test bitmask, and without one no contact is
// reported: a world whose listener hears nothing for that says so once, at
// the first contact that goes unheard while the listener is there.
class UnheardContactTest : public PhysicsContactTest {
protected:
    void SetUp() override
    {
        PhysicsContactTest::SetUp();
        logs = std::make_unique<LogCapture>(); // after the director's console took the sink
    }
    void TearDown() override
    {
        // The capture was put in place last and is taken away first, before the base class ends
        // the director.
        logs.reset();
        PhysicsContactTest::TearDown();
    }
    // A pair of balls meeting at the height, with these contact test bitmasks.
    void pair(float y, int contactTestA, int contactTestB)
    {
        ball(Vec2(100, y), Vec2(60, 0))->setContactTestBitmask(contactTestA);
        ball(Vec2(140, y), Vec2(-60, 0))->setContactTestBitmask(contactTestB);
    }
    // Counts the captured lines that contain both phrases, so other log output does not matter and
    // a repeated warning shows up as 2.
    std::size_t advice() const
    {
        std::size_t count = 0;
        for (const std::string& line : logs->lines())
            count += line.find("contact listener hears nothing") != std::string::npos &&
                     line.find("setContactTestBitmask on both bodies") != std::string::npos;
        return count;
    }
    std::unique_ptr<LogCapture> logs;
};

TEST_F(UnheardContactTest, AListenerWithNoBodyTestingContactsIsToldOnce)
{
    // The fixture's balls are created with a bitmask of -1. Left alone, they would count as bodies
    // that test contacts and no advice would be given.
    a->setContactTestBitmask(0);
    b->setContactTestBitmask(0);
    steps(60);
    EXPECT_EQ(advice(), 0u) << "no listener: nothing to tell";

    std::string log;
    recorder(EventListenerPhysicsContact::create(), &log);
    // Two pairs go unheard in the same run and yield one line. The third pair, added later, shows
    // that the advice is not renewed for a new contact.
    pair(200, 0, 0);
    pair(240, 0, 0);
    steps(60);
    EXPECT_EQ(log, "");
    EXPECT_EQ(advice(), 1u);
    pair(280, 0, 0);
    steps(60);
    EXPECT_EQ(advice(), 1u);
}

TEST_F(UnheardContactTest, ABodyWithABitmaskMeansTheMasksAreChosen)
{
    std::string log;
    recorder(EventListenerPhysicsContact::create(), &log);
    pair(200, -1, 0); // one side only: this pair is not heard, on purpose
    steps(60);
    // One letter sequence in the log proves that the one-sided pair at y = 200 stayed silent while
    // the fixture's pair was heard.
    EXPECT_EQ(phases(log), "bpPs") << "the fixture's pair, which both test";
    EXPECT_EQ(advice(), 0u);
}

} // namespace
