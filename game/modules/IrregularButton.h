#pragma once
// A button whose touchable area is the opaque part of its image: a touch is
// claimed only on a pixel of the normal image with alpha of 10 or more;
// while claimed the pressed image shows, and lifting the finger on the
// button calls the script's handler.

#include "engine/foundation/Retained.h"
#include "engine/widgets/Layout.h"

#include <string>

namespace ge {
class Sprite;
}

class IrregularButton : public ge::ui::Layout {
public:
    static IrregularButton* create(const std::string& normalImage, const std::string& pressedImage, int handler);

    IrregularButton() = default;
    // Gives the handler id back to the Lua stack.
    ~IrregularButton() override;

    // Takes over the handler id (an earlier one is given back).
    virtual bool init(const std::string& normalImage, const std::string& pressedImage, int handler);
    virtual ge::Sprite* getShapeBtn() const { return _shapeBtn; }
    // Retains the new sprite; the touch listener stays with the sprite made by init.
    virtual void setShapeBtn(ge::Sprite* sprite);
    // Used from the next touch on, as mask and as displayed images.
    void setButtonImage(const std::string& normalImage, const std::string& pressedImage);

    bool isPressed() const { return _pressed; }
    const std::string& getNormalImage() const { return _normalImage; }
    const std::string& getPressedImage() const { return _pressedImage; }

    // The layout managers place the shape sprite's children in its size.
    ge::Size getLayoutContentSize() const override;
    const ge::Vector<ge::Node*>& getLayoutElements() const override;

    // Alpha values at or below this are holes.
    static constexpr int TRANSPARENT_ALPHA = 9;

private:
    // The alpha of the normal image under a point of the target's space;
    // -1 when it cannot be read.
    int alphaAt(const ge::Node& target, const ge::Vec2& local) const;
    void showImage(const std::string& file);

    ge::Sprite* _shapeBtn = nullptr; // retained
    ge::Retained<ge::Sprite> _touchTarget; // the sprite made by init, also a child
    bool _pressed = false;
    std::string _normalImage;
    std::string _pressedImage;
    int _handler = 0;
};
