/*
 * Hands out particles from the free list and takes them back, while one stored cursor walks the
 * active list. A pass calls getFirst, then getNext until null, and may release the current
 * particle on the way.
 */
#include "engine/particle3d/Particle3D.h"

namespace ge {

Particle3D* ParticlePool::createData()
{
    if (_free.empty())
        return nullptr;
    // Joins at the tail, so a pass whose cursor still stands on a particle reaches it.
    _active.splice(_active.end(), _free, _free.begin());
    return _active.back();
}

Particle3D* ParticlePool::getFirst()
{
    _cursor = _active.begin();
    _cursorReleased = false;
    return _cursor == _active.end() ? nullptr : *_cursor;
}

Particle3D* ParticlePool::getNext()
{
    if (_cursorReleased)
        _cursorReleased = false;
    else if (_cursor != _active.end())
        ++_cursor;
    return _cursor == _active.end() ? nullptr : *_cursor;
}

void ParticlePool::releaseCurrentData()
{
    if (_cursor == _active.end() || _cursorReleased)
        return;
    // Taken before the splice, after which the cursor would walk the free list.
    auto next = std::next(_cursor);
    _free.splice(_free.end(), _active, _cursor);
    _cursor = next;
    _cursorReleased = true;
}

void ParticlePool::releaseAllData()
{
    _free.splice(_free.end(), _active);
    _cursor = _active.end();
    _cursorReleased = false;
}

void ParticlePool::removeAllData()
{
    releaseAllData();
    for (Particle3D* particle : _free)
        delete particle;
    _free.clear();
}

} // namespace ge
