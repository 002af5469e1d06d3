/*
 * Declares a button that keeps four tables keyed by the integer control state (title text, title
 * colour, title node, background) beside separate members for the title, colour, node and
 * background now in use. The ForState accessors take a state, while the inline getters read the
 * in-use members without a lookup. Construction takes two steps: the constructor leaves the node
 * pointers null, and an init function supplies the parts. Nodes and sprites are raw pointers with
 * a manual retain, so a change to a pointer member or table entry has to keep the reference count
 * balanced.
 */
#pragma once
// The push button of the control family: one title node over one nine-slice
// background, each chosen per control state, sized around them, zoomed while
// pressed, sending the eight touch events.
#include <string>
#include <unordered_map>

#include "engine/extensions/Control.h"

namespace ge {
// Only pointers to these classes appear below, so forward declarations are enough. Code that calls
// into them, or converts one to Node* for takePart(), needs their full headers.
class Label;
class SpriteFrame;
namespace ui {
class Scale9Sprite;
}
} // namespace ge

namespace ge::extension {

class ControlButton : public Control {
public:
    // The constant has its top bit set, so as a 32-bit int this tag is negative; compare it as an
    // int, not as the unsigned literal.
    static constexpr int kZoomActionTag = static_cast<int>(0xCCCB0001u);

    static ControlButton* create();
    static ControlButton* create(Node* label, ui::Scale9Sprite* backgroundSprite);
    static ControlButton* create(Node* label, ui::Scale9Sprite* backgroundSprite, bool adjustBackGroundSize);
    static ControlButton* create(const std::string& title, const std::string& fontName, float fontSize);
    static ControlButton* create(ui::Scale9Sprite* sprite);

    void setOpacity(std::uint8_t opacity) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
    void setColor(const Color3B& color) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    bool init() override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    void setHighlighted(bool highlighted) override;
    void needsLayout() override;

    virtual std::string getTitleForState(int state);
    virtual void setTitleForState(const std::string& title, int state);
    // Being const, this lookup cannot use operator[] on the colour table, which would insert an
    // entry for a missing state.
    virtual Color3B getTitleColorForState(int state) const;
    virtual void setTitleColorForState(const Color3B& color, int state);
    virtual Node* getTitleLabelForState(int state);
    virtual void setTitleLabelForState(Node* label, int state);
    virtual void setTitleTTFForState(const std::string& fontName, int state);
    virtual const std::string& getTitleTTFForState(int state);
    virtual void setTitleTTFSizeForState(float size, int state);
    virtual float getTitleTTFSizeForState(int state);
    virtual void setTitleBMFontForState(const std::string& fntFile, int state);
    virtual const std::string& getTitleBMFontForState(int state);
    virtual ui::Scale9Sprite* getBackgroundSpriteForState(int state);
    virtual void setBackgroundSpriteForState(ui::Scale9Sprite* sprite, int state);
    virtual void setBackgroundSpriteFrameForState(SpriteFrame* spriteFrame, int state);
    virtual void setMargins(int marginH, int marginV);
    virtual bool initWithLabelAndBackgroundSprite(Node* label, ui::Scale9Sprite* backgroundSprite,
                                                  bool adjustBackGroundSize);
    virtual bool initWithBackgroundSprite(ui::Scale9Sprite* sprite);
    virtual bool initWithTitleAndFontNameAndFontSize(const std::string& title, const std::string& fontName,
                                                     float fontSize);
    // Returns a reference to the member, so a caller that holds on to it sees later colour
    // changes; copy it to keep the present value.
    virtual const Color3B& getCurrentTitleColor() const { return _currentTitleColor; }
    virtual Node* getTitleLabel() const { return _titleLabel; }
    virtual void setTitleLabel(Node* label);
    virtual ui::Scale9Sprite* getBackgroundSprite() const { return _backgroundSprite; }
    virtual void setBackgroundSprite(ui::Scale9Sprite* sprite);
    virtual const Size& getPreferredSize() const { return _preferredSize; }
    virtual void setPreferredSize(const Size& size);
    virtual bool getZoomOnTouchDown() const { return _zoomOnTouchDown; }
    // Only stores the flag, as setScaleRatio() only stores its number: neither call starts a zoom
    // or a layout by itself.
    virtual void setZoomOnTouchDown(bool zoom) { _zoomOnTouchDown = zoom; }
    virtual float getScaleRatio() const { return _scaleRatio; }
    virtual void setScaleRatio(float ratio) { _scaleRatio = ratio; }
    virtual const Vec2& getLabelAnchorPoint() const { return _labelAnchorPoint; }
    virtual void setLabelAnchorPoint(const Vec2& anchor);
    virtual int getVerticalMargin() const { return _marginV; }
    // Returns the horizontal margin, the counterpart of getVerticalMargin(), and not a position.
    virtual int getHorizontalOrigin() const { return _marginH; }

    void setAdjustBackgroundImage(bool adjust);
    bool doesAdjustBackgroundImage() const { return _doesAdjustBackgroundImage; }
    const std::string& getCurrentTitle() const { return _currentTitle; }
    bool isPushed() const { return _isPushed; }

    ControlButton();
    // The tables hold raw pointers, so destroying the maps releases nothing; retained entries need
    // an explicit release.
    ~ControlButton() override;

private:
    // Adds a title or background as this button's child; false (with a log
    // line) when the button cannot take it.
    bool takePart(Node* part, int localZOrder);
    // The title table stores plain Node pointers, so an entry has to be known to be a Label before
    // Label calls are made on it.
    Label* labelForState(int state);
    void storeBackground(ui::Scale9Sprite* sprite, int state);

    bool _isPushed = false;
    bool _parentInited = false;
    bool _doesAdjustBackgroundImage = false;
    std::string _currentTitle;
    Color3B _currentTitleColor{255, 255, 255};
    Node* _titleLabel = nullptr; // retained
    ui::Scale9Sprite* _backgroundSprite = nullptr; // retained
    Size _preferredSize;
    bool _zoomOnTouchDown = false;
    float _scaleRatio = 1.0f;
    Vec2 _labelAnchorPoint;
    // States without an entry are simply absent from these maps. Reading through operator[] would
    // add an empty string or a null pointer for such a state, so look entries up with find().
    std::unordered_map<int, std::string> _titleDispatchTable;
    std::unordered_map<int, Color3B> _titleColorDispatchTable;
    // A node may be held here and in _titleLabel at once. Each place counts its own reference, so
    // replacing one must not release on behalf of the other.
    std::unordered_map<int, Node*> _titleLabelDispatchTable; // retained
    std::unordered_map<int, ui::Scale9Sprite*> _backgroundSpriteDispatchTable; // retained
    int _marginV = 2;
    int _marginH = 8;
};

} // namespace ge::extension
