#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/editor-support/studio/armature/BatchNode.h"
#include "engine/editor-support/studio/armature/Bone.h"
#include "engine/editor-support/studio/armature/ColliderDetector.h"
#include "engine/editor-support/studio/armature/DisplayManager.h"
#include "engine/editor-support/studio/armature/data/TransformMath.h"
#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "tests/engine/editor-support/studio/ArmatureRigs.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace ge;
using namespace ge::studio;

namespace {

class ArmatureParts : public ::testing::Test {
protected:
    // The director installs the engine's log sink: before any LogCapture.
    void SetUp() override { Director::getInstance(); }
    void TearDown() override
    {
        PoolManager::getInstance()->getCurrentPool()->clear();
        ArmatureDataManager::destroyInstance();
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
    }

    static ContourData* contour(std::initializer_list<Vec2> points)
    {
        ContourData* contour = ContourData::create();
        for (const Vec2& point : points)
            contour->addVertex(point);
        return contour;
    }
};

} // namespace

TEST_F(ArmatureParts, ANewBoneIsEmpty)
{
    Bone* bone = Bone::create();
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->getName(), "");
    ASSERT_NE(bone->getBoneData(), nullptr);
    EXPECT_TRUE(bone->getBoneData()->displays.empty());
    EXPECT_TRUE(bone->getDisplayManager()->getDecorativeDisplayList().empty());
    EXPECT_NE(bone->getTween(), nullptr);
    EXPECT_EQ(bone->getTweenData()->displayIndex, -1);
    EXPECT_EQ(bone->getDisplayRenderNodeType(), DisplayManager::kNoDisplay);
}

TEST_F(ArmatureParts, DisplaysSwitchByIndexAndName)
{
    Bone* bone = Bone::create("b");
    DisplayManager* displays = bone->getDisplayManager();
    Node* first = Node::create();
    Node* second = Node::create();
    Node* third = Node::create();

    displays->setVisible(false); // nothing shown: the flag is not taken
    EXPECT_TRUE(displays->isVisible());

    bone->addDisplay(first, 0);
    EXPECT_EQ(bone->getDisplayRenderNode(), nullptr); // added, not shown
    bone->changeDisplayWithIndex(0, false);
    EXPECT_EQ(bone->getDisplayRenderNode(), first);
    EXPECT_EQ(bone->getDisplayRenderNodeType(), kDisplayUnset); // a plain node

    // The current index again only takes the force flag.
    bone->changeDisplayWithIndex(0, true);
    EXPECT_TRUE(displays->isForceChangeDisplay());
    EXPECT_EQ(bone->getDisplayRenderNode(), first);

    // A node added at the current index is shown at once; one past the end
    // appends a single entry.
    bone->addDisplay(second, 0);
    EXPECT_EQ(bone->getDisplayRenderNode(), second);
    bone->addDisplay(third, 9);
    ASSERT_EQ(displays->getDecorativeDisplayList().size(), 2u);
    EXPECT_EQ(displays->getDisplayAt(1)->getDisplay(), third);
    EXPECT_EQ(displays->getDisplayAt(9), nullptr);

    bone->getDisplayManager()->getDisplayAt(1)->getDisplayData()->displayName = "third";
    bone->changeDisplayWithName("third", false);
    EXPECT_EQ(bone->getDisplayRenderNode(), third);
    bone->changeDisplayWithName("nobody", false);
    EXPECT_EQ(bone->getDisplayRenderNode(), third);

    // Indexes from key frames may be anything: past the end hides.
    struct Case {
        int index;
        Node* shown;
        int current;
    };
    const Case cases[] = {{0, second, 0}, {5, nullptr, -1}, {1, third, 1}, {-1, nullptr, -1}, {-7, nullptr, -7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        bone->changeDisplayWithIndex(c.index, false);
        EXPECT_EQ(bone->getDisplayRenderNode(), c.shown);
        EXPECT_EQ(displays->getCurrentDisplayIndex(), c.current);
        if (!c.shown) {
            EXPECT_EQ(bone->getDisplayRenderNodeType(), DisplayManager::kNoDisplay);
            EXPECT_FALSE(displays->containPoint(0, 0));
        }
    }

    // Removing the current entry hides it; an index outside is ignored.
    bone->changeDisplayWithIndex(1, false);
    bone->removeDisplay(7);
    bone->removeDisplay(1);
    EXPECT_EQ(bone->getDisplayRenderNode(), nullptr);
    EXPECT_EQ(displays->getCurrentDisplayIndex(), -1);
    EXPECT_EQ(displays->getDecorativeDisplayList().size(), 1u);
}

TEST_F(ArmatureParts, DisplaysOfDataKeepPrivateCopies)
{
    Bone* bone = Bone::create("b");
    SpriteDisplayData* data = SpriteDisplayData::create();
    data->displayName = "missing.png";
    bone->addDisplay(data, 0);
    DisplayData* kept = bone->getDisplayManager()->getDisplayAt(0)->getDisplayData();
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, data);
    EXPECT_EQ(kept->displayName, "missing.png");
    // The frame cache does not hold the frame: the entry has no node.
    bone->changeDisplayWithIndex(0, false);
    EXPECT_EQ(bone->getDisplayRenderNode(), nullptr);
    EXPECT_FALSE(bone->getDisplayManager()->containPoint(0, 0));
}

TEST_F(ArmatureParts, TheBoneColoursItsDisplay)
{
    struct Case {
        int red, green, blue, alpha;
        Color3B color;
        int opacity;
    };
    const Case cases[] = {
        {255, 255, 255, 255, Color3B(200, 100, 50), 200},
        {255, 128, 0, 128, Color3B(200, 50, 0), 100},
        {300, -5, 255, 255, Color3B(200, 0, 50), 200}, // out of range is clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.green);
        Bone* bone = Bone::create("b");
        Node* display = Node::create();
        bone->addDisplay(display, 0);
        bone->changeDisplayWithIndex(0, false);
        bone->setColor(Color3B(200, 100, 50));
        bone->setOpacity(200);
        FrameData* pose = bone->getTweenData();
        pose->red = c.red;
        pose->green = c.green;
        pose->blue = c.blue;
        pose->alpha = c.alpha;
        bone->updateColor();
        EXPECT_EQ(display->getColor(), c.color);
        EXPECT_EQ(display->getOpacity(), c.opacity);
    }
}

TEST_F(ArmatureParts, BlendChangesMarkTheBoneOnlyWhenTheyChange)
{
    Bone* bone = Bone::create("b");
    bone->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_FALSE(bone->isBlendDirty());
    bone->setBlendFunc(BlendFunc::ADDITIVE);
    EXPECT_TRUE(bone->isBlendDirty());
    EXPECT_EQ(bone->getBlendFunc(), BlendFunc::ADDITIVE);
}

TEST_F(ArmatureParts, WorldTransformOfARestingBone)
{
    // From data version 0.3 the pose is relative to the rest transform.
    ge::test::RigBuilder rig("rest");
    BoneData* data = rig.bone("b", "", 7, 8);
    data->skewX = -0.5f;
    data->skewY = 0.5f;
    data->scaleX = 2;
    rig.registerAll();
    Armature* armature = Armature::create("rest");
    Bone* bone = armature->getBone("b");
    BaseData* world = bone->getWorldInfo();
    EXPECT_FLOAT_EQ(world->x, 7);
    EXPECT_FLOAT_EQ(world->y, 8);
    EXPECT_FLOAT_EQ(world->skewX, -0.5f);
    EXPECT_FLOAT_EQ(world->scaleX, 2);
    EXPECT_FLOAT_EQ(world->scaleY, 1);

    // The bone node's own properties add to it: rotation-skew in degrees.
    bone->setRotationSkewX(90);
    bone->setPosition(1, 1);
    bone->setTransformDirty(true);
    armature->update(0);
    EXPECT_NEAR(world->skewX, -0.5f + 1.5707963f, 1e-6);
    EXPECT_FLOAT_EQ(world->skewY, 0.5f);
    EXPECT_FLOAT_EQ(world->x, 8);
}

TEST_F(ArmatureParts, BoneTreeEdits)
{
    ge::test::RigBuilder rig("tree");
    rig.bone("a");
    rig.bone("b", "a");
    rig.registerAll();
    Armature* armature = Armature::create("tree");
    Bone* a = armature->getBone("a");
    Bone* b = armature->getBone("b");

    // An unknown parent name makes a top bone.
    Bone* loose = Bone::create("loose");
    armature->addBone(loose, "nobody");
    EXPECT_TRUE(armature->getTopBones().contains(loose));
    EXPECT_EQ(armature->getBone("loose"), loose);

    armature->changeBoneParent(loose, "b");
    EXPECT_EQ(loose->getParentBone(), b);
    EXPECT_FALSE(armature->getTopBones().contains(loose));
    // An empty name leaves the bone in no list at all.
    armature->changeBoneParent(loose, "");
    EXPECT_EQ(loose->getParentBone(), nullptr);
    EXPECT_FALSE(armature->getTopBones().contains(loose));
    EXPECT_TRUE(b->getChildBones().empty());

    // A bone cannot go under its own child: the tree stays a tree.
    LogCapture log;
    armature->changeBoneParent(a, "b");
    EXPECT_EQ(a->getParentBone(), nullptr);
    EXPECT_TRUE(armature->getTopBones().contains(a));
    EXPECT_TRUE(log.contains("own descendant"));
    armature->update(0);

    // Removing a bone that is not a child does nothing.
    a->removeChildBone(loose, false);
    EXPECT_EQ(a->getChildBones().size(), 1u);

    // A removed top bone keeps its children; a bone held elsewhere outlives
    // its parent and its armature and forgets both.
    b->retain();
    armature->removeBone(a, true);
    EXPECT_EQ(armature->getBone("a"), nullptr);
    EXPECT_EQ(a->getArmature(), nullptr);
    EXPECT_EQ(b->getParentBone(), a);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(b->getParentBone(), nullptr);
    EXPECT_EQ(b->getArmature(), nullptr);
    b->update(0);
    b->release();
}

TEST_F(ArmatureParts, CollidersFollowTheCurrentDisplay)
{
    ColliderDetector* detector = ColliderDetector::create();
    Vector<ContourData*> contours;
    contours.pushBack(contour({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    contours.pushBack(contour({{5, 5}, {6, 6}, {5, 6}}));
    detector->addContours(contours);
    ASSERT_EQ(detector->getColliderBodyList().size(), 2u);
    EXPECT_EQ(detector->getColliderBodyList().at(1)->getContourData(), contours.at(1));

    Mat4 move;
    Mat4::createTranslation(10, 20, 0, &move);
    detector->updateTransform(move); // never activated: still zeros
    for (const Vec2& point : detector->getColliderBodyList().at(0)->getTransformedVertices())
        EXPECT_EQ(point, Vec2::ZERO);
    detector->setActive(true);
    detector->updateTransform(move);
    const std::vector<Vec2> expected{{10, 20}, {11, 20}, {11, 21}, {10, 21}};
    EXPECT_EQ(detector->getColliderBodyList().at(0)->getTransformedVertices(), expected);

    // A texture with contours gives the skin's entry a detector and its pivot;
    // only the current entry's detector is active.
    TextureData* texture = TextureData::create();
    texture->pivotX = 0.5f;
    texture->pivotY = 0.2f;
    texture->addContourData(contours.at(0));
    ArmatureDataManager::getInstance()->addTextureData("shield", texture);
    Bone* bone = Bone::create("b");
    Node* skins[] = {Node::create(), Node::create()};
    for (int i = 0; i < 2; ++i) {
        bone->addDisplay(skins[i], i);
        DisplayBuilder::prepareSkin(bone, bone->getDisplayManager()->getDisplayAt(i), "shield.png", skins[i]);
    }
    EXPECT_EQ(skins[0]->getAnchorPoint(), Vec2(0.5f, 0.2f));
    ColliderDetector* first = bone->getDisplayManager()->getDisplayAt(0)->getColliderDetector();
    ColliderDetector* second = bone->getDisplayManager()->getDisplayAt(1)->getColliderDetector();
    ASSERT_TRUE(first && second);
    bone->changeDisplayWithIndex(0, false);
    EXPECT_TRUE(first->getActive());
    EXPECT_EQ(bone->getColliderDetector(), first);
    bone->changeDisplayWithIndex(1, false);
    EXPECT_FALSE(first->getActive());
    EXPECT_TRUE(second->getActive());
}

TEST_F(ArmatureParts, TransformRecordsAndMatrices)
{
    BaseData turn;
    turn.skewX = 0.3f;
    turn.skewY = -0.3f;
    Mat4 m;
    TransformMath::toMatrix(turn, m);
    EXPECT_NEAR(m.m[0], std::cos(0.3), 1e-6);
    EXPECT_NEAR(m.m[1], -std::sin(0.3), 1e-6);
    EXPECT_NEAR(m.m[4], std::sin(0.3), 1e-6);

    BaseData record;
    record.scaleX = 2;
    record.scaleY = 3;
    record.skewX = 0.1f;
    record.skewY = -0.1f;
    record.x = 5;
    record.y = 6;
    record.zOrder = 9;
    TransformMath::toMatrix(record, m);
    BaseData back;
    TransformMath::fromMatrix(m, back);
    for (auto [got, want] : {std::pair{back.scaleX, 2.0f},
                             {back.scaleY, 3.0f},
                             {back.skewX, 0.1f},
                             {back.skewY, -0.1f},
                             {back.x, 5.0f},
                             {back.y, 6.0f}})
        EXPECT_NEAR(got, want, 1e-5);
    EXPECT_EQ(back.zOrder, 0); // only the transform is filled

    BaseData sum;
    TransformMath::addTo(sum, record);
    EXPECT_FLOAT_EQ(sum.scaleX, 3); // scales add like the rest
    TransformMath::subtractFrom(sum, record);
    EXPECT_FLOAT_EQ(sum.scaleX, 1);
    EXPECT_FLOAT_EQ(sum.x, 0);

    Node* node = Node::create();
    node->setContentSize(Size(10, 10));
    node->setPosition(100, 100);
    Vec2 local;
    EXPECT_TRUE(spriteContainsPoint(node, Vec2(110, 110), &local)); // on the edge
    EXPECT_EQ(local, Vec2(10, 10));
    EXPECT_FALSE(spriteContainsPoint(node, Vec2(110.5f, 105)));
}

namespace {

void armatureDisplay(BoneData* bone, const std::string& armatureName)
{
    ArmatureDisplayData* display = ArmatureDisplayData::create();
    display->displayName = armatureName;
    bone->addDisplayData(display);
}

} // namespace

TEST_F(ArmatureParts, ABoneShowsANestedArmatureThatFollowsIt)
{
    ge::test::RigBuilder inner("inner");
    inner.bone("i");
    ge::test::RigBuilder::keys(inner.movement("idle", 1, true), "i", {{0, 3}});
    ge::test::RigBuilder::keys(inner.movement("blink", 5, true), "i", {{0, 3}, {4, 7}});
    inner.registerAll();
    ge::test::RigBuilder outer("outer");
    armatureDisplay(outer.bone("holder", "", 10, 0, 0), "inner");
    MovementData* carry = outer.movement("carry", 5, true);
    ge::test::RigBuilder::keys(carry, "holder", {{0}})->frames.at(0)->movementName = "blink";
    outer.registerAll();

    Armature* armature = Armature::create("outer");
    ASSERT_NE(armature, nullptr);
    Bone* holder = armature->getBone("holder");
    Armature* nested = holder->getChildArmature();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(holder->getDisplayRenderNode(), nested);
    EXPECT_EQ(holder->getDisplayRenderNodeType(), kDisplayArmature);
    EXPECT_EQ(nested->getParentBone(), holder);
    // The nested bone is placed in the outer armature's space: 3 along
    // the holder, which rests at 10.
    EXPECT_NEAR(nested->getBone("i")->getNodeToArmatureTransform().m[12], 13, 1e-4);

    // A key frame naming a movement starts it on the nested armature, which
    // steps with the holder's updates.
    armature->getAnimation()->play("carry");
    EXPECT_EQ(nested->getAnimation()->getCurrentMovementID(), "blink");
    armature->update(4 / 60.0f);
    EXPECT_NEAR(nested->getBone("i")->getNodeToArmatureTransform().m[12], 10 + 3 + 4 * 4 / 5.0f, 1e-3);

    // Hiding the display lets the nested armature go.
    holder->changeDisplayWithIndex(-1, false);
    EXPECT_EQ(holder->getChildArmature(), nullptr);
}

namespace {

// "outer" shows "inner" on its bone "holder"; the first key of "carry"
// starts "blink" (looping, no transition) on the nested armature.
void registerNestedRigs()
{
    ge::test::RigBuilder inner("inner");
    inner.bone("i");
    ge::test::RigBuilder::keys(inner.movement("blink", 3, true), "i", {{0, 3}, {2, 7}});
    inner.registerAll();
    ge::test::RigBuilder outer("outer");
    armatureDisplay(outer.bone("holder", "", 10, 0, 0), "inner");
    MovementData* carry = outer.movement("carry", 9, true);
    ge::test::RigBuilder::keys(carry, "holder", {{0}, {8}})->frames.at(0)->movementName = "blink";
    outer.registerAll();
}

} // namespace

// A nested armature's listener runs inside the outer armature's play and
// update: when it takes the outer armature (or its bones) away, they stay
// alive until the outer call is over, then go.
TEST_F(ArmatureParts, ANestedListenerMayTakeTheOuterArmatureAway)
{
    registerNestedRigs();
    struct Case {
        const char* what;
        MovementEventType when;
        std::function<void(Armature*)> action;
    };
    const Case cases[] = {
        {"remove on start", MOVEMENT_START, [](Armature* outer) { outer->removeFromParent(); }},
        {"rebuild on start", MOVEMENT_START, [](Armature* outer) { outer->init("outer"); }},
        {"remove on loop", MOVEMENT_LOOP_COMPLETE, [](Armature* outer) { outer->removeFromParent(); }},
        {"rebuild on loop", MOVEMENT_LOOP_COMPLETE, [](Armature* outer) { outer->init("outer"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* scene = Node::create();
        scene->retain();
        Armature* outer = Armature::create("outer");
        ASSERT_NE(outer, nullptr);
        scene->addChild(outer);
        PoolManager::getInstance()->getCurrentPool()->clear();
        const WeakHandle<Armature> outerHandle(outer);
        const WeakHandle<Bone> holderHandle(outer->getBone("holder"));
        bool acted = false, outerAlive = false, holderAlive = false;
        outer->getBone("holder")->getChildArmature()->getAnimation()->setMovementEventCallFunc(
            [&](Armature*, MovementEventType type, const std::string&) {
                if (acted || type != c.when)
                    return;
                acted = true;
                c.action(outerHandle);
                outerAlive = outerHandle.get() != nullptr;
                holderAlive = holderHandle.get() != nullptr;
            });
        outer->getAnimation()->play("carry");
        for (int i = 0; i < 60 && !acted && outerHandle.get(); ++i)
            outer->update(1 / 60.0f);
        EXPECT_TRUE(acted);
        EXPECT_TRUE(outerAlive);
        EXPECT_TRUE(holderAlive);
        // Left on its own, the outer armature goes with the scene.
        scene->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(outerHandle.get(), nullptr);
    }
}

// An armature shown by a bone of another keeps that bone weakly: when the
// other armature goes first, the bone reads null instead of freed memory.
TEST_F(ArmatureParts, AnArmatureOutlivesTheBoneThatShowedIt)
{
    registerNestedRigs();
    Armature* host = Armature::create("inner");
    Armature* guest = Armature::create("inner", host->getBone("i"));
    ASSERT_NE(guest, nullptr);
    guest->retain();
    EXPECT_EQ(guest->getParentBone(), host->getBone("i"));
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(guest->getParentBone(), nullptr);
    guest->getAnimation()->play("blink");
    guest->update(1 / 60.0f);
    EXPECT_TRUE(std::isfinite(guest->getBone("i")->getNodeToArmatureTransform().m[12]));
    guest->release();
}

// A bone may not show its own armature, nor one its armature is shown in:
// colour, update and draw would walk round the loop for ever.
TEST_F(ArmatureParts, ABoneCannotShowAnArmatureThatHoldsIt)
{
    registerNestedRigs();
    Armature* outer = Armature::create("outer");
    Bone* holder = outer->getBone("holder");
    Armature* nested = holder->getChildArmature();
    ASSERT_NE(nested, nullptr);
    Bone* inner = nested->getBone("i");
    const std::pair<Bone*, Armature*> cases[] = {{holder, outer}, {inner, nested}, {inner, outer}};
    for (const auto& [bone, armature] : cases) {
        SCOPED_TRACE(bone->getName() + " shows " + armature->getName());
        LogCapture log;
        const std::size_t displays = bone->getDisplayManager()->getDecorativeDisplayList().size();
        bone->addDisplay(armature, 0);
        bone->changeDisplayWithIndex(0, true);
        EXPECT_TRUE(log.contains("which holds it"));
        EXPECT_EQ(bone->getDisplayManager()->getDecorativeDisplayList().size(), displays);
        EXPECT_NE(bone->getDisplayRenderNode(), armature);
        outer->setColor(Color3B(10, 20, 30));
        outer->update(1 / 60.0f);
    }
    // An armature of its own is still welcome.
    Armature* other = Armature::create("inner");
    inner->addDisplay(other, 0);
    inner->changeDisplayWithIndex(0, true);
    EXPECT_EQ(inner->getChildArmature(), other);
}

// The same through plain children: an armature shown by a bone of an armature
// it holds as a child node (or a node holding that armature) would loop the
// colour cascade; once shown, the link back is refused as a child instead.
TEST_F(ArmatureParts, ABoneCannotShowANodeThatHoldsItsArmatureAsAChild)
{
    registerNestedRigs();
    Node* scene = Node::create();
    scene->retain();
    Armature* holder = Armature::create("inner");
    Armature* held = Armature::create("inner");
    Node* box = Node::create();
    scene->addChild(holder);
    holder->addChild(box);
    box->addChild(held);
    Bone* bone = held->getBone("i");
    for (Node* display : {static_cast<Node*>(holder), box}) {
        SCOPED_TRACE(display == box ? "a plain node" : "an armature");
        LogCapture log;
        bone->addDisplay(display, 1);
        bone->changeDisplayWithIndex(1, true);
        EXPECT_TRUE(log.contains("which holds it"));
        EXPECT_NE(bone->getDisplayRenderNode(), display);
        scene->setColor(Color3B(10, 20, 30));
        holder->update(1 / 60.0f);
    }

    // Shown first, then asked to take the armature whose bone shows it.
    Armature* shown = Armature::create("inner");
    held->removeFromParent();
    bone->addDisplay(shown, 1);
    bone->changeDisplayWithIndex(1, true);
    ASSERT_EQ(bone->getDisplayRenderNode(), shown);
    shown->addChild(held);
    EXPECT_EQ(held->getParent(), nullptr);
    held->setColor(Color3B(1, 2, 3));
    scene->release();
}

// The same for a bone of no armature: what it shows may not hold it, whether
// it is the bone itself, a node holding it, or a bone or an armature showing
// it. Each was taken and then looped the colour cascade until it hung.
TEST_F(ArmatureParts, ABoneOfNoArmatureCannotShowWhatHoldsIt)
{
    const std::pair<const char*, std::function<Node*(Bone*)>> cases[] = {
        {"itself", [](Bone* bone) { return bone; }},
        {"its parent",
         [](Bone* bone) {
             Node* parent = Node::create();
             parent->addChild(bone);
             return parent;
         }},
        {"a bone showing it",
         [](Bone* bone) {
             Bone* other = Bone::create("other");
             other->addDisplay(bone, 0);
             other->changeDisplayWithIndex(0, false);
             return other;
         }},
        {"an armature whose bone shows it",
         [](Bone* bone) {
             Armature* armature = Armature::create();
             Bone* other = Bone::create("other");
             armature->addBone(other, "");
             other->addDisplay(bone, 0);
             other->changeDisplayWithIndex(0, false);
             return armature;
         }},
    };
    for (const auto& [shape, holderOf] : cases) {
        SCOPED_TRACE(shape);
        Bone* bone = Bone::create("b");
        Node* holder = holderOf(bone);
        ASSERT_EQ(bone->getDisplayRenderNode(), nullptr);
        LogCapture log;
        bone->addDisplay(holder, 0);
        EXPECT_TRUE(log.contains("which holds it"));
        // Refused before any walk: on to the next shape.
        ASSERT_TRUE(bone->getDisplayManager()->getDecorativeDisplayList().empty());
        bone->changeDisplayWithIndex(0, true);
        EXPECT_EQ(bone->getDisplayRenderNode(), nullptr);
        holder->setColor(Color3B(10, 20, 30));
        holder->setOpacity(40);
    }

    // Shown first, the display may not take the bone as a child after.
    Bone* bone = Bone::create("b");
    Node* shown = Node::create();
    bone->addDisplay(shown, 0);
    bone->changeDisplayWithIndex(0, false);
    ASSERT_EQ(bone->getDisplayRenderNode(), shown);
    LogCapture log;
    shown->addChild(bone);
    EXPECT_TRUE(log.contains("refused"));
    ASSERT_EQ(bone->getParent(), nullptr);
    bone->setColor(Color3B(1, 2, 3));
    EXPECT_EQ(shown->getColor(), Color3B(1, 2, 3));
}

namespace {

// Counts the colour updates that reach it, and the walks that measure it.
class ColorCounter : public Node {
public:
    static ColorCounter* create()
    {
        auto* node = new ColorCounter();
        node->autorelease();
        return node;
    }
    void updateColor() override { ++calls; }
    void draw(Renderer*, const Mat4&, std::uint32_t) override { ++draws; }
    int calls = 0;
    int draws = 0;
    mutable int measured = 0;

protected:
    int tallestPart(const Node* node) const override
    {
        ++measured;
        return Node::tallestPart(node);
    }
};

} // namespace

// A cascade through armatures shown by bones of armatures reaches each
// display once: a bone hands its display the value the cascade carries, and
// the other value only when that changed. Handing on both cascaded every
// level twice, 2^depth times at the bottom.
TEST_F(ArmatureParts, ACascadeThroughNestedArmaturesReachesEachDisplayOnce)
{
    constexpr int kDepth = 14;
    struct Case {
        const char* change;
        std::function<void(Node*)> apply;
        int middleAlpha; // the pose's, changed without a colour update, as a key frame copied in does
        Color3B color;
        int opacity;
        int calls;
    };
    const Case cases[] = {
        {"colour", [](Node* top) { top->setColor(Color3B(10, 20, 30)); }, 255, Color3B(10, 20, 30), 255, 1},
        {"opacity", [](Node* top) { top->setOpacity(100); }, 255, Color3B::WHITE, 100, 1},
        {"colour after a pose's alpha changed", [](Node* top) { top->setColor(Color3B(10, 20, 30)); }, 128,
         Color3B(10, 20, 30), 128, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ColorCounter* leaf = ColorCounter::create();
        Node* shown = leaf;
        Bone* middle = nullptr;
        for (int level = kDepth; level-- > 0;) {
            Armature* armature = Armature::create();
            Bone* bone = Bone::create("b");
            armature->addBone(bone, "");
            bone->addDisplay(shown, 0);
            bone->changeDisplayWithIndex(0, false);
            ASSERT_EQ(bone->getDisplayRenderNode(), shown);
            shown = armature;
            if (level == kDepth / 2)
                middle = bone;
        }
        middle->getTweenData()->alpha = c.middleAlpha;
        leaf->calls = 0;
        c.apply(shown);
        EXPECT_EQ(leaf->calls, c.calls);
        EXPECT_EQ(leaf->getColor(), c.color);
        EXPECT_EQ(leaf->getOpacity(), c.opacity);
    }
}

// Counts its updates.
class UpdateCounter : public Bone {
public:
    static UpdateCounter* create(const std::string& name)
    {
        auto* bone = new UpdateCounter();
        bone->init(name);
        bone->autorelease();
        return bone;
    }
    void update(float delta) override
    {
        ++updates;
        Bone::update(delta);
    }
    int updates = 0;
};

// One armature shown on two bones of the armature above it, level after
// level: no loop, so nothing is refused, but every path through the shape
// doubles per level. The checks of what holds what, the colour and opacity
// cascades, showing the top on another bone, an update and a draw each reach
// the bottom once; walking every path took about ten minutes at this depth.
TEST_F(ArmatureParts, ADisplayShownOnTwoBonesIsWalkedOncePerWalk)
{
    constexpr int kDepth = 30;
    ColorCounter* leaf = ColorCounter::create();
    Node* shown = leaf;
    Bone* bottom = nullptr;
    std::vector<UpdateCounter*> bottomBones;
    for (int level = 0; level < kDepth; ++level) {
        Armature* armature = Armature::create();
        for (const char* name : {"left", "right"}) {
            Bone* bone = Bone::create(name);
            if (level == 0)
                bone = bottomBones.emplace_back(UpdateCounter::create(name));
            armature->addBone(bone, "");
            bone->addDisplay(shown, 0);
            bone->changeDisplayWithIndex(0, false);
            ASSERT_EQ(bone->getDisplayRenderNode(), shown) << "level " << level;
            if (!bottom)
                bottom = bone;
        }
        shown = armature;
    }
    Node* top = shown;
    Node* scene = Node::create();
    const auto visits = [&](const std::function<void()>& walk) {
        leaf->measured = leaf->calls = 0;
        walk();
        return std::make_pair(leaf->measured, leaf->calls);
    };
    EXPECT_EQ(visits([&] { EXPECT_FALSE(top->holds(scene)); }), std::make_pair(1, 0));
    EXPECT_EQ(visits([&] { scene->addChild(top); }), std::make_pair(1, 0));
    ASSERT_EQ(top->getParent(), scene);
    EXPECT_EQ(visits([&] { top->setColor(Color3B(10, 20, 30)); }), std::make_pair(0, 1));
    EXPECT_EQ(leaf->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(visits([&] { top->setOpacity(100); }), std::make_pair(0, 1));
    EXPECT_EQ(leaf->getOpacity(), 100);
    // An update reaches each bone of the bottom armature once; a draw draws
    // the bottom armature once, and the leaf on each of its two bones.
    auto* topArmature = static_cast<Armature*>(top);
    topArmature->update(1 / 60.0f);
    for (UpdateCounter* bone : bottomBones)
        EXPECT_EQ(bone->updates, 1);
    leaf->draws = 0;
    topArmature->draw(Director::getInstance()->getRenderer(), Mat4::IDENTITY, 0);
    EXPECT_EQ(leaf->draws, 2);

    // A timeline node checks the root it takes, then the root as its child.
    EXPECT_EQ(visits([&] {
                  auto* timeline = ActionTimelineNode::create(top, ActionTimeline::create());
                  EXPECT_EQ(timeline->getRoot(), top);
              }),
              std::make_pair(2, 0));
    // Shown on one more bone: checked before it is taken and again when it
    // is shown, then handed its colour and opacity.
    top->removeFromParent();
    Bone* more = Bone::create("more");
    EXPECT_EQ(visits([&] {
                  more->addDisplay(top, 0);
                  more->changeDisplayWithIndex(0, false);
              }),
              std::make_pair(2, 2));
    ASSERT_EQ(more->getDisplayRenderNode(), top);

    // What holds the bone is still refused, at the bottom of the shape too.
    LogCapture log;
    bottom->addDisplay(top, 1);
    EXPECT_TRUE(log.contains("which holds it"));
    EXPECT_EQ(bottom->getDisplayManager()->getDecorativeDisplayList().size(), 1u);
    auto* timeline = ActionTimelineNode::create(nullptr, ActionTimeline::create());
    bottom->addDisplay(timeline, 1);
    bottom->changeDisplayWithIndex(1, false);
    ASSERT_EQ(bottom->getDisplayRenderNode(), timeline);
    timeline->setRoot(top);
    EXPECT_TRUE(log.contains("cannot be its root"));
    EXPECT_EQ(timeline->getRoot(), nullptr);
}

// A display that came to hold its bone after it was added is refused when
// asked for, and the bone keeps what it showed and its index; asked again once
// the holding is gone, it is shown.
TEST_F(ArmatureParts, ARefusedDisplayLeavesTheIndexAsItWas)
{
    Armature* armature = Armature::create();
    Bone* bone = Bone::create("b");
    armature->addBone(bone, "");
    Node* holder = Node::create();
    Node* kept = Node::create();
    bone->addDisplay(holder, 0);
    bone->addDisplay(kept, 1);
    bone->changeDisplayWithIndex(1, false);
    ASSERT_EQ(bone->getDisplayRenderNode(), kept);
    holder->addChild(armature);
    ASSERT_EQ(armature->getParent(), holder);

    LogCapture log;
    bone->changeDisplayWithIndex(0, false);
    EXPECT_TRUE(log.contains("which holds it"));
    EXPECT_EQ(bone->getDisplayManager()->getCurrentDisplayIndex(), 1);
    EXPECT_EQ(bone->getDisplayRenderNode(), kept);

    armature->removeFromParent();
    bone->changeDisplayWithIndex(0, false);
    EXPECT_EQ(bone->getDisplayManager()->getCurrentDisplayIndex(), 0);
    EXPECT_EQ(bone->getDisplayRenderNode(), holder);
}

// A batch node marks only the armatures it takes as children, unmarks every
// one that leaves, and reads null once it is gone itself.
TEST_F(ArmatureParts, ABatchNodeMarksOnlyTheArmaturesItHolds)
{
    registerNestedRigs();
    Node* scene = Node::create();
    scene->retain();
    Armature* armature = Armature::create("inner");
    scene->addChild(armature);
    BatchNode* batch = BatchNode::create();
    batch->retain();

    batch->addChild(armature); // refused: it has a parent
    EXPECT_EQ(armature->getParent(), scene);
    EXPECT_EQ(armature->getBatchNode(), nullptr);

    armature->removeFromParent();
    batch->addChild(armature);
    EXPECT_EQ(armature->getBatchNode(), batch);
    batch->removeAllChildren();
    EXPECT_EQ(armature->getBatchNode(), nullptr);

    batch->addChild(armature);
    armature->retain();
    batch->release();
    scene->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(armature->getBatchNode(), nullptr);
    armature->release();
}

TEST_F(ArmatureParts, AnArmatureShowingItselfStopsNesting)
{
    ge::test::RigBuilder rig("mirror");
    armatureDisplay(rig.bone("glass", "", 0, 0, 0), "mirror");
    ge::test::RigBuilder::keys(rig.movement("still", 1, true), "glass", {{0}});
    rig.registerAll();
    LogCapture log;
    Armature* armature = Armature::create("mirror");
    ASSERT_NE(armature, nullptr);
    EXPECT_TRUE(log.contains("shows itself"));
    EXPECT_EQ(armature->getBone("glass")->getChildArmature(), nullptr);

    // Distinct names that nest and branch: each level's two bones show the
    // next level, twenty levels deep. Building stops at the caps, not at
    // two to the twentieth armatures.
    for (int level = 0; level < 20; ++level) {
        ge::test::RigBuilder branch("level" + std::to_string(level));
        for (const char* bone : {"left", "right"})
            armatureDisplay(branch.bone(bone, "", 0, 0, 0), "level" + std::to_string(level + 1));
        MovementData* still = branch.movement("still", 1, true);
        ge::test::RigBuilder::keys(still, "left", {{0}});
        ge::test::RigBuilder::keys(still, "right", {{0}});
        branch.registerAll();
    }
    log.clear();
    EXPECT_NE(Armature::create("level0"), nullptr);
    EXPECT_TRUE(log.contains("nested armatures") || log.contains("deep"));
    // The next armature is built afresh, with the whole allowance.
    log.clear();
    EXPECT_NE(Armature::create("level15"), nullptr);
    EXPECT_FALSE(log.contains("nested armatures"));
}

TEST_F(ArmatureParts, ParticleDisplaysFollowTheBoneOutsideTheTree)
{
    ge::test::RigBuilder rig("torch");
    rig.bone("flame", "", 12, 5, 0);
    ge::test::RigBuilder::keys(rig.movement("still", 1, true), "flame", {{0}});
    rig.registerAll();
    Armature* armature = Armature::create("torch");
    Bone* flame = armature->getBone("flame");
    ParticleSystemQuad* particles = ParticleSystemQuad::createWithTotalParticles(4);
    ASSERT_NE(particles, nullptr);
    flame->addDisplay(particles, 0);
    flame->changeDisplayWithIndex(0, false);
    EXPECT_EQ(flame->getDisplayRenderNodeType(), kDisplayParticle);
    // Drawn by the armature: its parent pointer only, not one of its children.
    EXPECT_EQ(particles->getParent(), armature);
    EXPECT_FALSE(armature->getChildren().contains(particles));
    flame->setTransformDirty(true);
    armature->update(0);
    EXPECT_EQ(particles->getPosition(), Vec2(12, 5));
}

TEST_F(ArmatureParts, ABonesWorldTransformIsItsOwnThenItsArmatures)
{
    ge::test::RigBuilder rig("arm");
    rig.bone("hand", "", 10, 0);
    ge::test::RigBuilder::keys(rig.movement("still", 1, true), "hand", {{0}});
    rig.registerAll();
    Armature* armature = Armature::create("arm");
    armature->setPosition(100, 50);
    armature->setRotation(90); // clockwise
    const Mat4 world = armature->getBone("hand")->getNodeToWorldTransform();
    const Vec2 expected = PointApplyTransform(Vec2(10, 0), armature->getNodeToWorldTransform());
    EXPECT_NEAR(world.m[12], expected.x, 1e-4);
    EXPECT_NEAR(world.m[13], expected.y, 1e-4);
    EXPECT_NEAR(expected.y, 40, 1e-4);
}

// The manager may drop an export's records while armatures built from them
// run (the sanitizer build checks nothing freed is read).
TEST_F(ArmatureParts, ArmaturesKeepTheRecordsTheyWereBuiltFrom)
{
    ge::test::RigBuilder rig("kept");
    rig.bone("b", "", 3, 4);
    ge::test::RigBuilder::keys(rig.movement("still", 2, true), "b", {{0}, {1, 1}});
    rig.registerAll();
    Armature* armature = Armature::create("kept");
    armature->retain();
    ArmatureDataManager::getInstance()->removeArmatureData("kept");
    ArmatureDataManager::getInstance()->removeAnimationData("kept");
    PoolManager::getInstance()->getCurrentPool()->clear();
    armature->setParentBone(nullptr); // the bones read the data version again
    armature->getAnimation()->play("still");
    armature->update(1 / 60.0f);
    EXPECT_NEAR(armature->getBone("b")->getWorldInfo()->x, 3 + 0.5f, 1e-4); // half way to the second key
    EXPECT_FLOAT_EQ(armature->getArmatureData()->dataVersion, 0.3f);
    armature->release();
}

// Particle displays point at the armature without being its children: an
// armature that goes first leaves them no dangling parent (the sanitizer
// build checks).
TEST_F(ArmatureParts, ParticleDisplaysOutliveTheirArmature)
{
    ge::test::RigBuilder rig("torch");
    rig.bone("flame", "", 0, 0, 0);
    ge::test::RigBuilder::keys(rig.movement("still", 1, true), "flame", {{0}});
    rig.registerAll();
    ParticleSystemQuad* particles = ParticleSystemQuad::createWithTotalParticles(4);
    particles->retain();
    {
        Armature* armature = Armature::create("torch");
        armature->getBone("flame")->addDisplay(particles, 0);
        armature->getBone("flame")->changeDisplayWithIndex(0, false);
        ASSERT_EQ(particles->getParent(), armature);
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(particles->getParent(), nullptr);
    particles->getNodeToWorldTransform();
    particles->release();
}

// A particle system held by nothing but its parent, given to a bone: taking
// it out of that parent must not free it before the bone's entry holds it
// (the sanitizer build shows a use of freed memory otherwise).
TEST_F(ArmatureParts, AParticleDisplayHeldOnlyByItsParentIsKept)
{
    ge::test::RigBuilder rig("torch");
    rig.bone("flame", "", 0, 0, 0);
    ge::test::RigBuilder::keys(rig.movement("still", 1, true), "flame", {{0}});
    rig.registerAll();
    Armature* armature = Armature::create("torch");
    armature->retain();
    Node* holder = Node::create();
    holder->retain();
    ParticleSystemQuad* particles = ParticleSystemQuad::createWithTotalParticles(4);
    holder->addChild(particles);
    PoolManager::getInstance()->getCurrentPool()->clear(); // only the holder keeps the particles
    const WeakHandle<Node> weak = particles;
    Bone* flame = armature->getBone("flame");
    flame->addDisplay(particles, 0);
    flame->changeDisplayWithIndex(0, false);
    ASSERT_NE(weak.get(), nullptr) << "the bone's entry holds the display";
    EXPECT_EQ(flame->getDisplayRenderNode(), particles);
    EXPECT_EQ(particles->getParent(), armature);
    EXPECT_TRUE(holder->getChildren().empty());
    holder->release();
    armature->release();
}
