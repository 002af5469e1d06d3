/*
 * Turns a parsed material block into one PUMaterial by going down through its technique, pass and
 * texture unit blocks. The outermost translator creates the material and stores it in its block's
 * context; techniques and passes copy that pointer from their parent, and texture units read it
 * from the pass around them. Passes and texture units then write their properties into it through
 * keyword tables. Blocks must therefore be translated from the outside in: a pass or texture unit
 * that finds no material in the context writes nothing.
 */
#include "engine/particle3d/PUMaterialTranslator.h"

#include "engine/particle3d/PUMaterial.h"
#include "engine/particle3d/PUMaterialCache.h"
#include "engine/particle3d/PUKeywordTable.h"

#include <GLES2/gl2.h>

namespace ge {

namespace {
// The material script's own words.
const std::string kTechnique = "technique";
const std::string kPass = "pass";
const std::string kTextureUnit = "texture_unit";

// Words that switch a flag: "on" and "off"; any other word changes nothing.
void applySwitch(bool& flag, const std::string& word)
{
    if (word == "on")
        flag = true;
    else if (word == "off")
        flag = false;
}

// One script word and the blend factors it stands for. Rows of the destination table carry 0 as
// source, and that column is not read there.
struct BlendWord {
    const char* word;
    GLenum source;
    GLenum destination; // 0xFFFF: unchanged
};
// GL_ZERO is itself 0 and a valid factor, so leaving the destination alone needs a marker of its
// own.
constexpr GLenum kUnchanged = 0xFFFF;
const BlendWord kSceneBlends[] = {
    {"add", GL_ONE, GL_ONE},
    {"alpha_blend", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {"colour_blend", GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},
    {"modulate", GL_DST_COLOR, GL_ZERO},
    {"replace", GL_ONE, GL_ZERO},
    {"src_colour", GL_SRC_COLOR, kUnchanged},
    {"dest_colour", GL_DST_COLOR, kUnchanged},
};
const BlendWord kDestinationBlends[] = {
    {"one", 0, GL_ONE},
    {"zero", 0, GL_ZERO},
    {"src_colour", 0, GL_SRC_COLOR},
    {"dest_colour", 0, GL_DST_COLOR},
};

// The first word sets the source factor and mostly the destination too; a second word, looked at
// only when there are exactly two values, then replaces the destination. "src_colour one" gives
// GL_SRC_COLOR and GL_ONE, while "src_colour" alone keeps the destination the material had. An
// unknown word changes nothing, but an unknown first word does not stop the second from being
// applied.
void applySceneBlend(PUMaterial& material, const PUScriptValue& value)
{
    const PUAbstractNodeList& values = value.property->values;
    std::string word;
    if (values.empty() || !PUScriptTranslator::getString(values.front(), &word))
        return;
    for (const BlendWord& blend : kSceneBlends) {
        if (word == blend.word) {
            material.blendFunc.src = blend.source;
            if (blend.destination != kUnchanged)
                material.blendFunc.dst = blend.destination;
            break;
        }
    }
    if (values.size() != 2 || !PUScriptTranslator::getString(values.back(), &word))
        return;
    for (const BlendWord& blend : kDestinationBlends)
        if (word == blend.word)
            material.blendFunc.dst = blend.destination;
}

// Up to five numbers: colour then shininess; an unreadable one stays 0, and
// both are replaced even when the line has no values.
void applySpecular(PUMaterial& material, const PUScriptValue& value)
{
    float read[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    int index = 0;
    for (const PUAbstractNode* node : value.property->values) {
        if (index == 5)
            break;
        // The index moves on even when a value cannot be read, so later numbers keep their places.
        // "0.5 0.5 0.5 1" sets the colour and puts shininess back to 0; a fifth number, say 32,
        // would become the shininess.
        PUScriptTranslator::getFloat(node, &read[index++]);
    }
    material.specularColor = Vec4(read[0], read[1], read[2], read[3]);
    material.shininess = read[4];
}

// Built on the first call and shared afterwards. The VAL_RAW rows go through the property's value
// nodes themselves, because the number of values on their lines varies; the other rows take a
// value already converted to text or a vector.
const PUKeywordTable<PUMaterial>& passProperties()
{
    static const PUKeywordTable<PUMaterial> table = {
        {"lighting", VAL_STRING, [](PUMaterial& m, const PUScriptValue& v) { applySwitch(m.lightingEnabled, v.text); }},
        {"ambient", VAL_VECTOR4, [](PUMaterial& m, const PUScriptValue& v) { m.ambientColor = v.vector; }},
        {"diffuse", VAL_VECTOR4, [](PUMaterial& m, const PUScriptValue& v) { m.diffuseColor = v.vector; }},
        {"specular", VAL_RAW, &applySpecular},
        {"emissive", VAL_VECTOR4, [](PUMaterial& m, const PUScriptValue& v) { m.emissiveColor = v.vector; }},
        {"scene_blend", VAL_RAW, &applySceneBlend},
        {"depth_check", VAL_STRING, [](PUMaterial& m, const PUScriptValue& v) { applySwitch(m.depthTest, v.text); }},
        {"depth_write", VAL_STRING, [](PUMaterial& m, const PUScriptValue& v) { applySwitch(m.depthWrite, v.text); }},
    };
    return table;
}

// Any other word leaves the wrap mode as it was.
void applyWrapMode(PUMaterial& material, const PUScriptValue& value)
{
    if (value.text == "clamp")
        material.wrapMode = GL_CLAMP_TO_EDGE;
    else if (value.text == "repeat")
        material.wrapMode = GL_REPEAT;
    else if (value.text == "mirror")
        material.wrapMode = GL_MIRRORED_REPEAT;
}

const PUKeywordTable<PUMaterial>& textureUnitProperties()
{
    static const PUKeywordTable<PUMaterial> table = {
        {"texture", VAL_RAW,
         [](PUMaterial& m, const PUScriptValue& v) {
             // Only the first value is taken as the file name; whatever follows it on the line is
             // ignored.
             const PUAbstractNodeList& values = v.property->values;
             if (!values.empty())
                 PUScriptTranslator::getString(values.front(), &m.textureFile);
         }},
        {"tex_address_mode", VAL_STRING, &applyWrapMode},
    };
    return table;
}

// Accepts null, and checks the type tag before the static cast, so callers can pass any node and
// test the result.
PUObjectAbstractNode* asObject(PUAbstractNode* node)
{
    return node && node->type == ANT_OBJECT ? static_cast<PUObjectAbstractNode*>(node) : nullptr;
}

// The cast gives null for an empty context as well as for one holding some other kind of object,
// so one null check covers both.
PUMaterial* materialOf(PUAbstractNode* node)
{
    return node ? dynamic_cast<PUMaterial*>(node->context) : nullptr;
}

// Runs a temporary translator of the given kind on every child block of that class.
template <class Translator>
void translateChildBlocks(PUScriptCompiler* compiler, PUObjectAbstractNode* object, const std::string& cls)
{
    for (PUAbstractNode* child : object->children) {
        PUObjectAbstractNode* block = asObject(child);
        if (block && block->cls == cls)
            Translator().translate(compiler, block);
    }
}

// A material that no cache kept dies with its block: no node may keep pointing at it.
void forgetContext(PUAbstractNode* node, const Ref* material)
{
    // Only pointers to this very material are cleared; a context that refers to something else
    // stays.
    if (node->context == material)
        node->context = nullptr;
    if (PUObjectAbstractNode* object = asObject(node))
        for (PUAbstractNode* child : object->children)
            forgetContext(child, material);
}
} // namespace

void GEPUMaterialTranslator::translate(PUScriptCompiler* compiler, PUAbstractNode* node)
{
    // Lines outside any block (an "import", a stray word) make no material.
    PUObjectAbstractNode* object = asObject(node);
    if (!object)
        return;
    auto* material = new PUMaterial();
    material->fileName = object->file;
    // The name has to be in place before addMaterial(), which refuses duplicates by it.
    material->name = object->name;
    // False without a cache or when the name is already listed. The block is translated all the
    // same, into a material that is dropped at the end. A kept material is listed while still at
    // its defaults and filled in afterwards through the same pointer.
    const bool kept = _cache && _cache->addMaterial(material);
    // Must come before the child blocks are translated, since they find the material only through
    // this context.
    object->context = material;
    translateChildBlocks<PUMaterialTechniqueTranslator>(compiler, object, kTechnique);
    // Done while this function still holds its reference; after release() the material may be
    // gone.
    if (!kept)
        forgetContext(object, material);
    material->release();
}

void PUMaterialTechniqueTranslator::translate(PUScriptCompiler* compiler, PUAbstractNode* node)
{
    PUObjectAbstractNode* object = asObject(node);
    if (!object)
        return;
    // Hands the material one level down, for the passes below to copy in turn.
    if (object->parent)
        object->context = object->parent->context;
    translateChildBlocks<PUMaterialPassTranslator>(compiler, object, kPass);
}

void PUMaterialPassTranslator::translate(PUScriptCompiler* compiler, PUAbstractNode* node)
{
    PUObjectAbstractNode* object = asObject(node);
    if (!object)
        return;
    if (object->parent)
        object->context = object->parent->context;
    PUMaterial* material = materialOf(object);
    if (!material)
        return;
    // Children are taken in script order, so a property that appears twice ends with its last
    // value, and a second texture unit overwrites what the first one set.
    for (PUAbstractNode* child : object->children) {
        if (PUObjectAbstractNode* block = asObject(child)) {
            if (block->cls == kTextureUnit)
                PUMaterialTextureUnitTranslator().translate(compiler, block);
        } else if (child->type == ANT_PROPERTY) {
            applyPUKeyword(passProperties(), compiler, static_cast<PUPropertyAbstractNode*>(child), *material);
        }
    }
}

// Reads the parent's context rather than its own, which is never set here; the pass must have
// received its material first.
void PUMaterialTextureUnitTranslator::translate(PUScriptCompiler* compiler, PUAbstractNode* node)
{
    PUObjectAbstractNode* object = asObject(node);
    PUMaterial* material = object ? materialOf(object->parent) : nullptr;
    if (!material)
        return;
    for (PUAbstractNode* child : object->children)
        if (child->type == ANT_PROPERTY)
            applyPUKeyword(textureUnitProperties(), compiler, static_cast<PUPropertyAbstractNode*>(child), *material);
}

} // namespace ge
