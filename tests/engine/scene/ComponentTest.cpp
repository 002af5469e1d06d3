/*
 * Tests how a node calls the components attached to it, and how the tree behaves when a callback
 * changes it in the middle of a walk. Probe components append "name:call" entries to a log owned
 * by the fixture, and a test then compares that log or reads the nodes' owners, parents and
 * running state. Time moves by hand through step(), so the number of updates is known exactly.
 * Lifetime is part of what is tested: several tests clear the autorelease pool or drop the last
 * reference on purpose, and must not read those objects afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Scheduler.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/scene/Component.h"
#include "engine/scene/ProtectedNode.h"

#include "SceneFixture.h"

using namespace ge;

namespace {

// Records its calls and runs an optional hook in each.
class Probe : public Component {
public:
    // The probe is handed to the autorelease pool, so the node it is added to becomes its lasting
    // owner. The log is not owned and has to outlive the probe, since note() writes through the
    // pointer without a check.
    static Probe* make(const std::string& name, std::vector<std::string>* log)
    {
        auto* probe = new Probe();
        probe->setName(name);
        probe->_log = log;
        probe->autorelease();
        return probe;
    }
    void update(float) override { note("update"); }
    void onEnter() override { note("enter"); }
    void onExit() override { note("exit"); }
    void onAdd() override { note("add"); }
    void onRemove() override { note("remove"); }

    // Receives the bare call name, such as "update", without the probe's own name. It runs for all
    // five calls, so a hook has to filter for the one it wants.
    std::function<void(const std::string&)> hook;

private:
    // The entry is logged before the hook runs, so the log keeps the order of calls even if the
    // hook triggers further ones. Nothing of the probe is read after the hook returns, because the
    // hook may have removed it from its node.
    void note(const std::string& what)
    {
        _log->push_back(getName() + ":" + what);
        if (hook)
            hook(what);
    }
    std::vector<std::string>* _log = nullptr;
};

class ComponentTest : public SceneFixture {
protected:
    ComponentTest() : SceneFixture(Size(480, 320)) {}

    void step() { director->getScheduler()->update(0.1f); }

    std::vector<std::string> log;
};

} // namespace

TEST_F(ComponentTest, ContainerKeysByNameAndDrivesItsComponents)
{
    Scene* scene = runScene();
    Node* node = Node::create();
    Probe* first = Probe::make("c", &log);
    Probe* second = Probe::make("c", &log);
    EXPECT_TRUE(node->addComponent(first));
    EXPECT_FALSE(node->addComponent(second)); // the name is taken: the first stays
    EXPECT_EQ(second->getOwner(), nullptr);
    EXPECT_EQ(first->getOwner(), node);
    EXPECT_EQ(node->getComponent("c"), first);
    // The first call misses a name on a node that has components, the second asks a node that
    // never had one.
    EXPECT_FALSE(node->removeComponent("none"));
    EXPECT_FALSE(Node::create()->removeComponent("c"));

    scene->addChild(node);
    step();
    node->removeFromParent();
    // The refused probe leaves no entry, not even "add". There is no "remove" either: leaving the
    // tree only exits a component, which stays attached for a later return.
    EXPECT_EQ(log, (std::vector<std::string>{"c:add", "c:enter", "c:update", "c:exit"}));

    // Removing every component stops the node's update, even one it asked for itself.
    struct Counter : Node {
        int updates = 0;
        void update(float) override { ++updates; }
    };
    auto* counter = new Counter();
    counter->autorelease();
    scene->addChild(counter);
    counter->addComponent(Probe::make("d", &log));
    // Both the component and the node itself now ask for updates, yet one tick must call update
    // once, not twice.
    counter->scheduleUpdate();
    step();
    EXPECT_EQ(counter->updates, 1);
    counter->removeAllComponents();
    step();
    EXPECT_EQ(counter->updates, 1);
    node->removeAllComponents();
    EXPECT_EQ(first->getOwner(), nullptr);
    EXPECT_EQ(log.back(), "c:remove");
}

TEST_F(ComponentTest, HandlersMayChangeTheComponentsAndTheTreeWhileTheyRun)
{
    Scene* scene = runScene();
    Node* node = Node::create();
    scene->addChild(node);
    Probe* a = Probe::make("a", &log);
    Probe* b = Probe::make("b", &log);
    node->addComponent(a);
    node->addComponent(b);
    // Whichever runs first removes the other and adds a third; the removed
    // one is not called afterwards, the added one from the next walk on.
    auto takeOver = [&](Probe* self, Probe* other) {
        self->hook = [=, &log = this->log](const std::string& what) {
            // Removing the other probe runs its hook too, with "remove", and the name check stops
            // it from acting in turn. The owner check makes the takeover happen once.
            if (what != "update" || !other->getOwner())
                return;
            node->removeComponent(other);
            node->addComponent(Probe::make("late", &log));
        };
    };
    takeOver(a, b);
    takeOver(b, a);
    step();
    // Either probe may run first, so the counts are added: 1 + 0 or 0 + 1 passes, while 2 would
    // mean the removed probe was still called.
    const int updates = static_cast<int>(std::count(log.begin(), log.end(), "a:update") +
                                         std::count(log.begin(), log.end(), "b:update"));
    EXPECT_EQ(updates, 1);
    EXPECT_NE(node->getComponent("late"), nullptr);

    // A component that removes its node from the tree, and all components, in its update.
    log.clear();
    Probe* leaver = Probe::make("leaver", &log);
    node->removeAllComponents();
    node->addComponent(leaver);
    node->addComponent(Probe::make("other", &log));
    leaver->hook = [&](const std::string& what) {
        if (what != "update")
            return;
        node->removeAllComponents();
        node->removeFromParent(); // the scene's reference goes: the walk holds the node
    };
    // The test's own reference keeps the node readable after the step has taken it out of the
    // scene. The release at the end balances it.
    node->retain();
    step();
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getComponent("leaver"), nullptr);
    node->release();
}

TEST_F(ComponentTest, ChildrenAddedWhileAllAreRemovedStayProperChildren)
{
    Scene* scene = runScene();
    Node* parent = Node::create();
    scene->addChild(parent);
    Node* leaving = Node::create();
    Node* alsoLeaving = Node::create();
    Node* newcomer = Node::create();
    parent->addChild(leaving);
    parent->addChild(alsoLeaving);
    // Runs inside removeAllChildren, while the parent is still working through its children.
    leaving->setOnExitCallback([&] {
        parent->addChild(newcomer);
        parent->removeChild(alsoLeaving); // and one removed ahead of its turn
    });
    parent->removeAllChildren();
    ASSERT_EQ(parent->getChildrenCount(), 1u);
    EXPECT_EQ(parent->getChildren().at(0), newcomer);
    EXPECT_EQ(newcomer->getParent(), parent);
    EXPECT_EQ(leaving->getParent(), nullptr);
    EXPECT_EQ(alsoLeaving->getParent(), nullptr);
    EXPECT_TRUE(newcomer->isRunning());
}

// A protected child whose exit callback takes the widget away, the last
// reference to it included: removing it, alone or with all, must not touch
// the freed widget.
TEST_F(ComponentTest, ALeavingProtectedChildMayTakeItsWidgetAway)
{
    Scene* scene = runScene();
    const std::function<void(ProtectedNode*, Node*)> removals[] = {
        [](ProtectedNode* widget, Node* child) { widget->removeProtectedChild(child); },
        [](ProtectedNode* widget, Node*) { widget->removeAllProtectedChildren(); },
    };
    for (const auto& remove : removals) {
        ProtectedNode* widget = ProtectedNode::create();
        Node* child = Node::create();
        scene->addChild(widget);
        widget->addProtectedChild(child);
        // A second child leaves work to do after the first one's callback has taken the widget
        // away, which is where removing all could touch it.
        widget->addProtectedChild(Node::create());
        PoolManager::getInstance()->getCurrentPool()->clear(); // only the tree holds them now
        child->setOnExitCallback([widget] { widget->removeFromParent(); });
        remove(widget, child);
        // The widget and child may be gone by now, so only the scene is read. Its count also shows
        // that the next round starts from the same state.
        EXPECT_EQ(scene->getChildrenCount(), 1u); // the default camera
    }
}

TEST_F(ComponentTest, ProgramStateIsBoundToTheNode)
{
    Node* node = Node::create();
    EXPECT_EQ(node->getGLProgram(), nullptr);
    GLProgramState* state = GLProgramState::create(nullptr);
    if (!state)
        GTEST_SKIP() << "program states need a program";
    node->setGLProgramState(state);
    EXPECT_EQ(node->getGLProgramState(), state);
    EXPECT_EQ(state->getNodeBinding(), node);
    node->setGLProgramState(nullptr);
    EXPECT_EQ(node->getGLProgramState(), nullptr);
}

TEST_F(ComponentTest, ProtectedChildrenDrawBetweenTheOrdinaryOnes)
{
    Scene* scene = runScene();
    ProtectedNode* widget = ProtectedNode::create();
    scene->addChild(widget);
    std::vector<std::string> order;
    struct Marker : Node {
        // Where draw() writes the marker's name instead of drawing, so the visit order can be read
        // as a list.
        std::vector<std::string>* order = nullptr;
        void draw(Renderer*, const Mat4&, std::uint32_t) override { order->push_back(getName()); }
    };
    auto marker = [&](const std::string& name) {
        auto* m = new Marker();
        m->order = &order;
        m->setName(name);
        m->autorelease();
        return m;
    };
    widget->addChild(marker("ordinary -5"), -5);
    widget->addChild(marker("ordinary 0"), 0);
    widget->addProtectedChild(marker("protected -1"), -1);
    widget->addProtectedChild(marker("protected 10"), 10, 7);
    widget->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    // The z order sorts within each group, not across them: protected 10 still comes before
    // ordinary 0. Ordinary children below zero go first, then the protected ones, then the
    // remaining ordinary ones.
    EXPECT_EQ(order, (std::vector<std::string>{"ordinary -5", "protected -1", "protected 10", "ordinary 0"}));

    // The ordinary operations do not see protected children.
    EXPECT_EQ(widget->getChildByTag(7), nullptr);
    ASSERT_NE(widget->getProtectedChildByTag(7), nullptr);
    Node* prot = widget->getProtectedChildByTag(7);
    EXPECT_TRUE(prot->isRunning());
    widget->removeAllChildren();
    EXPECT_EQ(widget->getProtectedChildren().size(), 2u);

    // Protected children take the displayed opacity without cascading.
    widget->setOpacity(128);
    EXPECT_EQ(prot->getDisplayedOpacity(), 128);
    widget->setCameraMask(4);
    EXPECT_EQ(prot->getCameraMask(), 4);

    // Their actions and timers stop when the widget goes.
    prot->scheduleUpdate();
    widget->removeFromParent();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // There is nothing to expect here: the widget and its children were held by the tree alone, so
    // a timer left behind would call into a freed node during this tick.
    step();
}
