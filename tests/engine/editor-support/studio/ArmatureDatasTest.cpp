/*
 * Checks the plain data records that armatures are built from, with no armature, display or file
 * loading involved. The tests create records, fill in their fields, and then look at defaults,
 * keyed and indexed lookups, reference counts, copying, differences between two poses, and
 * conversion to a matrix and back. Records made by create() are held by the current autorelease
 * pool, so raw pointers stay usable through a test and are let go when the fixture clears the
 * pool. BaseData values live on the stack and need no such care.
 */
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/editor-support/studio/armature/data/TransformMath.h"
#include "engine/foundation/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace ge;
using namespace ge::studio;

namespace {

class ArmatureRecords : public ::testing::Test {
protected:
    // Drops the pool's reference to each record created in the test, so nothing carries over into
    // the next one.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(ArmatureRecords, FreshRecordsHaveTheirDefaults)
{
    EXPECT_FLOAT_EQ(ArmatureData::create()->dataVersion, 0.1f);
    EXPECT_EQ(DisplayData::create()->displayType, kDisplayUnset);
    EXPECT_EQ(SpriteDisplayData::create()->displayType, kDisplaySprite);
    EXPECT_EQ(ArmatureDisplayData::create()->displayType, kDisplayArmature);
    EXPECT_EQ(ParticleDisplayData::create()->displayType, kDisplayParticle);
    TextureData* texture = TextureData::create();
    EXPECT_FLOAT_EQ(texture->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(texture->pivotY, 0.5f);
    FrameData* frame = FrameData::create();
    EXPECT_EQ(frame->duration, 1);
    EXPECT_TRUE(frame->tweened);
    EXPECT_EQ(frame->blendFunc.src, 1u);
    EXPECT_EQ(frame->blendFunc.dst, 0x303u);
    EXPECT_TRUE(MovementData::create()->loop);
}

// Keyed tables replace (and release) a record added under a taken name.
TEST_F(ArmatureRecords, AddingUnderATakenNameReplacesAndReleases)
{
    ArmatureData* armature = ArmatureData::create();
    BoneData* first = BoneData::create();
    first->name = "arm";
    first->retain();
    armature->addBoneData(first);
    // Three references: the one the pool will give back, the test's own retain, and the armature's
    // table. Replacing the entry drops only the table's, which leaves two.
    EXPECT_EQ(first->getReferenceCount(), 3u);
    BoneData* second = BoneData::create();
    second->name = "arm";
    armature->addBoneData(second);
    EXPECT_EQ(armature->getBoneData("arm"), second);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    first->release();

    MovementData* movement = MovementData::create();
    for (int i = 0; i < 2; ++i) {
        MovementBoneData* bone = MovementBoneData::create();
        bone->name = "arm";
        movement->addMovementBoneData(bone);
    }
    EXPECT_EQ(movement->boneMovements.size(), 1u);

    AnimationData* animation = AnimationData::create();
    for (int i = 0; i < 2; ++i) {
        MovementData* walk = MovementData::create();
        walk->name = "walk";
        animation->addMovement(walk);
    }
    EXPECT_EQ(animation->getMovementCount(), 1);
    // The name list grows with each add, even when the record replaces an earlier one. Its size
    // can therefore exceed getMovementCount(): here two names stand for one movement.
    EXPECT_EQ(animation->movementNames, (std::vector<std::string>{"walk", "walk"}));
    EXPECT_EQ(animation->getMovement("run"), nullptr);
}

// Scripts reach these getters with any index.
TEST_F(ArmatureRecords, IndexGettersGiveNullOutsideTheirLists)
{
    BoneData* bone = BoneData::create();
    bone->addDisplayData(SpriteDisplayData::create());
    MovementBoneData* moves = MovementBoneData::create();
    moves->addFrameData(FrameData::create());
    TextureData* texture = TextureData::create();
    texture->addContourData(ContourData::create());
    // Each list holds one entry, so these try below the start, exactly one past the end, and far
    // beyond it.
    for (int index : {-1, 1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(bone->getDisplayData(index), nullptr);
        EXPECT_EQ(moves->getFrameData(index), nullptr);
        EXPECT_EQ(texture->getContourData(index), nullptr);
    }
    EXPECT_NE(bone->getDisplayData(0), nullptr);
    EXPECT_NE(moves->getFrameData(0), nullptr);
    EXPECT_NE(texture->getContourData(0), nullptr);
}

TEST_F(ArmatureRecords, DisplayNameToTextureName)
{
    // Only what follows the last dot is cut, so "a.b.png" keeps its inner dot. A name without a
    // dot comes back unchanged, and ".png" leaves nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"arm", "arm"}, {"arm.png", "arm"}, {"a.b.png", "a.b"}, {".png", ""}, {"", ""}};
    for (const auto& [name, texture] : cases)
        EXPECT_EQ(DisplayData::changeDisplayToTexture(name), texture) << name;
}

TEST_F(ArmatureRecords, DifferenceTakesTheShorterWayAndAddsTurns)
{
    const float twoPi = 6.2831855f;
    struct Case {
        float skewChange;
        bool limit;
        float turns;
        float skewX, skewY;
    };
    // With the limit on, a change beyond half a turn goes the other way round: 4 becomes 4 - 6.283
    // = -2.283, while 3 is below pi and stays. With it off, 4 stays 4. One tween turn adds a full
    // circle to skewX and takes one from skewY.
    const Case cases[] = {
        {4.0f, true, 0, 4.0f - twoPi, 4.0f - twoPi},
        {-4.0f, true, 0, -4.0f + twoPi, -4.0f + twoPi},
        {3.0f, true, 0, 3.0f, 3.0f},
        {4.0f, false, 0, 4.0f, 4.0f},
        {0.0f, true, 1, twoPi, -twoPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skewChange);
        BaseData from, to, change;
        to.skewX = to.skewY = c.skewChange;
        to.tweenTurns = c.turns;
        to.x = 3;
        from.x = 1;
        // Set beforehand to show that the difference leaves zOrder as it was.
        change.zOrder = 7;
        change.setToDifference(&from, &to, c.limit);
        EXPECT_NEAR(change.skewX, c.skewX, 1e-5);
        EXPECT_NEAR(change.skewY, c.skewY, 1e-5);
        EXPECT_FLOAT_EQ(change.x, 2.0f);
        EXPECT_EQ(change.zOrder, 7);
        // No colour anywhere: zero deltas, but marked as coloured.
        EXPECT_TRUE(change.hasColor);
        EXPECT_EQ(change.alpha, 0);
    }
    BaseData from, to, change;
    to.hasColor = true;
    // Channels start at 255, so red changes by 55 - 255 = -200 and the untouched green by 0. One
    // coloured side is enough for the channels to be compared.
    to.red = 55;
    change.setToDifference(&from, &to);
    EXPECT_EQ(change.red, -200);
    EXPECT_EQ(change.green, 0);
}

TEST_F(ArmatureRecords, ColourIsCutToBytes)
{
    BaseData data;
    // The record keeps plain ints; getColor() keeps the low byte, so 266 gives 10 and -1 gives
    // 255.
    data.red = 256 + 10;
    data.alpha = -1;
    EXPECT_EQ(data.getColor(), Color4B(10, 255, 255, 255));
    data.setColor(Color4B(1, 2, 3, 4));
    EXPECT_EQ(data.blue, 3);
    // setColor() fills the channels without marking the record as coloured; code that needs the
    // mark has to set it separately.
    EXPECT_FALSE(data.hasColor);
}

TEST_F(ArmatureRecords, FrameCopyOwnsItsEasingParameters)
{
    FrameData* source = FrameData::create();
    const float params[] = {0.1f, 0.2f, 0.3f};
    source->setEasingParams(params, 3);
    source->duration = 4;
    source->startFrame = 9;
    source->eventName = "hit";
    source->skewX = 1.5f;
    source->blendFunc = {0x302, 1};
    FrameData* copy = FrameData::create();
    copy->startFrame = 2;
    copy->copy(source);
    // Clearing the source after the copy would show up below if both frames shared one parameter
    // array.
    source->setEasingParams(nullptr, 0);
    ASSERT_EQ(copy->easingParamCount, 3);
    EXPECT_FLOAT_EQ(copy->easingParams[2], 0.3f);
    // The copy keeps its own start frame, 2 rather than 9, and does not take over the event name;
    // duration, transform and blend are carried across.
    EXPECT_EQ(copy->startFrame, 2);
    EXPECT_EQ(copy->eventName, "");
    EXPECT_EQ(copy->duration, 4);
    EXPECT_FLOAT_EQ(copy->skewX, 1.5f);
    EXPECT_EQ(copy->blendFunc.src, 0x302u);
    // Copying from itself keeps the parameters.
    copy->copy(copy);
    EXPECT_EQ(copy->easingParamCount, 3);

    SpriteDisplayData* sprite = SpriteDisplayData::create();
    sprite->skin.x = 4;
    sprite->displayName = "a.png";
    SpriteDisplayData* other = SpriteDisplayData::create();
    other->copy(sprite);
    EXPECT_FLOAT_EQ(other->skin.x, 4.0f);
    EXPECT_EQ(other->displayName, "a.png");
}

TEST_F(ArmatureRecords, TransformsSurviveTheMatrixRoundTrip)
{
    BaseData record;
    record.scaleX = 2;
    record.scaleY = 3;
    // Equal and opposite skews make a pure rotation, which lets the matrix entry be checked as
    // scaleX times the sine of the angle, about -0.2.
    record.skewX = 0.1f;
    record.skewY = -0.1f;
    record.x = 5;
    record.y = 6;
    const AffineTransform matrix = TransformMath::toMatrix(record);
    // A plain rotation of -0.1 radians.
    EXPECT_NEAR(matrix.b, 2 * std::sin(-0.1), 1e-6);
    BaseData back;
    TransformMath::fromMatrix(matrix, back);
    // Compared with a tolerance, since going through sines and cosines in floats does not give
    // back exact values.
    for (auto [got, want] : {std::pair{back.scaleX, 2.0f},
                             {back.scaleY, 3.0f},
                             {back.skewX, 0.1f},
                             {back.skewY, -0.1f},
                             {back.x, 5.0f},
                             {back.y, 6.0f}})
        EXPECT_NEAR(got, want, 1e-5);

    // Seen from a parent moved by (10, 0) and turned a quarter, a child at
    // (10, 5) sits at (5, 0) along the parent's own y axis.
    BaseData parent, child;
    parent.x = 10;
    parent.skewX = -1.5707964f;
    parent.skewY = 1.5707964f;
    child.x = 10;
    child.y = 5;
    // Rewrites the child in place. The offset from the parent is (0, 5); the parent's x axis now
    // points along (0, 1), so that becomes (5, 0). The child had no turn of its own, so its skewY
    // ends up as 0 minus the parent's quarter turn.
    TransformMath::toParentRelative(child, parent);
    EXPECT_NEAR(child.x, 5.0f, 1e-5);
    EXPECT_NEAR(child.y, 0.0f, 1e-5);
    EXPECT_NEAR(child.skewY, -1.5707964f, 1e-5);
}

} // namespace
