/*
 * Makes a button that reacts to touches by the alpha of its image. init builds a sprite and ties a
 * touch listener to it; when a touch begins, alphaAt reads the image file at that point and
 * decides whether the touch is claimed. A claimed touch swaps the sprite's texture through
 * showImage until it ends or is cancelled. The button owns the Lua handler id and a reference to
 * its shape sprite, and gives both back in its destructor.
 */
#include "game/modules/IrregularButton.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Touch.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/platform/Image.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

bool insideOf(const ge::Node& node, const ge::Vec2& local)
{
    const ge::Size& size = node.getContentSize();
    // All four edges count as inside, so x may equal the width; alphaAt clamps for that case.
    return local.x >= 0.0f && local.y >= 0.0f && local.x <= size.width && local.y <= size.height;
}

void releaseHandler(int handler)
{
    if (handler > 0)
        ge::LuaEngine::getInstance()->getLuaStack()->releaseHandler(handler);
}

} // namespace

IrregularButton* IrregularButton::create(const std::string& normalImage, const std::string& pressedImage, int handler)
{
    auto* button = new (std::nothrow) IrregularButton();
    // The handler belongs to the button as soon as init stores it, so deleting a button whose init
    // failed also gives the id back. A successful one is autoreleased: the caller must add it to a
    // parent or retain it.
    if (button && button->init(normalImage, pressedImage, handler)) {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

IrregularButton::~IrregularButton()
{
    if (_shapeBtn)
        _shapeBtn->release();
    releaseHandler(_handler);
}

bool IrregularButton::init(const std::string& normalImage, const std::string& pressedImage, int handler)
{
    // Passing the id already held must not release it, or the button would keep a dead one.
    if (handler != _handler) {
        releaseHandler(_handler);
        _handler = handler;
    }
    _normalImage = normalImage;
    _pressedImage = pressedImage;
    if (!Layout::init())
        return false;
    ge::Sprite* sprite = ge::Sprite::create(normalImage);
    if (!sprite) {
        ge::log("IrregularButton: image %s cannot be loaded", normalImage.c_str());
        return false;
    }
    // A second init replaces the first sprite and its listener.
    if (_touchTarget) {
        // The listener captured the old sprite by plain pointer, so it has to go along with that
        // sprite.
        _eventDispatcher->removeEventListenersForTarget(_touchTarget);
        _touchTarget->removeFromParent();
    }
    _touchTarget = sprite;
    addChild(sprite);
    setShapeBtn(sprite);
    const ge::Size size = sprite->getContentSize();
    setContentSize(size);
    sprite->setPosition(ge::Vec2(size.width * 0.5f, size.height * 0.5f));

    ge::EventListenerTouchOneByOne* listener = ge::EventListenerTouchOneByOne::create();
    listener->touchBegan = [this, listener, sprite](ge::Touch* touch, ge::Event*) {
        // In the sprite's own space, so the test holds wherever the button has been moved or
        // scaled.
        const ge::Vec2 local = sprite->convertToNodeSpace(touch->getLocation());
        bool opaque = insideOf(*sprite, local);
        if (opaque) {
            const int alpha = alphaAt(*sprite, local);
            // The -1 of an unreadable image falls below the limit too, so such a touch is not
            // claimed.
            opaque = alpha > TRANSPARENT_ALPHA;
            if (alpha < 0)
                ge::log("IrregularButton: the normal image %s cannot be read: the touch is passed on",
                        _normalImage.c_str());
            else if (!opaque)
                ge::log("IrregularButton: the normal image %s is transparent where the touch began (a == %d, "
                        "opaque from %d): the touch is passed on",
                        _normalImage.c_str(), alpha, TRANSPARENT_ALPHA + 1);
        }
        _pressed = opaque;
        // Set anew for each touch: one on a hole must still reach whatever lies behind the button.
        listener->setSwallowTouches(opaque);
        if (opaque)
            showImage(_pressedImage);
        return opaque;
    };
    listener->touchEnded = [this, sprite](ge::Touch* touch, ge::Event*) {
        // State and image are restored wherever the finger is lifted; the handler runs only if
        // that is inside the sprite's rectangle, where transparent parts count as well.
        _pressed = false;
        showImage(_normalImage);
        // Called last: the handler may remove this button.
        if (insideOf(*sprite, sprite->convertToNodeSpace(touch->getLocation())))
            ge::LuaEngine::getInstance()->getLuaStack()->executeFunctionByHandler(_handler, 0);
    };
    // A cancelled touch must not leave the pressed image showing.
    listener->touchCancelled = [this](ge::Touch*, ge::Event*) {
        _pressed = false;
        showImage(_normalImage);
    };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, sprite);
    return true;
}

void IrregularButton::setShapeBtn(ge::Sprite* sprite)
{
    if (sprite == _shapeBtn)
        return;
    // Retained before the old one is released, because the old sprite may be what keeps the new
    // one alive.
    if (sprite)
        sprite->retain();
    if (_shapeBtn)
        _shapeBtn->release();
    _shapeBtn = sprite;
}

void IrregularButton::setButtonImage(const std::string& normalImage, const std::string& pressedImage)
{
    // Only the names change here. The sprite keeps its present texture until a touch calls
    // showImage.
    _normalImage = normalImage;
    _pressedImage = pressedImage;
}

ge::Size IrregularButton::getLayoutContentSize() const
{
    return _shapeBtn ? _shapeBtn->getContentSize() : ge::Size::ZERO;
}

const ge::Vector<ge::Node*>& IrregularButton::getLayoutElements() const
{
    // Without a shape sprite the button's own children are laid out instead.
    return _shapeBtn ? _shapeBtn->getChildren() : _children;
}

int IrregularButton::alphaAt(const ge::Node& target, const ge::Vec2& local) const
{
    auto* image = new (std::nothrow) ge::Image();
    if (!image)
        return -1;
    // Stays -1 if the file does not load, a size is zero, or the image has alpha in a format other
    // than RGBA8888.
    int alpha = -1;
    if (image->initWithImageFile(_normalImage)) {
        const int w = image->getWidth(), h = image->getHeight();
        const ge::Size& size = target.getContentSize();
        if (w > 0 && h > 0 && size.width > 0.0f && size.height > 0.0f) {
            // Through the target's own space, so a moved or scaled button
            // still reads the pixel under the finger.
            const int c = std::clamp(ge::wholeNumber(local.x * w / size.width, 0), 0, w - 1);
            const int r = std::clamp(ge::wholeNumber(local.y * h / size.height, 0), 0, h - 1);
            // Four bytes per pixel with alpha last. Rows are stored from the top while y grows
            // upwards, hence the flip. For a 100 by 50 image on a 200 by 100 sprite, the point
            // (50, 20) gives c = 25 and r = 10, so row 39 and byte (25 + 3900) * 4 + 3 = 15703.
            const std::int64_t at = (std::int64_t(c) + std::int64_t(h - 1 - r) * w) * 4 + 3;
            if (image->getRenderFormat() == ge::PixelFormat::RGBA8888 && at < image->getDataLen())
                alpha = image->getData()[at];
            else if (!image->hasAlpha())
                alpha = 255; // no alpha channel: opaque everywhere
        }
    }
    image->release();
    return alpha;
}

void IrregularButton::showImage(const std::string& file)
{
    // If the texture cannot be loaded, the sprite keeps the one it has.
    if (ge::Texture2D* texture = ge::Director::getInstance()->getTextureCache()->addImage(file))
        _touchTarget->setTexture(texture);
}
