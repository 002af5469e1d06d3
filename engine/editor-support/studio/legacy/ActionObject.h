#pragma once
// One named action of an older studio layout: action nodes for the widgets
// it animates, played together, with an end check each frame that loops or
// stops the action and runs its callback.
#include "engine/foundation/Vector.h"

#include <rapidjson/fwd.h>

#include <string>

namespace ge {
class CallFunc;
class Scheduler;
} // namespace ge

namespace ge::studio {

class ActionNode;
class StudioBinLoader;
struct stExpBinNode;

class ActionObject : public Ref {
public:
    ActionObject();
    ~ActionObject() override;

    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setLoop(bool loop) { _loop = loop; }
    bool getLoop() const { return _loop; }
    void setUnitTime(float unitTime);
    float getUnitTime() const { return _unitTime; }
    void setCurrentTime(float time) { _currentTime = time; }
    float getCurrentTime() const { return _currentTime; }
    float getTotalTime() const { return _totalTime; }
    bool isPlaying() const { return _playing; }

    void addActionNode(ActionNode* node);
    void removeActionNode(ActionNode* node);

    void play();
    void play(CallFunc* func);
    void pause();
    void stop();
    void updateToFrameByTime(float time);
    // The end check, scheduled every frame while playing.
    void simulationActionUpdate(float delta);

    void loadFromJson(const rapidjson::Value& json, Ref* root);
    void loadFromBinary(StudioBinLoader* loader, const stExpBinNode* node, Ref* root);

private:
    // Adds the node and widens the total time to its span.
    void takeNode(ActionNode* node);

    Vector<ActionNode*> _actionNodeList;
    std::string _name;
    bool _loop = false;
    bool _pause = false;
    bool _playing = false;
    // Counts plays, pauses and stops, so that the end check notices one its
    // callback made.
    unsigned int _changes = 0;
    float _unitTime = 0.1f;
    float _currentTime = 0;
    Scheduler* _scheduler = nullptr; // retained
    CallFunc* _callback = nullptr; // retained
    float _totalTime = 0;
};

} // namespace ge::studio
