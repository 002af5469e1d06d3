/*
 * Declares the button and its group, which work as a pair through mutual friendship. The button
 * calls the group's private onRadioButtonSelected when it becomes selected, and the group sets the
 * button's back pointer and calls its protected fireSelectChanged when it unselects it. Both kinds
 * of listener are single slots: adding one replaces the one before.
 */
#pragma once
// Radio buttons select themselves on a click and never unselect on one; a
// group keeps at most one of its buttons selected.
#include <functional>
#include <string>

#include "engine/foundation/Vector.h"
#include "engine/widgets/AbstractCheckButton.h"

namespace ge {
namespace ui {

class RadioButtonGroup;

class RadioButton : public AbstractCheckButton {
public:
    // The values are also passed as plain ints to the second callback slot, so renumbering them
    // changes what its listeners receive.
    enum class EventType : std::int32_t {
        SELECTED = 0,
        UNSELECTED = 1
    };
    using RadioButtonCallback = std::function<void(RadioButton*, EventType)>;

    static RadioButton* create();
    static RadioButton* create(const std::string& backGround, const std::string& backGroundSelected,
                               const std::string& cross, const std::string& backGroundDisabled,
                               const std::string& frontCrossDisabled, TextureResType texType = TextureResType::LOCAL);
    static RadioButton* create(const std::string& backGround, const std::string& cross,
                               TextureResType texType = TextureResType::LOCAL);
    // Returns the base type so that its address can be registered as a creating function under the
    // class's name.
    static Ref* createInstance();

    std::string getDescription() const override { return "RadioButton"; }
    // An empty function removes the listener, since the slot is tested before each call.
    void addEventListener(const RadioButtonCallback& callback) { _radioButtonEventCallback = callback; }
    RadioButtonGroup* getGroup() const { return _group; }

protected:
    RadioButton() = default;

    void fireReleaseEvent() override;
    void fireSelectChanged(bool selected) override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    // Lets the group write _group and report an unselection.
    friend class RadioButtonGroup;

    RadioButtonCallback _radioButtonEventCallback;
    RadioButtonGroup* _group = nullptr; // the group clears it when it lets the button go
};

class RadioButtonGroup : public Widget {
public:
    enum class EventType : std::int32_t {
        SELECT_CHANGED = 0
    };
    using RadioButtonGroupCallback = std::function<void(RadioButton*, int, EventType)>;

    static RadioButtonGroup* create();
    ~RadioButtonGroup() override;

    std::string getDescription() const override { return "RadioButtonGroup"; }
    void addEventListener(const RadioButtonGroupCallback& callback) { _radioButtonGroupEventCallback = callback; }

    virtual int getSelectedButtonIndex() const;
    virtual void setSelectedButton(int index);
    virtual void setSelectedButton(RadioButton* radioButton);
    virtual void setSelectedButtonWithoutEvent(int index);
    virtual void setSelectedButtonWithoutEvent(RadioButton* radioButton);
    virtual void addRadioButton(RadioButton* radioButton);
    virtual void removeRadioButton(RadioButton* radioButton);
    virtual void removeAllRadioButtons();

    // The size is cast to int so that it compares with the signed indices used throughout, where
    // -1 stands for no selection.
    int getNumberOfRadioButtons() const { return static_cast<int>(_radioButtons.size()); }
    RadioButton* getRadioButtonByIndex(int index) const;
    // Passing false while nothing is selected selects the first button, if there is one, and tells
    // the listeners.
    void setAllowedNoSelection(bool allowed);
    bool isAllowedNoSelection() const { return _allowedNoSelection; }

protected:
    RadioButtonGroup() = default;

    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    friend class RadioButton;

    // Private because it trusts its caller: the button is recorded without a check that it is
    // listed.
    void onRadioButtonSelected(RadioButton* radioButton);
    void clearSelection();

    // Holds the buttons alive, which is what lets _selectedRadioButton be a plain pointer.
    Vector<RadioButton*> _radioButtons;
    RadioButtonGroupCallback _radioButtonGroupEventCallback;
    RadioButton* _selectedRadioButton = nullptr; // one of _radioButtons, or null
    // False by default, so the first button added is selected at once.
    bool _allowedNoSelection = false;
};

} // namespace ui
} // namespace ge
