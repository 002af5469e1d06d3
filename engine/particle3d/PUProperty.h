#pragma once
// Component properties as data: every emitter, affector and renderer kind
// declares one table of script keywords with a setter and a getter each, so
// script translators and bindings walk tables instead of repeating parsers.
#include <initializer_list>
#include <type_traits>
#include <string>
#include <vector>

#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"

namespace ge {

class PUDynamicAttribute;
class Ref;

// One script value. A dynamic value points at an attribute its owner keeps;
// a setter that stores it stores a clone.
struct PUValue {
    enum class Kind {
        NONE,
        BOOL,
        REAL,
        UNSIGNED,
        WORD,
        VEC3,
        VEC4,
        QUATERNION,
        DYNAMIC,
    };

    PUValue() = default;
    PUValue(bool b) : kind(Kind::BOOL), boolean(b) {}
    PUValue(float r) : kind(Kind::REAL), real(r) {}
    PUValue(unsigned int u) : kind(Kind::UNSIGNED), real(static_cast<float>(u)), count(u) {}
    PUValue(unsigned short u) : PUValue(static_cast<unsigned int>(u)) {}
    PUValue(int i) : PUValue(static_cast<float>(i)) {}
    PUValue(const char* w) : kind(Kind::WORD), word(w) {}
    PUValue(std::string w) : kind(Kind::WORD), word(std::move(w)) {}
    PUValue(const Vec3& v) : kind(Kind::VEC3), vec4(v.x, v.y, v.z, 0.0f) {}
    PUValue(const Vec4& v) : kind(Kind::VEC4), vec4(v) {}
    PUValue(const Quaternion& q) : kind(Kind::QUATERNION), vec4(q.x, q.y, q.z, q.w) {}
    PUValue(PUDynamicAttribute* attribute) : kind(Kind::DYNAMIC), dynamic(attribute) {}

    Vec3 toVec3() const { return Vec3(vec4.x, vec4.y, vec4.z); }
    Quaternion toQuaternion() const { return Quaternion(vec4.x, vec4.y, vec4.z, vec4.w); }

    Kind kind = Kind::NONE;
    bool boolean = false;
    float real = 0.0f;
    unsigned int count = 0;
    std::string word;
    Vec4 vec4;
    PUDynamicAttribute* dynamic = nullptr;
};

struct PUProperty {
    const char* name; // the script keyword
    PUValue::Kind kind;
    // False when the value does not fit (wrong kind, unknown word).
    bool (*set)(Ref& target, const PUValue& value);
    PUValue (*get)(const Ref& target);
    // The most values a script line may give; 0: any number.
    unsigned int maxValues = 0;
};

// The row, refusing script lines with more than the given number of values.
inline PUProperty puAtMost(unsigned int maxValues, PUProperty row)
{
    row.maxValues = maxValues;
    return row;
}

class PUPropertyTable {
public:
    PUPropertyTable(std::initializer_list<PUProperty> rows) : _rows(rows) {}
    // A kind's table: its base's rows, then its own.
    PUPropertyTable(const PUPropertyTable& base, std::initializer_list<PUProperty> rows) : _rows(base._rows)
    {
        _rows.insert(_rows.end(), rows);
    }

    const PUProperty* find(const std::string& name) const;
    const std::vector<PUProperty>& rows() const { return _rows; }

    // Sets the named property. A name no row has is said once, naming the
    // caller, the object (puObjectName) and the name; the object stays as it was.
    bool set(Ref& target, const std::string& name, const PUValue& value, const char* caller,
             const std::string& object) const;
    PUValue get(const Ref& target, const std::string& name) const;

private:
    std::vector<PUProperty> _rows;
};

// "emitter Box": a component's family and its type word, when it has one.
std::string puObjectName(const char* family, const std::string& type);
// Says once that the object has no property of that name; `where` is the
// caller, or a script's file and line.
void puSayUnknownProperty(const std::string& where, const std::string& object, const std::string& name);

// Whether a value can go to a property of that kind: its own kind, a real for
// a count, a real (a fixed attribute) for a dynamic one.
bool puValueFits(PUValue::Kind kind, const PUValue& value);
// A clone of a dynamic value, or a fixed attribute of a real one; the
// caller owns it. Null when the value is neither.
PUDynamicAttribute* puAttributeOf(const PUValue& value);
// A count from a count or a real: negative reals give 0.
unsigned int puCountOf(const PUValue& value);

// The conversion from a script value to a setter's argument type.
template <class A>
struct PUArg;
template <>
struct PUArg<float> {
    static constexpr PUValue::Kind kind = PUValue::Kind::REAL;
    static float from(const PUValue& v) { return v.real; }
};
template <>
struct PUArg<bool> {
    static constexpr PUValue::Kind kind = PUValue::Kind::BOOL;
    static bool from(const PUValue& v) { return v.boolean; }
};
template <>
struct PUArg<unsigned int> {
    static constexpr PUValue::Kind kind = PUValue::Kind::UNSIGNED;
    static unsigned int from(const PUValue& v) { return puCountOf(v); }
};
template <>
struct PUArg<unsigned short> {
    static constexpr PUValue::Kind kind = PUValue::Kind::UNSIGNED;
    // The script language keeps the low 16 bits, as every 16-bit keyword does.
    static unsigned short from(const PUValue& v) { return static_cast<unsigned short>(puCountOf(v) & 0xFFFFu); }
};
template <>
struct PUArg<std::string> {
    static constexpr PUValue::Kind kind = PUValue::Kind::WORD;
    static const std::string& from(const PUValue& v) { return v.word; }
};
template <>
struct PUArg<Vec3> {
    static constexpr PUValue::Kind kind = PUValue::Kind::VEC3;
    static Vec3 from(const PUValue& v) { return v.toVec3(); }
};
template <>
struct PUArg<Vec4> {
    static constexpr PUValue::Kind kind = PUValue::Kind::VEC4;
    static const Vec4& from(const PUValue& v) { return v.vec4; }
};
template <>
struct PUArg<Quaternion> {
    static constexpr PUValue::Kind kind = PUValue::Kind::QUATERNION;
    static Quaternion from(const PUValue& v) { return v.toQuaternion(); }
};
template <>
struct PUArg<PUDynamicAttribute*> {
    static constexpr PUValue::Kind kind = PUValue::Kind::DYNAMIC;
    static PUDynamicAttribute* from(const PUValue& v) { return puAttributeOf(v); }
};

template <class F>
struct PUSetter;
template <class T, class A>
struct PUSetter<void (T::*)(A)> {
    using Arg = std::remove_cv_t<std::remove_reference_t<A>>;
};

// A row from a kind's setter and getter (member functions of T; a null getter
// makes a write-only row). The setter's argument type gives the row's kind.
template <class T, auto Set, auto Get = nullptr>
PUProperty puRow(const char* name)
{
    using Arg = typename PUSetter<decltype(Set)>::Arg;
    PUProperty row{name, PUArg<Arg>::kind, nullptr, nullptr};
    row.set = [](Ref& target, const PUValue& v) {
        (static_cast<T&>(target).*Set)(PUArg<Arg>::from(v));
        return true;
    };
    if constexpr (Get != nullptr)
        row.get = [](const Ref& target) { return PUValue((static_cast<const T&>(target).*Get)()); };
    return row;
}

} // namespace ge
