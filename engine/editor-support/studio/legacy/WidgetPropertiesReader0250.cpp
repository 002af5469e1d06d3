// The oldest widget layouts: each kind's properties are read here, per key,
// without the widget readers.
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/legacy/WidgetPropertiesReader.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/platform/ResourceName.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"

#include <rapidjson/document.h>

#include <cstring>

namespace ge::studio {

namespace {

using Options = rapidjson::Value;
using ResType = ui::Widget::TextureResType;

JsonValueHelper& json()
{
    return *JsonValueHelper::getInstance();
}

bool has(const Options& o, const char* key)
{
    return json().hasKey(o, key);
}
int integer(const Options& o, const char* key, int fallback = 0)
{
    return json().getIntValue(o, key, fallback);
}
float number(const Options& o, const char* key, float fallback = 0)
{
    return json().getFloatValue(o, key, fallback);
}
bool flag(const Options& o, const char* key)
{
    return json().getBoolValue(o, key);
}
std::string string(const Options& o, const char* key, const char* fallback = "")
{
    // A null from the helper, or a null fallback, becomes an empty string here, so callers can use
    // the result without a check.
    const char* value = json().getStringValue(o, key, fallback);
    return value ? value : "";
}
Rect capInsets(const Options& o)
{
    // A missing inset counts as 0, the fallback of number().
    return Rect(number(o, "capInsetsX"), number(o, "capInsetsY"), number(o, "capInsetsWidth"),
                number(o, "capInsetsHeight"));
}

// How one file names its textures: frames of merged sheets by their name,
// or files beside the layout.
struct Textures {
    // Joined directly in front of a file name, with no separator added, so it has to end in one
    // where a folder is meant.
    std::string prefix;
    // Set for each widget entry from its useMergedTexture flag, so one layout can mix both ways of
    // naming.
    bool merged;
    ResType type() const { return merged ? ResType::PLIST : ResType::LOCAL; }
    std::string name(const Options& o, const char* key) const
    {
        // With the prefix "ui/" the text "a.png" becomes "ui/a.png"; with merged set it stays
        // "a.png", because it is then a frame name and not a path. A name that fails the check
        // comes back empty, the same as a missing one.
        const std::string written = string(o, key);
        if (written.empty() || merged)
            return written;
        if (!isContainedResourceName(written)) {
            log("GUIReader: resource name \"%s\" leaves the resource folders; ignored", written.c_str());
            return {};
        }
        return prefix + written;
    }
};

// Sets what all kinds have in common and runs before the kind's own setter. Keys tested with has()
// leave the widget's default alone when missing; the others are written regardless, so a missing
// width, tag or x becomes 0 and a missing name becomes "default".
void applyWidgetProps(ui::Widget* w, const Options& o)
{
    if (has(o, "ignoreSize"))
        w->ignoreContentAdaptWithSize(flag(o, "ignoreSize"));
    w->setContentSize(Size(number(o, "width"), number(o, "height")));
    w->setTag(integer(o, "tag"));
    w->setActionTag(integer(o, "actiontag"));
    w->setTouchEnabled(flag(o, "touchAble"));
    w->setName(string(o, "name", "default"));
    w->setPosition(Vec2(number(o, "x"), number(o, "y")));
    if (has(o, "scaleX"))
        w->setScaleX(number(o, "scaleX"));
    if (has(o, "scaleY"))
        w->setScaleY(number(o, "scaleY"));
    if (has(o, "rotation"))
        w->setRotation(number(o, "rotation"));
    if (has(o, "visible"))
        w->setVisible(flag(o, "visible"));
    w->setLocalZOrder(integer(o, "ZOrder"));
}

void applyColorProps(ui::Widget* w, const Options& o)
{
    if (has(o, "opacity"))
        w->setOpacity(static_cast<std::uint8_t>(integer(o, "opacity")));
    // A missing channel counts as 255, so an entry without colour keys turns out white. The cast
    // keeps the low eight bits, which leaves 0 to 255 unchanged.
    auto byte = [&](const char* key) { return static_cast<std::uint8_t>(has(o, key) ? integer(o, key) : 255); };
    w->setColor(Color3B(byte("colorR"), byte("colorG"), byte("colorB")));
    const bool hasX = has(o, "anchorPointX"), hasY = has(o, "anchorPointY");
    // One axis may be given alone; the other keeps the widget's current value. With only
    // anchorPointX at 0, a widget anchored at (0.5, 0.5) ends at (0, 0.5).
    if (hasX || hasY) {
        const Vec2 current = w->getAnchorPoint();
        w->setAnchorPoint(
            Vec2(hasX ? number(o, "anchorPointX") : current.x, hasY ? number(o, "anchorPointY") : current.y));
    }
    const bool flipX = flag(o, "flipX");
    const bool flipY = flag(o, "flipY");
    w->setFlippedX(flipX);
    w->setFlippedY(flipY);
}

void applyButtonProps(ui::Widget* w, const Options& o, const Textures& t)
{
    auto* b = static_cast<ui::Button*>(w);
    const bool scale9 = flag(o, "scale9Enable");
    b->setScale9Enabled(scale9);
    b->loadTextures(t.name(o, "normal"), t.name(o, "pressed"), t.name(o, "disabled"), t.type());
    if (scale9) {
        b->setCapInsets(capInsets(o));
        // The scale9 size replaces the width and height set by applyWidgetProps, but only when
        // both sides are given.
        if (has(o, "scale9Width") && has(o, "scale9Height"))
            b->setContentSize(Size(number(o, "scale9Width"), number(o, "scale9Height")));
    }
    // The title is left alone when the helper returns no text, while the title colour below is
    // written in each case, white where its keys are missing.
    if (const char* text = json().getStringValue(o, "text"))
        b->setTitleText(text);
    auto byte = [&](const char* key) { return static_cast<std::uint8_t>(has(o, key) ? integer(o, key) : 255); };
    b->setTitleColor(Color3B(byte("textColorR"), byte("textColorG"), byte("textColorB")));
    if (has(o, "fontSize"))
        b->setTitleFontSize(static_cast<float>(integer(o, "fontSize")));
    if (has(o, "fontName"))
        b->setTitleFontName(string(o, "fontName"));
}

void applyCheckBoxProps(ui::Widget* w, const Options& o, const Textures& t)
{
    auto* c = static_cast<ui::CheckBox*>(w);
    // The arguments go box, selected box, cross, disabled box, disabled cross; the two disabled
    // names come last and not beside their normal ones.
    c->loadTextures(t.name(o, "backGroundBox"), t.name(o, "backGroundBoxSelected"), t.name(o, "frontCross"),
                    t.name(o, "backGroundBoxDisabled"), t.name(o, "frontCrossDisabled"), t.type());
    c->setSelected(flag(o, "selectedState"));
}

void applyImageViewProps(ui::Widget* w, const Options& o, const Textures& t)
{
    auto* image = static_cast<ui::ImageView*>(w);
    const bool scale9 = flag(o, "scale9Enable");
    image->setScale9Enabled(scale9);
    image->loadTexture(t.name(o, "fileName"), t.type());
    // Cap insets and the scale9 size count only with scale9 on. Otherwise the size from
    // applyWidgetProps is the last one written here.
    if (scale9) {
        if (has(o, "scale9Width") && has(o, "scale9Height"))
            image->setContentSize(Size(number(o, "scale9Width"), number(o, "scale9Height")));
        image->setCapInsets(capInsets(o));
    }
}

// The unnamed Textures parameter is there so that the function fits the apply pointer of the Kind
// table.
void applyLabelProps(ui::Widget* w, const Options& o, const Textures&)
{
    auto* label = static_cast<ui::Text*>(w);
    label->setTouchScaleChangeEnabled(flag(o, "touchScaleEnable"));
    label->setString(string(o, "text"));
    if (has(o, "fontSize"))
        label->setFontSize(static_cast<float>(integer(o, "fontSize")));
    if (has(o, "fontName"))
        label->setFontName(string(o, "fontName"));
    if (has(o, "areaWidth") && has(o, "areaHeight"))
        label->setTextAreaSize(Size(number(o, "areaWidth"), number(o, "areaHeight")));
    // The number is cast to an enum, so it is first held to 0 to 2; a 3 or a -1 becomes 0.
    auto alignment = [&](const char* key) {
        const int v = integer(o, key);
        return v >= 0 && v <= 2 ? v : 0;
    };
    if (has(o, "hAlignment"))
        label->setTextHorizontalAlignment(static_cast<TextHAlignment>(alignment("hAlignment")));
    if (has(o, "vAlignment"))
        label->setTextVerticalAlignment(static_cast<TextVAlignment>(alignment("vAlignment")));
}

void applyLabelAtlasProps(ui::Widget* w, const Options& o, const Textures& t)
{
    const std::string map = string(o, "charMapFile");
    // The atlas needs its map, text, cell size and first character together. If one of them is
    // missing, the widget stays as it was created.
    if (!has(o, "stringValue") || !has(o, "itemWidth") || !has(o, "itemHeight") || !has(o, "startCharMap") ||
        map.empty())
        return;
    // The character map is read as a file beside the layout even when the entry uses merged
    // textures, so the merged flag is dropped and the prefix kept.
    const Textures local{t.prefix, false};
    const float scale = Director::getInstance()->getContentScaleFactor();
    // The cell size is divided by the content scale factor and cut to whole units: a width of 25
    // at a factor of 2 gives 12.
    static_cast<ui::TextAtlas*>(w)->setProperty(
        string(o, "stringValue"), local.name(o, "charMapFile"), static_cast<int>(integer(o, "itemWidth") / scale),
        static_cast<int>(integer(o, "itemHeight") / scale), string(o, "startCharMap"));
}

void applyLabelBMFontProps(ui::Widget* w, const Options& o, const Textures& t)
{
    auto* bmFont = static_cast<ui::TextBMFont*>(w);
    // The font file is likewise a file of its own and not a frame in a sheet, whatever the entry's
    // merged flag says.
    const Textures local{t.prefix, false};
    bmFont->setFntFile(local.name(o, "fileName"));
    bmFont->setString(string(o, "text"));
}

void applyLoadingBarProps(ui::Widget* w, const Options& o, const Textures& t)
{
    auto* bar = static_cast<ui::LoadingBar*>(w);
    bar->loadTexture(t.name(o, "texture"), t.type());
    // Only 1 selects the second direction; other numbers fall back to 0, which keeps the cast
    // within the two values used here.
    bar->setDirection(static_cast<ui::LoadingBar::Direction>(integer(o, "direction") == 1 ? 1 : 0));
    bar->setPercent(static_cast<float>(integer(o, "percent")));
}

void applySliderProps(ui::Widget* w, const Options& o, const Textures& t)
{
    auto* slider = static_cast<ui::Slider*>(w);
    const bool scale9 = flag(o, "barTextureScale9Enable");
    slider->setScale9Enabled(scale9);
    const float length = number(o, "length");
    if (has(o, "barFileName")) {
        slider->loadBarTexture(t.name(o, "barFileName"), t.type());
        // The height is read back after the bar texture has been loaded and only the length is
        // replaced: with a length of 300 and a height of 14 the slider becomes 300 by 14. Loading
        // the bar later would change which height is read.
        if (scale9)
            slider->setContentSize(Size(length, slider->getContentSize().height));
    }
    slider->loadSlidBallTextures(t.name(o, "ballNormal"), t.name(o, "ballPressed"), t.name(o, "ballDisabled"),
                                 t.type());
    slider->setPercent(integer(o, "percent"));
    slider->loadProgressBarTexture(t.name(o, "progressBarFileName"), t.type());
}

void applyTextFieldProps(ui::Widget* w, const Options& o, const Textures&)
{
    auto* field = static_cast<ui::TextField*>(w);
    if (has(o, "placeHolder"))
        field->setPlaceHolder(string(o, "placeHolder"));
    field->setString(string(o, "text"));
    if (has(o, "fontSize"))
        field->setFontSize(integer(o, "fontSize"));
    if (has(o, "fontName"))
        field->setFontName(string(o, "fontName"));
    if (has(o, "touchSizeWidth") && has(o, "touchSizeHeight"))
        field->setTouchSize(Size(number(o, "touchSizeWidth"), number(o, "touchSizeHeight")));
    const bool maxLength = flag(o, "maxLengthEnable");
    field->setMaxLengthEnabled(maxLength);
    // The limit is passed on only when it is enabled, so a maxLength beside a disabled flag has no
    // effect.
    if (maxLength)
        field->setMaxLength(integer(o, "maxLength"));
    const bool password = flag(o, "passwordEnable");
    field->setPasswordEnabled(password);
    // The style text needs both the password flag and a text in the file; otherwise the field
    // keeps its own.
    if (password && json().getStringValue(o, "passwordStyleText"))
        field->setPasswordStyleText(string(o, "passwordStyleText").c_str());
}

void applyPanelProps(ui::Widget* w, const Options& o, const Textures& t)
{
    auto* panel = static_cast<ui::Layout*>(w);
    // Scroll views share this setter through applyScrollViewProps, and for them clipAble is not
    // applied, so their clipping stays as the widget set it up.
    if (!dynamic_cast<ui::ScrollView*>(w))
        panel->setClippingEnabled(flag(o, "clipAble"));
    const bool scale9 = flag(o, "backGroundScale9Enable");
    panel->setBackGroundImageScale9Enabled(scale9);
    // Missing channels are 0 here, so a background without colour keys is black, where
    // applyColorProps would give white.
    auto c3 = [&](const char* r, const char* g, const char* b) {
        return Color3B(static_cast<std::uint8_t>(integer(o, r)), static_cast<std::uint8_t>(integer(o, g)),
                       static_cast<std::uint8_t>(integer(o, b)));
    };
    panel->setBackGroundColorVector(Vec2(number(o, "vectorX"), number(o, "vectorY")));
    const int type = integer(o, "colorType");
    // Held to 0 to 2 before the cast; another number selects type 0.
    panel->setBackGroundColorType(static_cast<ui::Layout::BackGroundColorType>(type >= 0 && type <= 2 ? type : 0));
    // The start and end pair and the single colour below are both handed over whatever colorType
    // says; the type set above tells the panel which kind of background it has.
    panel->setBackGroundColor(c3("bgStartColorR", "bgStartColorG", "bgStartColorB"),
                              c3("bgEndColorR", "bgEndColorG", "bgEndColorB"));
    panel->setBackGroundColor(c3("bgColorR", "bgColorG", "bgColorB"));
    panel->setBackGroundColorOpacity(static_cast<std::uint8_t>(integer(o, "bgColorOpacity")));
    panel->setBackGroundImage(t.name(o, "backGroundImage"), t.type());
    if (scale9)
        panel->setBackGroundImageCapInsets(capInsets(o));
}

void applyScrollViewProps(ui::Widget* w, const Options& o, const Textures& t)
{
    // The panel setter casts to Layout, which holds for a ScrollView as well, so the background
    // keys are read in one place.
    applyPanelProps(w, o, t);
    applyColorProps(w, o);
    auto* scroll = static_cast<ui::ScrollView*>(w);
    scroll->setInnerContainerSize(Size(number(o, "innerWidth"), number(o, "innerHeight")));
    const int direction = static_cast<int>(number(o, "direction"));
    // The direction is read as a float and cut to an integer, then held to 0 to 3; a 4 becomes 0.
    scroll->setDirection(static_cast<ui::ScrollView::Direction>(direction >= 0 && direction <= 3 ? direction : 0));
    scroll->setBounceEnabled(flag(o, "bounceEnable"));
}

// One row per class name the oldest files use: the widget and its setter.
struct Kind {
    const char* className;
    ui::Widget* (*create)();
    // Casts the widget without a check, so each row must pair a create function with a setter for
    // that same widget type.
    void (*apply)(ui::Widget*, const Options&, const Textures&);
};
// Gives each widget type a function that returns ui::Widget*. A pointer to W::create has another
// return type and would not convert to the create member.
template <class W>
ui::Widget* make()
{
    return W::create();
}
// Several names share one widget: Label and TextArea, Button and TextButton, ScrollView and
// DragPanel. The class names must stay distinct, because the lookup in buildWidget runs to the end
// and a later duplicate would win.
constexpr Kind Kinds[] = {
    {"Button", &make<ui::Button>, &applyButtonProps},
    {"CheckBox", &make<ui::CheckBox>, &applyCheckBoxProps},
    {"Label", &make<ui::Text>, &applyLabelProps},
    {"LabelAtlas", &make<ui::TextAtlas>, &applyLabelAtlasProps},
    {"LoadingBar", &make<ui::LoadingBar>, &applyLoadingBarProps},
    {"ScrollView", &make<ui::ScrollView>, &applyScrollViewProps},
    {"TextArea", &make<ui::Text>, &applyLabelProps},
    {"TextButton", &make<ui::Button>, &applyButtonProps},
    {"TextField", &make<ui::TextField>, &applyTextFieldProps},
    {"ImageView", &make<ui::ImageView>, &applyImageViewProps},
    {"Panel", &make<ui::Layout>, &applyPanelProps},
    {"Slider", &make<ui::Slider>, &applySliderProps},
    {"LabelBMFont", &make<ui::TextBMFont>, &applyLabelBMFontProps},
    {"DragPanel", &make<ui::ScrollView>, &applyScrollViewProps},
};

} // namespace

// Both the root and the children enter here, so each entry is charged to the budget before
// buildWidget runs.
ui::Widget* WidgetPropertiesReader0250::widgetFromJsonValue(const rapidjson::Value& data)
{
    return withinBudget([&] { return buildWidget(data); });
}

ui::Widget* WidgetPropertiesReader0250::buildWidget(const rapidjson::Value& data)
{
    const std::string className = string(data, "classname");
    const Options& options = json().getSubValue(data, "options");
    const Kind* kind = nullptr;
    for (const Kind& k : Kinds)
        if (className == k.className)
            kind = &k;
    // An unknown class drops the entry together with its children, and no log line is written
    // here.
    if (!kind)
        return nullptr;
    ui::Widget* widget = kind->create();
    if (!widget)
        return nullptr;
    // The order matters: the common properties come first, so that the kind's setter can replace
    // the size, for example with a scale9 size. Colour and anchor follow once the textures are
    // loaded.
    applyWidgetProps(widget, options);
    kind->apply(widget, options, Textures{_filePath, flag(options, "useMergedTexture")});
    applyColorProps(widget, options);

    const int children = json().getArrayCount(data, "children");
    for (int i = 0; i < children; ++i) {
        const rapidjson::Value& childData = json().getArrayItemOfKey(data, "children", i);
        if (!childData.IsObject())
            continue;
        // Children are added directly, without addLayoutChild, so their positions stay as read and
        // are not shifted by the parent's anchor. A null child is skipped.
        if (ui::Widget* child = widgetFromJsonValue(childData))
            widget->addChild(child);
    }
    return widget;
}

} // namespace ge::studio
