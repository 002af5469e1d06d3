/*
 * Looks up script keywords in a property table and moves values through the rows' setters and
 * getters. set finds the row, checks with puValueFits that the value's kind suits it, and only
 * then calls the setter. Rows built by puRow convert the value on the way, through puAttributeOf
 * for dynamic arguments and puCountOf for counts.
 */
#include "engine/particle3d/PUProperty.h"

#include "engine/foundation/Log.h"
#include "engine/particle3d/PUDynamicAttribute.h"

namespace ge {

const PUProperty* PUPropertyTable::find(const std::string& name) const
{
    // Later rows win, so a kind may redefine a keyword of its base.
    for (auto it = _rows.rbegin(); it != _rows.rend(); ++it)
        if (name == it->name)
            return &*it;
    return nullptr;
}

bool PUPropertyTable::set(Ref& target, const std::string& name, const PUValue& value, const char* caller,
                          const std::string& object) const
{
    const PUProperty* property = find(name);
    if (!property)
        puSayUnknownProperty(caller, object, name);
    // The fit check must come before the setter: a conversion reads its own field whatever the
    // value's kind, so a word given to a real property would set 0.
    return property && puValueFits(property->kind, value) && property->set(target, value);
}

std::string puObjectName(const char* family, const std::string& type)
{
    return type.empty() ? std::string(family) : std::string(family) + " " + type;
}

void puSayUnknownProperty(const std::string& where, const std::string& object, const std::string& name)
{
    logOnce("%s: %s has no property '%s'; it is left as it was", where.c_str(), object.c_str(), name.c_str());
}

PUValue PUPropertyTable::get(const Ref& target, const std::string& name) const
{
    const PUProperty* property = find(name);
    // An unknown name and a write-only row both give a value of kind NONE.
    return property && property->get ? property->get(target) : PUValue();
}

bool puValueFits(PUValue::Kind kind, const PUValue& value)
{
    using K = PUValue::Kind;
    if (value.kind == kind)
        return true;
    switch (kind) {
    case K::REAL:
    // Reals and counts can stand in for each other because a value built from a count fills real
    // as well.
    case K::UNSIGNED: return value.kind == K::REAL || value.kind == K::UNSIGNED;
    case K::DYNAMIC:
        return value.kind == K::REAL || value.kind == K::UNSIGNED || (value.kind == K::DYNAMIC && value.dynamic);
    default: return false;
    }
}

PUDynamicAttribute* puAttributeOf(const PUValue& value)
{
    if (value.kind == PUValue::Kind::DYNAMIC)
        return value.dynamic ? value.dynamic->clone() : nullptr;
    if (value.kind == PUValue::Kind::REAL || value.kind == PUValue::Kind::UNSIGNED)
        return new PUDynamicAttributeFixed(value.real);
    return nullptr;
}

unsigned int puCountOf(const PUValue& value)
{
    if (value.kind == PUValue::Kind::UNSIGNED)
        return value.count;
    // Written as a negation so that NaN gives 0 too.
    if (!(value.real > 0.0f))
        return 0;
    // Fractions are cut, 2.9 to 2. The cap is tested before the cast because converting a float
    // beyond the unsigned range is undefined.
    return value.real >= 4294967295.0f ? 4294967295u : static_cast<unsigned int>(value.real);
}

} // namespace ge
