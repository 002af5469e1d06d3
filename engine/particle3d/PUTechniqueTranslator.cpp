/*
 * Turns a technique node into a settings record and then into a runtime object. The first pass
 * over the children lets the keyword table write properties into the record; the builder receives
 * that record with the parent's context, and its result becomes the node's own context. The second
 * pass sends nested objects on, so they run once that context is in place. Record and result stay
 * in the translator until the next object node replaces them.
 */
#include "engine/particle3d/PUTechniqueTranslator.h"

#include "engine/foundation/Vec3.h"
#include "engine/particle3d/PUMaterial.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUScriptKeywords.h"

namespace ge {

namespace {
// Shared by all translator instances. While it is null, translate stores a null technique and a
// null node context, yet still reads the settings.
PUTechniqueTranslator::Builder s_builder = nullptr;

using Settings = PUTechniqueSettings;
using Value = PUScriptValue;

// Naming the function type here lets the captureless lambdas of the table convert to plain
// function pointers; a lambda with captures would not compile.
PUKeywordEntry<Settings> entry(PUKeyword keyword, std::uint32_t kind, void (*apply)(Settings&, const Value&))
{
    return {puKeyword(keyword), kind, apply};
}
} // namespace

void PUTechniqueTranslator::setBuilder(Builder builder)
{
    s_builder = builder;
}

const PUKeywordTable<PUTechniqueSettings>& PUTechniqueTranslator::properties()
{
    using K = PUKeyword;
    // Built on the first call and reused after that. Rows with VAL_ACCEPTED have no function, and
    // the settings record has no field for their keywords.
    static const PUKeywordTable<Settings> table = {
        entry(K::enabled, VAL_BOOL, [](Settings& s, const Value& v) { s.enabled = v.boolean; }),
        entry(K::position, VAL_VECTOR3,
              [](Settings& s, const Value& v) { s.position = Vec3(v.vector.x, v.vector.y, v.vector.z); }),
        entry(K::keep_local, VAL_BOOL, [](Settings& s, const Value& v) { s.keepLocal = v.boolean; }),
        entry(K::visual_particle_quota, VAL_UINT,
              [](Settings& s, const Value& v) { s.visualParticleQuota = v.uinteger; }),
        entry(K::emitted_emitter_quota, VAL_UINT,
              [](Settings& s, const Value& v) { s.emittedEmitterQuota = v.uinteger; }),
        entry(K::emitted_affector_quota, VAL_ACCEPTED, nullptr),
        entry(K::emitted_technique_quota, VAL_UINT,
              [](Settings& s, const Value& v) { s.emittedTechniqueQuota = v.uinteger; }),
        entry(K::emitted_system_quota, VAL_ACCEPTED, nullptr),
        entry(K::material, VAL_STRING,
              [](Settings& s, const Value& v) {
                  s.materialName = v.text;
                  const PUMaterial* material = PUMaterialCache::getInstance()->getMaterial(v.text);
                  // Assigned in both cases: if a block names two materials and the second is not
                  // cached, the first one's blend function is cleared instead of staying beside
                  // the wrong name.
                  s.blendFunc = material ? std::optional<BlendFunc>(material->blendFunc) : std::nullopt;
              }),
        entry(K::lod_index, VAL_ACCEPTED, nullptr),
        entry(K::default_particle_width, VAL_REAL, [](Settings& s, const Value& v) { s.defaultWidth = v.real; }),
        entry(K::default_particle_height, VAL_REAL, [](Settings& s, const Value& v) { s.defaultHeight = v.real; }),
        entry(K::default_particle_depth, VAL_REAL, [](Settings& s, const Value& v) { s.defaultDepth = v.real; }),
        entry(K::spatial_hashing_cell_dimension, VAL_ACCEPTED, nullptr),
        entry(K::spatial_hashing_cell_overlap, VAL_ACCEPTED, nullptr),
        entry(K::spatial_hashtable_size, VAL_ACCEPTED, nullptr),
        entry(K::spatial_hashing_update_interval, VAL_ACCEPTED, nullptr),
        entry(K::max_velocity, VAL_REAL, [](Settings& s, const Value& v) { s.maxVelocity = v.real; }),
        entry(K::use_alias, VAL_ACCEPTED, nullptr),
    };
    return table;
}

void PUTechniqueTranslator::translate(PUScriptCompiler* compiler, PUAbstractNode* node)
{
    if (!node || node->type != ANT_OBJECT)
        return;
    auto* object = static_cast<PUObjectAbstractNode*>(node);
    // One translator serves many blocks, so without this reset a property left out here would keep
    // the previous technique's value.
    _settings = PUTechniqueSettings();
    _settings.name = object->name;
    for (PUAbstractNode* child : object->children)
        if (child->type == ANT_PROPERTY &&
            applyPUKeyword(properties(), compiler, static_cast<PUPropertyAbstractNode*>(child), _settings) ==
                PUKeywordResult::Unknown)
            reportUnexpectedProperty(compiler, child);

    Ref* parent = object->parent ? object->parent->context : nullptr;
    _technique = s_builder ? s_builder(parent, _settings) : nullptr;
    // This has to come before the nested blocks run, because a child finds its owner through its
    // parent node's context, as the line reading the parent does above.
    object->context = _technique;

    for (PUAbstractNode* child : object->children) {
        if (child->type == ANT_OBJECT)
            processNode(compiler, child);
        else if (child->type != ANT_PROPERTY)
            reportUnexpectedNode(compiler, child);
    }
}

} // namespace ge
