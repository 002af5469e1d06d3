/*
 * Supplies the translators that turn compiled script nodes into particle systems, techniques,
 * emitters, affectors and renderers. Each translator finds its parent object through the parent
 * node's context, so a parent has to be translated before its children. Property values are read
 * by kind, checked against the target's property table and only then passed to its setter; dynamic
 * attributes can also come from a nested block. installPUScriptTranslators() registers all of this
 * with the translate manager and the technique and system translators.
 */
#include "engine/particle3d/PUScriptLoader.h"

#include "engine/foundation/FileUtils.h"
#include "engine/particle3d/PUAffector.h"
#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUKindTranslator.h"
#include "engine/particle3d/PUMaterial.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUParticle3DEntityRender.h"
#include "engine/particle3d/PUParticle3DModelRender.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUParticleSystem3DTranslator.h"
#include "engine/particle3d/PUBeamRender.h"
#include "engine/particle3d/PURibbonTrailRender.h"
#include "engine/particle3d/PUScriptKeywords.h"
#include "engine/particle3d/PUTechniqueTranslator.h"
#include "engine/particle3d/PUTranslateManager.h"

#include <utility>

namespace ge {

namespace {

// The script-table kind that reads each property value kind, so one reader
// checks and reads the values of both table systems.
struct PUValueRead {
    // Pairs the kind a property table asks for with the kind the script reader understands, and
    // converts the reader's result into a PUValue.
    PUValue::Kind kind;
    std::uint32_t scriptKind;
    PUValue (*make)(const PUScriptValue& value);
};

const PUValueRead kValueReads[] = {
    {PUValue::Kind::BOOL, VAL_BOOL, [](const PUScriptValue& v) { return PUValue(v.boolean); }},
    // A plain number for a dynamic property becomes a fixed attribute.
    {PUValue::Kind::REAL, VAL_REAL, [](const PUScriptValue& v) { return PUValue(v.real); }},
    {PUValue::Kind::DYNAMIC, VAL_REAL, [](const PUScriptValue& v) { return PUValue(v.real); }},
    {PUValue::Kind::UNSIGNED, VAL_UINT, [](const PUScriptValue& v) { return PUValue(v.uinteger); }},
    {PUValue::Kind::WORD, VAL_WORDS, [](const PUScriptValue& v) { return PUValue(v.text); }},
    {PUValue::Kind::VEC3, VAL_VECTOR3,
     [](const PUScriptValue& v) { return PUValue(Vec3(v.vector.x, v.vector.y, v.vector.z)); }},
    // A colour needs all four channels; three leave it as it was.
    {PUValue::Kind::VEC4, VAL_COLOUR, [](const PUScriptValue& v) { return PUValue(v.vector); }},
    {PUValue::Kind::QUATERNION, VAL_QUATERNION, [](const PUScriptValue& v) { return PUValue(v.quaternion); }},
};

// Reads a property's values as a value of the given kind; false when they do not fit.
bool readPUValue(const PUPropertyAbstractNode* property, PUValue::Kind kind, PUValue* out)
{
    // The first row of the wanted kind decides. REAL and DYNAMIC share one script kind, so the
    // search has to go by the property's kind.
    for (const PUValueRead& read : kValueReads) {
        if (read.kind != kind)
            continue;
        PUScriptValue value;
        // A failed read leaves *out untouched.
        if (!readPUScriptValue(nullptr, property, read.scriptKind, &value))
            return false;
        *out = read.make(value);
        return true;
    }
    // A kind with no row cannot be written as plain values, so the property is refused.
    return false;
}

template <class T>
T* as(PUDynamicAttribute& attribute)
{
    // Casting a pointer gives null on a mismatch, where casting a reference would throw. The
    // keyword handlers use this to ignore a word that belongs to another attribute kind.
    return dynamic_cast<T*>(&attribute);
}

using DynTable = PUKeywordTable<PUDynamicAttribute>;

const DynTable& dynamicAttributeKeywords()
{
    using K = PUKeyword;
    using A = PUDynamicAttribute;
    using V = PUScriptValue;
    // One table serves all the attribute kinds; each handler casts to the kind it is for. Built on
    // the first call and shared afterwards.
    static const DynTable table{
        {puKeyword(K::min), VAL_REAL,
         [](A& a, const V& v) {
             if (auto* r = as<PUDynamicAttributeRandom>(a))
                 r->setMin(v.real);
         }},
        {puKeyword(K::max), VAL_REAL,
         [](A& a, const V& v) {
             if (auto* r = as<PUDynamicAttributeRandom>(a))
                 r->setMax(v.real);
         }},
        {puKeyword(K::control_point), VAL_VECTOR2,
         [](A& a, const V& v) {
             // Each occurrence adds a point, so a curve is written as repeated control point
             // properties; the curve is processed after the last one.
             if (auto* c = as<PUDynamicAttributeCurved>(a))
                 c->addControlPoint(v.vector.x, v.vector.y);
         }},
        {puKeyword(K::oscillate_frequency), VAL_REAL,
         [](A& a, const V& v) {
             if (auto* o = as<PUDynamicAttributeOscillate>(a))
                 o->setFrequency(v.real);
         }},
        {puKeyword(K::oscillate_phase), VAL_REAL,
         [](A& a, const V& v) {
             if (auto* o = as<PUDynamicAttributeOscillate>(a))
                 o->setPhase(v.real);
         }},
        {puKeyword(K::oscillate_base), VAL_REAL,
         [](A& a, const V& v) {
             if (auto* o = as<PUDynamicAttributeOscillate>(a))
                 o->setBase(v.real);
         }},
        {puKeyword(K::oscillate_amplitude), VAL_REAL,
         [](A& a, const V& v) {
             if (auto* o = as<PUDynamicAttributeOscillate>(a))
                 o->setAmplitude(v.real);
         }},
        {puKeyword(K::oscillate_type), VAL_STRING,
         [](A& a, const V& v) {
             // Words other than "sine" and "square" leave the oscillation type as it was.
             auto* o = as<PUDynamicAttributeOscillate>(a);
             if (!o)
                 return;
             if (v.text == "sine")
                 o->setOscillationType(PUDynamicAttributeOscillate::SINE);
             else if (v.text == "square")
                 o->setOscillationType(PUDynamicAttributeOscillate::SQUARE);
         }},
    };
    return table;
}

// A child block headed by a dynamic property's keyword sets that property.
template <class Base>
bool applyDynamicChild(PUScriptCompiler* compiler, PUAbstractNode* child, Base& object)
{
    // The cast is unchecked, so this must only be called with object nodes.
    auto* block = static_cast<PUObjectAbstractNode*>(child);
    const PUProperty* row = object.propertyTable().find(block->cls);
    // The block's class word is the property name and its own name is the attribute kind. False
    // tells the caller that the block is not a dynamic property of this object, and nothing has
    // been created by then.
    if (!row || row->kind != PUValue::Kind::DYNAMIC)
        return false;
    PUDynamicAttribute* attribute = translatePUDynamicAttribute(compiler, block);
    row->set(object, PUValue(attribute)); // the setter keeps a clone
    // The node outlives the attribute, because compiled trees stay cached. The pointer is cleared
    // before the release below so that it does not dangle.
    block->context = nullptr;
    attribute->release();
    return true;
}

// The type translator every emitter, affector and renderer kind shares: the
// object carries its own property table.
template <class Base>
class PUPropertyTableTranslator : public PUScriptTranslator {
public:
    bool translateChildProperty(PUScriptCompiler*, PUAbstractNode* node) override
    {
        // The parent's context is whatever its translator made, so the cast also rejects a parent
        // that made nothing or made an object of another family.
        Base* target = node && node->parent ? dynamic_cast<Base*>(node->parent->context) : nullptr;
        if (!target || node->type != ANT_PROPERTY)
            return false;
        return applyPUTableProperty(target->propertyTable(), static_cast<PUPropertyAbstractNode*>(node), *target);
    }

    bool knowsProperty(PUAbstractNode* node) const override
    {
        const Base* target = node->parent ? dynamic_cast<const Base*>(node->parent->context) : nullptr;
        // Without a target there is no table to judge by, so the property counts as known instead
        // of being reported as a misspelling.
        return !target || target->propertyTable().find(static_cast<PUPropertyAbstractNode*>(node)->name);
    }
};

// A family's registry over its manager's kinds; each kind's object carries
// its own property table.
template <class Base, class Manager>
const PUTypeRegistry<Base>* registryOf()
{
    // Each pairing of Base and Manager gets its own registry, filled from the manager's kinds on
    // the first call; kinds the manager gains later are not picked up.
    static const PUTypeRegistry<Base> registry = [] {
        PUTypeRegistry<Base> made;
        // Every kind gets a separate translator instance, though all of them run the same code,
        // since the properties come from the object's own table.
        for (const typename Manager::Kind& kind : Manager::kinds())
            made.add(kind.type, kind.create, std::make_unique<PUPropertyTableTranslator<Base>>());
        return made;
    }();
    return &registry;
}

PUParticleSystem3D* techniqueOf(Ref* parent)
{
    // A null parent is fine here: dynamic_cast passes null through.
    return dynamic_cast<PUParticleSystem3D*>(parent);
}

std::unique_ptr<PUScriptTranslator> emitterTranslator()
{
    PUKindFamily<PUEmitter> family;
    family.label = "emitter";
    family.registry = registryOf<PUEmitter, PUEmitterManager>();
    // Called with the parent's object, the new emitter and the two words from the script. The type
    // and name are set even when the parent is not a technique; in that case the emitter is simply
    // not added to one.
    family.adopt = [](Ref* parent, PUEmitter& emitter, const std::string& type, const std::string& name) {
        emitter.setEmitterType(type);
        emitter.setName(name);
        if (PUParticleSystem3D* technique = techniqueOf(parent))
            technique->addEmitter(&emitter);
    };
    family.childObject = &applyDynamicChild<PUEmitter>;
    return std::make_unique<PUKindTranslator<PUEmitter>>(std::move(family));
}

std::unique_ptr<PUScriptTranslator> affectorTranslator()
{
    PUKindFamily<PUAffector> family;
    family.label = "affector";
    family.registry = registryOf<PUAffector, PUAffectorManager>();
    // Works as for emitters, with the technique's affector list as the destination.
    family.adopt = [](Ref* parent, PUAffector& affector, const std::string& type, const std::string& name) {
        affector.setAffectorType(type);
        affector.setName(name);
        if (PUParticleSystem3D* technique = techniqueOf(parent))
            technique->addAffector(&affector);
    };
    family.childObject = &applyDynamicChild<PUAffector>;
    return std::make_unique<PUKindTranslator<PUAffector>>(std::move(family));
}

// A folder beside the script's folder ("fx/particles/a.pu" -> "fx/<name>/"),
// or "<name>/" when the script sits at the top.
std::string siblingFolderOf(const std::string& scriptFile, const char* name)
{
    const std::size_t slash = scriptFile.rfind('/');
    // For "fx/particles/a.pu" this is "fx/particles"; cutting at its last slash leaves "fx/", so
    // the name "textures" gives "fx/textures/". For "particles/a.pu" there is no second slash and
    // the result is "textures/".
    const std::string folder = slash == std::string::npos ? std::string() : scriptFile.substr(0, slash);
    const std::size_t parent = folder.rfind('/');
    return (parent == std::string::npos ? std::string() : folder.substr(0, parent + 1)) + name + "/";
}

// The model of an entity renderer: the mesh name with its extension replaced
// by the binary model one, found through the search paths, beside the script
// or in the "models" folder beside the script's folder; failing that, the mesh
// name as written in those places (a model in another format the 3D loader
// reads, such as a text mesh); the binary name when none has it (the renderer
// then reports it at its first draw).
std::string modelFileOf(const std::string& scriptFile, const std::string& meshName)
{
    const std::size_t dot = meshName.rfind('.');
    // The dot is kept from the mesh name, so "ship.mesh" becomes "ship.c3b".
    const std::string model = (dot == std::string::npos ? std::string() : meshName.substr(0, dot + 1)) + "c3b";
    FileUtils* files = FileUtils::getInstance();
    const std::size_t slash = scriptFile.rfind('/');
    const std::string besideScript = slash == std::string::npos ? std::string() : scriptFile.substr(0, slash + 1);
    const std::string inModels = siblingFolderOf(scriptFile, "models");
    // All three places are tried for the binary name before any is tried for the name as written.
    // A binary model in the "models" folder therefore wins over a text mesh lying beside the
    // script.
    for (const std::string& name : {model, meshName})
        for (const std::string& candidate : {name, besideScript + name, inModels + name})
            if (files && files->isFileExist(candidate))
                return candidate;
    return model;
}

// Renderer kinds by script type word, made with the technique's texture.
// "Entity" makes its model renderer when its mesh name is read.
struct PURenderKind {
    // A null make marks a kind that cannot be created from the texture alone; the translator tests
    // for it to know when to wait for a mesh name.
    const char* type;
    PURender* (*make)(const std::string& texture);
};

const PURenderKind kRenderKinds[] = {
    {"Billboard", [](const std::string& t) -> PURender* { return PUParticle3DQuadRender::create(t); }},
    {"Entity", nullptr},
    {"Box", [](const std::string& t) -> PURender* { return PUParticle3DBoxRender::create(t); }},
    {"Sphere", [](const std::string& t) -> PURender* { return PUSphereRender::create(t); }},
    {"Beam", [](const std::string& t) -> PURender* { return PUBeamRender::create(t); }},
    {"RibbonTrail", [](const std::string& t) -> PURender* { return PURibbonTrailRender::create(t); }},
};

// A renderer block becomes the technique's renderer: made with the texture of
// the technique's material, its properties applied through the renderer's
// table, then the material's depth and blend settings. Unknown types, blocks
// outside a technique and entities without a mesh make nothing; a property
// that is not the kind's is said once and changes nothing.
class PURendererTranslator : public PUScriptTranslator {
public:
    void translate(PUScriptCompiler*, PUAbstractNode* node) override
    {
        if (!node || node->type != ANT_OBJECT)
            return;
        auto* object = static_cast<PUObjectAbstractNode*>(node);
        PURender* render = nullptr;
        PUParticleSystem3D* technique = object->parent ? techniqueOf(object->parent->context) : nullptr;
        const PURenderKind* kind = nullptr;
        // Type words are compared exactly, case included. An unknown word leaves kind null, and
        // the whole block is then skipped.
        for (const PURenderKind& candidate : kRenderKinds)
            if (object->name == candidate.type)
                kind = &candidate;
        if (technique && kind) {
            // The material is looked up by the technique's material name, so that name must be set
            // before the renderer block is translated. buildTechnique() sets it while making the
            // technique.
            PUMaterial* material = PUMaterialCache::getInstance()->getMaterial(technique->getMaterialName());
            // A script "fx/particles/a.pu" whose material names "smoke.png" gets
            // "fx/textures/smoke.png". With no material or no texture file the renderer is made
            // with an empty path.
            const std::string texture = material && !material->textureFile.empty()
                                            ? siblingFolderOf(object->file, "textures") + material->textureFile
                                            : std::string();
            if (kind->make)
                render = kind->make(texture);
            // Children are handled in script order, which matters for an entity: properties
            // written before its mesh name find no renderer yet and are passed over.
            for (PUAbstractNode* child : object->children) {
                if (child->type != ANT_PROPERTY)
                    continue;
                auto* property = static_cast<PUPropertyAbstractNode*>(child);
                std::string mesh;
                if (!kind->make && property->name == puKeyword(PUKeyword::mesh_name)) {
                    // Every mesh name makes a new model renderer.
                    if (property->values.size() == 1 && getString(property->values.front(), &mesh))
                        render = PUParticle3DModelRender::create(modelFileOf(object->file, mesh), texture);
                    continue;
                }
                if (!render)
                    continue;
                // Only reports the name. The call below looks it up again, finds no row and
                // returns false, so an unknown property has no effect on the renderer.
                if (!render->propertyTable().find(property->name))
                    puSayUnknownProperty(placeOf(property), puObjectName("renderer", object->name), property->name);
                applyPUTableProperty(render->propertyTable(), property, *render);
            }
            if (render) {
                // Applied after the block's own properties, so the material has the last word on
                // depth and blending. Without a material the renderer keeps what it has.
                if (material) {
                    render->setDepthTest(material->depthTest);
                    render->setDepthWrite(material->depthWrite);
                    render->setBlendFunc(material->blendFunc);
                }
                render->setRenderType(object->name);
                technique->setRender(render);
            }
        }
        // Written on every path, null included: the node may be translated again, and a pointer
        // left from an earlier translation must not be taken for this one's result.
        object->context = render;
    }
};

// Makes a technique from the collected settings and hangs it under its system. Both are
// PUParticleSystem3D objects, the technique being a child of the system. A setting the script did
// not give is an empty optional, and the technique then keeps the value it was created with.
Ref* buildTechnique(Ref* parent, const PUTechniqueSettings& settings)
{
    PUParticleSystem3D* technique = PUParticleSystem3D::create();
    technique->setName(settings.name);
    if (settings.enabled)
        technique->setEnabled(*settings.enabled);
    if (settings.position)
        technique->setPosition3D(*settings.position);
    if (settings.keepLocal)
        technique->setKeepLocal(*settings.keepLocal);
    if (settings.visualParticleQuota)
        technique->setParticleQuota(*settings.visualParticleQuota);
    if (settings.emittedEmitterQuota)
        technique->setEmittedEmitterQuota(*settings.emittedEmitterQuota);
    if (settings.emittedTechniqueQuota)
        technique->setEmittedSystemQuota(*settings.emittedTechniqueQuota);
    if (settings.materialName)
        technique->setMaterialName(*settings.materialName);
    if (settings.blendFunc)
        technique->setBlendFunc(*settings.blendFunc);
    if (settings.defaultWidth)
        technique->setDefaultWidth(*settings.defaultWidth);
    if (settings.defaultHeight)
        technique->setDefaultHeight(*settings.defaultHeight);
    if (settings.defaultDepth)
        technique->setDefaultDepth(*settings.defaultDepth);
    if (settings.maxVelocity)
        technique->setMaxVelocity(*settings.maxVelocity);
    // A technique outside a system has nothing to hold it.
    PUParticleSystem3D* system = techniqueOf(parent);
    // Null tells the caller that no technique came of the block, so nothing should be attached to
    // it.
    if (!system)
        return nullptr;
    system->addChild(technique);
    return technique;
}

// Applies a system block to an object that already exists, unlike buildTechnique(), which creates
// one. A target of another type is ignored. The name is set unconditionally, the rest only when
// the script gave it.
void applySystem(Ref* target, const PUSystemSettings& settings)
{
    auto* system = dynamic_cast<PUParticleSystem3D*>(target);
    if (!system)
        return;
    system->setName(settings.name);
    if (settings.scale) {
        system->setScaleX(settings.scale->x);
        system->setScaleY(settings.scale->y);
        system->setScaleZ(settings.scale->z);
    }
    if (settings.scaleVelocity)
        system->setParticleSystemScaleVelocity(*settings.scaleVelocity);
    if (settings.keepLocal)
        system->setKeepLocal(*settings.keepLocal);
}

} // namespace

// Looks the property up, checks the number of values, reads them, checks their fit and only then
// calls the setter, so a refused property leaves the target as it was. False covers an unknown
// name as well as bad values; a caller that has to tell them apart must ask the table itself.
bool applyPUTableProperty(const PUPropertyTable& table, const PUPropertyAbstractNode* property, Ref& target)
{
    const PUProperty* row = property ? table.find(property->name) : nullptr;
    // A maxValues of zero means no limit. With a limit of 1, a property written with two values is
    // refused outright instead of using the first.
    if (!row || !row->set || (row->maxValues && property->values.size() > row->maxValues))
        return false;
    PUValue value;
    if (!readPUValue(property, row->kind, &value) || !puValueFits(row->kind, value))
        return false;
    // The setter has the final say and may still refuse the value.
    return row->set(target, value);
}

// Creates the attribute named by the block and fills it from the block's properties. The caller
// owns the result and must release it. The node's context points at the same object without owning
// it, so it has to be cleared when the attribute goes.
PUDynamicAttribute* translatePUDynamicAttribute(PUScriptCompiler* compiler, PUObjectAbstractNode* node)
{
    PUDynamicAttribute* attribute = nullptr;
    if (node->name == puKeyword(PUKeyword::dyn_random))
        attribute = new PUDynamicAttributeRandom();
    else if (node->name == puKeyword(PUKeyword::dyn_curved_linear))
        attribute = new PUDynamicAttributeCurved(PUDynamicAttributeCurved::LINEAR);
    else if (node->name == puKeyword(PUKeyword::dyn_curved_spline))
        attribute = new PUDynamicAttributeCurved(PUDynamicAttributeCurved::SPLINE);
    else if (node->name == puKeyword(PUKeyword::dyn_oscillate))
        attribute = new PUDynamicAttributeOscillate();
    else
        attribute = new PUDynamicAttributeFixed(0.0f);
    // An unrecognised kind has become a fixed attribute of 0 by now. None of the keyword handlers
    // cast to that type, so its properties change nothing.
    for (PUAbstractNode* child : node->children) {
        if (child->type != ANT_PROPERTY)
            continue;
        applyPUKeyword(dynamicAttributeKeywords(), compiler, static_cast<PUPropertyAbstractNode*>(child), *attribute);
    }
    // Must follow the loop, since the curve needs all its control points before they are
    // processed.
    if (auto* curved = as<PUDynamicAttributeCurved>(*attribute))
        curved->processControlPoints();
    node->context = attribute;
    return attribute;
}

void installPUScriptTranslators()
{
    // The builder and applier are set on every call, whereas the slots below are filled only when
    // empty. Repeated calls are therefore harmless, and a translator installed earlier by someone
    // else stays in place.
    PUTechniqueTranslator::setBuilder(&buildTechnique);
    PUParticleSystem3DTranslator::setApplier(&applySystem);
    PUTranslateManager* manager = PUTranslateManager::Instance();
    if (!manager->getSlotTranslator(PUTranslateManager::EMITTER))
        manager->setTranslator(PUTranslateManager::EMITTER, emitterTranslator());
    if (!manager->getSlotTranslator(PUTranslateManager::AFFECTOR))
        manager->setTranslator(PUTranslateManager::AFFECTOR, affectorTranslator());
    if (!manager->getSlotTranslator(PUTranslateManager::RENDERER))
        manager->setTranslator(PUTranslateManager::RENDERER, std::make_unique<PURendererTranslator>());
}

} // namespace ge
