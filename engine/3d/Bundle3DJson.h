#pragma once
// The parsed ".c3t" document a bundle keeps (internal to the model loader).
#include "engine/3d/Bundle3D.h"

#include <rapidjson/document.h>

namespace ge {

struct Bundle3D::Json {
    rapidjson::Document document;
};

} // namespace ge
