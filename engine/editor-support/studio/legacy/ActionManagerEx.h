#pragma once
// Keeps the named actions of the older studio layouts by layout file name,
// for scripts to play and stop.
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vector.h"

#include <rapidjson/fwd.h>

#include <string>
#include <unordered_map>

namespace ge {
class CallFunc;
}

namespace ge::studio {

class ActionObject;
class StudioBinLoader;
struct stExpBinNode;

class ActionManagerEx : public Ref {
public:
    static ActionManagerEx* getInstance();
    static void destroyInstance();

    void loadActionsFromJson(const std::string& fileName, const rapidjson::Value& animation, Ref* root,
                             int studioVersion);
    void loadActionsFromBinary(const std::string& fileName, Ref* root, StudioBinLoader* loader,
                               const stExpBinNode* animation);

    ActionObject* getActionByName(const std::string& fileName, const std::string& actionName);
    ActionObject* playActionByName(const std::string& fileName, const std::string& actionName);
    ActionObject* playActionByName(const std::string& fileName, const std::string& actionName, CallFunc* func);
    ActionObject* stopActionByName(const std::string& fileName, const std::string& actionName);
    void releaseActions();
    // The version given with the last JSON action list; before any, the
    // version the JSON layout reader gives, so no older offsets apply.
    int getStudioVersionNumber() const { return _studioVersionNumber; }

private:
    ActionManagerEx() = default;
    ~ActionManagerEx() override;

    std::unordered_map<std::string, Vector<ActionObject*>> _actionDic;
    int _studioVersionNumber = 1600;
};

} // namespace ge::studio
