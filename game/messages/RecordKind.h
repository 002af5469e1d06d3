#pragma once

#include <cstddef>

class CJsonSerialize;

// What the decoder needs beyond the registry, which does not say
// which record class a record field or a list of records holds.
struct RecordKind {
    // A new record of this class (unused for messages).
    CJsonSerialize* (*make)();
    // Per registered field, in registration order: the kind of the record a
    // record field or a list of records holds; null for every other field.
    const RecordKind* const* nested;
};

namespace msgcat {

template <class R>
CJsonSerialize* makeRecord()
{
    return new R;
}

} // namespace msgcat
