/*
 * Drives five sprites from one widget state: each image has its own ImageState record, and the
 * bright state decides which sprites are visible, greyed or zoomed. Loading goes through
 * loadImage, which stores the request, fills the sprite and marks it; adaptRenderers later fits
 * the marked images to the content size. The sprites must exist before anything is loaded or
 * selected, so initRenderer has to run first. The scale found for the background is kept as the
 * base for the press zoom. setSelected changes the selection silently, while fireReleaseSelecting
 * also reports it.
 */
#include "engine/widgets/AbstractCheckButton.h"

#include "engine/foundation/Director.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

namespace ge {
namespace ui {

namespace {

constexpr int kImageZ = -1;
constexpr int kRendererTag = -1;

// Puts an image into a sprite; whether it was found. A missing file leaves
// the sprite empty; a missing frame leaves its previous frame.
bool loadSprite(Sprite* sprite, const std::string& file, Widget::TextureResType type)
{
    switch (type) {
    case Widget::TextureResType::LOCAL: {
        // An empty name skips the cache and counts as not found.
        Texture2D* texture = file.empty() ? nullptr : Director::getInstance()->getTextureCache()->addImage(file);
        if (texture) {
            sprite->setTexture(file);
            return true;
        }
        sprite->setTextureRect(Rect::ZERO);
        return false;
    }
    case Widget::TextureResType::PLIST: {
        SpriteFrame* frame = file.empty() ? nullptr : SpriteFrameCache::getInstance()->getSpriteFrameForUse(file);
        sprite->setSpriteFrame(frame);
        return frame != nullptr;
    }
    }
    return false;
}

} // namespace

bool AbstractCheckButton::init()
{
    setTouchEnabled(true);
    if (!Widget::init())
        return false;
    // The member starts out true, so the first init lands here and hides the new cross. With a
    // false start the flag would say unselected while the cross still showed.
    if (_isSelected) {
        _isSelected = false;
        _images[CROSS].sprite->setVisible(false);
    }
    return true;
}

bool AbstractCheckButton::init(const std::string& backGround, const std::string& backGroundSelected,
                               const std::string& cross, const std::string& backGroundDisabled,
                               const std::string& frontCrossDisabled, TextureResType texType)
{
    // init() is virtual, so a subclass override runs here too. It must succeed first because
    // loading writes into the sprites.
    if (!init())
        return false;
    loadTextures(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType);
    return true;
}

void AbstractCheckButton::initRenderer()
{
    createImageRenderers(kImageZ);
}

void AbstractCheckButton::createImageRenderers(int localZOrder)
{
    // Enum order is also the order of adding: the sprites share one depth, and each cross comes
    // after the background it belongs on.
    for (ImageState& image : _images) {
        image.sprite = Sprite::create();
        addProtectedChild(image.sprite, localZOrder, kRendererTag);
    }
}

void AbstractCheckButton::fireReleaseSelecting()
{
    const KeepAlive keep(this); // the release handlers may drop the last reference
    Widget::fireReleaseEvent();
    // The selection is read after the release handlers ran, so a handler that already selected the
    // button suppresses the second report. The flag is set before the report, so listeners asking
    // isSelected see true.
    if (!isSelected()) {
        setSelected(true);
        fireSelectChanged(true);
    }
}

// Leaves the adaptDirty flags alone, so images marked earlier are fitted again by adaptRenderers.
void AbstractCheckButton::refitImages()
{
    for (int i = BACKGROUND; i < IMAGE_COUNT; ++i)
        fitImage(static_cast<Image>(i));
}

void AbstractCheckButton::loadTextures(const std::string& backGround, const std::string& backGroundSelected,
                                       const std::string& cross, const std::string& backGroundDisabled,
                                       const std::string& frontCrossDisabled, TextureResType texType)
{
    loadTextureBackGround(backGround, texType);
    loadTextureBackGroundSelected(backGroundSelected, texType);
    loadTextureFrontCross(cross, texType);
    loadTextureBackGroundDisabled(backGroundDisabled, texType);
    loadTextureFrontCrossDisabled(frontCrossDisabled, texType);
}

void AbstractCheckButton::loadTextureBackGround(const std::string& file, TextureResType type)
{
    loadImage(BACKGROUND, file, type);
}

void AbstractCheckButton::loadTextureBackGroundSelected(const std::string& file, TextureResType type)
{
    loadImage(BACKGROUND_SELECTED, file, type);
}

void AbstractCheckButton::loadTextureFrontCross(const std::string& file, TextureResType type)
{
    loadImage(CROSS, file, type);
}

void AbstractCheckButton::loadTextureBackGroundDisabled(const std::string& file, TextureResType type)
{
    loadImage(BACKGROUND_DISABLED, file, type);
}

void AbstractCheckButton::loadTextureFrontCrossDisabled(const std::string& file, TextureResType type)
{
    loadImage(CROSS_DISABLED, file, type);
}

// File and type are recorded even when nothing was found, so renderFile reports what was asked
// for, not what is shown.
void AbstractCheckButton::loadImage(Image which, const std::string& file, TextureResType type)
{
    ImageState& image = _images[which];
    image.file = file;
    image.texType = type;
    // Only an image that was found replaces the looks that stand in for it.
    image.loaded = loadSprite(image.sprite, file, type);
    refreshDisplayedColor();
    // The background alone drives the content size; the other images are fitted into it.
    if (which == BACKGROUND)
        fitContentSizeToRenderer(image.sprite->getContentSize());
    image.adaptDirty = true;
}

RenderFile AbstractCheckButton::renderFile(Image which) const
{
    RenderFile file;
    file.type = static_cast<std::int32_t>(_images[which].texType);
    file.file = _images[which].file;
    return file;
}

void AbstractCheckButton::setSelected(bool selected)
{
    // Repeating the current value changes nothing. A caller that wants listeners told must do so
    // itself.
    if (selected == _isSelected)
        return;
    _isSelected = selected;
    _images[CROSS].sprite->setVisible(_isSelected);
}

// The background stands for the whole widget, even while another look hides it.
Node* AbstractCheckButton::getVirtualRenderer()
{
    return _images[BACKGROUND].sprite;
}

Size AbstractCheckButton::getVirtualRendererSize() const
{
    return _images[BACKGROUND].sprite->getContentSize();
}

void AbstractCheckButton::onNormalStateEntered()
{
    Sprite* background = _images[BACKGROUND].sprite;
    Sprite* cross = _images[CROSS].sprite;
    background->setVisible(true);
    _images[BACKGROUND_SELECTED].sprite->setVisible(false);
    _images[BACKGROUND_DISABLED].sprite->setVisible(false);
    _images[CROSS_DISABLED].sprite->setVisible(false);
    // Takes back the grey program that the disabled state may have set.
    background->setGLProgramState(getNormalProgramState());
    cross->setGLProgramState(getNormalProgramState());
    // Drops the press zoom. The cross gets the background's scale too, so marking it dirty below
    // lets adaptRenderers restore the fit for its own size.
    background->setScale(_backgroundScaleX, _backgroundScaleY);
    cross->setScale(_backgroundScaleX, _backgroundScaleY);
    if (_isSelected) {
        cross->setVisible(true);
        _images[CROSS].adaptDirty = true;
    }
}

void AbstractCheckButton::onPressedStateEntered()
{
    Sprite* background = _images[BACKGROUND].sprite;
    Sprite* cross = _images[CROSS].sprite;
    background->setGLProgramState(getNormalProgramState());
    cross->setGLProgramState(getNormalProgramState());
    // With a pressed image the backgrounds are swapped and nothing is zoomed; without one the zoom
    // is the press feedback.
    if (_images[BACKGROUND_SELECTED].loaded) {
        background->setVisible(false);
        _images[BACKGROUND_SELECTED].sprite->setVisible(true);
        _images[BACKGROUND_DISABLED].sprite->setVisible(false);
        _images[CROSS_DISABLED].sprite->setVisible(false);
    } else {
        // The zoom is added to the fitted scale, not multiplied: a 40 wide background in an 80
        // wide button has scale 2.0, and 0.1 makes it 2.1, not 2.2.
        background->setScale(_backgroundScaleX + _zoomScale, _backgroundScaleY + _zoomScale);
        cross->setScale(_backgroundScaleX + _zoomScale, _backgroundScaleY + _zoomScale);
    }
}

void AbstractCheckButton::onDisabledStateEntered()
{
    Sprite* background = _images[BACKGROUND].sprite;
    Sprite* cross = _images[CROSS].sprite;
    // The swap needs both disabled images; with just one of them the normal background is greyed
    // instead.
    if (_images[BACKGROUND_DISABLED].loaded && _images[CROSS_DISABLED].loaded) {
        background->setVisible(false);
        _images[BACKGROUND_DISABLED].sprite->setVisible(true);
    } else {
        background->setGLProgramState(getGrayProgramState());
        cross->setGLProgramState(getGrayProgramState());
    }
    _images[BACKGROUND_SELECTED].sprite->setVisible(false);
    cross->setVisible(false);
    background->setScale(_backgroundScaleX, _backgroundScaleY);
    cross->setScale(_backgroundScaleX, _backgroundScaleY);
    if (_isSelected) {
        _images[CROSS_DISABLED].sprite->setVisible(true);
        _images[CROSS_DISABLED].adaptDirty = true;
    }
}

void AbstractCheckButton::onSizeChanged()
{
    Widget::onSizeChanged();
    for (ImageState& image : _images)
        image.adaptDirty = true;
}

void AbstractCheckButton::adaptRenderers()
{
    for (int i = BACKGROUND; i < IMAGE_COUNT; ++i) {
        if (!_images[i].adaptDirty)
            continue;
        fitImage(static_cast<Image>(i));
        _images[i].adaptDirty = false;
    }
}

// With _ignoreSize the image keeps its own size, centred. Otherwise each axis is stretched
// separately: a 40 x 40 image in an 80 x 40 button gets scales 2 and 1 and sits at (40, 20).
void AbstractCheckButton::fitImage(Image which)
{
    Sprite* sprite = _images[which].sprite;
    const Vec2 centre(_contentSize.width / 2, _contentSize.height / 2);
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    if (_ignoreSize) {
        sprite->setPosition(centre);
    } else {
        const Size size = sprite->getContentSize();
        // An empty image would divide by zero, so it keeps scale 1 and its old position.
        if (size.width > 0 && size.height > 0) {
            scaleX = _contentSize.width / size.width;
            scaleY = _contentSize.height / size.height;
            sprite->setPosition(centre);
        }
    }
    sprite->setScale(scaleX, scaleY);
    if (which == BACKGROUND) {
        _backgroundScaleX = scaleX;
        _backgroundScaleY = scaleY;
    }
}

void AbstractCheckButton::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<AbstractCheckButton*>(widget);
    if (!model)
        return;
    for (int i = BACKGROUND; i < IMAGE_COUNT; ++i) {
        // The frame comes straight from the model's sprite, so nothing is looked up by name.
        _images[i].sprite->setSpriteFrame(model->_images[i].sprite->getSpriteFrame());
        refreshDisplayedColor();
        if (i == BACKGROUND)
            fitContentSizeToRenderer(_images[i].sprite->getContentSize());
        _images[i].adaptDirty = true;
        // Copied along with the frame so that the state methods choose the same branches as in the
        // model.
        _images[i].loaded = model->_images[i].loaded;
    }
    // Going through setSelected keeps the cross's visibility in step with the flag.
    setSelected(model->_isSelected);
    _zoomScale = model->_zoomScale;
    _backgroundScaleX = model->_backgroundScaleX;
    _backgroundScaleY = model->_backgroundScaleY;
}

} // namespace ui
} // namespace ge
