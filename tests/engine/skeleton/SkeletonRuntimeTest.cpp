// The skeleton runtime on its own: reading, posing, curves, the animation
// state's mixing and notifications, and hostile files.
#include "engine/editor-support/skeleton/runtime/Animation.h"
#include "engine/editor-support/skeleton/runtime/AnimationState.h"
#include "engine/editor-support/skeleton/runtime/Atlas.h"
#include "engine/editor-support/skeleton/runtime/Attachment.h"
#include "engine/editor-support/skeleton/runtime/Skeleton.h"
#include "engine/editor-support/skeleton/runtime/SkeletonJson.h"
#include "tests/engine/skeleton/SkeletonFiles.h"
#include "tests/support/Growth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace skel;

namespace {

// The hero files, with a page image that does not exist: the atlas keeps the
// size it states and no texture is made.
std::string heroAtlasText()
{
    std::string text = skeleton_test::readFile(skeleton_test::dataDir() / "hero.atlas");
    // The 8 is the length of "hero.png". The atlas text must contain that name: if it did not,
    // find would give npos and replace would throw std::out_of_range.
    text.replace(text.find("hero.png"), 8, "absent.png");
    return text;
}

// Everything that one read produced, kept together because the parts lean on each other: the
// loader holds a raw pointer to the atlas. Members are destroyed in reverse order, so the skeleton
// data goes first, then the loader, then the atlas. Moving the struct leaves the pointed-to
// objects where they are, so those raw pointers stay valid.
struct Loaded {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<AtlasAttachmentLoader> loader;
    std::unique_ptr<SkeletonData> data;
    std::string error;
};

// Reads a skeleton against an atlas, the hero one unless another is given. A failed read shows as
// a null data with the reason in error, so callers test data before using it.
Loaded load(const std::string& json, const std::string& atlasText = heroAtlasText())
{
    Loaded loaded;
    loaded.atlas = Atlas::createFromData(atlasText.data(), atlasText.size(), "");
    loaded.loader = std::make_unique<AtlasAttachmentLoader>(loaded.atlas.get());
    SkeletonJson reader(loaded.loader.get());
    loaded.data = reader.readSkeletonData(json.data(), json.size());
    // Copied out here because the reader is a local and is gone once the function returns.
    loaded.error = reader.getError();
    return loaded;
}

std::string heroJsonText()
{
    return skeleton_test::readFile(skeleton_test::dataDir() / "hero.json");
}

// Gives each test its own freshly read hero data and a skeleton in its setup pose, so a pose left
// by one test cannot reach the next. A failed ASSERT in SetUp keeps the test body from running,
// which is why the bodies use hero.data without checking it.
class HeroRuntime : public ::testing::Test {
protected:
    void SetUp() override
    {
        hero = load(heroJsonText());
        ASSERT_TRUE(hero.data) << hero.error;
        skeleton = std::make_unique<Skeleton>(*hero.data);
        skeleton->updateWorldTransform();
        skeleton_test::writeFuzzSeed("hero", heroAtlasText(), heroJsonText());
    }

    // Both helpers dereference what the lookup returns, so the name has to exist in the hero
    // files.
    const Animation& animation(const char* name) { return *hero.data->findAnimation(name); }
    Bone& bone(const char* name) { return *skeleton->findBone(name); }

    // Declared before the skeleton so that it outlives it: the skeleton is built from a reference
    // to this data.
    Loaded hero;
    std::unique_ptr<Skeleton> skeleton;
};

// The same handles solved exactly, for comparison with the sampled curve.
float exactBezier(float cx1, float cy1, float cx2, float cy2, float percent)
{
    // Bisects the curve parameter s until the curve's x equals percent, then evaluates y at that
    // s. This needs x to rise with s, which holds for handles with cx1 and cx2 in 0..1. The end
    // points (0, 0) and (1, 1) are implied: the first adds nothing and the second gives the s * s
    // * s term. With handles (0.25, 0) and (0.75, 1) and percent 0.5, s settles at 0.5, where x =
    // 0.09375 + 0.28125 + 0.125 = 0.5 and y = 0.375 + 0.125 = 0.5.
    float low = 0, high = 1, s = 0.5f;
    // Sixty halvings go far past what a float can resolve, so the error left in a comparison comes
    // from the sampled curve and not from this solver.
    for (int i = 0; i < 60; ++i) {
        s = (low + high) / 2;
        const float r = 1 - s;
        const float x = 3 * r * r * s * cx1 + 3 * r * s * s * cx2 + s * s * s;
        (x < percent ? low : high) = s;
    }
    const float r = 1 - s;
    return 3 * r * r * s * cy1 + 3 * r * s * s * cy2 + s * s * s;
}

} // namespace

TEST_F(HeroRuntime, LoadsBonesSlotsAttachmentsAndAnimations)
{
    const SkeletonData& data = *hero.data;
    ASSERT_EQ(data.bones.size(), 4u);
    // Parents are plain pointers into the same list, so identity is compared, not the name.
    EXPECT_EQ(data.bones[2]->parent, data.bones[1].get());
    EXPECT_EQ(data.bones[3]->transformMode, TransformMode::OnlyTranslation);
    ASSERT_EQ(data.slots.size(), 4u);
    EXPECT_EQ(skeleton->drawOrder[0]->data.name, "cloth");

    Attachment* cloth = skeleton->findSlot("cloth")->getAttachment();
    ASSERT_NE(cloth, nullptr);
    // The type has to be settled before the static_cast below, which checks nothing itself.
    ASSERT_EQ(cloth->type, AttachmentType::Mesh);
    const auto* mesh = static_cast<MeshAttachment*>(cloth);
    // Counts floats, not vertices: four corners with an x and a y each. The deform test sizes its
    // world buffer by this number.
    EXPECT_EQ(mesh->worldVerticesLength, 8);
    // uv (0, 1) of the cloth image is the bottom-left of its region (rows 8 to 16 of 16).
    EXPECT_FLOAT_EQ(mesh->uvs[0], 0.0f);
    EXPECT_FLOAT_EQ(mesh->uvs[1], 1.0f);
    // Index 5 is the v of the third vertex, on the top edge of the cloth region: row 8 of 16.
    EXPECT_FLOAT_EQ(mesh->uvs[5], 0.5f);

    const auto* arm = static_cast<RegionAttachment*>(skeleton->findSlot("arm")->getAttachment());
    ASSERT_EQ(arm->type, AttachmentType::Region);
    // Corner 0 (left, bottom) of the arm region: u from 8 / 16, v from the region's lower edge.
    EXPECT_FLOAT_EQ(arm->uvs[0], 0.5f);
    EXPECT_FLOAT_EQ(arm->uvs[1], 0.5f);
    // The offsets are corner positions relative to the bone, so corner 0 lies 4 to the left and 4
    // below.
    EXPECT_FLOAT_EQ(arm->offset[0], -4.0f);
    EXPECT_FLOAT_EQ(arm->offset[1], -4.0f);

    EXPECT_EQ(skeleton->findSlot("marker")->getAttachment()->type, AttachmentType::BoundingBox);
    // Many expectations further down rest on these two lengths, such as a looped walk at 1.5 s
    // matching 0.5 s, or wave being half done at 0.25 s.
    EXPECT_FLOAT_EQ(animation("walk").duration, 1.0f);
    EXPECT_FLOAT_EQ(animation("wave").duration, 0.5f);
}

TEST_F(HeroRuntime, BoneWorldTransformsAtGivenTimes)
{
    // One expected bone pose. x and y are the world position; (a, c) is where the bone's x axis
    // points and (b, d) its y axis, scale included. A bone turned by 90 degrees therefore has a =
    // 0, b = -1, c = 1, d = 0.
    struct Row {
        const char* animation; // null: the setup pose
        float time;
        bool loop;
        const char* bone;
        float x, y, a, b, c, d;
    };
    // The sine and cosine of 45 degrees.
    const float h = std::sqrt(0.5f);
    // Walk turns the body from 90 to 180 degrees in 1 s, so at 0.5 s it stands at 135 with a = -h
    // and c = h. The arm has then slid from 10 to 15 along the body's x axis, giving (-15h, 10 +
    // 15h), and its own -90 leaves it at 45 in the world. The tail follows the body's position but
    // not its turn; 1.9634954 is 112.5 degrees, the body's angle at 0.25 s.
    const Row rows[] = {
        {nullptr, 0, false, "root", 0, 0, 1, 0, 0, 1},
        {nullptr, 0, false, "body", 0, 10, 0, -1, 1, 0},
        {nullptr, 0, false, "arm", 0, 20, 1, 0, 0, 1},
        {nullptr, 0, false, "tail", 0, 15, 2, 0, 0, 1}, // no rotation from its parent
        {"walk", 0.5f, false, "body", 0, 10, -h, -h, h, -h},
        {"walk", 0.5f, false, "arm", -15 * h, 10 + 15 * h, h, -h, h, h},
        {"walk", 0.5f, false, "tail", -5 * h, 10 + 5 * h, 4, 0, 0, 2},
        {"walk", 0.25f, false, "tail", 5 * std::cos(1.9634954f), 10 + 5 * std::sin(1.9634954f), 2, 0, 0, 1},
        {"walk", 1.0f, false, "arm", -20, 10, 0, -1, 1, 0},
        {"walk", 1.0f, false, "tail", -5, 10, 2, 0, 0, 1},
        {"walk", 1.5f, true, "arm", -15 * h, 10 + 15 * h, h, -h, h, h},
        {"walk", 7.0f, false, "body", 0, 10, -1, 0, 0, -1}, // held at the end
        {"wave", 0.5f, false, "arm", 0, 20, 0.5f, -0.8660254f, 0.8660254f, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.animation ? row.animation : "setup") + " at " + std::to_string(row.time) +
                     ", bone " + row.bone);
        // An animation writes just what it keys. Without this reset the wave row would see the
        // body as the last walk row left it.
        skeleton->setToSetupPose();
        if (row.animation)
            animation(row.animation).apply(*skeleton, row.time, row.loop);
        // Applying changes local values; the world position and matrix checked below are derived
        // from them here, so this has to come after apply.
        skeleton->updateWorldTransform();
        const Bone& b = bone(row.bone);
        EXPECT_NEAR(b.worldX, row.x, 1e-4);
        EXPECT_NEAR(b.worldY, row.y, 1e-4);
        EXPECT_NEAR(b.a, row.a, 1e-5);
        EXPECT_NEAR(b.b, row.b, 1e-5);
        EXPECT_NEAR(b.c, row.c, 1e-5);
        EXPECT_NEAR(b.d, row.d, 1e-5);
    }
}

TEST(SkeletonCurves, LinearSteppedAndBezier)
{
    // One entry per stretch between two keys. Entry 0 is left alone and eases linearly.
    Curves curves(3);
    curves.setStepped(1);
    curves.setBezier(2, 0.25f, 0, 0.75f, 1);
    for (float p : {0.0f, 0.3f, 1.0f}) {
        EXPECT_FLOAT_EQ(curves.ease(0, p), p);
        // A stepped stretch stays at 0 even for a percent of 1: the old value holds until the next
        // key itself takes over.
        EXPECT_FLOAT_EQ(curves.ease(1, p), 0.0f);
    }
    EXPECT_FLOAT_EQ(curves.ease(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(curves.ease(2, 1), 1.0f);
    // These handles mirror each other about the middle of the curve, so the halfway point is exact
    // and the tolerance can be tight.
    EXPECT_NEAR(curves.ease(2, 0.5f), 0.5f, 1e-6);
    // The looser 0.01 leaves room for the straight pieces between the sampled points.
    for (float p = 0.05f; p < 1; p += 0.05f)
        EXPECT_NEAR(curves.ease(2, p), exactBezier(0.25f, 0, 0.75f, 1, p), 0.01f) << "at " << p;
    // An overshooting curve leaves 0..1 in value but stays within the sampled points.
    Curves overshoot(1);
    overshoot.setBezier(0, 0.3f, 1.6f, 0.7f, 1.6f);
    EXPECT_GT(overshoot.ease(0, 0.5f), 1.0f);
    // At the midpoint s is 0.5 and the exact value is 0.375 * 1.6 * 2 + 0.125 = 1.325, so easing
    // has to go well past 1 without being clamped.
    EXPECT_NEAR(overshoot.ease(0, 0.5f), exactBezier(0.3f, 1.6f, 0.7f, 1.6f, 0.5f), 0.02f);
}

TEST_F(HeroRuntime, BothCurveFormsEaseAlike)
{
    // walk keys its arm translation with the list form, wave its arm rotation
    // with the number form; the handles are the same.
    for (float p : {0.1f, 0.3f, 0.8f}) {
        skeleton->setToSetupPose();
        animation("walk").apply(*skeleton, p, false);
        // Undoes the keyed range to get the bare easing back: walk moves the arm's x from 10 to
        // 20, so an x of 15 means 0.5.
        const float fromList = (bone("arm").x - 10) / 10;
        skeleton->setToSetupPose();
        // Wave lasts 0.5 s against walk's 1 s, so the time is halved to land at the same fraction
        // of its stretch.
        animation("wave").apply(*skeleton, p * 0.5f, false);
        // The same for wave, whose arm rotation runs from -90 to -30: a rotation of -60 means 0.5.
        const float fromNumber = (bone("arm").rotation + 90) / 60;
        EXPECT_NEAR(fromList, fromNumber, 1e-5) << "at " << p;
        EXPECT_NEAR(fromList, exactBezier(0.25f, 0, 0.75f, 1, p), 0.01f);
    }
}

TEST_F(HeroRuntime, DeformKeysMoveMeshVertices)
{
    // 0.25 s is halfway through wave, so half of the keyed offset is expected.
    animation("wave").apply(*skeleton, 0.25f, false);
    skeleton->updateWorldTransform();
    Slot& cloth = *skeleton->findSlot("cloth");
    const auto* mesh = static_cast<MeshAttachment*>(cloth.getAttachment());
    float world[8];
    mesh->computeWorldVertices(cloth, world);
    // Keyed from the third vertex on: the top edge rises halfway to 4 more.
    EXPECT_FLOAT_EQ(world[1], -4);
    // Indices 5 and 7 are the y of the third and fourth vertices: 4 at rest plus half of 4. Index
    // 1, the y of the first vertex, lies before the keyed stretch and keeps its -4.
    EXPECT_FLOAT_EQ(world[5], 6);
    EXPECT_FLOAT_EQ(world[7], 6);
    // Another attachment drops the offsets.
    cloth.setAttachment(nullptr);
    // Going through null makes this a real change of attachment although the same mesh comes back.
    // The vertex returning to 4 shows that the offsets belong to the slot's state and not to the
    // mesh, which is shared skeleton data.
    cloth.setAttachment(hero.data->defaultSkin->getAttachment(0, "cloth"));
    mesh->computeWorldVertices(cloth, world);
    EXPECT_FLOAT_EQ(world[5], 4);
}

TEST_F(HeroRuntime, SlotColourKeysInterpolate)
{
    animation("wave").apply(*skeleton, 0.25f, false);
    const Slot& arm = *skeleton->findSlot("arm");
    EXPECT_FLOAT_EQ(arm.r, 1.0f);
    // Halfway from the full setup green to a keyed 0.
    EXPECT_NEAR(arm.g, 0.5f, 1e-5);
    // The key's alpha is the byte 128, about 0.502 as a fraction of 255, so halfway from 1 gives
    // about 0.751.
    EXPECT_NEAR(arm.a, (1 + 128 / 255.0f) / 2, 1e-5);
}

namespace {

// One notification reduced to values that can be compared. The event name stays empty for
// notifications that carry no event.
struct Heard {
    int track;
    EventType type;
    std::string event;
    int loopCount;
    bool operator==(const Heard& o) const
    {
        return track == o.track && type == o.type && event == o.event && loopCount == o.loopCount;
    }
};

// Lets GoogleTest print a readable list when two sequences differ. It must sit in the same
// namespace as Heard, since it is found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << "{track " << h.track << ", type " << static_cast<int>(h.type) << ", " << h.event << ", loops "
               << h.loopCount << "}";
}

// A state whose listener records what it hears and may run a reaction.
struct Recorder {
    // The state is given the address of stateData, which is why stateData is declared first: it is
    // built earlier and destroyed later. The state also stores this, so a Recorder must stay where
    // it was constructed.
    explicit Recorder(const SkeletonData& data) : stateData(data), state(std::make_unique<AnimationState>(&stateData))
    {
        state->rendererObject = this;
        // The listener captures nothing and finds its Recorder through rendererObject.
        state->listener = [](AnimationState* s, int track, EventType type, const Event* event, int loopCount) {
            auto* self = static_cast<Recorder*>(s->rendererObject);
            // A type outside these four would go unrecorded but still reach the reaction below.
            if (type == EventType::Start || type == EventType::End || type == EventType::Complete ||
                type == EventType::Event)
                self->heard.push_back({track, type, event ? event->data->name : "", loopCount});
            // Runs last because the reaction may destroy the state that is calling. Nothing after
            // it touches s, and the reaction itself belongs to the Recorder, so it survives.
            if (self->react)
                self->react(type, track);
        };
    }
    // One frame: time moves on first, then the pose for the new time is written to the skeleton's
    // local values. World transforms are left to the caller.
    void step(Skeleton& skeleton, float delta)
    {
        state->update(delta);
        // A reaction may have reset the state during update, so it is checked again before use.
        if (state)
            state->apply(skeleton);
    }

    AnimationStateData stateData;
    std::unique_ptr<AnimationState> state;
    std::vector<Heard> heard;
    std::function<void(EventType, int)> react;
};

} // namespace

TEST_F(HeroRuntime, EventsAndCompletionsArriveInTimeOrder)
{
    Recorder recorder(*hero.data);
    ASSERT_NE(recorder.state->setAnimation(0, &animation("walk"), true), nullptr);
    // The track reaches 0.3, 0.9, 1.1 and 1.3 s, so the third frame crosses walk's end at 1 s.
    for (float delta : {0.3f, 0.6f, 0.2f, 0.2f})
        recorder.step(*skeleton, delta);
    // Walk fires two events a round. The completion has to come between the second event and the
    // first one of the next round, and it carries a loop count of 1 while the other entries stay
    // at 0.
    const std::vector<Heard> expected = {
        {0, EventType::Start, "", 0},    {0, EventType::Event, "step", 0}, {0, EventType::Event, "step", 0},
        {0, EventType::Complete, "", 1}, {0, EventType::Event, "step", 0},
    };
    EXPECT_EQ(recorder.heard, expected);
}

// Uses a listener of its own instead of Recorder because it needs the event's values, not just its
// name. The events are copied so that they can be read after the callback has returned.
TEST_F(HeroRuntime, KeyedEventValuesOverrideTheDefinition)
{
    std::vector<Event> fired;
    AnimationStateData stateData(*hero.data);
    AnimationState state(&stateData);
    state.rendererObject = &fired;
    state.listener = [](AnimationState* s, int, EventType type, const Event* event, int) {
        if (type == EventType::Event)
            static_cast<std::vector<Event>*>(s->rendererObject)->push_back(*event);
    };
    state.setAnimation(0, &animation("walk"), false);
    state.setAnimation(1, &animation("wave"), false);
    state.update(0);
    state.apply(*skeleton);
    // Takes walk to its end and wave past its 0.5 s, so all their event keys have been passed.
    state.update(1);
    state.apply(*skeleton);
    // Tracks are applied from the lowest up: walk's two events come first, then the one from wave.
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].intValue, 1); // the definition's default
    EXPECT_EQ(fired[1].intValue, 2);
    EXPECT_EQ(fired[2].data->name, "hit");
    EXPECT_FLOAT_EQ(fired[2].floatValue, 1.5f);
    EXPECT_EQ(fired[2].stringValue, "boom");
}

TEST_F(HeroRuntime, CrossfadeOnOneTrackLerpsFromTheOldPose)
{
    Recorder recorder(*hero.data);
    // Sets the fade for going from walk to wave; the rest of the test runs through these 0.5 s.
    recorder.stateData.setMixByName("walk", "wave", 0.5f);
    recorder.state->setAnimation(0, &animation("walk"), true);
    recorder.step(*skeleton, 0);
    recorder.step(*skeleton, 0.5f);
    // Walk alone at 0.5 s: 90 plus half of its 90 degree turn.
    EXPECT_NEAR(bone("body").rotation, 135, 1e-4);

    recorder.state->setAnimation(0, &animation("wave"), false);
    recorder.step(*skeleton, 0.25f); // halfway through the crossfade; walk is at 0.75 s
    // Keyed by walk only: from walk's 157.5 towards the setup 90.
    EXPECT_NEAR(bone("body").rotation, (157.5f + 90) / 2, 1e-3);
    // Keyed by wave only: from the setup -90 towards wave's -60 at 0.25 s.
    EXPECT_NEAR(bone("arm").rotation, (-90 + -60) / 2.0f, 1e-3);
    // Walk's translation fades out too.
    EXPECT_GT(bone("arm").x, 10);

    // Forgets the earlier notifications so that the End found below belongs to the close of this
    // fade.
    recorder.heard.clear();
    // This frame brings the fade to its full 0.5 s. The short one after it lies past the fade,
    // when wave alone poses the skeleton, walk's keys are back at setup values and its End must
    // have been told.
    recorder.step(*skeleton, 0.25f);
    recorder.step(*skeleton, 0.01f);
    EXPECT_NEAR(bone("body").rotation, 90, 1e-3);
    EXPECT_NEAR(bone("arm").x, 10, 1e-3);
    const Heard ended{0, EventType::End, "", 0};
    EXPECT_NE(std::find(recorder.heard.begin(), recorder.heard.end(), ended), recorder.heard.end());
}

TEST_F(HeroRuntime, HigherTrackLayersOverTheLowerOne)
{
    Recorder recorder(*hero.data);
    recorder.state->setAnimation(0, &animation("walk"), true);
    TrackEntry* wave = recorder.state->setAnimation(1, &animation("wave"), true);
    // Set on the returned entry before the first frame, so the whole test runs at half strength.
    wave->alpha = 0.5f;
    recorder.step(*skeleton, 0.25f);
    // wave keys only the arm rotation: halfway from walk's (setup) value to 30.
    EXPECT_NEAR(bone("arm").rotation, -90 + (60 * 0.5f) * 0.5f, 1e-3);
    // walk's keys are untouched by track 1.
    EXPECT_NEAR(bone("body").rotation, 90 + 22.5f, 1e-3);

    // A cleared track leaves the pose it made until something keys it again.
    recorder.state->clearTrack(1);
    // A frame of no length still applies the remaining track. Walk does not key the arm's
    // rotation, so the -75 made by wave stays.
    recorder.step(*skeleton, 0);
    EXPECT_NEAR(bone("arm").rotation, -75, 1e-3);
    // With the pose reset, nothing left on the tracks turns the arm, so it keeps the setup -90.
    // This shows that track 1 is really gone.
    skeleton->setToSetupPose();
    recorder.step(*skeleton, 0);
    EXPECT_NEAR(bone("arm").rotation, -90, 1e-4);
}

TEST_F(HeroRuntime, QueuedAnimationStartsWhenThePreviousEnds)
{
    Recorder recorder(*hero.data);
    recorder.state->setAnimation(0, &animation("wave"), false);
    // A delay of 0 means "when the one before it ends". The frames reach 0, 0.4, 0.6 and 0.7 s
    // while wave ends at 0.5: at 0.6 it is still current, and the frame to 0.7 switches over.
    ASSERT_NE(recorder.state->addAnimation(0, &animation("walk"), false, 0), nullptr);
    recorder.step(*skeleton, 0);
    recorder.step(*skeleton, 0.4f);
    EXPECT_EQ(recorder.state->getCurrent(0)->animation, &animation("wave"));
    recorder.step(*skeleton, 0.2f); // wave reaches its end in this frame
    EXPECT_EQ(recorder.state->getCurrent(0)->animation, &animation("wave"));
    recorder.step(*skeleton, 0.1f);
    ASSERT_NE(recorder.state->getCurrent(0), nullptr);
    EXPECT_EQ(recorder.state->getCurrent(0)->animation, &animation("walk"));
    // The time wave ran past its end, plus this frame.
    EXPECT_NEAR(recorder.state->getCurrent(0)->trackTime, 0.2f, 1e-5);
}

TEST_F(HeroRuntime, ListenerMayChangeOrDestroyTheStateWhileItIsTold)
{
    // Clearing every track from a completion, then setting a new animation from the end it causes.
    Recorder recorder(*hero.data);
    // The check for an empty track matters: an End can also come from an animation being replaced,
    // and setting another one then would throw out the replacement.
    recorder.react = [&](EventType type, int) {
        if (type == EventType::Complete)
            recorder.state->clearTracks();
        else if (type == EventType::End && !recorder.state->getCurrent(0))
            recorder.state->setAnimation(0, &animation("wave"), true);
    };
    recorder.state->setAnimation(0, &animation("walk"), false);
    recorder.step(*skeleton, 0);
    // Goes past walk's end at 1 s and sets off the chain inside this one call: Complete clears the
    // tracks, that raises End, and End puts wave on the empty track.
    recorder.step(*skeleton, 1.5f);
    ASSERT_NE(recorder.state->getCurrent(0), nullptr);
    EXPECT_EQ(recorder.state->getCurrent(0)->animation, &animation("wave"));

    // Destroying the state from its own listener, in the middle of a set and of an update.
    for (EventType when : {EventType::Start, EventType::Event}) {
        Recorder doomed(*hero.data);
        doomed.react = [&](EventType type, int) {
            if (type == when)
                doomed.state.reset();
        };
        doomed.state->setAnimation(0, &animation("walk"), true);
        // For Start the state is already gone here. For Event it lives on, gets a queued entry so
        // that something is still waiting when it is destroyed, and steps far enough to reach
        // walk's first event.
        if (doomed.state) {
            doomed.state->addAnimation(0, &animation("wave"), true, 0);
            doomed.step(*skeleton, 0.5f);
        }
        EXPECT_EQ(doomed.state, nullptr);
    }
}

TEST_F(HeroRuntime, SkinsSwitchByName)
{
    EXPECT_TRUE(skeleton->setSkinByName("default"));
    EXPECT_FALSE(skeleton->setSkinByName("nobody"));
    // A name that is not found returns false and leaves the current skin in place.
    EXPECT_EQ(skeleton->getSkin(), hero.data->defaultSkin);
    // An empty name, like a null one, counts as success and means "no skin".
    EXPECT_TRUE(skeleton->setSkinByName(""));
    EXPECT_EQ(skeleton->getSkin(), nullptr);
    EXPECT_TRUE(skeleton->setSkinByName(nullptr));
}

TEST(SkeletonRuntime, WeightedAndLinkedMeshes)
{
    // A weighted vertex is an influence count followed by bone index, x, y and weight for each
    // influence. The second vertex has two: (4, 0) on "root" at half weight, and (4, -10) on "up",
    // which stands at y 10, also at half. Both land on (4, 0), so the blend is (4, 0).
    const std::string json = R"({
      "bones": [ { "name": "root" }, { "name": "up", "parent": "root", "y": 10 } ],
      "slots": [ { "name": "s", "bone": "root", "attachment": "m" } ],
      "skins": { "default": { "s": {
        "m": { "type": "mesh", "path": "cloth", "uvs": [0, 0, 1, 0, 1, 1],
               "triangles": [0, 1, 2],
               "vertices": [1, 0, 0, 0, 1,   2, 0, 4, 0, 0.5, 1, 4, -10, 0.5,   1, 1, 2, 2, 1] },
        "copy": { "type": "linkedmesh", "parent": "m", "path": "arm" } } } }
    })";
    Loaded loaded = load(json);
    ASSERT_TRUE(loaded.data) << loaded.error;
    Skeleton skeleton(*loaded.data);
    skeleton.updateWorldTransform();
    const auto* mesh = static_cast<MeshAttachment*>(skeleton.slots[0].getAttachment());
    float world[6];
    mesh->computeWorldVertices(skeleton.slots[0], world);
    // The third vertex hangs on "up" alone: (2, 2) raised by 10 gives (2, 12).
    const float expected[6] = {0, 0, 4, -5 + 5, 2, 12};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(world[i], expected[i], 1e-5) << i;
    const auto* copy = static_cast<MeshAttachment*>(loaded.data->defaultSkin->getAttachment(0, "copy"));
    ASSERT_NE(copy, nullptr);
    // A linked mesh takes its geometry from the parent it names, while its texture coordinates
    // follow its own path.
    EXPECT_EQ(copy->triangles, mesh->triangles);
    EXPECT_NE(copy->uvs, mesh->uvs); // its own region
}

TEST(SkeletonRuntime, IkTurnsBonesToReachTheirTarget)
{
    struct Case {
        const char* what;
        const char* ik;
        float upperAngle; // world degrees
        float lowerAngle;
    };
    // Both bones are 10 long and the goal is at (10, 10), about 14.1 from the root and so within
    // reach. Two bones can meet it through a right angle in two ways: along x and then up (0 and
    // 90 degrees), or up and then along x (90 and 0). bendPositive picks between them. A single
    // bone just aims, at 45 degrees, and half the mix gives half the turn.
    const Case cases[] = {
        {"one bone", R"({"name":"k","bones":["upper"],"target":"goal"})", 45, 45},
        {"one bone at half mix", R"({"name":"k","bones":["upper"],"target":"goal","mix":0.5})", 22.5f, 22.5f},
        {"two bones bending up", R"({"name":"k","bones":["upper","lower"],"target":"goal"})", 0, 90},
        {"two bones bending down", R"({"name":"k","bones":["upper","lower"],"target":"goal","bendPositive":false})", 90,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string json = R"({"bones":[{"name":"root"},{"name":"upper","parent":"root","length":10},
          {"name":"lower","parent":"upper","x":10,"length":10},{"name":"goal","parent":"root","x":10,"y":10}],
          "ik":[)" + std::string(c.ik) +
                                 "]}";
        Loaded loaded = load(json);
        ASSERT_TRUE(loaded.data) << loaded.error;
        Skeleton skeleton(*loaded.data);
        skeleton.updateWorldTransform();
        const Bone& upper = *skeleton.findBone("upper");
        const Bone& lower = *skeleton.findBone("lower");
        EXPECT_NEAR(std::atan2(upper.c, upper.a) * 180 / 3.14159265f, c.upperAngle, 1e-3);
        EXPECT_NEAR(std::atan2(lower.c, lower.a) * 180 / 3.14159265f, c.lowerAngle, 1e-3);
        // The description decides which check runs: text that starts with "two" also has the
        // chain's tip tested. A single bone only points towards the goal and need not touch it.
        if (std::string(c.what).find("two") == 0) {
            // The tip lies 10 along the lower bone's own x axis, which is (a, c) in world terms.
            EXPECT_NEAR(lower.worldX + 10 * lower.a, 10, 1e-3);
            EXPECT_NEAR(lower.worldY + 10 * lower.c, 10, 1e-3);
        }
        // The keyed (local) rotations stay as they were.
        EXPECT_FLOAT_EQ(upper.rotation, 0);
        EXPECT_FLOAT_EQ(lower.rotation, 0);
    }
}

// Constraints apply in order, each reading the bones as the earlier ones
// left them: "point" aims at "tip", which "arm" turned first.
TEST(SkeletonRuntime, IkConstraintsReadWhatEarlierOnesMoved)
{
    // The constraints are listed against their order values, so position in the file cannot give
    // the right result. Run the wrong way round, "point" would aim at a tip still at (10, 0) and
    // stay at 0 degrees.
    const std::string json = R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","length":10},
      {"name":"tip","parent":"arm","x":10},{"name":"goal","parent":"root","x":10,"y":10},
      {"name":"point","parent":"root","length":5},{"name":"hand","parent":"point","x":5}],
      "ik":[{"name":"second","order":1,"bones":["point"],"target":"tip"},
            {"name":"first","order":0,"bones":["arm"],"target":"goal"}]})";
    Loaded loaded = load(json);
    ASSERT_TRUE(loaded.data) << loaded.error;
    Skeleton skeleton(*loaded.data);
    // The second frame must give the same numbers: solving may neither build on the last frame's
    // result nor lag a frame behind.
    for (int frame = 0; frame < 2; ++frame) {
        skeleton.updateWorldTransform();
        const Bone& tip = *skeleton.findBone("tip");
        const Bone& point = *skeleton.findBone("point");
        const Bone& hand = *skeleton.findBone("hand");
        EXPECT_NEAR(tip.worldX, 10 / std::sqrt(2.0f), 1e-3);
        EXPECT_NEAR(tip.worldY, 10 / std::sqrt(2.0f), 1e-3);
        EXPECT_NEAR(std::atan2(point.c, point.a) * 180 / 3.14159265f, 45, 1e-3);
        // The turned bone's children follow it.
        EXPECT_NEAR(hand.worldX, 5 / std::sqrt(2.0f), 1e-3);
        EXPECT_NEAR(hand.worldY, 5 / std::sqrt(2.0f), 1e-3);
    }
}

// A constraint on every bone of a long chain: a frame poses each bone once,
// not once per constraint.
TEST(SkeletonRuntime, ManyIkConstraintsCostAFrameLinearInTheBones)
{
    // Builds a chain b0, b1, ... in which each bone hangs on the one before, with a one-bone
    // constraint on every bone but b0, all aiming at the same goal. A chain of 256 has 255
    // constraints.
    auto chain = [](int count) {
        std::string bones = R"({"name":"b0"},{"name":"goal","parent":"b0","x":50,"y":50})";
        std::string constraints;
        for (int i = 1; i < count; ++i) {
            const std::string name = "b" + std::to_string(i);
            bones += R"(,{"name":")" + name + R"(","parent":"b)" + std::to_string(i - 1) + R"(","x":1,"length":1})";
            constraints += std::string(i > 1 ? "," : "") + R"({"name":"k)" + std::to_string(i) + R"(","bones":[")" +
                           name + R"("],"target":"goal","mix":0.01})";
        }
        return load(R"({"bones":[)" + bones + R"(],"ik":[)" + constraints + "]}");
    };
    // Both files are read before the measurement, so it covers posing alone.
    Loaded small = chain(256), large = chain(1024);
    ASSERT_TRUE(small.data && large.data) << small.error << large.error;
    Skeleton smallSkeleton(*small.data), largeSkeleton(*large.data);
    const double growth = ge::test::growthOverFourTimesTheInput(256, [&](int bones) {
        // Anything but 256 is taken as the large chain, so that one has to stay at four times the
        // small size.
        Skeleton& skeleton = bones == 256 ? smallSkeleton : largeSkeleton;
        for (int frame = 0; frame < 20; ++frame)
            skeleton.updateWorldTransform();
    });
    EXPECT_LT(growth, ge::test::kLinearGrowthLimit);
    const Bone& last = largeSkeleton.bones.back();
    // Small turns add up over a thousand nested bones; the far end must still be an ordinary
    // number.
    EXPECT_TRUE(std::isfinite(last.worldX) && std::isfinite(last.worldY));
}

// Skins, events and the names that refer to them are looked up by name, not
// by scanning every one read so far.
TEST(SkeletonRuntime, ReadingTimeIsLinearInTheNumberOfSkins)
{
    auto document = [](int count) {
        std::string skins;
        for (int i = 0; i < count; ++i)
            skins += std::string(i ? "," : "") + R"("skin)" + std::to_string(i) + R"(":{"s":{}})";
        return R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],"skins":{)" + skins + "}}";
    };
    // The texts are built ahead so that putting them together is not part of the measured time.
    const std::string small = document(5000), large = document(20000);
    const double growth = ge::test::growthOverFourTimesTheInput(5000, [&](int skins) {
        // Each call reads the hero atlas again too, a cost that stays the same however many skins
        // there are.
        Loaded loaded = load(skins == 5000 ? small : large);
        // A fatal assertion returns from the lambda only, so the measurement carries on after a
        // failure.
        ASSERT_TRUE(loaded.data) << loaded.error;
        // One more than the document lists, because the reader adds a skin of its own.
        EXPECT_EQ(loaded.data->skins.size(), static_cast<std::size_t>(skins + 1));
    });
    EXPECT_LT(growth, ge::test::kLinearGrowthLimit);
}

TEST(SkeletonRuntime, DrawOrderKeysMoveSlots)
{
    // An offset counts places from the setup order: "a" moves from index 0 to 2 and the others
    // close up, giving "bca". The key at 1 s has no offsets and so restores the setup order.
    const std::string json = R"({
      "bones": [ { "name": "root" } ],
      "slots": [ { "name": "a", "bone": "root" }, { "name": "b", "bone": "root" }, { "name": "c", "bone": "root" } ],
      "animations": { "swap": { "drawOrder": [
        { "time": 0.5, "offsets": [ { "slot": "a", "offset": 2 } ] }, { "time": 1 } ] } }
    })";
    Loaded loaded = load(json);
    ASSERT_TRUE(loaded.data) << loaded.error;
    Skeleton skeleton(*loaded.data);
    auto names = [&] {
        std::string order;
        for (Slot* slot : skeleton.drawOrder)
            order += slot->data.name;
        return order;
    };
    const Animation& swap = *loaded.data->findAnimation("swap");
    swap.apply(skeleton, 0.4f, false);
    // Before the first key the setup order holds.
    EXPECT_EQ(names(), "abc");
    swap.apply(skeleton, 0.5f, false);
    EXPECT_EQ(names(), "bca");
    swap.apply(skeleton, 1, false);
    EXPECT_EQ(names(), "abc");
}

TEST(SkeletonRuntime, HostileSkeletonFilesFailWithAReason)
{
    std::string manyBones = R"({"bones":[{"name":"b0"})";
    // Together with b0 this makes one bone more than the limit.
    for (int i = 1; i <= SkeletonJson::kMaxBones; ++i)
        manyBones += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":"b0"})";
    manyBones += "]}";
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const std::string root = R"({"name":"root"})";
    auto withMesh = [&](const std::string& mesh) {
        return R"({"bones":[)" + root + R"(],"slots":[{"name":"s","bone":"root"}],"skins":{"default":{"s":{"m":)" +
               mesh + "}}}}";
    };
    // The mesh has two vertices, so four deform values, and the key brings two. Offset 3 would
    // need a fifth value; offset 0 fits, which leaves the unknown name as the thing to fail on.
    auto withDeform = [&](const std::string& key, int offset) {
        return R"({"bones":[)" + root + R"(],"slots":[{"name":"s","bone":"root"}],"skins":{"default":{"s":{"m":)" +
               R"({"type":"mesh","path":"cloth","uvs":[0,0,1,1],"triangles":[],"vertices":[0,0,1,1]}}}},)" +
               R"("animations":{"a":{"deform":{"default":{"s":{")" + key + R"(":[{"offset":)" + std::to_string(offset) +
               R"(,"vertices":[1,2]}]}}}}}})";
    };
    // The reason is a part of the expected message, so wording around it may change without
    // breaking the case.
    struct Case {
        const char* what;
        std::string json;
        const char* reason;
    };
    // Bounds are tested just past the edge where possible: index 3 in a mesh of three vertices, or
    // an offset of 1 with a single slot. The three-bone constraint also names no target, so its
    // expected reason fixes that the bone count is checked first.
    const Case cases[] = {
        {"not JSON", "{\"bones\": [", "malformed JSON"},
        {"nesting past the limit", deep, "malformed JSON"},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"no bones", "{}", "no bones"},
        {"a child before its parent", R"({"bones":[)" + root + R"(,{"name":"a","parent":"b"},{"name":"b"}]})",
         "parent bone not found"},
        {"a bone its own parent", R"({"bones":[{"name":"a","parent":"a"}]})", "parent bone not found"},
        {"too many bones", manyBones, "too many bones"},
        {"slot on a missing bone", R"({"bones":[)" + root + R"(],"slots":[{"name":"s","bone":"x"}]})",
         "slot bone not found"},
        {"triangle index past the vertices",
         withMesh(R"({"type":"mesh","path":"cloth","uvs":[0,0,1,0,1,1],"triangles":[0,1,3],"vertices":[0,0,1,0,1,1]})"),
         "triangle index is out of range"},
        {"uvs not in pairs", withMesh(R"({"type":"mesh","path":"cloth","uvs":[0,0,1],"triangles":[],"vertices":[]})"),
         "not pairs"},
        {"weighted bone index past the bones",
         withMesh(R"({"type":"mesh","path":"cloth","uvs":[0,0],"triangles":[],"vertices":[1,5,0,0,1]})"),
         "bone index is out of range"},
        {"weighted vertices cut short",
         withMesh(R"({"type":"mesh","path":"cloth","uvs":[0,0,1,1],"triangles":[],"vertices":[1,0,0,0,1,1,0]})"),
         "end early"},
        {"huge influence count",
         withMesh(R"({"type":"mesh","path":"cloth","uvs":[0,0],"triangles":[],"vertices":[1e9,0,0,0,1]})"),
         "influence count is out of range"},
        {"linked mesh without its source", withMesh(R"({"type":"linkedmesh","path":"cloth","parent":"gone"})"),
         "linked mesh source not found"},
        {"unknown attachment type", withMesh(R"({"type":"sprite"})"), "unknown attachment type"},
        {"keys out of order",
         R"({"bones":[)" + root + R"(],"animations":{"a":{"bones":{"root":{"rotate":[{"time":1},{"time":0.5}]}}}}})",
         "out of order"},
        {"key time beyond reason",
         R"({"bones":[)" + root + R"(],"animations":{"a":{"bones":{"root":{"rotate":[{"time":1e35}]}}}}})",
         "key times"},
        {"animated bone missing",
         R"({"bones":[)" + root + R"(],"animations":{"a":{"bones":{"leg":{"rotate":[{"time":0}]}}}}})",
         "animated bone not found"},
        {"event key without a definition",
         R"({"bones":[)" + root + R"(],"animations":{"a":{"events":[{"name":"x"}]}}})", "event not found"},
        {"draw order offset past the end",
         R"({"bones":[)" + root +
             R"(],"slots":[{"name":"s","bone":"root"}],"animations":{"a":{"drawOrder":[{"offsets":[{"slot":"s","offset":1}]}]}}})",
         "draw order offset out of range"},
        {"skins of the wrong type", R"({"bones":[)" + root + R"(],"skins":7})", "neither a list nor an object"},
        {"deform offset past the mesh", withDeform("m", 3), "deform offset out of range"},
        {"ik bones that are not parent and child",
         R"({"bones":[)" + root +
             R"(,{"name":"a","parent":"root"},{"name":"b","parent":"root"}],"ik":[{"name":"k","bones":["a","b"],"target":"root"}]})",
         "not parent and child"},
        {"ik without its target", R"({"bones":[)" + root + R"(],"ik":[{"name":"k","bones":["root"],"target":"x"}]})",
         "ik target not found"},
        {"ik of three bones", R"({"bones":[)" + root + R"(],"ik":[{"name":"k","bones":["root","root","root"]}]})",
         "one or two bones"},
        {"deform of a missing mesh", withDeform("x", 0), "deformed mesh not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's index in the table names its seed, so adding a case in the middle renumbers
        // the ones after it.
        skeleton_test::writeFuzzSeed(std::string("case-") + std::to_string(&c - cases), heroAtlasText(), c.json);
        Loaded loaded = load(c.json);
        // A failure must give no data at all, not a partly read skeleton, as well as the right
        // reason.
        EXPECT_FALSE(loaded.data);
        EXPECT_NE(loaded.error.find(c.reason), std::string::npos) << loaded.error;
    }
}

// In contrast to the broken files above, a value of the wrong type does not fail the read. The
// string "5" is not converted, so x stays 0; a null scale gives 1, an unreadable colour leaves
// full red, and a numeric blend gives Normal.
TEST(SkeletonRuntime, ValuesOfTheWrongTypeFallBackToDefaults)
{
    const std::string json = R"({"bones":[{"name":"root","x":"5","rotation":true,"scaleX":null}],
      "slots":[{"name":"s","bone":"root","color":"zz00zzff","blend":7}]})";
    Loaded loaded = load(json);
    ASSERT_TRUE(loaded.data) << loaded.error;
    EXPECT_FLOAT_EQ(loaded.data->bones[0]->x, 0);
    EXPECT_FLOAT_EQ(loaded.data->bones[0]->scaleX, 1);
    EXPECT_FLOAT_EQ(loaded.data->slots[0]->r, 1);
    EXPECT_EQ(loaded.data->slots[0]->blendMode, BlendMode::Normal);
}

TEST(SkeletonAtlas, PagesRegionsAndTheirCoordinates)
{
    // An empty line ends a page and the next name opens another. Region "a" appears twice, with
    // index 3 first, and "b" states position and size in one bounds line.
    const std::string text = "\nabsent.png\nsize: 64,32\nfilter: MipMapLinearNearest,Linear\nrepeat: x\n"
                             "a\n  rotate: true\n  xy: 8, 4\n  size: 10, 6\n  orig: 12, 8\n  offset: 1, 2\n"
                             "  index: 3\n"
                             "a\n  xy: 0, 0\n  size: 2, 2\n  index: 1\n"
                             "\nsecond.png\nsize: 8,8\nrepeat: xy\nb\n  bounds: 0, 0, 8, 8\n";
    std::unique_ptr<Atlas> atlas = Atlas::createFromData(text.data(), text.size(), "");
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->getPages().size(), 2u);
    const AtlasPage& page = *atlas->getPages()[0];
    EXPECT_EQ(page.minFilter, AtlasFilter::MipMapLinearNearest);
    EXPECT_EQ(page.magFilter, AtlasFilter::Linear);
    EXPECT_EQ(page.uWrap, AtlasWrap::Repeat);
    // "repeat: x" covers one direction; the other keeps clamping.
    EXPECT_EQ(page.vWrap, AtlasWrap::ClampToEdge);
    EXPECT_EQ(atlas->getPages()[1]->vWrap, AtlasWrap::Repeat);

    // Of two regions named alike the lower index wins.
    const AtlasRegion* a = atlas->findRegion("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->index, 1);
    // Regions stay in file order, so the first is the rotated one with index 3, not the one
    // findRegion picks.
    const AtlasRegion& turned = *atlas->getRegions()[0];
    EXPECT_TRUE(turned.rotate);
    // A rotated region's footprint on the page is its size turned: 6 wide, 10 high.
    EXPECT_FLOAT_EQ(turned.u, 8 / 64.0f);
    EXPECT_FLOAT_EQ(turned.u2, 14 / 64.0f);
    // The top is at 4 and the stated width of 10 runs downwards, so the lower edge is at 14 of 32.
    EXPECT_FLOAT_EQ(turned.v2, 14 / 32.0f);
    EXPECT_EQ(turned.originalWidth, 12);
    EXPECT_EQ(turned.offsetY, 2);
    EXPECT_EQ(atlas->findRegion("b")->width, 8);
    EXPECT_EQ(atlas->findRegion("missing"), nullptr);
}

TEST(SkeletonAtlas, MalformedAtlasesGiveNull)
{
    // An empty text, one of blank lines alone, and a size line where a page name has to come
    // first. Their lengths differ (0, 5 and 19), which keeps the seed names apart.
    for (const std::string& text : {std::string(), std::string("\n\n  \n"), std::string("size: 2,2\npage.png\n")}) {
        skeleton_test::writeFuzzSeed("atlas-" + std::to_string(text.size()), text, "{}");
        EXPECT_FALSE(Atlas::createFromData(text.data(), text.size(), "")) << text;
    }
    // Numbers beyond reason are clamped, not overflowed.
    const std::string huge = "p.png\nsize: 1,1\nr\n  xy: 99999999999, -99999999999\n  size: 99999999999, 3\n";
    std::unique_ptr<Atlas> atlas = Atlas::createFromData(huge.data(), huge.size(), "");
    ASSERT_TRUE(atlas);
    // The stated width does not fit a 32-bit int; reading it must end at or below 1048576.
    EXPECT_LE(atlas->findRegion("r")->width, 1 << 20);
}

TEST_F(HeroRuntime, AnimationsSetFasterThanTheyFadeKeepABoundedChain)
{
    Recorder recorder(*hero.data);
    // Used for pairs with no mix of their own. A 1000 s fade with frames of no length means that
    // no fade ends by itself.
    recorder.stateData.defaultMix = 1000;
    for (int i = 0; i < 5000; ++i) {
        recorder.state->setAnimation(0, &animation(i % 2 ? "walk" : "wave"), true);
        recorder.step(*skeleton, 0); // time stands still: nothing finishes fading
    }
    int depth = 0;
    // Walks from the current entry back through those it is still fading from. The current one
    // counts towards the depth.
    for (const TrackEntry* e = recorder.state->getCurrent(0); e; e = e->mixingFrom)
        ++depth;
    EXPECT_EQ(depth, AnimationState::kMaxMixingDepth);
    const auto ends = std::count_if(recorder.heard.begin(), recorder.heard.end(),
                                    [](const Heard& h) { return h.type == EventType::End; });
    // Whatever is no longer in the chain must have been told its End exactly once: one for each of
    // the 5000 entries, less those still linked.
    EXPECT_EQ(ends, 5000 - AnimationState::kMaxMixingDepth);
}
