/*
 * Carries out selection for radio buttons and for the groups that make them exclusive. A button
 * reporting itself selected runs its own callbacks first and then tells its group, which unselects
 * the former choice and runs the group's callbacks. Callbacks may drop or change these objects, so
 * the code keeps them alive, calls copies of the stored functions and looks at the state again
 * afterwards. The group's list holds the buttons, while a button only points back at its group,
 * and the group clears that pointer on removal or destruction.
 */
#include "engine/widgets/RadioButton.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"

namespace ge {
namespace ui {

namespace {

// A static object, so the name and the creating function are handed over during static
// initialisation, before a button is asked for by name.
const ObjectFactory::TypeEntry s_radioButtonType("RadioButton", &RadioButton::createInstance);

} // namespace

// ---------------------------------------------------------------- button

RadioButton* RadioButton::create()
{
    return initAndAutorelease(new (std::nothrow) RadioButton(), [](RadioButton* r) { return r->init(); });
}

RadioButton* RadioButton::create(const std::string& backGround, const std::string& backGroundSelected,
                                 const std::string& cross, const std::string& backGroundDisabled,
                                 const std::string& frontCrossDisabled, TextureResType texType)
{
    return initAndAutorelease(new (std::nothrow) RadioButton(), [&](RadioButton* r) {
        return r->init(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType);
    });
}

RadioButton* RadioButton::create(const std::string& backGround, const std::string& cross, TextureResType texType)
{
    return create(backGround, "", cross, "", "", texType);
}

Ref* RadioButton::createInstance()
{
    return create();
}

void RadioButton::fireReleaseEvent()
{
    fireReleaseSelecting();
}

void RadioButton::fireSelectChanged(bool selected)
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    const EventType type = selected ? EventType::SELECTED : EventType::UNSELECTED;
    if (_radioButtonEventCallback) {
        // Called through a copy, because the callback may set another listener and so replace the
        // stored function while it is still running.
        const RadioButtonCallback callback = _radioButtonEventCallback;
        callback(this, type);
    }
    if (_ccEventCallback) {
        const StudioEventCallback callback = _ccEventCallback;
        callback(this, static_cast<int>(type));
    }
    // Read after the callbacks: a group destroyed by them has cleared it.
    if (selected && _group)
        _group->onRadioButtonSelected(this);
}

Widget* RadioButton::createCloneInstance()
{
    return create();
}

void RadioButton::copyOwnProperties(Widget* widget)
{
    AbstractCheckButton::copyOwnProperties(widget);
    if (auto* model = dynamic_cast<RadioButton*>(widget)) {
        _radioButtonEventCallback = model->_radioButtonEventCallback;
        _ccEventCallback = model->_ccEventCallback;
        // The group is not taken over: the group does not list the clone, so
        // it could never clear the clone's reference when it goes.
    }
}

// ---------------------------------------------------------------- group

RadioButtonGroup* RadioButtonGroup::create()
{
    return initAndAutorelease(new (std::nothrow) RadioButtonGroup(), [](RadioButtonGroup* g) { return g->init(); });
}

RadioButtonGroup::~RadioButtonGroup()
{
    // The buttons may outlive the group, and a pointer left in them would be followed on their
    // next selection.
    for (RadioButton* button : _radioButtons)
        if (button->_group == this) // a cloned group shares buttons it does not own
            button->_group = nullptr;
}

void RadioButtonGroup::clearSelection()
{
    RadioButton* previous = _selectedRadioButton;
    if (!previous)
        return;
    _selectedRadioButton = nullptr; // before calling out: the callback may select another
    const KeepAlive keepPrevious(previous);
    previous->setSelected(false);
    previous->fireSelectChanged(false);
}

// Reached from a button's own selection and from setSelectedButton. The group's listeners run even
// when the button was already the current one; only the exchange of selections is skipped then.
void RadioButtonGroup::onRadioButtonSelected(RadioButton* radioButton)
{
    KeepAlive::untilFrameEnd(this); // the callers go on with it after a callback drops it
    if (radioButton != _selectedRadioButton) {
        // The former button is unselected, with its callbacks, before the new one is recorded, so
        // its listeners see a group without a selection.
        clearSelection();
        _selectedRadioButton = radioButton;
    }
    if (_radioButtonGroupEventCallback) {
        const RadioButtonGroupCallback callback = _radioButtonGroupEventCallback;
        // The selection is read again here instead of using the parameter, so the button and the
        // index passed on agree with each other.
        callback(_selectedRadioButton, getSelectedButtonIndex(), EventType::SELECT_CHANGED);
    }
    if (_ccEventCallback) {
        const StudioEventCallback callback = _ccEventCallback;
        callback(this, static_cast<int>(EventType::SELECT_CHANGED));
    }
}

int RadioButtonGroup::getSelectedButtonIndex() const
{
    return _selectedRadioButton ? static_cast<int>(_radioButtons.getIndex(_selectedRadioButton)) : -1;
}

RadioButton* RadioButtonGroup::getRadioButtonByIndex(int index) const
{
    if (index < 0 || index >= getNumberOfRadioButtons())
        return nullptr;
    return _radioButtons.at(static_cast<std::size_t>(index));
}

void RadioButtonGroup::setSelectedButton(int index)
{
    // An index outside the list selects nothing and reports nothing.
    if (RadioButton* button = getRadioButtonByIndex(index))
        setSelectedButton(button);
}

// The group's listeners are told whatever the call below decides. If it refuses the button, they
// are told of the selection that stands; a null selection is reported with index -1.
void RadioButtonGroup::setSelectedButton(RadioButton* radioButton)
{
    const KeepAlive keep(this);
    setSelectedButtonWithoutEvent(radioButton);
    onRadioButtonSelected(_selectedRadioButton);
}

void RadioButtonGroup::setSelectedButtonWithoutEvent(int index)
{
    if (RadioButton* button = getRadioButtonByIndex(index))
        setSelectedButtonWithoutEvent(button);
}

// No event is raised here for the new button or for the group, but the former button still reports
// UNSELECTED through clearSelection. Null unselects, and is accepted only where having no
// selection is allowed.
void RadioButtonGroup::setSelectedButtonWithoutEvent(RadioButton* radioButton)
{
    if ((!radioButton && !_allowedNoSelection) || radioButton == _selectedRadioButton)
        return;
    if (radioButton && !_radioButtons.contains(radioButton))
        return;
    const KeepAlive keep(this);
    clearSelection();
    if (radioButton && _radioButtons.contains(radioButton)) { // the unselect callback may have removed it
        // Recorded before the button changes state, so whatever looks at the group during that
        // change finds the button already current.
        _selectedRadioButton = radioButton;
        radioButton->setSelected(true);
    }
}

void RadioButtonGroup::addRadioButton(RadioButton* radioButton)
{
    if (!radioButton || _radioButtons.contains(radioButton))
        return;
    // A button has a single group pointer, so it leaves its old group before it joins this one.
    // The old group may select another button as a result.
    if (radioButton->_group && radioButton->_group != this)
        radioButton->_group->removeRadioButton(radioButton);
    radioButton->_group = this;
    _radioButtons.pushBack(radioButton);
    // Where a selection is required, the first button added becomes it, without a group event.
    if (!_allowedNoSelection && !_selectedRadioButton)
        setSelectedButtonWithoutEvent(radioButton);
}

void RadioButtonGroup::removeRadioButton(RadioButton* radioButton)
{
    if (!radioButton || !_radioButtons.contains(radioButton))
        return;
    // The list may hold the last reference to the button, and the unselect callbacks may drop the
    // group; both are still used below.
    const KeepAlive keep(this), keepButton(radioButton);
    if (radioButton->_group == this)
        radioButton->_group = nullptr;
    if (radioButton == _selectedRadioButton)
        clearSelection();
    _radioButtons.eraseObject(radioButton);
    // The literal 0 picks the int overload, so this selects the button now first in the list.
    if (!_allowedNoSelection && !_selectedRadioButton && !_radioButtons.empty())
        setSelectedButtonWithoutEvent(0);
}

void RadioButtonGroup::removeAllRadioButtons()
{
    // The list is asked again on each pass because callbacks may change it. Where a selection is
    // required, removing selected A from A, B, C selects B, which is unselected in its turn when
    // it is removed.
    while (!_radioButtons.empty())
        removeRadioButton(_radioButtons.at(0));
}

void RadioButtonGroup::setAllowedNoSelection(bool allowed)
{
    _allowedNoSelection = allowed;
    // Unlike adding and removing buttons, this choice of the first button is reported to the
    // group's listeners.
    if (!_allowedNoSelection && !_selectedRadioButton && !_radioButtons.empty())
        setSelectedButton(_radioButtons.at(0));
}

Widget* RadioButtonGroup::createCloneInstance()
{
    return create();
}

void RadioButtonGroup::copyOwnProperties(Widget* widget)
{
    auto* model = dynamic_cast<RadioButtonGroup*>(widget);
    if (!model)
        return;
    _radioButtonGroupEventCallback = model->_radioButtonGroupEventCallback;
    _ccEventCallback = model->_ccEventCallback;
    _selectedRadioButton = model->_selectedRadioButton;
    _allowedNoSelection = model->_allowedNoSelection;
    // The clone lists the model's own buttons, not copies, and the selection taken over above is
    // one of them. Their group pointers stay with the model, so a button selected by a click
    // reports there.
    _radioButtons.clear();
    _radioButtons.pushBack(model->_radioButtons);
}

} // namespace ui
} // namespace ge
