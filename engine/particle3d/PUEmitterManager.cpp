/*
 * Builds emitters from script type words: createEmitter scans the table for an exact,
 * case-sensitive match, calls that row's factory and then stores the word on the new emitter.
 */
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUMeshSurfaceEmitter.h"
#include "engine/particle3d/PUShapeEmitters.h"
#include "engine/particle3d/PUSlaveEmitter.h"

namespace ge {

namespace {

// Gives the factories one signature returning the base pointer, so different kinds fit in one
// table.
template <class T>
PUEmitter* make()
{
    return T::create();
}

} // namespace

const std::vector<PUEmitterManager::Kind>& PUEmitterManager::kinds()
{
    // Built once, on first use.
    static const std::vector<Kind> kinds = {
        {"Box", &make<PUBoxEmitter>},     {"Circle", &make<PUCircleEmitter>},
        {"Line", &make<PULineEmitter>},   {"MeshSurface", &make<PUMeshSurfaceEmitter>},
        {"Point", &make<PUPointEmitter>}, {"Position", &make<PUPositionEmitter>},
        {"Slave", &make<PUSlaveEmitter>}, {"SphereSurface", &make<PUSphereSurfaceEmitter>},
    };
    return kinds;
}

PUEmitter* PUEmitterManager::createEmitter(const std::string& type)
{
    for (const Kind& kind : kinds())
        if (type == kind.type) {
            PUEmitter* emitter = kind.create();
            emitter->setEmitterType(type);
            return emitter;
        }
    return nullptr;
}

} // namespace ge
