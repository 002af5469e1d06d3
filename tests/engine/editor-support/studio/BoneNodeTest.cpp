/*
 * Tests bones and skeletons in two ways. The BoneStructure tests check lists, names, visibility
 * and lifetimes without a view, while the BoneDrawing tests render to a small headless view and
 * read pixels and draw counts back. Both fixtures empty the autorelease pool on teardown, since
 * nodes come from create() and many are held by nothing but the pool and their parent. A test that
 * needs a node to outlive a pool clear retains it and releases it itself.
 */
#include "engine/editor-support/studio/timeline/BoneNode.h"
#include "engine/editor-support/studio/timeline/SkeletonNode.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace ge;
using namespace ge::studio::timeline;

namespace {

// Turns a bone list into names, so that a failed order check prints something readable.
std::vector<std::string> namesOf(const Vector<BoneNode*>& bones)
{
    std::vector<std::string> names;
    for (BoneNode* bone : bones)
        names.push_back(bone->getName());
    return names;
}

BoneNode* namedBone(const std::string& name)
{
    BoneNode* bone = BoneNode::create();
    bone->setName(name);
    return bone;
}

// Bones made without a GL view: their program states are dropped after each
// test, so that the drawing tests build theirs in their own context.
class BoneStructure : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The pool goes first, so the test's nodes are released before the caches their program
        // states came from are destroyed.
        PoolManager::getInstance()->getCurrentPool()->clear();
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
    }
};

} // namespace

TEST_F(BoneStructure, RackSizesAreWholeNumbers)
{
    BoneNode* bone = BoneNode::create(30);
    EXPECT_EQ(bone->getDebugDrawLength(), 30);
    EXPECT_EQ(bone->getDebugDrawWidth(), 20);
    // The fraction is cut off, not rounded: 7.9 gives 7.
    bone->setDebugDrawWidth(7.9f);
    EXPECT_EQ(bone->getDebugDrawWidth(), 7);
}

TEST_F(BoneStructure, ChildrenSplitIntoBonesAndSkinsAndSkinsTakeTheBlend)
{
    BoneNode* bone = BoneNode::create();
    bone->setBlendFunc(BlendFunc::ADDITIVE);
    LayerColor* skin = LayerColor::create(Color4B(255, 0, 0, 255), 4, 4);
    BoneNode* child = BoneNode::create();
    // Plain addChild() sorts by type: a BoneNode goes to the child bones, another node to the
    // skins. The blend set earlier reaches the skin as it is added.
    bone->addChild(skin);
    bone->addChild(child, 3);
    bone->addChild(skin); // refused by the node: listed once
    EXPECT_EQ(bone->getSkins().size(), 1u);
    EXPECT_EQ(bone->getChildBones().size(), 1u);
    EXPECT_EQ(skin->getBlendFunc().src, BlendFunc::ADDITIVE.src);
    EXPECT_EQ(skin->getBlendFunc().dst, BlendFunc::ADDITIVE.dst);

    bone->removeChild(LayerColor::create()); // not a child: nothing changes
    EXPECT_EQ(bone->getSkins().size(), 1u);
    bone->removeChild(skin);
    EXPECT_TRUE(bone->getSkins().empty());
    EXPECT_EQ(bone->getChildrenCount(), 1u);
}

TEST_F(BoneStructure, SubBonesAreDepthFirstLastChildFirst)
{
    BoneNode* root = namedBone("root");
    BoneNode* a = namedBone("A");
    BoneNode* b = namedBone("B");
    BoneNode* a1 = namedBone("A1");
    BoneNode* a2 = namedBone("A2");
    root->addChild(a);
    root->addChild(b);
    a->addChild(a1);
    a->addChild(a2);
    for (BoneNode* bone : {a, b, a1, a2}) {
        Node* skin = Node::create();
        skin->setName(bone->getName() + ".skin");
        bone->addSkin(skin, true);
    }
    // The order is that of a stack: A and B go on, B comes off, then A, whose children A1 and A2
    // go on and come off as A2, A1. The root itself is not listed.
    EXPECT_EQ(namesOf(root->getAllSubBones()), (std::vector<std::string>{"B", "A", "A2", "A1"}));
    std::vector<std::string> skins;
    for (Node* skin : root->getAllSubSkins())
        skins.push_back(skin->getName());
    EXPECT_EQ(skins, (std::vector<std::string>{"B.skin", "A.skin", "A2.skin", "A1.skin"}));
}

TEST_F(BoneStructure, SkinsShowByNodeOrName)
{
    BoneNode* bone = BoneNode::create();
    Node* first = Node::create();
    first->setName("first");
    Node* second = Node::create();
    second->setName("second");
    bone->addSkin(first, true);
    // The third argument hides the skins already there, so first disappears although it was added
    // as visible.
    bone->addSkin(second, true, true);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    // With false the other skins are left as they are, so both now show.
    bone->displaySkin("first", false);
    EXPECT_EQ(bone->getVisibleSkins().size(), 2u);
    bone->displaySkin(Node::create(), true); // not a skin: only hides the others
    EXPECT_TRUE(bone->getVisibleSkins().empty());
}

TEST_F(BoneStructure, ARackWithoutVisibleSkinsHasNoBounds)
{
    SkeletonNode* skeleton = SkeletonNode::create();
    BoneNode* bone = BoneNode::create();
    skeleton->addChild(bone);
    skeleton->setDebugDrawEnabled(true);
    bone->setDebugDrawEnabled(true);
    // Debug drawing is on for both skeleton and bone, yet the rack alone does not count: without a
    // visible skin the result is the zero rectangle.
    EXPECT_TRUE(bone->getVisibleSkinsRect().equals(Rect::ZERO));
    bone->addSkin(LayerColor::create(Color4B::WHITE, 10, 5), true);
    const Rect box = bone->getVisibleSkinsRect();
    // Once a skin shows, the rack joins the box. The 10 by 5 skin lies inside the default rack of
    // 50 by 20, so the box is the rack's size.
    EXPECT_EQ(box.size.width, 50); // the rack's length
    EXPECT_EQ(box.size.height, 20);
}

TEST_F(BoneStructure, SkeletonIndexFollowsNamesAndKeepsTheFirstOfAName)
{
    SkeletonNode* skeleton = SkeletonNode::create();
    BoneNode* arm = namedBone("arm");
    BoneNode* hand = namedBone("hand");
    BoneNode* twin = namedBone("arm");
    // The hand is attached before the arm joins the skeleton, so adding the arm has to index the
    // whole subtree.
    arm->addChild(hand);
    skeleton->addChild(arm);
    skeleton->addChild(twin);
    EXPECT_EQ(skeleton->getBoneNode("arm"), arm);
    EXPECT_EQ(skeleton->getBoneNode("hand"), hand);
    EXPECT_EQ(twin->getRootSkeletonNode(), skeleton);

    hand->setName("fist"); // a free name: the entry moves
    EXPECT_EQ(skeleton->getBoneNode("fist"), hand);
    EXPECT_EQ(skeleton->getBoneNode("hand"), nullptr);
    // From here the hand's name and its index key differ: it is called "arm" but is still found as
    // "fist".
    hand->setName("arm"); // taken: the index stays
    EXPECT_EQ(skeleton->getBoneNode("arm"), arm);
    EXPECT_EQ(skeleton->getBoneNode("fist"), hand);

    // Removing the twin leaves the bone of its name in the index alone.
    skeleton->removeChild(twin);
    EXPECT_EQ(skeleton->getBoneNode("arm"), arm);
    // The twin can still be read after its removal because the autorelease pool holds a reference
    // until teardown.
    EXPECT_EQ(twin->getRootSkeletonNode(), nullptr);

    skeleton->removeChild(arm);
    EXPECT_EQ(skeleton->getBoneNode("arm"), nullptr);
    // Removing the arm must also drop the hand below it, under its old key "fist" and not under
    // its present name.
    EXPECT_EQ(skeleton->getBoneNode("fist"), nullptr);
    EXPECT_EQ(hand->getRootSkeletonNode(), nullptr);
}

TEST_F(BoneStructure, RemovingAllChildrenLeavesNothingListed)
{
    SkeletonNode* skeleton = SkeletonNode::create();
    BoneNode* arm = namedBone("arm");
    // Keeps the arm valid for the checks after removal, whatever the pool does; the release at the
    // end matches it.
    arm->retain();
    skeleton->addChild(arm);
    // A plain node counts as a skin of the skeleton, so this one call to remove has to empty both
    // lists.
    skeleton->addChild(Node::create());
    skeleton->removeAllChildren();
    EXPECT_TRUE(skeleton->getChildBones().empty());
    EXPECT_TRUE(skeleton->getSkins().empty());
    EXPECT_EQ(skeleton->getBoneNode("arm"), nullptr);
    EXPECT_EQ(arm->getRootSkeletonNode(), nullptr);
    arm->release();
}

TEST_F(BoneStructure, BonesOutlivingTheirSkeletonForgetIt)
{
    SkeletonNode* skeleton = SkeletonNode::create();
    skeleton->retain();
    BoneNode* first = namedBone("same");
    // Being absent from the index, this bone would be missed by a cleanup that walked the index
    // alone; the skeleton must clear its pointer too.
    BoneNode* second = namedBone("same"); // never indexed
    first->retain();
    second->retain();
    skeleton->addChild(first);
    skeleton->addChild(second);
    // Drops the references left by create(). The skeleton now lives by the one retain above, and
    // the bones by their own retain and the skeleton's.
    PoolManager::getInstance()->getCurrentPool()->clear();
    // Held elsewhere, the bones stay while the skeleton goes.
    first->retain();
    second->retain();
    skeleton->release();
    EXPECT_EQ(first->getRootSkeletonNode(), nullptr);
    EXPECT_EQ(second->getRootSkeletonNode(), nullptr);
    for (BoneNode* bone : {first, second}) {
        bone->setVisible(false); // would reach the freed skeleton
        // The two releases that follow match the two retains each bone was given in this test.
        bone->release();
        bone->release();
    }
}

TEST_F(BoneStructure, SkinGroupsSwitchSkinsByBoneName)
{
    SkeletonNode* skeleton = SkeletonNode::create();
    BoneNode* head = namedBone("head");
    skeleton->addChild(head);
    Node* hat = Node::create();
    hat->setName("hat");
    Node* helmet = Node::create();
    helmet->setName("helmet");
    head->addSkin(hat, true);
    head->addSkin(helmet, false);
    skeleton->addSkinGroup("armoured", {{"head", "helmet"}, {"nobody", "x"}});
    // A second group under a taken name is ignored: changeSkins() below still shows the helmet, as
    // the first definition says.
    skeleton->addSkinGroup("armoured", {{"head", "hat"}});
    // An unknown group changes nothing, so the hat stays visible. In the known group, the entry
    // for "nobody" matches no bone and does not stop the head's switch.
    skeleton->changeSkins("unknown");
    EXPECT_TRUE(hat->isVisible());
    skeleton->changeSkins("armoured");
    EXPECT_FALSE(hat->isVisible());
    EXPECT_TRUE(helmet->isVisible());
}

namespace {

// A running scene on a 64 x 64 headless view, one point a pixel.
class BoneDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        director = Director::getInstance();
        // Has to come before the view is created, because the context is made with these
        // attributes.
        GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
        GLViewImpl* view = GLViewImpl::createWithRect("bones", Rect(0, 0, 64, 64));
        // The skip leaves SetUp() at once and the test body is not run, but TearDown() still is,
        // with no view set and scene still null.
        if (!view)
            GTEST_SKIP() << "no EGL display";
        director->setOpenGLView(view);
        view->setDesignResolutionSize(64, 64, ResolutionPolicy::EXACT_FIT);
        director->setProjection(Director::Projection::_2D);
        scene = Scene::create();
        director->runWithScene(scene);
        frame();
    }
    void TearDown() override
    {
        // end() only asks for the shutdown; the loop pass after it carries it out.
        director->end();
        director->mainLoop();
        ScriptEngineRegistry::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    void frame()
    {
        // A zero time step keeps scheduled work from advancing, so what is drawn does not depend
        // on how long the test takes.
        director->setNextDeltaTimeZero(true);
        director->drawScene();
    }

    // Each colour channel may be off by 3: for a wanted 255, 252 passes and 251 fails. Alpha is
    // not compared.
    static ::testing::AssertionResult is(test::RGBA p, int r, int g, int b)
    {
        if (std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << int(p.r) << ", " << int(p.g) << ", " << int(p.b)
                                             << ") wanted (" << r << ", " << g << ", " << b << ")";
    }

    // A 16 x 16 square skin of one colour, centred on its bone.
    static BoneNode* boneWithSkin(const Color4B& color, int z)
    {
        BoneNode* bone = BoneNode::create();
        LayerColor* skin = LayerColor::create(color, 16, 16);
        // Puts the skin from -8 to 8 around the bone's origin, so a bone at 32 covers pixels 24 to
        // 40.
        skin->setPosition(-8, -8);
        bone->addSkin(skin, true);
        bone->setLocalZOrder(z);
        return bone;
    }

    Director* director = nullptr;
    Scene* scene = nullptr;
};

} // namespace

TEST_F(BoneDrawing, ALoneBoneDrawsItsKiteRack)
{
    BoneNode* bone = BoneNode::create(30);
    bone->setDebugDrawEnabled(true);
    bone->setDebugDrawColor(Color4F(1, 0, 0, 1));
    // The rack runs from x 10 to its tip at x 40, with y 32 as its axis. Its half width is 10 at
    // the widest, so (14, 40), 8 above the axis, is inside, while (25, 42) is outside where the
    // kite has narrowed.
    bone->setPosition(10, 32);
    scene->addChild(bone);
    frame();
    EXPECT_TRUE(is(test::pixelAt(25, 32), 255, 0, 0)); // along the bone
    EXPECT_TRUE(is(test::pixelAt(14, 40), 255, 0, 0)); // the wide part near the anchor
    EXPECT_TRUE(is(test::pixelAt(25, 42), 0, 0, 0));
    EXPECT_TRUE(is(test::pixelAt(45, 32), 0, 0, 0)); // past its tip
}

TEST_F(BoneDrawing, SkeletonDrawsSkinsByZOrderAcrossTheTree)
{
    // A (z 2) holds C (z 1); B (z 0) is A's sibling. The skeleton draws B, C,
    // A: A's skin covers its own child's where they overlap.
    SkeletonNode* skeleton = SkeletonNode::create();
    skeleton->setPosition(32, 32);
    BoneNode* a = boneWithSkin(Color4B(255, 0, 0, 255), 2);
    BoneNode* b = boneWithSkin(Color4B(0, 255, 0, 255), 0);
    BoneNode* c = boneWithSkin(Color4B(0, 0, 255, 255), 1);
    // C's offset is relative to A. On screen A covers x 24 to 40, C 34 to 50 and B 14 to 30, so A
    // overlaps each of the others and both have a part of their own to sample.
    c->setPosition(10, 0);
    b->setPosition(-10, 0);
    skeleton->addChild(a);
    skeleton->addChild(b);
    a->addChild(c);
    scene->addChild(skeleton);
    frame();
    EXPECT_TRUE(is(test::pixelAt(36, 32), 255, 0, 0)); // A over C
    EXPECT_TRUE(is(test::pixelAt(28, 32), 255, 0, 0)); // A over B
    EXPECT_TRUE(is(test::pixelAt(45, 32), 0, 0, 255)); // C alone
    EXPECT_TRUE(is(test::pixelAt(19, 32), 0, 255, 0)); // B alone

    // Hiding A hides C with it; B moves to the top.
    a->setVisible(false);
    frame();
    // This pixel lay under A and now shows B. At x 45, where C stood alone, only the background is
    // left.
    EXPECT_TRUE(is(test::pixelAt(28, 32), 0, 255, 0));
    EXPECT_TRUE(is(test::pixelAt(45, 32), 0, 0, 0));
}

TEST_F(BoneDrawing, SkeletonDrawsItsCrossAndAllRacksInOneBatch)
{
    SkeletonNode* skeleton = SkeletonNode::create();
    skeleton->setPosition(32, 32);
    // Set on the skeleton alone: the bones' racks are drawn without debug drawing being enabled on
    // them one by one.
    skeleton->setDebugDrawEnabled(true);
    for (int i = 0; i < 30; ++i)
        skeleton->addChild(BoneNode::create(4));
    scene->addChild(skeleton);
    frame();
    EXPECT_TRUE(is(test::pixelAt(32, 40), 255, 255, 255)); // the tall arm of the cross
    EXPECT_TRUE(is(test::pixelAt(24, 32), 255, 255, 255)); // the wide arm
    EXPECT_TRUE(is(test::pixelAt(32, 44), 0, 0, 0)); // beyond 10 points
    // Lies 8 to the right and 8 up, between the arms, which shows that the shape is a cross and
    // not a filled square.
    EXPECT_TRUE(is(test::pixelAt(40, 40), 0, 0, 0));

    Renderer* renderer = director->getRenderer();
    // Clears the counts so that they cover only the frame drawn next.
    renderer->clearDrawStats();
    frame();
    // The cross (8 vertices) and the 30 racks (120 vertices in one draw call).
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    // 8 for the cross and 4 for each of the 30 racks: 8 + 120 = 128.
    EXPECT_EQ(renderer->getDrawnVertices(), 128);
}
