#include "engine/editor-support/studio/widget-readers/SliderReader.h"

#include "engine/foundation/ObjectFactory.h"

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(SliderReader)

namespace {

using S = ui::Slider;
using O = csb::SliderOptions;

const Field<S> Fields[] = {
    // kind, old roads' key, XML, table field, flags, defaults: JSON, XML, table, binary JSON
    {Row::boolean("scale9Enable"), [](S& s, const FieldValue& v) { s.setScale9Enabled(v.flag); }},
    // From an option table the ball moves to the percent once the slider has
    // its final size.
    {Row::integer("percent").xml("PercentInfo").table(O::VT_PERCENT).flags(AfterOptions | Collected).tableDefault(50),
     [](S& s, const FieldValue& v) { s.setPercent(v.number); }},
    {Row::texture("barFileNameData").xml("BackGroundData").table(O::VT_BARFILENAMEDATA).flags(FrameFallback),
     &loadTextureField<S, &S::loadBarTexture>},
    // The bar's length applies once the bar texture is in.
    {Row::real("length").flags(Collected).jsonDefault(290).binaryDefault(0),
     [](S& s, const FieldValue& v) {
         if (s.isScale9Enabled())
             s.setContentSize(Size(v.real, s.getContentSize().height));
     }},
    {Row::texture("ballNormalData").xml("BallNormalData").table(O::VT_BALLNORMALDATA).flags(FrameFallback),
     &loadTextureField<S, &S::loadSlidBallTextureNormal>},
    {Row::texture("ballPressedData").xml("BallPressedData").table(O::VT_BALLPRESSEDDATA).flags(FrameFallback),
     &loadTextureField<S, &S::loadSlidBallTexturePressed>},
    {Row::texture("ballDisabledData").xml("BallDisabledData").table(O::VT_BALLDISABLEDDATA).flags(FrameFallback),
     &loadTextureField<S, &S::loadSlidBallTextureDisabled>},
    {Row::texture("progressBarData").xml("ProgressBarData").table(O::VT_PROGRESSBARDATA).flags(FrameFallback),
     &loadTextureField<S, &S::loadProgressBarTexture>},
    {Row::boolean().xml("DisplayState").table(O::VT_DISPLAYSTATE).xmlDefault(1).tableDefault(1),
     [](S& s, const FieldValue& v) {
         s.setBright(v.flag);
         s.setEnabled(v.flag);
     }},
};

} // namespace

SliderReader::SliderReader() : FieldWidgetReader(Fields) {}

} // namespace ge::studio
