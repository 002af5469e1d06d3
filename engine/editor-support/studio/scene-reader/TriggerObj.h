#pragma once
// One trigger of a scene: conditions and actions that run when a custom
// event named by one of its event numbers is dispatched. Used when no script
// engine takes the scene's triggers over.
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vector.h"

#include <rapidjson/fwd.h>

#include <cstdint>
#include <limits>

namespace ge {
class EventListenerCustom;
}

namespace ge::studio {

class BaseTriggerAction;
class BaseTriggerCondition;
class StudioBinLoader;
struct stExpBinNode;

class TriggerObj : public Ref {
public:
    static TriggerObj* create();
    ~TriggerObj() override;

    virtual bool init() { return true; }
    // True when disabled or without conditions; else whether any condition
    // holds (the first that does ends the walk).
    virtual bool detect();
    // Every action in order, while enabled.
    virtual void done();
    // Lets go of the conditions, actions and event listeners.
    virtual void removeAll();
    virtual void serialize(const rapidjson::Value& value);
    virtual void serialize(StudioBinLoader* loader, stExpBinNode* node);

    std::uint32_t getId() const { return _id; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool getEnabled() const { return _enabled; }
    std::size_t getConditionCount() const { return _conditions.size(); }
    std::size_t getActionCount() const { return _actions.size(); }
    std::size_t getListenerCount() const { return _listeners.size(); }

protected:
    TriggerObj() = default;

    void listenTo(int eventNumber);
    void fire();

    Vector<BaseTriggerCondition*> _conditions;
    Vector<BaseTriggerAction*> _actions;
    std::uint32_t _id = std::numeric_limits<std::uint32_t>::max();
    bool _enabled = true;
    Vector<EventListenerCustom*> _listeners;
};

} // namespace ge::studio
