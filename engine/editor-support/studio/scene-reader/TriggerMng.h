#pragma once
// The triggers of the scenes read so far. With a script engine installed the
// scene's trigger list goes to the scripts as JSON text; without one the
// triggers are built here from the classes the application registered.
#include <rapidjson/fwd.h>

#include <cstdint>
#include <unordered_map>

namespace ge {
class EventDispatcher;
class EventListener;
} // namespace ge

namespace ge::studio {

class StudioBinLoader;
class TriggerObj;
struct stExpBinNode;

class TriggerMng {
public:
    // What the scripts are told the text holds.
    static constexpr int kStudioConfiguration = 1;

    static TriggerMng* getInstance();
    static void destroyInstance();
    virtual ~TriggerMng();

    // The "Triggers" array of a JSON scene root.
    void parse(const rapidjson::Value& root);
    // Member 13 of a binary scene root's members (count of them given).
    void parse(StudioBinLoader* loader, stExpBinNode* rootMembers, int memberCount);
    // The binary trigger list as the JSON the scripts get.
    void buildTriggerJson(rapidjson::Document& document, StudioBinLoader* loader, stExpBinNode* triggers);

    TriggerObj* getTriggerObj(std::uint32_t id) const;
    // Safe from a trigger's own action: the trigger lives until its dispatch ends.
    bool removeTriggerObj(std::uint32_t id);
    void removeAll();
    std::size_t getTriggerCount() const { return _triggerObjs.size(); }

    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    void removeEventListener(EventListener* listener);

private:
    TriggerMng();

    void keep(TriggerObj* trigger);

    std::unordered_map<std::uint32_t, TriggerObj*> _triggerObjs; // one reference each
    EventDispatcher* _eventDispatcher = nullptr; // retained
};

} // namespace ge::studio
