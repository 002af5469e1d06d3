/*
 * Converts small layouts to binary form, has StudioLoader build them, renders one frame and reads
 * pixels back to check position, tint and visibility. The test writes its image and both layouts
 * to a scratch folder first, because the screen names the other files and they must exist when it
 * is loaded. Nothing shows until the built node is added to the fixture's scene and frame() has
 * run, so the pixel checks come last.
 */
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/platform/Image.h"
#include "engine/scene/Scene.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"
#include "tests/engine/scene/SceneGLFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ge;
using studio_test::convert;
using studio_test::project;

namespace {

class StudioPixels : public SceneGLFixture {
protected:
    void TearDown() override
    {
        StudioLoader::destroyInstance();
        SceneGLFixture::TearDown();
    }
    studio_test::LayoutFolder folder;
};

// A white 4 x 4 sprite, tinted and scaled to 16 x 16, centred at (x, y).
std::string square(const char* name, int x, int y, const char* rgb, const char* extra = "")
{
    // Scaling by 4 turns the 4 pixel image into 16, and the 0.5 anchor puts 8 pixels on each side:
    // x = 16 covers 8 to 24.
    return std::string("<AbstractNodeData Name=\"") + name + "\" " + extra +
           " ctype=\"SpriteObjectData\"><Position X=\"" + std::to_string(x) + "\" Y=\"" + std::to_string(y) +
           "\" /><Scale ScaleX=\"4\" ScaleY=\"4\" /><AnchorPoint ScaleX=\"0.5\" ScaleY=\"0.5\" /><CColor A=\"255\" " +
           rgb + " /><FileData Type=\"Normal\" Path=\"white.png\" /></AbstractNodeData>";
}

} // namespace

// Tinted sprites land where the layout puts them; a hidden one draws
// nothing; an embedded layout draws at its entry's place.
TEST_F(StudioPixels, LoadedScreenDrawsWhereTheLayoutSays)
{
    std::vector<unsigned char> white(4 * 4 * 4, 255);
    Image* image = new Image();
    ASSERT_TRUE(image->initWithRawData(white.data(), static_cast<std::int64_t>(white.size()), 4, 4, 8));
    ASSERT_TRUE(image->saveToFile(folder.path() + "/white.png", false));
    image->release();

    folder.write("corner.csb",
                 convert(project("<ObjectData Name=\"corner\"><Children>" +
                                 square("yellow", 0, 0, "R=\"255\" G=\"255\" B=\"0\"") + "</Children></ObjectData>")));
    // The embedded square sits at (0, 0) in its own layout, so its centre falls on the entry's
    // position, (16, 48). Each square has its own colour, so a misplaced one can't pass for
    // another.
    folder.write("screen.csb",
                 convert(project("<ObjectData Name=\"screen\"><Size X=\"64\" Y=\"64\" /><Children>" +
                                 square("red", 16, 16, "R=\"255\" G=\"0\" B=\"0\"") +
                                 square("green", 48, 48, "R=\"0\" G=\"255\" B=\"0\"") +
                                 square("hidden", 48, 16, "R=\"0\" G=\"0\" B=\"255\"", "VisibleForFrame=\"False\"") +
                                 "<AbstractNodeData Name=\"embed\" ctype=\"ProjectNodeObjectData\"><Position X=\"16\" "
                                 "Y=\"48\" /><FileData Path=\"corner.csd\" /></AbstractNodeData>"
                                 "</Children></ObjectData>")));
    Node* screen = StudioLoader::createNode("screen.csb");
    ASSERT_NE(screen, nullptr);
    scene->addChild(screen);
    frame();
    EXPECT_TRUE(rgbIs(pixel(16, 16), 255, 0, 0));
    EXPECT_TRUE(rgbIs(pixel(48, 48), 0, 255, 0));
    EXPECT_TRUE(rgbIs(pixel(16, 48), 255, 255, 0));
    EXPECT_TRUE(rgbIs(pixel(48, 16), 0, 0, 0)); // the hidden one
    EXPECT_TRUE(rgbIs(pixel(32, 32), 0, 0, 0)); // between them
    // The red square ends at 24, so 26 and 22 each lie two pixels from the edge and would catch a
    // wrong scale or anchor.
    EXPECT_TRUE(rgbIs(pixel(26, 16), 0, 0, 0)); // just past the red square's edge
    EXPECT_TRUE(rgbIs(pixel(22, 16), 255, 0, 0)); // just inside it
}
