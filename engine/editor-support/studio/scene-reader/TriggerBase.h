#pragma once
// What an application's trigger conditions and actions implement; they are
// registered with the object factory by class name and read their own data
// from the scene's trigger entries.
#include "engine/foundation/Ref.h"

#include <rapidjson/fwd.h>

namespace ge::studio {

class StudioBinLoader;
struct stExpBinNode;

class BaseTriggerCondition : public Ref {
public:
    virtual bool init() { return true; }
    virtual bool detect() { return true; }
    virtual void serialize(const rapidjson::Value& value) {}
    virtual void serialize(StudioBinLoader* loader, stExpBinNode* node) {}
    virtual void removeAll() {}

protected:
    BaseTriggerCondition() = default;
};

class BaseTriggerAction : public Ref {
public:
    virtual bool init() { return true; }
    virtual void done() {}
    virtual void serialize(const rapidjson::Value& value) {}
    virtual void serialize(StudioBinLoader* loader, stExpBinNode* node) {}
    virtual void removeAll() {}

protected:
    BaseTriggerAction() = default;
};

} // namespace ge::studio
