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
    return static_cast<Enum>(value >= 0 && value <= last ? value : 0);
}

Color3B rgb(const FieldValue& value)
{
    return Color3B(value.colour.r, value.colour.g, value.colour.b);
}

// The JSON colour defaults of a panel depend on its kind (0xRRGGBB).
struct PanelDefaults {
    float colour;
    float end;
};

// The panel fields come first in the scroll and list view tables too, in the
// same table slots. Columns: kind, old roads' key, XML, table field, flags,
// defaults: JSON, XML, table, binary JSON.
template <class W>
std::vector<Field<W>> panelFields(PanelDefaults json)
{
    return {
        {{FieldKind::Bool, "clipAble", "ClipAble", P::VT_CLIPENABLED},
         [](W& w, const FieldValue& v) { w.setClippingEnabled(v.flag); }},
        {{FieldKind::Bool, "backGroundScale9Enable", "Scale9Enable", P::VT_BACKGROUNDSCALE9ENABLED},
         [](W& w, const FieldValue& v) { w.setBackGroundImageScale9Enabled(v.flag); }},
        {{FieldKind::Vector, "vector", "ColorVector", P::VT_COLORVECTOR, 0, -0.5f, -0.5f, 0, 0},
         [](W& w, const FieldValue& v) { w.setBackGroundColorVector(v.vector); }},
        {{FieldKind::Int, "colorType", "ComboBoxIndex", P::VT_COLORTYPE, 0, 1},
         [](W& w, const FieldValue& v) {
             w.setBackGroundColorType(enumIn<ui::Layout::BackGroundColorType>(v.number, 2));
         }},
        // The gradient's two ends, then the single colour.
        {{FieldKind::Colour, "bgStartColor", "FirstColor", P::VT_BGSTARTCOLOR, 0, 0xFFFFFF, 0, 0, 0},
         [](W& w, const FieldValue& v) { w.setBackGroundColor(rgb(v), w.getBackGroundEndColor()); }},
        {{FieldKind::Colour, "bgEndColor", "EndColor", P::VT_BGENDCOLOR, 0, json.end, 0, 0, 0},
         [](W& w, const FieldValue& v) { w.setBackGroundColor(w.getBackGroundStartColor(), rgb(v)); }},
        {{FieldKind::Colour, "bgColor", "SingleColor", P::VT_BGCOLOR, 0, json.colour, 0, 0, 0},
         [](W& w, const FieldValue& v) { w.setBackGroundColor(rgb(v)); }},
        {{FieldKind::Byte, "bgColorOpacity", "BackColorAlpha", P::VT_BGCOLOROPACITY, Collected, 100, 255, 255},
         [](W& w, const FieldValue& v) { w.setBackGroundColorOpacity(static_cast<std::uint8_t>(v.number)); }},
        // A sheet is never loaded here: the layout's sheets are in the cache
        // before its nodes are built.
        {{FieldKind::Texture, "backGroundImageData", "FileData", P::VT_BACKGROUNDIMAGEDATA},
         [](W& w, const FieldValue& v) { w.setBackGroundImage(v.name, v.textureType()); }},
        {{FieldKind::Insets, "capInsets", "Scale9", P::VT_CAPINSETS, AfterOptions, 1, 0, 0, 0},
         [](W& w, const FieldValue& v) {
             if (w.isBackGroundImageScale9Enabled())
                 w.setBackGroundImageCapInsets(v.rect);
         }},
        {{FieldKind::Size, nullptr, "Size", P::VT_SCALE9SIZE, AfterOptions},
         [](W& w, const FieldValue& v) {
             if (w.isBackGroundImageScale9Enabled())
                 w.setContentSize(v.size);
         }},
        {{FieldKind::Int, "layoutType", nullptr, 0, Collected, 0, 0, 0, 0},
         [](W& w, const FieldValue& v) {
             if (v.present)
                 w.setLayoutType(enumIn<ui::Layout::Type>(v.number, 3));
         }},
        // The image's tint: the common colour keys of the old roads.
        {{FieldKind::Colour, "color", nullptr, 0, SharedKey, 0xFFFFFF, 0, 0, 0xFFFFFF},
         [](W& w, const FieldValue& v) { w.setBackGroundImageColor(rgb(v)); }},
        {{FieldKind::Int, "opacity", nullptr, 0, SharedKey | Collected, 255},
         [](W& w, const FieldValue& v) { w.setBackGroundImageOpacity(static_cast<std::uint8_t>(v.number)); }},
    };
}

// The panel fields followed by a kind's own.
template <class W>
std::vector<Field<W>> joined(std::vector<Field<W>> fields, std::initializer_list<Field<W>> more)
{
    fields.insert(fields.end(), more);
    return fields;
}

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

int scrollDirection(const char* name)
{
    const std::string value = name;
    return value == "Vertical" ? 1 : value == "Horizontal" ? 2 : value == "Vertical_Horizontal" ? 3 : 0;
}

std::vector<Field<S>> scrollFields()
{
    return joined(panelFields<S>({0xFF9664, 0xFF9664}),
                  {
                      // An entry without an inner size gets 200 by 200 (from the editor, 200 by 300).
                      {{FieldKind::Size, "inner", "InnerNodeSize", SO::VT_INNERSIZE, SidesNamed, 200, 200, 0, 200,
                        nullptr, nullptr, "", 300},
                       &applyInnerSize<S>},
                      {{FieldKind::Int, "direction", "ScrollDirectionType", SO::VT_DIRECTION, 0, 1, 0, 0, NotApplied,
                        &scrollDirection},
                       [](S& s, const FieldValue& v) { s.setDirection(enumIn<S::Direction>(v.number, 3)); }},
                      {{FieldKind::Bool, "bounceEnable", "IsBounceEnabled", SO::VT_BOUNCEENABLED}, &applyBounce<S>},
                      {{FieldKind::Bool, nullptr, "BarEnabled", SO::VT_SCROLLBARENABLED, 0, 0, 1, 1},
                       [](S& s, const FieldValue& v) { s.setScrollBarEnabled(v.flag); }},
                      {{FieldKind::Bool, nullptr, "BarAutoHide", SO::VT_SCROLLBARAUTOHIDE, 0, 0, 1, 1},
                       [](S& s, const FieldValue& v) {
                           if (s.isScrollBarEnabled())
                               s.setScrollBarAutoHideEnabled(v.flag);
                       }},
                      {{FieldKind::Float, nullptr, "BarAutoHideTime", SO::VT_SCROLLBARAUTOHIDETIME, 0, 0, 0.2f, 0.2f},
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
    const FieldValue& direction = values[0];
    const FieldValue& horizontal = values[1];
    const FieldValue& vertical = values[2];
    S::Direction along = list.getDirection();
    if (direction.present) {
        if (direction.name.empty())
            along = S::Direction::HORIZONTAL;
        else if (direction.name == "Vertical")
            along = S::Direction::VERTICAL;
        else
            return;
        list.setDirection(along);
    }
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

std::vector<Field<L>> listFields()
{
    return joined(panelFields<L>({0x9696FF, 0x9696FF}),
                  {
                      {{FieldKind::Size, "inner", "InnerNodeSize", LO::VT_INNERSIZE, SidesNamed, 200, 200, 0, 200,
                        nullptr, nullptr, "", 300},
                       &applyInnerSize<L>},
                      {{FieldKind::Bool, "bounceEnable", "IsBounceEnabled", LO::VT_BOUNCEENABLED}, &applyBounce<L>},
                      {{FieldKind::Int, "direction", nullptr, 0, 0, 2},
                       [](L& l, const FieldValue& v) { l.setDirection(enumIn<S::Direction>(v.number, 3)); }},
                      {{FieldKind::String, nullptr, "DirectionType", LO::VT_DIRECTIONTYPE, Grouped}, nullptr},
                      {{FieldKind::String, nullptr, "HorizontalType", LO::VT_HORIZONTALTYPE, Grouped}, nullptr},
                      {{FieldKind::String, nullptr, "VerticalType", LO::VT_VERTICALTYPE, Grouped}, nullptr},
                      {{FieldKind::Int, "gravity", nullptr, 0, 0, 3},
                       [](L& l, const FieldValue& v) { l.setGravity(enumIn<L::Gravity>(v.number, 5)); }},
                      {{FieldKind::Int, "itemMargin", "ItemMargin", LO::VT_ITEMMARGIN},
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

PageViewReader::PageViewReader() : FieldWidgetReader(panelFields<ui::PageView>({0x969664, 0xFF9664}), PanelRoad) {}

ListViewReader::ListViewReader() : FieldWidgetReader(listFields(), ScrollRoad, nullptr, &applyListDirectionAndGravity)
{}

} // namespace ge::studio
