#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

// A tagged variant of scalars, a string or a container of values. Strings and
// containers are owned by exactly one Value and deep-copied with it.
class Value {
public:
    // The codes are shared with every caller that switches on them.
    enum class Type : std::int32_t {
        NONE = 0,
        BYTE,
        INTEGER,
        UNSIGNED,
        FLOAT,
        DOUBLE,
        BOOLEAN,
        STRING,
        VECTOR,
        MAP,
        INT_KEY_MAP,
    };

    static const Value Null;

    Value() { _field.bits = 0; }
    explicit Value(unsigned char v);
    explicit Value(int v);
    explicit Value(unsigned int v);
    explicit Value(float v);
    explicit Value(double v);
    explicit Value(bool v);
    explicit Value(const char* v);
    explicit Value(const std::string& v);
    explicit Value(const ValueVector& v);
    explicit Value(ValueVector&& v);
    explicit Value(const ValueMap& v);
    explicit Value(ValueMap&& v);
    explicit Value(const ValueMapIntKey& v);
    explicit Value(ValueMapIntKey&& v);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value() { clear(); }

    // Every assignment is safe when the source lives inside this value.
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(unsigned char v);
    Value& operator=(int v);
    Value& operator=(unsigned int v);
    Value& operator=(float v);
    Value& operator=(double v);
    Value& operator=(bool v);
    Value& operator=(const char* v);
    Value& operator=(const std::string& v);
    Value& operator=(const ValueVector& v);
    Value& operator=(ValueVector&& v);
    Value& operator=(const ValueMap& v);
    Value& operator=(ValueMap&& v);
    Value& operator=(const ValueMapIntKey& v);
    Value& operator=(ValueMapIntKey&& v);

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }

    // Conversions never fail: a kind without a meaningful conversion gives
    // the zero of the target (the empty string for asString).
    unsigned char asByte() const;
    int asInt() const;
    unsigned int asUnsignedInt() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;

    // The held container; call only on a value of the matching type.
    ValueVector& asValueVector() { return *_field.vectorValue; }
    const ValueVector& asValueVector() const { return *_field.vectorValue; }
    ValueMap& asValueMap() { return *_field.mapValue; }
    const ValueMap& asValueMap() const { return *_field.mapValue; }
    const ValueMapIntKey& asIntKeyMap() const { return *_field.intKeyMapValue; }

    // A multi-line dump, one line per scalar, tabs for nesting.
    std::string getDescription() const;

    // Frees what the value owns and makes it NONE.
    void clear();
    // Makes the value an empty one of the given type (no change when it already has it).
    void reset(Type type);

private:
    void copyFrom(const Value& other);
    void takeFrom(Value& other);
    void setType(Type type);

    union {
        unsigned char byteValue;
        int intValue;
        unsigned int unsignedValue;
        float floatValue;
        double doubleValue;
        bool boolValue;
        std::string* stringValue;
        ValueVector* vectorValue;
        ValueMap* mapValue;
        ValueMapIntKey* intKeyMapValue;
        std::uint64_t bits;
    } _field;
    Type _type = Type::NONE;
};

extern const ValueMap ValueMapNull;

} // namespace ge
