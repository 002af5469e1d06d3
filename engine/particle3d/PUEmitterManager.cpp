#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUMeshSurfaceEmitter.h"
#include "engine/particle3d/PUShapeEmitters.h"
#include "engine/particle3d/PUSlaveEmitter.h"

namespace ge {

namespace {

struct EmitterKind {
    const char* type;
    PUEmitter* (*create)();
};

template <class T>
PUEmitter* make()
{
    return T::create();
}

constexpr EmitterKind kEmitterKinds[] = {
    {"Box", &make<PUBoxEmitter>},     {"Circle", &make<PUCircleEmitter>},
    {"Line", &make<PULineEmitter>},   {"MeshSurface", &make<PUMeshSurfaceEmitter>},
    {"Point", &make<PUPointEmitter>}, {"Position", &make<PUPositionEmitter>},
    {"Slave", &make<PUSlaveEmitter>}, {"SphereSurface", &make<PUSphereSurfaceEmitter>},
};

} // namespace

PUEmitter* PUEmitterManager::createEmitter(const std::string& type)
{
    for (const EmitterKind& kind : kEmitterKinds)
        if (type == kind.type) {
            PUEmitter* emitter = kind.create();
            emitter->setEmitterType(type);
            return emitter;
        }
    return nullptr;
}

} // namespace ge
