/*
 * Sets up image views and loading bars from two tables of rows, each pairing the places a value is
 * found with the function that applies it. The constructors hand the tables to the base reader,
 * which does the reading. Row order matters: the nine-slice switch stands before the insets and
 * size that test it on the widget, and the bar's texture stands before its width and height.
 */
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

// Insets are dropped unless the widget is already nine-sliced, so the scale9Enable row has to stay
// ahead of any row using this.
template <class W>
void applyCapInsets(W& widget, const FieldValue& value)
{
    if (widget.isScale9Enabled())
        widget.setCapInsets(value.rect);
}

// Both kinds run the common binary pass before their own.
const Field<Image> ImageFields[] = {
    {Row::texture("fileNameData").xml("FileData").table(csb::ImageViewOptions::VT_FILENAMEDATA).flags(FrameFallback),
     &loadTextureField<Image, &Image::loadTexture>},
    {Row::boolean("scale9Enable").xml("Scale9Enable").table(csb::ImageViewOptions::VT_SCALE9ENABLED),
     &applyScale9<Image>},
    // A nine-sliced image takes the editor's size, not its texture's.
    {Row::size("scale9").xml("Size").table(csb::ImageViewOptions::VT_SCALE9SIZE).flags(AfterOptions).jsonDefault(80),
     [](Image& image, const FieldValue& value) {
         if (!image.isScale9Enabled())
             return;
         // Both switches go before the size, so the image has stopped following its texture when
         // the size arrives.
         image.setUnifySizeEnabled(false);
         image.ignoreContentAdaptWithSize(false);
         image.setContentSize(value.size);
     }},
    {Row::insets("capInsets")
         .xml("Scale9")
         .table(csb::ImageViewOptions::VT_CAPINSETS)
         .flags(AfterOptions)
         .jsonDefault(1)
         .binaryDefault(0),
     &applyCapInsets<Image>},
};

// Anything that does not name the first direction is the second.
int barDirection(const char* name)
{
    // "Left_To_Right" gives 0; "Right_To_Left", an empty text or a misspelling gives 1. The name
    // must not be null.
    return std::strcmp(name, "Left_To_Right") ? 1 : 0;
}

// The bar keeps the entry's size once its texture is in.
const Field<Bar> BarFields[] = {
    {Row::texture("textureData")
         .xml("ImageFileData")
         .table(csb::LoadingBarOptions::VT_TEXTUREDATA)
         .flags(FrameFallback),
     &loadTextureField<Bar, &Bar::loadTexture>},
    {Row::boolean("scale9Enable"), &applyScale9<Bar>},
    {Row::insets("capInsets").jsonDefault(1).binaryDefault(0), &applyCapInsets<Bar>},
    {Row::real("width"),
     [](Bar& bar, const FieldValue& value) { bar.setContentSize(Size(value.real, bar.getContentSize().height)); }},
    {Row::real("height"),
     [](Bar& bar, const FieldValue& value) { bar.setContentSize(Size(bar.getContentSize().width, value.real)); }},
    {Row::integer("direction").xml("ProgressType").table(csb::LoadingBarOptions::VT_DIRECTION).xmlChoice(&barDirection),
     [](Bar& bar, const FieldValue& value) { bar.setDirection(static_cast<Bar::Direction>(value.number)); }},
    {Row::integer("percent")
         .xml("ProgressInfo")
         .table(csb::LoadingBarOptions::VT_PERCENT)
         .flags(Collected)
         .jsonDefault(100)
         .xmlDefault(80)
         .tableDefault(80),
     [](Bar& bar, const FieldValue& value) { bar.setPercent(static_cast<float>(value.number)); }},
};

} // namespace

ImageViewReader::ImageViewReader() : FieldWidgetReader(ImageFields, {true}) {}

// Width and height are separate rows, each keeping the other side: 200 and 20 on a 64 by 32 bar
// give 200 by 32, then 200 by 20.
LoadingBarReader::LoadingBarReader() : FieldWidgetReader(BarFields, {true}) {}

} // namespace ge::studio
