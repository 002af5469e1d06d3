#pragma once
// The bundled sample game: a scene of coloured tiles bouncing inside the
// design area under a title, drawn through the renderer's quad commands.
#include "engine/foundation/Value.h"
#include "engine/scene/Scene.h"

namespace ge {
class Renderer;
}

namespace sample {

// Builds the scene from the sample's settings (Sample.plist in the bundle).
ge::Scene* createSampleScene(const ge::ValueMap& settings);

} // namespace sample
