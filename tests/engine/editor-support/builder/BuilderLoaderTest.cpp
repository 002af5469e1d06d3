// What each loader does with the properties of its node kind, and how the
// base loader places, sizes and scales nodes by reference codes.

#include "engine/editor-support/builder/BuiltinLoaders.h"
#include "engine/extensions/ControlButton.h"
#include "engine/extensions/ScrollView.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "engine/widgets/Scale9Sprite.h"
#include "tests/engine/editor-support/builder/BuilderFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using namespace ge;
using namespace ge::builder;
using namespace ge::test::builder;
using ge::test::ScratchFolder;

namespace {

// A document whose root is one node of the class with these properties.
Document single(const std::string& className, std::vector<Property> properties)
{
    Document d;
    d.root = node(className, std::move(properties));
    return d;
}

} // namespace

// Gives the tests three sprite frames that share one empty texture, and reads documents into a
// typed root node. The frame cache is shared by the whole process, so TearDown takes out the same
// names that SetUp put in; a name added to one list belongs in the other.
class BuilderLoaders : public BuilderFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so it is in place while the frames
        // are added and removed.
        BuilderFixture::SetUp();
        // Frames the documents name through a sheet that is not on disk.
        _texture = new Texture2D();
        for (const char* name : {"hero.png", "hero-down.png", "button.png"})
            SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(_texture, Rect(0, 0, 8, 8)),
                                                            name);
    }
    void TearDown() override
    {
        for (const char* name : {"hero.png", "hero-down.png", "button.png"})
            SpriteFrameCache::getInstance()->removeSpriteFrameByName(name);
        // Balances the new in SetUp. It comes after the frames have left the cache, as they refer
        // to this texture.
        _texture->release();
        BuilderFixture::TearDown();
    }
    // Reads the document with the given parent size and casts the root. A function that returns a
    // value cannot use ASSERT macros, so a failed load or a wrong class is recorded here and null
    // comes back; callers need their own ASSERT_NE before they use the result.
    template <class N>
    N* readAs(const Document& d, Size parent = Size(480, 320))
    {
        Node* root = read(d, nullptr, parent);
        EXPECT_NE(root, nullptr);
        auto* typed = dynamic_cast<N*>(root);
        EXPECT_NE(typed, nullptr);
        return typed;
    }
    // Owned by the fixture from SetUp to TearDown. Tests compare a frame's texture with this
    // pointer to tell whether the frame came from the cache.
    Texture2D* _texture = nullptr;
};

// The code picks the corner or unit the pair is measured in. In a 200 by 100 container, (10, 20)
// stays as it is for code 0, is measured from the top for code 1 (100 - 20 = 80), from the top
// right for code 2 (190, 80) and from the bottom right for code 3 (190, 20). Code 4 is a
// percentage and code 5 multiplies by the resolution scale.
TEST_F(BuilderLoaders, PositionsFollowTheirReferenceCode)
{
    struct Case {
        float x, y;
        int code;
        Size container;
        Vec2 expected;
    };
    // Percentages lose their fraction: 33 percent of 100.5 is 33.165 and is expected as 33. Code 9
    // is not a known code and puts the node at the origin.
    const Case cases[] = {
        {10, 20, 0, Size(200, 100), Vec2(10, 20)},  {10, 20, 1, Size(200, 100), Vec2(10, 80)},
        {10, 20, 2, Size(200, 100), Vec2(190, 80)}, {10, 20, 3, Size(200, 100), Vec2(190, 20)},
        {50, 25, 4, Size(480, 320), Vec2(240, 80)}, {33, 0, 4, Size(100.5f, 10), Vec2(33, 0)},
        {10, 20, 5, Size(200, 100), Vec2(20, 40)},  {10, 20, 9, Size(200, 100), Vec2(0, 0)},
    };
    // With a scale other than 1 the table also shows that codes 0 to 4 are not scaled; only code 5
    // doubles its pair.
    BuilderReader::setResolutionScale(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The container is passed as the parent size of the load, which is what a root node is
        // placed against.
        Node* root = read(single("GENode", {position(c.x, c.y, c.code)}), nullptr, c.container);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getPosition(), c.expected);
    }
}

// Sizes have their own meaning for each code. In the 200 by 100 container, code 1 is a percentage
// of both sides, code 2 is the container less the pair (200 - 10 = 190, 100 - 10 = 90), code 3
// takes only the width as a percentage, code 4 only the height, and code 5 multiplies by the
// resolution scale.
TEST_F(BuilderLoaders, SizesFollowTheirReferenceCode)
{
    struct Case {
        float w, h;
        int code;
        Size expected;
    };
    const Size container(200, 100);
    // For code 1 the height is 25.5 percent of 100, which is cut down to 25. Code 8 is unknown:
    // unlike a position, the size keeps its stored values.
    const Case cases[] = {
        {30, 40, 0, Size(30, 40)},  {50, 25.5f, 1, Size(100, 25)}, {10, 10, 2, Size(190, 90)},
        {50, 40, 3, Size(100, 40)}, {30, 50, 4, Size(30, 50)},     {30, 40, 5, Size(60, 80)},
        {30, 40, 8, Size(30, 40)},
    };
    BuilderReader::setResolutionScale(2);
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Node* root = read(single("GENode", {size("contentSize", c.w, c.h, c.code)}), nullptr, container);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getContentSize(), c.expected);
    }
    // The load succeeds with an unknown code, so this message is the only sign of it.
    EXPECT_TRUE(log.contains("Unknown builder type."));
}

// Code 1 on a scale means times the resolution scale, so (2, 3) becomes (4, 6). The keyframe
// stores the plain pair without a code, which is why the animation manager has to keep the code of
// the base value.
TEST_F(BuilderLoaders, ScaleWithResolutionScaleAndItsAnimatedBaseValue)
{
    BuilderReader::setResolutionScale(2);
    Document d = single("GENode", {scale(2, 3, 1)});
    d.sequences = {sequence("s", 0, 1)};
    // The 0 is the id of the sequence "s", which the keyframes belong to.
    d.root.animations[0] = {AnimatedProperty{"scale", kScale, {{0, pairValue(2, 3)}}}};
    Node* root = read(d);
    ASSERT_NE(root, nullptr);
    // The auto-play id is -1: nothing ran, the read value stands.
    EXPECT_FLOAT_EQ(root->getScaleX(), 4);
    EXPECT_FLOAT_EQ(root->getScaleY(), 6);
    // Running the sequence with a tween goes back to the keyframe through the
    // base value's reference code, scaled the same way.
    root->setScale(1);
    // The arguments are the sequence id and the tween duration. With a duration of 0 the result
    // can be checked at once, without stepping any frames.
    managerOf(root)->runAnimationsForSequenceIdTweenDuration(0, 0);
    EXPECT_FLOAT_EQ(root->getScaleX(), 4);
    EXPECT_FLOAT_EQ(root->getScaleY(), 6);
}

// Properties are applied in document order, and a record that is not applied still has to be read
// to its end so that the next one starts in the right place. A known name with the wrong type or
// an unknown name is either kept as a custom property or logged, depending on the type of the
// value.
TEST_F(BuilderLoaders, BasePropertiesCustomPropertiesAndRejects)
{
    LogCapture log;
    // Comes after the tag 7 in the document, so it would overwrite that tag if the platform were
    // ignored.
    Property skipped = integer(kInteger, "tag", 99);
    skipped.platform = 2;
    Node* root = read(single("GENode", {
                                           integer(kInteger, "tag", 7),
                                           skipped,
                                           pair(kPoint, "anchorPoint", 0.5f, 1),
                                           number(kDegrees, "rotation", 30),
                                           number(kDegrees, "rotationX", 10),
                                           pair(kFloatPair, "skew", 5, 6),
                                           flag("visible", false),
                                           flag("ignoreAnchorPointForPosition", true),
                                           pair(kPointVariant, "anchorPoint", 1, 1),
                                           number(kFloat, "anchorPoint", 3),
                                           integer(kInteger, "lives", 3),
                                           text(kText, "caption", "ignored"),
                                           position(1, 2),
                                       }));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTag(), 7); // the platform-2 record was read and dropped
    EXPECT_EQ(root->getAnchorPoint(), Vec2(0.5f, 1));
    // "rotation" sets both axes to 30 and "rotationX", read after it, changes only the first to
    // 10. In the other order both would end at 30.
    EXPECT_FLOAT_EQ(root->getRotationSkewX(), 10);
    EXPECT_FLOAT_EQ(root->getRotationSkewY(), 30);
    EXPECT_FLOAT_EQ(root->getSkewX(), 5);
    EXPECT_FLOAT_EQ(root->getSkewY(), 6);
    EXPECT_FALSE(root->isVisible());
    EXPECT_TRUE(root->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(root->getPosition(), Vec2(1, 2)); // reading went on after the rejects
    // Comes from the record that holds a pair of another type. It is dropped, so the anchor point
    // read earlier keeps its value.
    EXPECT_TRUE(log.contains("Unexpected property: 'anchorPoint'!"));
    EXPECT_TRUE(log.contains("Unexpected property: 'caption'!"));
    // A plain integer under an unknown name is not an error; it goes to the custom properties
    // below.
    EXPECT_FALSE(log.contains("'lives'"));
    // The values are held by the loader in the shared library, not by the node, so they are looked
    // up by class name.
    ValueMap& custom = NodeLoaderLibrary::getInstance()->findLoader("GENode")->customProperties();
    EXPECT_EQ(custom.at("lives").asInt(), 3);
    // A float named "anchorPoint" does not fit the real property, so it ends up here without
    // touching the node's anchor point.
    EXPECT_FLOAT_EQ(custom.at("anchorPoint").asFloat(), 3);
}

// The frame is found by name in the cache although its sheet "missing.plist" cannot be loaded. The
// other records check that each value reaches the sprite in the right order, such as the source
// before the destination of the blend function.
TEST_F(BuilderLoaders, SpritesTakeFramesFlipsColourOpacityAndBlending)
{
    auto* sprite = readAs<Sprite>(single("GESprite", {
                                                         spriteFrame("displayFrame", "missing.plist", "hero.png"),
                                                         flip(true, false),
                                                         color3("color", 10, 20, 30),
                                                         byteProperty("opacity", 128),
                                                         blend("blendFunc", 1, 0x303),
                                                     }));
    ASSERT_NE(sprite, nullptr);
    // Comparing the pointer proves that the frame is the one from SetUp.
    EXPECT_EQ(sprite->getSpriteFrame()->getTexture(), _texture);
    EXPECT_TRUE(sprite->isFlippedX());
    EXPECT_FALSE(sprite->isFlippedY());
    EXPECT_EQ(sprite->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(sprite->getOpacity(), 128);
    EXPECT_EQ(sprite->getBlendFunc().src, 1u);
    EXPECT_EQ(sprite->getBlendFunc().dst, 0x303u);

    // A frame that resolves to nothing leaves the sprite's frame alone.
    auto* plain = readAs<Sprite>(single("GESprite", {spriteFrame("displayFrame", "missing.plist", "nope.png")}));
    ASSERT_NE(plain, nullptr);
    // The sprite may have no frame at all or one of its own, so the test only rules out the
    // fixture's texture.
    EXPECT_NE(plain->getSpriteFrame() ? plain->getSpriteFrame()->getTexture() : nullptr, _texture);
}

TEST_F(BuilderLoaders, LayersAndMenus)
{
    // A gradient has two colours and two opacities. The start colour is the layer's ordinary
    // colour, so it is read back through getColor(), while the end colour has a getter of its own.
    auto* gradient = readAs<LayerGradient>(single("GELayerGradient", {
                                                                         color3("startColor", 1, 2, 3),
                                                                         color3("endColor", 4, 5, 6),
                                                                         byteProperty("startOpacity", 10),
                                                                         byteProperty("endOpacity", 20),
                                                                         pair(kPoint, "vector", 0, 1),
                                                                         flag("isTouchEnabled", true),
                                                                         flag("isMouseEnabled", true),
                                                                     }));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(gradient->getEndColor(), Color3B(4, 5, 6));
    EXPECT_EQ(gradient->getStartOpacity(), 10);
    EXPECT_EQ(gradient->getEndOpacity(), 20);
    EXPECT_EQ(gradient->getVector(), Vec2(0, 1));
    EXPECT_TRUE(gradient->isTouchEnabled());

    // The colour and the opacity are separate records here, so neither may reset the other.
    auto* color = readAs<LayerColor>(
        single("GELayerColor", {color3("color", 9, 8, 7), byteProperty("opacity", 5), blend("blendFunc", 1, 1)}));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->getColor(), Color3B(9, 8, 7));
    EXPECT_EQ(color->getOpacity(), 5);
    EXPECT_EQ(color->getBlendFunc().dst, 1u);

    auto* menu = readAs<Menu>(single("GEMenu", {flag("isTouchEnabled", true)}));
    ASSERT_NE(menu, nullptr);
    // A menu gets no size from its parent: it stays at zero although the document is read with a
    // parent of 480 by 320.
    EXPECT_EQ(menu->getContentSize(), Size::ZERO);
    EXPECT_TRUE(menu->isTouchEnabled());
}

// The two alignments arrive as separate records. The vertical one is read second, so a loader that
// filled in a default for the other axis would lose the centred horizontal value. The choices are
// the enum values as numbers: 1 is the centre horizontally and 2 is the bottom vertically.
TEST_F(BuilderLoaders, LabelsKeepTheOtherAlignmentAxis)
{
    auto* label = readAs<Label>(single("GELabelTTF", {
                                                         text(kFontName, "fontName", "Sans"),
                                                         text(kText, "string", "Hello"),
                                                         scaledFloat("fontSize", 12, 1),
                                                         integer(kChoice, "horizontalAlignment", 1),
                                                         integer(kChoice, "verticalAlignment", 2),
                                                         size("dimensions", 100, 40),
                                                         color3("color", 1, 2, 3),
                                                     }));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getSystemFontName(), "Sans");
    EXPECT_EQ(label->getString(), "Hello");
    EXPECT_FLOAT_EQ(label->getSystemFontSize(), 12);
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::ALIGN_CENTER);
    EXPECT_EQ(label->getVerticalAlignment(), TextVAlignment::ALIGN_BOTTOM);
    EXPECT_EQ(label->getDimensions(), Size(100, 40));
    EXPECT_EQ(label->getColor(), Color3B(1, 2, 3));

    // Out-of-range choices are clamped, not cast into the enum.
    auto* clamped = readAs<Label>(single("GELabelTTF", {integer(kChoice, "horizontalAlignment", 77)}));
    ASSERT_NE(clamped, nullptr);
    EXPECT_EQ(clamped->getHorizontalAlignment(), TextHAlignment::ALIGN_RIGHT);

    // No font is named, yet the text and the opacity must still be applied.
    auto* bitmap = readAs<Label>(single("GELabelBMFont", {text(kText, "string", "42"), byteProperty("opacity", 7)}));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getString(), "42");
    EXPECT_EQ(bitmap->getOpacity(), 7);
}

TEST_F(BuilderLoaders, NineSliceSpritesAndScrollViews)
{
    // The document gives two sizes. The preferred size of 60 by 30 is the one that must stand at
    // the end, and a content size of 5 by 5 must not shrink the sprite.
    auto* slice =
        readAs<ui::Scale9Sprite>(single("GEScale9Sprite", {
                                                              spriteFrame("spriteFrame", "x.plist", "button.png"),
                                                              size("contentSize", 5, 5),
                                                              size("preferedSize", 60, 30),
                                                              number(kFloat, "insetLeft", 2),
                                                              blend("blendFunc", 1, 1),
                                                          }));
    ASSERT_NE(slice, nullptr);
    // The document sets no anchor point, so the zero comes from how this kind of node is created
    // or loaded.
    EXPECT_EQ(slice->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(slice->getContentSize(), Size(60, 30));
    EXPECT_FLOAT_EQ(slice->getInsetLeft(), 2);

    auto* scroll = readAs<extension::ScrollView>(single("GEScrollView", {
                                                                            size("contentSize", 320, 200),
                                                                            flag("clipsToBounds", false),
                                                                            flag("bounces", false),
                                                                        }));
    ASSERT_NE(scroll, nullptr);
    // For a scroll view the stored content size means the visible window. The size of the scrolled
    // content is a separate value and must not be changed with it, which the next check covers.
    EXPECT_EQ(scroll->getViewSize(), Size(320, 200));
    EXPECT_NE(scroll->getContentSize(), Size(320, 200));
    EXPECT_FALSE(scroll->isClippingToBounds());
    EXPECT_FALSE(scroll->isBounceable());
}

// The particle loader picks the blending from the texture: with one the system is additive,
// without one it is not. The document holds no blend property in either case.
TEST_F(BuilderLoaders, ParticleSystemsGetAdditiveBlendingOnlyWithATexture)
{
    ScratchFolder folder("builder-particles");
    // A real image is needed, because the result depends on whether the texture loads.
    writeImage(folder.file("spark.png"), Color4B(255, 255, 255, 255));
    BuilderReader* reader = newReader();
    reader->setBuilderRootPath(folder.path() + "/");
    auto* textured =
        readAs<ParticleSystemQuad>(single("GEParticleSystemQuad", {
                                                                      text(kTexture, "texture", "spark.png"),
                                                                      integer(kInteger, "totalParticles", 50),
                                                                      number(kFloat, "emissionRate", 30),
                                                                      pair(kFloatWithVariance, "life", 2, 0.5f),
                                                                      color4("startColor", {1, 0.5f, 0, 1, 0, 0, 0, 0}),
                                                                  }));
    ASSERT_NE(textured, nullptr);
    EXPECT_TRUE(textured->isBlendAdditive());
    // The particle count sets the rate from the life: the rate comes after it.
    EXPECT_FLOAT_EQ(textured->getEmissionRate(), 30);
    EXPECT_EQ(textured->getTotalParticles(), 50);
    EXPECT_FLOAT_EQ(textured->getLife(), 2);
    // The second number of a pair with variance is the spread, so 2 and 0.5 mean a life of 2 that
    // varies by 0.5.
    EXPECT_FLOAT_EQ(textured->getLifeVar(), 0.5f);
    // The first four numbers are the colour and the last four its variance, so the green value is
    // the second one.
    EXPECT_FLOAT_EQ(textured->getStartColor().g, 0.5f);

    auto* plain = readAs<ParticleSystemQuad>(single("GEParticleSystemQuad", {number(kFloat, "duration", 1)}));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isBlendAdditive());
}

// A document of eight systems asking for 1,048,576 particles each (about
// 200 MB a system, in a few hundred bytes): the pools count against the load
// that reads it, which cuts them with one line and keeps the systems their
// first pool; eight honest systems of 10,000 particles come whole.
TEST_F(BuilderLoaders, ParticleCountsOfADocumentCountAgainstItsLoad)
{
    // What each system asks for, what it has after the load, and whether the budget is expected to
    // run out.
    struct Case {
        int asked, kept;
        bool cut;
    };
    // A single request of 1048576 is already above the limit of 1000000, so in the first case even
    // the first system is cut to 150. In the second case the total is 8 * 10000 = 80000, well
    // below the limit.
    for (const Case& c : {Case{ParticleSystem::MAX_PARTICLES, 150, true}, Case{10000, 10000, false}}) {
        SCOPED_TRACE(c.asked);
        std::vector<NodeRecord> systems(8, node("GEParticleSystemQuad", {integer(kInteger, "totalParticles", c.asked),
                                                                         pair(kFloatWithVariance, "life", 1, 0)}));
        Document d;
        d.root = node("GENode", {}, systems);
        // The budget applies while this object lives, so it has to exist before the read. Each
        // case makes a new one, otherwise the spent budget of the first would cut the second.
        LoadBudget::Use load(std::make_shared<LoadBudget>());
        LogCapture log;
        Node* root = read(d);
        // Running out of budget does not fail the load: the root and its eight children still come
        // back, with smaller pools.
        ASSERT_NE(root, nullptr);
        std::uint64_t particles = 0;
        for (Node* child : root->getChildren()) {
            auto* system = dynamic_cast<ParticleSystemQuad*>(child);
            ASSERT_NE(system, nullptr);
            EXPECT_EQ(system->getTotalParticles(), c.kept);
            particles += static_cast<std::uint64_t>(system->getTotalParticles());
        }
        EXPECT_EQ(root->getChildrenCount(), 8);
        // Particles are counted as nodes. The tree's own nodes may count too, so the particles are
        // only a lower bound.
        EXPECT_GE(load->used(LoadBudget::Kind::Nodes), particles);
        EXPECT_LE(load->used(LoadBudget::Kind::Bytes), load->limit(LoadBudget::Kind::Bytes));
        // The budget remembers that it was exceeded, even though the refused particles were not
        // created.
        EXPECT_EQ(load->spent(), c.cut);
        // Compares two flags, so the message must appear in the first case and must be absent in
        // the second.
        EXPECT_EQ(log.contains("(1048576 particles): the load passes its limit of 1000000 nodes"), c.cut);
    }
}

// A button property carries its state after the bar. The numbers 1, 2 and 3 stand for the state
// bits 1, 2 and 4, so "title|3" is read back with state 4. A number without a state, such as 9,
// leaves the button alone and the string is kept as a custom property.
TEST_F(BuilderLoaders, MenuItemsAndControlButtons)
{
    auto* item =
        readAs<MenuItemImage>(single("GEMenuItemImage", {
                                                            spriteFrame("normalSpriteFrame", "s.plist", "hero.png"),
                                                            flag("isEnabled", false),
                                                        }));
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->getNormalImage(), nullptr);
    EXPECT_FALSE(item->isEnabled());

    // The background frame does not exist. The records after it must still be applied, which the
    // zoom, size and enabled checks show.
    auto* button = readAs<extension::ControlButton>(
        single("GEControlButton", {
                                      text(kString, "title|1", "Go"),
                                      text(kString, "title|3", "Wait"),
                                      text(kString, "title|9", "Odd"),
                                      color3("titleColor|2", 200, 0, 0),
                                      spriteFrame("backgroundSpriteFrame|2", "s.plist", "nope.png"),
                                      flag("zoomOnTouchDown", false),
                                      size("preferedSize", 80, 20),
                                      flag("enabled", false),
                                  }));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTitleForState(1), "Go");
    // Asks with the state bit 4, not with the 3 from the document.
    EXPECT_EQ(button->getTitleForState(4), "Wait");
    EXPECT_EQ(button->getTitleColorForState(2), Color3B(200, 0, 0));
    EXPECT_FALSE(button->getZoomOnTouchDown());
    EXPECT_EQ(button->getPreferredSize(), Size(80, 20));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(
        NodeLoaderLibrary::getInstance()->findLoader("GEControlButton")->customProperties().at("title|9").asString(),
        "Odd");
}

TEST_F(BuilderLoaders, LibraryKeepsTheFirstLoaderOfAName)
{
    // A library of its own, so that clearing it below does not take the loaders away from the
    // shared one.
    NodeLoaderLibrary* library = NodeLoaderLibrary::create();
    library->registerBuiltinLoaders();
    NodeLoader* builtin = library->findLoader("GESprite");
    ASSERT_NE(builtin, nullptr);
    // Adding a second loader under a taken name has no effect. To replace a built-in loader, the
    // old one must be gone first.
    library->addLoader("GESprite", NodeLoader::create());
    EXPECT_EQ(library->findLoader("GESprite"), builtin);
    // Names are matched with their case.
    EXPECT_EQ(library->findLoader("GESPRITE"), nullptr);
    // The class names that documents may use. A name missing here would end the load of any
    // document that contains it.
    for (const char* name : {"GENode", "GELayer", "GELayerColor", "GELayerGradient", "GESprite", "GELabelBMFont",
                             "GELabelTTF", "GEScale9Sprite", "GEScrollView", "BuilderFile", "GEMenu", "GEMenuItemImage",
                             "GEControlButton", "GEParticleSystemQuad"})
        EXPECT_NE(library->findLoader(name), nullptr) << name;
    library->clearLoaders();
    EXPECT_EQ(library->findLoader("GENode"), nullptr);
}
