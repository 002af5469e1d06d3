/*
 * Reads members and elements of a parsed rapidjson value without tripping its kind and range
 * assertions. The getters that return a reference fall back to one shared null value, so lookups
 * can be chained through missing levels. The typed getters go through present() and element(),
 * which answer null for what cannot be read, and then choose between the value found and the
 * caller's default.
 */
#include "engine/editor-support/studio/common/JsonValueHelper.h"

#include <rapidjson/document.h>

#include <climits>
#include <cmath>

namespace ge::studio {

namespace {

// Callers keep references to this value, so it has to outlive each call; a local or temporary null
// would dangle.
const rapidjson::Value& nullValue()
{
    static const rapidjson::Value value;
    return value;
}

// The member when it is there and not null.
const rapidjson::Value* present(const rapidjson::Value& value, const char* key)
{
    // FindMember may be called on objects only, so the kind is tested first.
    if (!value.IsObject() || !key)
        return nullptr;
    auto member = value.FindMember(key);
    if (member == value.MemberEnd() || member->value.IsNull())
        return nullptr;
    return &member->value;
}

const rapidjson::Value* element(const rapidjson::Value& value, int index)
{
    // The sign is tested before the cast: -1 as an unsigned SizeType would be a huge index.
    if (!value.IsArray() || index < 0 || static_cast<rapidjson::SizeType>(index) >= value.Size())
        return nullptr;
    return &value[static_cast<rapidjson::SizeType>(index)];
}

} // namespace

JsonValueHelper* JsonValueHelper::getInstance()
{
    // Stateless and read from the armature loading thread too: made once,
    // thread-safely, and never deleted.
    static JsonValueHelper instance;
    return &instance;
}

// A member written as null is returned itself; callers cannot tell it from a missing one through
// isValid().
const rapidjson::Value& JsonValueHelper::getSubValue(const rapidjson::Value& value, const char* key) const
{
    if (!value.IsObject() || !key)
        return nullValue();
    auto member = value.FindMember(key);
    return member == value.MemberEnd() ? nullValue() : member->value;
}

const rapidjson::Value& JsonValueHelper::getArrayItemOfKey(const rapidjson::Value& value, const char* key,
                                                           int index) const
{
    return getArrayItem(getSubValue(value, key), index);
}

// Does the same as getArrayItemOfKey: the element may be of any kind and is not checked to be an
// object.
const rapidjson::Value& JsonValueHelper::getObjectItemOfKey(const rapidjson::Value& value, const char* key,
                                                            int index) const
{
    return getArrayItemOfKey(value, key, index);
}

const rapidjson::Value& JsonValueHelper::getArrayItem(const rapidjson::Value& value, int index) const
{
    const rapidjson::Value* item = element(value, index);
    return item ? *item : nullValue();
}

int JsonValueHelper::getIntValue(const rapidjson::Value& value, const char* key, int defaultValue) const
{
    const rapidjson::Value* member = present(value, key);
    if (!member || !member->IsNumber())
        return defaultValue;
    // Exact integers leave here, so the floating-point path below sees just the other numbers.
    if (member->IsInt())
        return member->GetInt();
    // A fraction or an out-of-range number: truncated and clamped.
    const double number = member->GetDouble();
    if (std::isnan(number))
        return defaultValue;
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    // 3000000000 gives INT_MAX, 2.9 gives 2 and -2.9 gives -2.
    if (number >= double(INT_MAX))
        return INT_MAX;
    if (number <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(number);
}

float JsonValueHelper::getFloatValue(const rapidjson::Value& value, const char* key, float defaultValue) const
{
    const rapidjson::Value* member = present(value, key);
    return member && member->IsNumber() ? static_cast<float>(member->GetDouble()) : defaultValue;
}

// The default serves a missing or null member only. Any other member is compared with JSON true,
// so 1 or "true" reads as false even when the default is true.
bool JsonValueHelper::getBoolValue(const rapidjson::Value& value, const char* key, bool defaultValue) const
{
    const rapidjson::Value* member = present(value, key);
    return member ? member->IsTrue() : defaultValue;
}

// The pointer returned points into the document's own storage, or is the caller's default; it must
// not be used after the document is gone.
const char* JsonValueHelper::getStringValue(const rapidjson::Value& value, const char* key,
                                            const char* defaultValue) const
{
    const rapidjson::Value* member = present(value, key);
    return member && member->IsString() ? member->GetString() : defaultValue;
}

// An object counts its members, so {"a":1,"b":2} gives 2. An empty array gives 0, not the default.
int JsonValueHelper::getArrayCount(const rapidjson::Value& value, const char* key, int defaultValue) const
{
    const rapidjson::Value* member = present(value, key);
    if (!member)
        return defaultValue;
    if (member->IsArray())
        return static_cast<int>(member->Size());
    return member->IsObject() ? static_cast<int>(member->MemberCount()) : defaultValue;
}

float JsonValueHelper::getFloatFromArray(const rapidjson::Value& value, const char* key, int index,
                                         float defaultValue) const
{
    const rapidjson::Value* member = present(value, key);
    const rapidjson::Value* item = member ? element(*member, index) : nullptr;
    return item && item->IsNumber() ? static_cast<float>(item->GetDouble()) : defaultValue;
}

const char* JsonValueHelper::getStringValueFromArray(const rapidjson::Value& value, const char* key, int index,
                                                     const char* defaultValue) const
{
    const rapidjson::Value* member = present(value, key);
    const rapidjson::Value* item = member ? element(*member, index) : nullptr;
    return item && item->IsString() ? item->GetString() : defaultValue;
}

// Pairs with the shared null value: false, 0 and "" are valid, null alone is not.
bool JsonValueHelper::isValid(const rapidjson::Value& value) const
{
    return !value.IsNull();
}

// True for a member written as null as well, though the typed getters then give their default.
bool JsonValueHelper::hasKey(const rapidjson::Value& value, const char* key) const
{
    return value.IsObject() && key && value.HasMember(key);
}

bool JsonValueHelper::isValidArrayIndex(const rapidjson::Value& value, int index) const
{
    return element(value, index) != nullptr;
}

} // namespace ge::studio
