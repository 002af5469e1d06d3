#include "engine/editor-support/studio/widget-readers/TextReaders.h"

#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/editor-support/studio/node-readers/TextEffectOptions.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/Label.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(TextReader)
GE_STUDIO_WIDGET_READER_INSTANCE(TextAtlasReader)
GE_STUDIO_WIDGET_READER_INSTANCE(TextBMFontReader)
GE_STUDIO_WIDGET_READER_INSTANCE(TextFieldReader)

namespace {

// The game's UI font, for labels whose layout names no font file that is there.
constexpr const char* UiFont = "res/UI/msyh.ttf";

// Alignments from a file; out of range gives the first one.
template <class Alignment>
Alignment alignment(int value)
{
    return static_cast<Alignment>(value >= 0 && value <= 2 ? value : 0);
}

Color4B colour4(const csb::Color* c)
{
    return c ? Color4B(c->r(), c->g(), c->b(), c->a()) : Color4B(0, 0, 0, 255);
}

} // namespace

// --- Text ---

namespace {

using T = ui::Text;
using TextOptions = csb::TextOptions;

int horizontalAlignment(const char* name)
{
    const std::string value = name;
    return value == "HT_Center" ? 1 : value == "HT_Right" ? 2 : 0;
}

int verticalAlignment(const char* name)
{
    const std::string value = name;
    return value == "VT_Center" ? 1 : value == "VT_Bottom" ? 2 : 0;
}

// Columns: kind, old roads' key, XML, table field, flags, defaults: JSON, XML, table, binary JSON, XML
// choice, JSON text, XML text.
const Field<T> TextFields[] = {
    {{FieldKind::Bool, "touchScaleEnable", "TouchScaleChangeAble", TextOptions::VT_TOUCHSCALEENABLE},
     [](T& label, const FieldValue& value) { label.setTouchScaleChangeEnabled(value.flag); }},
    {{FieldKind::Int, "fontSize", "FontSize", TextOptions::VT_FONTSIZE, 0, 20, 20},
     [](T& label, const FieldValue& value) { label.setFontSize(static_cast<float>(value.number)); }},
    // The text area is kept side by side; a side the entry leaves out stays.
    {{FieldKind::Int, "areaWidth", "AreaWidth", TextOptions::VT_AREAWIDTH},
     [](T& label, const FieldValue& value) {
         if (value.present)
             label.setTextAreaSize(Size(static_cast<float>(value.number), label.getTextAreaSize().height));
     }},
    {{FieldKind::Int, "areaHeight", "AreaHeight", TextOptions::VT_AREAHEIGHT},
     [](T& label, const FieldValue& value) {
         if (value.present)
             label.setTextAreaSize(Size(label.getTextAreaSize().width, static_cast<float>(value.number)));
     }},
    {{FieldKind::String, "fontName", "FontName", TextOptions::VT_FONTNAME, BesideLayout | WrittenOnly, 0, 0, 0,
      NotApplied, nullptr, ""},
     [](T& label, const FieldValue& value) { label.setFontName(value.name); }},
    {{FieldKind::FontFile, nullptr, "FontResource", TextOptions::VT_FONTRESOURCE},
     [](T& label, const FieldValue& value) { label.setFontName(value.name.empty() ? UiFont : value.name); }},
    {{FieldKind::Int, "hAlignment", "HorizontalAlignmentType", TextOptions::VT_HALIGNMENT, 0, 0, 0, 0, NotApplied,
      &horizontalAlignment},
     [](T& label, const FieldValue& value) {
         if (value.present)
             label.setTextHorizontalAlignment(alignment<TextHAlignment>(value.number));
     }},
    {{FieldKind::Int, "vAlignment", "VerticalAlignmentType", TextOptions::VT_VALIGNMENT, 0, 0, 0, 0, NotApplied,
      &verticalAlignment},
     [](T& label, const FieldValue& value) {
         if (value.present)
             label.setTextVerticalAlignment(alignment<TextVAlignment>(value.number));
     }},
    {{FieldKind::String, "text", "LabelText", TextOptions::VT_TEXT, 0, 0, 0, 0, NotApplied, nullptr, "Text Label",
      "Text Label"},
     [](T& label, const FieldValue& value) { label.setString(value.name); }},
    {{FieldKind::TextEffects, nullptr, nullptr, TextOptions::VT_OUTLINEENABLED},
     [](T& label, const FieldValue& value) {
         const TextEffectOptions& e = value.effects;
         auto colour = [](const csb::Color& c) { return Color4B(c.r(), c.g(), c.b(), c.a()); };
         if (e.outline)
             label.enableOutline(colour(e.outlineColour), e.outlineSize);
         if (e.shadow)
             label.enableShadow(colour(e.shadowColour), Size(e.shadowOffsetX, e.shadowOffsetY), e.shadowBlur);
         if (e.localized)
             label.setString(WidgetReader::localizedText(label.getString()));
     }},
    // Without a custom size the label follows its text.
    {{FieldKind::Bool, nullptr, "IsCustomSize", TextOptions::VT_ISCUSTOMSIZE, AfterOptions},
     [](T& label, const FieldValue& value) {
         label.setUnifySizeEnabled(false);
         label.ignoreContentAdaptWithSize(!value.flag);
     }},
};

} // namespace

TextReader::TextReader() : FieldWidgetReader(TextFields) {}

void TextReader::applyCommonOptions(ui::Text& label, const csb::WidgetOptions* common)
{
    const Color3B nodeColour = label.getColor();
    applyWidgetOptions(&label, common);
    label.setColor(nodeColour);
    if (common && common->color())
        label.setTextColor(colour4(common->color()));
}

// --- Character-map text ---

namespace {

using Atlas = ui::TextAtlas;
using AtlasOptions = csb::TextAtlasOptions;

// The map is always a local image file: a sprite frame, or a file that is not
// there, sets none of the five.
void applyCharMap(Atlas& atlas, const FieldValue* values)
{
    const FieldValue& map = values[0];
    if (map.type == 0 && !map.name.empty())
        atlas.setProperty(values[1].name, map.name, values[3].number, values[4].number, values[2].name);
}

// Columns: kind, old roads' key, XML, table field, flags, defaults: JSON, XML, table, binary JSON, XML
// choice, JSON text, XML text.
const Field<Atlas> AtlasFields[] = {
    {{FieldKind::FontFile, "charMapFileData", "LabelAtlasFileImage_CNB", AtlasOptions::VT_CHARMAPFILEDATA,
      Grouped | FileOnly},
     nullptr},
    {{FieldKind::String, "stringValue", "LabelText", AtlasOptions::VT_STRINGVALUE, Grouped, 0, 0, 0, NotApplied,
      nullptr, "12345678", "0123456789"},
     nullptr},
    {{FieldKind::String, "startCharMap", "StartChar", AtlasOptions::VT_STARTCHARMAP, Grouped}, nullptr},
    {{FieldKind::Int, "itemWidth", "CharWidth", AtlasOptions::VT_ITEMWIDTH, Grouped | RealOnBinary, 24}, nullptr},
    {{FieldKind::Int, "itemHeight", "CharHeight", AtlasOptions::VT_ITEMHEIGHT, Grouped | RealOnBinary, 32}, nullptr},
};

} // namespace

// After a table the widget follows its renderer's size.
TextAtlasReader::TextAtlasReader()
    : FieldWidgetReader(
          AtlasFields, {}, [](Atlas& atlas) { atlas.ignoreContentAdaptWithSize(true); }, &applyCharMap)
{}

// --- Bitmap-font text ---

namespace {

using Fnt = ui::TextBMFont;

// Only a file a font can be made of replaces the current font.
void applyFntFile(Fnt& text, const FieldValue& value)
{
    if (value.type != 0 || value.name.empty())
        return;
    if (FontAtlas* atlas = FontAtlasCache::atlasForBitmapFont(value.name, Vec2::ZERO)) {
        FontAtlasCache::releaseAtlas(atlas);
        text.setFntFile(value.name);
    }
}

// Columns: kind, old roads' key, XML, table field, flags, defaults: JSON, XML, table, binary JSON, XML
// choice, JSON text, XML text.
const Field<Fnt> FntFields[] = {
    {{FieldKind::FontFile, "fileNameData", "LabelBMFontFile_CNB", csb::TextBMFontOptions::VT_FILENAMEDATA},
     &applyFntFile},
    {{FieldKind::String, "text", "LabelText", csb::TextBMFontOptions::VT_TEXT, 0, 0, 0, 0, NotApplied, nullptr,
      "Text Label", "Fnt Text Label"},
     [](Fnt& text, const FieldValue& value) { text.setString(value.name); }},
    {{FieldKind::Bool, nullptr, "IsLocalized", csb::TextBMFontOptions::VT_ISLOCALIZED},
     [](Fnt& text, const FieldValue& value) {
         if (value.flag)
             text.setString(WidgetReader::localizedText(text.getString()));
     }},
};

} // namespace

TextBMFontReader::TextBMFontReader()
    : FieldWidgetReader(FntFields, {}, [](Fnt& text) { text.ignoreContentAdaptWithSize(true); })
{}

// --- Text field ---

namespace {

using Input = ui::TextField;
using InputOptions = csb::TextFieldOptions;

const Field<Input> InputFields[] = {
    {{FieldKind::String, "placeHolder", "PlaceHolderText", InputOptions::VT_PLACEHOLDER, 0, 0, 0, 0, NotApplied,
      nullptr, "input words here", "Text Field"},
     [](Input& input, const FieldValue& value) {
         if (value.present)
             input.setPlaceHolder(value.name);
     }},
    {{FieldKind::String, "text", "LabelText", InputOptions::VT_TEXT, 0, 0, 0, 0, NotApplied, nullptr, "Text Tield"},
     [](Input& input, const FieldValue& value) { input.setString(value.name); }},
    // A localised text keeps its first line only.
    {{FieldKind::Bool, nullptr, "IsLocalized", InputOptions::VT_ISLOCALIZED},
     [](Input& input, const FieldValue& value) {
         if (!value.flag)
             return;
         const std::string text = WidgetReader::localizedText(input.getString());
         input.setString(text.substr(0, text.find('\n')));
     }},
    {{FieldKind::Int, "fontSize", "FontSize", InputOptions::VT_FONTSIZE, 0, 20, 20},
     [](Input& input, const FieldValue& value) { input.setFontSize(value.number); }},
    {{FieldKind::String, "fontName", "FontName", InputOptions::VT_FONTNAME, BesideLayout, 0, 0, 0, NotApplied, nullptr,
      ""},
     [](Input& input, const FieldValue& value) { input.setFontName(value.name); }},
    // The touch area is kept side by side; JSON without a side leaves it.
    {{FieldKind::Float, "touchSizeWidth", nullptr, 0},
     [](Input& input, const FieldValue& value) {
         if (value.present)
             input.setTouchSize(Size(value.real, input.getTouchSize().height));
     }},
    {{FieldKind::Float, "touchSizeHeight", nullptr, 0},
     [](Input& input, const FieldValue& value) {
         if (value.present)
             input.setTouchSize(Size(input.getTouchSize().width, value.real));
     }},
    {{FieldKind::Bool, "maxLengthEnable", "MaxLengthEnable", InputOptions::VT_MAXLENGTHENABLED},
     [](Input& input, const FieldValue& value) { input.setMaxLengthEnabled(value.flag); }},
    {{FieldKind::Int, "maxLength", "MaxLengthText", InputOptions::VT_MAXLENGTH, 0, 10, 10},
     [](Input& input, const FieldValue& value) {
         if (input.isMaxLengthEnabled())
             input.setMaxLength(value.number);
     }},
    {{FieldKind::Bool, "passwordEnable", "PasswordEnable", InputOptions::VT_PASSWORDENABLED},
     [](Input& input, const FieldValue& value) { input.setPasswordEnabled(value.flag); }},
    {{FieldKind::String, "passwordStyleText", "PasswordStyleText", InputOptions::VT_PASSWORDSTYLETEXT, 0, 0, 0, 0,
      NotApplied, nullptr, "*", "*"},
     [](Input& input, const FieldValue& value) {
         if (input.isPasswordEnabled())
             input.setPasswordStyleText(value.name.c_str());
     }},
    // A font file that is there wins over the font name.
    {{FieldKind::FontFile, nullptr, "FontResource", InputOptions::VT_FONTRESOURCE},
     [](Input& input, const FieldValue& value) {
         if (!value.name.empty())
             input.setFontName(value.name);
     }},
    {{FieldKind::Bool, nullptr, "IsCustomSize", InputOptions::VT_ISCUSTOMSIZE, WrittenOnly}, nullptr},
};

// A field from an option table keeps the editor's size, and its lines break
// anywhere.
void finishInput(Input& input)
{
    input.setUnifySizeEnabled(false);
    input.ignoreContentAdaptWithSize(false);
    if (auto* renderer = dynamic_cast<Label*>(input.getVirtualRenderer()))
        renderer->setLineBreakWithoutSpace(true);
}

} // namespace

TextFieldReader::TextFieldReader() : FieldWidgetReader(InputFields, {}, &finishInput) {}

} // namespace ge::studio
