#pragma once
// Reads image views (one texture, optionally nine-sliced) and loading bars
// (a texture filled to a percent in one of two directions).
#include "engine/editor-support/studio/WidgetReader.h"

namespace ge::studio {

class ImageViewReader : public WidgetReader {
    GE_STUDIO_WIDGET_READER(ImageViewReader);
};

class LoadingBarReader : public WidgetReader {
    GE_STUDIO_WIDGET_READER(LoadingBarReader);
};

} // namespace ge::studio
