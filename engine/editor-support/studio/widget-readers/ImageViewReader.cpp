#include "engine/editor-support/studio/widget-readers/ImageViewReader.h"

#include "engine/foundation/ObjectFactory.h"

#include <cstring>

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(ImageViewReader)
GE_STUDIO_WIDGET_READER_INSTANCE(LoadingBarReader)

namespace {

using Image = ui::ImageView;
using Bar = ui::LoadingBar;

template <class W>
void applyScale9(W& widget, const FieldValue& value)
{
    widget.setScale9Enabled(value.flag);
}

template <class W>
void applyCapInsets(W& widget, const FieldValue& value)
{
    if (widget.isScale9Enabled())
        widget.setCapInsets(value.rect);
}

// Both kinds run the common binary pass before their own. Columns: kind, old roads' key, XML, table field, flags,
// defaults: JSON, XML, table, binary JSON.
const Field<Image> ImageFields[] = {
    {{FieldKind::Texture, "fileNameData", "FileData", csb::ImageViewOptions::VT_FILENAMEDATA, FrameFallback},
     &loadTextureField<Image, &Image::loadTexture>},
    {{FieldKind::Bool, "scale9Enable", "Scale9Enable", csb::ImageViewOptions::VT_SCALE9ENABLED}, &applyScale9<Image>},
    // A nine-sliced image takes the editor's size, not its texture's.
    {{FieldKind::Size, "scale9", "Size", csb::ImageViewOptions::VT_SCALE9SIZE, AfterOptions, 80},
     [](Image& image, const FieldValue& value) {
         if (!image.isScale9Enabled())
             return;
         image.setUnifySizeEnabled(false);
         image.ignoreContentAdaptWithSize(false);
         image.setContentSize(value.size);
     }},
    {{FieldKind::Insets, "capInsets", "Scale9", csb::ImageViewOptions::VT_CAPINSETS, AfterOptions, 1, 0, 0, 0},
     &applyCapInsets<Image>},
};

// Anything that does not name the first direction is the second.
int barDirection(const char* name)
{
    return std::strcmp(name, "Left_To_Right") ? 1 : 0;
}

// The bar keeps the entry's size once its texture is in.
const Field<Bar> BarFields[] = {
    {{FieldKind::Texture, "textureData", "ImageFileData", csb::LoadingBarOptions::VT_TEXTUREDATA, FrameFallback},
     &loadTextureField<Bar, &Bar::loadTexture>},
    {{FieldKind::Bool, "scale9Enable", nullptr, 0}, &applyScale9<Bar>},
    {{FieldKind::Insets, "capInsets", nullptr, 0, 0, 1, 0, 0, 0}, &applyCapInsets<Bar>},
    {{FieldKind::Float, "width", nullptr, 0},
     [](Bar& bar, const FieldValue& value) { bar.setContentSize(Size(value.real, bar.getContentSize().height)); }},
    {{FieldKind::Float, "height", nullptr, 0},
     [](Bar& bar, const FieldValue& value) { bar.setContentSize(Size(bar.getContentSize().width, value.real)); }},
    {{FieldKind::Int, "direction", "ProgressType", csb::LoadingBarOptions::VT_DIRECTION, 0, 0, 0, 0, NotApplied,
      &barDirection},
     [](Bar& bar, const FieldValue& value) { bar.setDirection(static_cast<Bar::Direction>(value.number)); }},
    {{FieldKind::Int, "percent", "ProgressInfo", csb::LoadingBarOptions::VT_PERCENT, Collected, 100, 80, 80},
     [](Bar& bar, const FieldValue& value) { bar.setPercent(static_cast<float>(value.number)); }},
};

} // namespace

ImageViewReader::ImageViewReader() : FieldWidgetReader(ImageFields, {true}) {}

LoadingBarReader::LoadingBarReader() : FieldWidgetReader(BarFields, {true}) {}

} // namespace ge::studio
