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

const Field<B> Fields[] = {
    {Row::boolean("scale9Enable").xml("Scale9Enable").table(O::VT_SCALE9ENABLED),
     [](B& b, const FieldValue& v) { b.setScale9Enabled(v.flag); }},
    // Only the normal state falls back to a frame of a missing file's name.
    {Row::texture("normalData").xml("NormalFileData").table(O::VT_NORMALDATA).flags(FrameFallback),
     &loadTextureField<B, &B::loadTextureNormal>},
    {Row::texture("pressedData").xml("PressedFileData").table(O::VT_PRESSEDDATA),
     &loadTextureField<B, &B::loadTexturePressed>},
    {Row::texture("disabledData").xml("DisabledFileData").table(O::VT_DISABLEDDATA),
     &loadTextureField<B, &B::loadTextureDisabled>},
    {Row::string("text").xml("ButtonText").table(O::VT_TEXT),
     [](B& b, const FieldValue& v) {
         if (v.present)
             b.setTitleText(v.name);
     }},
    {Row::colour("textColor")
         .xml("TextColor")
         .table(O::VT_TEXTCOLOR)
         .jsonDefault(0xFFFFFF)
         .xmlDefault(0xFFFFFF)
         .binaryDefault(0xFFFFFF),
     [](B& b, const FieldValue& v) { b.setTitleColor(Color3B(v.colour.r, v.colour.g, v.colour.b)); }},
    {Row::integer("fontSize").xml("FontSize").table(O::VT_FONTSIZE).jsonDefault(14).xmlDefault(14),
     [](B& b, const FieldValue& v) { b.setTitleFontSize(static_cast<float>(v.number)); }},
    {Row::string("fontName").xml("FontName").table(O::VT_FONTNAME).flags(WrittenOnly),
     [](B& b, const FieldValue& v) { b.setTitleFontName(v.name); }},
    {Row::fontFile().xml("FontResource").table(O::VT_FONTRESOURCE),
     [](B& b, const FieldValue& v) { b.setTitleFontName(v.name.empty() ? UiFont : v.name); }},
    {Row::textEffects().table(O::VT_OUTLINEENABLED), &applyEffects},
    {Row::insets("capInsets").xml("Scale9").table(O::VT_CAPINSETS).flags(AfterOptions).binaryDefault(0),
     [](B& b, const FieldValue& v) {
         if (b.isScale9Enabled())
             b.setCapInsets(v.rect);
     }},
    {Row::size("scale9").xml("Size").table(O::VT_SCALE9SIZE).flags(AfterOptions).binaryDefault(0), &applyScale9Size},
    {Row::boolean().xml("DisplayState").table(O::VT_DISPLAYSTATE).flags(AfterOptions).xmlDefault(1).tableDefault(1),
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
