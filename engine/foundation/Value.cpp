/*
 * Implements a tagged union whose strings and containers sit on the heap behind one raw pointer,
 * with the type tag deciding which union member is valid and what must be freed. Construction
 * starts from NONE and then fills in storage and tag. Copies duplicate the heap object, while
 * moves hand over the pointer and leave the source NONE, so each allocation keeps a single owner.
 * The conversions switch on the tag and share the saturating and text helpers at the top. The dump
 * walks nested containers recursively.
 */
#include "engine/foundation/Value.h"

#include "engine/foundation/Utils.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ge {

const Value Value::Null;
// The header's extern declaration gives this const object external linkage; without it, it would
// be private to this source file.
const ValueMap ValueMapNull;

namespace {

// Seven decimals match what utils::atof keeps, so float text is read back uncut. Double text is
// not: 0.123456789 prints with 16 decimals but reads back as 0.1234567.
constexpr int kFloatDecimals = 7;
constexpr int kDoubleDecimals = 16;

// Truncation toward zero that saturates at the limits of the target.
int truncToInt(double v)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for values the
    // target cannot hold.
    if (std::isnan(v))
        return 0;
    // Limits are tested before casting: 3e9 gives 2147483647, while -2.9 passes through and
    // truncates to -2.
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

unsigned int truncToUnsigned(double v)
{
    // Negative values become 0 here rather than wrapping, unlike a negative INTEGER in
    // asUnsignedInt.
    if (std::isnan(v) || v <= 0.0)
        return 0;
    if (v >= static_cast<double>(UINT_MAX))
        return UINT_MAX;
    return static_cast<unsigned int>(v);
}

// Fixed-point text in the classic locale.
std::string fixedText(double v, int decimals)
{
    // Large enough for the longest double: 309 integer digits, a sign, the point and 16 decimals
    // make 327 characters.
    char buffer[512];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return std::string();
    // to_chars writes no terminator, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

int textToInt(const std::string& text)
{
    // Parsing stops at the first character that is not part of the number: "12abc" gives 12 and
    // "abc" gives 0. The clamps below matter where long is wider than int.
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

void appendTabs(std::string& out, int depth)
{
    out.append(static_cast<std::size_t>(depth), '\t');
}

// Declared ahead because describeContainer and describe call each other, one level deeper for each
// nested container.
void describe(const Value& value, int depth, std::string& out);

template <class Container, class KeyText>
void describeContainer(const Container& container, int depth, char open, char close, KeyText keyText, std::string& out)
{
    // A nested container follows its parent's "key: " on an unfinished line, so its bracket must
    // start a new one. At depth 0 getDescription has already written the line break.
    if (depth > 0)
        out += '\n';
    appendTabs(out, depth);
    out += open;
    out += '\n';
    // Entries come in the container's own order: by index for vectors, unspecified for the hash
    // maps. A vector holding the integer 1 prints "[", then a tab and "0: 1", then "]", each on
    // its own line.
    for (const auto& entry : container) {
        appendTabs(out, depth + 1);
        out += keyText(entry);
        out += ": ";
        describe(entry.second, depth + 1, out);
    }
    appendTabs(out, depth);
    out += close;
    out += '\n';
}

void describe(const Value& value, int depth, std::string& out)
{
    switch (value.getType()) {
    case Value::Type::VECTOR: {
        // Pair each element with its index so one routine serves all containers.
        std::vector<std::pair<std::size_t, const Value&>> indexed;
        // The pairs hold references into this vector, so no element is copied; they are used only
        // while the value is alive and unchanged.
        const ValueVector& vector = value.asValueVector();
        indexed.reserve(vector.size());
        for (std::size_t i = 0; i < vector.size(); ++i)
            indexed.emplace_back(i, vector[i]);
        describeContainer(
            indexed, depth, '[', ']', [](const auto& e) { return std::to_string(e.first); }, out);
        break;
    }
    case Value::Type::MAP:
        describeContainer(
            value.asValueMap(), depth, '{', '}', [](const auto& e) { return e.first; }, out);
        break;
    case Value::Type::INT_KEY_MAP:
        describeContainer(
            value.asIntKeyMap(), depth, '{', '}', [](const auto& e) { return std::to_string(e.first); }, out);
        break;
    default:
        out += value.asString();
        out += '\n';
        break;
    }
}

} // namespace

// The scalar constructors delegate to Value() first, because the assignment they use reads the tag
// and may clear the old contents.
Value::Value(unsigned char v) : Value()
{
    *this = v;
}
Value::Value(int v) : Value()
{
    *this = v;
}
Value::Value(unsigned int v) : Value()
{
    *this = v;
}
Value::Value(float v) : Value()
{
    *this = v;
}
Value::Value(double v) : Value()
{
    *this = v;
}
Value::Value(bool v) : Value()
{
    *this = v;
}

Value::Value(const char* v) : Value()
{
    // std::string must not be built from a null pointer, hence the substitute. The tag is set only
    // after the allocation succeeds; if new throws, the destructor still sees NONE and frees
    // nothing.
    _field.stringValue = new std::string(v ? v : "");
    _type = Type::STRING;
}

Value::Value(const std::string& v) : Value()
{
    _field.stringValue = new std::string(v);
    _type = Type::STRING;
}

// Copies the argument into a temporary and passes it to the move constructor, so the allocation is
// written once; the map versions do the same.
Value::Value(const ValueVector& v) : Value(ValueVector(v)) {}

Value::Value(ValueVector&& v) : Value()
{
    _field.vectorValue = new ValueVector(std::move(v));
    _type = Type::VECTOR;
}

Value::Value(const ValueMap& v) : Value(ValueMap(v)) {}

Value::Value(ValueMap&& v) : Value()
{
    _field.mapValue = new ValueMap(std::move(v));
    _type = Type::MAP;
}

Value::Value(const ValueMapIntKey& v) : Value(ValueMapIntKey(v)) {}

Value::Value(ValueMapIntKey&& v) : Value()
{
    _field.intKeyMapValue = new ValueMapIntKey(std::move(v));
    _type = Type::INT_KEY_MAP;
}

Value::Value(const Value& other) : Value()
{
    copyFrom(other);
}

Value::Value(Value&& other) noexcept : Value()
{
    takeFrom(other);
}

Value& Value::operator=(const Value& other)
{
    if (this == &other)
        return *this;
    // Copy before clearing: the source may live inside this value.
    Value copy(other);
    // The copy is complete before anything is freed, so a failed allocation leaves this value as
    // it was. Afterwards takeFrom empties the local, whose destructor then has nothing to delete.
    clear();
    takeFrom(copy);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other)
        return *this;
    // Detach first: the source may live inside this value.
    Value taken;
    taken.takeFrom(other);
    // If the source was an element of this value's container, this destroys it; its contents are
    // already held by the local.
    clear();
    takeFrom(taken);
    return *this;
}

// Used for scalar types only: it allocates nothing, so a string or container tag set here would go
// with a null pointer. Use reset for those.
void Value::setType(Type type)
{
    if (_type != type) {
        clear();
        _type = type;
    }
}

Value& Value::operator=(unsigned char v)
{
    setType(Type::BYTE);
    _field.byteValue = v;
    return *this;
}

Value& Value::operator=(int v)
{
    setType(Type::INTEGER);
    _field.intValue = v;
    return *this;
}

Value& Value::operator=(unsigned int v)
{
    setType(Type::UNSIGNED);
    _field.unsignedValue = v;
    return *this;
}

Value& Value::operator=(float v)
{
    setType(Type::FLOAT);
    _field.floatValue = v;
    return *this;
}

Value& Value::operator=(double v)
{
    setType(Type::DOUBLE);
    _field.doubleValue = v;
    return *this;
}

Value& Value::operator=(bool v)
{
    setType(Type::BOOLEAN);
    _field.boolValue = v;
    return *this;
}

// The container and string assignments build the new value first, so that
// assigning something held inside this value is safe.
Value& Value::operator=(const char* v)
{
    // The temporary selects the move assignment, which takes over its allocation without a second
    // deep copy.
    return *this = Value(v);
}
Value& Value::operator=(const std::string& v)
{
    return *this = Value(v);
}
Value& Value::operator=(const ValueVector& v)
{
    return *this = Value(v);
}
Value& Value::operator=(ValueVector&& v)
{
    return *this = Value(std::move(v));
}
Value& Value::operator=(const ValueMap& v)
{
    return *this = Value(v);
}
Value& Value::operator=(ValueMap&& v)
{
    return *this = Value(std::move(v));
}
Value& Value::operator=(const ValueMapIntKey& v)
{
    return *this = Value(v);
}
Value& Value::operator=(ValueMapIntKey&& v)
{
    return *this = Value(std::move(v));
}

// Expects this value to own nothing, since the old pointer is overwritten without being freed. The
// tag is written last, so a throwing allocation leaves the value NONE.
void Value::copyFrom(const Value& other)
{
    switch (other._type) {
    case Type::STRING: _field.stringValue = new std::string(*other._field.stringValue); break;
    case Type::VECTOR: _field.vectorValue = new ValueVector(*other._field.vectorValue); break;
    case Type::MAP: _field.mapValue = new ValueMap(*other._field.mapValue); break;
    case Type::INT_KEY_MAP: _field.intKeyMapValue = new ValueMapIntKey(*other._field.intKeyMapValue); break;
    // Scalars, and NONE, are copied as the whole 64-bit word, whichever member is active.
    default: _field.bits = other._field.bits; break;
    }
    _type = other._type;
}

// Transfers ownership without allocating, which is what lets the move operations be noexcept. This
// value must own nothing beforehand.
void Value::takeFrom(Value& other)
{
    _field.bits = other._field.bits;
    _type = other._type;
    // The source has to forget the pointer, or both destructors would delete the same object.
    other._field.bits = 0;
    other._type = Type::NONE;
}

void Value::clear()
{
    // Deleting a container runs the destructors of its elements, which clear themselves in turn,
    // so a whole tree is freed from its root.
    switch (_type) {
    case Type::STRING: delete _field.stringValue; break;
    case Type::VECTOR: delete _field.vectorValue; break;
    case Type::MAP: delete _field.mapValue; break;
    case Type::INT_KEY_MAP: delete _field.intKeyMapValue; break;
    default: break;
    }
    // Returning to zero bits and NONE makes a repeated clear harmless and lets reset produce zero
    // scalars without writing them.
    _field.bits = 0;
    _type = Type::NONE;
}

void Value::reset(Type type)
{
    // A value already of this type keeps its contents; call clear first when an empty container is
    // required.
    if (_type == type)
        return;
    clear();
    switch (type) {
    case Type::STRING: _field.stringValue = new std::string(); break;
    case Type::VECTOR: _field.vectorValue = new ValueVector(); break;
    case Type::MAP:
        _field.mapValue = new ValueMap();
        _field.mapValue->max_load_factor(1.0f);
        break;
    case Type::INT_KEY_MAP:
        _field.intKeyMapValue = new ValueMapIntKey();
        _field.intKeyMapValue->max_load_factor(1.0f);
        break;
    default: break;
    }
    _type = type;
}

unsigned char Value::asByte() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteValue;
    case Type::INTEGER:
    case Type::UNSIGNED:
    case Type::FLOAT:
    case Type::DOUBLE:
    // Goes through asInt and keeps the low eight bits: 300 gives 44 and -1 gives 255.
    case Type::STRING: return static_cast<unsigned char>(asInt() & 0xFF);
    case Type::BOOLEAN: return _field.boolValue ? 1 : 0;
    default: return 0;
    }
}

int Value::asInt() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteValue;
    case Type::INTEGER: return _field.intValue;
    case Type::UNSIGNED: return static_cast<int>(_field.unsignedValue);
    case Type::FLOAT: return truncToInt(_field.floatValue);
    case Type::DOUBLE: return truncToInt(_field.doubleValue);
    case Type::BOOLEAN: return _field.boolValue ? 1 : 0;
    case Type::STRING: return textToInt(*_field.stringValue);
    default: return 0;
    }
}

unsigned int Value::asUnsignedInt() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteValue;
    case Type::INTEGER: return static_cast<unsigned int>(_field.intValue);
    case Type::UNSIGNED: return _field.unsignedValue;
    case Type::FLOAT: return truncToUnsigned(_field.floatValue);
    case Type::DOUBLE: return truncToUnsigned(_field.doubleValue);
    case Type::BOOLEAN: return _field.boolValue ? 1u : 0u;
    // Text is parsed here directly, not through asInt, so numbers above INT_MAX such as
    // "3000000000" are kept.
    case Type::STRING: return static_cast<unsigned int>(std::strtoul(_field.stringValue->c_str(), nullptr, 10));
    default: return 0;
    }
}

float Value::asFloat() const
{
    switch (_type) {
    case Type::FLOAT: return _field.floatValue;
    case Type::DOUBLE: return static_cast<float>(_field.doubleValue);
    // Text goes through utils::atof, so digits past the seventh decimal are ignored here and in
    // asDouble.
    case Type::STRING: return static_cast<float>(utils::atof(_field.stringValue->c_str()));
    default: return static_cast<float>(asDouble());
    }
}

double Value::asDouble() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteValue;
    case Type::INTEGER: return _field.intValue;
    case Type::UNSIGNED: return _field.unsignedValue;
    case Type::FLOAT: return _field.floatValue;
    case Type::DOUBLE: return _field.doubleValue;
    case Type::BOOLEAN: return _field.boolValue ? 1.0 : 0.0;
    case Type::STRING: return utils::atof(_field.stringValue->c_str());
    default: return 0.0;
    }
}

bool Value::asBool() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteValue != 0;
    case Type::INTEGER: return _field.intValue != 0;
    case Type::UNSIGNED: return _field.unsignedValue != 0;
    case Type::FLOAT: return _field.floatValue != 0.0f;
    case Type::DOUBLE: return _field.doubleValue != 0.0;
    case Type::BOOLEAN: return _field.boolValue;
    // Only these two exact spellings are false; the test is case-sensitive and not numeric, so
    // "False" and "0.0" are true.
    case Type::STRING: return *_field.stringValue != "0" && *_field.stringValue != "false";
    default: return false;
    }
}

std::string Value::asString() const
{
    switch (_type) {
    // A byte becomes the one character with that code, not its digits: 65 gives "A".
    case Type::BYTE: return std::string(1, static_cast<char>(_field.byteValue));
    case Type::INTEGER: return std::to_string(_field.intValue);
    case Type::UNSIGNED: return std::to_string(_field.unsignedValue);
    case Type::FLOAT: return fixedText(_field.floatValue, kFloatDecimals);
    case Type::DOUBLE: return fixedText(_field.doubleValue, kDoubleDecimals);
    case Type::BOOLEAN: return _field.boolValue ? "true" : "false";
    case Type::STRING: return *_field.stringValue;
    default: return std::string();
    }
}

std::string Value::getDescription() const
{
    std::string out = "\n";
    describe(*this, 0, out);
    return out;
}

} // namespace ge
