// A document drawn after it was read: a colour layer and a sprite whose image
// the document names land where their properties put them, and a timeline
// moves the sprite on screen.

#include "tests/engine/editor-support/builder/BuilderFixture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/LoadAudit.h"

using namespace ge;
using namespace ge::test::builder;

class BuilderDraw : public BuilderFixture {};

TEST_F(BuilderDraw, TheReadTreeDrawsWhereItsPropertiesPutIt)
{
    ge::test::ScratchFolder folder("builder-draw");
    writeImage(folder.file("green.png"), Color4B(0, 255, 0, 255), 8, 8);
    Document d;
    d.sequences = {sequence("slide", 0, 1)};
    d.autoPlay = -1;
    NodeRecord square = node("GELayerColor", {position(4, 4), size("contentSize", 16, 16), color3("color", 255, 0, 0),
                                              byteProperty("opacity", 255)});
    // Top-left reference: 40 from the left, 20 down from the top of 64.
    NodeRecord sprite = node("GESprite", {position(40, 20, 1), spriteFrame("displayFrame", "", "green.png")});
    sprite.animations[0] = {AnimatedProperty{"position", kPosition, {{0, pairValue(40, 20)}, {1, pairValue(40, 52)}}}};
    d.root = node("GENode", {size("contentSize", 64, 64)}, {square, sprite});
    reader()->setBuilderRootPath(folder.path() + "/");
    ASSERT_NE(read(d, nullptr, Size(64, 64)), nullptr);

    frame();
    EXPECT_RGB(pixel(10, 10), 255, 0, 0);
    EXPECT_RGB(pixel(30, 10), 0, 0, 0);
    EXPECT_RGB(pixel(40, 44), 0, 255, 0); // the sprite is centred on (40, 44)
    EXPECT_RGB(pixel(40, 12), 0, 0, 0);

    managerOf(_root)->runAnimationsForSequenceNamed("slide");
    step(1.05f);
    frame();
    EXPECT_RGB(pixel(40, 12), 0, 255, 0); // moved down to 64 - 52
    EXPECT_RGB(pixel(40, 44), 0, 0, 0);
}
