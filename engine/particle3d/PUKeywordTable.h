#pragma once
// A block's keywords declared as data: keyword, the kind its values must have
// and what reading it does to the target (a record or an object). One reader
// serves every table, so a keyword is one line and no translator repeats the
// parsing; readPUScriptValue alone also serves tables kept elsewhere.

#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec4.h"
#include "engine/particle3d/PUScriptTranslator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge {

// Table kinds beyond the checked value kinds.
enum PUTableKind : std::uint32_t {
    // Accepted without looking at the values; apply may be null ("nothing is set").
    VAL_ACCEPTED = 1000,
    // Not validated or read: apply reads the property itself.
    VAL_RAW,
    // One or more words, read space separated into text ("emits" takes a
    // type and a name); the row limits how many.
    VAL_WORDS,
};

// A property's values as read for its kind. Vectors and colours fill vector
// from x on; a colour reads four values (three pass the check, then refuse).
struct PUScriptValue {
    const PUPropertyAbstractNode* property = nullptr;
    float real = 0.0f;
    bool boolean = false;
    std::uint32_t uinteger = 0;
    std::int32_t integer = 0;
    std::string text;
    Vec4 vector;
    Quaternion quaternion;
};

template <class Target>
struct PUKeywordEntry {
    std::string keyword;
    std::uint32_t kind;
    void (*apply)(Target& target, const PUScriptValue& value);
};

template <class Target>
using PUKeywordTable = std::vector<PUKeywordEntry<Target>>;

enum class PUKeywordResult {
    Unknown, // no entry has the property's name
    Refused, // the values failed their check or could not be read: nothing changed
    Applied,
};

// Checks and reads the property's values for its kind; false when refused.
bool readPUScriptValue(PUScriptCompiler* compiler, const PUPropertyAbstractNode* property, std::uint32_t kind,
                       PUScriptValue* value);

// Applies the first entry whose keyword equals the property's name.
template <class Target>
PUKeywordResult applyPUKeyword(const PUKeywordTable<Target>& table, PUScriptCompiler* compiler,
                               const PUPropertyAbstractNode* property, Target& target)
{
    for (const PUKeywordEntry<Target>& entry : table) {
        if (entry.keyword != property->name)
            continue;
        PUScriptValue value;
        if (!readPUScriptValue(compiler, property, entry.kind, &value))
            return PUKeywordResult::Refused;
        if (entry.apply)
            entry.apply(target, value);
        return PUKeywordResult::Applied;
    }
    return PUKeywordResult::Unknown;
}

} // namespace ge
