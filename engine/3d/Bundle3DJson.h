#pragma once
// The parsed ".c3t" document a bundle keeps (internal to the model loader).
#include "engine/3d/Bundle3D.h"

// The JSON library's empty-stack arithmetic is left to the sanitizer
// suppressions (tests/ubsan.supp).
#include <rapidjson/document.h>

namespace ge {

struct Bundle3D::Json {
    rapidjson::Document document;
};

} // namespace ge
