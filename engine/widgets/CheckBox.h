/*
 * Declares a check button that tells one listener whether a toggle selected or unselected it.
 * Boxes come from the create functions, as the constructor is protected, and the overrides hook
 * into the base class's release, reporting and cloning steps.
 */
#pragma once
// A check button that toggles on every release it claimed.
#include <functional>
#include <string>

#include "engine/widgets/AbstractCheckButton.h"

namespace ge {
namespace ui {

class CheckBox : public AbstractCheckButton {
public:
    // The integer-coded callback gets these values through a cast, so renumbering them changes
    // what its receivers see.
    enum class EventType : std::int32_t {
        SELECTED = 0,
        UNSELECTED = 1
    };
    using CheckBoxCallback = std::function<void(Ref*, EventType)>;

    static CheckBox* create();
    static CheckBox* create(const std::string& backGround, const std::string& backGroundSelected,
                            const std::string& cross, const std::string& backGroundDisabled,
                            const std::string& frontCrossDisabled, TextureResType texType = TextureResType::LOCAL);
    static CheckBox* create(const std::string& backGround, const std::string& cross,
                            TextureResType texType = TextureResType::LOCAL);
    static Ref* createInstance();

    std::string getDescription() const override { return "CheckBox"; }
    // There is one slot: a second call replaces the first listener, and an empty function turns
    // these reports off.
    void addEventListener(const CheckBoxCallback& callback) { _checkBoxEventCallback = callback; }

    void onTouchEnded(Touch* touch, Event* event) override;

protected:
    CheckBox() = default;

    void fireSelectChanged(bool selected) override;
    Widget* createCloneInstance() override;
    void copyOwnProperties(Widget* model) override;

private:
    CheckBoxCallback _checkBoxEventCallback;
};

} // namespace ui
} // namespace ge
