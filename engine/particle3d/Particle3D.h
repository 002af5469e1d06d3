#pragma once
// The particle record of the 3D particle systems and the pool that recycles
// particles between an active and a free list.
#include <list>
#include <map>
#include <string>

#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"

namespace ge {

class Particle3D {
public:
    Particle3D() = default;
    virtual ~Particle3D() = default;

    Vec3 position;
    Quaternion orientation;
    Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    Vec2 lowerLeftUV{0.0f, 0.0f};
    Vec2 upperRightUV{1.0f, 1.0f};
    float width = 1.0f;
    float height = 1.0f;
    float depth = 1.0f;
    // Not owned: whoever stores a pointer here frees it.
    std::map<std::string, void*> userDefs;
};

// Never allocates particles; only removeAllData deletes them. Moving between
// the lists splices list nodes, so emission and expiry allocate nothing.
class ParticlePool {
public:
    using PoolList = std::list<Particle3D*>;

    ParticlePool() = default;
    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;
    ~ParticlePool() = default;

    void addData(Particle3D* data) { _free.push_back(data); }
    // Null when the free list is empty.
    Particle3D* createData();
    // One cursor per pool: two passes over one pool must not interleave.
    Particle3D* getFirst();
    Particle3D* getNext();
    // The next getNext returns the particle that followed the released one.
    void releaseCurrentData();
    // Also ends a pass in progress: its next getNext returns null.
    void releaseAllData();
    void removeAllData();

    const PoolList& getActiveDataList() const { return _active; }
    const PoolList& getUnActiveDataList() const { return _free; }
    bool empty() const { return _active.empty(); }

private:
    PoolList _active;
    PoolList _free;
    PoolList::iterator _cursor = _active.end();
    bool _cursorReleased = false; // the cursor already sits on the follower
};

} // namespace ge
