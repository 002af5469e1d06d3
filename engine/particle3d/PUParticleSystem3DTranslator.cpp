/*
 * Reads one root script block into settings and hands them to a target system. translate makes two
 * passes over the block's children: properties fill _settings, the applier receives them, and only
 * then do nested objects go to processNode. The applier is shared by all translators, while the
 * target belongs to one translator and must be set before translate.
 */
#include "engine/particle3d/PUParticleSystem3DTranslator.h"

#include "engine/particle3d/PUScriptKeywords.h"

namespace ge {

namespace {
PUParticleSystem3DTranslator::Applier s_applier = nullptr;
} // namespace

void PUParticleSystem3DTranslator::setApplier(Applier applier)
{
    s_applier = applier;
}

const PUKeywordTable<PUSystemSettings>& PUParticleSystem3DTranslator::properties()
{
    using S = PUSystemSettings;
    using V = PUScriptValue;
    static const PUKeywordTable<S> table = {
        {puKeyword(PUKeyword::scale), VAL_VECTOR3,
         [](S& s, const V& v) { s.scale = Vec3(v.vector.x, v.vector.y, v.vector.z); }},
        {puKeyword(PUKeyword::scale_velocity), VAL_REAL, [](S& s, const V& v) { s.scaleVelocity = v.real; }},
        {puKeyword(PUKeyword::keep_local), VAL_BOOL, [](S& s, const V& v) { s.keepLocal = v.boolean; }},
    };
    return table;
}

void PUParticleSystem3DTranslator::translate(PUScriptCompiler* compiler, PUAbstractNode* node)
{
    // Both early returns come before the reset below, so getSettings still shows the previous
    // block.
    if (!node || node->type != ANT_OBJECT)
        return;
    auto* object = static_cast<PUObjectAbstractNode*>(node);
    if (object->name.empty())
        return;
    object->context = _system;
    _settings = PUSystemSettings();
    _settings.name = object->name;
    // Properties first: techniques are built on a system that already has its settings.
    for (PUAbstractNode* child : object->children)
        if (child->type == ANT_PROPERTY)
            applyPUKeyword(properties(), compiler, static_cast<PUPropertyAbstractNode*>(child), _settings);
    // Without an applier or a target the settings are only kept for getSettings; nested objects
    // are still translated.
    if (s_applier && _system)
        s_applier(_system, _settings);
    for (PUAbstractNode* child : object->children) {
        if (child->type == ANT_OBJECT)
            processNode(compiler, child);
        else if (child->type != ANT_PROPERTY)
            reportUnexpectedNode(compiler, child);
    }
}

} // namespace ge
