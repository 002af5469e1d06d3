/*
 * Checks how a registry keeps the sprite frames of a property list alive alongside the shared
 * frame cache, and how the armature manager loads and unloads such sheets. The fixture writes one
 * image to a scratch folder, and each test writes the property list it needs beside it. Frames
 * then reach the cache through the registry, the cache itself or the manager, and the tests read
 * the outcome from cache lookups, reference counts and the registry's lists. These objects are
 * singletons shared by the tests, so the fixture clears the cache before and after each one.
 */
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/data/PlistFrameRegistry.h"
#include "engine/platform/Image.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/engine/scene/SpriteFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ge;
using namespace ge::studio;

namespace {

// A sheet of two 4x4 frames, "a.png" and "b.png", on an 8x4 image.
std::string sheetText(const std::string& extraName = "")
{
    // The frame's rectangle starts at x on the top row: x = 4 gives {{4,0},{4,4}}, the right half
    // of the image.
    auto frame = [](const std::string& name, int x) {
        return "<key>" + name + "</key><dict><key>frame</key><string>{{" + std::to_string(x) +
               ",0},{4,4}}</string><key>offset</key><string>{0,0}</string><key>sourceSize</key>"
               "<string>{4,4}</string><key>rotated</key><false/></dict>";
    };
    // extraName lands inside the frames dictionary after b.png, so it has to be a complete key and
    // value pair.
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>frames</key><dict>)" +
           frame("a.png", 0) + frame("b.png", 4) + extraName +
           R"(</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>)";
}

class PlistFrames : public test::SpriteFixture {
protected:
    void SetUp() override
    {
        test::SpriteFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // here before the cache is touched.
        if (IsSkipped())
            return;
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        const std::vector<Color4B> pixels(8 * 4, Color4B(255, 255, 255, 255));
        Image image;
        // 32 pixels of four bytes each give a length of 128 bytes.
        image.initWithRawData(reinterpret_cast<const unsigned char*>(pixels.data()),
                              static_cast<std::int64_t>(pixels.size() * 4), 8, 4, 8, false);
        image.saveToFile(png, false);
    }
    void TearDown() override
    {
        // The manager unloads its sheets as it is destroyed, so it goes while the frame cache and
        // the base fixture are still up.
        ArmatureDataManager::destroyInstance();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        test::SpriteFixture::TearDown();
    }

    test::ScratchFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Declared after folder, because members are initialised in declaration order and this path is
    // built from it.
    const std::string png = folder.path() + "/sheet.png";
};

TEST_F(PlistFrames, FramesOfASheetAreKeptOnceAndDroppedOnce)
{
    const std::string plist = folder.write("sheet.plist", sheetText());
    PlistFrameRegistry* registry = PlistFrameRegistry::getInstance();
    registry->addFramesFromFile(plist, png);
    SpriteFrame* a = SpriteFrameCache::getInstance()->getSpriteFrameByName("a.png");
    ASSERT_NE(a, nullptr);
    // The test's own reference keeps the frame valid after the cache and the registry let go, so
    // its count can still be read at the end.
    a->retain();
    const auto held = a->getReferenceCount();
    // Adding the same sheet again must neither retain its frames a second time nor list them
    // twice.
    registry->addFramesFromFile(plist, png);
    EXPECT_EQ(a->getReferenceCount(), held);
    ASSERT_EQ(registry->framesOf(plist)->size(), 2u);

    // A purge of unused frames cannot take kept frames away.
    SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    // The order of the registry's list is not assumed: whichever of the two entries is not a must
    // be b.
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("b.png"), registry->framesOf(plist)->at(0) == a
                                                                                  ? registry->framesOf(plist)->at(1)
                                                                                  : registry->framesOf(plist)->at(0));

    // The cache's reference and the registry's go.
    registry->removeFramesFromFile(plist);
    EXPECT_FALSE(registry->holds(plist));
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("a.png"), nullptr);
    EXPECT_EQ(a->getReferenceCount(), held - 2);
    a->release();
}

TEST_F(PlistFrames, NamesTheCacheLacksAndUnreadableSheets)
{
    // The frame cache is given a sheet that lists one frame fewer.
    const std::string plist = folder.write("sheet.plist", sheetText());
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plist, png);
    // Rewritten after the cache has loaded it, so the file names three frames while the cache
    // knows two. The registry's list follows the file and holds a null in the place of ghost.png,
    // which releaseFrames then has to pass over.
    folder.write("sheet.plist", sheetText("<key>ghost.png</key><dict/>"));
    PlistFrameRegistry* registry = PlistFrameRegistry::getInstance();
    registry->retainFrames(plist);
    const auto* frames = registry->framesOf(plist);
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_EQ(std::count(frames->begin(), frames->end(), nullptr), 1);
    registry->releaseFrames(plist);
    EXPECT_FALSE(registry->holds(plist));

    // A sheet that cannot be read still gets an entry, with an empty list, so holding a sheet does
    // not mean having frames.
    registry->retainFrames(folder.path() + "/missing.plist");
    ASSERT_TRUE(registry->holds(folder.path() + "/missing.plist"));
    EXPECT_TRUE(registry->framesOf(folder.path() + "/missing.plist")->empty());
}

TEST_F(PlistFrames, ManagerLoadsAndUnloadsTheSheetsOfAFile)
{
    const std::string plist = folder.write("sheet.plist", sheetText());
    const std::string config = folder.write("hero.json", test::kHeroJson);
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    manager->addArmatureFileInfo(png, plist, config);
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("a.png"), nullptr);
    EXPECT_EQ(manager->getConfigFileRecord(config)->plistFiles, std::vector<std::string>{plist});
    // init keeps the file's record, so removal still unloads its sheet.
    manager->init();
    manager->removeArmatureFileInfo(config);
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("a.png"), nullptr);

    // Tearing everything down unloads every registered sheet.
    manager->addSpriteFrameFromFile(plist, png);
    // No config file was named for this sheet, so only the manager's destruction is left to unload
    // it.
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("b.png"), nullptr);
    ArmatureDataManager::destroyInstance();
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("b.png"), nullptr);
}

// Sheets a file names beside it are loaded with it, when both files exist
// and the property list is not a particle definition.
TEST_F(PlistFrames, SheetsNamedByAJsonFile)
{
    folder.write("sheet.plist", sheetText());
    // Both fire files exist, so only the particle key in the property list can keep this sheet
    // out.
    folder.write("fire.plist",
                 R"(<plist version="1.0"><dict><key>particleLifespan</key><real>1</real></dict></plist>)");
    folder.write("fire.png", "");
    // Only sheet.json leads to a usable pair. fire.json meets the particle definition, gone.json
    // and x.y have no files beside them, nodot has no extension to replace, and null is not a
    // string.
    const std::string config = folder.write(
        "hero.json",
        R"({"armature_data": [], "config_file_path": ["sheet.json", "fire.json", "gone.json", "nodot", null, "x.y"]})");
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    manager->addArmatureFileInfo(config);
    EXPECT_EQ(manager->getConfigFileRecord(config)->plistFiles,
              std::vector<std::string>{folder.path() + "/sheet.plist"});
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("a.png"), nullptr);
}

} // namespace
