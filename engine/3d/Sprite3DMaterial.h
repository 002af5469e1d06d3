#pragma once
// The built-in materials of 3D sprites: one prototype per built-in 3D
// program, created on first demand; every mesh gets a clone of the
// prototype its vertex layout, lighting and skinning call for.
#include "engine/renderer/Material.h"

#include <cstdint>

namespace ge {

class Sprite3DMaterial : public Material {
public:
    enum class MaterialType : std::int32_t {
        TEXTURED = 0,
        UNTEXTURED = 1,
        LIT_TEXTURED = 3,
        LIT_UNTEXTURED = 4,
        LIT_NORMAL_MAPPED = 5,
    };

    // A clone of the prototype; null for a type without one.
    static Sprite3DMaterial* createBuiltInMaterial(MaterialType type, bool skinned);
    static void createBuiltInMaterials();
    static void releaseBuiltInMaterials();
    // The built-in type for a vertex layout (attribute slots of the model files).
    static MaterialType typeForLayout(bool textured, bool lit, bool tangentSpace);

    Sprite3DMaterial* clone() const override;
    MaterialType getMaterialType() const { return _type; }

protected:
    Sprite3DMaterial() = default;

    MaterialType _type = MaterialType::UNTEXTURED;
};

} // namespace ge
