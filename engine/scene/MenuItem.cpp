/*
 * Implements the menu entries, from the plain item up to the toggle. The create functions end in
 * createNode with an init step, and those steps reach initWithCallback, which sets the flags that
 * later calls test. After that, selected and unselected change how an item looks, while activate
 * runs the callback and then tells Lua. Labels, images and the shown sub-item are children that
 * scripts can take away, so the removal overrides and a weak handle keep the stored pointers from
 * outliving them. Adding or removing a child can run scripts too, which is why those paths hold a
 * KeepAlive on the item.
 */
#include "engine/scene/MenuItem.h"

#include <cstdio>

#include "engine/actions/ActionTransform.h"
#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/LabelProtocol.h"
#include "engine/scene/Sprite.h"

namespace ge {

// ---------------------------------------------------------------- MenuItem

MenuItem* MenuItem::create()
{
    return create(MenuCallback());
}

MenuItem* MenuItem::create(const MenuCallback& callback)
{
    return createNode<MenuItem>([&](MenuItem* item) { return item->initWithCallback(callback); });
}

bool MenuItem::initWithCallback(const MenuCallback& callback)
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    _enabled = true;
    _selected = false;
    return true;
}

// Scale and rotation play no part, so a label item zoomed to 1.2 keeps the same rectangle. With
// position (100, 50), size 40 x 20 and the centred anchor, the result starts at (80, 40) and is 40
// x 20.
Rect MenuItem::rect() const
{
    return Rect(_position.x - _contentSize.width * _anchorPoint.x, _position.y - _contentSize.height * _anchorPoint.y,
                _contentSize.width, _contentSize.height);
}

std::string MenuItem::getDescription() const
{
    // The fixed text takes 19 characters and the longest int 11, so with the terminator 31 of the
    // 48 bytes are used at most.
    char text[48];
    std::snprintf(text, sizeof text, "<MenuItem | tag = %d>", _tag);
    return text;
}

void MenuItem::activate()
{
    // A disabled item runs neither the callback nor the script event.
    if (!_enabled)
        return;
    // The callback may remove or release this item: keep it alive until done.
    const KeepAlive keep(this);
    // Calling an empty std::function throws, and items made without a callback hold an empty one.
    if (_callback)
        _callback(this);
    if (_scriptType == kScriptEngineLua) {
        // The event and its data live on the stack, so a receiver must not hold on to their
        // addresses after sendEvent returns.
        ObjectScriptData data{this, nullptr};
        ScriptEvent event{kMenuClickedEvent, &data};
        ScriptEngineRegistry::getInstance()->sendEvent(&event);
    }
}

// ---------------------------------------------------------------- MenuItemLabel

MenuItemLabel* MenuItemLabel::create(Node* label)
{
    return create(label, MenuCallback());
}

MenuItemLabel* MenuItemLabel::create(Node* label, const MenuCallback& callback)
{
    return createNode<MenuItemLabel>([&](MenuItemLabel* item) { return item->initWithLabel(label, callback); });
}

// Returns true even when the label is null or refused, so an item can exist without a label and
// the other methods have to allow for that.
bool MenuItemLabel::initWithLabel(Node* label, const MenuCallback& callback)
{
    initWithCallback(callback);
    _originalScale = 1.0f;
    _colorBackup = Color3B(255, 255, 255);
    _disabledColor = Color3B(126, 126, 126);
    setLabel(label);
    // Cascading lets the colour that setEnabled puts on the item reach the label.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

// The new label is added before the old one is removed, so a refusal leaves the old label and the
// item's size as they were. Null just removes the current label, and the content size stays.
void MenuItemLabel::setLabel(Node* label)
{
    if (label == _label)
        return;
    const KeepAlive keep(this); // the enter and exit handlers run scripts
    if (label) {
        addChild(label);
        // Kept only if taken: a label with a parent, or one that holds this
        // item, is refused (and an enter handler may take it away again).
        if (label->getParent() != this) {
            log("MenuItemLabel::setLabel: a label this item cannot take as its child is refused");
            return;
        }
        // Anchored at its lower left corner, a label at (0, 0) covers exactly the content box that
        // the item takes from it.
        label->setAnchorPoint(Vec2(0, 0));
        setContentSize(label->getContentSize());
    }
    if (_label)
        removeChild(_label, true);
    _label = label;
}

void MenuItemLabel::doRemoveChild(Node* child, bool cleanup)
{
    // Forgotten before the base removes it, since the removal may free the label and run scripts
    // that ask for it.
    if (child == _label)
        _label = nullptr;
    MenuItem::doRemoveChild(child, cleanup);
}

void MenuItemLabel::doRemoveAllChildren(bool cleanup)
{
    _label = nullptr;
    MenuItem::doRemoveAllChildren(cleanup);
}

void MenuItemLabel::setString(const std::string& text)
{
    // The cast gives null both for a missing label and for one without a text interface, so one
    // test covers both.
    if (auto* textLabel = dynamic_cast<LabelProtocol*>(_label)) {
        textLabel->setString(text);
        // New text changes the label's size, and rect() would go on reporting the old one without
        // this.
        setContentSize(_label->getContentSize());
    }
}

std::string MenuItemLabel::getString() const
{
    const auto* textLabel = dynamic_cast<const LabelProtocol*>(_label);
    return textLabel ? textLabel->getString() : std::string();
}

// Stopping an action may free it, and an action (a follow) may hold the
// last reference to this item: it is kept alive across every stop below.
void MenuItemLabel::activate()
{
    if (!_enabled)
        return;
    const KeepAlive keep(this);
    stopAllActions();
    // Stopping a zoom leaves the scale wherever it had got to, so the resting scale is put back
    // before the callback runs.
    setScale(_originalScale);
    MenuItem::activate();
}

// The resting scale is read only while no zoom is running. Say it is 1.0 and the item is selected
// again while shrinking through 1.1: the running zoom is found, 1.0 is kept and the target is 1.2.
// Reading the scale at that moment would give a target of 1.32, and the item would grow with quick
// repeated touches.
void MenuItemLabel::selected()
{
    if (!_enabled)
        return;
    const KeepAlive keep(this);
    MenuItem::selected();
    // A selection that interrupts a running zoom keeps the resting scale
    // remembered before the first one.
    if (Action* zoom = getActionByTag(kZoomActionTag))
        stopAction(zoom);
    else
        _originalScale = getScale();
    Action* zoomIn = ScaleTo::create(0.1f, _originalScale * 1.2f);
    zoomIn->setTag(kZoomActionTag);
    runAction(zoomIn);
}

void MenuItemLabel::unselected()
{
    if (!_enabled)
        return;
    const KeepAlive keep(this);
    MenuItem::unselected();
    // The zoom in may still be running, and two scale actions at once would both write the scale.
    stopActionByTag(kZoomActionTag);
    Action* zoomOut = ScaleTo::create(0.1f, _originalScale);
    // The zoom out carries the same tag, so a selection during it counts as an interruption.
    zoomOut->setTag(kZoomActionTag);
    runAction(zoomOut);
}

// The backup is taken only on a real change of state. If a second disable got through, it would
// save the grey (126, 126, 126) as the colour to restore, and enabling would leave the item grey.
void MenuItemLabel::setEnabled(bool enabled)
{
    if (enabled != _enabled) {
        if (enabled) {
            setColor(_colorBackup);
        } else {
            _colorBackup = getColor();
            setColor(_disabledColor);
        }
    }
    // Comes last because the test above compares against the old _enabled.
    MenuItem::setEnabled(enabled);
}

// ---------------------------------------------------------------- MenuItemFont

namespace {

// The default for items made from now on; existing items keep the size they copied.
int s_fontSize = 32;
std::string& defaultFontName()
{
    // Built on first use, so the name is ready even for a call made during static initialisation
    // elsewhere.
    static std::string name = "Marker Felt";
    return name;
}
MenuItemFont::LabelFactory& labelFactory()
{
    static MenuItemFont::LabelFactory factory;
    return factory;
}

} // namespace

// Storing an empty function uninstalls the factory: later creations fail and remakeLabel does
// nothing.
void MenuItemFont::setLabelFactory(const LabelFactory& factory)
{
    labelFactory() = factory;
}

void MenuItemFont::setFontSize(int size)
{
    s_fontSize = size;
}

int MenuItemFont::getFontSize()
{
    return s_fontSize;
}

void MenuItemFont::setFontName(const std::string& name)
{
    defaultFontName() = name;
}

const std::string& MenuItemFont::getFontName()
{
    return defaultFontName();
}

MenuItemFont* MenuItemFont::create(const std::string& text)
{
    return create(text, MenuCallback());
}

MenuItemFont* MenuItemFont::create(const std::string& text, const MenuCallback& callback)
{
    return createNode<MenuItemFont>([&](MenuItemFont* item) { return item->initWithString(text, callback); });
}

bool MenuItemFont::initWithString(const std::string& text, const MenuCallback& callback)
{
    // The defaults are copied into the item, so a later setFontName or setFontSize does not touch
    // it.
    _fontName = defaultFontName();
    _fontSize = s_fontSize;
    // No factory and a factory that returns null end the same way, with a log line and a failed
    // init.
    Node* label = labelFactory() ? labelFactory()(text, _fontName, static_cast<float>(_fontSize)) : nullptr;
    if (!label) {
        log("MenuItemFont: no label could be made for \"%s\" (is a font label kind installed?)", text.c_str());
        return false;
    }
    return initWithLabel(label, callback);
}

// Needs the old label still in place, because the text is read back from it before setLabel
// replaces it. If no new label can be made the old one stays, while the changed font name or size
// is kept for the next remake.
void MenuItemFont::remakeLabel()
{
    if (!labelFactory())
        return;
    if (Node* label = labelFactory()(getString(), _fontName, static_cast<float>(_fontSize))) {
        setLabel(label);
        setContentSize(label->getContentSize());
    }
}

void MenuItemFont::setFontSizeObj(int size)
{
    // Stored first, since remakeLabel reads the font from the fields.
    _fontSize = size;
    remakeLabel();
}

void MenuItemFont::setFontNameObj(const std::string& name)
{
    _fontName = name;
    remakeLabel();
}

// ---------------------------------------------------------------- MenuItemAtlasFont

namespace {

MenuItemAtlasFont::LabelFactory& atlasLabelFactory()
{
    static MenuItemAtlasFont::LabelFactory factory;
    return factory;
}

} // namespace

void MenuItemAtlasFont::setLabelFactory(const LabelFactory& factory)
{
    atlasLabelFactory() = factory;
}

MenuItemAtlasFont* MenuItemAtlasFont::create(const std::string& text, const std::string& charMapFile, int itemWidth,
                                             int itemHeight, char startCharMap, const MenuCallback& callback)
{
    return createNode<MenuItemAtlasFont>([&](MenuItemAtlasFont* item) {
        return item->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap, callback);
    });
}

bool MenuItemAtlasFont::initWithString(const std::string& text, const std::string& charMapFile, int itemWidth,
                                       int itemHeight, char startCharMap, const MenuCallback& callback)
{
    Node* label =
        atlasLabelFactory() ? atlasLabelFactory()(text, charMapFile, itemWidth, itemHeight, startCharMap) : nullptr;
    // Without a label the init fails here, before any of the item's own state is set.
    if (!label) {
        log("MenuItemAtlasFont: no label could be made from \"%s\"", charMapFile.c_str());
        return false;
    }
    return initWithLabel(label, callback);
}

// ---------------------------------------------------------------- MenuItemSprite

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled)
{
    return create(normal, selected, disabled, MenuCallback());
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, const MenuCallback& callback)
{
    return createNode<MenuItemSprite>(
        [&](MenuItemSprite* item) { return item->initWithNormalSprite(normal, selected, disabled, callback); });
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const MenuCallback& callback)
{
    // Must come before the images: _enabled starts out false, and updateImagesVisibility, run by
    // each setter, would otherwise show the disabled image.
    initWithCallback(callback);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    if (_normalImage)
        setContentSize(_normalImage->getContentSize());
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

// Works on whichever of the three pointers the caller passes as slot. The new image goes in before
// the old one comes out, so a refusal leaves the slot unchanged; null only empties it. The slot is
// assigned last because doRemoveChild clears it when the old image goes.
void MenuItemSprite::replaceImage(Node*& slot, Node* image)
{
    if (image) {
        addChild(image);
        // Kept only if taken, as for a label.
        if (image->getParent() != this) {
            log("MenuItemSprite: an image this item cannot take as its child is refused");
            return;
        }
        image->setAnchorPoint(Vec2(0, 0));
    }
    if (slot)
        removeChild(slot, true);
    slot = image;
}

void MenuItemSprite::setNormalImage(Node* image)
{
    // Null over an empty slot also ends here, so building an item without a normal image logs
    // nothing.
    if (image == _normalImage)
        return;
    if (!image && _normalImage) {
        log("MenuItemSprite: the normal image cannot be removed, only replaced");
        return;
    }
    const KeepAlive keep(this); // the enter and exit handlers run scripts
    // The item's size follows the normal image alone; the selected and disabled images do not
    // change it.
    replaceImage(_normalImage, image);
    if (_normalImage)
        setContentSize(_normalImage->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    if (image == _selectedImage)
        return;
    const KeepAlive keep(this); // the enter and exit handlers run scripts
    replaceImage(_selectedImage, image);
    updateImagesVisibility();
}

void MenuItemSprite::doRemoveChild(Node* child, bool cleanup)
{
    // Goes through all three slots instead of stopping at a match, so a node recorded in two of
    // them is forgotten in both.
    for (Node** slot : {&_normalImage, &_selectedImage, &_disabledImage})
        if (*slot == child)
            *slot = nullptr;
    MenuItem::doRemoveChild(child, cleanup);
}

void MenuItemSprite::doRemoveAllChildren(bool cleanup)
{
    // Cleared first, as the base may free the images while it removes them.
    _normalImage = _selectedImage = _disabledImage = nullptr;
    MenuItem::doRemoveAllChildren(cleanup);
}

void MenuItemSprite::setDisabledImage(Node* image)
{
    if (image == _disabledImage)
        return;
    const KeepAlive keep(this); // the enter and exit handlers run scripts
    replaceImage(_disabledImage, image);
    updateImagesVisibility();
}

// The selected state is recorded even without a normal image; only the change of pictures is
// skipped. Without a selected image the normal one stays visible, so the item does not go blank
// while pressed.
void MenuItemSprite::selected()
{
    MenuItem::selected();
    if (!_normalImage)
        return;
    if (_disabledImage)
        _disabledImage->setVisible(false);
    if (_selectedImage) {
        _normalImage->setVisible(false);
        _selectedImage->setVisible(true);
    } else {
        _normalImage->setVisible(true);
    }
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    if (!_normalImage)
        return;
    _normalImage->setVisible(true);
    if (_selectedImage)
        _selectedImage->setVisible(false);
    if (_disabledImage)
        _disabledImage->setVisible(false);
}

void MenuItemSprite::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    // Has to precede the update, which reads _enabled.
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// Puts the item in its resting look and hides the selected image, which only selected() brings up.
// Enabled shows the normal image; disabled shows the disabled image if there is one, and otherwise
// the normal image stays so that something is visible.
void MenuItemSprite::updateImagesVisibility()
{
    auto show = [](Node* image, bool visible) {
        if (image)
            image->setVisible(visible);
    };
    const bool disabledShown = !_enabled && _disabledImage;
    show(_normalImage, !disabledShown);
    show(_selectedImage, false);
    show(_disabledImage, disabledShown);
}

// ---------------------------------------------------------------- MenuItemImage

MenuItemImage* MenuItemImage::create()
{
    return createNode<MenuItemImage>([](MenuItemImage* item) { return item->init(); });
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage)
{
    return create(normalImage, selectedImage, "", MenuCallback());
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const std::string& disabledImage)
{
    return create(normalImage, selectedImage, disabledImage, MenuCallback());
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const MenuCallback& callback)
{
    return create(normalImage, selectedImage, "", callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const std::string& disabledImage, const MenuCallback& callback)
{
    return createNode<MenuItemImage>([&](MenuItemImage* item) {
        return item->initWithNormalImage(normalImage, selectedImage, disabledImage, callback);
    });
}

// Empty names make no sprites, so the result is a valid item without images, to be filled in later
// through the sprite frame setters.
bool MenuItemImage::init()
{
    return initWithNormalImage("", "", "", MenuCallback());
}

bool MenuItemImage::initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                                        const std::string& disabledImage, const MenuCallback& callback)
{
    // An empty name means no image, which is how the shorter create calls leave out the disabled
    // one.
    auto sprite = [](const std::string& file) -> Node* { return file.empty() ? nullptr : Sprite::create(file); };
    return initWithNormalSprite(sprite(normalImage), sprite(selectedImage), sprite(disabledImage), callback);
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame)
{
    // A new sprite is made for each call, so setting the same frame twice still replaces the
    // image.
    setNormalImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame)
{
    setSelectedImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame)
{
    setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

// ---------------------------------------------------------------- MenuItemToggle

namespace {

// Scripts choose the sub-items: one may be the toggle itself or hold it, or
// toggles may be chained deeper than the stack. A call passed down to one
// stops at the depth guard instead, and keeps the sub-item alive through the
// scripts it runs.
template <typename Call>
void passDown(MenuItem* item, const Call& call)
{
    const DepthGuard depth("MenuItemToggle sub-items");
    if (!depth)
        return;
    const KeepAlive keep(item);
    call(item);
}

} // namespace

MenuItemToggle* MenuItemToggle::create()
{
    // Null is ignored by addSubItem, which leaves a toggle with an empty list and nothing shown.
    return create(nullptr);
}

MenuItemToggle* MenuItemToggle::create(MenuItem* item)
{
    return createNode<MenuItemToggle>([&](MenuItemToggle* toggle) { return toggle->initWithItem(item); });
}

MenuItemToggle* MenuItemToggle::createWithCallback(const MenuCallback& callback, const Vector<MenuItem*>& items)
{
    return createNode<MenuItemToggle>([&](MenuItemToggle* toggle) {
        toggle->initWithCallback(callback);
        toggle->setSubItems(items);
        // The index starts at 0, so setSelectedIndex(0) would return early as unchanged and show
        // nothing. An index no list reaches forces the first sub-item in.
        toggle->_selectedIndex = ~0u;
        toggle->setSelectedIndex(0);
        toggle->setCascadeColorEnabled(true);
        toggle->setCascadeOpacityEnabled(true);
        return true;
    });
}

bool MenuItemToggle::initWithItem(MenuItem* item)
{
    initWithCallback(MenuCallback());
    addSubItem(item);
    // Makes the next call count as a change, as in createWithCallback.
    _selectedIndex = ~0u;
    setSelectedIndex(0);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

// Only lists the item. It becomes a child of the toggle when setSelectedIndex shows it.
void MenuItemToggle::addSubItem(MenuItem* item)
{
    if (item && mayHold(item, "MenuItemToggle::addSubItem"))
        _subItems.pushBack(item);
}

void MenuItemToggle::setSubItems(const Vector<MenuItem*>& items)
{
    _subItems.clear();
    for (MenuItem* item : items)
        addSubItem(item);
}

// The hidden sub-items are not children, so the base count misses them and they are measured
// through the list.
int MenuItemToggle::tallestPart(const Node* node) const
{
    int tallest = MenuItem::tallestPart(node);
    for (const MenuItem* item : _subItems)
        tallest = taller(tallest, item->treeHeight(node));
    return tallest;
}

// Looks the item up by index in the list, so it also returns null while the index is still ~0u.
MenuItem* MenuItemToggle::getSelectedItem() const
{
    return _selectedIndex < _subItems.size() ? _subItems.at(_selectedIndex) : nullptr;
}

void MenuItemToggle::setSelectedIndex(unsigned int index)
{
    // An empty list is passed over silently; only a bad index into a filled list is logged.
    if (index == _selectedIndex || _subItems.empty())
        return;
    if (index >= _subItems.size()) {
        log("MenuItemToggle: no sub-item at index %u (%u sub-items)", index, static_cast<unsigned>(_subItems.size()));
        return;
    }
    // Recorded before the exit below, so a script run by it already reads the new index.
    _selectedIndex = index;
    // The shown item's exit calls scripts, which may drop the toggle or
    // change its list.
    KeepAlive alive(this);
    if (MenuItem* shown = _selectedItem)
        shown->removeFromParentAndCleanup(false);
    // Checked a second time because those scripts may have shortened the list since the first
    // check.
    if (index >= _subItems.size())
        return;
    MenuItem* item = _subItems.at(index);
    _selectedItem = item;
    addChild(item);
    // The toggle takes the sub-item's size and places it in the middle: a 40 x 20 item goes to
    // (20, 10), which fills the toggle exactly given the centred anchor from initWithCallback.
    const Size s = item->getContentSize();
    setContentSize(s);
    item->setPosition(s.width / 2, s.height / 2);
}

// Moves to the next sub-item before the callback runs, so the callback sees the new choice. Only
// the toggle's own callback is run, not that of the sub-item.
void MenuItemToggle::activate()
{
    if (!_enabled)
        return;
    // The shown item's exit runs scripts, which may drop the toggle.
    const KeepAlive keep(this);
    // Wraps at the end: with three sub-items, index 2 gives (2 + 1) % 3 = 0. The test for an empty
    // list prevents a modulo by zero.
    if (!_subItems.empty())
        setSelectedIndex(static_cast<unsigned>((static_cast<std::size_t>(_selectedIndex) + 1) % _subItems.size()));
    MenuItem::activate();
}

void MenuItemToggle::selected()
{
    MenuItem::selected();
    // Lets the shown sub-item give its own feedback, such as the zoom of a label item.
    if (MenuItem* item = getSelectedItem())
        passDown(item, [](MenuItem* shown) { shown->selected(); });
}

void MenuItemToggle::unselected()
{
    MenuItem::unselected();
    if (MenuItem* item = getSelectedItem())
        passDown(item, [](MenuItem* shown) { shown->unselected(); });
}

void MenuItemToggle::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    // Set before the sub-items are told, so a chain that leads back to this toggle finds the state
    // unchanged and stops. Hidden sub-items are told as well, so one shown later already has the
    // right state.
    MenuItem::setEnabled(enabled);
    // The scripts a sub-item runs may change the list.
    const Vector<MenuItem*> items = _subItems;
    for (MenuItem* item : items)
        passDown(item, [enabled](MenuItem* sub) { sub->setEnabled(enabled); });
}

void MenuItemToggle::doCleanup()
{
    // A sub-item may be the toggle or hold it, and scripts called by the
    // cleanups may change the list or drop the toggle.
    if (_cleaningUp)
        return;
    KeepAlive alive(this);
    _cleaningUp = true;
    // Hidden sub-items are not children and Node::doCleanup would not reach them, so the whole
    // list is cleaned here, from a copy that stays fixed if scripts edit the original.
    const Vector<MenuItem*> items = _subItems;
    for (MenuItem* item : items)
        item->cleanup();
    Node::doCleanup();
    // Written while the KeepAlive still holds the toggle; if a script dropped it, this would
    // otherwise touch freed memory.
    _cleaningUp = false;
}

} // namespace ge
