/*
 * Builds check boxes and turns a finished touch into a new selection state and its reports. A
 * release flips the state, lets the base class do its own handling, then tells the typed listener
 * and after it the integer-coded callback. For cloning, it supplies an empty box and copies both
 * callbacks from the model.
 */
#include "engine/widgets/CheckBox.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"

namespace ge {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_checkBoxType("CheckBox", &CheckBox::createInstance);

} // namespace

CheckBox* CheckBox::create()
{
    return initAndAutorelease(new (std::nothrow) CheckBox(), [](CheckBox* c) { return c->init(); });
}

CheckBox* CheckBox::create(const std::string& backGround, const std::string& backGroundSelected,
                           const std::string& cross, const std::string& backGroundDisabled,
                           const std::string& frontCrossDisabled, TextureResType texType)
{
    return initAndAutorelease(new (std::nothrow) CheckBox(), [&](CheckBox* c) {
        return c->init(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType);
    });
}

CheckBox* CheckBox::create(const std::string& backGround, const std::string& cross, TextureResType texType)
{
    return create(backGround, "", cross, "", "", texType);
}

Ref* CheckBox::createInstance()
{
    return create();
}

void CheckBox::onTouchEnded(Touch* touch, Event* event)
{
    // The release handlers may drop the last reference to this box.
    const KeepAlive keep(this);
    // Flipped before the base handler, so whatever that handler runs already sees the new state.
    // The report below reads the state again, so a change made in between is what gets told.
    setSelected(!isSelected());
    AbstractCheckButton::onTouchEnded(touch, event);
    fireSelectChanged(isSelected());
}

void CheckBox::fireSelectChanged(bool selected)
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    const EventType type = selected ? EventType::SELECTED : EventType::UNSELECTED;
    if (_checkBoxEventCallback) {
        const CheckBoxCallback callback = _checkBoxEventCallback; // it may replace itself
        callback(this, type);
    }
    if (_ccEventCallback) {
        const StudioEventCallback callback = _ccEventCallback;
        // Receives the enum's number: 0 for selected, 1 for unselected.
        callback(this, static_cast<int>(type));
    }
}

Widget* CheckBox::createCloneInstance()
{
    return create();
}

void CheckBox::copyOwnProperties(Widget* widget)
{
    AbstractCheckButton::copyOwnProperties(widget);
    // A model of another type leaves both callbacks as they are.
    if (auto* model = dynamic_cast<CheckBox*>(widget)) {
        _checkBoxEventCallback = model->_checkBoxEventCallback;
        _ccEventCallback = model->_ccEventCallback;
    }
}

} // namespace ui
} // namespace ge
