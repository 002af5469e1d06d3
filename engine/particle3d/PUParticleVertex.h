#pragma once
// The vertex of the particle renderers that build their own geometry (billboard
// chains and entity quads/boxes/spheres) and the program state that draws it.
#include <string>

#include "engine/foundation/Retained.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"

namespace ge {

class GLProgramState;
class Texture2D;

struct PUParticleVertex {
    Vec3 position;
    float u, v;
    Vec4 color;
};

// Loads texFile into texture, retained (null when empty or unreadable), and returns a
// retained state of the textured particle program reading PUParticleVertex, or of
// the plain-colour one without a texture; nullptr when the program is missing.
GLProgramState* puCreateParticleProgramState(const std::string& texFile, Retained<Texture2D>& texture);

} // namespace ge
