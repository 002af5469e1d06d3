#include "TextTestSupport.h"

#include "engine/foundation/FileUtils.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/scene/MenuItem.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFNT.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"
#include "engine/text/LabelWrappers.h"
#include "engine/tilemap/TileMapAtlas.h"
#include "tests/engine/renderer/RendererFixture.h"
#include "tests/support/LoadAudit.h"

#include <limits>

namespace ge {
namespace test {

namespace {

// A TGA image: type 2 with 24-bit pixels given as RGB rows from the bottom,
// or type 3 with 8-bit grey.
std::string tga(int width, int height, const std::vector<Color3B>& pixels, int depth = 24)
{
    std::string out(18, '\0');
    out[2] = static_cast<char>(depth == 24 ? 2 : 3);
    out[12] = static_cast<char>(width & 0xFF);
    out[13] = static_cast<char>(width >> 8);
    out[14] = static_cast<char>(height & 0xFF);
    out[15] = static_cast<char>(height >> 8);
    out[16] = static_cast<char>(depth);
    for (const Color3B& p : pixels) {
        if (depth == 24) {
            out += static_cast<char>(p.b);
            out += static_cast<char>(p.g);
        }
        out += static_cast<char>(p.r);
    }
    return out;
}

class AtlasLabelsTest : public RendererFixture {
protected:
    void TearDown() override
    {
        drainPool();
        FontAtlasCache::purgeCachedData();
        FontFNT::purgeCachedData();
        drainPool();
        RendererFixture::TearDown();
    }
    void draw(Node* node)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit(renderer, Mat4::IDENTITY, Node::TransformDirtyFlag);
        renderer->render();
    }
    // Four 8 x 8 cells in a row: red, green, blue, white.
    std::string cells()
    {
        const std::string dir = freshFolder("atlas-labels");
        const Color4B colours[] = {Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255), Color4B(0, 0, 255, 255),
                                   Color4B(255, 255, 255, 255)};
        std::vector<Color4B> pixels(32 * 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x)
                pixels[y * 32 + x] = colours[x / 8];
        writePng(dir + "cells.png", 32, 8, pixels);
        return dir;
    }
};

} // namespace

TEST_F(AtlasLabelsTest, CharacterMapLabelDrawsOneCellPerByte)
{
    const std::string dir = cells();
    LabelAtlas* label = LabelAtlas::create("2013", dir + "cells.png", 8, 8, '0');
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize().width, 32);
    EXPECT_EQ(label->getContentSize().height, 8);
    draw(label);
    EXPECT_GT(pixelAt(4, 4).b, 200);
    EXPECT_GT(pixelAt(12, 4).r, 200);
    EXPECT_LT(pixelAt(12, 4).g, 40);
    EXPECT_GT(pixelAt(20, 4).g, 200);
    EXPECT_GT(pixelAt(28, 4).r + pixelAt(28, 4).g + pixelAt(28, 4).b, 700);
    // A shorter string draws only its own cells.
    label->setString("1");
    draw(label);
    EXPECT_GT(pixelAt(4, 4).g, 200);
    EXPECT_EQ(pixelAt(12, 4).r, 0);
    // A byte below the first character wraps within 8 bits.
    label->setString("/");
    EXPECT_EQ(label->getQuadsToDraw(), 1);

    // The description file: a 16-pixel cell at scale factor 1 stays 16.
    ValueMap plist;
    plist["textureFilename"] = Value("cells.png");
    plist["itemWidth"] = Value(8);
    plist["itemHeight"] = Value(8);
    plist["firstChar"] = Value(65);
    FileUtils::getInstance()->writeValueMapToFile(plist, dir + "cells.plist");
    LabelAtlas* fromPlist = LabelAtlas::create("AB", dir + "cells.plist");
    ASSERT_NE(fromPlist, nullptr);
    EXPECT_EQ(fromPlist->getContentSize().width, 16);
    plist["textureFilename"] = Value("../cells.png");
    FileUtils::getInstance()->writeValueMapToFile(plist, dir + "outside.plist");
    EXPECT_EQ(LabelAtlas::create("AB", dir + "outside.plist"), nullptr);
    EXPECT_EQ(LabelAtlas::create("AB", dir + "missing.png", 8, 8, 65), nullptr);

    // Made without a texture, it ignores strings instead of crashing.
    LabelAtlas* empty = LabelAtlas::create();
    empty->setString("123");
    EXPECT_EQ(empty->getString(), "");
}

// Any int first character is taken: the cells' codes wrap at 16 bits for a
// character map font and the bytes at 8 bits for a label atlas, so a first
// character at either end of int gives the letters its low bits give.
TEST_F(AtlasLabelsTest, FirstCharactersAtTheEndsOfIntWrapLikeTheirLowBits)
{
    const std::string dir = cells();
    const int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
    for (const int first : {top, -1, bottom + 0xFFFF}) {
        SCOPED_TRACE(first);
        Label* label = Label::createWithCharMap(dir + "cells.png", 8, 8, first);
        ASSERT_NE(label, nullptr);
        FontAtlas* atlas = label->getFontAtlas();
        ASSERT_NE(atlas, nullptr);
        const char16_t codes[] = {0xFFFF, 0x0000, 0x0001, 0x0002};
        for (int cell = 0; cell < 4; ++cell) {
            const LetterDefinition* letter = atlas->letterDefinition(codes[cell]);
            ASSERT_NE(letter, nullptr) << cell;
            EXPECT_EQ(letter->u, 8.0f * cell);
        }
        EXPECT_EQ(atlas->letterDefinition(0x0003), nullptr);
    }

    const auto texCoords = [](LabelAtlas* label) {
        std::vector<float> out;
        const V3F_C4B_T2F_Quad* quads = label->getTextureAtlas()->getQuads();
        for (std::int64_t i = 0; i < label->getQuadsToDraw(); ++i)
            out.insert(out.end(), {quads[i].tl.texCoords.x, quads[i].br.texCoords.x});
        return out;
    };
    LabelAtlas* plain = LabelAtlas::create("2013", dir + "cells.png", 8, 8, '0');
    ASSERT_NE(plain, nullptr);
    for (const int first : {bottom + '0', top - 255 + '0'}) {
        SCOPED_TRACE(first);
        LabelAtlas* label = LabelAtlas::create("2013", dir + "cells.png", 8, 8, first);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(texCoords(label), texCoords(plain));
    }
}

TEST_F(AtlasLabelsTest, TileMapAtlasCellsAndBounds)
{
    const std::string dir = cells();
    // Cells (0,0)=0, (1,0)=2, (0,1)=3, (1,1)=0, rows from the bottom.
    writeFile(dir + "map.tga", tga(2, 2, {Color3B(0, 0, 0), Color3B(2, 9, 8), Color3B(3, 0, 0), Color3B(0, 0, 0)}));
    TileMapAtlas* map = TileMapAtlas::create(dir + "cells.png", dir + "map.tga", 8, 8);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getItemCount(), 2);
    EXPECT_EQ(map->getContentSize().width, 16);
    EXPECT_EQ(map->getTileAt(Vec2(1, 0)), Color3B(2, 9, 8));
    draw(map);
    EXPECT_GT(pixelAt(12, 4).b, 200); // cell (1, 0): item 2
    EXPECT_GT(pixelAt(4, 12).r + pixelAt(4, 12).g + pixelAt(4, 12).b, 700); // cell (0, 1): item 3
    EXPECT_EQ(pixelAt(4, 4).r, 0);

    map->setTile(Color3B(1, 0, 0), Vec2(1, 0));
    draw(map);
    EXPECT_GT(pixelAt(12, 4).g, 200);
    map->setTile(Color3B(1, 0, 0), Vec2(0, 0)); // an empty cell stays empty
    EXPECT_EQ(map->getTileAt(Vec2(0, 0)), Color3B(0, 0, 0));
    // Outside the image: refused.
    map->setTile(Color3B(1, 0, 0), Vec2(5, 5));
    map->setTile(Color3B(1, 0, 0), Vec2(-1, 0));
    EXPECT_EQ(map->getTileAt(Vec2(2, 0)), Color3B(0, 0, 0));

    // Maps that are not 24-bit, or not there, are refused.
    writeFile(dir + "grey.tga", tga(2, 2, {Color3B(1, 0, 0), Color3B(1, 0, 0), Color3B(1, 0, 0), Color3B(1, 0, 0)}, 8));
    EXPECT_EQ(TileMapAtlas::create(dir + "cells.png", dir + "grey.tga", 8, 8), nullptr);
    EXPECT_EQ(TileMapAtlas::create(dir + "cells.png", dir + "none.tga", 8, 8), nullptr);
    writeFile(dir + "short.tga", tga(4, 4, {Color3B(1, 0, 0)}));
    EXPECT_EQ(TileMapAtlas::create(dir + "cells.png", dir + "short.tga", 8, 8), nullptr);
}

// A script may initialise a map atlas again: it reads the new map, and the
// one before goes (under the leak checker, a map kept for ever shows).
TEST_F(AtlasLabelsTest, TileMapAtlasInitialisedAgainReadsOnlyItsNewMap)
{
    const std::string dir = cells();
    writeFile(dir + "first.tga", tga(2, 2, {Color3B(1, 0, 0), Color3B(0, 0, 0), Color3B(0, 0, 0), Color3B(0, 0, 0)}));
    writeFile(dir + "second.tga", tga(3, 1, {Color3B(2, 0, 0), Color3B(3, 0, 0), Color3B(1, 0, 0)}));
    TileMapAtlas* map = TileMapAtlas::create(dir + "cells.png", dir + "first.tga", 8, 8);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->initWithTileFile(dir + "cells.png", dir + "second.tga", 8, 8));
    EXPECT_EQ(map->getItemCount(), 3);
    EXPECT_EQ(map->getTileAt(Vec2(2, 0)), Color3B(1, 0, 0));
    EXPECT_FALSE(map->initWithTileFile(dir + "cells.png", dir + "none.tga", 8, 8));
}

TEST_F(AtlasLabelsTest, WrapperLabels)
{
    const std::string dir = cells();
    writeFile(dir + "cells.fnt", "info face=\"c\" size=8\ncommon lineHeight=8\npage id=0 file=\"cells.png\"\n"
                                 "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n"
                                 "char id=66 x=8 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n"
                                 "char id=67 x=16 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n");
    LabelBMFont* bm = LabelBMFont::create("ABC", dir + "cells.fnt");
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->getContentSize().width, 24);
    EXPECT_EQ(bm->getChildByTag(2), bm->getLetter(2)); // the third letter
    bm->setColor(Color3B(10, 20, 30));
    EXPECT_EQ(bm->getColor(), Color3B(255, 255, 255));
    EXPECT_EQ(bm->getLabel()->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(LabelBMFont::create("x", dir + "none.fnt"), nullptr);

    LabelTTF* ttf = LabelTTF::create("Hi", "Helvetica", 20);
    ASSERT_NE(ttf, nullptr);
    EXPECT_GT(ttf->getContentSize().width, 10);
    ttf->enableStroke(Color3B(255, 0, 0), 2);
    ttf->enableShadow(Size(2, -2), 0.5f, 0);
    // A blur no int holds (a script's) is clamped, not cast (UBSan).
    ttf->enableShadow(Size(2, -2), 0.5f, std::numeric_limits<float>::infinity());
    ttf->enableShadow(Size(2, -2), 0.5f, std::numeric_limits<float>::quiet_NaN());
    ttf->disableShadow();
    // The stroke outlives the shadow.
    EXPECT_EQ(ttf->getLabel()->getLabelEffectType(), Label::TextEffect::EFFECT_OUTLINE);
    EXPECT_FALSE(ttf->getLabel()->isShadowEnabled());
    ttf->setFlippedX(true);
    EXPECT_FLOAT_EQ(ttf->getLabel()->getScaleX(), -1);
    ttf->setFontFillColor(Color3B(0, 255, 0));
    EXPECT_EQ(ttf->getLabel()->getTextColor(), Color4B(0, 255, 0, 255));
    EXPECT_EQ(ttf->getTextDefinition()._fontName, "Helvetica");
}

TEST_F(AtlasLabelsTest, WrapperLabelsOutliveTheirChildrenBeingCleared)
{
    LabelTTF* ttf = LabelTTF::create("Hi", "Helvetica", 20);
    ASSERT_NE(ttf, nullptr);
    ttf->retain();
    drainPool(); // the inner label lives in the wrapper only
    ttf->removeAllChildren(); // as a script clearing any node would
    drainPool();
    ttf->setString("Still here");
    EXPECT_EQ(ttf->getString(), "Still here");
    ttf->release();
}

} // namespace test
} // namespace ge

namespace ge {
namespace test {

TEST_F(AtlasLabelsTest, MenuFontItemsGetTheirLabelsFromThisSubsystem)
{
    MenuItemFont* item = MenuItemFont::create("Play");
    ASSERT_NE(item, nullptr);
    auto* label = dynamic_cast<Label*>(item->getLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "Play");
    EXPECT_EQ(label->getLabelKind(), Label::LabelKind::PLATFORM_TEXT);
    EXPECT_GT(item->getContentSize().width, 0);
    const std::string dir = cells();
    MenuItemAtlasFont* digits = MenuItemAtlasFont::create("01", dir + "cells.png", 8, 8, '0');
    ASSERT_NE(digits, nullptr);
    EXPECT_NE(dynamic_cast<LabelAtlas*>(digits->getLabel()), nullptr);
    EXPECT_EQ(digits->getContentSize().width, 16);
}

} // namespace test
} // namespace ge
