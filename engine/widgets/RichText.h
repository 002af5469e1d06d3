#pragma once
// Styled text runs, images, custom nodes and line breaks laid out in rows,
// either wrapped at the widget's width or on rows that end only at line
// breaks. Runs and images may carry a link that a tap opens.
//
// Markup is one load, made at the call that sets it: the images and font
// files it names are read there, and the widget holds them, so that laying
// it out later reads nothing again. What a limit cuts is left out and the
// call's load records the refusal (a Lua binding raises it). Elements
// added later are read when the text is next laid out, in a load of that
// layout; one cut there is one log line, and the element is left out.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/Color.h"
#include "engine/foundation/Map.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/Vector.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Component.h"
#include "engine/text/FontAtlas.h"
#include "engine/widgets/Widget.h"

namespace ge {

class EventListenerTouchAllAtOnce;
class Label;
class Sprite;

namespace ui {

class RichElement : public Ref {
public:
    enum class Type : int {
        TEXT = 0,
        IMAGE = 1,
        CUSTOM = 2,
        NEWLINE = 3
    };

    bool init(int tag, const Color3B& color, std::uint8_t opacity);
    bool equalType(Type type) const { return _type == type; }
    void setColor(const Color3B& color) { _color = color; }

    Type _type = Type::TEXT;
    int _tag = 0;
    Color3B _color = Color3B(0, 0, 0);
    std::uint8_t _opacity = 0;
};

class RichElementText : public RichElement {
public:
    enum : std::uint32_t {
        ITALICS_FLAG = 1 << 0,
        BOLD_FLAG = 1 << 1,
        UNDERLINE_FLAG = 1 << 2,
        STRIKETHROUGH_FLAG = 1 << 3,
        URL_FLAG = 1 << 4,
        OUTLINE_FLAG = 1 << 5,
        SHADOW_FLAG = 1 << 6,
        GLOW_FLAG = 1 << 7,
    };

    static RichElementText* create(int tag, const Color3B& color, std::uint8_t opacity, const std::string& text,
                                   const std::string& fontName, float fontSize, std::uint32_t flags = 0,
                                   const std::string& url = "", const Color3B& outlineColor = Color3B::WHITE,
                                   int outlineSize = -1, const Color3B& shadowColor = Color3B::BLACK,
                                   const Size& shadowOffset = Size(2, -2), int shadowBlurRadius = 0,
                                   const Color3B& glowColor = Color3B::WHITE);

    std::string _text;
    std::string _fontName;
    float _fontSize = 0;
    std::uint32_t _flags = 0;
    std::string _url;
    Color3B _outlineColor = Color3B::WHITE;
    int _outlineSize = -1;
    Color3B _shadowColor = Color3B::BLACK;
    Size _shadowOffset = Size(2, -2);
    int _shadowBlurRadius = 0;
    Color3B _glowColor = Color3B::WHITE;
};

class RichElementImage : public RichElement {
public:
    static RichElementImage* create(int tag, const Color3B& color, std::uint8_t opacity, const std::string& filePath,
                                    const std::string& url = "");
    void setWidth(int width) { _width = width; }
    void setHeight(int height) { _height = height; }
    void setUrl(const std::string& url) { _url = url; }

    std::string _filePath;
    int _width = -1;
    int _height = -1;
    std::string _url;
};

class RichElementCustomNode : public RichElement {
public:
    static RichElementCustomNode* create(int tag, const Color3B& color, std::uint8_t opacity, Node* customNode);
    ~RichElementCustomNode() override;

    Node* _customNode = nullptr;
};

class RichElementNewLine : public RichElement {
public:
    static RichElementNewLine* create(int tag, const Color3B& color, std::uint8_t opacity);
};

class RichText : public Widget {
public:
    using OpenUrlHandler = std::function<void(const std::string& url)>;

    static const std::string KEY_VERTICAL_SPACE;
    static const std::string KEY_WRAP_MODE;
    static const std::string KEY_FONT_COLOR_STRING;
    static const std::string KEY_FONT_SIZE;
    static const std::string KEY_FONT_SMALL;
    static const std::string KEY_FONT_BIG;
    static const std::string KEY_FONT_FACE;
    static const std::string KEY_TEXT_BOLD;
    static const std::string KEY_TEXT_ITALIC;
    static const std::string KEY_TEXT_LINE;
    static const std::string VALUE_TEXT_LINE_NONE;
    static const std::string VALUE_TEXT_LINE_DEL;
    static const std::string VALUE_TEXT_LINE_UNDER;
    static const std::string KEY_TEXT_STYLE;
    static const std::string VALUE_TEXT_STYLE_NONE;
    static const std::string VALUE_TEXT_STYLE_OUTLINE;
    static const std::string VALUE_TEXT_STYLE_SHADOW;
    static const std::string VALUE_TEXT_STYLE_GLOW;
    static const std::string KEY_TEXT_OUTLINE_COLOR;
    static const std::string KEY_TEXT_OUTLINE_SIZE;
    static const std::string KEY_TEXT_SHADOW_COLOR;
    static const std::string KEY_TEXT_SHADOW_OFFSET_WIDTH;
    static const std::string KEY_TEXT_SHADOW_OFFSET_HEIGHT;
    static const std::string KEY_TEXT_SHADOW_BLUR_RADIUS;
    static const std::string KEY_TEXT_GLOW_COLOR;
    static const std::string KEY_URL;
    static const std::string KEY_ANCHOR_FONT_COLOR_STRING;
    static const std::string KEY_ANCHOR_TEXT_BOLD;
    static const std::string KEY_ANCHOR_TEXT_ITALIC;
    static const std::string KEY_ANCHOR_TEXT_LINE;
    static const std::string KEY_ANCHOR_TEXT_STYLE;
    static const std::string KEY_ANCHOR_TEXT_OUTLINE_COLOR;
    static const std::string KEY_ANCHOR_TEXT_OUTLINE_SIZE;
    static const std::string KEY_ANCHOR_TEXT_SHADOW_COLOR;
    static const std::string KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH;
    static const std::string KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT;
    static const std::string KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS;
    static const std::string KEY_ANCHOR_TEXT_GLOW_COLOR;

    static RichText* create();
    static RichText* createWithXML(const std::string& xml, const ValueMap& defaults = ValueMap(),
                                   const OpenUrlHandler& handleOpenUrl = nullptr);
    ~RichText() override;

    std::string getDescription() const override { return "RichText"; }
    bool init() override;
    bool initWithXML(const std::string& xml, const ValueMap& defaults = ValueMap(),
                     const OpenUrlHandler& handleOpenUrl = nullptr);

    void insertElement(RichElement* element, int index);
    void pushBackElement(RichElement* element);
    void removeElement(int index);
    void removeElement(RichElement* element);
    const Vector<RichElement*>& getElements() const { return _richElements; }

    void setWrapMode(int wrapMode);
    int getWrapMode() const;
    void setVerticalSpace(float space);
    void setFontColor(const std::string& color);
    std::string getFontColor() const;
    Color3B getFontColor3B() const;
    void setFontSize(float size);
    float getFontSize() const;
    void setFontFace(const std::string& face);
    std::string getFontFace() const;
    void setAnchorFontColor(const std::string& color);
    std::string getAnchorFontColor() const;
    Color3B getAnchorFontColor3B() const;
    void setAnchorTextBold(bool enable);
    bool isAnchorTextBoldEnabled() const;
    void setAnchorTextItalic(bool enable);
    bool isAnchorTextItalicEnabled() const;
    void setAnchorTextDel(bool enable);
    bool isAnchorTextDelEnabled() const;
    void setAnchorTextUnderline(bool enable);
    bool isAnchorTextUnderlineEnabled() const;
    void setAnchorTextOutline(bool enable, const Color3B& outlineColor = Color3B::WHITE, int outlineSize = -1);
    bool isAnchorTextOutlineEnabled() const;
    Color3B getAnchorTextOutlineColor3B() const;
    int getAnchorTextOutlineSize() const;
    void setAnchorTextShadow(bool enable, const Color3B& shadowColor = Color3B::BLACK,
                             const Size& offset = Size(2.0f, -2.0f), int blurRadius = 0);
    bool isAnchorTextShadowEnabled() const;
    Color3B getAnchorTextShadowColor3B() const;
    Size getAnchorTextShadowOffset() const;
    int getAnchorTextShadowBlurRadius() const;
    void setAnchorTextGlow(bool enable, const Color3B& glowColor = Color3B::WHITE);
    bool isAnchorTextGlowEnabled() const;
    Color3B getAnchorTextGlowColor3B() const;
    void setDefaults(const ValueMap& defaults);
    // A copy of the defaults the widget holds.
    ValueMap getDefaults() const { return _defaults; }

    // "#rgb", "#rrggbb" or "#rrggbbaa" (alpha read past); anything else is no
    // colour: said once, and white.
    static Color3B color3BWithString(const std::string& color);
    static std::string stringWithColor3B(const Color3B& color);
    static std::string stringWithColor4B(const Color4B& color);

    // Opens a link: the handler gets it when one is set; otherwise only http
    // and https links reach the platform opener, the rest are logged.
    void openUrl(const std::string& url);
    void formatText();
    void ignoreContentAdaptWithSize(bool ignore) override;

    using TagHandler = std::function<std::pair<ValueMap, RichElement*>(const ValueMap& tagAttrValueMap)>;
    static void registerTagHandler(const std::string& tag, bool isFontElement, const TagHandler& handler);

protected:
    RichText();

    void initRenderer() override {}
    void adaptRenderers() override { formatText(); }

private:
    struct TextRun;

    Label* createLabel(const TextRun& run, const std::string& text);
    // The run's look, which decides its font atlas; applyEffects adds its link.
    void applyStyle(Label* label, const TextRun& run);
    void applyEffects(Label* label, const TextRun& run);
    // Reads what the elements name (image files, font files with the glyphs
    // of their text) in the load in progress, and holds it; an element a
    // limit cut is left out, and so is every element after it that reads.
    void readElements();
    bool readsAFile(const RichElement* element) const;
    void readElement(RichElement* element);
    void attachUrl(Node* node, const std::string& url);
    void handleTextRenderer(const TextRun& run);
    int findSplitPositionForWord(Label* label, const std::string& text) const;
    int findSplitPositionForChar(Label* label, const std::string& text) const;
    // The picture the widget holds for the path, or read now (in the load in
    // progress) and held; null when it cannot be.
    Texture2D* readImage(const std::string& path);
    Sprite* createImage(const RichElementImage& image);
    void handleCustomRenderer(Node* renderer);
    void addNewLine();
    void pushToContainer(Node* renderer);
    void formatRenderers();
    std::string defaultString(const std::string& key, const std::string& fallback) const;

    Vector<RichElement*> _richElements;
    std::vector<Vector<Node*>> _elementRenders;
    float _leftSpaceWidth = 0;
    bool _formatTextDirty = true;
    ValueMap _defaults;
    OpenUrlHandler _handleOpenUrl;
    // What the widget read, at the markup's call or while laid out: pictures
    // by the path their element names, and the font atlases of its runs.
    Map<std::string, Texture2D*> _readImages;
    Vector<FontAtlas*> _readFonts;
};

// Watches taps on one node and calls back with a link.
class ListenerComponent : public Component {
public:
    static const std::string COMPONENT_NAME;

    static ListenerComponent* create(Node* parent, const std::string& url,
                                     const RichText::OpenUrlHandler& handleOpenUrl);
    ~ListenerComponent() override;

    void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);

private:
    ListenerComponent(Node* parent, const std::string& url, const RichText::OpenUrlHandler& handleOpenUrl);

    Node* _parent;
    std::string _url;
    RichText::OpenUrlHandler _handleOpenUrl;
    EventListenerTouchAllAtOnce* _touchListener = nullptr;
};

} // namespace ui
} // namespace ge
