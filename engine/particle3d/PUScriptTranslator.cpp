/*
 * Reads typed values out of abstract nodes and checks the form of a property. The scalar readers
 * accept atoms only, the vector and quaternion readers pass each value through the float reader,
 * and the property checks combine these with a count of values. No state is kept between calls,
 * and a refusal is a plain false without a log line. Object nodes take another path: they go to
 * the translator that the translate manager names.
 */
#include "engine/particle3d/PUScriptTranslator.h"

#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/particle3d/PUTranslateManager.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace ge {

namespace {
const PUAtomAbstractNode* atomOf(const PUAbstractNode* node)
{
    return node && node->type == ANT_ATOM ? static_cast<const PUAtomAbstractNode*>(node) : nullptr;
}

// Null means the node is no property, which differs from a property with an empty list. The
// pointer leads into the node, so it must not outlive it.
const PUAbstractNodeList* valuesOf(const PUAbstractNode* node)
{
    return node && node->type == ANT_PROPERTY ? &static_cast<const PUPropertyAbstractNode*>(node)->values : nullptr;
}

// The leading integer of a text as a sign and magnitude, as a "%d"/"%u"
// conversion sees it: leading blanks, an optional sign, decimal digits.
bool leadingInteger(const std::string& text, bool* negative, unsigned long long* magnitude)
{
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    *negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // strtoull would itself skip blanks and take a sign, so a digit is required first; this
    // refuses "--5" and "- 5".
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number. Text after the digits is ignored: "12px" gives 12 and "3.7" gives 3.
    errno = 0;
    *magnitude = std::strtoull(p, nullptr, 10);
    return errno != ERANGE;
}
} // namespace

bool PUScriptTranslator::getFloat(const PUAbstractNode* node, float* result)
{
    const PUAtomAbstractNode* atom = atomOf(node);
    if (!atom)
        return false;
    const char* text = atom->value.c_str();
    char* end = nullptr;
    // end stays at the start of the text when no number was read. Text after a number is ignored,
    // so "1.5x" gives 1.5.
    const float value = std::strtof(text, &end);
    // Overflow and "nan"/"inf" would spread into positions and sizes.
    if (end == text || !std::isfinite(value))
        return false;
    *result = value;
    return true;
}

bool PUScriptTranslator::getInt(const PUAbstractNode* node, int* result)
{
    const PUAtomAbstractNode* atom = atomOf(node);
    bool negative = false;
    unsigned long long magnitude = 0;
    if (!atom || !leadingInteger(atom->value, &negative, &magnitude))
        return false;
    // The negative range reaches one further: -2147483648 is read, -2147483649 is refused. The
    // negation below runs in long long because 2147483648 does not fit an int.
    const unsigned long long limit = negative ? static_cast<unsigned long long>(INT_MAX) + 1 : INT_MAX;
    if (magnitude > limit)
        return false;
    *result = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

bool PUScriptTranslator::getUInt(const PUAbstractNode* node, unsigned int* result)
{
    const PUAtomAbstractNode* atom = atomOf(node);
    bool negative = false;
    unsigned long long magnitude = 0;
    if (!atom || !leadingInteger(atom->value, &negative, &magnitude) || magnitude > UINT_MAX)
        return false;
    // The negation below wraps around: "-4294967295" has an allowed magnitude and reads as 1.
    const auto value = static_cast<unsigned int>(magnitude);
    *result = negative ? 0u - value : value;
    return true;
}

bool PUScriptTranslator::getBoolean(const PUAbstractNode* node, bool* result)
{
    const PUAtomAbstractNode* atom = atomOf(node);
    if (!atom)
        return false;
    *result = atom->value == "true";
    return true;
}

bool PUScriptTranslator::getString(const PUAbstractNode* node, std::string* result)
{
    const PUAtomAbstractNode* atom = atomOf(node);
    if (!atom)
        return false;
    *result = atom->value;
    return true;
}

namespace {
// Reads up to max floats into the components in order; false at the first
// unreadable value or when fewer than needed were read.
bool readComponents(PUScriptTranslator::ValueIterator first, PUScriptTranslator::ValueIterator end,
                    float* const* components, int componentCount, int max)
{
    int read = 0;
    for (; first != end && read < max; ++first) {
        float value = 0.0f;
        // Components read before a bad value are already written, so a false result may leave the
        // target partly changed.
        if (!PUScriptTranslator::getFloat(*first, &value))
            return false;
        if (read < componentCount)
            *components[read] = value;
        ++read;
    }
    // A max below the component count also counts as a full read: max 2 on a Vec3 sets x and y and
    // leaves z as it was. With max 3, two values give false.
    return read == max || read >= componentCount;
}
} // namespace

bool PUScriptTranslator::getVector2(ValueIterator first, ValueIterator end, Vec2* result, int max)
{
    float* components[] = {&result->x, &result->y};
    return readComponents(first, end, components, 2, max);
}

bool PUScriptTranslator::getVector3(ValueIterator first, ValueIterator end, Vec3* result, int max)
{
    float* components[] = {&result->x, &result->y, &result->z};
    return readComponents(first, end, components, 3, max);
}

bool PUScriptTranslator::getVector4(ValueIterator first, ValueIterator end, Vec4* result, int max)
{
    float* components[] = {&result->x, &result->y, &result->z, &result->w};
    return readComponents(first, end, components, 4, max);
}

bool PUScriptTranslator::getQuaternion(ValueIterator first, ValueIterator end, Quaternion* result, int max)
{
    float* components[] = {&result->w, &result->x, &result->y, &result->z};
    return readComponents(first, end, components, 4, max);
}

std::string PUScriptTranslator::placeOf(const PUAbstractNode* node)
{
    return node->file + ":" + std::to_string(node->line);
}

bool PUScriptTranslator::validateProperty(PUScriptCompiler*, const PUAbstractNode* property, const std::string&,
                                          std::uint32_t kind)
{
    const PUAbstractNodeList* values = valuesOf(property);
    if (!values || values->empty())
        return false;
    const std::size_t count = values->size();
    const PUAbstractNode* first = values->front();
    switch (kind) {
    case VAL_REAL: {
        float value;
        return count == 1 && getFloat(first, &value);
    }
    case VAL_BOOL: return count == 1 && first->type == ANT_ATOM;
    case VAL_UINT: {
        unsigned int value;
        return count == 1 && getUInt(first, &value);
    }
    case VAL_INT: {
        int value;
        return count == 1 && getInt(first, &value);
    }
    case VAL_STRING: return count == 1;
    case VAL_VECTOR2: {
        Vec2 value;
        // The reader stops after two values and would accept a longer list, so the count is
        // bounded here; together they demand exactly two.
        return count <= 2 && getVector2(values->begin(), values->end(), &value);
    }
    case VAL_VECTOR3: {
        Vec3 value;
        return count <= 3 && getVector3(values->begin(), values->end(), &value);
    }
    case VAL_VECTOR4: {
        Vec4 value;
        return count <= 4 && getVector4(values->begin(), values->end(), &value);
    }
    // Only the count is checked here; three words that are no numbers pass as well.
    case VAL_COLOUR: return count == 3 || count == 4;
    case VAL_QUATERNION: {
        Quaternion value;
        return count <= 4 && getQuaternion(values->begin(), values->end(), &value);
    }
    default: return true;
    }
}

bool PUScriptTranslator::hasValues(PUScriptCompiler*, const PUAbstractNode* property, const std::string&)
{
    const PUAbstractNodeList* values = valuesOf(property);
    return values && !values->empty();
}

bool PUScriptTranslator::hasAtMostValues(PUScriptCompiler*, const PUAbstractNode* property, const std::string&,
                                         std::size_t count)
{
    // An empty list passes, unlike in hasValues, but a node that is no property does not.
    const PUAbstractNodeList* values = valuesOf(property);
    return values && values->size() <= count;
}

bool PUScriptTranslator::hasValueCountInRange(PUScriptCompiler*, const PUAbstractNode* property, const std::string&,
                                              std::size_t min, std::size_t max)
{
    const PUAbstractNodeList* values = valuesOf(property);
    return values && min <= values->size() && values->size() <= max;
}

void PUScriptTranslator::processNode(PUScriptCompiler* compiler, PUAbstractNode* node)
{
    // The abstract flag is read through a cast to an object node, so the type test has to come
    // first.
    if (!node || node->type != ANT_OBJECT || static_cast<PUObjectAbstractNode*>(node)->abstract)
        return;
    // Without a translator for the node nothing happens. Child nodes are not visited here; that is
    // up to the translate call.
    if (PUScriptTranslator* translator = PUTranslateManager::Instance()->getTranslator(node))
        translator->translate(compiler, node);
}

} // namespace ge
