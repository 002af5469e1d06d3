#pragma once
// The pieces a RichTextEx lays out: text runs, images, arbitrary nodes and
// line breaks. Scripts build them from server data, so every field is kept
// as given and judged only by the layout.

#include "engine/foundation/Ref.h"
#include "engine/foundation/Color.h"

#include <cstdint>
#include <string>

namespace ge {
class Node;
}

class RichElementEx : public ge::Ref {
public:
    enum Kind : std::int32_t {
        NONE = -1, // a bare element: the layout skips it
        TEXT = 0,
        IMAGE = 1,
        CUSTOM = 2,
        NEWLINE = 3
    };

    RichElementEx() = default;
    ~RichElementEx() override = default;
    bool init(int tag, const ge::Color3B& color, std::uint8_t opacity);

    std::int32_t getKind() const { return _kind; }
    int getTag() const { return _tag; }
    const ge::Color3B& getColor() const { return _color; }
    std::uint8_t getOpacity() const { return _opacity; }

protected:
    std::int32_t _kind = NONE;
    std::int32_t _tag = 0;
    ge::Color3B _color{0, 0, 0};
    std::uint8_t _opacity = 0;
};

class RichElementTextEx : public RichElementEx {
public:
    static constexpr int NO_HANDLER = -1;

    static RichElementTextEx* create(int tag, const ge::Color3B& color, std::uint8_t opacity, const std::string& text,
                                     const std::string& fontName, float fontSize, bool underline, int handler);
    RichElementTextEx() { _kind = TEXT; }
    // Gives the handler id back to the Lua stack.
    ~RichElementTextEx() override;
    // Takes over the handler id (an earlier one is given back).
    bool init(int tag, const ge::Color3B& color, std::uint8_t opacity, const std::string& text,
              const std::string& fontName, float fontSize, bool underline, int handler);

    const std::string& getText() const { return _text; }
    const std::string& getFontName() const { return _fontName; }
    float getFontSize() const { return _fontSize; }
    bool isUnderline() const { return _underline != 0; }
    int getHandler() const { return _handler; }

private:
    std::string _text;
    std::string _fontName;
    float _fontSize = 0.0f;
    std::int32_t _underline = 0;
    std::int32_t _handler = NO_HANDLER;
};

class RichElementImageEx : public RichElementEx {
public:
    static RichElementImageEx* create(int tag, const ge::Color3B& color, std::uint8_t opacity,
                                      const std::string& filePath);
    RichElementImageEx() { _kind = IMAGE; }
    bool init(int tag, const ge::Color3B& color, std::uint8_t opacity, const std::string& filePath);

    const std::string& getFilePath() const { return _filePath; }

private:
    std::string _filePath;
};

class RichElementCustomNodeEx : public RichElementEx {
public:
    static RichElementCustomNodeEx* create(int tag, const ge::Color3B& color, std::uint8_t opacity, ge::Node* node);
    RichElementCustomNodeEx() { _kind = CUSTOM; }
    ~RichElementCustomNodeEx() override;
    // Retains the node and releases the one held before.
    bool init(int tag, const ge::Color3B& color, std::uint8_t opacity, ge::Node* node);

    ge::Node* getNode() const { return _node; }

private:
    ge::Node* _node = nullptr; // retained
};

class RichElementNewLineEx : public RichElementEx {
public:
    static RichElementNewLineEx* create(int tag, const ge::Color3B& color, std::uint8_t opacity);
    RichElementNewLineEx() { _kind = NEWLINE; }
};
