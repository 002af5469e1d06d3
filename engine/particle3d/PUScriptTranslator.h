#pragma once
// Base of every particle and material script translator: reading property
// values, checking a property's value count and form, and handing child
// blocks to the translator responsible for them.

#include "engine/particle3d/PUScriptCompiler.h"

#include <cstdint>
#include <string>

namespace ge {

class Quaternion;
class Vec2;
class Vec3;
class Vec4;

// What validateProperty expects of a property's values.
enum PUValueKind : std::uint32_t {
    VAL_REAL = 0,
    VAL_BOOL,
    VAL_UINT,
    VAL_INT,
    VAL_STRING,
    VAL_VECTOR2,
    VAL_VECTOR3,
    VAL_VECTOR4,
    VAL_COLOUR,
    VAL_QUATERNION,
    VAL_ANY, // at least one value
};

class PUScriptTranslator {
public:
    using ValueIterator = PUAbstractNodeList::const_iterator;

    virtual ~PUScriptTranslator() = default;

    // Object translators build what a block describes.
    virtual void translate(PUScriptCompiler* compiler, PUAbstractNode* node) {}
    // Type translators apply their own keywords; true when they applied the property.
    virtual bool translateChildProperty(PUScriptCompiler* compiler, PUAbstractNode* node) { return false; }
    // Whether a type translator has a keyword of the property's name for the
    // object it would go to, applied or not; one that cannot tell says yes.
    virtual bool knowsProperty(PUAbstractNode* node) const { return true; }
    // Type translators that accept child blocks of their own; true when handled.
    virtual bool translateChildObject(PUScriptCompiler* compiler, PUAbstractNode* node) { return false; }
    virtual bool isSystemTranslator() const { return false; }

    // Scalar readers: true, with the result written, when the node is an atom
    // whose text starts with a number of that kind. Numbers that do not fit
    // the type (or are not finite) are refused.
    static bool getFloat(const PUAbstractNode* node, float* result);
    static bool getInt(const PUAbstractNode* node, int* result);
    // Follows unsigned conversion: "-1" reads as 4294967295.
    static bool getUInt(const PUAbstractNode* node, unsigned int* result);
    // True for any atom; the result is whether its text is exactly "true".
    static bool getBoolean(const PUAbstractNode* node, bool* result);
    static bool getString(const PUAbstractNode* node, std::string* result);

    // Read up to max consecutive values as floats, component by component;
    // true when max values, or at least the type's component count, were read.
    static bool getVector2(ValueIterator first, ValueIterator end, Vec2* result, int max = 2);
    static bool getVector3(ValueIterator first, ValueIterator end, Vec3* result, int max = 3);
    static bool getVector4(ValueIterator first, ValueIterator end, Vec4* result, int max = 4);
    // The first value is w, then x, y, z.
    static bool getQuaternion(ValueIterator first, ValueIterator end, Quaternion* result, int max = 4);

    // "file:line" of a node, for log lines.
    static std::string placeOf(const PUAbstractNode* node);

    static bool validateProperty(PUScriptCompiler* compiler, const PUAbstractNode* property, const std::string& keyword,
                                 std::uint32_t kind);
    static bool hasValues(PUScriptCompiler* compiler, const PUAbstractNode* property, const std::string& keyword);
    static bool hasAtMostValues(PUScriptCompiler* compiler, const PUAbstractNode* property, const std::string& keyword,
                                std::size_t count);
    static bool hasValueCountInRange(PUScriptCompiler* compiler, const PUAbstractNode* property,
                                     const std::string& keyword, std::size_t min, std::size_t max);

    // Reporting hooks; silent: a refused property or unknown block just has no effect.
    virtual void reportUnexpectedNode(PUScriptCompiler* compiler, PUAbstractNode* node) {}
    virtual void reportUnexpectedProperty(PUScriptCompiler* compiler, PUAbstractNode* node) {}

    // Hands a non-abstract object node to the translator the translate manager
    // routes it to; anything else is left alone.
    void processNode(PUScriptCompiler* compiler, PUAbstractNode* node);
};

} // namespace ge
