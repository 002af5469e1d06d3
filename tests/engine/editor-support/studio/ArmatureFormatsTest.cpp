/*
 * Loads armature exports written as XML, JSON and binary records and checks what
 * ArmatureDataManager holds afterwards. Most tests build the text of an export, pass it to read
 * and look the records up by name; binary input is mostly converted from the same JSON, so one
 * expectation serves both roads. The manager is a singleton: read replaces it on each call, while
 * the tests on load budgets and reading time keep one manager across several files. Besides the
 * values, the tests pin how malformed files are refused, which limits hold, and how reading time
 * grows.
 */
#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/Growth.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace ge;
using namespace ge::studio;
using ge::test::BinaryJsonFromJson;
using ge::test::ScratchFolder;

namespace {

// One degree in radians, pi / 180, so that expected angles can be written in degrees.
constexpr float kDegree = 0.017453292f;

class ArmatureFormats : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The manager outlives a test unless it is destroyed here, and its records would then be
        // found by the next test under the same names.
        ArmatureDataManager::destroyInstance();
        // No test here runs a frame, so autoreleased objects wait in the pool until it is cleared
        // by hand.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Reads one export file of the given suffix into a fresh manager.
    ArmatureDataManager* read(const std::string& suffix, const std::string& bytes, const std::string& seedKind)
    {
        // The bytes are handed over before they are loaded, so input that stops the reader has
        // already been passed on.
        test::keepAsFuzzSeed(seedKind, bytes);
        // A manager left from an earlier read could answer a lookup with old records and hide a
        // failed load. Record pointers are therefore fetched again after each read and not carried
        // over.
        ArmatureDataManager::destroyInstance();
        ArmatureDataManager* manager = ArmatureDataManager::getInstance();
        // The export goes into a subfolder, so a path resolved against the export's own folder can
        // be told from one resolved against the scratch folder.
        manager->addArmatureFileInfo(folder.write("sub/hero" + suffix, bytes));
        return manager;
    }

    // GoogleTest sets the current test before it constructs the fixture, so the name is already
    // there when this member is initialised. Each test in this fixture gets a folder name of its
    // own.
    ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// Checks the records of the hero export, whichever form they were read from. A failed ASSERT
// leaves only this function, so a caller that loops over several forms still goes on to the next
// one.
void expectHero(ArmatureDataManager* manager)
{
    ArmatureData* armature = manager->getArmatureData("hero");
    ASSERT_NE(armature, nullptr);
    ASSERT_EQ(armature->bones.size(), 2u);
    BoneData* body = armature->getBoneData("body");
    BoneData* arm = armature->getBoneData("arm");
    ASSERT_TRUE(body && arm);
    // The body's parent is null in the JSON, an empty text in the binary records and left out of
    // the XML; the three have to end as the same empty name.
    EXPECT_EQ(body->parentName, "");
    EXPECT_EQ(arm->parentName, "body");
    EXPECT_EQ(body->zOrder, 1);
    EXPECT_EQ(arm->zOrder, 2);
    ASSERT_EQ(arm->displays.size(), 2u);
    EXPECT_EQ(arm->getDisplayData(0)->displayType, kDisplaySprite);
    EXPECT_EQ(arm->getDisplayData(0)->displayName, "arm.png");
    // JSON marks this display with displayType 1, XML with isArmature="1".
    EXPECT_EQ(arm->getDisplayData(1)->displayType, kDisplayArmature);
    EXPECT_EQ(arm->getDisplayData(1)->displayName, "sword");
    ASSERT_EQ(body->displays.size(), 1u);
    EXPECT_EQ(body->getDisplayData(0)->displayName, "body.png");

    AnimationData* animation = manager->getAnimationData("hero");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->movementNames, std::vector<std::string>{"walk"});
    MovementData* walk = animation->getMovement("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->duration, 9);
    EXPECT_EQ(walk->transitionDuration, 2);
    EXPECT_EQ(walk->tweenDuration, 8);
    EXPECT_TRUE(walk->loop);
    // The JSON gives 0 and the XML gives "NaN"; both mean an easing of 0.
    EXPECT_EQ(walk->easing, 0);
    EXPECT_FLOAT_EQ(walk->scale, 1.0f);
    MovementBoneData* bodyMoves = walk->getMovementBoneData("body");
    ASSERT_NE(bodyMoves, nullptr);
    EXPECT_FLOAT_EQ(bodyMoves->delay, 0.0f);
    // The bone's duration is the sum of its frames: 2 + 3 + 4 = 9.
    EXPECT_FLOAT_EQ(bodyMoves->duration, 9.0f);

    // Start frames from durations, a closing copy of the last frame, and the
    // first frame unwrapped so the turn to the second is 20 degrees.
    struct Expected {
        int start, duration;
        float x, y, skewX, skewY;
        int displayIndex, easing;
        const char* event;
    };
    // Starts add up the durations before them: 0, then 2, then 2 + 3 = 5. The closing frame is at
    // 5 + 4 = 9 and repeats the values of the third. The first kX is 170 degrees in the file and
    // the second -170, a step of 340; taking 360 off the first gives -190, a step of 20. The kY
    // pair mirrors this, so -170 becomes 190.
    const Expected frames[] = {
        {0, 2, 10, 20, -190 * kDegree, 190 * kDegree, 0, 0, ""},
        {2, 3, 0, 0, -170 * kDegree, 170 * kDegree, 0, 0, "step"},
        {5, 4, 0, 0, 0, 0, 1, 1, ""},
        {9, 4, 0, 0, 0, 0, 1, 1, ""},
    };
    ASSERT_EQ(bodyMoves->frames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const FrameData* frame = bodyMoves->getFrameData(i);
        EXPECT_EQ(frame->startFrame, frames[i].start);
        EXPECT_EQ(frame->duration, frames[i].duration);
        EXPECT_NEAR(frame->x, frames[i].x, 1e-4);
        EXPECT_NEAR(frame->y, frames[i].y, 1e-4);
        EXPECT_NEAR(frame->skewX, frames[i].skewX, 1e-4);
        EXPECT_NEAR(frame->skewY, frames[i].skewY, 1e-4);
        EXPECT_EQ(frame->displayIndex, frames[i].displayIndex);
        EXPECT_EQ(frame->easing, frames[i].easing);
        EXPECT_EQ(frame->eventName, frames[i].event);
    }

    TextureData* texture = manager->getTextureData("body");
    ASSERT_NE(texture, nullptr);
    EXPECT_FLOAT_EQ(texture->pivotX, 0.25f);
    EXPECT_FLOAT_EQ(texture->pivotY, 0.25f);
    ASSERT_EQ(texture->contours.size(), 1u);
    // The JSON lists these corners from (5, 6) back to (1, 2), and the XML lists them forwards
    // with y negated. Both have to arrive in this one order with y up.
    const std::vector<Vec2> vertices{{1, 2}, {3, 4}, {5, 6}};
    EXPECT_EQ(texture->getContourData(0)->vertices, vertices);
}

TEST_F(ArmatureFormats, EveryFormReadsTheSameRecords)
{
    struct Form {
        const char* suffix;
        std::string bytes;
        const char* seed;
    };
    // Both JSON suffixes get the same text. The binary suffix appears twice, first with a plain
    // image and then with a compressed one, and the reader has to tell them apart from the bytes
    // since the suffix is the same.
    const Form forms[] = {
        {".xml", test::kHeroXml, "armature-xml"},
        {".json", test::kHeroJson, "armature-json"},
        {".ExportJson", test::kHeroJson, "armature-json"},
        {".csb", BinaryJsonFromJson::convert(test::kHeroJson), "armature-binary"},
        {".csb", BinaryJsonFromJson::convert(test::kHeroJson, true), "armature-binary"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.suffix);
        expectHero(read(form.suffix, form.bytes, form.seed));
    }
}

// Covers the values that only the JSON text of the hero carries, such as the skin offset and the
// body's rest position. They are checked here because expectHero also runs on the XML, which has
// none of them.
TEST_F(ArmatureFormats, JsonAndBinaryKeepTheSkinAndTheirOwnDefaults)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "json");
        const std::string json = test::kHeroJson;
        ArmatureDataManager* manager = binary ? read(".csb", BinaryJsonFromJson::convert(json), "armature-binary")
                                              : read(".json", json, "armature-json");
        BoneData* body = manager->getArmatureData("hero")->getBoneData("body");
        // The skin belongs to SpriteDisplayData and not to the base display record, so the cast
        // also proves which type the reader made.
        auto* sprite = dynamic_cast<SpriteDisplayData*>(body->getDisplayData(0));
        ASSERT_NE(sprite, nullptr);
        EXPECT_FLOAT_EQ(sprite->skin.x, 1.0f);
        EXPECT_FLOAT_EQ(sprite->skin.y, 2.0f);
        EXPECT_FLOAT_EQ(body->x, 5.0f);
        EXPECT_FLOAT_EQ(body->y, 6.0f);
        // Compared with the float 0.2f, since the version passes through text and is held as a
        // float.
        EXPECT_FLOAT_EQ(manager->getArmatureData("hero")->dataVersion, 0.2f);
    }
}

// The version rules, colour, scale and parameters of the JSON forms, each
// read in both JSON and binary.
TEST_F(ArmatureFormats, VersionRulesHoldInJsonAndBinary)
{
    // Builds one export from the parts that vary. The "s" member stands where the hero export has
    // "strength", which keeps version, name and bone_data at the same positions in the binary
    // records. Both frames carry a duration and a start index that agree on a second start of 2,
    // so one text suits either way of reading.
    auto file = [](const std::string& version, const std::string& scale, const std::string& movementKeys) {
        return R"({"content_scale": )" + scale + R"(, "armature_data": [{"s": 0, "version": )" + version +
               R"(, "name": "a", "bone_data": [{"name": "b", "x": 4, "color": {"a": 128, "r": 255, "g": 255, "b": 255}}]}],
          "animation_data": [{"name": "a", "mov_data": [{"name": "m", )" +
               movementKeys + R"(, "mov_bone_data": [{"name": "b", "frame_data": [
            {"dr": 2, "fi": 0, "kX": 3.0, "x": 8, "twEP": [0.1, 0.2, 0.3, 0.4]},
            {"dr": 3, "fi": 2, "kX": -3.0}]}]}]}]})";
    };
    struct Case {
        const char* name;
        std::string json;
        int frames;
        int secondStart;
        float firstSkew;
        bool colour;
        float x;
        float movementScale;
        float binaryMovementScale; // binary reads "sc" without "dr" too
    };
    // A first skew of 3.0 is followed by -3.0, a step of 6 radians. One full turn less makes the
    // first about -3.283, and the step shrinks to about 0.283.
    const float unwrapped = static_cast<float>(3.0 - 6.283185307179586);
    // The second frame starts at 2 under every version, so it is the frame count that shows which
    // rule ran: durations add a closing frame and give 3, start indexes give 2. Each text has a
    // colour, but only version 1.2 of these is expected to read it. Scale 0.5 halves the bone's x
    // from 4 to 2.
    const Case cases[] = {
        {"0.2: durations, unwrapping, closing frame", file("0.2", "1", R"("dr": 5, "sc": 2)"), 3, 2, unwrapped, false,
         4, 2, 2},
        {"0.5: start indexes, unwrapping", file("0.5", "1", R"("sc": 2)"), 2, 2, unwrapped, false, 4, 1, 2},
        {"1.0: start indexes only", file("1.0", "0.5", R"("sc": 2)"), 2, 2, 3.0f, false, 2, 1, 2},
        {"1.2: colour", file("1.2", "1", R"("dr": 1)"), 2, 2, 3.0f, true, 4, 1, 1},
    };
    for (const Case& c : cases)
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (binary ? " (binary)" : " (json)"));
            ArmatureDataManager* manager = binary ? read(".csb", BinaryJsonFromJson::convert(c.json), "armature-binary")
                                                  : read(".json", c.json, "armature-json");
            BoneData* bone = manager->getArmatureData("a")->getBoneData("b");
            ASSERT_NE(bone, nullptr);
            EXPECT_FLOAT_EQ(bone->x, c.x);
            EXPECT_EQ(bone->hasColor, c.colour);
            if (c.colour) {
                EXPECT_EQ(bone->alpha, 128);
                EXPECT_EQ(bone->red, 255);
            }
            MovementData* movement = manager->getAnimationData("a")->getMovement("m");
            // JSON takes "sc" only when "dr" is there as well: with "sc" 2 alone it keeps 1, while
            // binary reads 2. The first case has both members and the last has no "sc", so there
            // the two roads agree.
            EXPECT_FLOAT_EQ(movement->scale, binary ? c.binaryMovementScale : c.movementScale);
            MovementBoneData* moves = movement->getMovementBoneData("b");
            ASSERT_EQ(static_cast<int>(moves->frames.size()), c.frames);
            EXPECT_EQ(moves->getFrameData(1)->startFrame, c.secondStart);
            EXPECT_NEAR(moves->getFrameData(0)->skewX, c.firstSkew, 1e-5);
            const FrameData* first = moves->getFrameData(0);
            ASSERT_EQ(first->easingParamCount, 4);
            EXPECT_FLOAT_EQ(first->easingParams[3], 0.4f);
            // The frame's x is 8 in the file and the bone's is 4, and both take the content scale,
            // so the frame stays at twice the bone: 8 against 4 at scale 1, 4 against 2 at scale
            // 0.5.
            EXPECT_FLOAT_EQ(first->x, c.x * 2);
        }
}

TEST_F(ArmatureFormats, JsonDisplaysAndLoopFlags)
{
    // The second display has a type number that matches none of the known kinds. The three
    // movements give the loop flag as true, as false and not at all.
    const std::string json = R"({"armature_data": [{"s": 0, "version": 1.0, "name": "a", "bone_data": [
        {"name": "b", "display_data": [{"name": "x", "displayType": 2, "plist": "fx/fire.plist"},
                                      {"name": "y", "displayType": 7}]}]}],
      "animation_data": [{"name": "a", "mov_data": [{"name": "on", "lp": true}, {"name": "off", "lp": false},
                                                     {"name": "dflt"}]}]})";
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "json");
        ArmatureDataManager* manager = binary ? read(".csb", BinaryJsonFromJson::convert(json), "armature-binary")
                                              : read(".json", json, "armature-json");
        BoneData* bone = manager->getArmatureData("a")->getBoneData("b");
        ASSERT_EQ(bone->displays.size(), 2u);
        EXPECT_EQ(bone->getDisplayData(0)->displayType, kDisplayParticle);
        // The plist path is relative to the export, which read writes under "sub", so the result
        // holds that folder and not just the scratch folder.
        EXPECT_EQ(bone->getDisplayData(0)->displayName, folder.path() + "/sub/fx/fire.plist");
        // An unknown type falls back to a sprite record but keeps its number, 7, instead of being
        // changed to the sprite kind.
        EXPECT_NE(dynamic_cast<SpriteDisplayData*>(bone->getDisplayData(1)), nullptr);
        EXPECT_EQ(bone->getDisplayData(1)->displayType, 7);
        AnimationData* animation = manager->getAnimationData("a");
        EXPECT_TRUE(animation->getMovement("on")->loop);
        EXPECT_FALSE(animation->getMovement("off")->loop);
        // Absent: JSON's default is a loop; binary reads only what is there.
        EXPECT_TRUE(animation->getMovement("dflt")->loop);
    }
}

// Every scalar member, each with a value of its own, lands in its own field on
// both roads: a key read into the wrong field or with the wrong conversion
// shows here.
TEST_F(ArmatureFormats, EveryScalarMemberReachesItsFieldInJsonAndBinary)
{
    // The fractions used here, such as 0.125 and 0.375, are exact in binary, so a float widened to
    // double still equals the literal below. A value like 0.1 would fail that exact comparison.
    // The content scale of 2 is there to show which fields are scaled.
    const std::string json = R"({"content_scale": 2,
      "armature_data": [{"strength": 1, "version": 1.1, "name": "rig", "bone_data": [
        {"name": "root", "x": 1, "y": 2, "z": 3, "kX": 0.25, "kY": 0.5, "cX": 1.5, "cY": 2.5,
         "color": {"a": 11, "r": 12, "g": 13, "b": 14}},
        {"name": "limb", "parent": "root"}]}],
      "animation_data": [{"name": "rig", "mov_data": [{"name": "run", "dr": 21, "to": 22, "drTW": 23, "lp": false,
        "twE": 24, "sc": 0.75, "mov_bone_data": [{"name": "root", "dl": 0.125, "frame_data": [
          {"fi": 4, "x": 5, "y": 6, "z": 7, "kX": 0.125, "kY": 0.375, "cX": 3.5, "cY": 4.5, "twE": 8, "dI": 9,
           "bd_src": 770, "bd_dst": 772, "tweenFrame": false, "evt": "hit",
           "color": {"a": 31, "r": 32, "g": 33, "b": 34}}]}]}]}],
      "texture_data": [{"name": "root", "width": 40, "height": 41, "pX": 0.375, "pY": 0.625}]})";
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "json");
        ArmatureDataManager* manager = binary ? read(".csb", BinaryJsonFromJson::convert(json), "armature-binary")
                                              : read(".json", json, "armature-json");
        ArmatureData* armature = manager->getArmatureData("rig");
        ASSERT_NE(armature, nullptr);
        BoneData* root = armature->getBoneData("root");
        BoneData* limb = armature->getBoneData("limb");
        AnimationData* animation = manager->getAnimationData("rig");
        // Each lookup depends on the one before, so a missing record passes null along and fails
        // the ASSERT_TRUE below instead of being dereferenced.
        MovementData* run = animation ? animation->getMovement("run") : nullptr;
        MovementBoneData* moves = run ? run->getMovementBoneData("root") : nullptr;
        TextureData* texture = manager->getTextureData("root");
        ASSERT_TRUE(root && limb && moves && texture);
        ASSERT_EQ(moves->frames.size(), 1u);
        const FrameData* frame = moves->getFrameData(0);

        EXPECT_EQ(root->name, "root");
        EXPECT_EQ(limb->parentName, "root");
        EXPECT_EQ(run->name, "run");
        EXPECT_FALSE(run->loop);
        EXPECT_EQ(moves->name, "root");
        EXPECT_FALSE(frame->tweened);
        EXPECT_EQ(frame->eventName, "hit");
        EXPECT_TRUE(root->hasColor && frame->hasColor);
        struct Field {
            const char* name;
            double actual, expected;
        };
        // A table lets each mismatch name its own field in the failure. Colours are packed into
        // one decimal number with two digits a channel: 11, 12, 13, 14 becomes 11121314, so two
        // swapped channels show up. Only positions double with the content scale: the bone's x
        // goes from 1 to 2, while the texture's width stays 40.
        const Field fields[] = {
            {"bone x (scaled)", root->x, 2},
            {"bone y (scaled)", root->y, 4},
            {"bone z", static_cast<double>(root->zOrder), 3},
            {"bone kX", root->skewX, 0.25},
            {"bone kY", root->skewY, 0.5},
            {"bone cX", root->scaleX, 1.5},
            {"bone cY", root->scaleY, 2.5},
            {"bone colour", root->alpha * 1e6 + root->red * 1e4 + root->green * 1e2 + root->blue, 11121314},
            {"movement dr", static_cast<double>(run->duration), 21},
            {"movement to", static_cast<double>(run->transitionDuration), 22},
            {"movement drTW", static_cast<double>(run->tweenDuration), 23},
            {"movement twE", static_cast<double>(run->easing), 24},
            {"movement sc", run->scale, 0.75},
            {"movement bone dl", moves->delay, 0.125},
            {"frame fi", static_cast<double>(frame->startFrame), 4},
            {"frame x (scaled)", frame->x, 10},
            {"frame y (scaled)", frame->y, 12},
            {"frame z", static_cast<double>(frame->zOrder), 7},
            {"frame kX", frame->skewX, 0.125},
            {"frame kY", frame->skewY, 0.375},
            {"frame cX", frame->scaleX, 3.5},
            {"frame cY", frame->scaleY, 4.5},
            {"frame twE", static_cast<double>(frame->easing), 8},
            {"frame dI", static_cast<double>(frame->displayIndex), 9},
            {"frame bd_src", static_cast<double>(frame->blendFunc.src), 770},
            {"frame bd_dst", static_cast<double>(frame->blendFunc.dst), 772},
            {"frame colour", frame->alpha * 1e6 + frame->red * 1e4 + frame->green * 1e2 + frame->blue, 31323334},
            {"texture width", texture->width, 40},
            {"texture height", texture->height, 41},
            {"texture pX", texture->pivotX, 0.375},
            {"texture pY", texture->pivotY, 0.625},
        };
        for (const Field& field : fields)
            EXPECT_DOUBLE_EQ(field.actual, field.expected) << field.name;
    }
}

TEST_F(ArmatureFormats, XmlAttributeRules)
{
    // One document that puts many attribute rules side by side. The frame of "root" has both ge_x
    // and x with different values, so the result shows which one is used. A second "root" element
    // with another duration follows the child to show what happens to a repeated name.
    const std::string xml = R"(<s version="2.0">
      <armatures><armature name="a"><b name="root"/><b name="child" parent="root"/></armature></armatures>
      <animations><animation name="a">
        <mov name="nan" twE="NaN"/><mov name="two" twE="2"/><mov name="five" twE="5" lp="0"/>
        <mov name="m">
          <b name="root" dl="1.5"><f dr="4" ge_x="10" x="99" ge_y="10"/></b>
          <b name="child" dl="-1"><f dr="2" ge_x="15" ge_y="10" kX="90" kY="90" bd="8" twR="1">
              <colorTransform aM="50" a="10" b="100"/></f>
            <f dr="2" bd="5"/></b>
          <b name="root"><f dr="1"/></b>
        </mov>
      </animation></animations>
      <TextureAtlas><SubTexture name="t" ge_pX="16" ge_pY="48" width="64" height="64"/>
        <SubTexture name="empty" pX="3" pY="3"/></TextureAtlas></s>)";
    test::keepAsFuzzSeed("armature-xml", xml);
    // The capture has to exist before the read, because the line about the pivot is logged while
    // the file is loading.
    LogCapture log;
    ArmatureDataManager* manager = read(".xml", xml, "armature-xml");
    AnimationData* animation = manager->getAnimationData("a");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->getMovement("nan")->easing, 0);
    // In XML a movement easing of 2 is stored as 3, while other numbers such as 5 are kept as they
    // are.
    EXPECT_EQ(animation->getMovement("two")->easing, 3);
    EXPECT_EQ(animation->getMovement("five")->easing, 5);
    EXPECT_FALSE(animation->getMovement("five")->loop);

    MovementData* m = animation->getMovement("m");
    MovementBoneData* root = m->getMovementBoneData("root");
    MovementBoneData* child = m->getMovementBoneData("child");
    ASSERT_TRUE(root && child);
    // A positive XML delay is stored one lower, so 1.5 becomes 0.5; the negative delay of the
    // child stays at -1.
    EXPECT_FLOAT_EQ(root->delay, 0.5f);
    EXPECT_FLOAT_EQ(child->delay, -1.0f);
    // The second "root" element is not read again.
    EXPECT_FLOAT_EQ(root->duration, 4.0f);
    // ge_x wins over x, so 10 is kept and not 99. The y value of 10 is negated because the XML
    // counts y downwards.
    const FrameData* rootFrame = root->getFrameData(0);
    EXPECT_FLOAT_EQ(rootFrame->x, 10.0f);
    EXPECT_FLOAT_EQ(rootFrame->y, -10.0f);

    // The child's frame is stored relative to the root's frame at that time.
    const FrameData* childFrame = child->getFrameData(0);
    // The child is at (15, -10) once y is turned over and the root's frame is at (10, -10), which
    // leaves (5, 0). The root's single frame lasts 4, so it covers both frames of the child.
    EXPECT_NEAR(childFrame->x, 5.0f, 1e-4);
    EXPECT_NEAR(childFrame->y, 0.0f, 1e-4);
    EXPECT_NEAR(childFrame->skewX, 90 * kDegree, 1e-5);
    EXPECT_NEAR(childFrame->skewY, -90 * kDegree, 1e-5);
    EXPECT_FLOAT_EQ(childFrame->tweenTurns, 1.0f);
    EXPECT_EQ(childFrame->blendFunc.src, 0x302u);
    EXPECT_EQ(childFrame->blendFunc.dst, 1u);
    EXPECT_EQ(child->getFrameData(1)->blendFunc.dst, 0x301u);
    EXPECT_TRUE(childFrame->hasColor);
    // The multiplier aM is a percentage of 255: 50 gives about 127.5, the offset a adds 10, and
    // the fraction is dropped, which leaves 137. Blue has only an offset and becomes 100; red has
    // neither attribute and stays at 255.
    EXPECT_EQ(childFrame->alpha, 137);
    EXPECT_EQ(childFrame->blue, 100);
    EXPECT_EQ(childFrame->red, 255);

    // The ge_ spelling of the pivot goes by the same rule as pX and pY: 16 / 64 across and (64 -
    // 48) / 64 up, both 0.25.
    EXPECT_FLOAT_EQ(manager->getTextureData("t")->pivotX, 0.25f);
    EXPECT_FLOAT_EQ(manager->getTextureData("t")->pivotY, 0.25f);
    // No size, no pivot: the centre is kept rather than a NaN.
    EXPECT_FLOAT_EQ(manager->getTextureData("empty")->pivotX, 0.5f);
    EXPECT_TRUE(log.contains("pivot left centred"));
}

// Builds a JSON export of one armature with the given number of unrelated bones, named b0 upwards.
// None has a parent, so only the number of bones can get the file refused.
std::string manyBones(int count)
{
    std::string bones;
    for (int i = 0; i < count; ++i)
        bones += std::string(i ? "," : "") + R"({"name": "b)" + std::to_string(i) + R"("})";
    return R"({"armature_data": [{"s": 0, "version": 1.0, "name": "a", "bone_data": [)" + bones + "]}]}";
}

// Outside files that must fail with a log line and leave no armature.
TEST_F(ArmatureFormats, MalformedFilesAreRefusedWithALogLine)
{
    // Two bones that name each other as parent: following parents from either one would never
    // reach a root.
    const std::string cycle =
        R"({"armature_data": [{"s": 0, "version": 1.0, "name": "a", "bone_data": [
          {"name": "x", "parent": "y"}, {"name": "y", "parent": "x"}]}]})";
    const std::string orphan =
        R"({"armature_data": [{"s": 0, "version": 1.0, "name": "a", "bone_data": [{"name": "x", "parent": "z"}]}]})";
    // The shortest possible loop, a bone that is its own parent, written in XML so that the check
    // is shown to cover that reader too.
    const std::string self = R"(<r><armatures><armature name="a"><b name="x" parent="x"/></armature></armatures></r>)";
    struct Case {
        const char* name;
        const char* suffix;
        std::string bytes;
        const char* logged;
    };
    // Each case pairs a file with words from the log line it must cause. 4097 bones is one more
    // than the limit, and the read after the loop shows that 4096 passes. The deeply nested texts
    // have to be refused by the parser as malformed, before their depth can use up the stack. The
    // binary armature with a single member is too short to hold the members the reader expects.
    const Case cases[] = {
        {"parent cycle", ".json", cycle, "own ancestor"},
        {"parent cycle (binary)", ".csb", BinaryJsonFromJson::convert(cycle), "own ancestor"},
        {"missing parent", ".json", orphan, "missing parent"},
        {"own parent (xml)", ".xml", self, "own ancestor"},
        {"too many bones", ".json", manyBones(4097), "bones (at most"},
        {"not JSON", ".json", "{\"armature_data\": [", "not JSON"},
        {"deep nesting", ".json", std::string(200000, '['), "not JSON"},
        {"not XML", ".xml", "<r><armatures>", "not XML"},
        {"deep XML", ".xml",
         [] {
             std::string deep;
             for (int i = 0; i < 100000; ++i)
                 deep += "<a>";
             return deep;
         }(),
         "not XML"},
        {"empty XML", ".xml", "", "not XML"},
        {"short binary", ".csb", "\x01\x02", "not a binary JSON file"},
        {"binary array root", ".csb", BinaryJsonFromJson::convert("[1, 2]"), "root is not an object"},
        {"binary armature short of members", ".csb",
         BinaryJsonFromJson::convert(R"({"armature_data": [{"name": "a"}]})"), "with 1 members"},
        {"unknown suffix", ".txt", test::kHeroJson, "unknown suffix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new capture, so a message from an earlier file cannot satisfy a later
        // one.
        LogCapture log;
        ArmatureDataManager* manager = read(c.suffix, c.bytes,
                                            std::string(c.suffix) == ".xml"   ? "armature-xml"
                                            : std::string(c.suffix) == ".csb" ? "armature-binary"
                                                                              : "armature-json");
        EXPECT_EQ(manager->getArmatureData("a"), nullptr);
        // A missing armature looks the same whatever the cause, so it is the logged text that
        // shows the file was refused for the expected reason. On a mismatch the last line logged
        // is printed.
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines().back());
    }
    // Right at the limit is still read.
    EXPECT_NE(read(".json", manyBones(4096), "armature-json")->getArmatureData("a"), nullptr);
}

// A binary file whose records point back at themselves is walked within a
// budget instead of forever.
TEST_F(ArmatureFormats, SelfReferencingBinaryTreeEnds)
{
    // The offsets below are written by hand: records step by 16, so the root is at 0, its only
    // member at 16 and the shared block at 32. This holds only while the three blocks are written
    // in this order.
    test::BinaryJsonWriter w;
    const auto object = std::int16_t(w.object("o", {}));
    w.nodes({{object, -1, 1, w.text(""), 16}});
    w.nodes({{-1, -1, 255, w.text("animation_data"), 32}});
    // 255 records that each have the same 255 records as members.
    const char* keys[] = {"mov_data", "mov_bone_data", "frame_data", "x"};
    // The 255 records give 32, the start of their own block, as the place of their children, so
    // the tree has no bottom. Four levels of lists, from animations down to frames, would already
    // mean 255 to the fourth power, over four billion frames, from a file of a few kilobytes.
    std::vector<test::BinaryJsonWriter::Node> block;
    // The first three records carry the keys that lead the reader a level deeper; the index is
    // capped at 3, so the rest are all "x".
    for (int i = 0; i < 255; ++i)
        block.push_back({object, -1, 255, w.text(keys[std::min(i, 3)]), 32});
    w.nodes(block);
    const std::string bytes = w.image(false);
    LogCapture log;
    read(".csb", bytes, "armature-binary");
    // The message is checked in two pieces around the number of the limit, which depends on the
    // size of the file.
    EXPECT_TRUE(log.contains("sub/hero.csb: the load passes its limit of "));
    EXPECT_TRUE(log.contains("(128 MB and 128 bytes for each byte of the"));
}

// The records a binary export makes the reader visit count against the load
// it is read in, and the bones of each armature built from the cached data
// count there too: a layout naming exports or one armature many times stays
// within one budget.
TEST_F(ArmatureFormats, BinaryReadsAndCachedArmaturesCountAgainstTheLoad)
{
    // Gives the hero export another name. The search includes the quotes, so it matches the whole
    // value, 6 characters long, in both the armature and its animation. The names used here are
    // all two characters long, so the exports cost the same to read.
    auto named = [](const std::string& name) {
        std::string json = test::kHeroJson;
        for (std::size_t at = json.find("\"hero\""); at != std::string::npos; at = json.find("\"hero\"", at + 1))
            json.replace(at, 6, "\"" + name + "\"");
        return BinaryJsonFromJson::convert(json);
    };
    Director::getInstance(); // installs its log sink before ours
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    const std::string first = folder.write("a0.csb", named("a0"));
    std::uint64_t oneRead = 0;
    {
        // The load lasts as long as this object, so the inner scope measures one read alone and
        // the next part starts with a budget of its own.
        LoadBudget::Use load;
        manager->addArmatureFileInfo(first);
        oneRead = load->used(LoadBudget::Kind::Bytes);
    }
    ASSERT_NE(manager->getArmatureData("a0"), nullptr);
    // More than the size of the file has to be counted, because the records visited are charged as
    // well; counting the file's bytes alone would not pass.
    ASSERT_GT(oneRead, static_cast<std::uint64_t>(named("a0").size()));
    {
        // Room for two reads of the export's size.
        LoadBudget::Use load(std::make_shared<LoadBudget>(LoadBudget::Limits{100, 2 * oneRead + 32, 100, 64, 0}));
        LogCapture log;
        // The first two exports use up twice the cost of one read and leave 32 bytes, too little
        // for a third. The loop still tries two more, to show that later files are refused too.
        for (int i = 1; i <= 4; ++i)
            manager->addArmatureFileInfo(
                folder.write("a" + std::to_string(i) + ".csb", named("a" + std::to_string(i))));
        EXPECT_NE(manager->getArmatureData("a2"), nullptr);
        EXPECT_EQ(manager->getArmatureData("a4"), nullptr);
        EXPECT_TRUE(log.contains("the load passes its limit"));
        // A charge that does not fit must not be added, so the total stays within the limit even
        // after refused reads.
        EXPECT_LE(load->used(LoadBudget::Kind::Bytes), 2 * oneRead + 32);
    }
    // An armature of two bones counts three nodes; the fourth does not fit.
    auto budget = std::make_shared<LoadBudget>(LoadBudget::Limits{10, 1u << 20, 10, 64});
    int made = 0;
    {
        LoadBudget::Use load(budget);
        LogCapture log;
        for (int i = 0; i < 10; ++i)
            made += Armature::create("a0") ? 1 : 0;
        EXPECT_TRUE(log.contains("armature a0: the load passes its limit of 10 nodes"));
    }
    // Three armatures of three nodes come to 9, and a fourth would make 12 against a limit of 10.
    // The later tries fail in the same way, so only three of the ten calls return an armature.
    EXPECT_EQ(made, 3);
    // Still 9 and not 10: an armature's nodes are counted together or not at all, and the refused
    // tries leave nothing behind.
    EXPECT_EQ(budget->used(LoadBudget::Kind::Nodes), 9u);
    EXPECT_NE(Armature::create("a0"), nullptr); // another load
}

// Frame lengths from a file are held within what a bone's frames can add up
// to, and values that are not numbers leave nothing undefined to play.
TEST_F(ArmatureFormats, XmlFrameLengthsAndOddNumbersStayInRange)
{
    // The largest int, a negative length, infinities and "nan" are spread over movement, bone,
    // frame and colour attributes. The child bone has them too, because its frames are worked out
    // relative to its parent's and could take over a bad value from there.
    const std::string xml = R"(<skeleton name="long" version="1.5">
      <armatures><armature name="long"><b name="root"/><b name="child" parent="root"/></armature></armatures>
      <animations><animation name="long"><mov name="m" dr="2147483647" drTW="nan" to="2147483647">
        <b name="root" sc="nan" dl="inf"><f dr="2147483647" x="nan" cX="inf"/><f dr="2147483647" x="1"/>
          <f dr="-5" y="-inf"><colorTransform aM="nan" a="2147483647"/></f></b>
        <b name="child" sc="inf"><f dr="2147483647"/><f dr="2147483647" kX="nan"/></b>
      </mov></animation></animations></skeleton>)";
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    manager->addArmatureFileInfo(folder.write("long.xml", xml));
    ASSERT_NE(manager->getAnimationData("long"), nullptr);
    MovementBoneData* root = manager->getAnimationData("long")->getMovement("m")->getMovementBoneData("root");
    ASSERT_NE(root, nullptr);
    std::vector<int> starts;
    for (FrameData* frame : root->frames)
        starts.push_back(frame->startFrame);
    // Each of the two huge lengths is held at 32767, so the starts are 0, 32767 and 65534. The
    // length of -5 counts as 0, which puts the closing frame at 65534 as well.
    EXPECT_EQ(starts, (std::vector<int>{0, 32767, 65534, 65534}));
    for (FrameData* frame : root->frames)
        EXPECT_GE(frame->duration, 0);

    Armature* armature = Armature::create("long");
    ASSERT_NE(armature, nullptr);
    // Playing matters as much as reading here: delay, scale and positions from the file go into
    // the playback arithmetic on each update.
    armature->getAnimation()->play("m");
    for (int i = 0; i < 5; ++i)
        armature->update(1 / 60.0f);
    // Frame 40000 lies between the second key at 32767 and the third at 65534, so the jump lands
    // well inside the long track.
    armature->getAnimation()->gotoAndPlay(40000);
    armature->update(1 / 60.0f);
    EXPECT_EQ(armature->getAnimation()->getCurrentMovementID(), "m");
}

// Reading time follows the size of the file: a movement whose many bones
// each look up their parent's element among many others, and a deep chain
// of bones checked for loops.
TEST_F(ArmatureFormats, XmlReadingTimeIsLinearInTheFile)
{
    // Writes a chain in which each bone's parent is the one before it, so a check for loops that
    // walked up from each bone separately would take quadratic time. The name also goes into the
    // document, which lets both sizes stay in one manager.
    auto document = [](const std::string& name, int bones) {
        // The repeated elements stand between b0 and the other bones. With 4000 bones there are
        // 20000 of them, so a search from the front for each bone would pass about 80 million
        // elements.
        const int fillers = 5 * bones;
        std::string xml = "<skeleton name=\"" + name + "\" version=\"1.5\"><armatures><armature name=\"" + name + "\">";
        for (int i = 0; i < bones; ++i)
            xml += "<b name=\"b" + std::to_string(i) + (i ? "\" parent=\"b" + std::to_string(i - 1) : "") + "\"/>";
        xml += "</armature></armatures><animations><animation name=\"" + name + R"("><mov name="m" dr="2">)";
        xml += R"(<b name="b0"><f dr="2" x="1"/></b>)";
        // Names met again are skipped, but every search by name passed them.
        for (int i = 0; i < fillers; ++i)
            xml += R"(<b name="b0"/>)";
        for (int i = 1; i < bones; ++i)
            xml += "<b name=\"b" + std::to_string(i) + R"("><f dr="2" x="1"/></b>)";
        return xml + "</mov></animation></animations></skeleton>";
    };
    // Both files are written before the timing starts, so only loading is measured. The larger
    // one, with 4000 bones, stays below the limit of 4096.
    const std::string small = folder.write("narrow.xml", document("narrow", 1000));
    const std::string large = folder.write("wide.xml", document("wide", 4000));
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    const double growth = ge::test::growthOverFourTimesTheInput(1000, [&](int bones) {
        const std::string& file = bones == 1000 ? small : large;
        // The file's records are dropped first, so that repeated timings do the reading again. On
        // the first call for a file there is nothing to drop.
        manager->removeArmatureFileInfo(file);
        manager->addArmatureFileInfo(file);
    });
    // Four times the bones should take about four times as long; a search through the whole file
    // for each bone would come nearer to sixteen.
    EXPECT_LT(growth, ge::test::kLinearGrowthLimit);
    ASSERT_NE(manager->getAnimationData("wide"), nullptr);
    MovementData* movement = manager->getAnimationData("wide")->getMovement("m");
    ASSERT_NE(movement, nullptr);
    // One record for each distinct name: the 20000 repeated b0 elements add none.
    EXPECT_EQ(movement->boneMovements.size(), static_cast<std::size_t>(4000));
    // Key frames are relative to the parent's: every bone after the first is at 0.
    EXPECT_FLOAT_EQ(movement->getMovementBoneData("b7")->frames.at(0)->x, 0);
}

} // namespace
