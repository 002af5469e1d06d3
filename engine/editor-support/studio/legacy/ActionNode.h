#pragma once
// The part of an older studio action that animates one widget: its key
// frames by property, the spawn of one sequence per property that plays
// them, and direct seeking to the state at any time.
#include "engine/editor-support/studio/legacy/ActionFrame.h"
#include "engine/foundation/Vector.h"

#include <rapidjson/fwd.h>

namespace ge {
class Node;
class Sequence;
class Spawn;
} // namespace ge

namespace ge::studio {

class StudioBinLoader;
struct stExpBinNode;

class ActionNode : public Ref {
public:
    ActionNode();
    ~ActionNode() override;

    virtual bool seekToTime(float time);
    virtual void startPlayback();
    virtual void stopPlayback();
    virtual void loadFromJson(const rapidjson::Value& json, Ref* root);
    virtual void loadFromBinary(StudioBinLoader* loader, const stExpBinNode* node, Ref* root);
    virtual bool isDoneOnce();

    void setUnitTime(float unitTime);
    float getUnitTime() const { return _unitTime; }
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }
    void setTarget(Ref* target);
    int getFirstFrameIndex() const;
    int getLastFrameIndex() const;
    // Scripts and tests add frames by hand; the list is the frame's kind.
    void addFrame(ActionFrame* frame);
    const Vector<ActionFrame*>& getFrames(int frameType) const;

protected:
    virtual Node* getTargetNode();
    virtual Spawn* rebuildSpawn();
    virtual void runOnTarget();
    virtual void bindTargetFromRoot(Ref* root);
    virtual void applyFrameAt(float duration, float progress, ActionFrame* source, ActionFrame* destination);

    int _currentFrameIndex = 0;
    int _destFrameIndex = 0;
    float _unitTime = 0.1f;
    int _actionTag = 0;
    Spawn* _actionSpawn = nullptr; // retained
    Sequence* _action = nullptr; // retained
    Ref* _object = nullptr; // retained: the animated widget
    Vector<ActionFrame*> _frameArray[kKeyframeMax];
};

} // namespace ge::studio
