#pragma once
// A property row for an enumerated setting written as one of a few script
// words: any other word is refused and the setting stays.
#include "engine/particle3d/PUProperty.h"

namespace ge {

template <class E>
struct PUWord {
    const char* word;
    E value;
};

// Words is an array of PUWord<E> with static storage; Set and Get are T's
// setter and getter of E.
template <class T, auto& Words, auto Set, auto Get>
PUProperty puWordRow(const char* name)
{
    return {name, PUValue::Kind::WORD,
            [](Ref& target, const PUValue& v) {
                for (const auto& row : Words)
                    if (v.word == row.word) {
                        (static_cast<T&>(target).*Set)(row.value);
                        return true;
                    }
                return false;
            },
            [](const Ref& target) {
                for (const auto& row : Words)
                    if (row.value == (static_cast<const T&>(target).*Get)())
                        return PUValue(row.word);
                return PUValue();
            }};
}

} // namespace ge
