#pragma once
// Reads a slider: bar, ball and progress textures, the percent and the bar
// length of a nine-sliced slider.
#include "engine/editor-support/studio/common/ReaderFields.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/widgets/Slider.h"

namespace ge::studio {

class SliderReader : public FieldWidgetReader<ui::Slider, csb::SliderOptions> {
    GE_STUDIO_FIELD_READER(SliderReader);
};

} // namespace ge::studio
