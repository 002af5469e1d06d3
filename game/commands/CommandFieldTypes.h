#pragma once

#include "game/net/CJsonSerialize.h"

#include <cstdint>
#include <string>
#include <vector>

// The type words of the command catalogue: the member each one declares and
// the registry type code and element kind it registers with.
namespace commandfield {

template <class T, int Code>
struct Scalar {
    using Member = T;
    static constexpr int code = Code;
    static constexpr int kind = CJsonSerialize::kInt32; // scalars register kind 2
};

using uint8 = Scalar<uint8_t, CJsonSerialize::kUInt8>;
using int16 = Scalar<int16_t, CJsonSerialize::kInt16>;
using int32 = Scalar<int32_t, CJsonSerialize::kInt32>;
using int64 = Scalar<int64_t, CJsonSerialize::kInt64>;
using str = Scalar<std::string, CJsonSerialize::kString>;

template <class Element>
struct List {
    using Member = std::vector<typename Element::Member>;
    static constexpr int code = CJsonSerialize::kVector;
    static constexpr int kind = Element::code;
};

using list_int32 = List<int32>;
using list_int64 = List<int64>;
using list_uint8 = List<uint8>;

} // namespace commandfield
