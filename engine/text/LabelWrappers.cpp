/*
 * Implements two label nodes that leave the text work to an inner Label and keep their own size in
 * step with it. The bitmap-font one copies the size inside its layout setters and again whenever
 * the size is asked for. The platform-text one only raises a dirty flag, and the copy happens on
 * the next visit or when the size or bounds are read. The factories run an init step through one
 * shared helper, which yields either an autoreleased node or null.
 */
#include "engine/text/LabelWrappers.h"

#include "engine/foundation/StringUtils.h"
#include "engine/foundation/WholeNumber.h"

namespace ge {

namespace {

// Takes a wrapper made by its class's own factories (the constructor is
// theirs): made as that class itself, it reaches scripts under its own type.
template <typename T, typename Init>
T* makeWrapper(T* node, Init init)
{
    // A failed allocation and an init that returns false both end at the delete, which does
    // nothing for null. On success the creation reference passes to the autorelease pool, so a
    // caller that wants to keep the node must retain it or give it a parent.
    if (node && init(node)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- bitmap font

LabelBMFont::LabelBMFont() : _label(Label::create())
{
    // This reference is the wrapper's own and is matched by the single release in the destructor.
    // The forwarding methods use _label without a null check and rely on it for the wrapper's
    // whole life.
    _label->retain();
    // With its anchor at zero, the inner label starts at the wrapper's origin, so a wrapper given
    // the label's size covers the same area. The wrapper itself is anchored at its centre.
    _label->setAnchorPoint(Vec2::ZERO);
    Node::addChild(_label);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeOpacityEnabled(true);
}

LabelBMFont::~LabelBMFont()
{
    _label->release();
}

LabelBMFont* LabelBMFont::create()
{
    return makeWrapper(new (std::nothrow) LabelBMFont(), [](LabelBMFont*) { return true; });
}

LabelBMFont* LabelBMFont::create(const std::string& str, const std::string& fntFile, float width,
                                 TextHAlignment alignment, const Vec2& imageOffset)
{
    // Capturing the arguments by reference works because makeWrapper runs the lambda before it
    // returns and keeps no copy of it.
    return makeWrapper(new (std::nothrow) LabelBMFont(), [&](LabelBMFont* label) {
        return label->initWithString(str, fntFile, width, alignment, imageOffset);
    });
}

bool LabelBMFont::initWithString(const std::string& str, const std::string& fntFile, float width,
                                 TextHAlignment alignment, const Vec2& imageOffset)
{
    // The font comes first: if it cannot be set, the method stops before the path, width or text
    // are touched, and create turns the false into null.
    if (!_label->setBMFontFilePath(fntFile, imageOffset, 0))
        return false;
    _fntFile = fntFile;
    _label->setMaxLineWidth(width);
    // The inner label takes both alignments in one call, so the vertical one is read back and
    // passed in unchanged.
    _label->setAlignment(alignment, _label->getVerticalAlignment());
    _label->setString(str);
    resize();
    return true;
}

void LabelBMFont::setString(const std::string& newString)
{
    _label->setString(newString);
    resize();
}

void LabelBMFont::setAlignment(TextHAlignment alignment)
{
    _label->setAlignment(alignment, _label->getVerticalAlignment());
    resize();
}

void LabelBMFont::setWidth(float width)
{
    _label->setMaxLineWidth(width);
    resize();
}

void LabelBMFont::setLineBreakWithoutSpace(bool breakWithoutSpace)
{
    _label->setLineBreakWithoutSpace(breakWithoutSpace);
    resize();
}

void LabelBMFont::setFntFile(const std::string& fntFile, const Vec2& imageOffset)
{
    if (fntFile != _fntFile) {
        _fntFile = fntFile;
        _label->setBMFontFilePath(fntFile, imageOffset, 0);
    }
}

void LabelBMFont::setOpacityModifyRGB(bool isOpacityModifyRGB)
{
    // The inner label is told directly, so it still follows the flag after the wrapper's children
    // have been cleared.
    _label->setOpacityModifyRGB(isOpacityModifyRGB);
    for (Node* child : _children)
        child->setOpacityModifyRGB(isOpacityModifyRGB);
}

const Size& LabelBMFont::getContentSize() const
{
    // The inner label can change without the wrapper knowing, since getLabel hands it out, so the
    // size is copied afresh on every call. The cast is needed because that copy writes to the
    // node.
    const_cast<LabelBMFont*>(this)->resize();
    return _contentSize;
}

std::string LabelBMFont::getDescription() const
{
    return StringUtils::format("<LabelBMFont | Tag = %d, Label = '%s'>", _tag, _label->getString().c_str());
}

// ---------------------------------------------------------------- platform text

LabelTTF::LabelTTF() : _label(Label::create())
{
    _label->retain();
    _label->setAnchorPoint(Vec2::ZERO);
    Node::addChild(_label);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // This class does not override setColor, so a colour set on the wrapper reaches the inner
    // label by cascading. LabelBMFont forwards the colour instead.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
}

LabelTTF::~LabelTTF()
{
    _label->release();
}

LabelTTF* LabelTTF::create()
{
    return makeWrapper(new (std::nothrow) LabelTTF(), [](LabelTTF*) { return true; });
}

LabelTTF* LabelTTF::create(const std::string& string, const std::string& fontName, float fontSize,
                           const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return makeWrapper(new (std::nothrow) LabelTTF(), [&](LabelTTF* label) {
        return label->initWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment);
    });
}

LabelTTF* LabelTTF::createWithFontDefinition(const std::string& string, const FontDefinition& textDefinition)
{
    return makeWrapper(new (std::nothrow) LabelTTF(),
                       [&](LabelTTF* label) { return label->initWithStringAndTextDefinition(string, textDefinition); });
}

bool LabelTTF::initWithString(const std::string& string, const std::string& fontName, float fontSize,
                              const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    _label->setString(string);
    _label->setSystemFontSize(fontSize);
    _label->setDimensions(dimensions.width, dimensions.height);
    _label->setAlignment(hAlignment, vAlignment);
    _label->setSystemFontName(fontName);
    // Raising the flag puts off the size copy until visit, so ten setters in a row lead to one
    // copy there instead of ten.
    _contentDirty = true;
    return true;
}

bool LabelTTF::initWithStringAndTextDefinition(const std::string& string, const FontDefinition& textDefinition)
{
    _label->setFontDefinition(textDefinition);
    _label->setString(string);
    _contentDirty = true;
    return true;
}

void LabelTTF::setString(const std::string& label)
{
    _label->setString(label);
    _contentDirty = true;
}

void LabelTTF::setHorizontalAlignment(TextHAlignment alignment)
{
    _label->setAlignment(alignment, _label->getVerticalAlignment());
    _contentDirty = true;
}

void LabelTTF::setVerticalAlignment(TextVAlignment alignment)
{
    _label->setAlignment(_label->getHorizontalAlignment(), alignment);
    _contentDirty = true;
}

void LabelTTF::setDimensions(const Size& dimensions)
{
    _label->setDimensions(dimensions.width, dimensions.height);
    _contentDirty = true;
}

void LabelTTF::setFontSize(float fontSize)
{
    _label->setSystemFontSize(fontSize);
    _contentDirty = true;
}

void LabelTTF::setFontName(const std::string& fontName)
{
    _label->setSystemFontName(fontName);
    _contentDirty = true;
}

void LabelTTF::enableShadow(const Size& shadowOffset, float shadowOpacity, float shadowBlur, bool)
{
    // The shadow is black whatever the caller passes; the opacity argument supplies only the
    // alpha.
    _label->enableShadow(Color4B(0, 0, 0, clampedColorByte(shadowOpacity)), shadowOffset, wholeNumber(shadowBlur, 0));
    _contentDirty = true;
}

void LabelTTF::disableShadow(bool)
{
    // Only the shadow goes: the stroke stays.
    _label->disableEffect(Label::TextEffect::EFFECT_SHADOW);
    _contentDirty = true;
}

void LabelTTF::enableStroke(const Color3B& strokeColor, float strokeSize, bool)
{
    _label->enableOutline(Color4B(strokeColor.r, strokeColor.g, strokeColor.b, 255), wholeNumber(strokeSize, 0));
    _contentDirty = true;
}

void LabelTTF::disableStroke(bool)
{
    // Only the stroke goes: the shadow stays.
    _label->disableEffect(Label::TextEffect::EFFECT_OUTLINE);
    _contentDirty = true;
}

void LabelTTF::setFontFillColor(const Color3B& tintColor, bool)
{
    // A fill colour does not change how much room the text takes, so the dirty flag is left alone.
    _label->setTextColor(Color4B(tintColor.r, tintColor.g, tintColor.b, 255));
}

void LabelTTF::setTextDefinition(const FontDefinition& theDefinition)
{
    _label->setFontDefinition(theDefinition);
    _contentDirty = true;
}

const FontDefinition& LabelTTF::getTextDefinition()
{
    // The method returns a reference, so the definition is copied into a member that outlives the
    // call. The next call overwrites it.
    _fontDefinition = _label->getFontDefinition();
    return _fontDefinition;
}

void LabelTTF::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    // The anchor offset depends on the size: at 0.5, a width going from 100 to 200 moves it from
    // 50 to 100. The new size must therefore be in place before Node::visit runs.
    if (_contentDirty) {
        setContentSize(_label->getContentSize());
        _contentDirty = false;
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

const Size& LabelTTF::getContentSize() const
{
    // This reads the inner label whatever the flag says and does not clear it, so the next visit
    // may copy the same size once more.
    const_cast<LabelTTF*>(this)->setContentSize(_label->getContentSize());
    return _contentSize;
}

Rect LabelTTF::getBoundingBox() const
{
    // The size is refreshed first so that the base class computes the box from the current text,
    // even if no visit has happened since the last change.
    const_cast<LabelTTF*>(this)->setContentSize(_label->getContentSize());
    return Node::getBoundingBox();
}

std::string LabelTTF::getDescription() const
{
    return StringUtils::format("<LabelTTF | FontName = %s, FontSize = %f, Label = '%s'>",
                               _label->getSystemFontName().c_str(), _label->getSystemFontSize(),
                               _label->getString().c_str());
}

} // namespace ge
