#pragma once
// The parsed ".c3t" document a bundle keeps (internal to the model loader).
#include "engine/3d/Bundle3D.h"

// The library's internal stack offsets its null pointer before its first
// allocation: harmless, but the undefined-behaviour checker stops on it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

namespace ge {

struct Bundle3D::Json {
    rapidjson::Document document;
};

} // namespace ge
