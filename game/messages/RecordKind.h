#pragma once

#include <cstddef>

class CJsonSerialize;

// What the one field reader needs beyond the registry, which does not say
// which record class a record field or a list of records holds.
struct RecordKind {
    // A new record of this class (unused for messages).
    CJsonSerialize* (*make)();
    // Registry entries a new record of this class costs, embedded records
    // included: the decoder charges it against its allocation budget.
    std::size_t (*cost)();
    // Per registered field, in registration order: the kind of the record a
    // record field or a list of records holds; null for every other field.
    const RecordKind* const* nested;
};

namespace msgcat {

// Registry entries of a record, its embedded records included.
std::size_t countFields(const CJsonSerialize& record);

template <class R>
CJsonSerialize* makeRecord()
{
    return new R;
}

template <class R>
std::size_t recordCost()
{
    static const std::size_t cost = countFields(R());
    return cost;
}

} // namespace msgcat
