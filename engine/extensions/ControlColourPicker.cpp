/*
 * Builds the combined picker and passes colour changes between its parts. init() loads the sheet,
 * draws the parts into one batch node and registers for the value events of both pickers. A drag
 * then arrives in one of the two handlers, which updates _hsv, shows the result as the node colour
 * and sends VALUE_CHANGED onwards. A call to setColor() goes the other way: it derives _hsv from
 * the colour and moves the pickers through refresh(), without sending VALUE_CHANGED itself.
 */
#include "engine/extensions/ControlColourPicker.h"

#include <new>

#include "engine/extensions/ControlHelpers.h"
#include "engine/extensions/ControlHuePicker.h"
#include "engine/extensions/ControlSaturationBrightnessPicker.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrameCache.h"

namespace ge::extension {

namespace {

constexpr float kHuePickerInset = 8;
constexpr float kBoxPickerInset = 28;
constexpr int kBatchCapacity = 29;

} // namespace

ControlColourPicker* ControlColourPicker::create()
{
    auto* picker = new (std::nothrow) ControlColourPicker();
    if (!picker)
        return nullptr;
    picker->init();
    picker->autorelease();
    return picker;
}

ControlColourPicker::ControlColourPicker() = default;

ControlColourPicker::~ControlColourPicker()
{
    // The pickers send to this object; they must not outlive it still doing so.
    if (_huePicker)
        _huePicker->removeTargetForEvents(this, nullptr, static_cast<int>(EventType::VALUE_CHANGED));
    if (_colourPicker)
        _colourPicker->removeTargetForEvents(this, nullptr, static_cast<int>(EventType::VALUE_CHANGED));
    assignRetained(_huePicker, static_cast<ControlHuePicker*>(nullptr));
    assignRetained(_colourPicker, static_cast<ControlSaturationBrightnessPicker*>(nullptr));
    assignRetained(_background, static_cast<Sprite*>(nullptr));
}

bool ControlColourPicker::init()
{
    // A second run would add a second set of pictures and pickers.
    if (_background || !Control::init())
        return false;
    // The sheet goes in before any sprite is asked for by frame name, since the panel and the ring
    // pictures below are looked up that way.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSpriteSheet);
    SpriteBatchNode* batch = SpriteBatchNode::create(kSpriteSheetTexture, kBatchCapacity);
    if (!batch)
        return false;
    addChild(batch);
    _hsv = HsvColor();

    setBackground(
        ControlHelpers::addSpriteToTarget("menuColourPanelBackground.png", batch, Vec2(0, 0), Vec2(0.5f, 0.5f)));
    if (!_background)
        return false;
    const Size panel = _background->getContentSize();
    // The panel is anchored at its middle, so half its size is taken off to reach the lower
    // corner. A panel 100 wide at x 0 has its corner at -50, which puts the ring at -42 and the
    // box at -22.
    const Vec2 corner = _background->getPosition() - Vec2(panel.width / 2, panel.height / 2);

    auto* hue = new (std::nothrow) ControlHuePicker();
    auto* box = new (std::nothrow) ControlSaturationBrightnessPicker();
    if (!hue || !box) {
        // Nothing has retained or autoreleased these objects yet, so a plain delete is right, and
        // deleting the null one does nothing.
        delete hue;
        delete box;
        return false;
    }
    hue->initWithTargetAndPos(batch, Vec2(corner.x + kHuePickerInset, corner.y + kHuePickerInset));
    box->initWithTargetAndPos(batch, Vec2(corner.x + kBoxPickerInset, corner.y + kBoxPickerInset));
    setHuePicker(hue);
    setcolourPicker(box);
    // Drops the reference from new. The setters above have already retained both pickers, which
    // keeps the local pointers valid for the calls below.
    hue->release();
    box->release();

    hue->addTargetForEvents(this, static_cast<ActionHandler>(&ControlColourPicker::hueSliderValueChanged),
                            static_cast<int>(EventType::VALUE_CHANGED));
    box->addTargetForEvents(this, static_cast<ActionHandler>(&ControlColourPicker::colourSliderValueChanged),
                            static_cast<int>(EventType::VALUE_CHANGED));
    // Puts the sliders where the starting colour of all zeros belongs.
    refresh();
    addChild(hue);
    addChild(box);
    setContentSize(panel);
    return true;
}

void ControlColourPicker::refresh()
{
    if (_huePicker)
        _huePicker->setHue(static_cast<float>(_hsv.h));
    if (_colourPicker) {
        _colourPicker->updateBackgroundForHue(_hsv);
        _colourPicker->updateSliderForHSV(_hsv);
    }
}

void ControlColourPicker::showColour()
{
    // Calls the base version on purpose: this class's setColor() would recompute _hsv from rounded
    // bytes, and a grey would lose the hue the user had picked.
    Control::setColor(ControlHelpers::color3BFromRgb(ControlHelpers::rgbFromHsv(_hsv)));
}

void ControlColourPicker::setColor(const Color3B& colour)
{
    Control::setColor(colour);
    RgbaColor rgba;
    rgba.r = colour.r / 255.0;
    rgba.g = colour.g / 255.0;
    rgba.b = colour.b / 255.0;
    rgba.a = 1.0;
    _hsv = ControlHelpers::hsvFromRgb(rgba);
    refresh();
}

void ControlColourPicker::hueSliderValueChanged(Ref* sender, EventType)
{
    auto* hue = dynamic_cast<ControlHuePicker*>(sender);
    if (!hue)
        return;
    // A handler run by the send below may release the last outside reference to this control, and
    // its members are still read after that.
    KeepAlive keep(this);
    _hsv.h = hue->getHue();
    showColour();
    // Writing the hue back after this send cannot start the handler again, because setHue() moves
    // the slider without sending an event.
    sendActionsForControlEvents(static_cast<int>(EventType::VALUE_CHANGED));
    // A handler may have taken the pickers away.
    if (_huePicker)
        _huePicker->setHue(static_cast<float>(_hsv.h));
    if (_colourPicker)
        _colourPicker->updateBackgroundForHue(_hsv);
}

void ControlColourPicker::colourSliderValueChanged(Ref* sender, EventType)
{
    auto* box = dynamic_cast<ControlSaturationBrightnessPicker*>(sender);
    if (!box)
        return;
    _hsv.s = box->getSaturation();
    _hsv.v = box->getBrightness();
    showColour();
    // Stays the last statement: without a KeepAlive here, no member may be touched once the
    // handlers have run.
    sendActionsForControlEvents(static_cast<int>(EventType::VALUE_CHANGED));
}

void ControlColourPicker::setEnabled(bool enabled)
{
    // The pickers are null before init() and after a failed one, so each is checked before the
    // state is passed on.
    Control::setEnabled(enabled);
    if (_huePicker)
        _huePicker->setEnabled(enabled);
    if (_colourPicker)
        _colourPicker->setEnabled(enabled);
}

bool ControlColourPicker::onTouchBegan(Touch*, Event*)
{
    // Declines the touch so that the child pickers, which are controls themselves, can answer it.
    return false;
}

void ControlColourPicker::setcolourPicker(ControlSaturationBrightnessPicker* picker)
{
    ControlHelpers::assignPart(this, _colourPicker, picker);
}

void ControlColourPicker::setHuePicker(ControlHuePicker* picker)
{
    // Swaps the retained pointer only; registering for events and adding the child are done
    // separately in init(). Passing null clears the field.
    ControlHelpers::assignPart(this, _huePicker, picker);
}

void ControlColourPicker::setBackground(Sprite* background)
{
    ControlHelpers::assignPart(this, _background, background);
}

} // namespace ge::extension
