// Armature entries of a studio layout: the armature named after its export
// file, its movement played or posed, the loop flag, and missing files.
#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/node-readers/ArmatureNodeReader.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scene/SceneGLFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace ge;
using studio_test::convert;
using studio_test::project;

// Checks how an armature entry in a studio layout becomes a node. The name rule is tested by
// itself; the other tests go through load(), which writes an export and a converted layout to a
// scratch folder, builds the node tree and returns the child called "hero". Each test then looks
// at that armature's bones, tag and animation, or at the search paths that loading leaves behind.
TEST(ArmatureNodeReaderNames, TheArmatureIsNamedAfterItsFile)
{
    // Both slash styles end the folder part, and only the last dot of the file name starts the
    // extension: "a/b.c.json" gives "b.c", while the dot in "dir.old/monster" belongs to the
    // folder and cuts nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"armature/hero.ExportJson", "hero"},
        {"res\\ui\\boss.csb", "boss"},
        {"dir.old/monster", "monster"},
        {"plain", "plain"},
        {"a/b.c.json", "b.c"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(ArmatureNodeReader::armatureNameOf(path), name) << path;
}

class ArmatureNodeEntries : public SceneGLFixture {
protected:
    void TearDown() override
    {
        StudioLoader::destroyInstance();
        // Autoreleased nodes are let go while the armature data manager and the base fixture's
        // state still exist.
        PoolManager::getInstance()->getCurrentPool()->clear();
        studio::ArmatureDataManager::destroyInstance();
        SceneGLFixture::TearDown();
    }
    // The file argument changes only the path stored in the layout; hero.ExportJson is what gets
    // written, so another name points at nothing. Gives null when no root is built or "hero" is
    // not an armature.
    studio::Armature* load(const std::string& attributes, const std::string& file = "hero.ExportJson")
    {
        folder.write("anim/hero.ExportJson", ge::test::kHeroJson);
        const std::string layout =
            folder.write("screen.csb",
                         convert(project("<ObjectData Name=\"root\" ctype=\"GameNodeObjectData\"><Children>"
                                         "<AbstractNodeData Name=\"hero\" Tag=\"7\" ctype=\"ArmatureNodeObjectData\" " +
                                         attributes + "><FileData Type=\"Normal\" Path=\"anim/" + file +
                                         "\" /></AbstractNodeData></Children></ObjectData>")));
        Node* root = StudioLoader::createNode(layout);
        return root ? dynamic_cast<studio::Armature*>(root->getChildByName("hero")) : nullptr;
    }

    studio_test::LayoutFolder folder;
};

TEST_F(ArmatureNodeEntries, PlaysTheCurrentMovementAsTheEntrySays)
{
    studio::Armature* playing = load(R"(CurrentAnimationName="walk" IsLoop="True" IsAutoPlay="True")");
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->getBoneDic().size(), 2u); // body and arm of the export
    EXPECT_EQ(playing->getTag(), 7); // the common node options apply too
    EXPECT_EQ(playing->getAnimation()->getCurrentMovementID(), "walk");
    EXPECT_FALSE(playing->getAnimation()->isPaused());

    // Without the two flags the converter stores both false: posed on the
    // first frame, paused.
    studio::Armature* posed = load(R"(CurrentAnimationName="walk")");
    ASSERT_NE(posed, nullptr);
    EXPECT_EQ(posed->getAnimation()->getCurrentMovementID(), "walk");
    EXPECT_TRUE(posed->getAnimation()->isPaused());
    EXPECT_EQ(posed->getAnimation()->getCurrentFrame(), 0.0f);
}

TEST_F(ArmatureNodeEntries, AMissingOrOutsideFileLeavesAnEmptyArmature)
{
    // The second path becomes "anim/../../outside.ExportJson": the first ".." cancels "anim", the
    // second climbs out of the layout's folder.
    for (const char* file : {"absent.ExportJson", "../../outside.ExportJson"}) {
        SCOPED_TRACE(file);
        studio::Armature* empty = load(R"(CurrentAnimationName="walk" IsAutoPlay="True")", file);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->getTag(), 7);
        EXPECT_TRUE(empty->getBoneDic().empty());
    }
}

TEST_F(ArmatureNodeEntries, ReloadingALayoutAddsItsArmatureFolderToTheSearchPathsOnce)
{
    ASSERT_NE(load(""), nullptr);
    // Counted after a first load, so the folder is already included; adding it again on each
    // reload would end at paths + 5.
    const std::size_t paths = FileUtils::getInstance()->getSearchPaths().size();
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(load(""), nullptr);
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths().size(), paths);
}
