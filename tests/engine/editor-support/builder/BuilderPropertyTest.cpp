// Properties a document sets on its nodes: the bitmap-font label's, and the
// base values of animated properties, which a sequence that does not animate
// them puts back.

#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "tests/engine/editor-support/builder/BuilderFixture.h"
#include "tests/support/ScratchFolder.h"

#include <functional>
#include <sstream>

using namespace ge;
using namespace ge::builder;
using namespace ge::test::builder;
using ge::test::ScratchFolder;

namespace {

// Joins the parts into one text with a space after each, so shown(10, 20, 30) gives "10 20 30 ".
// Actual and expected values both go through it, which lets rows of different types compare as
// plain strings. Callers cast byte-sized values to int first, because a stream would print them as
// characters.
template <class... Parts>
std::string shown(const Parts&... parts)
{
    std::ostringstream out;
    ((out << parts << ' '), ...);
    return out.str();
}

} // namespace

class BuilderProperties : public BuilderFixture {};

TEST_F(BuilderProperties, BitmapFontLabelTakesEachOfItsProperties)
{
    ScratchFolder folder("builder-font");
    // The 16 x 8 image holds two 8 x 8 cells side by side, which the char lines below give to ids
    // 65 (A) and 66 (B).
    writeImage(folder.file("cells.png"), Color4B(255, 255, 255, 255), 16, 8);
    const std::string font =
        folder.write("cells.fnt", "info face=\"c\" size=8\ncommon lineHeight=8\npage id=0 file=\"cells.png\"\n"
                                  "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n"
                                  "char id=66 x=8 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n");
    // A row is a property for the document, a getter that turns the label's state into text, and
    // the text it must give.
    const struct {
        Property property;
        std::function<std::string(Label*)> value;
        std::string expected;
    } cases[] = {
        {color3("color", 10, 20, 30),
         [](Label* l) { return shown(int(l->getColor().r), int(l->getColor().g), int(l->getColor().b)); },
         shown(10, 20, 30)},
        {byteProperty("opacity", 77), [](Label* l) { return shown(int(l->getOpacity())); }, shown(77)},
        {blend("blendFunc", 1, 0x0303), [](Label* l) { return shown(l->getBlendFunc().src, l->getBlendFunc().dst); },
         shown(1, 0x0303)},
        {text(kText, "string", "BA"), [](Label* l) { return l->getString(); }, "BA"},
        {text(kBitmapFontFile, "fntFile", "cells.fnt"), [](Label* l) { return l->getBMFontFilePath(); }, font},
    };
    // Document file names are read below the root path.
    reader()->setBuilderRootPath(folder.path() + "/");
    for (const auto& c : cases) {
        Document d;
        // The label carries just the property under test, so a row can't pass because of what
        // another row set.
        d.root = node("GELabelBMFont", {c.property});
        auto* label = dynamic_cast<Label*>(read(d));
        ASSERT_NE(label, nullptr) << c.property.name;
        EXPECT_EQ(c.value(label), c.expected) << c.property.name;
    }

    // Font and text together lay out the glyphs of the font.
    Document both;
    both.root = node("GELabelBMFont", {text(kBitmapFontFile, "fntFile", "cells.fnt"), text(kText, "string", "ABA")});
    auto* label = dynamic_cast<Label*>(read(both));
    ASSERT_NE(label, nullptr);
    // ABA is three glyphs with an xadvance of 8, so 3 x 8 = 24 wide, and one line of lineHeight 8
    // high.
    EXPECT_EQ(label->getContentSize(), Size(24, 8));
}

TEST_F(BuilderProperties, AnimatedPropertiesReturnToTheirBaseValue)
{
    // The test owns this reference and gives it back at the end. The two frames go into the cache
    // by hand, since the test writes no sheet.plist to load them from.
    auto* texture = new Texture2D();
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    frames->addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 4, 4)), "base.png");
    frames->addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(4, 0, 4, 4)), "moved.png");
    // Compares pointers with the cached frames, so an equal frame that isn't the cached object
    // gives "other". The cast demands a Sprite, which the documents below provide.
    const auto frameName = [frames](Node* n) {
        SpriteFrame* frame = static_cast<Sprite*>(n)->getSpriteFrame();
        return frame == frames->getSpriteFrameByName("base.png")    ? std::string("base")
               : frame == frames->getSpriteFrameByName("moved.png") ? std::string("moved")
                                                                    : std::string("other");
    };

    // Sequence "move" takes the property to another value; "rest" animates
    // nothing, so it must restore what the document set.
    const struct {
        Property base;
        int type;
        // Value of the single keyframe that "move" has at time 0; the type must fit how this value
        // is encoded.
        Write moved;
        std::function<std::string(Node*)> value;
        std::string baseText, movedText;
    } cases[] = {
        {position(10, 20), kPosition, pairValue(50, 60),
         [](Node* n) { return shown(n->getPositionX(), n->getPositionY()); }, shown(10, 20), shown(50, 60)},
        {scale(2, 3), kScale, pairValue(4, 5), [](Node* n) { return shown(n->getScaleX(), n->getScaleY()); },
         shown(2, 3), shown(4, 5)},
        {number(kDegrees, "rotation", 30), kDegrees, floatValue(90), [](Node* n) { return shown(n->getRotation()); },
         shown(30), shown(90)},
        {byteProperty("opacity", 200), kByte, byteValue(50), [](Node* n) { return shown(int(n->getOpacity())); },
         shown(200), shown(50)},
        {color3("color", 10, 20, 30), kColor3, colorValue(200, 100, 0),
         [](Node* n) { return shown(int(n->getColor().r), int(n->getColor().g), int(n->getColor().b)); },
         shown(10, 20, 30), shown(200, 100, 0)},
        {flag("visible", true), kBool, byteValue(0), [](Node* n) { return shown(n->isVisible()); }, shown(true),
         shown(false)},
        {spriteFrame("displayFrame", "sheet.plist", "base.png"), kSpriteFrame, frameValue("sheet.plist", "moved.png"),
         frameName, "base", "moved"},
    };
    for (const auto& c : cases) {
        Document d;
        d.sequences = {sequence("move", 0, 1), sequence("rest", 1, 1)};
        // 0 is the id of "move", so reading the document already starts that sequence.
        d.autoPlay = 0;
        NodeRecord sprite = node("GESprite", {c.base});
        // The index 0 is again the id of "move". The animation takes its name from the base
        // property, so both act on the same one.
        sprite.animations[0] = {AnimatedProperty{c.base.name, c.type, {{0, c.moved}}}};
        d.root = node("GENode", {}, {sprite});
        ASSERT_NE(read(d), nullptr) << c.base.name;
        Node* child = _root->getChildren().at(0);
        step(0.1f);
        EXPECT_EQ(c.value(child), c.movedText) << c.base.name;
        // "rest" has no entry in the sprite's animations. The base value must therefore come back
        // from what the reader noted while it read the document, not from a keyframe.
        managerOf(_root)->runAnimationsForSequenceNamed("rest");
        step(0.1f);
        EXPECT_EQ(c.value(child), c.baseText) << c.base.name;
    }
    // The cache is a singleton that outlives the test, so the names are taken out again before
    // another test can find them.
    frames->removeSpriteFrameByName("base.png");
    frames->removeSpriteFrameByName("moved.png");
    texture->release();
}
