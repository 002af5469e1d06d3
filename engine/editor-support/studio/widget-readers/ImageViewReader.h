#pragma once
// Reads image views (one texture, optionally nine-sliced) and loading bars
// (a texture filled to a percent in one of two directions).
#include "engine/editor-support/studio/common/ReaderFields.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/LoadingBar.h"

namespace ge::studio {

class ImageViewReader : public FieldWidgetReader<ui::ImageView, csb::ImageViewOptions> {
    GE_STUDIO_FIELD_READER(ImageViewReader);
};

class LoadingBarReader : public FieldWidgetReader<ui::LoadingBar, csb::LoadingBarOptions> {
    GE_STUDIO_FIELD_READER(LoadingBarReader);
};

} // namespace ge::studio
