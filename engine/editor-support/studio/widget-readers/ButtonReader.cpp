#include "engine/editor-support/studio/widget-readers/ButtonReader.h"

#include "engine/foundation/ObjectFactory.h"
#include "engine/text/Label.h"

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(ButtonReader)

namespace {

// Every button title uses the game's UI font unless the layout names a font
// file that is there.
constexpr const char* UiFont = "res/UI/msyh.ttf";

using B = ui::Button;
using O = csb::ButtonOptions;

void applyEffects(B& button, const FieldValue& value)
{
    const TextEffectOptions& e = value.effects;
    if (e.localized)
        button.setTitleText(WidgetReader::localizedText(button.getTitleText()));
    Label* title = button.getTitleRenderer();
    if (!title)
        return;
    auto colour = [](const csb::Color& c) { return Color4B(c.r(), c.g(), c.b(), c.a()); };
    if (e.outline)
        title->enableOutline(colour(e.outlineColour), e.outlineSize);
    if (e.shadow)
        title->enableShadow(colour(e.shadowColour), Size(e.shadowOffsetX, e.shadowOffsetY), e.shadowBlur);
}

// A nine-sliced button takes the editor's size and insets once the common
// options are in; JSON gives the size only when it names both sides.
void applyScale9Size(B& button, const FieldValue& value)
{
    if (!button.isScale9Enabled() || !value.present)
        return;
    button.setUnifySizeEnabled(false);
    button.ignoreContentAdaptWithSize(false);
    button.setContentSize(value.size);
}

// Columns: kind, old roads' key, XML, table field, flags, defaults: JSON, XML, table, binary JSON.
const Field<B> Fields[] = {
    {{FieldKind::Bool, "scale9Enable", "Scale9Enable", O::VT_SCALE9ENABLED},
     [](B& b, const FieldValue& v) { b.setScale9Enabled(v.flag); }},
    // Only the normal state falls back to a frame of a missing file's name.
    {{FieldKind::Texture, "normalData", "NormalFileData", O::VT_NORMALDATA, FrameFallback},
     &loadTextureField<B, &B::loadTextureNormal>},
    {{FieldKind::Texture, "pressedData", "PressedFileData", O::VT_PRESSEDDATA},
     &loadTextureField<B, &B::loadTexturePressed>},
    {{FieldKind::Texture, "disabledData", "DisabledFileData", O::VT_DISABLEDDATA},
     &loadTextureField<B, &B::loadTextureDisabled>},
    {{FieldKind::String, "text", "ButtonText", O::VT_TEXT},
     [](B& b, const FieldValue& v) {
         if (v.present)
             b.setTitleText(v.name);
     }},
    {{FieldKind::Colour, "textColor", "TextColor", O::VT_TEXTCOLOR, 0, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF},
     [](B& b, const FieldValue& v) { b.setTitleColor(Color3B(v.colour.r, v.colour.g, v.colour.b)); }},
    {{FieldKind::Int, "fontSize", "FontSize", O::VT_FONTSIZE, 0, 14, 14},
     [](B& b, const FieldValue& v) { b.setTitleFontSize(static_cast<float>(v.number)); }},
    {{FieldKind::String, "fontName", "FontName", O::VT_FONTNAME, WrittenOnly},
     [](B& b, const FieldValue& v) { b.setTitleFontName(v.name); }},
    {{FieldKind::FontFile, nullptr, "FontResource", O::VT_FONTRESOURCE},
     [](B& b, const FieldValue& v) { b.setTitleFontName(v.name.empty() ? UiFont : v.name); }},
    {{FieldKind::TextEffects, nullptr, nullptr, O::VT_OUTLINEENABLED}, &applyEffects},
    {{FieldKind::Insets, "capInsets", "Scale9", O::VT_CAPINSETS, AfterOptions, 0, 0, 0, 0},
     [](B& b, const FieldValue& v) {
         if (b.isScale9Enabled())
             b.setCapInsets(v.rect);
     }},
    {{FieldKind::Size, "scale9", "Size", O::VT_SCALE9SIZE, AfterOptions, 0, 0, 0, 0}, &applyScale9Size},
    {{FieldKind::Bool, nullptr, "DisplayState", O::VT_DISPLAYSTATE, AfterOptions, 0, 1, 1},
     [](B& b, const FieldValue& v) {
         b.setBright(v.flag);
         b.setEnabled(v.flag);
     }},
};

} // namespace

// The binary road runs the common pass first, and the collected title
// colour, insets and size apply after the pass's common size.
ButtonReader::ButtonReader() : FieldWidgetReader(Fields, {true, true}) {}

} // namespace ge::studio
