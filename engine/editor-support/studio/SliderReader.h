#pragma once
// Reads a slider: bar, ball and progress textures, the percent and the bar
// length of a nine-sliced slider.
#include "engine/editor-support/studio/WidgetReader.h"

namespace ge::studio {

class SliderReader : public WidgetReader {
    GE_STUDIO_WIDGET_READER(SliderReader);
};

} // namespace ge::studio
