#pragma once
// The render settings one "material" block of a material script describes;
// particle techniques and renderers look them up by name.

#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec4.h"
#include "engine/renderer/RenderTypes.h"

#include <cstdint>
#include <string>

namespace ge {

class PUMaterial : public Ref {
public:
    PUMaterial() = default;

    std::string fileName;
    std::string name;
    bool lightingEnabled = true;
    Vec4 ambientColor{1.0f, 1.0f, 1.0f, 1.0f};
    Vec4 diffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
    Vec4 specularColor{0.0f, 0.0f, 0.0f, 0.0f};
    Vec4 emissiveColor{0.0f, 0.0f, 0.0f, 0.0f};
    float shininess = 0.0f;
    BlendFunc blendFunc{1, 0}; // one, zero: replaces
    bool depthTest = true;
    bool depthWrite = true;
    std::string textureFile;
    std::uint32_t wrapMode = 0x812F; // clamp to edge
};

} // namespace ge
