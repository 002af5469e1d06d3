/*
 * Describes four text widgets as tables of rows, where a row names a value's JSON key, XML
 * attribute and option-table slot, gives its defaults, and pairs it with a function that passes
 * the value to the widget. The field reader base, given a table by the constructors, does the
 * reading and writing. Row order is part of the behaviour, because several rows read back what an
 * earlier one set: localisation looks up the string already on the widget, and the length limit
 * and password style check switches set just before. The character map differs in that its rows
 * are collected and applied together. Size handling comes last for the character map, bitmap font
 * and text field.
 */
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
    // A stored 2 passes through, while 3 or -1 becomes 0, so the cast cannot produce a value
    // outside the three.
    return static_cast<Alignment>(value >= 0 && value <= 2 ? value : 0);
}

// A missing colour gives opaque black rather than a transparent one.
Color4B colour4(const csb::Color* c)
{
    return c ? Color4B(c->r(), c->g(), c->b(), c->a()) : Color4B(0, 0, 0, 255);
}

} // namespace

// --- Text ---

namespace {

using T = ui::Text;
using TextOptions = csb::TextOptions;

// Runs while XML is converted, so the table stores the number and loading needs no names.
// "HT_Center" gives 1 and "HT_Right" 2; any other name gives 0. The name must not be null, since a
// string is built from it.
int horizontalAlignment(const char* name)
{
    const std::string value = name;
    return value == "HT_Center" ? 1 : value == "HT_Right" ? 2 : 0;
}

// Same scheme for the vertical side: "VT_Center" gives 1, "VT_Bottom" 2 and anything else 0.
int verticalAlignment(const char* name)
{
    const std::string value = name;
    return value == "VT_Center" ? 1 : value == "VT_Bottom" ? 2 : 0;
}

// The text row must stay ahead of the effects row, which localises the string it finds on the
// label. The font file row sets a font even when its name is empty, so it follows the font name
// row and decides the font on a road that applies both.
const Field<T> TextFields[] = {
    {Row::boolean("touchScaleEnable").xml("TouchScaleChangeAble").table(TextOptions::VT_TOUCHSCALEENABLE),
     [](T& label, const FieldValue& value) { label.setTouchScaleChangeEnabled(value.flag); }},
    {Row::integer("fontSize").xml("FontSize").table(TextOptions::VT_FONTSIZE).jsonDefault(20).xmlDefault(20),
     [](T& label, const FieldValue& value) { label.setFontSize(static_cast<float>(value.number)); }},
    // The text area is kept side by side; a side the entry leaves out stays.
    {Row::integer("areaWidth").xml("AreaWidth").table(TextOptions::VT_AREAWIDTH),
     [](T& label, const FieldValue& value) {
         // The other side is read back from the label, so the two rows work in either order. From
         // an area of 0 by 0, a width of 200 gives 200 by 0, and a height of 50 then gives 200 by
         // 50.
         if (value.present)
             label.setTextAreaSize(Size(static_cast<float>(value.number), label.getTextAreaSize().height));
     }},
    {Row::integer("areaHeight").xml("AreaHeight").table(TextOptions::VT_AREAHEIGHT),
     [](T& label, const FieldValue& value) {
         // Mirrors the width row: the width now on the label is passed back unchanged.
         if (value.present)
             label.setTextAreaSize(Size(label.getTextAreaSize().width, static_cast<float>(value.number)));
     }},
    {Row::string("fontName")
         .xml("FontName")
         .table(TextOptions::VT_FONTNAME)
         .flags(BesideLayout | WrittenOnly)
         .jsonText(""),
     [](T& label, const FieldValue& value) { label.setFontName(value.name); }},
    {Row::fontFile().xml("FontResource").table(TextOptions::VT_FONTRESOURCE),
     [](T& label, const FieldValue& value) { label.setFontName(value.name.empty() ? UiFont : value.name); }},
    {Row::integer("hAlignment")
         .xml("HorizontalAlignmentType")
         .table(TextOptions::VT_HALIGNMENT)
         .xmlChoice(&horizontalAlignment),
     [](T& label, const FieldValue& value) {
         // An absent value must not reach the conversion, where its number would be taken for a
         // real choice and override the label's current alignment.
         if (value.present)
             label.setTextHorizontalAlignment(alignment<TextHAlignment>(value.number));
     }},
    {Row::integer("vAlignment")
         .xml("VerticalAlignmentType")
         .table(TextOptions::VT_VALIGNMENT)
         .xmlChoice(&verticalAlignment),
     [](T& label, const FieldValue& value) {
         if (value.present)
             label.setTextVerticalAlignment(alignment<TextVAlignment>(value.number));
     }},
    {Row::string("text").xml("LabelText").table(TextOptions::VT_TEXT).jsonText("Text Label").xmlText("Text Label"),
     [](T& label, const FieldValue& value) { label.setString(value.name); }},
    {Row::textEffects().table(TextOptions::VT_OUTLINEENABLED),
     [](T& label, const FieldValue& value) {
         // One row carries outline, shadow and localisation together; the three switches are
         // tested separately, so an entry may use any mix of them.
         const TextEffectOptions& e = value.effects;
         auto colour = [](const csb::Color& c) { return Color4B(c.r(), c.g(), c.b(), c.a()); };
         if (e.outline)
             label.enableOutline(colour(e.outlineColour), e.outlineSize);
         if (e.shadow)
             label.enableShadow(colour(e.shadowColour), Size(e.shadowOffsetX, e.shadowOffsetY), e.shadowBlur);
         // The label's current string is the lookup key, and the translation then replaces it. Run
         // before the text row, this would translate the old string and be overwritten.
         if (e.localized)
             label.setString(WidgetReader::localizedText(label.getString()));
     }},
    // Without a custom size the label follows its text.
    {Row::boolean().xml("IsCustomSize").table(TextOptions::VT_ISCUSTOMSIZE).flags(AfterOptions),
     [](T& label, const FieldValue& value) {
         // The stored flag is the opposite of what the setter takes: a custom size of true passes
         // false, so the label keeps the size it is given.
         label.setUnifySizeEnabled(false);
         label.ignoreContentAdaptWithSize(!value.flag);
     }},
};

} // namespace

TextReader::TextReader() : FieldWidgetReader(TextFields) {}

// The common options also set the node's colour, which would tint the label as a whole. The colour
// is therefore saved before they run and put back after, and the stored one is sent to the text
// colour instead. With a null table the common options change nothing and the label keeps both
// colours.
void TextReader::applyCommonOptions(ui::Text& label, const csb::WidgetOptions* common)
{
    const Color3B nodeColour = label.getColor();
    applyWidgetOptions(&label, common);
    label.setColor(nodeColour);
    // An entry without a colour leaves the text colour as it is, so the black fallback of colour4
    // is not reached from here.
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
    // The indexes follow the row order of AtlasFields: 0 is the map file, 1 the text, 2 the first
    // character, 3 and 4 the cell's width and height. Type 0 marks a local file.
    const FieldValue& map = values[0];
    if (map.type == 0 && !map.name.empty())
        atlas.setProperty(values[1].name, map.name, values[3].number, values[4].number, values[2].name);
}

// These rows have no setters of their own because setProperty takes the five values in one call.
// applyCharMap finds them by position, so moving or inserting a row means changing its indexes
// too.
const Field<Atlas> AtlasFields[] = {
    {Row::fontFile("charMapFileData")
         .xml("LabelAtlasFileImage_CNB")
         .table(AtlasOptions::VT_CHARMAPFILEDATA)
         .flags(Grouped | FileOnly),
     nullptr},
    {Row::string("stringValue")
         .xml("LabelText")
         .table(AtlasOptions::VT_STRINGVALUE)
         .flags(Grouped)
         .jsonText("12345678")
         .xmlText("0123456789"),
     nullptr},
    {Row::string("startCharMap").xml("StartChar").table(AtlasOptions::VT_STARTCHARMAP).flags(Grouped), nullptr},
    {Row::integer("itemWidth")
         .xml("CharWidth")
         .table(AtlasOptions::VT_ITEMWIDTH)
         .flags(Grouped | RealOnBinary)
         .jsonDefault(24),
     nullptr},
    {Row::integer("itemHeight")
         .xml("CharHeight")
         .table(AtlasOptions::VT_ITEMHEIGHT)
         .flags(Grouped | RealOnBinary)
         .jsonDefault(32),
     nullptr},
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
    // Leaving early keeps the font the widget already has, so a refused or missing name does not
    // blank the text.
    if (value.type != 0 || value.name.empty())
        return;
    // The atlas is requested just to learn whether the file yields a font. It is released at once
    // to balance that request, and setFntFile then loads the font for the widget itself.
    if (FontAtlas* atlas = FontAtlasCache::atlasForBitmapFont(value.name, Vec2::ZERO)) {
        FontAtlasCache::releaseAtlas(atlas);
        text.setFntFile(value.name);
    }
}

// The font comes first, then the text, then the localisation that replaces that text. The default
// text differs by source: "Text Label" from JSON and "Fnt Text Label" from XML.
const Field<Fnt> FntFields[] = {
    {Row::fontFile("fileNameData").xml("LabelBMFontFile_CNB").table(csb::TextBMFontOptions::VT_FILENAMEDATA),
     &applyFntFile},
    {Row::string("text")
         .xml("LabelText")
         .table(csb::TextBMFontOptions::VT_TEXT)
         .jsonText("Text Label")
         .xmlText("Fnt Text Label"),
     [](Fnt& text, const FieldValue& value) { text.setString(value.name); }},
    {Row::boolean().xml("IsLocalized").table(csb::TextBMFontOptions::VT_ISLOCALIZED),
     [](Fnt& text, const FieldValue& value) {
         if (value.flag)
             text.setString(WidgetReader::localizedText(text.getString()));
     }},
};

} // namespace

// As with the character map, the widget follows the size of its rendered text once the table has
// been applied.
TextBMFontReader::TextBMFontReader()
    : FieldWidgetReader(FntFields, {}, [](Fnt& text) { text.ignoreContentAdaptWithSize(true); })
{}

// --- Text field ---

namespace {

using Input = ui::TextField;
using InputOptions = csb::TextFieldOptions;

// Four pairs of rows depend on their order: text before localisation, font name before font file,
// the length switch before the length, and the password switch before its style. Swapping a pair
// makes the later step test or replace the wrong state.
const Field<Input> InputFields[] = {
    {Row::string("placeHolder")
         .xml("PlaceHolderText")
         .table(InputOptions::VT_PLACEHOLDER)
         .jsonText("input words here")
         .xmlText("Text Field"),
     [](Input& input, const FieldValue& value) {
         if (value.present)
             input.setPlaceHolder(value.name);
     }},
    {Row::string("text").xml("LabelText").table(InputOptions::VT_TEXT).jsonText("Text Tield"),
     [](Input& input, const FieldValue& value) { input.setString(value.name); }},
    // A localised text keeps its first line only.
    {Row::boolean().xml("IsLocalized").table(InputOptions::VT_ISLOCALIZED),
     [](Input& input, const FieldValue& value) {
         if (!value.flag)
             return;
         const std::string text = WidgetReader::localizedText(input.getString());
         // Without a line break, find returns npos and substr keeps the whole text. "Hello\nWorld"
         // becomes "Hello".
         input.setString(text.substr(0, text.find('\n')));
     }},
    {Row::integer("fontSize").xml("FontSize").table(InputOptions::VT_FONTSIZE).jsonDefault(20).xmlDefault(20),
     [](Input& input, const FieldValue& value) { input.setFontSize(value.number); }},
    {Row::string("fontName").xml("FontName").table(InputOptions::VT_FONTNAME).flags(BesideLayout).jsonText(""),
     [](Input& input, const FieldValue& value) { input.setFontName(value.name); }},
    // The touch area is kept side by side; JSON without a side leaves it.
    {Row::real("touchSizeWidth"),
     [](Input& input, const FieldValue& value) {
         // The height is read back and passed on, so setting a width of 120 on a 0 by 40 area
         // gives 120 by 40.
         if (value.present)
             input.setTouchSize(Size(value.real, input.getTouchSize().height));
     }},
    {Row::real("touchSizeHeight"),
     [](Input& input, const FieldValue& value) {
         if (value.present)
             input.setTouchSize(Size(input.getTouchSize().width, value.real));
     }},
    {Row::boolean("maxLengthEnable").xml("MaxLengthEnable").table(InputOptions::VT_MAXLENGTHENABLED),
     [](Input& input, const FieldValue& value) { input.setMaxLengthEnabled(value.flag); }},
    {Row::integer("maxLength").xml("MaxLengthText").table(InputOptions::VT_MAXLENGTH).jsonDefault(10).xmlDefault(10),
     [](Input& input, const FieldValue& value) {
         // Tests the switch set by the row above. With the limit off, the stored number is dropped
         // and the field keeps its own.
         if (input.isMaxLengthEnabled())
             input.setMaxLength(value.number);
     }},
    {Row::boolean("passwordEnable").xml("PasswordEnable").table(InputOptions::VT_PASSWORDENABLED),
     [](Input& input, const FieldValue& value) { input.setPasswordEnabled(value.flag); }},
    {Row::string("passwordStyleText")
         .xml("PasswordStyleText")
         .table(InputOptions::VT_PASSWORDSTYLETEXT)
         .jsonText("*")
         .xmlText("*"),
     [](Input& input, const FieldValue& value) {
         // Depends in the same way on the password row above; for a plain field the style text is
         // ignored.
         if (input.isPasswordEnabled())
             input.setPasswordStyleText(value.name.c_str());
     }},
    // A font file that is there wins over the font name.
    {Row::fontFile().xml("FontResource").table(InputOptions::VT_FONTRESOURCE),
     [](Input& input, const FieldValue& value) {
         // An empty name keeps the font name set earlier. Unlike the label, the field does not
         // fall back to the UI font.
         if (!value.name.empty())
             input.setFontName(value.name);
     }},
    {Row::boolean().xml("IsCustomSize").table(InputOptions::VT_ISCUSTOMSIZE).flags(WrittenOnly), nullptr},
};

// A field from an option table keeps the editor's size, and its lines break
// anywhere.
void finishInput(Input& input)
{
    // Unified sizing is turned off before the size mode is chosen, in the same order as for the
    // label.
    input.setUnifySizeEnabled(false);
    input.ignoreContentAdaptWithSize(false);
    // The renderer is known here just as a general node, so the cast decides whether the
    // line-break option can be set; a renderer of another type is left alone.
    if (auto* renderer = dynamic_cast<Label*>(input.getVirtualRenderer()))
        renderer->setLineBreakWithoutSpace(true);
}

} // namespace

TextFieldReader::TextFieldReader() : FieldWidgetReader(InputFields, {}, &finishInput) {}

} // namespace ge::studio
