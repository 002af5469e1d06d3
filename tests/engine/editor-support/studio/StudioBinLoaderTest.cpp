/*
 * Builds small binary JSON images with BinaryJsonWriter, loads them through StudioBinLoader and
 * checks the tree that comes back, then does a like check of JsonValueHelper on a parsed rapidjson
 * document. The document() helper assembles one fixed tree, which the loader tests use as it
 * stands, compress, or damage at chosen byte offsets. Damage to the header or the body makes the
 * load itself fail, while a bad offset inside a node passes the load and shows up as null or an
 * empty text when that node is read. Nodes need their loader for lookups, so the loader has to
 * outlive them.
 */
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "tests/engine/editor-support/studio/BinaryJsonWriter.h"
#include "tests/support/FuzzSeeds.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstring>
#include <functional>
#include <string>

using namespace ge::studio;
using ge::test::BinaryJsonWriter;

namespace {

// {"name": "hero", "visible": false, "count": 3, "tag": null-as-text,
//  "missing": number text "null", "items": [{"id": "a"}, 7]}
BinaryJsonWriter document(const std::string& visibleText = "0")
{
    BinaryJsonWriter w;
    // The letter before an attribute's name sets how its text is read: S gives a string, P a
    // boolean, T a number and R an array. The attribute's place in this list is the index that the
    // member nodes below refer to.
    const int root = w.object(
        "root", {{'S', "name"}, {'P', "visible"}, {'T', "count"}, {'S', "tag"}, {'T', "missing"}, {'R', "items"}});
    const int item = w.object("item", {{'S', "id"}});
    using Node = BinaryJsonWriter::Node;
    // A node takes 16 bytes: object index, attribute index, child count, value text offset and
    // child offset. The child offset stays 0 for now, because the children are not yet written and
    // their place is unknown.
    const std::uint32_t rootAt = w.nodes({Node{std::int16_t(root), -1, 6, w.text(""), 0}});
    const std::uint32_t members = w.nodes({
        Node{std::int16_t(root), 0, 0, w.text("hero"), 0},
        Node{std::int16_t(root), 1, 0, w.text(visibleText), 0},
        Node{std::int16_t(root), 2, 0, w.text("3"), 0},
        Node{std::int16_t(root), 3, 0, w.text("null"), 0},
        Node{std::int16_t(root), 4, 0, w.text("null"), 0},
        Node{std::int16_t(root), 5, 2, w.text(""), 0},
    });
    // The second element is a bare number with no object description (-1), so its third field
    // carries the type itself instead of a child count.
    const std::uint32_t elements = w.nodes({
        Node{std::int16_t(item), -1, 1, w.text(""), 0},
        Node{-1, 0, kBinaryNumber, w.text("7"), w.text("")},
    });
    const std::uint32_t itemMembers = w.nodes({Node{std::int16_t(item), 0, 0, w.text("a"), 0}});
    // nodes() returns byte offsets, so a later sibling is reached in steps of 16. The root lies at
    // 0 and its members at 16, which puts "items", the sixth member, at 16 + 5 * 16 = 96.
    w.nodeAt(rootAt).children = members;
    w.nodeAt(members + 5 * 16).children = elements;
    w.nodeAt(elements).children = itemMembers;
    return w;
}

bool load(StudioBinLoader& loader, const std::string& image)
{
    // The image is kept before the load is tried, so refused images become seeds as well as good
    // ones.
    ge::test::keepAsFuzzSeed("binary-json", image);
    return loader.loadBinaryBuffer(image.data(), image.size());
}

} // namespace

TEST(StudioBinLoader, ReadsTheTreePlainAndCompressed)
{
    // Both forms must give the same tree, so one set of expectations serves the two passes.
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const std::string image = document().image(compressed);
        StudioBinLoader loader;
        ASSERT_TRUE(load(loader, image));
        stExpBinNode* root = loader.getRootNode();
        EXPECT_EQ(root->getType(&loader), kBinaryObject);
        EXPECT_STREQ(root->getName(&loader), "root"); // empty value: the object's name
        ASSERT_EQ(root->getChildNum(), 6);
        stExpBinNode* members = root->getChildArray(&loader);
        ASSERT_NE(members, nullptr);

        const struct {
            const char* name;
            int type;
            const char* value;
        } expected[] = {{"name", kBinaryString, "hero"},
                        {"visible", kBinaryFalse, "0"},
                        {"count", kBinaryNumber, "3"},
                        {"tag", kBinaryString, ""},
                        {"missing", kBinaryNumber, "null"}};
        // "tag" and "missing" both hold the text "null": the string reads as blank, while the
        // number keeps the text as it is.
        for (int i = 0; i < 5; ++i) {
            EXPECT_STREQ(members[i].getName(&loader), expected[i].name);
            EXPECT_EQ(members[i].getType(&loader), expected[i].type) << expected[i].name;
            EXPECT_STREQ(members[i].getValue(&loader), expected[i].value) << expected[i].name;
        }
        EXPECT_STREQ(members[3].getValue(&loader), ""); // still blank on a second read

        // "items" is left out of the table above because an array is checked through its children:
        // an object with one member, then a plain number.
        EXPECT_EQ(members[5].getType(&loader), kBinaryArray);
        stExpBinNode* items = members[5].getChildArray(&loader);
        ASSERT_NE(items, nullptr);
        EXPECT_STREQ(items[0].getName(&loader), "item");
        EXPECT_STREQ(items[0].getChildArray(&loader)[0].getValue(&loader), "a");
        EXPECT_EQ(items[1].getType(&loader), kBinaryNumber);
        EXPECT_STREQ(items[1].getValue(&loader), "7");
    }
}

TEST(StudioBinLoader, BooleanTextsAndASecondLoad)
{
    // "0" is the one text here that reads as false; even an empty text counts as true.
    for (const auto& [text, type] : {std::pair<const char*, int>{"0", kBinaryFalse},
                                     {"1", kBinaryTrue},
                                     {"true", kBinaryTrue},
                                     {"", kBinaryTrue}}) {
        StudioBinLoader loader;
        // The image is a temporary that is gone after this statement, yet the nodes are read on
        // the next line, so the loader may not lean on the caller's buffer.
        ASSERT_TRUE(load(loader, document(text).image(false)));
        EXPECT_EQ(loader.getRootNode()->getChildArray(&loader)[1].getType(&loader), type) << text;
    }
    StudioBinLoader loader;
    ASSERT_TRUE(load(loader, document().image(false)));
    stExpBinNode* first = loader.getRootNode();
    const std::string other = document("1").image(true);
    // A loader that already holds a tree reports success for a second image but keeps its first
    // root, so pointers handed out earlier stay good.
    EXPECT_TRUE(loader.loadBinaryBuffer(other.data(), other.size()));
    EXPECT_EQ(loader.getRootNode(), first);
}

TEST(StudioBinLoader, MalformedImagesAreRefused)
{
    const std::string good = document().image(false);
    const std::string zipped = document().image(true);
    // Takes the image by value, so a case patches its own copy and the good image stays whole for
    // the next one.
    auto withField = [](std::string image, std::size_t offset, std::uint32_t value) {
        std::memcpy(&image[offset], &value, 4);
        return image;
    };
    // The header is 88 bytes long. The patched fields are the body size at 64, the compressed size
    // at 68, and the attribute, node and string areas at 76, 80 and 84; offset 92 falls four bytes
    // into the compressed body. For "inflates short of its size", good.size() - 88 is the true
    // body size, and the 10 added bytes are never produced by inflating.
    const struct {
        const char* name;
        std::string image;
    } cases[] = {
        {"shorter than the header", good.substr(0, 40)},
        {"empty body", withField(good, 64, 0)},
        {"body larger than the limit", withField(good, 64, StudioBinLoader::MaxBodySize + 1)},
        {"body past the image", good.substr(0, good.size() - 1)},
        {"compressed size past the image", withField(zipped, 68, std::uint32_t(zipped.size()))},
        {"corrupt compressed body", withField(zipped, 92, 0xdeadbeef)},
        {"inflates short of its size", withField(zipped, 64, std::uint32_t(good.size() - 88 + 10))},
        {"node area outside the body", withField(good, 80, 1u << 30)},
        {"misaligned node area", withField(good, 80, 2)},
        {"string area outside the body", withField(good, 84, std::uint32_t(good.size()))},
        {"attribute area outside the body", withField(good, 76, 0xffffffffu)},
    };
    for (const auto& c : cases) {
        StudioBinLoader loader;
        EXPECT_FALSE(load(loader, c.image)) << c.name;
        // A refused image must leave no half-built tree behind, so the root is checked as well as
        // the result.
        EXPECT_EQ(loader.getRootNode(), nullptr) << c.name;
    }
    StudioBinLoader loader;
    // Called directly, because the load() helper takes a std::string and cannot pass a null
    // pointer.
    EXPECT_FALSE(loader.loadBinaryBuffer(nullptr, 100));
}

TEST(StudioBinLoader, OffsetsInsideNodesAreChecked)
{
    BinaryJsonWriter w = document();
    // Children past the node area, a value past the string area, an object
    // and an attribute with no description.
    w.nodeAt(0).children = 4000;
    // The tree has 1 + 6 + 2 + 1 = 10 nodes, or 160 bytes, so the child offset 4000 lies far
    // outside. The offsets 16, 32 and 48 are the first three members: "name", "visible" and
    // "count".
    w.nodeAt(16).value = 1u << 31;
    w.nodeAt(32).object = 300;
    w.nodeAt(48).attribute = 200;
    const std::string image = w.image(false);
    StudioBinLoader loader;
    // The load succeeds since the header is sound; node fields are checked when an accessor
    // follows them.
    ASSERT_TRUE(load(loader, image));
    stExpBinNode* root = loader.getRootNode();
    EXPECT_EQ(root->getChildArray(&loader), nullptr);
    // The members themselves, reached from where they are.
    stExpBinNode* members = loader.nodesAt(16, 6);
    // The root can no longer lead here, so the six members are fetched by their byte offset, 16.
    ASSERT_NE(members, nullptr);
    EXPECT_STREQ(members[0].getValue(&loader), "");
    EXPECT_EQ(members[1].getType(&loader), kBinaryNull);
    EXPECT_STREQ(members[1].getName(&loader), "");
    EXPECT_STREQ(members[2].getName(&loader), "");
    // Offset 2 is inside the node area but not on a node boundary, so it gives null too.
    EXPECT_EQ(loader.nodesAt(2, 1), nullptr);
}

TEST(JsonValueHelper, GettersFallBackToTheirDefaults)
{
    rapidjson::Document doc;
    doc.Parse(R"({"i": 5, "f": 2.5, "big": 1e20, "b": true, "one": 1, "s": "text", "n": null,
                  "list": [1.5, "x", null], "o": {"k": 1}})");
    ASSERT_FALSE(doc.HasParseError());
    JsonValueHelper* json = JsonValueHelper::getInstance();
    EXPECT_EQ(json->getIntValue(doc, "i"), 5);
    EXPECT_EQ(json->getIntValue(doc, "f"), 2);
    // 1e20 does not fit an int and is held at the largest one, while 2.5 above simply loses its
    // fraction.
    EXPECT_EQ(json->getIntValue(doc, "big"), INT_MAX);
    EXPECT_EQ(json->getIntValue(doc, "s", -1), -1);
    // A member that is present but null counts as having no number, so the default is returned.
    EXPECT_EQ(json->getIntValue(doc, "n", -2), -2);
    EXPECT_EQ(json->getFloatValue(doc, "i"), 5.0f);
    EXPECT_EQ(json->getFloatValue(doc, "absent", 9.0f), 9.0f);
    EXPECT_TRUE(json->getBoolValue(doc, "b"));
    // Unlike the number getters, a member of the wrong kind gives false here, not the caller's
    // true; the default serves for an absent key.
    EXPECT_FALSE(json->getBoolValue(doc, "one", true));
    EXPECT_TRUE(json->getBoolValue(doc, "absent", true));
    EXPECT_STREQ(json->getStringValue(doc, "s"), "text");
    EXPECT_EQ(json->getStringValue(doc, "absent"), nullptr);
    EXPECT_STREQ(json->getStringValue(doc, "i", "dflt"), "dflt");
    EXPECT_EQ(json->getArrayCount(doc, "list"), 3);
    EXPECT_EQ(json->getArrayCount(doc, "i", -1), -1);
    EXPECT_EQ(json->getFloatFromArray(doc, "list", 0), 1.5f);
    EXPECT_EQ(json->getFloatFromArray(doc, "list", 1, 4.0f), 4.0f);
    // An index past the end gives the same default as an element of the wrong kind.
    EXPECT_EQ(json->getFloatFromArray(doc, "list", 9, 4.0f), 4.0f);
    EXPECT_STREQ(json->getStringValueFromArray(doc, "list", 1), "x");
    EXPECT_EQ(json->getStringValueFromArray(doc, "list", 2), nullptr);
    // hasKey asks whether the member exists, not whether it holds something, so a null member
    // counts. Asking a value that is not an object, as on the next line, is answered with false.
    EXPECT_TRUE(json->hasKey(doc, "n"));
    EXPECT_FALSE(json->hasKey(doc["i"], "k"));
    EXPECT_TRUE(json->isValidArrayIndex(doc["list"], 2));
    // The list has three elements, so the valid indices run from 0 to 2.
    EXPECT_FALSE(json->isValidArrayIndex(doc["list"], 3));
    EXPECT_FALSE(json->isValidArrayIndex(doc["list"], -1));
    EXPECT_EQ(json->getIntValue(json->getSubValue(doc, "o"), "k"), 1);
    // A failed lookup still returns a value that can be passed on; isValid tells it from a real
    // one.
    EXPECT_FALSE(json->isValid(json->getSubValue(doc, "absent")));
    EXPECT_FALSE(json->isValid(json->getArrayItemOfKey(doc, "list", 7)));
    EXPECT_FALSE(json->isValid(json->getArrayItem(doc["i"], 0)));
}
