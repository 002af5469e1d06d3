/*
 * Fills panels, scroll views, page views and list views from one shared set of panel rows, to
 * which the scroll and list views append their own. Rows act on the widget in turn and some test
 * what an earlier one set, such as nine-slicing or the scroll bar switch, so their order is part
 * of the behaviour. Values that select an enumerator go through a range check. A list's direction
 * and gravity texts depend on each other, so they are gathered and applied together by one
 * function.
 */
#include "engine/editor-support/studio/widget-readers/LayoutReader.h"

#include "engine/foundation/ObjectFactory.h"

#include <string>
#include <utility>

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(LayoutReader)
GE_STUDIO_WIDGET_READER_INSTANCE(ScrollViewReader)
GE_STUDIO_WIDGET_READER_INSTANCE(PageViewReader)
GE_STUDIO_WIDGET_READER_INSTANCE(ListViewReader)

namespace {

using P = csb::PanelOptions;

// An enumerated value from a file; out of range gives the first value.
template <class Enum>
Enum enumIn(int value, int last)
{
    // The upper bound is inclusive: with last 3, a value of 3 is kept, while 4 and -1 both become
    // 0. Callers pass the highest enumerator they accept, so a new enumerator needs its bound
    // raised as well.
    return static_cast<Enum>(value >= 0 && value <= last ? value : 0);
}

// Drops the alpha, as the layout's colour setters used here take three channels; the background's
// opacity comes from its own row.
Color3B rgb(const FieldValue& value)
{
    return Color3B(value.colour.r, value.colour.g, value.colour.b);
}

// The JSON colour defaults of a panel depend on its kind (0xRRGGBB).
struct PanelDefaults {
    // The single background colour. A float holds every whole number up to 0x1000000 exactly, so a
    // 24-bit colour loses nothing here.
    float colour;
    // The gradient's end colour; its start defaults to white for all kinds.
    float end;
};

// The panel fields come first in the scroll and list view tables too, in the
// same table slots.
template <class W>
std::vector<Field<W>> panelFields(PanelDefaults json)
{
    // The two gradient rows share one setter that takes both ends, so each passes back the end it
    // does not own: with red and blue in the entry, the first call sets red and the old end, the
    // second red and blue. The nine-slice switch stays above the image's insets and size, which
    // read it back from the widget.
    return {
        {Row::boolean("clipAble").xml("ClipAble").table(P::VT_CLIPENABLED),
         [](W& w, const FieldValue& v) { w.setClippingEnabled(v.flag); }},
        {Row::boolean("backGroundScale9Enable").xml("Scale9Enable").table(P::VT_BACKGROUNDSCALE9ENABLED),
         [](W& w, const FieldValue& v) { w.setBackGroundImageScale9Enabled(v.flag); }},
        {Row::vector("vector")
             .xml("ColorVector")
             .table(P::VT_COLORVECTOR)
             .jsonDefault(-0.5f)
             .xmlDefault(-0.5f)
             .binaryDefault(0),
         [](W& w, const FieldValue& v) { w.setBackGroundColorVector(v.vector); }},
        {Row::integer("colorType").xml("ComboBoxIndex").table(P::VT_COLORTYPE).jsonDefault(1),
         [](W& w, const FieldValue& v) {
             // Types 0 to 2 are accepted; a stray 7 falls back to type 0.
             w.setBackGroundColorType(enumIn<ui::Layout::BackGroundColorType>(v.number, 2));
         }},
        // The gradient's two ends, then the single colour.
        {Row::colour("bgStartColor").xml("FirstColor").table(P::VT_BGSTARTCOLOR).jsonDefault(0xFFFFFF).binaryDefault(0),
         [](W& w, const FieldValue& v) { w.setBackGroundColor(rgb(v), w.getBackGroundEndColor()); }},
        {Row::colour("bgEndColor").xml("EndColor").table(P::VT_BGENDCOLOR).jsonDefault(json.end).binaryDefault(0),
         [](W& w, const FieldValue& v) { w.setBackGroundColor(w.getBackGroundStartColor(), rgb(v)); }},
        {Row::colour("bgColor").xml("SingleColor").table(P::VT_BGCOLOR).jsonDefault(json.colour).binaryDefault(0),
         [](W& w, const FieldValue& v) { w.setBackGroundColor(rgb(v)); }},
        {Row::byte("bgColorOpacity")
             .xml("BackColorAlpha")
             .table(P::VT_BGCOLOROPACITY)
             .flags(Collected)
             .jsonDefault(100)
             .xmlDefault(255)
             .tableDefault(255),
         [](W& w, const FieldValue& v) { w.setBackGroundColorOpacity(static_cast<std::uint8_t>(v.number)); }},
        // A sheet is never loaded here: the layout's sheets are in the cache
        // before its nodes are built.
        {Row::texture("backGroundImageData").xml("FileData").table(P::VT_BACKGROUNDIMAGEDATA),
         [](W& w, const FieldValue& v) { w.setBackGroundImage(v.name, v.textureType()); }},
        {Row::insets("capInsets")
             .xml("Scale9")
             .table(P::VT_CAPINSETS)
             .flags(AfterOptions)
             .jsonDefault(1)
             .binaryDefault(0),
         [](W& w, const FieldValue& v) {
             if (w.isBackGroundImageScale9Enabled())
                 w.setBackGroundImageCapInsets(v.rect);
         }},
        {Row::size().xml("Size").table(P::VT_SCALE9SIZE).flags(AfterOptions),
         [](W& w, const FieldValue& v) {
             // A panel without a nine-sliced background ignores this row and keeps the size it
             // already has.
             if (w.isBackGroundImageScale9Enabled())
                 w.setContentSize(v.size);
         }},
        {Row::integer("layoutType").flags(Collected).binaryDefault(0),
         [](W& w, const FieldValue& v) {
             // Without this test an absent key would reset the layout type to the first one, since
             // a missing number cannot be told from a real 0 by its value.
             if (v.present)
                 w.setLayoutType(enumIn<ui::Layout::Type>(v.number, 3));
         }},
        // The image's tint: the common colour keys of the old roads.
        {Row::colour("color").flags(SharedKey).jsonDefault(0xFFFFFF).binaryDefault(0xFFFFFF),
         [](W& w, const FieldValue& v) { w.setBackGroundImageColor(rgb(v)); }},
        {Row::integer("opacity").flags(SharedKey | Collected).jsonDefault(255),
         [](W& w, const FieldValue& v) { w.setBackGroundImageOpacity(static_cast<std::uint8_t>(v.number)); }},
    };
}

// The panel fields followed by a kind's own.
template <class W>
std::vector<Field<W>> joined(std::vector<Field<W>> fields, std::initializer_list<Field<W>> more)
{
    // Appending keeps the panel rows first, so a kind's own rows find the panel settings already
    // applied.
    fields.insert(fields.end(), more);
    return fields;
}

// A template because a row's function must take the widget type of its own table; the scroll and
// list views each use their own instance.
template <class W>
void applyBounce(W& w, const FieldValue& v)
{
    w.setBounceEnabled(v.flag);
}

template <class W>
void applyInnerSize(W& w, const FieldValue& v)
{
    w.setInnerContainerSize(v.size);
}

using S = ui::ScrollView;
using SO = csb::ScrollViewOptions;

// Gives the number that the direction row then casts to the enumerator: "Horizontal" becomes 2,
// and an unknown or empty text becomes 0. The name must not be null, as a string is built from it.
int scrollDirection(const char* name)
{
    const std::string value = name;
    return value == "Vertical" ? 1 : value == "Horizontal" ? 2 : value == "Vertical_Horizontal" ? 3 : 0;
}

// The BarEnabled row must precede the two auto-hide rows: they ask the widget whether its bar is
// on and would otherwise see the state from before this entry.
std::vector<Field<S>> scrollFields()
{
    return joined(
        panelFields<S>({0xFF9664, 0xFF9664}),
        {
            // An entry without an inner size gets 200 by 200 (from the editor, 200 by 300).
            {Row::size("inner")
                 .xml("InnerNodeSize")
                 .table(SO::VT_INNERSIZE)
                 .flags(SidesNamed)
                 .jsonDefault(200)
                 .xmlDefault(200, 300)
                 .binaryDefault(200),
             &applyInnerSize<S>},
            {Row::integer("direction")
                 .xml("ScrollDirectionType")
                 .table(SO::VT_DIRECTION)
                 .jsonDefault(1)
                 .xmlChoice(&scrollDirection),
             [](S& s, const FieldValue& v) { s.setDirection(enumIn<S::Direction>(v.number, 3)); }},
            {Row::boolean("bounceEnable").xml("IsBounceEnabled").table(SO::VT_BOUNCEENABLED), &applyBounce<S>},
            {Row::boolean().xml("BarEnabled").table(SO::VT_SCROLLBARENABLED).xmlDefault(1).tableDefault(1),
             [](S& s, const FieldValue& v) { s.setScrollBarEnabled(v.flag); }},
            {Row::boolean().xml("BarAutoHide").table(SO::VT_SCROLLBARAUTOHIDE).xmlDefault(1).tableDefault(1),
             [](S& s, const FieldValue& v) {
                 // With the bar switched off, the auto-hide values are left unapplied.
                 if (s.isScrollBarEnabled())
                     s.setScrollBarAutoHideEnabled(v.flag);
             }},
            {Row::real().xml("BarAutoHideTime").table(SO::VT_SCROLLBARAUTOHIDETIME).xmlDefault(0.2f).tableDefault(0.2f),
             [](S& s, const FieldValue& v) {
                 if (s.isScrollBarEnabled())
                     s.setScrollBarAutoHideTime(v.real);
             }},
        });
}

using L = ui::ListView;
using LO = csb::ListViewOptions;

// The editor names a list's direction, and its gravity across it: the
// gravity follows the entry's direction text, and a direction it does not name
// ("Vertical_Horizontal") leaves both as they are. Grouped: values are the
// direction, horizontal and vertical texts.
void applyListDirectionAndGravity(L& list, const FieldValue* values)
{
    // These positions match the order of the three grouped rows in listFields; moving one of those
    // rows means changing the indices here.
    const FieldValue& direction = values[0];
    const FieldValue& horizontal = values[1];
    const FieldValue& vertical = values[2];
    // When the entry gives no direction, the list's current one decides which gravity text counts.
    S::Direction along = list.getDirection();
    if (direction.present) {
        // A text that is present but empty means horizontal, which is different from a missing
        // one.
        if (direction.name.empty())
            along = S::Direction::HORIZONTAL;
        else if (direction.name == "Vertical")
            along = S::Direction::VERTICAL;
        else
            return;
        // Only the gravity text across the direction is used below. "Vertical" with "Align_Right"
        // and "Align_Bottom" gives a vertical list with right gravity, and the bottom text is
        // ignored.
        list.setDirection(along);
    }
    // An empty text selects the left edge; an unknown one leaves the gravity unchanged.
    if (along == S::Direction::VERTICAL && horizontal.present) {
        if (horizontal.name.empty())
            list.setGravity(L::Gravity::LEFT);
        else if (horizontal.name == "Align_Right")
            list.setGravity(L::Gravity::RIGHT);
        else if (horizontal.name == "Align_HorizontalCenter")
            list.setGravity(L::Gravity::CENTER_HORIZONTAL);
    } else if (along == S::Direction::HORIZONTAL && vertical.present) {
        if (vertical.name.empty())
            list.setGravity(L::Gravity::TOP);
        else if (vertical.name == "Align_Bottom")
            list.setGravity(L::Gravity::BOTTOM);
        else if (vertical.name == "Align_VerticalCenter")
            list.setGravity(L::Gravity::CENTER_VERTICAL);
    }
}

// Direction and gravity appear twice: as integers with only the old roads' key, and as texts with
// only an XML name and table field. The text rows have no function of their own because their
// values go to applyListDirectionAndGravity as a group.
std::vector<Field<L>> listFields()
{
    return joined(
        panelFields<L>({0x9696FF, 0x9696FF}),
        {
            {Row::size("inner")
                 .xml("InnerNodeSize")
                 .table(LO::VT_INNERSIZE)
                 .flags(SidesNamed)
                 .jsonDefault(200)
                 .xmlDefault(200, 300)
                 .binaryDefault(200),
             &applyInnerSize<L>},
            {Row::boolean("bounceEnable").xml("IsBounceEnabled").table(LO::VT_BOUNCEENABLED), &applyBounce<L>},
            {Row::integer("direction").jsonDefault(2),
             [](L& l, const FieldValue& v) { l.setDirection(enumIn<S::Direction>(v.number, 3)); }},
            {Row::string().xml("DirectionType").table(LO::VT_DIRECTIONTYPE).flags(Grouped), nullptr},
            {Row::string().xml("HorizontalType").table(LO::VT_HORIZONTALTYPE).flags(Grouped), nullptr},
            {Row::string().xml("VerticalType").table(LO::VT_VERTICALTYPE).flags(Grouped), nullptr},
            {Row::integer("gravity").jsonDefault(3),
             [](L& l, const FieldValue& v) { l.setGravity(enumIn<L::Gravity>(v.number, 5)); }},
            {Row::integer("itemMargin").xml("ItemMargin").table(LO::VT_ITEMMARGIN),
             [](L& l, const FieldValue& v) { l.setItemsMargin(static_cast<float>(v.number)); }},
        });
}

// Every container runs the common binary pass before its own; the scroll
// kinds set their inner size once the pass has set the view's size.
constexpr BinaryRoad PanelRoad{true, false};
constexpr BinaryRoad ScrollRoad{true, true};

} // namespace

LayoutReader::LayoutReader() : FieldWidgetReader(panelFields<ui::Layout>({0x96C8FF, 0x96C8FF}), PanelRoad) {}

ScrollViewReader::ScrollViewReader() : FieldWidgetReader(scrollFields(), ScrollRoad) {}

// The one kind here whose two JSON defaults differ: a missing single colour gives (150, 150, 100),
// a missing gradient end (255, 150, 100).
PageViewReader::PageViewReader() : FieldWidgetReader(panelFields<ui::PageView>({0x969664, 0xFF9664}), PanelRoad) {}

// The last argument receives the grouped direction and gravity texts, so it belongs with the
// grouped rows in listFields.
ListViewReader::ListViewReader() : FieldWidgetReader(listFields(), ScrollRoad, nullptr, &applyListDirectionAndGravity)
{}

} // namespace ge::studio
