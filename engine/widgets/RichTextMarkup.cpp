// Rich text from markup: the document is walked with a stack of styles, and
// every text node, image and line break becomes an element of the widget.
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/widgets/RichText.h"

namespace ge {
namespace ui {

namespace {

// One row of the tag table. An empty handler marks a tag as known but without effect: VisitEnter
// skips it instead of reporting it as unknown.
struct TagEntry {
    // VisitExit removes a tag's style only when this is set, so a tag whose handler returns a
    // style must be registered with true.
    bool isFontElement = false;
    RichText::TagHandler handler;
};

// The table is shared by every widget and built on the first call, so tags may be registered
// during static initialisation, whatever order the source files are initialised in.
std::map<std::string, TagEntry>& tagTable()
{
    static std::map<std::string, TagEntry> table;
    return table;
}

// The style one open tag adds, not the sum of the styles around it. Unset fields keep a marker
// (empty face or url, -1 size, hasColor false), and the lookups pass over them to the enclosing
// tags. In <font size="30"><b>x</b></font> the b entry has fontSize -1, so x is drawn at 30.
struct Attributes {
    std::string face;
    std::string url;
    float fontSize = -1;
    Color3B color = Color3B::BLACK;
    // Needed beside the colour because black is a valid choice: the value of color alone can't
    // tell "unset" from "black".
    bool hasColor = false;
    bool bold = false;
    bool italics = false;
    int line = 0; // 1 underline, 2 strike-through
    int effect = 0; // 1 outline, 2 shadow, 3 glow
    Color3B outlineColor = Color3B::BLACK;
    int outlineSize = -1;
    Color3B shadowColor = Color3B::BLACK;
    Size shadowOffset;
    int shadowBlurRadius = 0;
    Color3B glowColor = Color3B::BLACK;
};

// Escapes a value written into an attribute of the document text.
std::string escapeAttribute(const std::string& value)
{
    std::string out;
    // Working on single characters keeps the entities just written from being escaped again: a&"b
    // becomes a&amp;&quot;b, and the parser turns it back into a&"b.
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// Returns a pointer into the map, or null when the key is absent. It stays valid only while the
// map lives and the entry is not erased.
const Value* find(const ValueMap& map, const std::string& key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Copies the listed attributes that are present into a style map under
// their keys.
ValueMap pick(const ValueMap& attributes, std::initializer_list<std::pair<const char*, const std::string*>> names)
{
    ValueMap style;
    for (const auto& [attribute, key] : names)
        if (const Value* v = find(attributes, attribute))
            style[*key] = *v;
    return style;
}

using R = RichText;

// Markup comes from other players (chat, mail): the largest font it may ask
// for, so that no glyph needs a texture beyond what a screen shows.
constexpr float kMaxMarkupFontSize = 256.0f;

// The files markup names (images, font faces) must lie under the game's
// resource roots: no absolute path and no step up out of them.
bool namesResourceFile(const std::string& path)
{
    // A colon is refused anywhere in the path, which covers drive letters and URL schemes alike.
    // Both slash kinds count as a leading separator, whatever the platform.
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos)
        return false;
    // Walks the path segment by segment, splitting at either slash. Only a segment that is exactly
    // ".." is refused: "ui/../a.png" fails at its second segment, while "ui/a..b.png" passes. A
    // trailing slash gives a last segment of length 0, which is accepted.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find_first_of("/\\", start);
        const std::size_t length = (end == std::string::npos ? path.size() : end) - start;
        if (length == 2 && path.compare(start, 2, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// A size from markup: NaN keeps the size there was, and no size is larger
// than the limit.
float markupFontSize(float size, float current)
{
    // Must come before the min: comparisons with NaN are false, so std::min(NaN, 256) would hand
    // the NaN back. Infinity needs no case of its own, as the min turns it into 256.
    if (std::isnan(size))
        return current;
    return std::min(size, kMaxMarkupFontSize);
}

// The parser's error, its line and that line of the markup (the line
// numbers are the markup's: the wrapping element adds no line before it).
std::string parseError(const tinyxml2::XMLDocument& doc, const std::string& markup)
{
    constexpr std::size_t kShownLine = 80;
    std::string text = doc.ErrorName();
    // The parser's text ends with what it was reading, after "Line number=N: ".
    const std::string full = doc.ErrorStr() ? doc.ErrorStr() : "";
    // Keeps just the part after the line number: from "... Line number=3: XMLElement name=b" it
    // appends " (XMLElement name=b)". When the mark or the ": " after it is missing, detail is
    // npos and nothing is appended.
    const std::size_t lineMark = full.find("Line number=");
    const std::size_t detail = lineMark == std::string::npos ? lineMark : full.find(": ", lineMark);
    if (detail != std::string::npos)
        text += " (" + full.substr(detail + 2) + ")";
    const int line = doc.ErrorLineNum();
    text += " at line " + std::to_string(line);
    std::size_t start = 0;
    for (int n = 1; n < line && start != std::string::npos; ++n) {
        start = markup.find('\n', start);
        start = start == std::string::npos ? start : start + 1;
    }
    if (start != std::string::npos && start < markup.size()) {
        // On the last line find returns npos, the largest size_t, so the min picks the end of the
        // markup. Lines longer than 80 bytes are cut there and marked with dots.
        const std::size_t length = std::min(markup.find('\n', start), markup.size()) - start;
        text += ": \"" + markup.substr(start, std::min(length, kShownLine)) + (length > kShownLine ? "...\"" : "\"");
    }
    return text;
}

// Turns the parsed document into elements of the widget. VisitEnter stacks the style a tag adds,
// Visit resolves the whole stack into one text run, and VisitExit takes the style off again, so
// text takes its look from the tags open around it. The widget pointer is not owned and must
// outlive the walk.
class MyXMLVisitor : public tinyxml2::XMLVisitor {
public:
    explicit MyXMLVisitor(RichText* richText);

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) override;
    bool VisitExit(const tinyxml2::XMLElement& element) override;
    bool Visit(const tinyxml2::XMLText& text) override;

private:
    Color3B currentColor() const;
    std::string currentUrl() const;
    float currentFontSize() const;
    Attributes makeAttributes(const ValueMap& style) const;

    RichText* _richText;
    // Styles of the open tags, outermost first. Tags that add no style have no entry, so this can
    // be shorter than _pushed.
    std::vector<Attributes> _fontElements;
    std::vector<bool> _pushed; // per open element: did it push a style
};

MyXMLVisitor::MyXMLVisitor(RichText* richText) : _richText(richText)
{
    // The style is captured by copy because the handler stays in the static table long after this
    // constructor has returned; a reference would dangle.
    auto styleOnly = [](ValueMap style) {
        return [style](const ValueMap&) { return std::make_pair(style, static_cast<RichElement*>(nullptr)); };
    };
    auto flag = [](const std::string& key, const Value& value) {
        ValueMap style;
        style[key] = value;
        return style;
    };
    R::registerTagHandler("font", true, [](const ValueMap& a) {
        return std::make_pair(
            pick(a, {{"size", &R::KEY_FONT_SIZE}, {"color", &R::KEY_FONT_COLOR_STRING}, {"face", &R::KEY_FONT_FACE}}),
            static_cast<RichElement*>(nullptr));
    });
    R::registerTagHandler("b", true, styleOnly(flag(R::KEY_TEXT_BOLD, Value(true))));
    R::registerTagHandler("i", true, styleOnly(flag(R::KEY_TEXT_ITALIC, Value(true))));
    R::registerTagHandler("del", true, styleOnly(flag(R::KEY_TEXT_LINE, Value(R::VALUE_TEXT_LINE_DEL))));
    R::registerTagHandler("u", true, styleOnly(flag(R::KEY_TEXT_LINE, Value(R::VALUE_TEXT_LINE_UNDER))));
    R::registerTagHandler("small", true, styleOnly(flag(R::KEY_FONT_SMALL, Value(true))));
    R::registerTagHandler("big", true, styleOnly(flag(R::KEY_FONT_BIG, Value(true))));
    R::registerTagHandler("img", false, [](const ValueMap& a) {
        RichElementImage* image = nullptr;
        const Value* src = find(a, "src");
        // With a missing or refused src the image stays null, and VisitEnter adds nothing to the
        // widget for this tag.
        if (src && namesResourceFile(src->asString())) {
            image = RichElementImage::create(0, Color3B::WHITE, 255, src->asString(), "");
            // A negative or absent size leaves the element's -1 in place, while 0 is taken as
            // given. The link is set later by VisitEnter, which knows the enclosing tags.
            if (const Value* h = find(a, "height"); h && h->asInt() >= 0)
                image->setHeight(h->asInt());
            if (const Value* w = find(a, "width"); w && w->asInt() >= 0)
                image->setWidth(w->asInt());
        }
        return std::make_pair(ValueMap(), static_cast<RichElement*>(image));
    });
    R::registerTagHandler("a", true, [](const ValueMap& a) {
        // Without href the style is empty, so nothing is pushed and the text inside keeps the look
        // around it, with no anchor styling.
        return std::make_pair(pick(a, {{"href", &R::KEY_URL}}), static_cast<RichElement*>(nullptr));
    });
    R::registerTagHandler("br", false, [](const ValueMap&) {
        return std::make_pair(ValueMap(),
                              static_cast<RichElement*>(RichElementNewLine::create(0, Color3B::WHITE, 255)));
    });
    R::registerTagHandler("outline", true, [](const ValueMap& a) {
        ValueMap style = pick(a, {{"color", &R::KEY_TEXT_OUTLINE_COLOR}, {"size", &R::KEY_TEXT_OUTLINE_SIZE}});
        style[R::KEY_TEXT_STYLE] = Value(R::VALUE_TEXT_STYLE_OUTLINE);
        return std::make_pair(style, static_cast<RichElement*>(nullptr));
    });
    R::registerTagHandler("shadow", true, [](const ValueMap& a) {
        ValueMap style = pick(a, {{"color", &R::KEY_TEXT_SHADOW_COLOR},
                                  {"offsetWidth", &R::KEY_TEXT_SHADOW_OFFSET_WIDTH},
                                  {"offsetHeight", &R::KEY_TEXT_SHADOW_OFFSET_HEIGHT},
                                  {"blurRadius", &R::KEY_TEXT_SHADOW_BLUR_RADIUS}});
        style[R::KEY_TEXT_STYLE] = Value(R::VALUE_TEXT_STYLE_SHADOW);
        return std::make_pair(style, static_cast<RichElement*>(nullptr));
    });
    R::registerTagHandler("glow", true, [](const ValueMap& a) {
        ValueMap style = pick(a, {{"color", &R::KEY_TEXT_GLOW_COLOR}});
        style[R::KEY_TEXT_STYLE] = Value(R::VALUE_TEXT_STYLE_GLOW);
        return std::make_pair(style, static_cast<RichElement*>(nullptr));
    });
}

// The innermost tag that names a colour wins, so the search runs from the back of the stack. White
// stands in when no open tag has one.
Color3B MyXMLVisitor::currentColor() const
{
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it)
        if (it->hasColor)
            return it->color;
    return Color3B::WHITE;
}

std::string MyXMLVisitor::currentUrl() const
{
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it)
        if (!it->url.empty())
            return it->url;
    return "";
}

float MyXMLVisitor::currentFontSize() const
{
    // Also called by makeAttributes before the new style is pushed, when it gives the size around
    // the tag. That is what makes nested small and big tags multiply: from 20, two nested big tags
    // give 25 and then 31.25.
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it)
        if (it->fontSize != -1)
            return it->fontSize;
    return 12;
}

// Translates the keys a handler returned into one stack entry. The order of the blocks matters, as
// later ones overwrite earlier ones. Call it before pushing the result, because relative sizes and
// the NaN fallback read the stack as it stands.
Attributes MyXMLVisitor::makeAttributes(const ValueMap& style) const
{
    Attributes a;
    // The outermost element carries the game's own defaults; what the markup
    // inside it asks for is checked.
    const bool fromMarkup = !_pushed.empty();
    auto size = [&](float asked) { return fromMarkup ? markupFontSize(asked, currentFontSize()) : asked; };
    if (const Value* v = find(style, R::KEY_FONT_SIZE))
        a.fontSize = size(v->asFloat());
    // Scales the enclosing size, not a size given in the same style: inside 20 this gives 16. It
    // needs no cap since it shrinks the size, whereas big can pass the limit: 250 * 1.25 = 312.5,
    // which becomes 256 for markup.
    if (find(style, R::KEY_FONT_SMALL))
        a.fontSize = currentFontSize() * 0.8f;
    if (find(style, R::KEY_FONT_BIG))
        a.fontSize = size(currentFontSize() * 1.25f);
    if (const Value* v = find(style, R::KEY_FONT_COLOR_STRING)) {
        a.color = R::color3BWithString(v->asString());
        a.hasColor = true;
    }
    // A refused face leaves the field empty, so the text falls back to the face of the nearest
    // enclosing tag that has one.
    if (const Value* v = find(style, R::KEY_FONT_FACE); v && (!fromMarkup || namesResourceFile(v->asString())))
        a.face = v->asString();
    if (find(style, R::KEY_TEXT_BOLD))
        a.bold = true;
    if (find(style, R::KEY_TEXT_ITALIC))
        a.italics = true;
    if (const Value* v = find(style, R::KEY_TEXT_LINE)) {
        if (v->asString() == R::VALUE_TEXT_LINE_DEL)
            a.line = 2;
        else if (v->asString() == R::VALUE_TEXT_LINE_UNDER)
            a.line = 1;
    }
    // A link takes the widget's anchor look as it is set at this moment. The anchor colour
    // replaces a colour from the same style, while bold and italics are only added. Line and
    // effect hold one value, so strike-through beats underline, and glow beats shadow, which beats
    // outline.
    if (const Value* v = find(style, R::KEY_URL)) {
        a.url = v->asString();
        a.color = _richText->getAnchorFontColor3B();
        a.hasColor = true;
        a.bold = a.bold || _richText->isAnchorTextBoldEnabled();
        a.italics = a.italics || _richText->isAnchorTextItalicEnabled();
        if (_richText->isAnchorTextUnderlineEnabled())
            a.line = 1;
        if (_richText->isAnchorTextDelEnabled())
            a.line = 2;
        if (_richText->isAnchorTextOutlineEnabled()) {
            a.effect = 1;
            a.outlineColor = _richText->getAnchorTextOutlineColor3B();
            a.outlineSize = _richText->getAnchorTextOutlineSize();
        }
        if (_richText->isAnchorTextShadowEnabled()) {
            a.effect = 2;
            a.shadowColor = _richText->getAnchorTextShadowColor3B();
            a.shadowOffset = _richText->getAnchorTextShadowOffset();
            a.shadowBlurRadius = _richText->getAnchorTextShadowBlurRadius();
        }
        if (_richText->isAnchorTextGlowEnabled()) {
            a.effect = 3;
            a.glowColor = _richText->getAnchorTextGlowColor3B();
        }
    }
    // Comes after the link block so that an effect named in the style itself overrides the
    // anchor's effect.
    if (const Value* v = find(style, R::KEY_TEXT_STYLE)) {
        const std::string s = v->asString();
        if (s == R::VALUE_TEXT_STYLE_OUTLINE) {
            a.effect = 1;
            if (const Value* c = find(style, R::KEY_TEXT_OUTLINE_COLOR))
                a.outlineColor = R::color3BWithString(c->asString());
            if (const Value* n = find(style, R::KEY_TEXT_OUTLINE_SIZE))
                a.outlineSize = n->asInt();
        } else if (s == R::VALUE_TEXT_STYLE_SHADOW) {
            a.effect = 2;
            if (const Value* c = find(style, R::KEY_TEXT_SHADOW_COLOR))
                a.shadowColor = R::color3BWithString(c->asString());
            const Value* w = find(style, R::KEY_TEXT_SHADOW_OFFSET_WIDTH);
            const Value* h = find(style, R::KEY_TEXT_SHADOW_OFFSET_HEIGHT);
            // The offset is taken as a pair: with just one of the two present it is ignored and
            // shadowOffset keeps the value it had.
            if (w && h)
                a.shadowOffset = Size(w->asFloat(), h->asFloat());
            if (const Value* n = find(style, R::KEY_TEXT_SHADOW_BLUR_RADIUS))
                a.shadowBlurRadius = n->asInt();
        } else if (s == R::VALUE_TEXT_STYLE_GLOW) {
            a.effect = 3;
            if (const Value* c = find(style, R::KEY_TEXT_GLOW_COLOR))
                a.glowColor = R::color3BWithString(c->asString());
        }
    }
    return a;
}

bool MyXMLVisitor::VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first)
{
    bool pushed = false;
    auto it = tagTable().find(element.Name());
    if (it == tagTable().end())
        logOnce("RichText: unknown tag <%s> left out (the text inside it stays)", element.Name());
    else if (it->second.handler) {
        ValueMap attributes;
        // Attribute values arrive as strings; the numeric ones are converted where they are read,
        // by asInt or asFloat.
        for (const tinyxml2::XMLAttribute* a = first; a; a = a->Next())
            attributes[a->Name()] = Value(a->Value());
        auto [style, richElement] = it->second.handler(attributes);
        // The style is pushed before the element is handled, so an element returned together with
        // a style gets that style's colour and link as well.
        if (!style.empty()) {
            _fontElements.push_back(makeAttributes(style));
            pushed = true;
        }
        if (richElement) {
            // Line breaks and images take the colour in force here, and images the enclosing link
            // too. Text and custom elements from a handler are added just as the handler made
            // them.
            if (richElement->equalType(RichElement::Type::NEWLINE)) {
                richElement->setColor(currentColor());
            } else if (richElement->equalType(RichElement::Type::IMAGE)) {
                richElement->setColor(currentColor());
                static_cast<RichElementImage*>(richElement)->setUrl(currentUrl());
            }
            _richText->pushBackElement(richElement);
        }
    }
    // One entry per opened element, unknown tags included, so that VisitExit can pair them up. It
    // must follow makeAttributes, which takes an empty _pushed to mean the outermost element.
    _pushed.push_back(pushed);
    // True makes the parser go on into the children, which is how the text inside an unknown tag
    // is kept.
    return true;
}

bool MyXMLVisitor::VisitExit(const tinyxml2::XMLElement& element)
{
    // Read before the entry is popped. Without it, the end of a tag that pushed nothing, such as
    // an a without href, would remove the style of an enclosing tag.
    const bool pushed = !_pushed.empty() && _pushed.back();
    if (!_pushed.empty())
        _pushed.pop_back();
    auto it = tagTable().find(element.Name());
    if (pushed && it != tagTable().end() && it->second.isFontElement && !_fontElements.empty())
        _fontElements.pop_back();
    return true;
}

// Merges the stack into one run. Face, colour, size and link come from the innermost tag that sets
// them, while bold, italics and line flags add up over all open tags: text in u inside del gets
// both lines.
bool MyXMLVisitor::Visit(const tinyxml2::XMLText& text)
{
    std::string face = "fonts/Marker Felt.ttf";
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it)
        if (!it->face.empty()) {
            face = it->face;
            break;
        }
    std::uint32_t flags = 0;
    const Attributes* outline = nullptr;
    const Attributes* shadow = nullptr;
    const Attributes* glow = nullptr;
    // Runs from the outermost tag inwards, so the last match, the innermost, supplies each
    // effect's settings. Different effects combine: a glow inside an outline sets both flags. The
    // pointers refer into _fontElements and hold because nothing is pushed before they are used.
    for (const Attributes& a : _fontElements) {
        if (a.italics)
            flags |= RichElementText::ITALICS_FLAG;
        if (a.bold)
            flags |= RichElementText::BOLD_FLAG;
        if (a.line == 1)
            flags |= RichElementText::UNDERLINE_FLAG;
        if (a.line == 2)
            flags |= RichElementText::STRIKETHROUGH_FLAG;
        if (a.effect == 1)
            outline = &a;
        if (a.effect == 2)
            shadow = &a;
        if (a.effect == 3)
            glow = &a;
    }
    const std::string url = currentUrl();
    if (!url.empty())
        flags |= RichElementText::URL_FLAG;
    if (outline)
        flags |= RichElementText::OUTLINE_FLAG;
    if (shadow)
        flags |= RichElementText::SHADOW_FLAG;
    if (glow)
        flags |= RichElementText::GLOW_FLAG;
    _richText->pushBackElement(RichElementText::create(
        0, currentColor(), 255, text.Value(), face, currentFontSize(), flags, url,
        outline ? outline->outlineColor : Color3B::WHITE, outline ? outline->outlineSize : -1,
        shadow ? shadow->shadowColor : Color3B::BLACK, shadow ? shadow->shadowOffset : Size(2, -2),
        shadow ? shadow->shadowBlurRadius : 0, glow ? glow->glowColor : Color3B::WHITE));
    return true;
}

} // namespace

// Registering a tag again replaces its entry. The change reaches every widget that parses markup
// afterwards; elements already made are not touched.
void RichText::registerTagHandler(const std::string& tag, bool isFontElement, const TagHandler& handler)
{
    tagTable()[tag] = TagEntry{isFontElement, handler};
}

bool RichText::initWithXML(const std::string& xml, const ValueMap& defaults, const OpenUrlHandler& handleOpenUrl)
{
    // Opened first and held to the end of the call, so that reading the elements' files falls
    // within this load.
    LoadBudget::Use load;
    if (!init())
        return false;
    // Has to precede building the document, whose wrapping font tag takes its face, size and
    // colour from the getters.
    setDefaults(defaults);
    _handleOpenUrl = handleOpenUrl;

    // Defaults may hold any text: escaped, they cannot add tags or end the
    // attribute.
    std::ostringstream document;
    document << "<font face=\"" << escapeAttribute(getFontFace()) << "\" size=\"" << getFontSize() << "\" color=\""
             << escapeAttribute(getFontColor()) << "\">" << xml << "</font>";
    // The first argument turns entity processing on, which undoes escapeAttribute. Preserved
    // whitespace keeps the spaces and line feeds inside a text run instead of collapsing them.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // The temporary behind c_str() lives until the end of the whole condition, so the pointer
    // holds throughout Parse. Elements are made only after a successful parse, so a failure adds
    // none, though the defaults and the handler have been set by then.
    if (doc.Parse(document.str().c_str(), document.str().size()) != tinyxml2::XML_SUCCESS) {
        logOnce("RichText: the markup does not parse: %s", parseError(doc, xml).c_str());
        return false;
    }
    MyXMLVisitor visitor(this);
    doc.Accept(&visitor);
    // Runs once the walk has queued every element, and while the load above is still open.
    readElements();
    return true;
}

} // namespace ui
} // namespace ge
