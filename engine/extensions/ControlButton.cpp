/*
 * Builds a push button from tables keyed by control state, holding titles, title colours, title
 * nodes and background sprites. needsLayout() picks the entries for the current state, falling
 * back to those for NORMAL, makes them the current parts, shows them and sizes the button to
 * enclose them. The nodes in the tables are retained and are also children of the button, hidden
 * until a layout picks them. Touch handlers update _isPushed and the highlight, which changes the
 * state and so the layout, and then report the event through sendActionsForControlEvents.
 */
#include "engine/extensions/ControlButton.h"

#include <new>

#include "engine/actions/ActionTransform.h"
#include "engine/extensions/ControlHelpers.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Touch.h"
#include "engine/scene/LabelProtocol.h"
#include "engine/text/Label.h"
#include "engine/widgets/Scale9Sprite.h"

namespace ge::extension {

namespace {

// Shared by the factories. With nullOnFailure false, a button whose init failed is still returned,
// autoreleased; with true it is deleted and the caller gets null. A failed allocation gives null
// either way.
template <class Init>
ControlButton* make(Init init, bool nullOnFailure)
{
    auto* button = new (std::nothrow) ControlButton();
    if (!button)
        return nullptr;
    if (!init(button) && nullOnFailure) {
        delete button;
        return nullptr;
    }
    button->autorelease();
    return button;
}

// The font getters return it by reference when a state has no Label, so it needs static storage to
// outlive the call.
const std::string kEmpty;
constexpr int kNormal = static_cast<int>(Control::State::NORMAL);

} // namespace

ControlButton* ControlButton::create()
{
    return make([](ControlButton* b) { return b->init(); }, true);
}

ControlButton* ControlButton::create(Node* label, ui::Scale9Sprite* backgroundSprite)
{
    return create(label, backgroundSprite, true);
}

ControlButton* ControlButton::create(Node* label, ui::Scale9Sprite* backgroundSprite, bool adjust)
{
    return make([&](ControlButton* b) { return b->initWithLabelAndBackgroundSprite(label, backgroundSprite, adjust); },
                false);
}

ControlButton* ControlButton::create(const std::string& title, const std::string& fontName, float fontSize)
{
    return make([&](ControlButton* b) { return b->initWithTitleAndFontNameAndFontSize(title, fontName, fontSize); },
                false);
}

ControlButton* ControlButton::create(ui::Scale9Sprite* sprite)
{
    return make([&](ControlButton* b) { return b->initWithBackgroundSprite(sprite); }, false);
}

ControlButton::ControlButton() = default;

ControlButton::~ControlButton()
{
    // A node on display is referenced by its current-part field and by its table entry, so it is
    // released once for each.
    if (_titleLabel)
        _titleLabel->release();
    if (_backgroundSprite)
        _backgroundSprite->release();
    for (auto& entry : _titleLabelDispatchTable)
        if (entry.second)
            entry.second->release();
    for (auto& entry : _backgroundSpriteDispatchTable)
        if (entry.second)
            entry.second->release();
}

bool ControlButton::init()
{
    return initWithLabelAndBackgroundSprite(Label::createWithSystemFont("", "Helvetica", 12),
                                            ui::Scale9Sprite::create(), true);
}

bool ControlButton::initWithTitleAndFontNameAndFontSize(const std::string& title, const std::string& fontName,
                                                        float fontSize)
{
    return initWithLabelAndBackgroundSprite(Label::createWithSystemFont(title, fontName, fontSize),
                                            ui::Scale9Sprite::create(), true);
}

bool ControlButton::initWithBackgroundSprite(ui::Scale9Sprite* sprite)
{
    // Passing false for adjust makes the layout use the sprite's preferred size, instead of
    // fitting the sprite to the title and margins.
    return initWithLabelAndBackgroundSprite(Label::createWithSystemFont("", "Arial", 30), sprite, false);
}

bool ControlButton::initWithLabelAndBackgroundSprite(Node* node, ui::Scale9Sprite* backgroundSprite, bool adjust)
{
    if (!Control::init())
        return false;
    _isPushed = false;
    // Opens the gate in needsLayout(). Control::init() above has already called setters that lead
    // there, at a time when the button had nothing to lay out.
    _parentInited = true;
    setPreferredSize(Size::ZERO);
    // Must come after setPreferredSize(Size::ZERO), which turns adjusting on and would overwrite
    // the caller's choice.
    _doesAdjustBackgroundImage = adjust;
    needsLayout();
    _zoomOnTouchDown = true;
    _scaleRatio = 1.1f;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setTitleLabel(node);
    setBackgroundSprite(backgroundSprite);
    setColor(Color3B(255, 255, 255));
    setOpacity(255);
    setOpacityModifyRGB(true);

    // A title node without text (or none at all) starts with an empty title.
    auto* text = dynamic_cast<LabelProtocol*>(node);
    setTitleForState(text ? text->getString() : std::string(), kNormal);
    // Each layout paints the title with the colour from the table, so the node's own colour is
    // entered there to survive.
    if (node)
        setTitleColorForState(node->getColor(), kNormal);
    if (node)
        setTitleLabelForState(node, kNormal);
    if (backgroundSprite)
        setBackgroundSpriteForState(backgroundSprite, kNormal);
    setLabelAnchorPoint(Vec2(0.5f, 0.5f));
    needsLayout();
    return true;
}

void ControlButton::setHighlighted(bool highlighted)
{
    // Stopping the zoom may drop the last hold on this button (an action of
    // that tag that holds it).
    const KeepAlive keep(this);
    // The state is set before the base call, because that call runs needsLayout(), which picks
    // title, colour and sprite by _state.
    _state = static_cast<int>(highlighted ? State::HIGHLIGHTED : State::NORMAL);
    Control::setHighlighted(highlighted);
    // A zoom still running from the previous change is stopped, so that two actions do not drive
    // the scale at once.
    if (getActionByTag(kZoomActionTag))
        stopActionByTag(kZoomActionTag);
    if (_zoomOnTouchDown) {
        // The target is absolute: 1.1 with the ratio set in init while highlighted, enabled and
        // not selected, otherwise 1. A zoom cut short half way therefore still returns to exactly
        // 1.
        const float scale = isHighlighted() && isEnabled() && !isSelected() ? _scaleRatio : 1.0f;
        Action* zoom = ScaleTo::create(0.05f, scale);
        zoom->setTag(kZoomActionTag);
        runAction(zoom);
    }
}

void ControlButton::setTitleLabel(Node* label)
{
    ControlHelpers::assignPart(this, _titleLabel, label);
}

void ControlButton::setBackgroundSprite(ui::Scale9Sprite* sprite)
{
    ControlHelpers::assignPart(this, _backgroundSprite, sprite);
}

void ControlButton::setPreferredSize(const Size& size)
{
    // Only a size that is zero both ways means "fit the title". Size(0, 40) counts as a fixed
    // size, and the layout fills in the missing width from the title.
    if (size.width == 0 && size.height == 0) {
        _doesAdjustBackgroundImage = true;
    } else {
        _doesAdjustBackgroundImage = false;
        for (auto& entry : _backgroundSpriteDispatchTable)
            if (entry.second)
                entry.second->setPreferredSize(size);
    }
    // Remembered so that a sprite registered later gets the same size in
    // setBackgroundSpriteForState.
    _preferredSize = size;
    needsLayout();
}

void ControlButton::setAdjustBackgroundImage(bool adjust)
{
    _doesAdjustBackgroundImage = adjust;
    needsLayout();
}

void ControlButton::setMargins(int marginH, int marginV)
{
    _marginV = marginV;
    _marginH = marginH;
    needsLayout();
}

void ControlButton::setLabelAnchorPoint(const Vec2& anchor)
{
    // Remembered because the layout may switch to another label, to which it applies this anchor
    // again.
    _labelAnchorPoint = anchor;
    if (_titleLabel)
        _titleLabel->setAnchorPoint(anchor);
}

std::string ControlButton::getTitleForState(int state)
{
    auto it = _titleDispatchTable.find(state);
    if (it != _titleDispatchTable.end())
        return it->second;
    it = _titleDispatchTable.find(kNormal);
    return it != _titleDispatchTable.end() ? it->second : std::string();
}

void ControlButton::setTitleForState(const std::string& title, int state)
{
    // An empty title removes the entry instead of storing it, so the state goes back to showing
    // the NORMAL title.
    _titleDispatchTable.erase(state);
    if (!title.empty())
        _titleDispatchTable[state] = title;
    if (getState() == state)
        needsLayout();
}

Color3B ControlButton::getTitleColorForState(int state) const
{
    auto it = _titleColorDispatchTable.find(state);
    if (it != _titleColorDispatchTable.end())
        return it->second;
    it = _titleColorDispatchTable.find(kNormal);
    return it != _titleColorDispatchTable.end() ? it->second : Color3B(255, 255, 255);
}

void ControlButton::setTitleColorForState(const Color3B& color, int state)
{
    _titleColorDispatchTable[state] = color;
    if (getState() == state)
        needsLayout();
}

Node* ControlButton::getTitleLabelForState(int state)
{
    auto it = _titleLabelDispatchTable.find(state);
    if (it != _titleLabelDispatchTable.end() && it->second)
        return it->second;
    it = _titleLabelDispatchTable.find(kNormal);
    return it != _titleLabelDispatchTable.end() ? it->second : nullptr;
}

bool ControlButton::takePart(Node* part, int localZOrder)
{
    // A part that is already a child is not added again, so one node can be set for several
    // states.
    if (part->getParent() != this)
        addChild(part, localZOrder);
    // Kept only if taken: a part with another parent, or one that holds this
    // button, is refused (and an enter handler may take it away again).
    if (part->getParent() == this)
        return true;
    log("ControlButton: a part the button cannot take as its child is refused");
    return false;
}

void ControlButton::setTitleLabelForState(Node* label, int state)
{
    if (!label)
        return;
    const KeepAlive keep(this); // the enter and exit handlers run scripts
    if (!takePart(label, 1))
        return;
    // Retained before the old entry is released, so that setting the same node again cannot
    // destroy it in between.
    label->retain();
    auto it = _titleLabelDispatchTable.find(state);
    if (it != _titleLabelDispatchTable.end()) {
        Node* previous = it->second;
        // The entry leaves the table before removeChild runs exit handlers, so a script called
        // from there does not find the outgoing node under this state.
        _titleLabelDispatchTable.erase(it);
        if (previous) {
            if (previous != label)
                removeChild(previous, true);
            previous->release();
        }
    }
    _titleLabelDispatchTable[state] = label;
    // Hidden by default; the layout shows it when its state is the current one.
    label->setVisible(false);
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    if (getState() == state)
        needsLayout();
}

Label* ControlButton::labelForState(int state)
{
    // Gives null when the title node is some other kind of node. The font getters then return an
    // empty name or 0, and the size setter does nothing.
    return dynamic_cast<Label*>(getTitleLabelForState(state));
}

void ControlButton::setTitleTTFForState(const std::string& fontName, int state)
{
    // A new label at size 12 replaces the old one, so set the font first and the size afterwards.
    setTitleLabelForState(Label::createWithSystemFont(getTitleForState(state), fontName, 12), state);
}

const std::string& ControlButton::getTitleTTFForState(int state)
{
    Label* label = labelForState(state);
    return label ? label->getSystemFontName() : kEmpty;
}

void ControlButton::setTitleTTFSizeForState(float size, int state)
{
    // The lookup falls back, so for a state without a label of its own this resizes the NORMAL
    // label.
    if (Label* label = labelForState(state))
        label->setSystemFontSize(size);
}

float ControlButton::getTitleTTFSizeForState(int state)
{
    Label* label = labelForState(state);
    return label ? label->getSystemFontSize() : 0.0f;
}

void ControlButton::setTitleBMFontForState(const std::string& fntFile, int state)
{
    setTitleLabelForState(Label::createWithBMFont(fntFile, getTitleForState(state), TextHAlignment::ALIGN_LEFT), state);
}

const std::string& ControlButton::getTitleBMFontForState(int state)
{
    Label* label = labelForState(state);
    return label ? label->getBMFontFilePath() : kEmpty;
}

ui::Scale9Sprite* ControlButton::getBackgroundSpriteForState(int state)
{
    auto it = _backgroundSpriteDispatchTable.find(state);
    if (it != _backgroundSpriteDispatchTable.end() && it->second)
        return it->second;
    it = _backgroundSpriteDispatchTable.find(kNormal);
    return it != _backgroundSpriteDispatchTable.end() ? it->second : nullptr;
}

void ControlButton::setBackgroundSpriteForState(ui::Scale9Sprite* sprite, int state)
{
    if (!sprite)
        return;
    const KeepAlive keep(this); // the enter and exit handlers run scripts
    const Size preferred = _preferredSize;
    // The sprite keeps its own z-order while titles are added at 1, so a sprite at 0 is drawn
    // behind the title.
    if (!takePart(sprite, sprite->getLocalZOrder()))
        return;
    sprite->retain();
    auto it = _backgroundSpriteDispatchTable.find(state);
    if (it != _backgroundSpriteDispatchTable.end()) {
        ui::Scale9Sprite* previous = it->second;
        _backgroundSpriteDispatchTable.erase(it);
        if (previous) {
            if (previous != sprite)
                removeChild(previous, true);
            previous->release();
        }
    }
    _backgroundSpriteDispatchTable[state] = sprite;
    sprite->setVisible(false);
    sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    // With a preferred size of 100 by 40 the sprite is set to 101 by 41 and then to 100 by 40.
    // With none, it keeps the size it came with.
    if (preferred.width != 0 || preferred.height != 0) {
        // Two different sizes make the sprite rebuild its slices.
        sprite->setPreferredSize(Size(preferred.width + 1, preferred.height + 1));
        sprite->setPreferredSize(preferred);
    }
    if (getState() == state)
        needsLayout();
}

void ControlButton::setBackgroundSpriteFrameForState(SpriteFrame* spriteFrame, int state)
{
    setBackgroundSpriteForState(ui::Scale9Sprite::createWithSpriteFrame(spriteFrame), state);
}

void ControlButton::needsLayout()
{
    if (!_parentInited)
        return;
    // The outgoing parts stay children after a change of state, so they must be hidden before the
    // fields move on to other nodes.
    if (_titleLabel)
        _titleLabel->setVisible(false);
    if (_backgroundSprite)
        _backgroundSprite->setVisible(false);
    setLabelAnchorPoint(_labelAnchorPoint);

    _currentTitle = getTitleForState(_state);
    _currentTitleColor = getTitleColorForState(_state);
    setTitleLabel(getTitleLabelForState(_state));
    // Taken from the size before this layout, which is good enough for measuring: both parts get
    // the same point, and only the size of their union is used. They are placed again once the new
    // size is known.
    const Vec2 centre(getContentSize().width / 2, getContentSize().height / 2);
    if (_titleLabel) {
        auto* text = dynamic_cast<LabelProtocol*>(_titleLabel);
        // With an empty title the label keeps the text it already has.
        if (text && !_currentTitle.empty())
            text->setString(_currentTitle);
        _titleLabel->setColor(_currentTitleColor);
        _titleLabel->setPosition(centre);
    }
    setBackgroundSprite(getBackgroundSpriteForState(_state));
    if (_backgroundSprite)
        _backgroundSprite->setPosition(centre);

    // Measured after the text is set, because the background's size may depend on it.
    const Size titleSize = _titleLabel ? _titleLabel->getBoundingBox().size : Size::ZERO;
    if (_backgroundSprite) {
        if (_doesAdjustBackgroundImage) {
            // The margins count on both sides: a title of 80 by 20 with margins 8 and 2 gives a
            // background of 96 by 24.
            _backgroundSprite->setContentSize(Size(titleSize.width + static_cast<float>(_marginH) * 2,
                                                   titleSize.height + static_cast<float>(_marginV) * 2));
        } else {
            // A dimension of zero or less is taken from the title: a preferred size of 120 by 0
            // with a title of 80 by 20 gives 120 by 20.
            Size size = _backgroundSprite->getPreferredSize();
            if (size.width <= 0)
                size.width = titleSize.width;
            if (size.height <= 0)
                size.height = titleSize.height;
            _backgroundSprite->setContentSize(size);
        }
    }
    // The boxes are read only now, since the background has just been resized. With both parts
    // centred on one point, a title of 80 by 20 and a background of 96 by 24 make a button of 96
    // by 24.
    const Rect titleBox = _titleLabel ? _titleLabel->getBoundingBox() : Rect::ZERO;
    const Rect backgroundBox = _backgroundSprite ? _backgroundSprite->getBoundingBox() : Rect::ZERO;
    const Rect box = ControlHelpers::unionRect(titleBox, backgroundBox);
    setContentSize(box.size);

    const Vec2 newCentre(getContentSize().width / 2, getContentSize().height / 2);
    if (_titleLabel) {
        _titleLabel->setPosition(newCentre);
        _titleLabel->setVisible(true);
    }
    if (_backgroundSprite) {
        _backgroundSprite->setPosition(newCentre);
        _backgroundSprite->setVisible(true);
    }
}

bool ControlButton::onTouchBegan(Touch* touch, Event*)
{
    const KeepAlive keep(this); // the highlight and the handlers may drop it
    // The button's own visibility is tested separately because hasVisibleParents() looks only at
    // its ancestors.
    if (!isTouchInside(touch) || !isEnabled() || !isVisible() || !hasVisibleParents())
        return false;
    // Set before the handlers run; onTouchMoved reports drags only while it is true.
    _isPushed = true;
    setHighlighted(true);
    sendActionsForControlEvents(static_cast<int>(EventType::TOUCH_DOWN));
    return true;
}

void ControlButton::onTouchMoved(Touch* touch, Event*)
{
    const KeepAlive keep(this); // the highlight and the handlers may drop it
    // A handler may disable or select the button in the middle of a drag. The highlight is then
    // dropped and no drag event is sent.
    if (!isEnabled() || !_isPushed || isSelected()) {
        if (isHighlighted())
            setHighlighted(false);
        return;
    }
    const bool inside = isTouchInside(touch);
    // The highlight flag remembers whether the last move was inside. Leaving a pressed button
    // sends DRAG_EXIT, moving on outside DRAG_OUTSIDE, coming back DRAG_ENTER, and further moves
    // inside DRAG_INSIDE.
    if (inside && isHighlighted()) {
        sendActionsForControlEvents(static_cast<int>(EventType::DRAG_INSIDE));
    } else if (inside) {
        setHighlighted(true);
        sendActionsForControlEvents(static_cast<int>(EventType::DRAG_ENTER));
    } else if (isHighlighted()) {
        setHighlighted(false);
        sendActionsForControlEvents(static_cast<int>(EventType::DRAG_EXIT));
    } else {
        sendActionsForControlEvents(static_cast<int>(EventType::DRAG_OUTSIDE));
    }
}

void ControlButton::onTouchEnded(Touch* touch, Event*)
{
    const KeepAlive keep(this); // the highlight and the handlers may drop it
    // Push and highlight are cleared before the event goes out, so handlers see a released button.
    // The inside test also comes after that, and so uses the box of the new layout.
    _isPushed = false;
    setHighlighted(false);
    sendActionsForControlEvents(
        static_cast<int>(isTouchInside(touch) ? EventType::TOUCH_UP_INSIDE : EventType::TOUCH_UP_OUTSIDE));
}

void ControlButton::onTouchCancelled(Touch*, Event*)
{
    const KeepAlive keep(this); // the highlight and the handlers may drop it
    // Same clean-up as a normal end, but the touch's position does not matter: the one event sent
    // is TOUCH_CANCEL.
    _isPushed = false;
    setHighlighted(false);
    sendActionsForControlEvents(static_cast<int>(EventType::TOUCH_CANCEL));
}

void ControlButton::setOpacity(std::uint8_t opacity)
{
    Control::setOpacity(opacity);
    // Goes through the tables, not just the parts on display, so a part hidden now has the right
    // opacity when its state comes up. Entries can be used unchecked because the setters refuse
    // null nodes.
    for (auto& entry : _backgroundSpriteDispatchTable)
        entry.second->setOpacity(opacity);
    for (auto& entry : _titleLabelDispatchTable)
        entry.second->setOpacity(opacity);
}

void ControlButton::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    Control::updateDisplayedOpacity(parentOpacity);
    // Hidden parts are updated as well, and receive the value passed in by the parent.
    for (auto& entry : _backgroundSpriteDispatchTable)
        entry.second->updateDisplayedOpacity(parentOpacity);
    for (auto& entry : _titleLabelDispatchTable)
        entry.second->updateDisplayedOpacity(parentOpacity);
}

void ControlButton::setColor(const Color3B& color)
{
    Control::setColor(color);
    for (auto& entry : _backgroundSpriteDispatchTable)
        entry.second->setColor(color);
    // A title keeps this colour only until the next layout, which paints it from the title colour
    // table; background sprites are not repainted there.
    for (auto& entry : _titleLabelDispatchTable)
        entry.second->setColor(color);
}

void ControlButton::updateDisplayedColor(const Color3B& parentColor)
{
    Control::updateDisplayedColor(parentColor);
    for (auto& entry : _backgroundSpriteDispatchTable)
        entry.second->updateDisplayedColor(parentColor);
    for (auto& entry : _titleLabelDispatchTable)
        entry.second->updateDisplayedColor(parentColor);
}

} // namespace ge::extension
