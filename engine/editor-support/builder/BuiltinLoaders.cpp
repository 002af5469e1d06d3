/*
 * Builds the engine nodes a builder document names and maps its typed properties onto their
 * setters. Loader constructors register small lambdas keyed by value type and property name, and
 * newNode makes the bare node. NodeLoader::readProperties then decodes each record into a
 * PropertyValue, and applyProperty searches the setters from the last one added to the first. Base
 * constructors run first, so a derived loader's setter hides a base one with the same type and
 * name. Sprite frames arrive as general object pointers and are cast before use, so a missing one
 * leaves the node unchanged.
 */
#include "engine/editor-support/builder/BuiltinLoaders.h"

#include "engine/editor-support/builder/BuilderFile.h"
#include "engine/editor-support/builder/BuilderReader.h"
#include "engine/extensions/ControlButton.h"
#include "engine/extensions/ScrollView.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/text/Label.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "engine/widgets/Scale9Sprite.h"

#include <algorithm>
#include <new>

namespace ge::builder {

using T = PropertyValueType;
using V = PropertyValue;

namespace {

// The nothrow new in the create methods may give null, which is passed on untouched. Otherwise the
// pool owns the first reference, and a caller that keeps the loader must retain it.
template <class L>
L* autoreleased(L* loader)
{
    if (loader)
        loader->autorelease();
    return loader;
}

// Gives null both when no frame was resolved and when the object is of another class, so one test
// in the setter covers the two cases.
SpriteFrame* frameOf(const V& v)
{
    return dynamic_cast<SpriteFrame*>(v.object);
}

// The builder's state suffixes and the control states they stand for.
struct StateSuffix {
    // Appended to the property stem as it stands, bar included, so "title" and "|2" give the name
    // "title|2".
    const char* suffix;
    int state;
};
// The state values double from one entry to the next, so the third suffix goes with 4 and not with
// 3.
constexpr StateSuffix kStates[] = {{"|1", 1}, {"|2", 2}, {"|3", 4}};

} // namespace

// Defines the static create that GE_BUILDER_LOADER declares. It has to be a member because the
// loader constructors are protected.
#define GE_BUILDER_CREATE(Name)                                                                                        \
    Name* Name::create()                                                                                               \
    {                                                                                                                  \
        return autoreleased(new (std::nothrow) Name());                                                                \
    }

GE_BUILDER_CREATE(LayerLoader)
LayerLoader::LayerLoader()
{
    // readValue puts a Bool record in flags[0], so the Bool setters in these loaders read that
    // slot.
    addSetterFor<Layer>(T::Bool, "isTouchEnabled", [](Layer* n, const V& v) { n->setTouchEnabled(v.flags[0]); });
    addSetterFor<Layer>(T::Bool, "isAccelerometerEnabled",
                        [](Layer* n, const V& v) { n->setAccelerometerEnabled(v.flags[0]); });
    // Without an entry, a Bool that no setter takes would be stored by applyProperty as a custom
    // property of the node. The empty setter uses the record up instead.
    acceptSilently(T::Bool, "isMouseEnabled");
    acceptSilently(T::Bool, "isKeyboardEnabled");
}
Node* LayerLoader::newNode(Node*, BuilderReader*)
{
    return Layer::create();
}

// Derives from LayerLoader, so the touch and accelerometer setters are already registered when
// this constructor body runs.
GE_BUILDER_CREATE(LayerColorLoader)
LayerColorLoader::LayerColorLoader()
{
    addSetterFor<LayerColor>(T::Color3, "color", [](LayerColor* n, const V& v) { n->setColor(v.color); });
    addSetterFor<LayerColor>(T::Byte, "opacity", [](LayerColor* n, const V& v) { n->setOpacity(v.byte); });
    addSetterFor<LayerColor>(T::BlendFunc, "blendFunc", [](LayerColor* n, const V& v) { n->setBlendFunc(v.blend); });
}
Node* LayerColorLoader::newNode(Node*, BuilderReader*)
{
    return LayerColor::create();
}

// Its base is LayerLoader and not LayerColorLoader, so a plain "color" or "opacity" record finds
// no setter here and is logged as unexpected.
GE_BUILDER_CREATE(LayerGradientLoader)
LayerGradientLoader::LayerGradientLoader()
{
    addSetterFor<LayerGradient>(T::Color3, "startColor",
                                [](LayerGradient* n, const V& v) { n->setStartColor(v.color); });
    addSetterFor<LayerGradient>(T::Color3, "endColor", [](LayerGradient* n, const V& v) { n->setEndColor(v.color); });
    addSetterFor<LayerGradient>(T::Byte, "startOpacity",
                                [](LayerGradient* n, const V& v) { n->setStartOpacity(v.byte); });
    addSetterFor<LayerGradient>(T::Byte, "endOpacity", [](LayerGradient* n, const V& v) { n->setEndOpacity(v.byte); });
    addSetterFor<LayerGradient>(T::BlendFunc, "blendFunc",
                                [](LayerGradient* n, const V& v) { n->setBlendFunc(v.blend); });
    addSetterFor<LayerGradient>(T::Point, "vector", [](LayerGradient* n, const V& v) { n->setVector(v.point); });
}
Node* LayerGradientLoader::newNode(Node*, BuilderReader*)
{
    return LayerGradient::create();
}

GE_BUILDER_CREATE(MenuLoader)
MenuLoader::MenuLoader() = default;
// The menu starts with a zero content size. A "contentSize" record read afterwards still replaces
// it through the setter inherited from NodeLoader.
Node* MenuLoader::newNode(Node*, BuilderReader*)
{
    Menu* menu = Menu::create();
    if (menu)
        menu->setContentSize(Size::ZERO);
    return menu;
}

GE_BUILDER_CREATE(SpriteLoader)
SpriteLoader::SpriteLoader()
{
    addSetterFor<Sprite>(T::SpriteFrame, "displayFrame", [](Sprite* n, const V& v) {
        // A record with an empty or unresolved frame name ends up here with no frame; the sprite
        // then keeps what it already shows.
        if (SpriteFrame* frame = frameOf(v))
            n->setSpriteFrame(frame);
    });
    // The two flags are stored in the order they are read: horizontal first, then vertical.
    addSetterFor<Sprite>(T::Flip, "flip", [](Sprite* n, const V& v) {
        n->setFlippedX(v.flags[0]);
        n->setFlippedY(v.flags[1]);
    });
    addSetterFor<Sprite>(T::Color3, "color", [](Sprite* n, const V& v) { n->setColor(v.color); });
    addSetterFor<Sprite>(T::Byte, "opacity", [](Sprite* n, const V& v) { n->setOpacity(v.byte); });
    addSetterFor<Sprite>(T::BlendFunc, "blendFunc", [](Sprite* n, const V& v) { n->setBlendFunc(v.blend); });
}
Node* SpriteLoader::newNode(Node*, BuilderReader*)
{
    return Sprite::create();
}

// The font path reaches the setter already resolved against the document, because readProperties
// does that for the BitmapFontFile type. A path that resolves to nothing is dropped there, so the
// setter does not see an empty one.
GE_BUILDER_CREATE(LabelBMFontLoader)
LabelBMFontLoader::LabelBMFontLoader()
{
    addSetterFor<Label>(T::Color3, "color", [](Label* n, const V& v) { n->setColor(v.color); });
    addSetterFor<Label>(T::Byte, "opacity", [](Label* n, const V& v) { n->setOpacity(v.byte); });
    addSetterFor<Label>(T::BlendFunc, "blendFunc", [](Label* n, const V& v) { n->setBlendFunc(v.blend); });
    addSetterFor<Label>(T::BitmapFontFile, "fntFile",
                        [](Label* n, const V& v) { n->setBMFontFilePath(v.text, Vec2::ZERO, 0); });
    addSetterFor<Label>(T::Text, "string", [](Label* n, const V& v) { n->setString(v.text); });
}
Node* LabelBMFontLoader::newNode(Node*, BuilderReader*)
{
    return Label::create();
}

GE_BUILDER_CREATE(LabelTTFLoader)
LabelTTFLoader::LabelTTFLoader()
{
    addSetterFor<Label>(T::Color3, "color", [](Label* n, const V& v) { n->setColor(v.color); });
    addSetterFor<Label>(T::Byte, "opacity", [](Label* n, const V& v) { n->setOpacity(v.byte); });
    addSetterFor<Label>(T::BlendFunc, "blendFunc", [](Label* n, const V& v) { n->setBlendFunc(v.blend); });
    addSetterFor<Label>(T::FontName, "fontName", [](Label* n, const V& v) { n->setSystemFontName(v.text); });
    addSetterFor<Label>(T::Text, "string", [](Label* n, const V& v) { n->setString(v.text); });
    // For a ScaledFloat, readValue has already multiplied the number by the resolution scale if
    // the record asked for it; scaling again here would apply it twice.
    addSetterFor<Label>(T::ScaledFloat, "fontSize", [](Label* n, const V& v) { n->setSystemFontSize(v.number); });
    // Alignments outside the three of each axis are clamped, not cast.
    addSetterFor<Label>(T::Choice, "horizontalAlignment", [](Label* n, const V& v) {
        // setAlignment takes both axes, so the current vertical one is passed back unchanged. That
        // lets the two alignment records come in either order. An integer of 5 becomes 2 and -1
        // becomes 0.
        n->setAlignment(static_cast<TextHAlignment>(std::clamp(v.integer, 0, 2)), n->getVerticalAlignment());
    });
    // The mirror of the setter above: the horizontal alignment is read back and kept.
    addSetterFor<Label>(T::Choice, "verticalAlignment", [](Label* n, const V& v) {
        n->setAlignment(n->getHorizontalAlignment(), static_cast<TextVAlignment>(std::clamp(v.integer, 0, 2)));
    });
    // The size has already been resolved by readValue, so a percentage of the parent's container
    // arrives as plain units.
    addSetterFor<Label>(T::Size, "dimensions",
                        [](Label* n, const V& v) { n->setDimensions(v.size.width, v.size.height); });
}
Node* LabelTTFLoader::newNode(Node*, BuilderReader*)
{
    return Label::create();
}

GE_BUILDER_CREATE(Scale9SpriteLoader)
Scale9SpriteLoader::Scale9SpriteLoader()
{
    using ui::Scale9Sprite;
    addSetterFor<Scale9Sprite>(T::SpriteFrame, "spriteFrame", [](Scale9Sprite* n, const V& v) {
        // Skipped without a frame, so the sprite keeps its present one.
        if (SpriteFrame* frame = frameOf(v))
            n->setSpriteFrame(frame, Rect::ZERO);
    });
    addSetterFor<Scale9Sprite>(T::Color3, "color", [](Scale9Sprite* n, const V& v) { n->setColor(v.color); });
    addSetterFor<Scale9Sprite>(T::Byte, "opacity", [](Scale9Sprite* n, const V& v) { n->setOpacity(v.byte); });
    // No setter up the chain takes this record, so without the empty one applyProperty would log
    // it as unexpected.
    acceptSilently(T::BlendFunc, "blendFunc");
    // This one hides the NodeLoader setter of the same type and name. The stored content size is
    // therefore read and dropped, and "preferedSize" sizes the sprite instead.
    acceptSilently(T::Size, "contentSize");
    // The spelling is the key looked up in the document; correcting it here would stop the setter
    // from matching.
    addSetterFor<Scale9Sprite>(T::Size, "preferedSize",
                               [](Scale9Sprite* n, const V& v) { n->setPreferredSize(v.size); });
    addSetterFor<Scale9Sprite>(T::Float, "insetLeft", [](Scale9Sprite* n, const V& v) { n->setInsetLeft(v.number); });
    addSetterFor<Scale9Sprite>(T::Float, "insetTop", [](Scale9Sprite* n, const V& v) { n->setInsetTop(v.number); });
    addSetterFor<Scale9Sprite>(T::Float, "insetRight", [](Scale9Sprite* n, const V& v) { n->setInsetRight(v.number); });
    addSetterFor<Scale9Sprite>(T::Float, "insetBottom",
                               [](Scale9Sprite* n, const V& v) { n->setInsetBottom(v.number); });
}
Node* Scale9SpriteLoader::newNode(Node*, BuilderReader*)
{
    ui::Scale9Sprite* sprite = ui::Scale9Sprite::create();
    // Set when the node is made, so an "anchorPoint" record applied later overrides it.
    if (sprite)
        sprite->setAnchorPoint(Vec2::ZERO);
    return sprite;
}

GE_BUILDER_CREATE(ScrollViewLoader)
ScrollViewLoader::ScrollViewLoader()
{
    using extension::ScrollView;
    // Hides the NodeLoader setter for "contentSize": for a scroll view the stored size is that of
    // the visible area, not of the content.
    addSetterFor<ScrollView>(T::Size, "contentSize", [](ScrollView* n, const V& v) { n->setViewSize(v.size); });
    addSetterFor<ScrollView>(T::Bool, "clipsToBounds",
                             [](ScrollView* n, const V& v) { n->setClippingToBounds(v.flags[0]); });
    addSetterFor<ScrollView>(T::Bool, "bounces", [](ScrollView* n, const V& v) { n->setBounceable(v.flags[0]); });
    // The value is the root node of a nested document. If it could not be read, the view keeps the
    // container it has. The inset is updated after the swap so that it is worked out with the new
    // container in place.
    addSetterFor<ScrollView>(T::SubDocument, "container", [](ScrollView* n, const V& v) {
        if (auto* container = dynamic_cast<Node*>(v.object)) {
            n->setContainer(container);
            n->updateInset();
        }
    });
    // Setters match on type as well as name, so this takes a "scale" stored as a single Float,
    // while one stored with the Scale type still goes to the NodeLoader setter and sets both axes.
    addSetterFor<ScrollView>(T::Float, "scale", [](ScrollView* n, const V& v) { n->setScale(v.number); });
    addSetterFor<ScrollView>(T::Choice, "direction", [](ScrollView* n, const V& v) {
        // The range starts at -1, not 0. A stored 7 becomes 2 and a stored -5 becomes -1, so the
        // cast receives one of four values.
        n->setDirection(static_cast<ScrollView::Direction>(std::clamp(v.integer, -1, 2)));
    });
}
Node* ScrollViewLoader::newNode(Node*, BuilderReader*)
{
    return extension::ScrollView::create();
}

GE_BUILDER_CREATE(BuilderFileLoader)
BuilderFileLoader::BuilderFileLoader()
{
    // This has to be applied before the node's extra properties are read: readProperties asks the
    // placeholder for its embedded node and sends those properties there. A nested document that
    // failed to load sets null, and the extras then stay with the placeholder.
    addSetterFor<BuilderFile>(T::SubDocument, "builderFile",
                              [](BuilderFile* n, const V& v) { n->setEmbeddedNode(dynamic_cast<Node*>(v.object)); });
}
Node* BuilderFileLoader::newNode(Node*, BuilderReader*)
{
    return BuilderFile::create();
}

GE_BUILDER_CREATE(ParticleSystemQuadLoader)
ParticleSystemQuadLoader::ParticleSystemQuadLoader()
{
    using P = ParticleSystemQuad;
    addSetterFor<P>(T::Choice, "emitterMode", [](P* n, const V& v) {
        // Two modes exist for the cast, so a stored 3 is taken as 1 and a negative number as 0.
        n->setEmitterMode(static_cast<ParticleSystem::Mode>(std::clamp(v.integer, 0, 1)));
    });
    addSetterFor<P>(T::Point, "posVar", [](P* n, const V& v) { n->setPosVar(v.point); });
    addSetterFor<P>(T::Point, "gravity", [](P* n, const V& v) { n->setGravity(v.point); });
    addSetterFor<P>(T::Float, "emissionRate", [](P* n, const V& v) { n->setEmissionRate(v.number); });
    addSetterFor<P>(T::Float, "duration", [](P* n, const V& v) { n->setDuration(v.number); });
    // The pool is charged to the load in the document's name.
    addSetter(T::Integer, "totalParticles", [](Node* node, const V& v, BuilderReader* reader) {
        // Registered with addSetter and not addSetterFor because it needs the reader for the
        // document's name, so it casts the node itself. With no reader the name is empty.
        if (auto* particles = dynamic_cast<P*>(node))
            particles->setTotalParticles(v.integer, reader ? reader->getDocumentFile() : std::string());
    });
    // Value and variance pairs.
    struct Pair {
        // Must match the property name in the document exactly.
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*apply)(P*, const V&);
    };
    // Slot 0 of the pair is the value and slot 1 its variance, in the order readValue reads them.
    // An "angle" record of 90 and 10 calls setAngle(90) and setAngleVar(10). Static, so the table
    // is built once however many loaders are made.
    static const Pair pairs[] = {
        {"life", [](P* n, const V& v) { n->setLife(v.pair[0]), n->setLifeVar(v.pair[1]); }},
        {"startSize", [](P* n, const V& v) { n->setStartSize(v.pair[0]), n->setStartSizeVar(v.pair[1]); }},
        {"endSize", [](P* n, const V& v) { n->setEndSize(v.pair[0]), n->setEndSizeVar(v.pair[1]); }},
        {"startSpin", [](P* n, const V& v) { n->setStartSpin(v.pair[0]), n->setStartSpinVar(v.pair[1]); }},
        {"endSpin", [](P* n, const V& v) { n->setEndSpin(v.pair[0]), n->setEndSpinVar(v.pair[1]); }},
        {"angle", [](P* n, const V& v) { n->setAngle(v.pair[0]), n->setAngleVar(v.pair[1]); }},
        {"speed", [](P* n, const V& v) { n->setSpeed(v.pair[0]), n->setSpeedVar(v.pair[1]); }},
        {"tangentialAccel",
         [](P* n, const V& v) { n->setTangentialAccel(v.pair[0]), n->setTangentialAccelVar(v.pair[1]); }},
        {"radialAccel", [](P* n, const V& v) { n->setRadialAccel(v.pair[0]), n->setRadialAccelVar(v.pair[1]); }},
        {"startRadius", [](P* n, const V& v) { n->setStartRadius(v.pair[0]), n->setStartRadiusVar(v.pair[1]); }},
        {"endRadius", [](P* n, const V& v) { n->setEndRadius(v.pair[0]), n->setEndRadiusVar(v.pair[1]); }},
        {"rotatePerSecond",
         [](P* n, const V& v) { n->setRotatePerSecond(v.pair[0]), n->setRotatePerSecondVar(v.pair[1]); }},
    };
    for (const Pair& pair : pairs)
        addSetterFor<P>(T::FloatWithVariance, pair.name, pair.apply);
    // Works like the pairs above with whole colours: colors[0] is the base colour and colors[1]
    // its variance.
    addSetterFor<P>(T::Color4WithVariance, "startColor", [](P* n, const V& v) {
        n->setStartColor(v.colors[0]);
        n->setStartColorVar(v.colors[1]);
    });
    addSetterFor<P>(T::Color4WithVariance, "endColor", [](P* n, const V& v) {
        n->setEndColor(v.colors[0]);
        n->setEndColorVar(v.colors[1]);
    });
    addSetterFor<P>(T::BlendFunc, "blendFunc", [](P* n, const V& v) { n->setBlendFunc(v.blend); });
    // Null is passed on to setTexture, but the blend mode is touched only when there is a texture.
    // Records are applied in file order, so a "blendFunc" stored after "texture" is applied after
    // this call, and one stored before it comes first.
    addSetterFor<P>(T::Texture, "texture", [](P* n, const V& v) {
        auto* texture = dynamic_cast<Texture2D*>(v.object);
        n->setTexture(texture);
        if (texture)
            n->setBlendAdditive(true);
    });
}
Node* ParticleSystemQuadLoader::newNode(Node*, BuilderReader*)
{
    return ParticleSystemQuad::create();
}

MenuItemLoader::MenuItemLoader()
{
    addSetterFor<MenuItem>(T::MenuCallback, "block", [](MenuItem* n, const V& v) {
        // Unlike control callbacks, menu callbacks without a binding are not filtered out by
        // readProperties, so the test is made here and the item keeps its present callback.
        if (!v.hasBinding || !v.menuHandler)
            return;
        // Copied out of the value because the PropertyValue is a local of the reading loop and is
        // gone by the time the item is activated.
        Ref* target = v.bindingTarget;
        MenuHandler handler = v.menuHandler;
        n->setCallback([target, handler](Ref* sender) { (target->*handler)(sender); });
    });
    addSetterFor<MenuItem>(T::Bool, "isEnabled", [](MenuItem* n, const V& v) { n->setEnabled(v.flags[0]); });
}

// The three frame setters are independent: a state without a resolved frame leaves the other two
// as they were set. The "block" and "isEnabled" setters come from MenuItemLoader.
GE_BUILDER_CREATE(MenuItemImageLoader)
MenuItemImageLoader::MenuItemImageLoader()
{
    addSetterFor<MenuItemImage>(T::SpriteFrame, "normalSpriteFrame", [](MenuItemImage* n, const V& v) {
        if (SpriteFrame* frame = frameOf(v))
            n->setNormalSpriteFrame(frame);
    });
    addSetterFor<MenuItemImage>(T::SpriteFrame, "selectedSpriteFrame", [](MenuItemImage* n, const V& v) {
        if (SpriteFrame* frame = frameOf(v))
            n->setSelectedSpriteFrame(frame);
    });
    addSetterFor<MenuItemImage>(T::SpriteFrame, "disabledSpriteFrame", [](MenuItemImage* n, const V& v) {
        if (SpriteFrame* frame = frameOf(v))
            n->setDisabledSpriteFrame(frame);
    });
}
Node* MenuItemImageLoader::newNode(Node*, BuilderReader*)
{
    return MenuItemImage::create();
}

ControlLoader::ControlLoader()
{
    using extension::Control;
    addSetterFor<Control>(T::Bool, "enabled", [](Control* n, const V& v) { n->setEnabled(v.flags[0]); });
    addSetterFor<Control>(T::Bool, "selected", [](Control* n, const V& v) { n->setSelected(v.flags[0]); });
    addSetterFor<Control>(T::ControlCallback, "geControl", [](Control* n, const V& v) {
        // The mask keeps the low nine event bits and drops the rest, so 0x201 is registered as
        // 0x001. The handler is tested as well as the binding because the binding flag is shared
        // with menu handlers.
        if (v.hasBinding && v.controlHandler)
            n->addTargetForEvents(v.bindingTarget, v.controlHandler, v.controlEvents & 0x1FF);
    });
}

// Control's setters are registered first by the base. The loop then adds five setters for each of
// the three states, fifteen in all, each under a name with the state's suffix.
GE_BUILDER_CREATE(ControlButtonLoader)
ControlButtonLoader::ControlButtonLoader()
{
    using extension::ControlButton;
    addSetterFor<ControlButton>(T::Bool, "zoomOnTouchDown",
                                [](ControlButton* n, const V& v) { n->setZoomOnTouchDown(v.flags[0]); });
    addSetterFor<ControlButton>(T::Point, "labelAnchorPoint",
                                [](ControlButton* n, const V& v) { n->setLabelAnchorPoint(v.point); });
    addSetterFor<ControlButton>(T::Size, "preferedSize",
                                [](ControlButton* n, const V& v) { n->setPreferredSize(v.size); });
    // One setter per state for each state-suffixed property.
    for (const StateSuffix& state : kStates) {
        // A copy, captured by value below, since the setters run long after the loop has ended.
        const int s = state.state;
        // state is captured by reference, which holds because add is called within the same pass
        // of the loop. The stored setter captures set by value, so it does not depend on this
        // lambda.
        auto add = [this, &state](T type, const std::string& stem, std::function<void(ControlButton*, const V&)> set) {
            addSetter(type, (stem + state.suffix).c_str(), [set](Node* node, const V& v, BuilderReader*) {
                if (auto* button = dynamic_cast<ControlButton*>(node))
                    set(button, v);
            });
        };
        // Registered as String, not Text. With state 2, "title|2" sets the title for that state.
        add(T::String, "title", [s](ControlButton* n, const V& v) { n->setTitleForState(v.text, s); });
        add(T::FontName, "titleTTF", [s](ControlButton* n, const V& v) { n->setTitleTTFForState(v.text, s); });
        // The size arrives with any resolution scale already applied.
        add(T::ScaledFloat, "titleTTFSize",
            [s](ControlButton* n, const V& v) { n->setTitleTTFSizeForState(v.number, s); });
        // For the third suffix the name is "backgroundSpriteFrame|3" and the state passed is 4.
        // With no frame, that state's background is left alone.
        add(T::SpriteFrame, "backgroundSpriteFrame", [s](ControlButton* n, const V& v) {
            if (SpriteFrame* frame = frameOf(v))
                n->setBackgroundSpriteFrameForState(frame, s);
        });
        add(T::Color3, "titleColor", [s](ControlButton* n, const V& v) { n->setTitleColorForState(v.color, s); });
    }
}
Node* ControlButtonLoader::newNode(Node*, BuilderReader*)
{
    return extension::ControlButton::create();
}

#undef GE_BUILDER_CREATE

} // namespace ge::builder
