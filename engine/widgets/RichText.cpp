/*
 * Lays out a list of text, image, custom and newline elements as rows of child nodes. Changing the
 * list marks the layout dirty, and formatText then turns each element into nodes, collects them in
 * _elementRenders row by row and has formatRenderers position and attach them. With _ignoreSize
 * set, rows end only at newline elements; otherwise text is cut and nodes are moved to fit the
 * custom width, with _leftSpaceWidth tracking what is left of the row. Style defaults live in one
 * map under string keys. Images and fonts are read under a load budget, and elements it cuts are
 * dropped from the list.
 */
#include "engine/widgets/RichText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Touch.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/StringUtils.h"
#include "engine/platform/host/device/Application.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"

namespace ge {
namespace ui {

// Each key's value is its own identifier, so KEY_URL holds the text "KEY_URL". Renaming a key
// therefore also changes the string that a defaults map must use.
#define GE_RICHTEXT_KEY(name) const std::string RichText::name(#name)
GE_RICHTEXT_KEY(KEY_VERTICAL_SPACE);
GE_RICHTEXT_KEY(KEY_WRAP_MODE);
GE_RICHTEXT_KEY(KEY_FONT_COLOR_STRING);
GE_RICHTEXT_KEY(KEY_FONT_SIZE);
GE_RICHTEXT_KEY(KEY_FONT_SMALL);
GE_RICHTEXT_KEY(KEY_FONT_BIG);
GE_RICHTEXT_KEY(KEY_FONT_FACE);
GE_RICHTEXT_KEY(KEY_TEXT_BOLD);
GE_RICHTEXT_KEY(KEY_TEXT_ITALIC);
GE_RICHTEXT_KEY(KEY_TEXT_LINE);
GE_RICHTEXT_KEY(VALUE_TEXT_LINE_NONE);
GE_RICHTEXT_KEY(VALUE_TEXT_LINE_DEL);
GE_RICHTEXT_KEY(VALUE_TEXT_LINE_UNDER);
GE_RICHTEXT_KEY(KEY_TEXT_STYLE);
GE_RICHTEXT_KEY(VALUE_TEXT_STYLE_NONE);
GE_RICHTEXT_KEY(VALUE_TEXT_STYLE_OUTLINE);
GE_RICHTEXT_KEY(VALUE_TEXT_STYLE_SHADOW);
GE_RICHTEXT_KEY(VALUE_TEXT_STYLE_GLOW);
GE_RICHTEXT_KEY(KEY_TEXT_OUTLINE_COLOR);
GE_RICHTEXT_KEY(KEY_TEXT_OUTLINE_SIZE);
GE_RICHTEXT_KEY(KEY_TEXT_SHADOW_COLOR);
GE_RICHTEXT_KEY(KEY_TEXT_SHADOW_OFFSET_WIDTH);
GE_RICHTEXT_KEY(KEY_TEXT_SHADOW_OFFSET_HEIGHT);
GE_RICHTEXT_KEY(KEY_TEXT_SHADOW_BLUR_RADIUS);
GE_RICHTEXT_KEY(KEY_TEXT_GLOW_COLOR);
GE_RICHTEXT_KEY(KEY_URL);
GE_RICHTEXT_KEY(KEY_ANCHOR_FONT_COLOR_STRING);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_BOLD);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_ITALIC);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_LINE);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_STYLE);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_OUTLINE_COLOR);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_OUTLINE_SIZE);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_SHADOW_COLOR);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS);
GE_RICHTEXT_KEY(KEY_ANCHOR_TEXT_GLOW_COLOR);
#undef GE_RICHTEXT_KEY

// Given to each component by its constructor, so that a link component can be looked up by name on
// its node.
const std::string ListenerComponent::COMPONENT_NAME("ge_ui_UIRichText_ListenerComponent");

namespace {

constexpr int kRendererZ = 1;

// Picks the conversion setDefaults applies, so that a value given as text still ends up stored as
// the number or flag the getters ask for.
enum class DefaultType {
    FLOAT,
    INT,
    BOOL,
    STRING
};

// The keys the defaults map holds, with the type each value is kept as.
const std::pair<const std::string*, DefaultType> kDefaultKeys[] = {
    {&RichText::KEY_VERTICAL_SPACE, DefaultType::FLOAT},
    {&RichText::KEY_WRAP_MODE, DefaultType::INT},
    {&RichText::KEY_FONT_COLOR_STRING, DefaultType::STRING},
    {&RichText::KEY_FONT_SIZE, DefaultType::FLOAT},
    {&RichText::KEY_FONT_FACE, DefaultType::STRING},
    {&RichText::KEY_ANCHOR_FONT_COLOR_STRING, DefaultType::STRING},
    {&RichText::KEY_ANCHOR_TEXT_BOLD, DefaultType::BOOL},
    {&RichText::KEY_ANCHOR_TEXT_ITALIC, DefaultType::BOOL},
    {&RichText::KEY_ANCHOR_TEXT_LINE, DefaultType::STRING},
    {&RichText::KEY_ANCHOR_TEXT_STYLE, DefaultType::STRING},
    {&RichText::KEY_ANCHOR_TEXT_OUTLINE_COLOR, DefaultType::STRING},
    {&RichText::KEY_ANCHOR_TEXT_OUTLINE_SIZE, DefaultType::INT},
    {&RichText::KEY_ANCHOR_TEXT_SHADOW_COLOR, DefaultType::STRING},
    {&RichText::KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH, DefaultType::FLOAT},
    {&RichText::KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT, DefaultType::FLOAT},
    {&RichText::KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS, DefaultType::INT},
    {&RichText::KEY_ANCHOR_TEXT_GLOW_COLOR, DefaultType::STRING},
};

// Covers the space and the range from tab to carriage return, independently of the locale.
bool isSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Only ASCII letters and digits hold a word together. Bytes of multi-byte UTF-8 characters count
// as breaks, so text in scripts written without spaces can be wrapped between characters.
bool isWordByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// UTF-8 continuation bytes have the form 10xxxxxx. In "é", stored as C3 A9, the second byte
// matches (A9 & C0 is 80) and the first does not (C3 & C0 is C0).
bool isContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The byte offset of the character boundary at or before p.
std::size_t boundaryAtOrBefore(const std::string& text, std::size_t p)
{
    // An offset equal to the size is already a boundary and is returned unchanged. In the bytes 61
    // C3 A9, offset 2 lies inside the second character and moves back to 1.
    while (p > 0 && p < text.size() && isContinuationByte(static_cast<unsigned char>(text[p])))
        --p;
    return p;
}

// The byte offset just after the first character.
std::size_t firstCharacterEnd(const std::string& text)
{
    // Empty text gives 0. Otherwise one byte is taken at once and its continuation bytes follow,
    // so C3 A9 gives 2.
    std::size_t p = text.empty() ? 0 : 1;
    while (p < text.size() && isContinuationByte(static_cast<unsigned char>(text[p])))
        ++p;
    return p;
}

// The longest of the prefixes ending at the given offsets (ascending) that
// the label lays out within the width; 0 when none does. A prefix is never
// narrower than a shorter one, so halving finds it with a few layouts where
// trying each end in turn would lay out a long unbroken run once a character.
std::size_t longestFittingPrefix(Label* label, const std::string& text, const std::vector<std::size_t>& ends,
                                 float available)
{
    std::size_t fitting = 0, failing = ends.size(); // ends[0, fitting) fit, ends[failing, size) do not
    // With five ends of which three fit, mid is 2 (fits), then 4 (fails), then 3 (fails); both
    // bounds meet at 3 and ends[2] is the answer.
    while (fitting < failing) {
        const std::size_t mid = fitting + (failing - fitting) / 2;
        // Measuring overwrites the label's text, so callers must take the label's original width
        // first and not display this label afterwards.
        label->setString(text.substr(0, ends[mid]));
        if (label->getContentSize().width > available)
            failing = mid;
        else
            fitting = mid + 1;
    }
    return fitting == 0 ? 0 : ends[fitting - 1];
}

// Accepts http and https in either letter case, followed by "://" and at least one more character.
bool isWebUrl(const std::string& url)
{
    std::string scheme;
    for (char c : url) {
        if (c == ':')
            break;
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return (scheme == "http" || scheme == "https") && url.size() > scheme.size() + 3 &&
           url.compare(scheme.size(), 3, "://") == 0;
}

} // namespace

// What a text element needs while it is laid out.
struct RichText::TextRun {
    // A borrowed reference: the run must not outlive its element. The layout ensures that by
    // working from a retained copy of the element list.
    const RichElementText& element;
};

bool RichElement::init(int tag, const Color3B& color, std::uint8_t opacity)
{
    _tag = tag;
    _color = color;
    _opacity = opacity;
    return true;
}

// Returns null if the allocation fails. The colours and sizes for outline, shadow and glow are
// stored whatever the flags say, but take effect only when the matching flag is set; the same goes
// for the URL.
RichElementText* RichElementText::create(int tag, const Color3B& color, std::uint8_t opacity, const std::string& text,
                                         const std::string& fontName, float fontSize, std::uint32_t flags,
                                         const std::string& url, const Color3B& outlineColor, int outlineSize,
                                         const Color3B& shadowColor, const Size& shadowOffset, int shadowBlurRadius,
                                         const Color3B& glowColor)
{
    auto* element = new (std::nothrow) RichElementText();
    if (!element)
        return nullptr;
    element->init(tag, color, opacity);
    element->_type = Type::TEXT;
    element->_text = text;
    element->_fontName = fontName;
    element->_fontSize = fontSize;
    element->_flags = flags;
    element->_url = url;
    element->_outlineColor = outlineColor;
    element->_outlineSize = outlineSize;
    element->_shadowColor = shadowColor;
    element->_shadowOffset = shadowOffset;
    element->_shadowBlurRadius = shadowBlurRadius;
    element->_glowColor = glowColor;
    // The caller gets no reference of its own: the element must be added to a list or retained
    // before the autorelease pool is drained.
    element->autorelease();
    return element;
}

// Only the path is stored here. The picture is read later by readImage, so a wrong path shows up
// then and not in this call.
RichElementImage* RichElementImage::create(int tag, const Color3B& color, std::uint8_t opacity,
                                           const std::string& filePath, const std::string& url)
{
    auto* element = new (std::nothrow) RichElementImage();
    if (!element)
        return nullptr;
    element->init(tag, color, opacity);
    element->_type = Type::IMAGE;
    element->_filePath = filePath;
    element->_url = url;
    element->autorelease();
    return element;
}

// The element shares ownership of the node, so the node survives the layout's removal of its
// children and can be attached again by the next one. A null node is accepted and is passed over
// by the layout.
RichElementCustomNode* RichElementCustomNode::create(int tag, const Color3B& color, std::uint8_t opacity,
                                                     Node* customNode)
{
    auto* element = new (std::nothrow) RichElementCustomNode();
    if (!element)
        return nullptr;
    element->init(tag, color, opacity);
    element->_type = Type::CUSTOM;
    element->_customNode = customNode;
    if (customNode)
        customNode->retain();
    element->autorelease();
    return element;
}

// Gives back the reference taken in create.
RichElementCustomNode::~RichElementCustomNode()
{
    if (_customNode)
        _customNode->release();
}

RichElementNewLine* RichElementNewLine::create(int tag, const Color3B& color, std::uint8_t opacity)
{
    auto* element = new (std::nothrow) RichElementNewLine();
    if (!element)
        return nullptr;
    element->init(tag, color, opacity);
    element->_type = Type::NEWLINE;
    element->autorelease();
    return element;
}

ListenerComponent* ListenerComponent::create(Node* parent, const std::string& url,
                                             const RichText::OpenUrlHandler& handleOpenUrl)
{
    auto* component = new (std::nothrow) ListenerComponent(parent, url, handleOpenUrl);
    if (component)
        component->autorelease();
    return component;
}

// Makes a node answer to touches. The node is kept as a plain pointer, so the component relies on
// being owned by that node.
ListenerComponent::ListenerComponent(Node* parent, const std::string& url,
                                     const RichText::OpenUrlHandler& handleOpenUrl)
    : _parent(parent), _url(url), _handleOpenUrl(handleOpenUrl)
{
    setName(COMPONENT_NAME);
    _touchListener = EventListenerTouchAllAtOnce::create();
    // The lambda captures this component, so the listener must not stay registered once the
    // component is gone; the destructor sees to that.
    _touchListener->touchesEnded = [this](const std::vector<Touch*>& touches, Event* event) {
        onTouchesEnded(touches, event);
    };
    Director::getInstance()->getEventDispatcher()->addNodeOwnListener(_touchListener, parent);
    // A reference of the component's own, so that the pointer is still valid in the destructor
    // even if the dispatcher has let the listener go by then.
    _touchListener->retain();
}

ListenerComponent::~ListenerComponent()
{
    // Taken off the dispatcher before the release, while the pointer is certain to be valid.
    Director::getInstance()->getEventDispatcher()->removeEventListener(_touchListener);
    _touchListener->release();
}

// Opens the link once if a touch ends on the node. Where a touch began is not looked at.
void ListenerComponent::onTouchesEnded(const std::vector<Touch*>& touches, Event*)
{
    for (Touch* touch : touches) {
        const Vec2 local = _parent->convertTouchToNodeSpace(touch);
        const Size& size = _parent->getContentSize();
        // The edges count as inside: on a node of 100 by 20, a touch at (100, 20) hits.
        const bool inside = local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height;
        if (inside && _handleOpenUrl) {
            // The callback may remove the node and this component with it.
            const RichText::OpenUrlHandler handler = _handleOpenUrl;
            const std::string url = _url;
            handler(url);
            // Leaves at once: after the handler neither the component nor its node may be used,
            // and a second finger on the node must not open the link again.
            return;
        }
    }
}

RichText* RichText::create()
{
    return initAndAutorelease(new (std::nothrow) RichText(), [](RichText* r) { return r->init(); });
}

RichText* RichText::createWithXML(const std::string& xml, const ValueMap& defaults, const OpenUrlHandler& handleOpenUrl)
{
    return initAndAutorelease(new (std::nothrow) RichText(),
                              [&](RichText* r) { return r->initWithXML(xml, defaults, handleOpenUrl); });
}

RichText::~RichText() = default;

// Fills in the defaults that have a starting value. The outline, shadow and glow settings are left
// out of the map on purpose of their getters, which supply their own fallbacks for a missing key.
RichText::RichText()
{
    _defaults[KEY_VERTICAL_SPACE] = Value(0.0f);
    _defaults[KEY_WRAP_MODE] = Value(0);
    _defaults[KEY_FONT_COLOR_STRING] = Value("#ffffff");
    _defaults[KEY_FONT_SIZE] = Value(12.0f);
    _defaults[KEY_FONT_FACE] = Value("Verdana");
    _defaults[KEY_ANCHOR_FONT_COLOR_STRING] = Value("#0000FF");
    _defaults[KEY_ANCHOR_TEXT_BOLD] = Value(false);
    _defaults[KEY_ANCHOR_TEXT_ITALIC] = Value(false);
    _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_NONE);
    _defaults[KEY_ANCHOR_TEXT_STYLE] = Value(VALUE_TEXT_STYLE_NONE);
}

bool RichText::init()
{
    return Widget::init();
}

void RichText::insertElement(RichElement* element, int index)
{
    if (!element)
        return;
    // The index is clamped instead of refused: in a list of three, -1 inserts at the front and 9
    // appends.
    const auto size = static_cast<int>(_richElements.size());
    _richElements.insert(static_cast<std::size_t>(index < 0 ? 0 : (index > size ? size : index)), element);
    _formatTextDirty = true;
}

void RichText::pushBackElement(RichElement* element)
{
    _richElements.pushBack(element);
    _formatTextDirty = true;
}

void RichText::removeElement(int index)
{
    // An index outside the list changes nothing and asks for no new layout.
    if (index < 0 || index >= static_cast<int>(_richElements.size()))
        return;
    _richElements.erase(static_cast<std::size_t>(index));
    _formatTextDirty = true;
}

void RichText::removeElement(RichElement* element)
{
    _richElements.eraseObject(element);
    _formatTextDirty = true;
}

// Reads a default without inserting the key, which operator[] would do and a const method cannot.
std::string RichText::defaultString(const std::string& key, const std::string& fallback) const
{
    auto it = _defaults.find(key);
    return it == _defaults.end() ? fallback : it->second.asString();
}

// Wrapping decides where text is cut, so a change needs a new layout; setting the same mode again
// costs nothing.
void RichText::setWrapMode(int wrapMode)
{
    if (getWrapMode() != wrapMode) {
        _defaults[KEY_WRAP_MODE] = Value(wrapMode);
        _formatTextDirty = true;
    }
}

// Mode 0, also used when the key is missing, wraps between words. Other values wrap between
// characters.
int RichText::getWrapMode() const
{
    auto it = _defaults.find(KEY_WRAP_MODE);
    return it == _defaults.end() ? 0 : it->second.asInt();
}

// Used only in the layout with a custom size, where it is taken off below each row.
void RichText::setVerticalSpace(float space)
{
    _defaults[KEY_VERTICAL_SPACE] = Value(space);
}

void RichText::setFontColor(const std::string& color)
{
    _defaults[KEY_FONT_COLOR_STRING] = Value(color);
}

std::string RichText::getFontColor() const
{
    return defaultString(KEY_FONT_COLOR_STRING, "");
}

// The colour is kept as text and parsed on each call; text that is not a colour gives white.
Color3B RichText::getFontColor3B() const
{
    return color3BWithString(getFontColor());
}

void RichText::setFontSize(float size)
{
    _defaults[KEY_FONT_SIZE] = Value(size);
}

float RichText::getFontSize() const
{
    auto it = _defaults.find(KEY_FONT_SIZE);
    return it == _defaults.end() ? 0.0f : it->second.asFloat();
}

void RichText::setFontFace(const std::string& face)
{
    _defaults[KEY_FONT_FACE] = Value(face);
}

std::string RichText::getFontFace() const
{
    return defaultString(KEY_FONT_FACE, "");
}

void RichText::setAnchorFontColor(const std::string& color)
{
    _defaults[KEY_ANCHOR_FONT_COLOR_STRING] = Value(color);
}

std::string RichText::getAnchorFontColor() const
{
    return defaultString(KEY_ANCHOR_FONT_COLOR_STRING, "");
}

Color3B RichText::getAnchorFontColor3B() const
{
    return color3BWithString(getAnchorFontColor());
}

void RichText::setAnchorTextBold(bool enable)
{
    _defaults[KEY_ANCHOR_TEXT_BOLD] = Value(enable);
}

bool RichText::isAnchorTextBoldEnabled() const
{
    auto it = _defaults.find(KEY_ANCHOR_TEXT_BOLD);
    return it != _defaults.end() && it->second.asBool();
}

void RichText::setAnchorTextItalic(bool enable)
{
    _defaults[KEY_ANCHOR_TEXT_ITALIC] = Value(enable);
}

bool RichText::isAnchorTextItalicEnabled() const
{
    auto it = _defaults.find(KEY_ANCHOR_TEXT_ITALIC);
    return it != _defaults.end() && it->second.asBool();
}

namespace {

// Sets or clears one of the values a key may hold: clearing leaves another
// value alone.
void switchValue(ValueMap& defaults, const std::string& key, const std::string& value, const std::string& none,
                 bool enable)
{
    // One key holds one value, so enabling underline replaces strikethrough. Disabling
    // strikethrough while underline is set finds a different value and leaves it, so the order in
    // which callers switch them does not matter.
    if (enable)
        defaults[key] = Value(value);
    else if (defaults[key].asString() == value)
        defaults[key] = Value(none);
}

} // namespace

void RichText::setAnchorTextDel(bool enable)
{
    switchValue(_defaults, KEY_ANCHOR_TEXT_LINE, VALUE_TEXT_LINE_DEL, VALUE_TEXT_LINE_NONE, enable);
}

bool RichText::isAnchorTextDelEnabled() const
{
    return defaultString(KEY_ANCHOR_TEXT_LINE, "") == VALUE_TEXT_LINE_DEL;
}

void RichText::setAnchorTextUnderline(bool enable)
{
    switchValue(_defaults, KEY_ANCHOR_TEXT_LINE, VALUE_TEXT_LINE_UNDER, VALUE_TEXT_LINE_NONE, enable);
}

bool RichText::isAnchorTextUnderlineEnabled() const
{
    return defaultString(KEY_ANCHOR_TEXT_LINE, "") == VALUE_TEXT_LINE_UNDER;
}

// Outline, shadow and glow share one style key, so enabling this one turns the others off.
void RichText::setAnchorTextOutline(bool enable, const Color3B& outlineColor, int outlineSize)
{
    switchValue(_defaults, KEY_ANCHOR_TEXT_STYLE, VALUE_TEXT_STYLE_OUTLINE, VALUE_TEXT_STYLE_NONE, enable);
    // Stored even when the outline is being disabled; whether it is enabled is told by the style
    // key alone.
    _defaults[KEY_ANCHOR_TEXT_OUTLINE_COLOR] = Value(stringWithColor3B(outlineColor));
    _defaults[KEY_ANCHOR_TEXT_OUTLINE_SIZE] = Value(outlineSize);
}

bool RichText::isAnchorTextOutlineEnabled() const
{
    return defaultString(KEY_ANCHOR_TEXT_STYLE, "") == VALUE_TEXT_STYLE_OUTLINE;
}

Color3B RichText::getAnchorTextOutlineColor3B() const
{
    auto it = _defaults.find(KEY_ANCHOR_TEXT_OUTLINE_COLOR);
    return it == _defaults.end() ? Color3B::BLACK : color3BWithString(it->second.asString());
}

// Gives -1 while no size has been set, which tells that case apart from a size of 0.
int RichText::getAnchorTextOutlineSize() const
{
    auto it = _defaults.find(KEY_ANCHOR_TEXT_OUTLINE_SIZE);
    return it == _defaults.end() ? -1 : it->second.asInt();
}

void RichText::setAnchorTextShadow(bool enable, const Color3B& shadowColor, const Size& offset, int blurRadius)
{
    switchValue(_defaults, KEY_ANCHOR_TEXT_STYLE, VALUE_TEXT_STYLE_SHADOW, VALUE_TEXT_STYLE_NONE, enable);
    _defaults[KEY_ANCHOR_TEXT_SHADOW_COLOR] = Value(stringWithColor3B(shadowColor));
    // The offset is split over two keys, one float each, and put together again by
    // getAnchorTextShadowOffset.
    _defaults[KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH] = Value(offset.width);
    _defaults[KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT] = Value(offset.height);
    _defaults[KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS] = Value(blurRadius);
}

bool RichText::isAnchorTextShadowEnabled() const
{
    return defaultString(KEY_ANCHOR_TEXT_STYLE, "") == VALUE_TEXT_STYLE_SHADOW;
}

Color3B RichText::getAnchorTextShadowColor3B() const
{
    auto it = _defaults.find(KEY_ANCHOR_TEXT_SHADOW_COLOR);
    return it == _defaults.end() ? Color3B::BLACK : color3BWithString(it->second.asString());
}

// Each half falls back on its own: with only a width of 5 set, the result is 5 by -2.
Size RichText::getAnchorTextShadowOffset() const
{
    auto w = _defaults.find(KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH);
    auto h = _defaults.find(KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT);
    return Size(w == _defaults.end() ? 2.0f : w->second.asFloat(), h == _defaults.end() ? -2.0f : h->second.asFloat());
}

int RichText::getAnchorTextShadowBlurRadius() const
{
    auto it = _defaults.find(KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS);
    return it == _defaults.end() ? 0 : it->second.asInt();
}

void RichText::setAnchorTextGlow(bool enable, const Color3B& glowColor)
{
    switchValue(_defaults, KEY_ANCHOR_TEXT_STYLE, VALUE_TEXT_STYLE_GLOW, VALUE_TEXT_STYLE_NONE, enable);
    _defaults[KEY_ANCHOR_TEXT_GLOW_COLOR] = Value(stringWithColor3B(glowColor));
}

bool RichText::isAnchorTextGlowEnabled() const
{
    return defaultString(KEY_ANCHOR_TEXT_STYLE, "") == VALUE_TEXT_STYLE_GLOW;
}

Color3B RichText::getAnchorTextGlowColor3B() const
{
    auto it = _defaults.find(KEY_ANCHOR_TEXT_GLOW_COLOR);
    return it == _defaults.end() ? Color3B::BLACK : color3BWithString(it->second.asString());
}

// Takes over only the keys in the table, converted to the table's type. Unknown keys are ignored,
// and a key missing from the argument keeps its present value.
void RichText::setDefaults(const ValueMap& defaults)
{
    for (const auto& [key, type] : kDefaultKeys) {
        auto it = defaults.find(*key);
        if (it == defaults.end())
            continue;
        switch (type) {
        case DefaultType::FLOAT: _defaults[*key] = Value(it->second.asFloat()); break;
        case DefaultType::INT: _defaults[*key] = Value(it->second.asInt()); break;
        case DefaultType::BOOL: _defaults[*key] = Value(it->second.asBool()); break;
        case DefaultType::STRING: _defaults[*key] = Value(it->second.asString()); break;
        }
    }
}

// Turns "#rgb", "#rrggbb" or "#rrggbbaa" into a colour, in either letter case. Malformed text
// never fails the caller: it is logged and gives white.
Color3B RichText::color3BWithString(const std::string& color)
{
    // One leading character, whatever it is, then 3, 6 or 8 hexadecimal
    // digits; the fourth pair, alpha, is read past.
    const std::size_t length = color.size();
    // The length is tested first, so begin() + 1 is not formed for an empty string. The digits are
    // checked here because sscanf below would stop at a bad one without its result being looked
    // at.
    const bool colour = (length == 4 || length == 7 || length == 9) &&
                        std::all_of(color.begin() + 1, color.end(),
                                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (!colour) {
        // Markup may come from other players: a long value is named by its start.
        const std::string named = startOf(color, 16);
        logOnce("RichText: \"%s\" is no colour (a colour is # and 3, 6 or 8 hexadecimal digits); white is used",
                named.c_str());
        return Color3B::WHITE;
    }
    unsigned int r = 0, g = 0, b = 0;
    if (length == 4) {
        std::sscanf(color.c_str(), "%*c%1x%1x%1x", &r, &g, &b);
        // Multiplying by 17 doubles the digit, as 0x11 is 17: "#f80" reads as 15, 8, 0 and becomes
        // 255, 136, 0, the same as "#ff8800".
        r *= 17;
        g *= 17;
        b *= 17;
    } else {
        std::sscanf(color.c_str(), "%*c%2x%2x%2x", &r, &g, &b);
    }
    return Color3B(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
}

// Writes the form color3BWithString reads, so a colour survives being stored in the defaults map
// as text.
std::string RichText::stringWithColor3B(const Color3B& color)
{
    // Room for the # sign, six digits and the terminating null.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", color.r, color.g, color.b);
    return buffer;
}

std::string RichText::stringWithColor4B(const Color4B& color)
{
    // Two digits more than above for alpha: one sign, eight digits and the null make ten.
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", color.r, color.g, color.b, color.a);
    return buffer;
}

// Link components end up here. A handler set on the widget receives the link whatever its scheme;
// the check for web addresses guards only the way to the platform.
void RichText::openUrl(const std::string& url)
{
    if (_handleOpenUrl) {
        // Run from a copy: the handler may destroy this widget.
        const OpenUrlHandler handler = _handleOpenUrl;
        handler(url);
        // Nothing of the widget may be read after the handler has run.
        return;
    }
    // Links come from outside text (chat, mail): only web addresses go to the
    // platform opener.
    if (!isWebUrl(url)) {
        log("RichText: not opening the link \"%s\": only http and https links open",
            StringUtils::urlForLog(url).c_str());
        return;
    }
    if (Application* application = Application::getInstance())
        application->openURL(url);
}

// Switches between the two layouts, so the rows built for the other mode must be made anew. The
// base class is called after the dirty mark is set, in case it leads to a layout.
void RichText::ignoreContentAdaptWithSize(bool ignore)
{
    if (_ignoreSize == ignore)
        return;
    _formatTextDirty = true;
    Widget::ignoreContentAdaptWithSize(ignore);
}

// A font name that is an existing file makes a TTF label; otherwise it is taken as the name of a
// system font. The dimensions are zero because the rows are broken here, from measured widths, and
// not by the label.
Label* RichText::createLabel(const TextRun& run, const std::string& text)
{
    const RichElementText& e = run.element;
    if (FileUtils::getInstance()->isFileExist(e._fontName))
        return Label::createWithTTF(text, e._fontName, e._fontSize, Size::ZERO, TextHAlignment::ALIGN_LEFT,
                                    TextVAlignment::ALIGN_TOP);
    return Label::createWithSystemFont(text, e._fontName, e._fontSize, Size::ZERO, TextHAlignment::ALIGN_LEFT,
                                       TextVAlignment::ALIGN_TOP);
}

// Kept apart from the link so that readElement can style a label it will throw away without giving
// it a touch listener.
void RichText::applyStyle(Label* label, const TextRun& run)
{
    const RichElementText& e = run.element;
    if (e._flags & RichElementText::ITALICS_FLAG)
        label->enableItalics();
    if (e._flags & RichElementText::BOLD_FLAG)
        label->enableBold();
    if (e._flags & RichElementText::UNDERLINE_FLAG)
        label->enableUnderline();
    if (e._flags & RichElementText::STRIKETHROUGH_FLAG)
        label->enableStrikethrough();
    // Element colours carry no alpha, so the effects are made fully opaque.
    if (e._flags & RichElementText::OUTLINE_FLAG)
        label->enableOutline(Color4B(e._outlineColor, 255), e._outlineSize);
    if (e._flags & RichElementText::SHADOW_FLAG)
        label->enableShadow(Color4B(e._shadowColor, 255), e._shadowOffset, e._shadowBlurRadius);
    if (e._flags & RichElementText::GLOW_FLAG)
        label->enableGlow(Color4B(e._glowColor, 255));
}

void RichText::applyEffects(Label* label, const TextRun& run)
{
    applyStyle(label, run);
    if (run.element._flags & RichElementText::URL_FLAG)
        attachUrl(label, run.element._url);
}

// Tells whether an element counts against the load budget. An image already held in _readImages
// needs no file, and neither do custom nodes, newlines or text in a system font.
bool RichText::readsAFile(const RichElement* element) const
{
    if (element->equalType(RichElement::Type::IMAGE))
        return !_readImages.contains(static_cast<const RichElementImage*>(element)->_filePath);
    return element->equalType(RichElement::Type::TEXT) &&
           FileUtils::getInstance()->isFileExist(static_cast<const RichElementText*>(element)->_fontName);
}

// Reads the elements' files ahead of the layout, all within one budget. When the budget runs out,
// the elements that depend on files are removed and the others stay.
void RichText::readElements()
{
    const std::shared_ptr<LoadBudget> load = LoadBudget::currentOrOwn();
    // A retained copy: the list loses what a limit cuts.
    const Vector<RichElement*> elements = _richElements;
    for (RichElement* element : elements) {
        // Once a limit cut the load, the rest of what it would read is left
        // out, as the refusal's line says; what cut it is left out too.
        if (!readsAFile(element))
            continue;
        // The budget is asked before and after: for an image, a TTF text and a newline, an image
        // that exhausts it is erased, the text is erased without being read, and the newline
        // stays.
        if (!load->spent())
            readElement(element);
        if (load->spent())
            _richElements.eraseObject(element);
    }
}

// Loads what one element needs and keeps it for the layout to come. The label made for a text is
// only a means to get its glyphs and is not attached to anything.
void RichText::readElement(RichElement* element)
{
    if (element->equalType(RichElement::Type::IMAGE)) {
        // A file that is missing or not a picture is said by its reader; the
        // layout leaves it out.
        readImage(static_cast<RichElementImage*>(element)->_filePath);
        return;
    }
    auto* text = static_cast<RichElementText*>(element);
    const TextRun run{*text};
    Label* label = createLabel(run, text->_text);
    if (!label)
        return;
    // The style comes before the measuring below, so that the glyphs are made for the styled text
    // and not for the plain one.
    applyStyle(label, run);
    label->getContentSize(); // lays the text out: its glyphs are made now
    // Held by the widget, since the label goes away and could take the last reference to the atlas
    // with it. Texts sharing a font share the atlas, which is listed once.
    if (FontAtlas* atlas = label->getFontAtlas(); atlas && !_readFonts.contains(atlas))
        _readFonts.pushBack(atlas);
}

void RichText::attachUrl(Node* node, const std::string& url)
{
    // The component lives on the node, which the widget owns: a plain pointer
    // back to the widget is safe for the component's lifetime.
    if (ListenerComponent* component =
            ListenerComponent::create(node, url, [this](const std::string& link) { openUrl(link); }))
        node->addComponent(component);
}

// Returns the byte offset at which to cut the text, or 0 to move all of it to the next row. The
// caller has already taken the full label's width off _leftSpaceWidth.
int RichText::findSplitPositionForWord(Label* label, const std::string& text) const
{
    // Adding the width back gives the space before this label: with 100 left and a label of 130,
    // the field holds -30 and the sum is 100. It must be worked out before the label's text is
    // replaced for measuring.
    const float available = _leftSpaceWidth + label->getContentSize().width;
    const bool rowEmpty = _elementRenders.back().empty();
    bool hasBreak = false;
    for (char c : text)
        hasBreak = hasBreak || !isWordByte(static_cast<unsigned char>(c));
    // A single unbroken word is not cut. It moves to a fresh row, and if it is already on one it
    // stays there whole and sticks out.
    if (!hasBreak)
        return rowEmpty ? static_cast<int>(text.size()) : 0;
    // A row is cut before a break byte that ends a word; half a character is
    // never measured or cut.
    std::vector<std::size_t> cuts;
    // The last byte is not tried as a cut, so it serves as the value when the loop finds no break.
    // The caller has ruled out empty text, so the subtraction cannot wrap around.
    std::size_t firstBreak = text.size() - 1;
    for (std::size_t b = 0; b + 1 < text.size(); ++b) {
        const auto c = static_cast<unsigned char>(text[b]);
        if (isWordByte(c))
            continue;
        firstBreak = std::min(firstBreak, b);
        // The first byte of a multi-byte character is a possible cut; the bytes after it are not.
        if (!isContinuationByte(c))
            cuts.push_back(b);
    }
    // For "one two three" the cuts are 3 and 7. If "one two" fits, the result is 7, and the caller
    // drops the space there so that the next row starts with "three".
    if (const std::size_t fits = longestFittingPrefix(label, text, cuts, available))
        return static_cast<int>(fits);
    // The text starts with a break and no later cut fits. Returning 0 sends it to the next row,
    // where the caller drops a leading space; on an empty row the caller takes one character
    // instead.
    if (!cuts.empty() && cuts.front() == 0)
        return 0;
    // Not even the first word fits: a fresh row takes it whole.
    return rowEmpty ? static_cast<int>(firstBreak) : 0;
}

// Unlike the search by word, this may cut anywhere between characters. It gives 0 when not even
// the first one fits, which the caller resolves.
int RichText::findSplitPositionForChar(Label* label, const std::string& text) const
{
    // The longest run of whole characters that fits the width that was left.
    const float available = _leftSpaceWidth + label->getContentSize().width;
    std::vector<std::size_t> ends;
    // Collects the end of each whole character: the bytes 61 C3 A9 give 1 and 3, but not 2.
    for (std::size_t end = 1; end <= text.size(); ++end)
        if (end == text.size() || !isContinuationByte(static_cast<unsigned char>(text[end])))
            ends.push_back(end);
    return static_cast<int>(longestFittingPrefix(label, text, ends, available));
}

// Places a text on as many rows as it needs. Each pass tries the whole rest; if it is too wide, a
// head goes on this row and the tail is tried on a new one. The loop ends because an empty row
// always takes at least one character, and a pass that takes none leaves an empty row behind.
void RichText::handleTextRenderer(const TextRun& run)
{
    const RichElementText& e = run.element;
    std::string text = e._text;
    for (;;) {
        Label* label = createLabel(run, text);
        if (!label)
            return;
        // Applied before the width is read, since styles such as bold or outline can change it.
        applyEffects(label, run);
        // Left negative when the text is too wide; the split searches count on that, and
        // addNewLine sets the field afresh.
        _leftSpaceWidth -= label->getContentSize().width;
        if (_leftSpaceWidth >= 0) {
            label->setColor(e._color);
            label->setOpacity(e._opacity);
            pushToContainer(label);
            return;
        }
        if (text.empty())
            return; // nothing left that a new row could take
        std::size_t p = static_cast<std::size_t>(getWrapMode() == 0 ? findSplitPositionForWord(label, text)
                                                                    : findSplitPositionForChar(label, text));
        p = boundaryAtOrBefore(text, p);
        // Nothing fits even on a fresh row: its first character goes there
        // anyway, so that every row takes some text.
        if (p == 0 && _elementRenders.back().empty())
            p = firstCharacterEnd(text);
        // One space at the cut is dropped so that the next row does not start with it; further
        // spaces are kept.
        const std::size_t skip = p < text.size() && isSpace(static_cast<unsigned char>(text[p])) ? 1 : 0;
        if (p >= 1) {
            // A new label is needed, because the first one now holds whatever prefix was measured
            // last.
            Label* head = createLabel(run, text.substr(0, p));
            if (head) {
                head->setColor(e._color);
                head->setOpacity(e._opacity);
                pushToContainer(head);
                applyEffects(head, run);
            }
        }
        addNewLine();
        // The skip is 1 only when p is below the size, so the offset never passes the end and
        // substr cannot throw.
        text = text.substr(p + skip);
    }
}

// Keeps each texture for the widget's later layouts, so an image used twice or laid out again is
// read once. A failed read is not remembered and is tried again on the next request.
Texture2D* RichText::readImage(const std::string& path)
{
    auto read = _readImages.find(path);
    if (read != _readImages.end())
        return read->second;
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(path);
    if (texture)
        _readImages.insert(path, texture);
    return texture;
}

// Returns null when the picture cannot be had, and the layout then leaves the element out.
Sprite* RichText::createImage(const RichElementImage& image)
{
    Texture2D* texture = readImage(image._filePath);
    Sprite* sprite = texture ? Sprite::createWithTexture(texture) : nullptr;
    if (!sprite)
        return nullptr;
    const Size size = sprite->getContentSize();
    // A width or height of -1 means the picture's own. The test against 0 avoids a division by
    // zero for an empty picture.
    if (image._width != -1 && size.width > 0)
        sprite->setScaleX(image._width / size.width);
    if (image._height != -1 && size.height > 0)
        sprite->setScaleY(image._height / size.height);
    // Rows are measured by content size, so the scaled size is written there: a 50 by 20 picture
    // with a width of 100 gets scale 2 and takes up 100 by 20.
    sprite->setContentSize(Size(size.width * sprite->getScaleX(), size.height * sprite->getScaleY()));
    return sprite;
}

// Places a node that cannot be cut, moving it whole to a new row if it does not fit.
void RichText::handleCustomRenderer(Node* renderer)
{
    const Size size = renderer->getContentSize();
    _leftSpaceWidth -= size.width;
    if (_leftSpaceWidth < 0) {
        addNewLine();
        pushToContainer(renderer);
        // The new row reset the remaining width, so the node's width is taken off again: with rows
        // of 200, a node of 50 leaves 150.
        _leftSpaceWidth -= size.width;
    } else {
        pushToContainer(renderer);
    }
}

void RichText::addNewLine()
{
    // A negative or NaN width (a percent of a negative parent, a script's
    // subtraction) wraps as narrowly as width 0.
    _leftSpaceWidth = _customSize.width > 0 ? _customSize.width : 0.0f;
    // The new last row is where pushToContainer adds nodes, and its emptiness tells the split
    // searches whether they are on a fresh row.
    _elementRenders.emplace_back();
}

// The row holds the node until formatRenderers attaches it. At least one row must exist, which
// formatText ensures before it handles elements.
void RichText::pushToContainer(Node* renderer)
{
    _elementRenders.back().pushBack(renderer);
}

// Rebuilds all child nodes from the element list if something changed, and does nothing otherwise.
void RichText::formatText()
{
    if (!_formatTextDirty)
        return;
    // Cleared first: elements that handlers run by the layout add or remove
    // ask for the next one.
    _formatTextDirty = false;
    const KeepAlive keep(this); // exit handlers of what goes may drop this node
    // What was not read at the markup's call (elements added since) is read
    // here, in one load for the layout.
    LoadBudget::Use load;
    // Takes down the previous layout. Custom nodes survive this through their elements' references
    // and can be attached again below.
    removeAllProtectedChildren();
    _elementRenders.clear();
    // Opens the first row and sets its width; the code below adds to the last row without checking
    // that there is one.
    addNewLine();
    // A retained copy: an element's node may run code that edits the list.
    const Vector<RichElement*> elements = _richElements;
    for (RichElement* element : elements) {
        switch (element->_type) {
        case RichElement::Type::TEXT: {
            auto* text = static_cast<RichElementText*>(element);
            const TextRun run{*text};
            // Without a size to keep to, each text is a single label and nothing is measured
            // against a width.
            if (_ignoreSize) {
                Label* label = createLabel(run, text->_text);
                if (!label)
                    break;
                applyEffects(label, run);
                label->setColor(element->_color);
                label->setOpacity(element->_opacity);
                pushToContainer(label);
            } else {
                handleTextRenderer(run);
            }
            break;
        }
        case RichElement::Type::IMAGE: {
            auto* image = static_cast<RichElementImage*>(element);
            Sprite* sprite = createImage(*image);
            // One the layout's load cut is left out for good: the next
            // layout does not read it again.
            if (!sprite && load->spent())
                _richElements.eraseObject(element);
            // A missing or unreadable picture takes no room, and the rest of the row closes up.
            if (!sprite)
                break;
            if (_ignoreSize) {
                if (image->_width != -1 || image->_height != -1)
                    attachUrl(sprite, image->_url);
                sprite->setColor(element->_color);
                sprite->setOpacity(element->_opacity);
                pushToContainer(sprite);
            } else {
                handleCustomRenderer(sprite);
                attachUrl(sprite, image->_url);
            }
            break;
        }
        case RichElement::Type::CUSTOM: {
            Node* node = static_cast<RichElementCustomNode*>(element)->_customNode;
            if (!node)
                break;
            if (_ignoreSize) {
                node->setColor(element->_color);
                node->setOpacity(element->_opacity);
                pushToContainer(node);
            } else {
                handleCustomRenderer(node);
            }
            break;
        }
        case RichElement::Type::NEWLINE: addNewLine(); break;
        }
    }
    formatRenderers();
}

// Positions the collected rows and attaches their nodes to the widget. Nodes are anchored at their
// lower left corner, so within a row they stand on a common bottom edge.
void RichText::formatRenderers()
{
    if (_ignoreSize) {
        float y = 0;
        float totalWidth = 0;
        for (Vector<Node*>& row : _elementRenders) {
            float x = 0;
            float rowHeight = 0;
            for (Node* node : row) {
                const Size size = node->getContentSize();
                node->setAnchorPoint(Vec2::ZERO);
                node->setPosition(Vec2(x, y));
                addProtectedChild(node, kRendererZ);
                x += size.width;
                totalWidth += size.width;
                rowHeight = std::max(rowHeight, size.height);
            }
            // The y value falls by each row's height: rows of 20 and 30 end at -50, which is why
            // the content height is -y.
            y -= rowHeight;
        }
        setContentSize(Size(totalWidth, -y));
    } else {
        auto it = _defaults.find(KEY_VERTICAL_SPACE);
        const float verticalSpace = it == _defaults.end() ? 0.0f : it->second.asFloat();
        // Rows are stacked downwards from the top edge of the custom size.
        float y = _customSize.height;
        for (Vector<Node*>& row : _elementRenders) {
            float rowHeight = 0;
            // The row's height is needed before its nodes are placed, because y is the bottom of
            // the row.
            for (Node* node : row)
                rowHeight = std::max(rowHeight, node->getContentSize().height);
            // With a height of 100, a spacing of 5 and rows of 20 and 30, the rows stand at 75 and
            // 40. The spacing is also taken off for the first row.
            y -= rowHeight + verticalSpace;
            float x = 0;
            for (Node* node : row) {
                node->setAnchorPoint(Vec2::ZERO);
                node->setPosition(Vec2(x, y));
                addProtectedChild(node, kRendererZ);
                x += node->getContentSize().width;
            }
        }
        // The size stays as set, even when the rows run past its lower edge.
        setContentSize(_customSize);
    }
    // The nodes are children of the widget by now, so the rows can give up their references.
    _elementRenders.clear();
    fitContentSizeToRenderer(_contentSize);
}

} // namespace ui
} // namespace ge
