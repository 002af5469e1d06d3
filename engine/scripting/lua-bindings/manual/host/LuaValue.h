/*
 * Defines a copyable value whose tag says which union member is live. Static factories make one,
 * and getType tells a reader which accessor fits. Dictionaries and arrays hold further values, so
 * nested data forms a tree. Copy operations are declared but no move ones, so even std::move
 * copies the whole tree.
 */
#pragma once

#include <list>
#include <map>
#include <string>

namespace ge {

class Ref;
class LuaValue;

using LuaValueDict = std::map<std::string, LuaValue>;
using LuaValueArray = std::list<LuaValue>;

enum LuaValueType {
    kLuaValueTypeInt = 0,
    kLuaValueTypeFloat = 1,
    kLuaValueTypeBoolean = 2,
    kLuaValueTypeString = 3,
    kLuaValueTypeDict = 4,
    kLuaValueTypeArray = 5,
    kLuaValueTypeObject = 6,
};

// A tagged value native code builds Lua data from: numbers, booleans,
// strings, dictionaries and arrays (deep-copied), and engine objects
// (retained). LuaStack::pushLuaValue turns it into Lua values.
class LuaValue {
public:
    static LuaValue intValue(int value);
    static LuaValue floatValue(float value);
    static LuaValue booleanValue(bool value);
    static LuaValue stringValue(const char* value); // null gives ""
    static LuaValue stringValue(const std::string& value);
    static LuaValue dictValue(const LuaValueDict& dict);
    static LuaValue arrayValue(const LuaValueArray& array);
    static LuaValue objectValue(Ref* object, const std::string& typeName);

    LuaValue() = default;
    LuaValue(const LuaValue& other);
    LuaValue& operator=(const LuaValue& other);
    ~LuaValue();

    LuaValueType getType() const { return _type; }
    // Empty for every kind but objects.
    const std::string& getObjectTypename() const { return _typeName; }
    // The accessors don't check the tag: stringValue() on an int value would follow a number as if
    // it were a pointer.
    int intValue() const { return _value.intValue; }
    float floatValue() const { return _value.floatValue; }
    bool booleanValue() const { return _value.booleanValue; }
    const std::string& stringValue() const { return *_value.stringValue; }
    const LuaValueDict& dictValue() const { return *_value.dictValue; }
    const LuaValueArray& arrayValue() const { return *_value.arrayValue; }
    Ref* objectValue() const { return _value.objectValue; }

private:
    void copy(const LuaValue& other);
    void releaseOwned();

    // The {0} initializes the first member, intValue, in step with the default int tag.
    union {
        int intValue;
        float floatValue;
        bool booleanValue;
        std::string* stringValue;
        // Held by pointer because the container's element type, LuaValue, is still incomplete
        // here.
        LuaValueDict* dictValue;
        LuaValueArray* arrayValue;
        Ref* objectValue;
    } _value{0};
    LuaValueType _type = kLuaValueTypeInt;
    std::string _typeName;
};

} // namespace ge
