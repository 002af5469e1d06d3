#pragma once
// A node component that makes its node a member of the navigation crowd:
// scripts give it a destination, the crowd steers it, and the component keeps
// node and crowd agent in step.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/foundation/Vec3.h"
#include "engine/scene/Component.h"

class dtCrowd;
class dtNavMeshQuery;

namespace ge {

struct NavMeshAgentParam {
    float radius = 0.6f;
    float height = 2.0f;
    float maxAcceleration = 8.0f;
    float maxSpeed = 3.5f;
    float collisionQueryRange = 0.6f * 12.0f;
    float pathOptimizationRange = 0.6f * 30.0f;
    float separationWeight = 2.0f;
    // Anticipate turns, obstacle avoidance, visibility and topology optimisation.
    unsigned char updateFlags = 27;
    unsigned char obstacleAvoidanceType = 3;
    unsigned char queryFilterType = 0;
};

struct OffMeshLinkData {
    Vec3 startPosition;
    Vec3 endPosition;
};

class NavMeshAgent : public Component {
public:
    // Bit 0: node to crowd before the crowd's update; bit 1: crowd to node after it.
    enum NavMeshAgentSyncFlag {
        NONE = 0,
        NODE_TO_AGENT = 1,
        AGENT_TO_NODE = 2,
        NODE_AND_NODE = NODE_TO_AGENT | AGENT_TO_NODE,
    };
    // The agent and the time since its move request.
    using MoveCallback = std::function<void(NavMeshAgent* agent, float totalTimeAfterMove)>;

    static NavMeshAgent* create(const NavMeshAgentParam& param);
    static const std::string& getNavMeshAgentComponentName();

    NavMeshAgent();
    ~NavMeshAgent() override;

    void setRadius(float radius);
    float getRadius() const { return _param.radius; }
    void setHeight(float height);
    float getHeight() const { return _param.height; }
    void setMaxAcceleration(float maxAcceleration);
    float getMaxAcceleration() const { return _param.maxAcceleration; }
    void setMaxSpeed(float maxSpeed);
    float getMaxSpeed() const { return _param.maxSpeed; }
    void setSeparationWeight(float weight);
    float getSeparationWeight() const { return _param.separationWeight; }
    void setObstacleAvoidanceType(unsigned char type);
    unsigned char getObstacleAvoidanceType() const { return _param.obstacleAvoidanceType; }
    const NavMeshAgentParam& getParam() const { return _param; }

    void setSyncFlag(int flag) { _syncFlag = flag; }
    int getSyncFlag() const { return _syncFlag; }

    // An empty callback removes an earlier one.
    void move(const Vec3& destination, const MoveCallback& callback = nullptr);
    void stop();
    void pause();
    void resume();

    Vec3 getCurrentVelocity() const;
    Vec3 getVelocity() const { return getCurrentVelocity(); }
    void setOrientationRefAxes(const Vec3& axis) { _refAxis = axis; }
    void setAutoOrientation(bool enabled) { _autoOrientation = enabled; }

    bool isOnOffMeshLink() const { return _state == 2; }
    // Stopped or paused: the mesh's step leaves it where it is until resume().
    bool isHalted() const { return _state == 0; }
    void completeOffMeshLink();
    // Off: the agent waits at the link's start until completeOffMeshLink.
    void setAutoTraverseOffMeshLink(bool enabled);
    OffMeshLinkData getCurrentOffMeshLinkData() const;

    void syncToAgent();
    void syncToNode();

    void onEnter() override;
    void onExit() override;

    // The navigation mesh's side.
    void addTo(dtCrowd* crowd);
    void removeFrom(dtCrowd* crowd);
    void setNavMeshQuery(dtNavMeshQuery* query) { _query = query; }
    void preUpdate(float delta);
    void postUpdate(float delta);
    bool isInCrowd() const { return _crowd != nullptr; }
    int getAgentIndex() const { return _agentIndex; }

private:
    Vec3 ownerWorldPosition() const;
    void markChanged() { _paramChanged = true; }

    MoveCallback _moveCallback;
    NavMeshAgentParam _param;
    int _syncFlag = NODE_AND_NODE;
    Vec3 _destination;
    Vec3 _refAxis{0.0f, 0.0f, 1.0f};
    std::uint8_t _state = 1; // 0 halted, 1 walking, 2 on an off-mesh link
    bool _autoOrientation = true;
    int _agentIndex = -1;
    bool _paramChanged = true;
    bool _moveRequested = false;
    float _totalTimeAfterMove = 0.0f;
    dtCrowd* _crowd = nullptr; // not owned
    dtNavMeshQuery* _query = nullptr; // not owned
};

} // namespace ge
