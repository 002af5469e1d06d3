/*
 * Turns a script property into a typed value in stages: kinds that need no reading return at once,
 * word lists are joined, and the rest are validated before the field matching their kind is
 * filled.
 */
#include "engine/particle3d/PUKeywordTable.h"

#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"

namespace ge {

bool readPUScriptValue(PUScriptCompiler* compiler, const PUPropertyAbstractNode* property, std::uint32_t kind,
                       PUScriptValue* value)
{
    // Set before any return, because an entry of kind VAL_RAW gets nothing else to work from.
    value->property = property;
    if (kind == VAL_ACCEPTED || kind == VAL_RAW)
        return true;
    if (kind == VAL_WORDS) {
        if (property->values.empty())
            return false;
        value->text.clear();
        for (const PUAbstractNode* node : property->values) {
            std::string word;
            if (!PUScriptTranslator::getString(node, &word))
                return false;
            // The space goes in only once text holds something, so the words "a" and "b" give "a
            // b" with none in front.
            value->text += value->text.empty() ? word : " " + word;
        }
        return true;
    }
    if (!PUScriptTranslator::validateProperty(compiler, property, property->name, kind))
        return false;
    const PUAbstractNodeList& values = property->values;
    // front() needs a non-empty list, so this line has to stay behind the validation.
    const PUAbstractNode* first = values.front();
    switch (kind) {
    case VAL_REAL: return PUScriptTranslator::getFloat(first, &value->real);
    case VAL_BOOL: return PUScriptTranslator::getBoolean(first, &value->boolean);
    case VAL_UINT: return PUScriptTranslator::getUInt(first, &value->uinteger);
    case VAL_INT: return PUScriptTranslator::getInt(first, &value->integer);
    case VAL_STRING: return PUScriptTranslator::getString(first, &value->text);
    case VAL_VECTOR2: {
        Vec2 vector;
        if (!PUScriptTranslator::getVector2(values.begin(), values.end(), &vector))
            return false;
        // Unused components are zeroed: 3 and 4 give (3, 4, 0, 0).
        value->vector = Vec4(vector.x, vector.y, 0.0f, 0.0f);
        return true;
    }
    case VAL_VECTOR3: {
        Vec3 vector;
        if (!PUScriptTranslator::getVector3(values.begin(), values.end(), &vector))
            return false;
        value->vector = Vec4(vector.x, vector.y, vector.z, 0.0f);
        return true;
    }
    case VAL_VECTOR4: return PUScriptTranslator::getVector4(values.begin(), values.end(), &value->vector);
    case VAL_COLOUR:
        // Three values pass the check, but a colour reads four: the target stays as it was.
        return PUScriptTranslator::getVector4(values.begin(), values.end(), &value->vector);
    case VAL_QUATERNION: return PUScriptTranslator::getQuaternion(values.begin(), values.end(), &value->quaternion);
    // A kind without a case has passed validation but is not read; apply finds only the property.
    default: return true;
    }
}

} // namespace ge
