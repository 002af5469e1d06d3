#pragma once
// The editor values a layout node carries beyond the engine's own: the
// custom property text and the action tag that ties it to its timelines.
#include "engine/scene/Component.h"

#include <string>

namespace ge::studio {

namespace timeline {

class ActionTimelineData : public Ref {
public:
    static ActionTimelineData* create(int actionTag);

    virtual void setActionTag(int actionTag) { _actionTag = actionTag; }
    virtual int getActionTag() const { return _actionTag; }
    virtual bool init(int actionTag);

protected:
    ActionTimelineData() = default;

    int _actionTag = 0;
};

} // namespace timeline

class ComExtensionData : public Component {
public:
    // Every instance carries this name; timelines find it by it.
    static const char* const ComponentName;

    static ComExtensionData* create();
    static Ref* createInstance();
    ~ComExtensionData() override;

    bool init() override;
    void onExit() override { onRemove(); }

    virtual void setCustomProperty(const std::string& customProperty) { _customProperty = customProperty; }
    virtual std::string getCustomProperty() const { return _customProperty; }
    virtual void setActionTag(int actionTag);
    virtual int getActionTag() const;

protected:
    ComExtensionData();

    std::string _customProperty;
    timeline::ActionTimelineData* _timelineData = nullptr;
};

} // namespace ge::studio
