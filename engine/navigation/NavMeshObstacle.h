#pragma once
// A node component that makes its node a cylinder cut out of the navigation
// mesh while the node is in a scene that has one.
#include <string>

#include "engine/foundation/Vec3.h"
#include "engine/scene/Component.h"

struct dtTileCacheObstacle;

namespace ge {

class ObstacleRequests;

class NavMeshObstacle : public Component {
public:
    enum NavMeshObstacleSyncFlag {
        NONE = 0,
        NODE_TO_OBSTACLE = 1,
        OBSTACLE_TO_NODE = 2,
        NODE_AND_NODE = NODE_TO_OBSTACLE | OBSTACLE_TO_NODE,
    };
    static constexpr unsigned int NO_OBSTACLE = 0xFFFFFFFFu;

    static NavMeshObstacle* create(float radius, float height);
    static const std::string& getNavMeshObstacleComponentName();

    NavMeshObstacle() = default;
    ~NavMeshObstacle() override = default;
    bool initWith(float radius, float height);

    float getRadius() const { return _radius; }
    float getHeight() const { return _height; }
    void setSyncFlag(int flag) { _syncFlag = flag; }
    int getSyncFlag() const { return _syncFlag; }

    void syncToObstacle();
    void syncToNode();

    void onEnter() override;
    void onExit() override;

    // The navigation mesh's side.
    void addTo(ObstacleRequests* requests);
    void removeFrom(ObstacleRequests* requests);
    void preUpdate(float delta);
    void postUpdate(float delta);
    // The obstacle standing in the cache for this component; a moved one
    // keeps its old reference until the new place is taken.
    unsigned int getObstacleRef() const { return _obstacleRef; }
    bool isInTileCache() const { return _requests != nullptr; }

private:
    // A cylinder as the cache is given it.
    struct Place {
        Vec3 position;
        float radius = 0.0f;
        float height = 0.0f;
        bool operator==(const Place& other) const
        {
            return position == other.position && radius == other.radius && height == other.height;
        }
    };

    static Place placeOf(const dtTileCacheObstacle* ob);
    Vec3 ownerWorldPosition() const;
    Place wantedPlace() const;
    void settleMove();
    void requestPlace();

    float _radius = 0.0f;
    float _height = 0.0f;
    int _syncFlag = NODE_AND_NODE;
    unsigned int _obstacleRef = NO_OBSTACLE;
    unsigned int _movingRef = NO_OBSTACLE; // the place asked for, until the cache takes it
    Place _place; // the latest place asked for (or to be asked for)
    bool _waiting = false; // _place is still to be asked for: retried every update
    bool _reported = false; // a wait was logged while in this mesh
    ObstacleRequests* _requests = nullptr; // the navigation mesh's, which removes this before freeing it
};

} // namespace ge
