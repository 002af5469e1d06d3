/*
 * Declares two nodes, one for bitmap fonts and one for platform text, that keep little state of
 * their own. Text, alignment and blending are read back from the inner label. What is stored here
 * is a font path for one class, and a size flag and a copied font definition for the other.
 * Callers obtain instances from the static factories, because the constructors are protected.
 */
#pragma once
// Older label interfaces kept on top of Label: a plain node owning one inner
// label as its only child and forwarding to it.
#include "engine/text/Label.h"

#include <string>

namespace ge {

// The node's size is a copy of the inner label's, renewed by resize. A new setter that can change
// the layout should call resize as well, so that code reading _contentSize directly sees the right
// value.
class LabelBMFont : public Node, public LabelProtocol, public BlendProtocol {
public:
    static LabelBMFont* create();
    ~LabelBMFont() override;
    static LabelBMFont* create(const std::string& str, const std::string& fntFile, float width = 0,
                               TextHAlignment alignment = TextHAlignment::ALIGN_LEFT,
                               const Vec2& imageOffset = Vec2::ZERO);
    bool initWithString(const std::string& str, const std::string& fntFile, float width = 0,
                        TextHAlignment alignment = TextHAlignment::ALIGN_LEFT, const Vec2& imageOffset = Vec2::ZERO);

    void setString(const std::string& newString) override;
    const std::string& getString() const override { return _label->getString(); }
    void setAlignment(TextHAlignment alignment);
    void setWidth(float width);
    void setLineBreakWithoutSpace(bool breakWithoutSpace);
    void setFntFile(const std::string& fntFile, const Vec2& imageOffset = Vec2::ZERO);
    const std::string& getFntFile() const { return _fntFile; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _label->setBlendFunc(blendFunc); }
    const BlendFunc& getBlendFunc() const override { return _label->getBlendFunc(); }
    Sprite* getLetter(int index) { return _label->getLetter(index); }
    // The letter at that index, not a child with that tag.
    Node* getChildByTag(int tag) const override { return _label->getLetter(tag); }
    // The colour goes to the inner label alone; the wrapper's own node colour is not changed by
    // this call.
    void setColor(const Color3B& color) override { _label->setColor(color); }
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _label->isOpacityModifyRGB(); }
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override { return Node::getBoundingBox(); }
    std::string getDescription() const override;
    // No reference is added for the caller, so the label must be retained if it is to outlive the
    // wrapper. Size changes made through this pointer reach the wrapper the next time
    // getContentSize is called.
    Label* getLabel() const { return _label; }

protected:
    LabelBMFont();
    void resize() { setContentSize(_label->getContentSize()); }

    Label* _label; // retained, and a child: a script may clear the children
    // Compared by setFntFile, which does nothing when given the same path again.
    std::string _fntFile;
};

// Setters mark the size as out of date and visit settles it, while getContentSize and
// getBoundingBox fetch it directly. A new setter that affects the text's extent must raise
// _contentDirty too.
class LabelTTF : public Node, public LabelProtocol, public BlendProtocol {
public:
    static LabelTTF* create();
    ~LabelTTF() override;
    static LabelTTF* create(const std::string& string, const std::string& fontName, float fontSize,
                            const Size& dimensions = Size::ZERO,
                            TextHAlignment hAlignment = TextHAlignment::ALIGN_CENTER,
                            TextVAlignment vAlignment = TextVAlignment::ALIGN_TOP);
    static LabelTTF* createWithFontDefinition(const std::string& string, const FontDefinition& textDefinition);
    // The horizontal default here is left, while create defaults to centre. Since create passes
    // its value on explicitly, centre is what a label made through it gets.
    bool initWithString(const std::string& string, const std::string& fontName, float fontSize,
                        const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::ALIGN_LEFT,
                        TextVAlignment vAlignment = TextVAlignment::ALIGN_TOP);
    bool initWithStringAndTextDefinition(const std::string& string, const FontDefinition& textDefinition);

    void setString(const std::string& label) override;
    const std::string& getString() const override { return _label->getString(); }
    void setHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getHorizontalAlignment() const { return _label->getHorizontalAlignment(); }
    void setVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getVerticalAlignment() const { return _label->getVerticalAlignment(); }
    void setDimensions(const Size& dimensions);
    const Size& getDimensions() const { return _label->getDimensions(); }
    void setFontSize(float fontSize);
    float getFontSize() const { return _label->getSystemFontSize(); }
    void setFontName(const std::string& fontName);
    const std::string& getFontName() const { return _label->getSystemFontName(); }
    // In this method and the next four, mustUpdateTexture has no effect on the result, whichever
    // value is passed.
    void enableShadow(const Size& shadowOffset, float shadowOpacity, float shadowBlur, bool mustUpdateTexture = true);
    void disableShadow(bool mustUpdateTexture = true);
    void enableStroke(const Color3B& strokeColor, float strokeSize, bool mustUpdateTexture = true);
    void disableStroke(bool mustUpdateTexture = true);
    void setFontFillColor(const Color3B& tintColor, bool mustUpdateTexture = true);
    void setTextDefinition(const FontDefinition& theDefinition);
    // Not const, because each call refreshes _fontDefinition. The reference stays valid as long as
    // the wrapper does, but its contents reflect the last call.
    const FontDefinition& getTextDefinition();
    void setBlendFunc(const BlendFunc& blendFunc) override { _label->setBlendFunc(blendFunc); }
    const BlendFunc& getBlendFunc() const override { return _label->getBlendFunc(); }
    void setFlippedX(bool flippedX) { _label->setScaleX(flippedX ? -1.0f : 1.0f); }
    void setFlippedY(bool flippedY) { _label->setScaleY(flippedY ? -1.0f : 1.0f); }
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;
    std::string getDescription() const override;
    Label* getLabel() const { return _label; }

protected:
    LabelTTF();

    Label* _label; // retained, and a child: a script may clear the children
    // Raised by the setters and by both init methods, and lowered only in visit.
    bool _contentDirty = false;
    // Backs the reference returned by getTextDefinition and is filled only there, so other code
    // should not read it directly.
    FontDefinition _fontDefinition;
};

} // namespace ge
