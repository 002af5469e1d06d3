/*
 * Feeds ActionTimelineCache layouts built in memory, files in temporary folders and JSON text, and
 * checks the actions that come back. layout() builds the main binary sample, dataOf() wraps bytes
 * in the Data the cache takes, and propertiesOf() turns an action's timelines into words that can
 * be compared. Loading hands out the prototype kept under a name, creating hands out a clone, so
 * several tests compare pointers as well as values. The fixture destroys the cache and clears the
 * autorelease pool after each test, so no pointer from the cache may be used beyond that.
 */
#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/editor-support/studio/timeline/ActionTimelineCache.h"
#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/editor-support/studio/timeline/TimelineFrames.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/FileUtils.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace ge;
using namespace ge::studio;
using namespace ge::studio::timeline;
namespace fb = flatbuffers;

namespace {

// A layout buffer with an animation: scale and position timelines (scale
// first in the file), an alpha key with an easing table, a texture key from a
// sheet that does not exist, and two named ranges.
std::string layout(float speed)
{
    // FlatBuffers does not let a string, vector or table be started while another table is open.
    // The parts are therefore built from the inside out: keys, timelines, the action, and last the
    // root.
    fb::FlatBufferBuilder b;
    // These two points are expected back as one flat list of four floats, x before y.
    auto easing = csb::CreateEasingTable(
        b, -1,
        b.CreateVectorOfStructs(std::vector<csb::Position>{csb::Position(0.1f, 0.2f), csb::Position(0.3f, 0.4f)}));
    const csb::Scale half(0.5f, 0.5f), full(1, 1);
    // The slots of a key table go by position and a 0 leaves one unset: a point key is the first
    // slot, a pair key the second, a texture key the fourth and an int key the sixth. Only the key
    // at frame 0 carries an easing table.
    std::vector<fb::Offset<csb::KeySlotTable>> scaleKeys{
        csb::CreateKeySlotTable(b, 0, csb::CreatePairKeyTable(b, 0, true, &half, easing)),
        csb::CreateKeySlotTable(b, 0, csb::CreatePairKeyTable(b, 10, true, &full))};
    const csb::Position from(0, 0), to(100, 50);
    // The second key turns tweening off, so the test can tell a flag that was read from one left
    // at true.
    std::vector<fb::Offset<csb::KeySlotTable>> positionKeys{
        csb::CreateKeySlotTable(b, csb::CreatePointKeyTable(b, 0, true, &from)),
        csb::CreateKeySlotTable(b, csb::CreatePointKeyTable(b, 10, false, &to))};
    // 300 does not fit in a byte, so the alpha read back shows how the value is narrowed: 300 -
    // 256 = 44.
    auto alphaEasing = csb::CreateEasingTable(b, 27);
    std::vector<fb::Offset<csb::KeySlotTable>> alphaKeys{
        csb::CreateKeySlotTable(b, 0, 0, 0, 0, 0, csb::CreateIntKeyTable(b, 0, true, 300, alphaEasing))};
    auto sheetFrame = csb::CreateResourceData(b, b.CreateString("hero.png"), b.CreateString("missing.plist"), 1);
    std::vector<fb::Offset<csb::KeySlotTable>> textureKeys{
        csb::CreateKeySlotTable(b, 0, 0, 0, csb::CreateTextureKeyTable(b, 4, true, sheetFrame))};
    // Six tables go in, deliberately not sorted by name and all for action tag 7; the first test
    // expects five timelines back.
    std::vector<fb::Offset<csb::TimelineTable>> timelines{
        csb::CreateTimelineTable(b, b.CreateString("Scale"), 7, b.CreateVector(scaleKeys)),
        csb::CreateTimelineTable(b, b.CreateString("Position"), 7, b.CreateVector(positionKeys)),
        csb::CreateTimelineTable(b, b.CreateString("Alpha"), 7, b.CreateVector(alphaKeys)),
        csb::CreateTimelineTable(b, b.CreateString("FileData"), 7, b.CreateVector(textureKeys)),
        csb::CreateTimelineTable(b, b.CreateString(""), 7, b.CreateVector(positionKeys)),
        csb::CreateTimelineTable(b, b.CreateString("Unknown"), 7, b.CreateVector(positionKeys)),
    };
    auto action = csb::CreateActionTable(b, 10, speed, b.CreateVector(timelines));
    std::vector<fb::Offset<csb::AnimationRangeTable>> ranges{
        csb::CreateAnimationRangeTable(b, b.CreateString("grow"), 0, 10),
        csb::CreateAnimationRangeTable(b, b.CreateString("hold"), 10, 10)};
    b.Finish(csb::CreateCsbRoot(b, 0, 0, 0, 0, action, b.CreateVector(ranges)));
    // The builder owns its buffer and frees it on return, so the bytes are copied out. The size is
    // passed because a layout holds zero bytes that would end a plain C string.
    std::string bytes(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
    test::keepAsFuzzSeed("csb", bytes);
    return bytes;
}

// Passes the length along, so zero bytes inside a layout do not cut it short.
Data dataOf(const std::string& bytes)
{
    Data data;
    data.copy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    return data;
}

// Judges each timeline by the type of its first frame alone and keeps the action's own order. A
// timeline without frames is caught before at(0) and before the casts.
std::vector<std::string> propertiesOf(ActionTimeline* action)
{
    std::vector<std::string> kinds;
    for (Timeline* timeline : action->getTimelines()) {
        Frame* first = timeline->getFrames().empty() ? nullptr : timeline->getFrames().at(0);
        kinds.push_back(!first                                ? "empty"
                        : dynamic_cast<ScaleFrame*>(first)    ? "scale"
                        : dynamic_cast<PositionFrame*>(first) ? "position"
                        : dynamic_cast<AlphaFrame*>(first)    ? "alpha"
                        : dynamic_cast<TextureFrame*>(first)  ? "texture"
                                                              : "other");
    }
    return kinds;
}

class TimelineCache : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The cache goes before the pool is cleared, so autoreleased objects left by the test are
        // dropped too before the next one starts.
        ActionTimelineCache::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // GoogleTest builds a new fixture object for each test, so this asks for the instance anew
    // after the last TearDown destroyed it.
    ActionTimelineCache* cache = ActionTimelineCache::getInstance();
};

} // namespace

TEST_F(TimelineCache, LayoutAnimationIsReadIntoFramesInPropertyOrder)
{
    ActionTimeline* action = cache->loadActionFromBuffer(dataOf(layout(1.0f)), "screen.csb");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->getDuration(), 10);
    EXPECT_EQ(action->getTimeSpeed(), 1.0f);
    // Sorted by property name; the timeline of an unknown property stays, empty.
    EXPECT_EQ(propertiesOf(action), (std::vector<std::string>{"alpha", "texture", "position", "scale", "empty"}));
    EXPECT_TRUE(action->IsAnimationInfoExists("grow"));
    EXPECT_EQ(action->getAnimationInfo("hold").startIndex, 10);

    // The static casts below rest on the order compared above: 0 is alpha, 1 texture, 2 position
    // and 3 scale.
    const Vector<Timeline*>& timelines = action->getTimelines();
    auto* alpha = static_cast<AlphaFrame*>(timelines.at(0)->getFrames().at(0));
    EXPECT_EQ(alpha->getAlpha(), 300 & 0xff);
    EXPECT_EQ(alpha->getTweenType(), 0); // its easing table is not read
    auto* texture = static_cast<TextureFrame*>(timelines.at(1)->getFrames().at(0));
    EXPECT_EQ(texture->getTextureName(), ""); // its sheet is not there
    auto* scale = static_cast<ScaleFrame*>(timelines.at(3)->getFrames().at(0));
    EXPECT_EQ(scale->getScaleX(), 0.5f);
    EXPECT_TRUE(scale->isTween()); // written without the field: tweens
    EXPECT_EQ(scale->getTweenType(), -1);
    EXPECT_EQ(scale->getEasingParams(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    auto* lastPosition = static_cast<PositionFrame*>(timelines.at(2)->getFrames().at(1));
    EXPECT_FALSE(lastPosition->isTween());
    EXPECT_EQ(lastPosition->getPosition(), Vec2(100, 50));
}

// A name that is already known wins over the bytes passed with it: the second load hands in bytes
// that are no layout and still gets the first prototype.
TEST_F(TimelineCache, PrototypesAreKeptByNameAndClonesHandedOut)
{
    const Data bytes = dataOf(layout(0.0f));
    ActionTimeline* prototype = cache->loadActionFromBuffer(bytes, "a.csb");
    EXPECT_EQ(prototype->getTimeSpeed(), 0.0f); // no speed written: does not advance
    EXPECT_EQ(cache->loadActionFromBuffer(dataOf("other bytes"), "a.csb"), prototype);
    ActionTimeline* first = cache->createActionFromBuffer(bytes, "a.csb");
    ActionTimeline* second = cache->createActionFromBuffer(bytes, "a.csb");
    EXPECT_NE(first, second);
    EXPECT_NE(first, prototype);
    EXPECT_EQ(first->getTimelines().size(), prototype->getTimelines().size());
    // With the name gone the same bytes have to be parsed, and fail. That shows the earlier hit
    // came from the cache. The prototype pointer is not used after this, as the cache may have
    // been its last holder.
    cache->removeAction("a.csb");
    EXPECT_EQ(cache->loadActionFromBuffer(dataOf("other bytes"), "a.csb"), nullptr);
}

TEST_F(TimelineCache, FilesAreReadOnceAndChosenBySuffix)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("timeline-cache-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // cache opens it.
    std::ofstream(dir / "walk.csb", std::ios::binary) << layout(1.0f);
    std::ofstream(dir / "walk.ExportJson") << R"({"action": {"duration": 30,
        "timelines": [{"frameType": "PositionFrame", "actionTag": 1, "frames": [{"frameIndex": 2}]}]}})";
    // FileUtils is shared by the whole process, so its search paths are saved here and put back at
    // the end.
    const std::vector<std::string> searchPaths = FileUtils::getInstance()->getSearchPaths();
    FileUtils::getInstance()->addSearchPath(dir.string(), true);

    ActionTimeline* first = cache->createAction("walk.csb");
    ASSERT_NE(first, nullptr);
    // With the file deleted, the second action can only come from what the first call kept.
    std::filesystem::remove(dir / "walk.csb");
    ActionTimeline* second = cache->createAction("walk.csb");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(cache->loadAnimationActionWithFlatBuffersFile("walk.csb"),
              cache->loadAnimationActionWithFlatBuffersFile("walk.csb"));
    // The suffix is compared with its case: walk.CSB is turned down although walk.csb is in the
    // cache.
    EXPECT_EQ(cache->createAction("walk.CSB"), nullptr);
    EXPECT_EQ(cache->createAction("walk.png"), nullptr);

    LogCapture log;
    ActionTimeline* json = cache->createAction("walk.ExportJson");
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(json->getDuration(), 30);
    EXPECT_EQ(json->getTimeSpeed(), 1.0f);
    // The single JSON timeline is dropped and counted in the log, while the duration is still
    // taken. The JSON gives no speed, and the action runs at 1.
    EXPECT_TRUE(json->getTimelines().empty());
    EXPECT_TRUE(log.contains("1 JSON timelines have no frame maker"));

    FileUtils::getInstance()->setSearchPaths(searchPaths);
    std::filesystem::remove_all(dir);
}

TEST_F(TimelineCache, BytesThatAreNoLayoutGiveNoAction)
{
    const std::string good = layout(1.0f);
    // An empty buffer, plain text, a layout cut in half, 64 bytes of 0xff, and a layout of the
    // right length with bytes 4 to 7 overwritten.
    const std::string cases[] = {"", "not a layout at all", good.substr(0, good.size() / 2), std::string(64, '\xff'),
                                 std::string(good).replace(4, 4, "\x7f\x7f\x7f\x7f")};
    int index = 0;
    for (const std::string& bytes : cases) {
        // A capture for each case keeps an earlier message from satisfying this check, and the
        // numbered name keeps the cache from answering for another case.
        LogCapture log;
        const std::string name = "bad" + std::to_string(index++) + ".csb";
        EXPECT_EQ(cache->createActionFromBuffer(dataOf(bytes), name), nullptr) << name;
        EXPECT_TRUE(log.contains("is not a layout")) << name;
    }
    EXPECT_EQ(cache->createActionFromContent("bad.json", "[1, 2"), nullptr);
    // Nested deeper than any stack: read without recursion, refused.
    EXPECT_EQ(cache->createActionFromContent("deep.json", "{\"nodeTree\": " + std::string(400000, '[')), nullptr);
    // Every bracket is closed here, so an unfinished text is not the reason for the refusal.
    std::string deep = std::string(300000, '[') + std::string(300000, ']');
    EXPECT_EQ(cache->createActionFromContent("deep-array.json", deep), nullptr);
}

TEST_F(TimelineCache, LoadedAnimationDrivesTheTaggedNode)
{
    Node* root = Node::create();
    Node* hero = Node::create();
    ComExtensionData* data = ComExtensionData::create();
    data->setActionTag(7);
    hero->addComponent(data);
    root->addChild(hero);
    ActionTimeline* action = cache->createActionFromBuffer(dataOf(layout(1.0f)), "drive.csb");
    // No manager is involved: the action is started on the root by hand, which lets its timelines
    // find the node tagged 7 before play() places it.
    action->startWithTarget(root);
    action->play("grow", false);
    EXPECT_EQ(hero->getPosition(), Vec2(0, 0));
    // 5.5 frames at 60 a second count as 5 whole frames, so x is 100 * 5 / 10 = 50.
    action->step(5.5f / 60);
    EXPECT_NEAR(hero->getPositionX(), 50, 1e-3);
    EXPECT_EQ(hero->getOpacity(), 300 & 0xff);
}

// An editor project file converted on each call: the animation it holds now,
// never a cached one.
TEST_F(TimelineCache, ProjectFilesConvertOnEveryCall)
{
    studio_test::LayoutFolder folder;
    // Overwrites the same file with only the duration changed, so a second result of 30 can only
    // come from reading it again.
    const auto write = [&](int duration) {
        folder.write(
            "walk.csd",
            studio_test::project(
                R"(<ObjectData Name="root" ctype="GameNodeObjectData"><Children><AbstractNodeData Name="a" ActionTag="5" ctype="SingleNodeObjectData" /></Children></ObjectData>)",
                "<Animation Duration=\"" + std::to_string(duration) +
                    R"(" Speed="0.5"><Timeline ActionTag="5" Property="Position"><PointFrame FrameIndex="0" X="0" Y="0" /></Timeline></Animation>)"));
    };
    ActionTimelineCache* cache = ActionTimelineCache::getInstance();
    write(10);
    ActionTimeline* first = cache->createActionWithFlatBuffersForSimulator("walk.csd");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getDuration(), 10);
    EXPECT_FLOAT_EQ(first->getTimeSpeed(), 0.5f);
    EXPECT_EQ(first->getTimelines().size(), 1u);
    write(30);
    ActionTimeline* second = cache->createActionWithFlatBuffersForSimulator("walk.csd");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getDuration(), 30);
    EXPECT_EQ(cache->createActionWithFlatBuffersForSimulator("absent.csd"), nullptr);
}

// Inner action types outside the three the format knows keep the frame's
// default, a single frame (the value is never taken as a type).
TEST_F(TimelineCache, UnknownInnerActionTypesShowASingleFrame)
{
    // The unknown values lie just above the known ones, below zero and far outside.
    const struct {
        int type;
        InnerActionType read;
    } cases[] = {{0, LoopAction}, {1, NoLoopAction}, {3, SingleFrame}, {-1, SingleFrame}, {8192002, SingleFrame}};
    for (const auto& c : cases) {
        fb::FlatBufferBuilder b;
        // The inner-action key is the eighth slot, so seven unset slots come before it.
        std::vector<fb::Offset<csb::KeySlotTable>> keys{csb::CreateKeySlotTable(
            b, 0, 0, 0, 0, 0, 0, 0, csb::CreateInnerActionKeyTable(b, 0, true, c.type, b.CreateString("run")))};
        std::vector<fb::Offset<csb::TimelineTable>> timelines{
            csb::CreateTimelineTable(b, b.CreateString("ActionValue"), 3, b.CreateVector(keys))};
        b.Finish(csb::CreateCsbRoot(b, 0, 0, 0, 0, csb::CreateActionTable(b, 5, 1, b.CreateVector(timelines))));
        const std::string bytes(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
        test::keepAsFuzzSeed("csb", bytes);
        // The type is part of the name; under one shared name the later cases would get a clone of
        // the first.
        ActionTimeline* action = cache->createActionFromBuffer(dataOf(bytes), "inner" + std::to_string(c.type));
        ASSERT_NE(action, nullptr);
        ASSERT_EQ(action->getTimelines().size(), 1u);
        auto* frame = dynamic_cast<InnerActionFrame*>(action->getTimelines().at(0)->getFrames().at(0));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getInnerActionType(), c.read) << c.type;
    }
}
