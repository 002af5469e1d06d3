/*
 * Checks the static functions of Helper on small inputs: widget searches through a node tree,
 * character-wise cutting of UTF-8 text, cap insets fitted to a texture, and a node's box in view
 * coordinates. The tests share nothing but the fixture, and only the bounding box test adds
 * something to its running scene.
 */
#include <gtest/gtest.h>

#include "WidgetFixture.h"
#include "engine/widgets/UIHelper.h"

using namespace ge;
using namespace ge::ui;

namespace {

using UIHelperTest = WidgetFixture;

TEST_F(UIHelperTest, SearchesWalkWidgetChildrenOnly)
{
    Widget* root = Widget::create();
    Widget* a = Widget::create();
    a->setName("a");
    a->setTag(1);
    Widget* deep = Widget::create();
    deep->setName("deep");
    deep->setActionTag(42);
    a->addChild(deep);
    Node* plain = Node::create();
    Widget* hidden = Widget::create();
    hidden->setName("hidden");
    plain->addChild(hidden);
    root->addChild(a);
    root->addChild(plain);

    EXPECT_EQ(Helper::seekWidgetByName(root, "deep"), deep);
    // A search does not pass through a plain node, so a widget below one can't be found from the
    // root even though it is in the tree.
    EXPECT_EQ(Helper::seekWidgetByName(root, "hidden"), nullptr) << "not under a plain node";
    EXPECT_EQ(Helper::seekWidgetByTag(root, 1), a);
    EXPECT_EQ(Helper::seekActionWidgetByActionTag(root, 42), deep);
    EXPECT_EQ(Helper::seekWidgetByTag(nullptr, 1), nullptr);
    // Root and "a" now both carry tag 1; the start widget itself is tested first, so root wins.
    root->setTag(1);
    EXPECT_EQ(Helper::seekWidgetByTag(root, 1), root);
}

TEST_F(UIHelperTest, Utf8SubstringsCountCharacters)
{
    const std::string text = "\xE4\xBD\xA0\xE5\xA5\xBD\xE5\x90\x97"; // three 3-byte characters
    // The range is cut at the end of the text: from character 1, five are asked for and the two
    // that remain come back. A start at or past the end, such as 3 or 4 here, gives an empty
    // string.
    EXPECT_EQ(Helper::getSubStringOfUTF8String(text, 1, 5), "\xE5\xA5\xBD\xE5\x90\x97");
    EXPECT_EQ(Helper::getSubStringOfUTF8String(text, 4, 1), "");
    EXPECT_EQ(Helper::getSubStringOfUTF8String(text, 3, 1), "");
    EXPECT_EQ(Helper::getSubStringOfUTF8String("\xFF\xFE", 0, 1), "") << "invalid UTF-8";
}

TEST_F(UIHelperTest, CapInsetsAreClampedToTheTexture)
{
    // Each axis is handled by itself. A width of 80 exceeds the texture's 50, so x moves to the
    // middle, 50 / 2 = 25, with width 1; a height of 80 fits in 100 and stays.
    const Rect r = Helper::restrictCapInsetRect(Rect(10, 10, 80, 80), Size(50, 100));
    EXPECT_EQ(r.origin, Vec2(25, 10));
    EXPECT_FLOAT_EQ(r.size.width, 1);
    EXPECT_FLOAT_EQ(r.size.height, 80);
    const Rect empty = Helper::restrictCapInsetRect(Rect(1, 1, 5, 5), Size(0, 0));
    EXPECT_FLOAT_EQ(empty.size.width, 0);
    EXPECT_FLOAT_EQ(empty.size.height, 0);
}

TEST_F(UIHelperTest, BoundingBoxInViewCoordinates)
{
    Node* node = Node::create();
    node->setContentSize(Size(10, 20));
    node->setPosition(Vec2(5, 6));
    scene->addChild(node);
    const Rect r = Helper::convertBoundingBoxToScreen(node);
    // 64 x 64 view at scale 1, origin top left.
    EXPECT_FLOAT_EQ(r.origin.x, 5);
    // The node's top edge is 6 + 20 = 26 above the bottom of the view, so it lies 64 - 26 = 38
    // below the top.
    EXPECT_FLOAT_EQ(r.origin.y, 64 - 26);
    EXPECT_FLOAT_EQ(r.size.width, 10);
    EXPECT_FLOAT_EQ(r.size.height, 20);
}

} // namespace
