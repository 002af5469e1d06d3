#pragma once
// A full-window layer of menu items: claims single touches, highlights the
// item under the finger and activates it when the finger lifts; lays its
// items out in a column, a row, or a grid of rows or columns.
#include <cstdint>
#include <initializer_list>

#include "engine/foundation/Value.h"
#include "engine/scene/Layer.h"

namespace ge {

class Camera;
class MenuItem;

class Menu : public Layer {
public:
    enum class State : std::int32_t {
        WAITING = 0,
        TRACKING_TOUCH = 1
    };

    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithArray(const Vector<MenuItem*>& items);

    Menu() = default;
    ~Menu() override;

    bool init() override;
    bool initWithArray(const Vector<MenuItem*>& items);
    std::string getDescription() const override;

    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    virtual MenuItem* getItemForTouch(Touch* touch, const Camera* camera);
    State getState() const { return _state; }
    MenuItem* getSelectedItem() const { return _selectedItem; }

    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);
    // Counts per row (top first) or per column (left first). Counts that are
    // not positive or do not add up to the number of children are refused
    // with a log line and nothing moves.
    void alignItemsInColumnsWithArray(const ValueVector& rows);
    void alignItemsInRowsWithArray(const ValueVector& columns);

    using Layer::addChild;
    void onExit() override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() const override { return false; }

protected:
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;
    bool countsFit(const ValueVector& counts, const char* what) const;
    void holdCamera(const Camera* camera);

    bool _enabled = false;
    State _state = State::WAITING;
    MenuItem* _selectedItem = nullptr; // not retained
    // Held while a touch is tracked: a callback may remove the camera mid-touch.
    Camera* _selectedWithCamera = nullptr;
};

} // namespace ge
