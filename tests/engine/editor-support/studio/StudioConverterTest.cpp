/*
 * Feeds small layout XML documents through the converter and checks the FlatBuffers tables that
 * come out. A test builds its XML text, mostly wrapped by project(), passes it to convert() for
 * one of two roads, and reads the bytes back through rootOf and optionsOf, which return pointers
 * into those bytes. The expectations pin the values used for missing attributes, the narrowing of
 * numbers, the naming of classes and files, and what a node kind leaves out. Two things outlive a
 * call: the version the converter last read, and the static string in which some helper lambdas
 * keep their bytes until their next call.
 */
#include "engine/editor-support/studio/node-readers/BoneNodeReaders.h"
#include "engine/editor-support/studio/ComAudioOptions_generated.h"
#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "tests/engine/editor-support/studio/StudioLayoutFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ge::studio;
using studio_test::convert;
using studio_test::project;
using Road = LayoutXmlSerializer::Road;

namespace {

// The root is a view into bytes, not a copy, so the string must outlive every table read from it.
// A failed verification is recorded without stopping the test, and the root is returned either
// way; callers must therefore pass a non-empty conversion result.
const csb::CsbRoot* rootOf(const std::string& bytes)
{
    flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(csb::VerifyCsbRootBuffer(verifier));
    return csb::GetCsbRoot(bytes.data());
}

// The cast is unchecked: T has to be the table the converter writes for that node's ctype, or the
// fields read are meaningless. A null entry and a node without options both give null, which lets
// tests assert on the result before using it.
template <class T>
const T* optionsOf(const csb::NodeTree* entry)
{
    return entry && entry->options() ? reinterpret_cast<const T*>(entry->options()->data()) : nullptr;
}

// Copies the entries in stored order so that a whole list can be compared in one expectation. A
// missing list gives an empty vector, so it compares equal to a list that is present but empty.
std::vector<std::string> strings(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* list)
{
    std::vector<std::string> out;
    if (list)
        for (const flatbuffers::String* s : *list)
            out.push_back(s->str());
    return out;
}

// The common options the converter writes for one object element.
struct Converted {
    // Owns the buffer that the tables returned by options() point into.
    std::string bytes;
    // Looks the table up afresh on each call, so the struct holds no pointer that copying or
    // moving it could leave stale. The result is valid while this object lives; for a temporary
    // that is the end of the full expression, which is enough for node(...).options()->tag().
    const csb::WidgetOptions* options() const { return optionsOf<csb::WidgetOptions>(rootOf(bytes)->nodeTree()); }
};

// Both arguments are pasted into the XML unescaped, so attributes must bring their own quotes and
// children must be well-formed elements. The ctype is fixed here and must not be repeated in
// attributes.
Converted node(const std::string& attributes, const std::string& children = "")
{
    return {convert(project("<ObjectData " + attributes + " ctype=\"NodeObjectData\">" + children + "</ObjectData>"))};
}

} // namespace

// The conversions in this test depend on their order: the second document has no version and takes
// over the one read by the first.
TEST(StudioConverter, FindsTheContentAndKeepsTheLastVersion)
{
    // The outer Content carries attributes: it is entered, and the inner one
    // without attributes is converted.
    const std::string bytes = convert(project("<ObjectData ctype=\"GameLayerObjectData\" Name=\"root\" />", "", "2.1"));
    const csb::CsbRoot* root = rootOf(bytes);
    EXPECT_EQ(root->version()->str(), "2.1");
    // The class name is not simply the ctype without its ending: GameLayerObjectData becomes
    // "Node" and gets the common widget options.
    EXPECT_EQ(root->nodeTree()->classname()->str(), "Node");
    ASSERT_NE(optionsOf<csb::WidgetOptions>(root->nodeTree()), nullptr);
    EXPECT_EQ(optionsOf<csb::WidgetOptions>(root->nodeTree())->name()->str(), "root");
    // Lists with nothing in them are still written, so a reader gets a size of 0 instead of a null
    // vector. The same holds for the animation list below.
    EXPECT_EQ(root->texturePngs()->size(), 0u);
    ASSERT_NE(root->animationList(), nullptr);
    EXPECT_EQ(root->animationList()->size(), 0u);

    // No version of its own: the previous file's.
    const std::string next = convert("<GameFile><Content><ObjectData /></Content></GameFile>");
    EXPECT_EQ(rootOf(next)->version()->str(), "2.1");
    // Nothing to convert: no bytes.
    EXPECT_EQ(convert("<GameFile><Content ctype=\"x\" /></GameFile>"), "");
    // Text that does not parse and empty text end the same way as a Content without an object: an
    // empty string, which must not be handed to rootOf.
    EXPECT_EQ(convert("not xml"), "");
    EXPECT_EQ(convert(""), "");
}

// Covers how the tree is named and nested: the class name comes from the ctype with its
// "ObjectData" ending removed, so "MysteryObjectData" gives "Mystery", and an element without a
// ctype becomes "Node".
TEST(StudioConverter, ClassNamesChildrenAndCustomNames)
{
    const std::string bytes = convert(project(R"(<ObjectData ctype="GameNodeObjectData">
  <Children>
    <AbstractNodeData Name="plain" />
    <AbstractNodeData ctype="MysteryObjectData" CustomClassName="Fancy">
      <Children><AbstractNodeData Name="grandchild" ctype="SpriteObjectData" /></Children>
    </AbstractNodeData>
    <AbstractNodeData ctype="TextButtonObjectData" />
    <AbstractNodeData ctype="SingleNode" />
  </Children>
  <Children><AbstractNodeData Name="second list" /></Children>
</ObjectData>)"));
    const csb::NodeTree* tree = rootOf(bytes)->nodeTree();
    ASSERT_EQ(tree->children()->size(), 4u); // only the first Children element
    const auto* children = tree->children();
    EXPECT_EQ(children->Get(0)->classname()->str(), "Node");
    EXPECT_EQ(optionsOf<csb::WidgetOptions>(children->Get(0))->name()->str(), "plain");
    // No reader for the class: no options, children still converted.
    EXPECT_EQ(children->Get(1)->classname()->str(), "Mystery");
    // Options are absent here, not an empty table, so code that walks the tree has to test for
    // null before it reads them.
    EXPECT_EQ(children->Get(1)->options(), nullptr);
    EXPECT_EQ(children->Get(1)->customClassName()->str(), "Fancy");
    ASSERT_EQ(children->Get(1)->children()->size(), 1u);
    EXPECT_EQ(children->Get(1)->children()->Get(0)->classname()->str(), "Sprite");
    EXPECT_NE(children->Get(1)->children()->Get(0)->options(), nullptr);
    // The old name stays in the tree; only the reader lookup maps it.
    EXPECT_EQ(children->Get(2)->classname()->str(), "TextButton");
    // A ctype without the "ObjectData" ending is kept whole.
    EXPECT_EQ(children->Get(3)->classname()->str(), "SingleNode");
    // A missing CustomClassName is stored as an empty string and not as null.
    EXPECT_EQ(children->Get(3)->customClassName()->str(), "");
}

// The converter and the loader each have their own mapping function, and both are held to one
// table. A name added to one side alone would make the two disagree about which class an old name
// means.
TEST(StudioConverter, OldClassNamesMapToWidgetNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Panel", "Layout"},         {"TextArea", "Text"},          {"TextButton", "Button"}, {"Label", "Text"},
        {"LabelAtlas", "TextAtlas"}, {"LabelBMFont", "TextBMFont"}, {"Sprite", "Sprite"},     {"panel", "panel"},
    };
    // Names outside the mapping pass through unchanged, as "Sprite" does. The match is
    // case-sensitive, so "panel" is not turned into "Layout" the way "Panel" is.
    for (const auto& [name, mapped] : cases) {
        EXPECT_EQ(LayoutXmlSerializer::mapWidgetClassName(name), mapped) << name;
        EXPECT_EQ(ge::StudioLoader::translateOldClassName(name), mapped) << name;
    }
}

// Converts one element with nearly everything set and one with nothing set, so that a value read
// from the XML can be told apart from a starting value.
TEST(StudioConverter, CommonNodeOptionsFromAttributesAndElements)
{
    // Several values are chosen to sit outside the plain case: 300 does not fit in 8 bits, "true"
    // differs from "True" in case, Scale lacks its ScaleY, PreSize lacks its Y, and Unknown is an
    // element that must be passed over without harming the rest.
    const Converted full = node(
        R"(Name="hero" ActionTag="12" Tag="7" ZOrder="3" RotationSkewX="10" RotationSkewY="-5" Alpha="300" FlipX="True" FlipY="true" TouchEnable="True" UserData="tall" FrameEvent="step" Rotation="45" VisibleForFrame="true" HorizontalEdge="RightEdge" LeftMargin="4" BottomMargin="2.5" PercentWidthEnabled="True" StretchHeightEnable="True")",
        R"(<Position X="10" Y="20" /><Scale ScaleX="2" /><AnchorPoint ScaleX="0.5" ScaleY="0.7" />
           <CColor A="128" R="255" G="0" B="300" /><Size X="30" Y="40" /><PrePosition X="0.25" Y="0.75" />
           <PreSize X="0.5" /><Unknown X="1" />)");
    const csb::WidgetOptions* o = full.options();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->name()->str(), "hero");
    EXPECT_EQ(o->actionTag(), 12);
    EXPECT_EQ(o->tag(), 7);
    EXPECT_EQ(o->zOrder(), 3);
    EXPECT_EQ(o->rotationSkew()->rotationSkewX(), 10);
    EXPECT_EQ(o->rotationSkew()->rotationSkewY(), -5);
    EXPECT_EQ(o->alpha(), 44); // the low 8 bits of 300
    EXPECT_TRUE(o->flipX());
    EXPECT_FALSE(o->flipY()); // only "True" is true
    EXPECT_TRUE(o->touchEnabled());
    EXPECT_FALSE(o->visible()); // "true" in lower case is not True
    EXPECT_EQ(o->customProperty()->str(), "tall");
    EXPECT_EQ(o->frameEvent()->str(), "step");
    EXPECT_EQ(o->position()->x(), 10);
    EXPECT_EQ(o->position()->y(), 20);
    EXPECT_EQ(o->scale()->scaleX(), 2);
    EXPECT_EQ(o->scale()->scaleY(), 1); // not given: starts at 1
    // The fields are floats, so the expected value needs the f suffix: 0.7 as a double is not
    // equal to 0.7f. Values such as 2.5 or 0.25 are exact in both types.
    EXPECT_EQ(o->anchorPoint()->scaleY(), 0.7f);
    EXPECT_EQ(o->color()->a(), 128);
    EXPECT_EQ(o->color()->g(), 0);
    // Colour channels are cut to 8 bits like alpha: 300 - 256 = 44, not a clamp to 255.
    EXPECT_EQ(o->color()->b(), 44);
    EXPECT_EQ(o->size()->width(), 30);
    EXPECT_FALSE(o->ignoreSize());
    // Absent strings are not treated alike: this one is left out of the table and reads as null,
    // while a missing edge below is stored as an empty string.
    EXPECT_EQ(o->callBackName(), nullptr);
    const csb::LayoutComponentTable* layout = o->layoutComponent();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->horizontalEdge()->str(), "RightEdge");
    EXPECT_EQ(layout->verticalEdge()->str(), "");
    EXPECT_EQ(layout->leftMargin(), 4);
    EXPECT_EQ(layout->bottomMargin(), 2.5f);
    // The names change between the XML and the table: width and height become X and Y for the
    // percent flags, and horizontal and vertical for the stretch flags. PercentWidthEnabled
    // therefore sets sizeXPercentEnable, and StretchHeightEnable sets stretchVerticalEnabled.
    EXPECT_TRUE(layout->sizeXPercentEnable());
    EXPECT_FALSE(layout->sizeYPercentEnable());
    EXPECT_TRUE(layout->stretchVerticalEnabled());
    // PrePosition holds the position as a share of the parent and PreSize, checked below, the
    // size; both end up in the layout component and not in position() or size().
    EXPECT_EQ(layout->positionXPercent(), 0.25f);
    EXPECT_EQ(layout->positionYPercent(), 0.75f);
    EXPECT_EQ(layout->sizeXPercent(), 0.5f);

    // An element without attributes or children: the starting values, and
    // an anchor of (0, 0) rather than the node's usual centre.
    const Converted bare = node("");
    const csb::WidgetOptions* d = bare.options();
    EXPECT_TRUE(d->visible());
    EXPECT_EQ(d->alpha(), 255);
    EXPECT_EQ(d->anchorPoint()->scaleX(), 0);
    EXPECT_EQ(d->anchorPoint()->scaleY(), 0);
    EXPECT_EQ(d->scale()->scaleX(), 1);
    EXPECT_EQ(d->color()->r(), 255);
    // The layout component is written even when no layout attribute is given.
    EXPECT_NE(d->layoutComponent(), nullptr);
    // Visibility comes only from VisibleForFrame; numbers that are no numbers read 0.
    EXPECT_TRUE(node("Visible=\"False\"").options()->visible());
    EXPECT_EQ(node("Tag=\"abc\" ActionTag=\"99999999999\"").options()->tag(), 0);
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1. A clamp would have given 2147483647
    // instead.
    EXPECT_EQ(node("ActionTag=\"4294967297\"").options()->actionTag(), 1); // narrowed to 32 bits
}

// The Property of a timeline decides which frame table its frames are stored in. The test puts one
// timeline per property in a single animation and then reads each frame from the field that
// belongs to that property.
TEST(StudioConverter, TimelineFramesByProperty)
{
    // The order of the timelines matters: the expectations address them by position, from 0 for
    // RotationSkew to 7 for Sparkle. A new timeline belongs at the end, or the indices below
    // shift.
    const std::string animation = R"(<Animation Duration="40" Speed="0.5" ActivedAnimationName="walk">
  <Timeline ActionTag="5" Property="RotationSkew"><ScaleFrame FrameIndex="2" X="10" Y="20" /></Timeline>
  <Timeline ActionTag="5" Property="ZOrder"><IntFrame FrameIndex="3" Value="9" Tween="False" /></Timeline>
  <Timeline ActionTag="5" Property="VisibleForFrame"><BoolFrame Value="False" /><BoolFrame /></Timeline>
  <Timeline ActionTag="5" Property="CColor"><ColorFrame><Color A="100" R="10" /></ColorFrame></Timeline>
  <Timeline ActionTag="5" Property="BlendFunc"><BlendFuncFrame><EasingData Type="3" /></BlendFuncFrame></Timeline>
  <Timeline ActionTag="5" Property="ActionValue">
    <InnerActionFrame InnerActionType="SingleFrame" SingleFrameIndex="5" CurrentAniamtionName="jump" /></Timeline>
  <Timeline ActionTag="5" Property="Position">
    <PointFrame X="1" Y="2"><EasingData Type="-1"><Points><PointF X="0.1" Y="0.2" /><PointF X="0.3" /></Points></EasingData></PointFrame>
    <PointFrame><Whatever /></PointFrame></Timeline>
  <Timeline ActionTag="5" Property="Sparkle"><PointFrame /></Timeline>
</Animation>
<AnimationList><AnimationInfo Name="walk" StartIndex="0" EndIndex="20" /></AnimationList>
)";
    const std::string bytes = convert(project("<ObjectData />", animation));
    const csb::CsbRoot* root = rootOf(bytes);
    const csb::ActionTable* action = root->action();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->duration(), 40);
    EXPECT_EQ(action->speed(), 0.5f);
    EXPECT_EQ(action->activedAnimationName()->str(), "walk");
    ASSERT_EQ(root->animationList()->size(), 1u);
    EXPECT_EQ(root->animationList()->Get(0)->endIndex(), 20);
    const auto* timelines = action->timeLines();
    // Stops the test if a timeline is missing, because the lookups below index the list without
    // testing its length.
    ASSERT_EQ(timelines->size(), 8u);
    auto frame = [&](int timeline, int index) { return timelines->Get(timeline)->frames()->Get(index); };

    // Rotation skew has no frame field of its own here: it is stored as a scale frame, with X and
    // Y of the XML in scaleX and scaleY.
    const csb::PairKeyTable* skew = frame(0, 0)->scaleFrame();
    ASSERT_NE(skew, nullptr);
    EXPECT_EQ(skew->frameIndex(), 2);
    EXPECT_EQ(skew->value()->scaleY(), 20);
    EXPECT_EQ(skew->easingData(), nullptr); // a frame without child elements

    const csb::IntKeyTable* z = frame(1, 0)->intFrame();
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->value(), 9);
    EXPECT_FALSE(z->tween());

    EXPECT_FALSE(frame(2, 0)->boolFrame()->value());
    // A frame without a Value attribute is true, and so is its tween flag; both have to be
    // switched off explicitly with "False".
    EXPECT_TRUE(frame(2, 1)->boolFrame()->value());
    EXPECT_TRUE(frame(2, 1)->boolFrame()->tween());

    const csb::Color* color = frame(3, 0)->colorFrame()->color();
    // The frame's alpha is 255 although the element says 100, and the missing G and B read 0. This
    // differs from a node's CColor, where A is read and a missing channel is 255. The channels are
    // widened to int so the four can be compared together.
    EXPECT_EQ(std::vector<int>({color->a(), color->r(), color->g(), color->b()}), std::vector<int>({255, 10, 0, 0}));
    // Its colour element is taken as easing data too.
    ASSERT_NE(frame(3, 0)->colorFrame()->easingData(), nullptr);
    // An easing table without a Type attribute gets -1; the Color element has none.
    EXPECT_EQ(frame(3, 0)->colorFrame()->easingData()->type(), -1);

    const csb::BlendKeyTable* blend = frame(4, 0)->blendFrame();
    // Without Src and Dst the frame falls back to (1, 771), the same pair the node kinds use. Its
    // EasingData child is not carried over, unlike that of the other frame kinds tested here.
    EXPECT_EQ(blend->blendFunc()->src(), 1);
    EXPECT_EQ(blend->blendFunc()->dst(), 771);
    EXPECT_EQ(blend->easingData(), nullptr);

    const csb::InnerActionKeyTable* inner = frame(5, 0)->innerActionFrame();
    // The action type is stored as a number; "SingleFrame" is 2.
    EXPECT_EQ(inner->innerActionType(), 2);
    EXPECT_EQ(inner->singleFrameIndex(), 5);
    EXPECT_EQ(inner->currentAniamtionName()->str(), "jump");

    const csb::EasingTable* easing = frame(6, 0)->pointFrame()->easingData();
    ASSERT_NE(easing, nullptr);
    EXPECT_EQ(easing->type(), -1);
    ASSERT_EQ(easing->points()->size(), 2u);
    // Points are kept in document order, and a coordinate left out reads 0: the second PointF has
    // X 0.3 and no Y.
    EXPECT_EQ(easing->points()->Get(1)->x(), 0.3f);
    EXPECT_EQ(easing->points()->Get(1)->y(), 0.0f);
    // A child element of any name, here Whatever, is enough to produce an easing table. Its point
    // list is empty but present, so the size can be read without a null test.
    EXPECT_EQ(frame(6, 1)->pointFrame()->easingData()->points()->size(), 0u);

    // An unknown property keeps its timeline with no frames.
    EXPECT_EQ(timelines->Get(7)->property()->str(), "Sparkle");
    EXPECT_EQ(timelines->Get(7)->frames()->size(), 0u);
}

// Follows one tree of sprites and a button through both roads. The roads disagree about
// MarkedSubImage: the binary road treats it as a frame of a sheet, the simulator road does not.
TEST(StudioConverter, SheetFramesNoteTheirSheetsByRoad)
{
    const std::string object = R"(<ObjectData ctype="SpriteObjectData">
  <FileData Type="PlistSubImage" Path="hero.png" Plist="heroes.plist" />
  <Children><AbstractNodeData ctype="SpriteObjectData"><FileData Type="MarkedSubImage" Path="a.png" Plist="marked.plist" /></AbstractNodeData>
  <AbstractNodeData ctype="SpriteObjectData"><FileData Type="Normal" Path="b.png" Plist="normal.plist" /></AbstractNodeData>
  <AbstractNodeData ctype="ButtonObjectData"><NormalFileData Type="MarkedSubImage" Path="c.png" Plist="buttons.plist" /></AbstractNodeData></Children>
</ObjectData>)";
    // Widgets note their sheets in the same list as the other nodes.
    const std::string binary = convert(project(object), Road::Binary);
    // The sheets appear in document order with a parent before its children. "normal.plist" is
    // missing because a Normal file does not count as a sheet frame, even when it names a Plist.
    EXPECT_EQ(strings(rootOf(binary)->textures()),
              (std::vector<std::string>{"heroes.plist", "marked.plist", "buttons.plist"}));
    const auto* marked = optionsOf<csb::SpriteOptions>(rootOf(binary)->nodeTree()->children()->Get(0));
    EXPECT_EQ(marked->fileNameData()->resourceType(), 1);

    const std::string simulator = convert(project(object), Road::Simulator);
    // On this road PlistSubImage alone notes its sheet, so both MarkedSubImage entries drop out,
    // the button's included.
    EXPECT_EQ(strings(rootOf(simulator)->textures()), (std::vector<std::string>{"heroes.plist"}));
    const auto* local = optionsOf<csb::SpriteOptions>(rootOf(simulator)->nodeTree()->children()->Get(0));
    // The type has to agree with the sheet list: the same element that gave 1 on the binary road
    // gives 0 here, where its sheet is not noted.
    EXPECT_EQ(local->fileNameData()->resourceType(), 0);
    const auto* sprite = optionsOf<csb::SpriteOptions>(rootOf(simulator)->nodeTree());
    EXPECT_EQ(sprite->fileNameData()->path()->str(), "hero.png");
    EXPECT_EQ(sprite->blendFunc()->src(), 1); // no BlendFunc element: (1, 771)
    EXPECT_EQ(sprite->blendFunc()->dst(), 771);
}

TEST(StudioConverter, EmbeddedLayoutNamesByRoad)
{
    // The binary road names the ".csb" made from the project file; the
    // simulator road keeps the project file.
    const std::pair<const char*, const char*> cases[] = {
        {"ui/panel.csd", "ui/panel.csb"},
        {"ui.v2/panel", "ui.csb"}, // the last "." is in a folder name
        {"panel", "panel.csb"},
    };
    // On the binary road the path is cut at its last "." and ".csb" is appended. For "ui.v2/panel"
    // that leaves "ui" and gives "ui.csb"; "panel" has no "." and is kept whole before the ending
    // is added.
    for (const auto& [path, expected] : cases) {
        const std::string object =
            std::string("<ObjectData ctype=\"ProjectNodeObjectData\"><FileData Path=\"") + path + "\" /></ObjectData>";
        // Without a road argument the conversion takes the binary road.
        const std::string binaryBytes = convert(project(object));
        const auto* binary = optionsOf<csb::ProjectNodeOptions>(rootOf(binaryBytes)->nodeTree());
        ASSERT_NE(binary, nullptr);
        EXPECT_EQ(binary->fileName()->str(), expected);
        EXPECT_EQ(binary->innerActionSpeed(), 1.0f); // no attribute: 1
        const std::string simulatorBytes = convert(project(object), Road::Simulator);
        const auto* simulator = optionsOf<csb::ProjectNodeOptions>(rootOf(simulatorBytes)->nodeTree());
        EXPECT_EQ(simulator->fileName()->str(), path);
    }
    const std::string speedy =
        convert(project("<ObjectData ctype=\"ProjectNodeObjectData\" InnerActionSpeed=\"2.5\" />"));
    EXPECT_EQ(optionsOf<csb::ProjectNodeOptions>(rootOf(speedy)->nodeTree())->innerActionSpeed(), 2.5f);
    // With no FileData element the name stays empty; no bare ".csb" is made out of it.
    EXPECT_EQ(optionsOf<csb::ProjectNodeOptions>(rootOf(speedy)->nodeTree())->fileName()->str(), "");
}

// Checks the tables of single node kinds, mainly the values they take when elements or attributes
// are left out.
TEST(StudioConverter, KindOptionTables)
{
    // Bones: no BlendFunc element gives (1, 771); no Length stores none.
    const std::string boneBytes = convert(project("<ObjectData ctype=\"BoneNodeObjectData\" />"));
    const auto* bone = optionsOf<csb::BoneNodeOptions>(rootOf(boneBytes)->nodeTree());
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->length(), 0);
    EXPECT_EQ(bone->blendFunc()->src(), 1);
    EXPECT_EQ(bone->blendFunc()->dst(), 771);

    // Particles store resource type 0 whatever the element says.
    const std::string particleBytes =
        convert(project("<ObjectData ctype=\"ParticleObjectData\"><FileData Type=\"PlistSubImage\" "
                        "Path=\"fire.plist\" Plist=\"sheet.plist\" /><BlendFunc Src=\"770\" /></ObjectData>"));
    const auto* particle = optionsOf<csb::ParticleOptions>(rootOf(particleBytes)->nodeTree());
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(particle->fileNameData()->resourceType(), 0);
    EXPECT_EQ(particle->blendFunc()->src(), 770);
    // The two blend factors default separately: Src is given as 770, and the missing Dst still
    // becomes 771. The sprite below shows the reverse, with Src falling back to 1.
    EXPECT_EQ(particle->blendFunc()->dst(), 771);
    // Sprites keep the element's type, path and sheet.
    const std::string spriteBytes =
        convert(project("<ObjectData ctype=\"SpriteObjectData\"><FileData Type=\"PlistSubImage\" "
                        "Path=\"hero.png\" Plist=\"sheet.plist\" /><BlendFunc Dst=\"1\" /></ObjectData>"));
    const auto* sprite = optionsOf<csb::SpriteOptions>(rootOf(spriteBytes)->nodeTree());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->fileNameData()->resourceType(), 1);
    EXPECT_EQ(sprite->fileNameData()->path()->str(), "hero.png");
    EXPECT_EQ(sprite->fileNameData()->plistFile()->str(), "sheet.plist");
    EXPECT_EQ(sprite->blendFunc()->src(), 1);
    EXPECT_EQ(sprite->blendFunc()->dst(), 1);

    // Lights: the converter's own defaults; flags as one-bit masks.
    const auto lightOf = [](const std::string& attributes) {
        // Static so that the returned table stays valid after the lambda returns. The next call
        // overwrites the bytes, so plain must not be used once spot has been made.
        static std::string keep;
        keep = convert(project("<ObjectData ctype=\"Light3DObjectData\" " + attributes + " />"));
        return optionsOf<csb::Light3DOptions>(rootOf(keep)->nodeTree());
    };
    const csb::Light3DOptions* plain = lightOf("");
    EXPECT_TRUE(plain->enable());
    EXPECT_EQ(plain->type(), 0);
    EXPECT_EQ(plain->intensity(), 1);
    EXPECT_EQ(plain->range(), 5);
    EXPECT_EQ(plain->outerAngle(), 30);
    const csb::Light3DOptions* spot = lightOf("Type=\"SPOT\" Flag=\"LIGHT3\" Enable=\"False\"");
    EXPECT_EQ(spot->type(), 2);
    // The number in the name is the bit position: LIGHT3 is 1 << 3 = 8 and LIGHT12 is 1 << 12 =
    // 4096. LIGHT13 is past the known names and gives 0, not 8192.
    EXPECT_EQ(spot->flag(), 8);
    EXPECT_FALSE(spot->enable());
    EXPECT_EQ(lightOf("Flag=\"LIGHT12\"")->flag(), 4096);
    EXPECT_EQ(lightOf("Flag=\"LIGHT13\"")->flag(), 0);

    // Cameras: the flag mode counts only while no flag is set.
    const auto cameraOf = [](const std::string& attributes, const std::string& children = "") {
        // As with the lights, a returned table lasts until the next call, so each expectation
        // below converts its own document and reads one field.
        static std::string keep;
        keep = convert(
            project("<ObjectData ctype=\"UserCameraObjectData\" " + attributes + ">" + children + "</ObjectData>"));
        return optionsOf<csb::UserCameraOptions>(rootOf(keep)->nodeTree());
    };
    // A CameraFlagData of 0 counts as not set, so the mode decides and USER2 gives 4. In the next
    // case 32 is set and the mode is ignored.
    EXPECT_EQ(cameraOf("UserCameraFlagMode=\"USER2\" CameraFlagData=\"0\"")->cameraFlag(), 4);
    EXPECT_EQ(cameraOf("CameraFlagData=\"32\" UserCameraFlagMode=\"USER1\"")->cameraFlag(), 32);
    EXPECT_EQ(cameraOf("UserCameraFlagMode=\"SIDEWAYS\"")->cameraFlag(), 0);
    EXPECT_EQ(cameraOf("")->nearClip(), 1);
    EXPECT_EQ(cameraOf("")->farClip(), 1000);
    EXPECT_EQ(cameraOf("", "<ClipPlane X=\"5\" />")->nearClip(), 5);
    // The defaults of 1 and 1000 apply to a missing ClipPlane element, not to its missing
    // attributes. Once the element exists, X is the near and Y the far distance, and the absent Y
    // reads 0.
    EXPECT_EQ(cameraOf("", "<ClipPlane X=\"5\" />")->farClip(), 0);
    EXPECT_TRUE(cameraOf("SkyBoxEnabled=\"True\"")->skyBoxEnabled());
    // The sky box needs both flags. A missing SkyBoxValid counts as true, as the case above shows,
    // but an explicit "False" overrides SkyBoxEnabled.
    EXPECT_FALSE(cameraOf("SkyBoxEnabled=\"True\" SkyBoxValid=\"False\"")->skyBoxEnabled());

    // 3D nodes: vectors always written, the z only in the 3D part.
    const std::string node3D = convert(project(
        "<ObjectData ctype=\"Node3DObjectData\"><Position3D X=\"1\" Y=\"2\" Z=\"3\" /><Rotation3D /></ObjectData>"));
    const auto* options3D = optionsOf<csb::Node3DOptions>(rootOf(node3D)->nodeTree());
    ASSERT_NE(options3D, nullptr);
    EXPECT_EQ(options3D->position3D()->z(), 3);
    // The two scales differ when Scale3D is absent: the 3D vector is all zeros, while the scale in
    // the common part below keeps its starting value of 1.
    EXPECT_EQ(options3D->scale3D()->x(), 0); // no Scale3D element
    EXPECT_EQ(options3D->nodeOptions()->position()->y(), 2);
    EXPECT_EQ(options3D->nodeOptions()->scale()->scaleX(), 1);
    EXPECT_EQ(options3D->cameraFlagMode(), 0);
}

// A sound keeps its own fields next to a nested set of common node options, which is where its
// Position ends up.
TEST(StudioConverter, SoundEntries)
{
    const std::string bytes =
        convert(project(R"(<ObjectData ctype="SimpleAudioObjectData" Name="bell" Loop="True" Volume="55.9">
        <Position X="3" Y="4" /><FileData Type="Default" Path="bell.wav" Plist="ignored.plist" /></ObjectData>)"));
    const auto* audio = optionsOf<csb::ComAudioOptions>(rootOf(bytes)->nodeTree());
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->name()->str(), "bell");
    EXPECT_TRUE(audio->loop());
    // Enabled is false when the element does not say otherwise, unlike a light, which starts
    // enabled.
    EXPECT_FALSE(audio->enabled());
    EXPECT_EQ(audio->volume(), 55); // cut toward zero
    EXPECT_EQ(audio->fileNameData()->path()->str(), "bell.wav");
    EXPECT_EQ(audio->fileNameData()->resourceType(), 0);
    EXPECT_EQ(audio->nodeOptions()->position()->x(), 3);
    const std::string quiet = convert(project(R"(<ObjectData ctype="SimpleAudioObjectData" Volume="0.8" />)"));
    // Volume is stored as a whole number, so a value given as a fraction of 1 is cut to 0.
    EXPECT_EQ(optionsOf<csb::ComAudioOptions>(rootOf(quiet)->nodeTree())->volume(), 0);
    // The Plist of a sound's FileData does not reach the sheet list.
    EXPECT_TRUE(rootOf(bytes)->textures()->size() == 0);
}

// Nests objects past the converter's limit and checks that the tree is shortened while the
// conversion as a whole still succeeds.
TEST(StudioConverter, DeepObjectNestingIsCut)
{
    std::string object = "<AbstractNodeData Name=\"leaf\" />";
    // Deeper than the converter keeps, within what the XML parser reads.
    for (int i = 0; i < 45; ++i)
        object = "<AbstractNodeData><Children>" + object + "</Children></AbstractNodeData>";
    const std::string bytes = convert(project("<ObjectData><Children>" + object + "</Children></ObjectData>"));
    ASSERT_FALSE(bytes.empty());
    // What is written stays within what the loader accepts.
    flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The FlatBuffers verifier limits how deeply tables may nest, so this check ties the
    // converter's cut-off to what can be read back.
    EXPECT_TRUE(csb::VerifyCsbRootBuffer(verifier));
    int depth = 0;
    // Each object has at most one child, so following the first child reaches the deepest node.
    // The loop counts steps and not nodes, hence the - 1 below. Uncut, the root, 45 wrappers and
    // the leaf would be 47 nodes and 46 steps.
    for (const csb::NodeTree* tree = rootOf(bytes)->nodeTree(); tree && tree->children()->size();
         tree = tree->children()->Get(0))
        ++depth;
    EXPECT_EQ(depth, LayoutXmlSerializer::kMaxObjectDepth - 1);
}

// The node kinds' own fields that the tests above leave out, as the
// converter writes them (and the readers then take them from the table).
TEST(StudioConverter, NodeKindFieldsByKind)
{
    const auto tableOf = [](const std::string& objectData) {
        // Keeps the bytes alive for the returned node. Every call replaces them, so each block
        // below finishes with its tables before tableOf is called again.
        static std::string keep;
        keep = convert(project(objectData));
        return rootOf(keep)->nodeTree();
    };

    // The common part: the percent elements and the margins and edges.
    const auto* common = optionsOf<csb::WidgetOptions>(tableOf(
        R"(<ObjectData ctype="NodeObjectData" PositionPercentYEnabled="True" PercentHeightEnabled="True" StretchWidthEnable="True" VerticalEdge="BothEdge" RightMargin="1.5" TopMargin="0.123456789"><PrePosition Y="0.5" /><PreSize X="0.25" Y="0.75" /></ObjectData>)"));
    const csb::LayoutComponentTable* layout = common->layoutComponent();
    EXPECT_TRUE(layout->positionYPercentEnabled());
    EXPECT_FALSE(layout->positionXPercentEnabled());
    EXPECT_TRUE(layout->sizeYPercentEnable());
    // StretchWidthEnable is the horizontal flag, the counterpart of StretchHeightEnable in the
    // earlier test.
    EXPECT_TRUE(layout->stretchHorizontalEnabled());
    EXPECT_EQ(layout->verticalEdge()->str(), "BothEdge");
    EXPECT_EQ(layout->rightMargin(), 1.5f);
    EXPECT_EQ(layout->topMargin(), 0.123456789f); // every decimal counts
    EXPECT_EQ(layout->positionXPercent(), 0);
    EXPECT_EQ(layout->positionYPercent(), 0.5f);
    EXPECT_EQ(layout->sizeYPercent(), 0.75f);
    EXPECT_EQ(common->rotationSkew()->rotationSkewX(), 0);
    EXPECT_EQ(common->size()->height(), 0);

    // 3D nodes: their common part takes only what a 3D node uses.
    const auto* node3D = optionsOf<csb::Node3DOptions>(tableOf(
        R"(<ObjectData ctype="Node3DObjectData" Name="n" Tag="3" Alpha="9" VisibleForFrame="False" ZOrder="5" RotationSkewX="4" UserData="u" FrameEvent="f" LeftMargin="2" CameraFlagMode="6"><Rotation3D X="10" Z="30" /><Scale3D X="2" Y="3" Z="4" /><Position Y="7" /><AnchorPoint ScaleX="1" /><Size X="5" /><CColor R="1" /></ObjectData>)"));
    ASSERT_NE(node3D, nullptr);
    EXPECT_EQ(node3D->rotation3D()->x(), 10);
    EXPECT_EQ(node3D->rotation3D()->y(), 0);
    EXPECT_EQ(node3D->rotation3D()->z(), 30);
    EXPECT_EQ(node3D->scale3D()->z(), 4);
    EXPECT_EQ(node3D->cameraFlagMode(), 6);
    const csb::WidgetOptions* inner = node3D->nodeOptions();
    EXPECT_EQ(inner->name()->str(), "n");
    EXPECT_EQ(inner->tag(), 3);
    EXPECT_EQ(inner->alpha(), 9);
    EXPECT_FALSE(inner->visible());
    // ZOrder, RotationSkewX, AnchorPoint, Size and LeftMargin are all set in the XML, yet the
    // common part of a 3D node keeps their starting values. Name, tag, alpha, visibility, user
    // data, frame event and colour are taken over.
    EXPECT_EQ(inner->zOrder(), 0);
    EXPECT_EQ(inner->rotationSkew()->rotationSkewX(), 0);
    EXPECT_EQ(inner->customProperty()->str(), "u");
    EXPECT_EQ(inner->frameEvent()->str(), "f");
    EXPECT_EQ(inner->position()->y(), 0); // from Position3D only
    // The flat scale comes from X and Y of Scale3D: (2, 3, 4) gives (2, 3) here, and the 4 is
    // found in scale3D() alone.
    EXPECT_EQ(inner->scale()->scaleX(), 2);
    EXPECT_EQ(inner->scale()->scaleY(), 3);
    EXPECT_EQ(inner->anchorPoint()->scaleX(), 0);
    EXPECT_EQ(inner->size()->width(), 0);
    EXPECT_EQ(inner->color()->r(), 1);
    EXPECT_EQ(inner->color()->g(), 255);
    EXPECT_EQ(inner->layoutComponent()->leftMargin(), 0);
    EXPECT_EQ(inner->layoutComponent()->horizontalEdge()->str(), "");

    // Models and 3D particles: a model's "Type", no sheet.
    const auto* model = optionsOf<csb::Sprite3DOptions>(tableOf(
        R"(<ObjectData ctype="Sprite3DObjectData" RunAction3D="True" IsFlipped="True"><FileData Type="Normal" Path="m.c3b" Plist="p.plist" /></ObjectData>)"));
    EXPECT_TRUE(model->runAction3D());
    EXPECT_TRUE(model->isFlipped());
    EXPECT_EQ(model->lightFlag(), 0);
    EXPECT_EQ(model->fileData()->path()->str(), "m.c3b");
    EXPECT_EQ(model->fileData()->plistFile()->str(), "");
    // The meaning of Type depends on the kind: "Normal" is 1 for a model, the number a sprite
    // stores for PlistSubImage. A type name that is not known, such as "Odd" below, gives 0.
    EXPECT_EQ(model->fileData()->resourceType(), 1);
    EXPECT_EQ(model->node3DOptions()->nodeOptions()->color()->a(), 255);
    const auto* effect = optionsOf<csb::Particle3DOptions>(
        tableOf(R"(<ObjectData ctype="Particle3DObjectData"><FileData Type="Odd" Path="e.pu" /></ObjectData>)"));
    EXPECT_EQ(effect->fileData()->path()->str(), "e.pu");
    EXPECT_EQ(effect->fileData()->resourceType(), 0);

    const auto* light = optionsOf<csb::Light3DOptions>(tableOf(
        R"(<ObjectData ctype="Light3DObjectData" Type="AMBIENT" Range="9" Intensity="0.25" OuterAngle="45" />)"));
    EXPECT_EQ(light->type(), 3);
    EXPECT_EQ(light->range(), 9);
    EXPECT_EQ(light->intensity(), 0.25f);
    EXPECT_EQ(light->outerAngle(), 45);
    EXPECT_EQ(light->node3DOptions()->scale3D()->x(), 0);

    const auto* camera = optionsOf<csb::UserCameraOptions>(
        tableOf(R"(<ObjectData ctype="UserCameraObjectData" Fov="30"><LeftImage Path="l.png" /></ObjectData>)"));
    EXPECT_EQ(camera->fov(), 30);
    EXPECT_EQ(camera->leftFileData()->path()->str(), "l.png");
    // Images that are not given still have a file table with an empty path, so a reader can go
    // through the sides without null tests.
    EXPECT_EQ(camera->backFileData()->path()->str(), "");

    // The 3D scene root: its mask starts at 1.
    const auto* sceneRoot = optionsOf<csb::GameNode3DOptions>(tableOf(
        R"(<ObjectData ctype="GameNode3DObjectData" Name="w" FrameEvent="e" UserData="d" UseDefaultLight="True"><BackImage Type="Normal" Path="b.png" /></ObjectData>)"));
    EXPECT_EQ(sceneRoot->name()->str(), "w");
    EXPECT_EQ(sceneRoot->skyBoxMask(), 1);
    EXPECT_FALSE(sceneRoot->skyBoxEnabled());
    EXPECT_EQ(sceneRoot->frameEvent()->str(), "e");
    EXPECT_EQ(sceneRoot->customProperty()->str(), "d");
    EXPECT_TRUE(sceneRoot->useDefaultLight());
    EXPECT_EQ(sceneRoot->backFileData()->path()->str(), "b.png");
    // This attribute starts with a lower-case letter, unlike its neighbours, and is looked up by
    // that exact spelling.
    EXPECT_EQ(optionsOf<csb::GameNode3DOptions>(
                  tableOf(R"(<ObjectData ctype="GameNode3DObjectData" skyBoxMask="12" SkyBoxEnabled="True" />)"))
                  ->skyBoxMask(),
              12);
    EXPECT_TRUE(optionsOf<csb::GameNode3DOptions>(
                    tableOf(R"(<ObjectData ctype="GameNode3DObjectData" SkyBoxEnabled="True" />)"))
                    ->skyBoxEnabled());

    // Bones, maps and armatures.
    const auto* bone = optionsOf<csb::BoneNodeOptions>(
        tableOf(R"(<ObjectData ctype="BoneNodeObjectData" Length="12.5"><BlendFunc Src="0" Dst="0" /></ObjectData>)"));
    EXPECT_EQ(bone->length(), 12.5f);
    // An explicit 0 is kept. The (1, 771) pair replaces missing values, not zero ones, so the
    // converter has to tell the two apart.
    EXPECT_EQ(bone->blendFunc()->src(), 0);
    EXPECT_EQ(bone->blendFunc()->dst(), 0);
    EXPECT_EQ(bone->nodeOptions()->anchorPoint()->scaleX(), 0);
    const auto* map = optionsOf<csb::GameMapOptions>(tableOf(
        R"(<ObjectData ctype="GameMapObjectData"><FileData Type="PlistSubImage" Path="m.tmx" Plist="s.plist" /></ObjectData>)"));
    EXPECT_EQ(map->fileData()->path()->str(), "m.tmx");
    EXPECT_EQ(map->fileData()->plistFile()->str(), "s.plist");
    // A map keeps the sheet name but stores type 0 even for PlistSubImage, where a sprite would
    // store 1.
    EXPECT_EQ(map->fileData()->resourceType(), 0);
}

// An element given twice is read from its last copy alone, as every field
// of every kind is.
TEST(StudioConverter, ARepeatedElementIsReadFromItsLastCopy)
{
    // The copies set different attributes on purpose: if they were merged, the values of the first
    // copy would show up in the result.
    const Converted twice = node("", R"(<Position X="1" Y="2" /><Position X="3" /><CColor R="0" G="0" /><CColor B="9" />
        <PrePosition X="0.5" /><PrePosition Y="0.25" />)");
    const csb::WidgetOptions* o = twice.options();
    EXPECT_EQ(o->position()->x(), 3);
    // The last Position has no Y, so it reads 0 and not the 2 of the first copy. In the same way
    // red returns to its default of 255 and not to the earlier 0.
    EXPECT_EQ(o->position()->y(), 0);
    EXPECT_EQ(o->color()->r(), 255);
    EXPECT_EQ(o->color()->b(), 9);
    EXPECT_EQ(o->layoutComponent()->positionXPercent(), 0);
    EXPECT_EQ(o->layoutComponent()->positionYPercent(), 0.25f);

    const std::string spriteBytes = convert(
        project(R"(<ObjectData ctype="SpriteObjectData"><BlendFunc Src="0" /><BlendFunc Dst="1" /></ObjectData>)"));
    const auto* sprite = optionsOf<csb::SpriteOptions>(rootOf(spriteBytes)->nodeTree());
    // The Src of 0 belongs to the discarded first copy, so the default of 1 applies again.
    EXPECT_EQ(sprite->blendFunc()->src(), 1);
    EXPECT_EQ(sprite->blendFunc()->dst(), 1);
}
