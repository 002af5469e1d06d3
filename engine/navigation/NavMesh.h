#pragma once
// A scene's walkable surface: a tiled navigation mesh loaded from a binary
// tile-cache file, off-mesh connections from a geometry text file, and the
// crowd that moves the agents around the obstacles.
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/Ref.h"
#include "engine/navigation/NavMeshDebugDraw.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;
class dtTileCache;

namespace ge {

class FastLZCompressor;
class LinearAllocator;
class MeshProcess;
class NavMeshAgent;
class NavMeshObstacle;
class ObstacleRequests;
class Renderer;
struct OffMeshConnectionSet;

class NavMesh : public Ref {
public:
    static constexpr int MAX_AGENTS = 128;

    // Null when either file is missing, empty or malformed.
    static NavMesh* create(const std::string& navFilePath, const std::string& geomFilePath);

    NavMesh();
    ~NavMesh() override;
    bool initWithFiles(const std::string& navFilePath, const std::string& geomFilePath);

    // A full array, or an agent already in a crowd, is ignored.
    void addNavMeshAgent(NavMeshAgent* agent);
    void removeNavMeshAgent(NavMeshAgent* agent);
    void addNavMeshObstacle(NavMeshObstacle* obstacle);
    void removeNavMeshObstacle(NavMeshObstacle* obstacle);

    void update(float delta);

    void debugDraw(Renderer* renderer);
    void setDebugDrawEnable(bool enable) { _isDebugDrawEnabled = enable; }
    bool isDebugDrawEnabled() const { return _isDebugDrawEnabled; }

    // What tests and tools inspect.
    dtNavMesh* getDetourNavMesh() const { return _navMesh; }
    dtNavMeshQuery* getNavMeshQuery() const { return _navMeshQuery; }
    dtCrowd* getCrowd() const { return _crowd; }
    dtTileCache* getTileCache() const { return _tileCache; }
    const OffMeshConnectionSet* getOffMeshConnections() const { return _geomData.get(); }
    const NavMeshDebugDraw& getDebugDrawer() const { return _debugDraw; }
    int getAgentCount() const;
    // The agents the mesh's step moves: all but those stop() or pause() halted.
    int getWalkingAgentCount() const;
    int getObstacleCount() const;

private:
    bool loadGeomFile();
    bool loadNavMeshFile();
    bool buildTiles(const unsigned char* bytes, std::int64_t size, int tileCount);
    void drawObstacles();
    void drawAgents();
    void drawOffMeshConnections();

    dtNavMesh* _navMesh = nullptr;
    dtNavMeshQuery* _navMeshQuery = nullptr;
    dtCrowd* _crowd = nullptr;
    dtTileCache* _tileCache = nullptr;
    std::unique_ptr<LinearAllocator> _allocator;
    std::unique_ptr<FastLZCompressor> _compressor;
    std::unique_ptr<MeshProcess> _meshProcess;
    std::unique_ptr<ObstacleRequests> _obstacleRequests; // every obstacle change goes through it
    std::unique_ptr<OffMeshConnectionSet> _geomData;
    std::vector<NavMeshAgent*> _agentList; // retained, null for a free slot
    std::vector<NavMeshObstacle*> _obstacleList; // retained, null for a free slot
    NavMeshDebugDraw _debugDraw;
    std::string _navFilePath;
    std::string _geomFilePath;
    bool _isDebugDrawEnabled = false;
};

} // namespace ge
