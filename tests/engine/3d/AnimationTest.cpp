// Animation curves at key times, bone blending, and the Animate3D action's
// windows, cross-fades and key-frame events, on clips read from the strip
// model the tests write.
#include "engine/3d/Animate3D.h"
#include "engine/3d/Animation3D.h"
#include "engine/3d/Bundle3DData.h"
#include "engine/3d/Skeleton3D.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/scene/Node.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/support/Growth.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoadAudit.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>

using namespace ge;

namespace {

template <int N>
AnimationCurve<N>* curve(const std::vector<float>& times, const std::vector<float>& values)
{
    return AnimationCurve<N>::create(times.data(), values.data(), static_cast<int>(times.size()));
}

Animation3D* stripClip()
{
    static const std::string path = [] {
        const std::string dir = model_fixtures::freshFolder("animation");
        model_fixtures::writeFile(dir + "strip.c3b", model_fixtures::stripC3b());
        return dir + "strip.c3b";
    }();
    return Animation3D::create(path, "bend");
}

} // namespace

TEST(AnimationCurveTest, KeysSampledByEachInterpolation)
{
    AnimationCurve<3>* three = curve<3>({0.0f, 0.5f, 1.0f}, {0, 0, 0, 10, 20, 30, 20, 40, 60});
    struct Case {
        float time;
        CurveInterpolation kind;
        float x;
    };
    const Case cases[] = {
        {-1.0f, CurveInterpolation::LINEAR, 0}, // before the first key: the first value
        {0.25f, CurveInterpolation::LINEAR, 5}, // half-way
        {0.5f, CurveInterpolation::LINEAR, 10}, // on a key, every kind gives it
        {0.5f, CurveInterpolation::NEAREST, 10}, //
        {0.25f, CurveInterpolation::NEAREST, 0}, // exactly half-way: the earlier key
        {0.3f, CurveInterpolation::NEAREST, 10}, // past half-way: the later key
        {0.75f, CurveInterpolation::LINEAR, 15}, // second interval
        {2.0f, CurveInterpolation::NEAREST, 20}, // past the last key: the last value
    };
    for (const Case& test : cases) {
        float out[3] = {-1, -1, -1};
        three->evaluate(test.time, out, test.kind);
        EXPECT_FLOAT_EQ(out[0], test.x) << "time " << test.time << " kind " << static_cast<int>(test.kind);
    }
    // One key: always that key.
    float out[3] = {};
    curve<3>({0.3f}, {7, 8, 9})->evaluate(0.9f, out, CurveInterpolation::LINEAR);
    EXPECT_FLOAT_EQ(out[2], 9);

    // Spherical interpolation of a quarter turn about z: half-way is an eighth turn, unit length.
    const float half = std::sqrt(0.5f);
    AnimationCurve<4>* turn = curve<4>({0.0f, 1.0f}, {0, 0, 0, 1, 0, 0, half, half});
    float q[4] = {};
    turn->evaluate(0.5f, q, CurveInterpolation::SLERP);
    EXPECT_NEAR(q[2], std::sin(M_PI / 8), 1e-5);
    EXPECT_NEAR(q[3], std::cos(M_PI / 8), 1e-5);
    turn->evaluate(0.5f, q, CurveInterpolation::LINEAR);
    EXPECT_NEAR(q[2], half / 2, 1e-5); // component-wise, not normalised

    // Keys that do not ascend: no interval, the first key's value, no read outside.
    float odd[3] = {};
    curve<3>({0.0f, 0.8f, 0.2f, 1.0f}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4})
        ->evaluate(0.9f, odd, CurveInterpolation::LINEAR);
    EXPECT_GE(odd[0], 1.0f);
    EXPECT_EQ(AnimationCurve<3>::create(nullptr, nullptr, 0), nullptr);
}

TEST(Skeleton3DTest, BuildOrderAndBlending)
{
    // A with children B (child D) and C; a second root E.
    NodeDatas nodes;
    auto* a = new NodeData();
    a->id = "A";
    auto* b = new NodeData();
    b->id = "B";
    auto* d = new NodeData();
    d->id = "D";
    Mat4::createTranslation(Vec3(0, 2, 0), &d->transform);
    auto* c = new NodeData();
    c->id = "C";
    b->children.push_back(d);
    a->children = {b, c};
    auto* e = new NodeData();
    e->id = "B"; // a name met twice: lookups find the first built
    nodes.skeleton = {a, nullptr, e};
    Skeleton3D* skeleton = Skeleton3D::create(nodes.skeleton);
    std::vector<std::string> order;
    for (unsigned int i = 0; i < skeleton->getBoneCount(); ++i)
        order.push_back(skeleton->getBoneByIndex(i)->getName());
    EXPECT_EQ(order, (std::vector<std::string>{"D", "B", "C", "A", "B"}));
    EXPECT_EQ(skeleton->getRootCount(), 2u);
    EXPECT_EQ(skeleton->getBoneByIndex(static_cast<unsigned int>(-1)), nullptr);
    EXPECT_EQ(skeleton->getBoneByIndex(5), nullptr);
    EXPECT_EQ(skeleton->getBoneByName("B"), skeleton->getBoneByIndex(1));

    Bone3D* boneA = skeleton->getBoneByName("A");
    Bone3D* boneD = skeleton->getBoneByName("D");
    // One state: taken as it is, whatever its weight.
    const float t1[3] = {4, 0, 0};
    boneA->setBlendState(t1, nullptr, nullptr, &order, 0.3f);
    skeleton->updateBoneMatrix();
    EXPECT_FLOAT_EQ(boneA->getWorldTransform().m[12], 4);
    // World = product along the path: D sits 2 up from A.
    EXPECT_FLOAT_EQ(boneD->getWorldTransform().m[12], 4);
    EXPECT_FLOAT_EQ(boneD->getWorldTransform().m[13], 2);

    // Two states of weights 1 and 3: a quarter and three quarters.
    const float t2[3] = {8, 0, 0};
    boneA->setBlendState(t1, nullptr, nullptr, &order, 1.0f);
    boneA->setBlendState(t2, nullptr, nullptr, &nodes, 3.0f);
    skeleton->updateBoneMatrix();
    EXPECT_FLOAT_EQ(boneA->getWorldTransform().m[12], 7);
    // Writing the same tag twice keeps one state; all weights 0 collapse the bone.
    boneA->setBlendState(t1, nullptr, nullptr, &order, 0.0f);
    boneA->setBlendState(t2, nullptr, nullptr, &order, 0.0f);
    skeleton->updateBoneMatrix();
    EXPECT_FLOAT_EQ(boneA->getWorldTransform().m[0], 0);
    // No states: the last local transform stays.
    skeleton->updateBoneMatrix();
    EXPECT_FLOAT_EQ(boneA->getWorldTransform().m[0], 0);
    delete nodes.skeleton[0];
    nodes.skeleton.clear();
    delete e;
}

// Every bone walk (rest pose, world transforms) recurses: the bone tree must
// stay a tree whatever a script adds where.
TEST(Skeleton3DTest, AddingABoneRefusesCyclesAndSecondParents)
{
    Bone3D* a = Bone3D::create("a");
    Bone3D* b = Bone3D::create("b");
    Bone3D* c = Bone3D::create("c");
    Bone3D* other = Bone3D::create("other");
    a->addChild(b);
    b->addChild(c);
    EXPECT_EQ(c->getParent(), b);
    struct Case {
        Bone3D* parent;
        Bone3D* child;
        const char* logged;
    };
    const Case refused[] = {
        {a, a, "would close a cycle"}, // under itself
        {c, a, "would close a cycle"}, // the root under its grandchild
        {b, a, "would close a cycle"}, // the root under its child
        {other, c, "already hangs under"}, // a second parent
    };
    for (const Case& r : refused) {
        LogCapture log;
        const std::size_t before = r.parent->getChildBoneCount();
        r.parent->addChild(r.child);
        EXPECT_EQ(r.parent->getChildBoneCount(), before) << r.parent->getName() << " <- " << r.child->getName();
        EXPECT_TRUE(log.contains(r.logged)) << r.parent->getName() << " <- " << r.child->getName();
    }
    EXPECT_EQ(a->getParent(), nullptr);
    // The walks end, and a repeat is still no second child.
    a->resetToRestPose();
    a->setWorldDirty(true);
    a->updateWorldTransforms();
    a->addChild(b);
    EXPECT_EQ(a->getChildBoneCount(), 1u);
}

// A script may build a chain of bones one addChild at a time, from the root
// down or from the leaf up: the chain stops at the loaders' bound, each
// addChild costs at most that many steps, and the walks stay shallow.
TEST(Skeleton3DTest, ChainsBuiltByScriptsStopAtTheLoadersDepth)
{
    struct Case {
        const char* order;
        bool fromTheLeafUp;
    };
    for (const Case& c : {Case{"root down", false}, Case{"leaf up", true}}) {
        SCOPED_TRACE(c.order);
        LogCapture log;
        auto build = [&](int count) {
            Bone3D* root = Bone3D::create("root");
            Bone3D* end = root;
            for (int i = 0; i < count; ++i) {
                Bone3D* bone = Bone3D::create("b");
                if (c.fromTheLeafUp) {
                    bone->addChild(root);
                    if (root->getParent() == bone)
                        root = bone;
                } else {
                    end->addChild(bone);
                    if (bone->getParent() == end)
                        end = bone;
                }
            }
            return root;
        };
        Bone3D* root = build(1000);
        EXPECT_EQ(root->getHeight(), Bone3D::kMaxDepth);
        int depth = 0;
        for (Bone3D* at = root; at->getChildBoneCount() > 0; at = at->getChildBoneByIndex(0))
            ++depth;
        EXPECT_EQ(depth, Bone3D::kMaxDepth);
        EXPECT_TRUE(log.contains("deeper than 128"));
        root->resetToRestPose();
        root->setWorldDirty(true);
        root->updateWorldTransforms();
        // A bone hung under the middle of the chain counts from there.
        Bone3D* middle = root;
        for (int i = 0; i < 64; ++i)
            middle = middle->getChildBoneByIndex(0);
        Bone3D* branch = build(63);
        middle->addChild(branch);
        EXPECT_EQ(branch->getParent(), middle);
        Bone3D* tooLong = build(64);
        middle->addChild(tooLong);
        EXPECT_EQ(tooLong->getParent(), nullptr);
        EXPECT_LT(test::growthOverFourTimesTheInput(5000, build), test::kLinearGrowthLimit);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

TEST(Skeleton3DTest, ABoneOutlivingItsSkeletonReadsNoParent)
{
    auto* root = new NodeData();
    root->id = "root";
    auto* tip = new NodeData();
    tip->id = "tip";
    root->children.push_back(tip);
    Skeleton3D* skeleton = Skeleton3D::create({root});
    Bone3D* kept = skeleton->getBoneByName("tip");
    kept->retain();
    EXPECT_NE(kept->getParent(), nullptr);
    PoolManager::getInstance()->getCurrentPool()->clear(); // the skeleton and the root go
    EXPECT_EQ(kept->getParent(), nullptr);
    kept->setWorldDirty(true);
    EXPECT_FLOAT_EQ(kept->getWorldTransform().m[0], 1.0f);
    kept->release();
    delete root;
}

class Animate3DTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director::getInstance();
        clip = stripClip();
        ASSERT_NE(clip, nullptr);
        target = Node::create();
        tip = Node::create();
        tip->setName("tip");
        target->addChild(tip);
        Animate3D::setTransitionTime(0.1f);
    }

    Animation3D* clip = nullptr;
    Node* target = nullptr;
    Node* tip = nullptr;
};

TEST_F(Animate3DTest, ClipsAreSharedAndWindowsClamped)
{
    EXPECT_EQ(stripClip(), clip);
    EXPECT_FLOAT_EQ(clip->getDuration(), 1.0f);
    ASSERT_NE(clip->getBoneCurveByName("root"), nullptr);
    EXPECT_EQ(clip->getBoneCurveByName("root")->scaleCurve, nullptr);
    EXPECT_EQ(Animation3D::create("/no/such.c3b", "bend"), nullptr);

    Animate3D* frames = Animate3D::createWithFrames(clip, 15, 45, 60);
    EXPECT_FLOAT_EQ(frames->getDuration(), 0.5f);
    Animate3D* window = Animate3D::create(clip, 0.75f, 3.0f);
    EXPECT_FLOAT_EQ(window->getDuration(), 0.25f);
    window->setSpeed(-2);
    EXPECT_FLOAT_EQ(window->getDuration(), 0.125f);
    EXPECT_FLOAT_EQ(window->getSpeed(), -2);
    EXPECT_EQ(window->getQuality(), Animate3D::Quality::LOW); // from the configuration
    Animate3D::setTransitionTime(-1);
    EXPECT_FLOAT_EQ(Animate3D::getTransitionTime(), 0.1f);

    // A clone keeps the window and the speed; the reverse plays the other way.
    Animate3D* copy = window->clone();
    EXPECT_FLOAT_EQ(copy->getDuration(), 0.125f);
    EXPECT_FLOAT_EQ(copy->getSpeed(), -2);
    EXPECT_FLOAT_EQ(window->reverse()->getSpeed(), 2);
    window->setWeight(-3);
    EXPECT_FLOAT_EQ(window->getWeight(), 3);
}

TEST_F(Animate3DTest, NamedNodesFollowTheirCurves)
{
    Animate3D* action = Animate3D::create(clip);
    action->setQuality(Animate3D::Quality::HIGH);
    action->startWithTarget(target);
    action->update(0.5f);
    // The tip node: one unit up, an eighth turn about z.
    const Mat4 local = tip->getNodeToParentTransform();
    EXPECT_NEAR(local.m[13], 1.0f, 1e-5);
    EXPECT_NEAR(local.m[0], std::cos(M_PI / 4), 1e-5);
    action->setQuality(Animate3D::Quality::LOW);
    action->update(0.4f);
    EXPECT_NEAR(tip->getNodeToParentTransform().m[0], 1.0f, 1e-5); // nearest key: the first
    action->stop();
}

TEST_F(Animate3DTest, ANodeTakenFromUnderTheTargetIsNoLongerDriven)
{
    Animate3D* action = Animate3D::create(clip);
    action->setQuality(Animate3D::Quality::HIGH);
    action->startWithTarget(target);
    action->update(0.5f);
    tip->retain();
    target->removeChild(tip, true);
    Node* holder = Node::create();
    holder->addChild(tip);
    const float before = tip->getNodeToParentTransform().m[0];
    action->update(0.9f);
    EXPECT_FLOAT_EQ(tip->getNodeToParentTransform().m[0], before);
    // Back under the target, it follows its curve again.
    holder->removeChild(tip, true);
    target->addChild(tip);
    action->update(1.0f);
    EXPECT_NEAR(tip->getNodeToParentTransform().m[0], 0.0f, 1e-5);
    action->stop();
    tip->release();
}

TEST_F(Animate3DTest, CrossFadeHandsTheTargetOver)
{
    Animate3D* first = Animate3D::create(clip);
    Animate3D* second = Animate3D::create(clip);
    first->retain();
    second->retain();
    first->startWithTarget(target);
    first->step(0.0f);
    first->step(0.2f);
    second->startWithTarget(target);
    EXPECT_EQ(first->getFadeState(), Animate3D::FadeState::FADE_OUT);
    EXPECT_EQ(second->getFadeState(), Animate3D::FadeState::FADE_IN);
    EXPECT_FLOAT_EQ(second->getWeight(), 0.0f);
    float lastIn = 0.0f;
    float lastOut = 1.0f;
    for (int tick = 0; tick < 8 && first->getFadeState() == Animate3D::FadeState::FADE_OUT; ++tick) {
        first->step(0.025f);
        second->step(0.025f);
        EXPECT_GE(second->getWeight(), lastIn);
        EXPECT_LE(first->getWeight(), lastOut);
        lastIn = second->getWeight();
        lastOut = first->getWeight();
    }
    for (int tick = 0; tick < 4; ++tick)
        second->step(0.025f);
    EXPECT_EQ(second->getFadeState(), Animate3D::FadeState::RUNNING);
    EXPECT_FLOAT_EQ(second->getWeight(), 1.0f);
    EXPECT_FLOAT_EQ(first->getWeight(), 0.0f);

    // Without a transition a newcomer takes over at once.
    Animate3D::setTransitionTime(0.0f);
    Animate3D* third = Animate3D::create(clip);
    third->startWithTarget(target);
    EXPECT_EQ(third->getFadeState(), Animate3D::FadeState::RUNNING);
    EXPECT_FLOAT_EQ(third->getWeight(), 1.0f);
    third->stop();
    second->stop();
    first->release();
    second->release();
}

// An action that outlives its target still leaves the fade tables when it
// goes: a node made later at the freed node's address must not find it (the
// scenes of a game that replaces a scene with running models, one after
// another, crashed on this).
TEST_F(Animate3DTest, AnActionOutlivingItsTargetLeavesNothingForALaterNode)
{
    Animate3D* kept = Animate3D::create(clip);
    kept->retain();
    Node* first = Node::create();
    const auto freedAt = reinterpret_cast<std::uintptr_t>(first);
    kept->startWithTarget(first);
    ASSERT_EQ(kept->getFadeState(), Animate3D::FadeState::RUNNING);
    PoolManager::getInstance()->getCurrentPool()->clear(); // frees the node
    // Made before the first action goes, so that it cannot take its place.
    Animate3D* fresh = Animate3D::create(clip);
    kept->release();

    // The allocator hands the freed block out again within a few nodes.
    Node* later = nullptr;
    for (int i = 0; i < 256 && !later; ++i)
        if (Node* node = Node::create(); reinterpret_cast<std::uintptr_t>(node) == freedAt)
            later = node;
    if (!later)
        GTEST_SKIP() << "no later node took the freed node's place (a sanitizer's allocator keeps it aside)";
    fresh->startWithTarget(later);
    EXPECT_EQ(fresh->getFadeState(), Animate3D::FadeState::RUNNING);
    EXPECT_FLOAT_EQ(fresh->getWeight(), 1.0f);
    fresh->stop();
}

TEST_F(Animate3DTest, KeyFrameEventsInPlayingOrder)
{
    std::vector<int> frames;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true); // as a GL view does
    auto* listener = EventListenerCustom::create(Animate3D::kKeyFrameEventName, [&](EventCustom* event) {
        auto* info = static_cast<Animate3DKeyFrameInfo*>(event->getUserData());
        EXPECT_EQ(info->target, target);
        EXPECT_EQ(info->userInfo->at("name").asString(), "f" + std::to_string(info->frame));
        frames.push_back(info->frame);
    });
    dispatcher->addEventListenerWithFixedPriority(listener, 1);

    // 32 frames a second over a one-second clip: progress 0.125 is frame 4 exactly.
    Animate3D* action = Animate3D::createWithFrames(clip, 0, 32, 32);
    for (int frame : {2, 3, 4, 31, 32})
        action->setKeyFrameUserInfo(frame, {{"name", Value("f" + std::to_string(frame))}});
    action->startWithTarget(target);
    struct Step {
        float t;
        std::vector<int> sent;
    };
    const Step forward[] = {
        {0.0f, {}},  {0.01f, {}},  {0.125f, {2, 3}}, // frame 4 is at the key time: not yet
        {0.2f, {4}}, {1.0f, {31}}, // 32, at the very end, never
    };
    for (const Step& step : forward) {
        frames.clear();
        action->update(step.t);
        EXPECT_EQ(frames, step.sent) << "at " << step.t;
    }
    action->stop();

    Animate3D* backward = Animate3D::createWithFrames(clip, 0, 32, 32);
    for (int frame : {2, 3, 4})
        backward->setKeyFrameUserInfo(frame, {{"name", Value("f" + std::to_string(frame))}});
    backward->setSpeed(-1);
    backward->startWithTarget(target);
    backward->update(0.0f);
    backward->update(0.5f);
    frames.clear();
    backward->update(0.99f);
    EXPECT_EQ(frames, (std::vector<int>{4, 3, 2}));

    // Quality NONE: nothing sampled, nothing sent.
    backward->setQuality(Animate3D::Quality::NONE);
    frames.clear();
    backward->update(0.2f);
    backward->update(0.9f);
    EXPECT_TRUE(frames.empty());
    backward->stop();
    dispatcher->removeEventListener(listener);
}
