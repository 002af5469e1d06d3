#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/data/DataReaderHelper.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ge;
using namespace ge::studio;
using ge::test::ScratchFolder;

namespace {

// An armature export with one armature of the given name and bone.
std::string exportOf(const std::string& armature, const std::string& bone)
{
    return R"({"armature_data": [{"s": 0, "version": 1.0, "name": ")" + armature + R"(", "bone_data": [{"name": ")" +
           bone + R"("}]}], "animation_data": [{"name": ")" + armature + R"("}], "texture_data": [{"name": ")" + bone +
           R"("}]})";
}

class ProgressTarget : public Ref {
public:
    void onProgress(float progress) { seen.push_back(progress); }
    std::vector<float> seen;
};

class ArmatureManager : public ::testing::Test {
protected:
    void TearDown() override
    {
        ArmatureDataManager::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(ArmatureManager, FilesAddAndRemoveWhatTheyBrought)
{
    const std::string first = folder.write("first.json", exportOf("hero", "arm"));
    const std::string second = folder.write("second.json", exportOf("hero", "leg"));
    const std::string other = folder.write("other.json", exportOf("villain", "claw"));
    EXPECT_EQ(manager->getArmatureData("hero"), nullptr);

    manager->addArmatureFileInfo(first);
    manager->addArmatureFileInfo(other);
    ASSERT_NE(manager->getArmatureData("hero"), nullptr);
    EXPECT_NE(manager->getArmatureData("hero")->getBoneData("arm"), nullptr);
    EXPECT_EQ(manager->getConfigFileRecord(first)->armatureNames, std::vector<std::string>{"hero"});

    // A later file takes the name over; removing the earlier file then
    // leaves the later file's armature in place.
    manager->addArmatureFileInfo(second);
    ArmatureData* replacement = manager->getArmatureData("hero");
    ASSERT_NE(replacement->getBoneData("leg"), nullptr);
    manager->removeArmatureFileInfo(first);
    EXPECT_EQ(manager->getArmatureData("hero"), replacement);
    EXPECT_NE(manager->getAnimationData("hero"), nullptr);
    EXPECT_EQ(manager->getConfigFileRecord(first), nullptr);

    manager->removeArmatureFileInfo(second);
    EXPECT_EQ(manager->getArmatureData("hero"), nullptr);
    EXPECT_EQ(manager->getAnimationData("hero"), nullptr);
    EXPECT_EQ(manager->getTextureData("leg"), nullptr);
    EXPECT_NE(manager->getArmatureData("villain"), nullptr);

    // Once removed, a file is read again.
    manager->addArmatureFileInfo(second);
    EXPECT_NE(manager->getArmatureData("hero"), nullptr);
    // Added twice without removal: read once.
    manager->removeArmatureData("hero");
    manager->addArmatureFileInfo(second);
    EXPECT_EQ(manager->getArmatureData("hero"), nullptr);
    // Removing a file never added does nothing.
    manager->removeArmatureFileInfo(folder.path() + "/never.json");
    EXPECT_NE(manager->getArmatureData("villain"), nullptr);
}

TEST_F(ArmatureManager, RecordsWithoutAFileAndInit)
{
    manager->addArmatureData("loose", ArmatureData::create());
    EXPECT_EQ(manager->getConfigFileRecord("")->armatureNames, std::vector<std::string>{"loose"});
    manager->addTextureData("tex", TextureData::create(), "a.json");
    EXPECT_TRUE(manager->init());
    EXPECT_TRUE(manager->getArmatureDatas().empty());
    EXPECT_TRUE(manager->getTextureDatas().empty());
    ASSERT_NE(manager->getConfigFileRecord("a.json"), nullptr);
    EXPECT_EQ(manager->getConfigFileRecord("a.json")->textureNames, std::vector<std::string>{"tex"});
}

TEST_F(ArmatureManager, AddingFormsSetTheAutoLoadFlag)
{
    const std::string path = folder.write("a.json", exportOf("a", "b"));
    manager->addArmatureFileInfo(path);
    EXPECT_TRUE(manager->isAutoLoadSpriteFile());
    manager->addArmatureFileInfo("", "", path);
    EXPECT_FALSE(manager->isAutoLoadSpriteFile());
}

// Files parsed on the loading thread arrive one per frame, with progress
// running up to 1 over the requests made since the reader was last idle.
TEST_F(ArmatureManager, AsynchronousLoadsReportProgressAndDeliverOnThisThread)
{
    const std::string a = folder.write("a.json", exportOf("a", "x"));
    const std::string b = folder.write("b.xml", "<r><armatures><armature name=\"b\"><b name=\"y\"/></armature>"
                                                "</armatures></r>");
    auto* target = new ProgressTarget();
    manager->addArmatureFileInfoAsync(a, target, static_cast<SEL_SCHEDULE>(&ProgressTarget::onProgress));
    manager->addArmatureFileInfoAsync(b, target, static_cast<SEL_SCHEDULE>(&ProgressTarget::onProgress));
    EXPECT_EQ(target->getReferenceCount(), 3u);
    // Nothing registered before the main thread delivers.
    EXPECT_EQ(manager->getArmatureData("a"), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return target->seen.size() == 2; }));
    EXPECT_EQ(target->seen, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_NE(manager->getArmatureData("a"), nullptr);
    EXPECT_NE(manager->getArmatureData("b"), nullptr);
    EXPECT_EQ(manager->getConfigFileRecord(a)->armatureNames, std::vector<std::string>{"a"});
    EXPECT_EQ(target->getReferenceCount(), 1u);

    // Already read, nothing pending: told 1 at once.
    manager->addArmatureFileInfoAsync(a, target, static_cast<SEL_SCHEDULE>(&ProgressTarget::onProgress));
    EXPECT_EQ(target->seen.back(), 1.0f);
    EXPECT_EQ(target->seen.size(), 3u);
    target->release();
}

// Tearing the data down with loads in flight joins the loading thread,
// drops the loads and lets their targets go.
TEST_F(ArmatureManager, ShutdownWithLoadsInFlight)
{
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(folder.write("f" + std::to_string(i) + ".json", exportOf("a" + std::to_string(i), "x")));
    auto* target = new ProgressTarget();
    for (const std::string& file : files)
        manager->addArmatureFileInfoAsync(file, target, static_cast<SEL_SCHEDULE>(&ProgressTarget::onProgress));
    ArmatureDataManager::destroyInstance();
    EXPECT_EQ(target->getReferenceCount(), 1u);
    // The loading thread is joined: all it handed over is queued.
    ASSERT_TRUE(test::drainMainThread());
    EXPECT_TRUE(target->seen.empty());
    target->release();
    manager = ArmatureDataManager::getInstance();
}

// A progress callback may drop what just arrived, or everything.
TEST_F(ArmatureManager, ProgressCallbackMayReleaseWhatItLoaded)
{
    const std::string a = folder.write("a.json", exportOf("a", "x"));
    const std::string b = folder.write("b.json", exportOf("b", "y"));
    const std::string c = folder.write("c.json", exportOf("c", "z"));
    std::vector<float> seen;
    manager->addArmatureFileInfoAsync(a, [&](float progress) {
        seen.push_back(progress);
        ArmatureDataManager::getInstance()->removeArmatureFileInfo(a);
    });
    manager->addArmatureFileInfoAsync(b, [&](float progress) {
        seen.push_back(progress);
        ArmatureDataManager::destroyInstance();
    });
    manager->addArmatureFileInfoAsync(c, [&](float progress) { seen.push_back(progress); });
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 2; }));
    // The teardown in the second call joined the loading thread.
    ASSERT_TRUE(test::drainMainThread());
    EXPECT_EQ(seen.size(), 2u);
    manager = ArmatureDataManager::getInstance();
    EXPECT_EQ(manager->getArmatureData("a"), nullptr);
    EXPECT_EQ(manager->getArmatureData("c"), nullptr);
    // The manager starts afresh and reads again.
    manager->addArmatureFileInfo(c);
    EXPECT_NE(manager->getArmatureData("c"), nullptr);
}

// A file removed while its load is on the way stays removed: the load's
// records are dropped when it arrives, and its progress still comes. Added
// again, the file loads.
TEST_F(ArmatureManager, AFileRemovedWhileLoadingStaysRemoved)
{
    const std::string a = folder.write("a.json", exportOf("a", "x"));
    std::vector<float> seen;
    manager->addArmatureFileInfoAsync(a, [&](float progress) { seen.push_back(progress); });
    manager->removeArmatureFileInfo(a);
    EXPECT_EQ(manager->getConfigFileRecord(a), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(manager->getArmatureData("a"), nullptr);
    EXPECT_EQ(manager->getConfigFileRecord(a), nullptr);

    manager->addArmatureFileInfoAsync(a, [&](float progress) { seen.push_back(progress); });
    manager->removeArmatureFileInfo(a);
    manager->addArmatureFileInfoAsync(a, [&](float progress) { seen.push_back(progress); });
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 3; }));
    EXPECT_NE(manager->getArmatureData("a"), nullptr);
}

} // namespace
