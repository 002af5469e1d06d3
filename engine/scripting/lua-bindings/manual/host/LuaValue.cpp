/*
 * Builds, copies and frees a tagged union. The factories start from a default value, then set the
 * tag and the matching union member; strings, dictionaries and arrays go into a heap object of
 * their own. Copying and assignment run through copy, destruction and assignment through
 * releaseOwned. Both switch on the tag, so a new kind that owns something needs a case in each.
 */
#include "engine/scripting/lua-bindings/manual/host/LuaValue.h"

#include "engine/foundation/Ref.h"

namespace ge {

LuaValue LuaValue::intValue(int value)
{
    LuaValue v;
    // The tag stays as it is, since a default value is already an int.
    v._value.intValue = value;
    return v;
}

LuaValue LuaValue::floatValue(float value)
{
    LuaValue v;
    v._type = kLuaValueTypeFloat;
    v._value.floatValue = value;
    return v;
}

LuaValue LuaValue::booleanValue(bool value)
{
    LuaValue v;
    v._type = kLuaValueTypeBoolean;
    v._value.booleanValue = value;
    return v;
}

LuaValue LuaValue::stringValue(const char* value)
{
    return stringValue(std::string(value ? value : ""));
}

LuaValue LuaValue::stringValue(const std::string& value)
{
    LuaValue v;
    v._type = kLuaValueTypeString;
    v._value.stringValue = new std::string(value);
    return v;
}

LuaValue LuaValue::dictValue(const LuaValueDict& dict)
{
    LuaValue v;
    v._type = kLuaValueTypeDict;
    v._value.dictValue = new LuaValueDict(dict);
    return v;
}

LuaValue LuaValue::arrayValue(const LuaValueArray& array)
{
    LuaValue v;
    v._type = kLuaValueTypeArray;
    v._value.arrayValue = new LuaValueArray(array);
    return v;
}

LuaValue LuaValue::objectValue(Ref* object, const std::string& typeName)
{
    LuaValue v;
    v._type = kLuaValueTypeObject;
    v._value.objectValue = object;
    v._typeName = typeName;
    // Balanced by the release in releaseOwned; a null object is allowed and skips both.
    if (object)
        object->retain();
    return v;
}

LuaValue::LuaValue(const LuaValue& other)
{
    copy(other);
}

LuaValue& LuaValue::operator=(const LuaValue& other)
{
    // Self-assignment must do nothing, or releaseOwned would free the very data that copy then
    // reads.
    if (this != &other) {
        releaseOwned();
        copy(other);
    }
    return *this;
}

LuaValue::~LuaValue()
{
    releaseOwned();
}

void LuaValue::copy(const LuaValue& other)
{
    _type = other._type;
    // Enough for int, float and boolean; for owned kinds this copies just the pointer, which the
    // cases below replace with a duplicate.
    _value = other._value;
    _typeName.clear();
    switch (_type) {
    case kLuaValueTypeString: _value.stringValue = new std::string(*other._value.stringValue); break;
    case kLuaValueTypeDict: _value.dictValue = new LuaValueDict(*other._value.dictValue); break;
    case kLuaValueTypeArray: _value.arrayValue = new LuaValueArray(*other._value.arrayValue); break;
    case kLuaValueTypeObject:
        if (_value.objectValue)
            _value.objectValue->retain();
        _typeName = other._typeName;
        break;
    default: break;
    }
}

void LuaValue::releaseOwned()
{
    switch (_type) {
    case kLuaValueTypeString: delete _value.stringValue; break;
    case kLuaValueTypeDict: delete _value.dictValue; break;
    case kLuaValueTypeArray: delete _value.arrayValue; break;
    case kLuaValueTypeObject:
        if (_value.objectValue)
            _value.objectValue->release();
        break;
    default: break;
    }
    // Back to int 0, so that a further call finds nothing to free.
    _type = kLuaValueTypeInt;
    _value.intValue = 0;
}

} // namespace ge
