/*
 * Builds one prototype material per row of a shader table and hands out clones of them. A mesh's
 * layout flags are first turned into a material type, and that type plus the skinned flag then
 * selects the prototype to clone. Prototypes are created on the first request, released on the
 * director's reset and created again by the next request.
 */
#include "engine/3d/Sprite3DMaterial.h"

#include "engine/foundation/DirectorHooks.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"

#include <new>

namespace ge {

namespace {

using Type = Sprite3DMaterial::MaterialType;

// The prototypes, in creation order.
enum Prototype {
    SKINNED_TEXTURED,
    SKINNED_LIT_TEXTURED,
    LIT_TEXTURED,
    TEXTURED,
    UNTEXTURED,
    LIT_UNTEXTURED,
    NORMAL_MAPPED,
    SKINNED_NORMAL_MAPPED,
    // Sizes both arrays below, so it must stay last.
    PROTOTYPE_COUNT,
};

struct PrototypeSpec {
    const char* program;
    Type type;
};

// Indexed by Prototype, so rows must keep the enum's order. The type does not record skinning:
// rows 6 and 7 are both LIT_NORMAL_MAPPED and differ only in program.
constexpr PrototypeSpec kPrototypes[PROTOTYPE_COUNT] = {
    {"Shader3DSkinPositionTexture", Type::TEXTURED},
    {"Shader3DSkinPositionNormalTexture", Type::LIT_TEXTURED},
    {"Shader3DPositionNormalTexture", Type::LIT_TEXTURED},
    {"Shader3DPositionTexture", Type::TEXTURED},
    {"Shader3DPosition", Type::UNTEXTURED},
    {"Shader3DPositionNormal", Type::LIT_UNTEXTURED},
    {"Shader3DPositionBumpedNormalTexture", Type::LIT_NORMAL_MAPPED},
    {"Shader3DSkinPositionBumpedNormalTexture", Type::LIT_NORMAL_MAPPED},
};

// Each non-null slot owns one reference, the one that came from new.
Sprite3DMaterial* s_prototypes[PROTOTYPE_COUNT] = {};

} // namespace

void Sprite3DMaterial::createBuiltInMaterials()
{
    // Drops the old set first, as the loop overwrites the slots and would leak their references.
    releaseBuiltInMaterials();
    DirectorHooks::add(DirectorHooks::Phase::RESET, DirectorHooks::SPRITE3D_MATERIALS, "3d built-in materials",
                       &Sprite3DMaterial::releaseBuiltInMaterials);
    for (int i = 0; i < PROTOTYPE_COUNT; ++i) {
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram(kPrototypes[i].program);
        GLProgramState* state = program ? GLProgramState::create(program) : nullptr;
        auto* material = new (std::nothrow) Sprite3DMaterial();
        s_prototypes[i] = material;
        if (material && state && material->initWithGLProgramState(state))
            material->_type = kPrototypes[i].type;
    }
}

void Sprite3DMaterial::releaseBuiltInMaterials()
{
    // Taken by reference so that the null reaches the array; the lazy check in
    // createBuiltInMaterial depends on it to rebuild.
    for (Sprite3DMaterial*& prototype : s_prototypes) {
        if (prototype)
            prototype->release();
        prototype = nullptr;
    }
}

// Tangent space matters only with both a texture and lighting: (true, true, true) gives
// LIT_NORMAL_MAPPED, while (false, true, true) gives LIT_UNTEXTURED.
Sprite3DMaterial::MaterialType Sprite3DMaterial::typeForLayout(bool textured, bool lit, bool tangentSpace)
{
    if (textured)
        return lit ? (tangentSpace ? Type::LIT_NORMAL_MAPPED : Type::LIT_TEXTURED) : Type::TEXTURED;
    return lit ? Type::LIT_UNTEXTURED : Type::UNTEXTURED;
}

// The skinned flag has no effect on the two untextured types, which have a single prototype each.
Sprite3DMaterial* Sprite3DMaterial::createBuiltInMaterial(MaterialType type, bool skinned)
{
    // One slot can stand for the whole set because the slots are filled and cleared together.
    if (!s_prototypes[LIT_TEXTURED])
        createBuiltInMaterials();
    Sprite3DMaterial* prototype = nullptr;
    switch (type) {
    case Type::TEXTURED: prototype = s_prototypes[skinned ? SKINNED_TEXTURED : TEXTURED]; break;
    case Type::UNTEXTURED: prototype = s_prototypes[UNTEXTURED]; break;
    case Type::LIT_TEXTURED: prototype = s_prototypes[skinned ? SKINNED_LIT_TEXTURED : LIT_TEXTURED]; break;
    case Type::LIT_UNTEXTURED: prototype = s_prototypes[LIT_UNTEXTURED]; break;
    case Type::LIT_NORMAL_MAPPED: prototype = s_prototypes[skinned ? SKINNED_NORMAL_MAPPED : NORMAL_MAPPED]; break;
    }
    return prototype ? prototype->clone() : nullptr;
}

Sprite3DMaterial* Sprite3DMaterial::clone() const
{
    auto* copy = new (std::nothrow) Sprite3DMaterial();
    if (!copy)
        return nullptr;
    RenderState::cloneInto(copy);
    for (Technique* technique : _techniques) {
        Technique* techniqueCopy = technique->clone();
        if (!techniqueCopy)
            continue;
        // Parent links must lead to the copy, not to the material being cloned, so both the
        // technique and its passes are set again.
        techniqueCopy->setParent(copy);
        for (Pass* pass : techniqueCopy->getPasses())
            pass->setParent(techniqueCopy);
        copy->addTechnique(techniqueCopy);
    }
    // Looked up by name to select the copy's own technique instead of sharing the source's
    // pointer; this works only after the loop has added the techniques.
    if (_currentTechnique)
        copy->_currentTechnique = copy->getTechniqueByName(_currentTechnique->getName());
    copy->_type = _type;
    // The caller gets no reference of its own and must retain the copy to keep it beyond the
    // current autorelease pool.
    copy->autorelease();
    return copy;
}

} // namespace ge
