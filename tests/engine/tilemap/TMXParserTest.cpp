/*
 * Feeds map text, mostly built in memory, to TMXMapInfo and checks the parsed layers, tilesets,
 * properties and object groups without making any nodes. Two helpers supply the frame: a 3 x 2 map
 * of 32 pixel tiles, and a layer that is 3 x 2 by default and so expects six gids. The tests move
 * from the tile data encodings and the attribute rules to tilesets read from other files, and end
 * with input that is damaged or has absurd sizes, where a map may load with no tiles.
 */
#include "tests/engine/text/TextTestSupport.h"

#include "engine/tilemap/TMXXMLParser.h"

#include <string>

namespace ge {
namespace test {

namespace {

// The attributes are added to the opening tag after the fixed ones. The height of 2 * 32 = 64
// pixels matters to the object tests, since object positions are turned upside down against it.
std::string map(const std::string& body, const std::string& attributes = "")
{
    return "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" width=\"3\" height=\"2\" "
           "tilewidth=\"32\" tileheight=\"32\" " +
           attributes + ">\n" + body + "</map>\n";
}

std::string layer(const std::string& data, const std::string& name = "ground", int w = 3, int h = 2)
{
    return "<layer name=\"" + name + "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\">\n" +
           data + "</layer>\n";
}

// Six values fill one default layer. Among them are a horizontal and a diagonal flip bit and an
// empty cell, so an encoding that loses high bits or skips zeros would not match.
const std::vector<std::uint32_t> kGids = {1, 2, 3 | GID_FLIP_HORIZONTAL, 4 | GID_FLIP_DIAGONAL, 0, 6};

class TMXParserTest : public ::testing::Test {
protected:
    // The returned pointer is dropped; the call is made so that the director exists before a test
    // starts parsing.
    void SetUp() override { Director::getInstance(); }
    void TearDown() override { drainPool(); }
};

} // namespace

TEST_F(TMXParserTest, EveryEncodingGivesTheSameGidsWithFlipBits)
{
    const std::string raw = gidBytes(kGids);
    // All entries spell the same six gids. The window bits select the wrapper zlib writes, 15 for
    // a zlib stream and 31, which is 15 + 16, for gzip. Line breaks and spaces around the text
    // must be ignored. In the element form a tile without a gid counts as 0, and the seventh tile
    // is dropped because the layer has only six cells.
    const std::string encodings[] = {
        "<data encoding=\"base64\">\n   " + base64(raw) + "\n  </data>\n",
        "<data encoding=\"base64\" compression=\"zlib\">" + base64(deflated(raw, 15)) + "</data>\n",
        "<data encoding=\"base64\" compression=\"gzip\">" + base64(deflated(raw, 31)) + "</data>\n",
        "<data encoding=\"csv\">\n1,2," + std::to_string(3u | GID_FLIP_HORIZONTAL) + ",\n" +
            std::to_string(4u | GID_FLIP_DIAGONAL) + ",0,6\n  </data>\n",
        "<data>\n<tile gid=\"1\"/><tile gid=\"2\"/><tile gid=\"" + std::to_string(3u | GID_FLIP_HORIZONTAL) +
            "\"/><tile gid=\"" + std::to_string(4u | GID_FLIP_DIAGONAL) +
            "\"/><tile/><tile gid=\"6\"/><tile gid=\"9\"/></data>\n",
    };
    // Numbers the seeds, so the five maps are kept under separate names, encoding0 to encoding4.
    int seed = 0;
    for (const std::string& data : encodings) {
        keepAsFuzzSeedIn("tmx", "encoding" + std::to_string(seed++), map(layer(data)));
        TMXMapInfo* info = TMXMapInfo::createWithXML(map(layer(data)), "res");
        ASSERT_NE(info, nullptr) << data;
        ASSERT_EQ(info->getLayers().size(), 1u);
        // The flip bits stay in the stored values. The parser does not split them off, so the
        // comparison is with the full 32-bit numbers.
        EXPECT_EQ(info->getLayers().at(0)->tiles, kGids) << data;
    }
}

TEST_F(TMXParserTest, EachLayerReadsItsOwnEncoding)
{
    // The order of the layers matters: the third has no encoding attribute and comes after base64
    // and csv, so an encoding carried over from an earlier layer would misread its tile elements.
    const std::string raw = gidBytes(kGids);
    const std::string xml =
        map(layer("<data encoding=\"base64\">" + base64(raw) + "</data>\n", "a") +
            layer("<data encoding=\"csv\">7,7,7,7,7,7</data>\n", "b") + layer("<data><tile gid=\"5\"/></data>\n", "c"));
    TMXMapInfo* info = TMXMapInfo::createWithXML(xml, "");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getLayers().size(), 3u);
    EXPECT_EQ(info->getLayers().at(0)->tiles, kGids);
    EXPECT_EQ(info->getLayers().at(1)->tiles, std::vector<std::uint32_t>(6, 7));
    // A single tile element fills the first cell, and the other five are padded with 0.
    EXPECT_EQ(info->getLayers().at(2)->tiles, (std::vector<std::uint32_t>{5, 0, 0, 0, 0, 0}));
}

TEST_F(TMXParserTest, MapLayerTilesetAndObjectAttributes)
{
    // Names are repeated on purpose, since the two places settle duplicates differently: for the
    // map's own properties the first value stays, while inside an object the last one wins.
    const std::string xml =
        map("<properties><property name=\"p\" value=\"first\"/><property name=\"p\" value=\"second\"/></properties>\n"
            "<tileset firstgid=\"-4\" name=\"set\" tilewidth=\"32\" tileheight=\"32\" spacing=\"2\" margin=\"1\">\n"
            " <tileoffset x=\"3\" y=\"-5\"/>\n"
            " <image source=\"tiles.png\" width=\"100\" height=\"100\"/>\n"
            " <tile id=\"3\"><properties><property name=\"kind\" value=\"water\"/></properties></tile>\n"
            "</tileset>\n" +
                layer("<properties><property name=\"lp\" value=\"1\"/></properties><data encoding=\"csv\">1,1,1,1,1,1"
                      "</data>\n") +
                "<layer name=\"hidden\" width=\"1\" height=\"1\" visible=\"0\" opacity=\"0.5\" x=\"2\" y=\"3\"/>\n"
                "<layer name=\"shown\" width=\"1\" height=\"1\" visible=\"no\"/>\n"
                "<objectgroup name=\"things\" x=\"1\" y=\"0\">\n"
                " <properties><property name=\"gp\" value=\"g\"/></properties>\n"
                " <object name=\"door\" type=\"exit\" x=\"10\" y=\"16\" width=\"8\" height=\"16\">\n"
                "  <properties><property name=\"o\" value=\"1\"/><property name=\"o\" value=\"2\"/></properties>\n"
                " </object>\n"
                " <object name=\"fence\" x=\"0\" y=\"0\"><polyline points=\"0,0 5,-2 7,9\"/></object>\n"
                " <object name=\"pond\" x=\"0\" y=\"0\"><polygon points=\"1,2 3,4\"/></object>\n"
                "</objectgroup>\n",
            "staggeraxis=\"x\" staggerindex=\"odd\" hexsidelength=\"7.9\"");
    keepAsFuzzSeedIn("tmx", "attributes", xml);
    TMXMapInfo* info = TMXMapInfo::createWithXML(xml, "maps");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getOrientation(), ORIENTATION_ORTHOGONAL);
    EXPECT_EQ(info->getStaggerAxis(), STAGGER_AXIS_X);
    EXPECT_EQ(info->getStaggerIndex(), STAGGER_INDEX_ODD);
    // The fraction is cut off and not rounded, so 7.9 becomes 7.
    EXPECT_EQ(info->getHexSideLength(), 7);
    EXPECT_TRUE(info->getMapSize().equals(Size(3, 2)));
    EXPECT_EQ(info->getProperties()["p"].asString(), "first");

    ASSERT_EQ(info->getTilesets().size(), 1u);
    TMXTilesetInfo* set = info->getTilesets().at(0);
    EXPECT_EQ(set->firstGid, 0); // negative first gids become 0
    EXPECT_EQ(set->spacing, 2);
    EXPECT_EQ(set->margin, 1);
    EXPECT_EQ(set->tileOffset, Vec2(3, -5));
    // The image path is the resource folder passed to the loader joined to the source as written
    // in the tileset.
    EXPECT_EQ(set->imagePath, "maps/tiles.png");
    // The key is a gid, made from the first gid and the tile id. With the first gid raised from -4
    // to 0, id 3 gives 0 + 3 = 3.
    EXPECT_EQ(info->getTileProperties()[3].asValueMap().at("kind").asString(), "water");

    ASSERT_EQ(info->getLayers().size(), 3u);
    EXPECT_EQ(info->getLayers().at(0)->properties["lp"].asString(), "1");
    TMXLayerInfo* hidden = info->getLayers().at(1);
    EXPECT_FALSE(hidden->visible);
    // Opacity is scaled to a byte and cut: 0.5 * 255 = 127.5 becomes 127. The next layer names no
    // opacity and gets 255.
    EXPECT_EQ(hidden->opacity, 127);
    EXPECT_EQ(hidden->offset, Vec2(2, 3));
    // The value "no" does not hide a layer, unlike the "0" used on the layer before.
    EXPECT_TRUE(info->getLayers().at(2)->visible);
    EXPECT_EQ(info->getLayers().at(2)->opacity, 255);

    ASSERT_EQ(info->getObjectGroups().size(), 1u);
    TMXObjectGroup* group = info->getObjectGroups().at(0);
    // The group offset is given in tiles and kept in pixels, so 1 tile of 32 makes 32. It is added
    // to the objects inside the group.
    EXPECT_EQ(group->getPositionOffset(), Vec2(32, 0));
    EXPECT_EQ(group->getProperty("gp").asString(), "g");
    const ValueMap door = group->getObject("door");
    // The group offset gives x = 10 + 32 = 42. The file measures y downward from the top, so it is
    // turned around with the map's height and the object's own: 64 - 16 - 16 = 16 * 2 = 32.
    EXPECT_FLOAT_EQ(door.at("x").asFloat(), 42);
    EXPECT_FLOAT_EQ(door.at("y").asFloat(), 2 * 32 - 16 - 16);
    EXPECT_FLOAT_EQ(door.at("width").asFloat(), 8);
    EXPECT_EQ(door.at("type").asString(), "exit");
    EXPECT_EQ(door.at("o").asString(), "2");
    const ValueMap fence = group->getObject("fence");
    const ValueVector& line = fence.at("polylinePoints").asValueVector();
    ASSERT_EQ(line.size(), 3u);
    // The group offset is applied to line points as well, 5 + 32 = 37, but their y is not turned
    // around: -2 + 0 stays -2.
    EXPECT_EQ(line[1].asValueMap().at("x").asInt(), 37);
    EXPECT_EQ(line[1].asValueMap().at("y").asInt(), -2);
    EXPECT_EQ(group->getObject("pond").at("points").asValueVector().size(), 2u);
    // Looking up an unknown name gives an empty map, not an error.
    EXPECT_TRUE(group->getObject("nobody").empty());
}

TEST_F(TMXParserTest, RectForGidFollowsSpacingAndMargin)
{
    TMXTilesetInfo set;
    set.firstGid = 1;
    set.tileSize = Size(32, 32);
    set.spacing = 2;
    set.margin = 1;
    set.imageSize = Size(137, 100);
    // (137 - 1 + 2) / 34 = 4 tiles a row.
    EXPECT_TRUE(set.getRectForGID(1).equals(Rect(1, 1, 32, 32)));
    // Gid 6 is the sixth tile, index 5, which with four a row is column 1, row 1. Each step is 32
    // + 2 = 34 after the margin of 1, giving 1 + 34 = 35 both ways. The flip bit has to be masked
    // off first, or the index would be huge.
    EXPECT_TRUE(set.getRectForGID(6 | GID_FLIP_VERTICAL).equals(Rect(35, 35, 32, 32)));
    set.imageSize = Size();
    // A width of -2 plus the spacing of 2 makes the column step 0, the divisor used to count tiles
    // in a row. Only the call's return matters here, so the rectangle is not looked at.
    set.tileSize = Size(-2, 0); // no division by zero, no crash
    set.getRectForGID(3);
}

TEST_F(TMXParserTest, ExternalTilesetsKeepTheAnnouncedFirstGidAndStayInTheFolder)
{
    const std::string dir = freshFolder("tmx");
    // The file claims first gid 99 while the map announces 5. The map's number must win, since the
    // gids in its layers are counted from there.
    writeFile(dir + "set.tsx", "<?xml version=\"1.0\"?><tileset firstgid=\"99\" name=\"ext\" tilewidth=\"16\" "
                               "tileheight=\"16\"><image source=\"ext.png\"/></tileset>");
    // This tileset names itself as its source, so reading it only ends if the parser limits how
    // deep files may nest.
    writeFile(dir + "loop.tsx", "<?xml version=\"1.0\"?><tileset source=\"loop.tsx\" firstgid=\"1\"/>");
    writeFile(dir + "m.tmx", map("<tileset firstgid=\"5\" source=\"set.tsx\"/>\n"
                                 "<tileset firstgid=\"7\" name=\"inline\" tilewidth=\"8\" tileheight=\"8\"/>\n"
                                 "<tileset firstgid=\"9\" source=\"loop.tsx\"/>\n"
                                 "<tileset firstgid=\"11\" source=\"../outside.tsx\"/>\n"
                                 "<tileset firstgid=\"13\" source=\"/etc/passwd\"/>\n"));
    TMXMapInfo* info = TMXMapInfo::create(dir + "m.tmx");
    ASSERT_NE(info, nullptr);
    // Asserted before any element is read, because the checks below index the list.
    ASSERT_GE(info->getTilesets().size(), 2u);
    EXPECT_EQ(info->getTilesets().at(0)->name, "ext");
    EXPECT_EQ(info->getTilesets().at(0)->firstGid, 5);
    // The image of an external tileset is looked up beside the files in the test folder, not by
    // its bare name.
    EXPECT_EQ(info->getTilesets().at(0)->imagePath, dir + "ext.png");
    EXPECT_EQ(info->getTilesets().at(1)->firstGid, 7);
    // The name kept is that of the last external file accepted. The two refused paths that follow
    // in the map do not replace it.
    EXPECT_EQ(info->getExternalTilesetFileName(), "loop.tsx");
    // The self-including tileset stops at the nesting limit; the others are refused.
    EXPECT_EQ(info->getTilesets().size(), 2u);
}

TEST_F(TMXParserTest, HostileMapsAreReadSafely)
{
    struct Case {
        const char* what;
        std::string xml;
        bool loads;
        std::size_t tiles; // of the first layer
    };
    // One MiB of zeros packs into very little gzip data, while the layer has room for just 6 * 4 =
    // 24 bytes. Inflating has to be bounded by the layer's size and not by what the stream yields.
    const std::string bomb = deflated(std::string(1 << 20, '\0'), 31);
    // Text that is not a complete document gives no map. Tile data that is merely short or long is
    // fitted to the layer's six cells, whereas a stream that cannot be unpacked, or a size that is
    // negative, not finite or as large as 2^20 * 2^20 = 2^40 cells, leaves the layer with no tiles
    // while the map still loads.
    const Case cases[] = {
        {"empty text", "", false, 0},
        {"malformed XML", "<map><layer>", false, 0},
        {"short base64 data is padded", map(layer("<data encoding=\"base64\">" + base64(gidBytes({1, 2})) + "</data>")),
         true, 6},
        {"long csv data is cut", map(layer("<data encoding=\"csv\">1,2,3,4,5,6,7,8,9</data>")), true, 6},
        {"inflating past the layer's size",
         map(layer("<data encoding=\"base64\" compression=\"gzip\">" + base64(bomb) + "</data>")), true, 0},
        {"broken zlib stream", map(layer("<data encoding=\"base64\" compression=\"zlib\">AAAA</data>")), true, 0},
        {"huge layer", map(layer("<data encoding=\"csv\">1</data>", "big", 1 << 20, 1 << 20)), true, 0},
        {"negative layer", map(layer("<data>\n<tile gid=\"1\"/></data>", "neg", -3, 2)), true, 0},
        {"huge width and no height", map("<layer name=\"w\" width=\"3e25\"><data encoding=\"csv\">1</data></layer>"),
         true, 0},
        {"NaN sizes", map("<layer name=\"n\" width=\"nan\" height=\"inf\"><data encoding=\"csv\">1</data></layer>"),
         true, 0},
        {"tiles outside any layer", map("<tile gid=\"4\"/><data encoding=\"csv\">1</data>"), true, 0},
        {"image and tile before a tileset", map("<image source=\"a.png\"/><tile id=\"1\"/><tileoffset x=\"1\"/>"), true,
         0},
        {"objects outside a group", map("<object x=\"1\"/><polygon points=\"1,1\"/><property name=\"a\"/>"), true, 0},
        {"huge object offsets",
         map("<objectgroup x=\"1e30\" y=\"-1e30\"><object/><polyline points=\"1,1 ,\"/>"
             "</objectgroup>"),
         true, 0},
        {"huge opacity", map("<layer name=\"o\" width=\"1\" height=\"1\" opacity=\"1e20\"/>"), true, 0},
    };
    for (const Case& c : cases) {
        TMXMapInfo* info = TMXMapInfo::createWithXML(c.xml, "");
        EXPECT_EQ(info != nullptr, c.loads) << c.what;
        // Some maps load without a layer, such as the one with tiles outside of any layer. Their
        // tile count is then not compared, and reaching this point is the result.
        if (info && !info->getLayers().empty()) {
            EXPECT_EQ(info->getLayers().at(0)->tiles.size(), c.tiles) << c.what;
        }
    }
}

} // namespace test
} // namespace ge
