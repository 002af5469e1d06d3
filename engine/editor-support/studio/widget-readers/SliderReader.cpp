#include "engine/editor-support/studio/widget-readers/SliderReader.h"

#include "engine/foundation/ObjectFactory.h"

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(SliderReader)

namespace {

using S = ui::Slider;
using O = csb::SliderOptions;

const Field<S> Fields[] = {
    // kind, old roads' key, XML, table field, flags, defaults: JSON, XML, table, binary JSON
    {{FieldKind::Bool, "scale9Enable", nullptr, 0}, [](S& s, const FieldValue& v) { s.setScale9Enabled(v.flag); }},
    // From an option table the ball moves to the percent once the slider has
    // its final size.
    {{FieldKind::Int, "percent", "PercentInfo", O::VT_PERCENT, AfterOptions | Collected, 0, 0, 50},
     [](S& s, const FieldValue& v) { s.setPercent(v.number); }},
    {{FieldKind::Texture, "barFileNameData", "BackGroundData", O::VT_BARFILENAMEDATA, FrameFallback},
     &loadTextureField<S, &S::loadBarTexture>},
    // The bar's length applies once the bar texture is in.
    {{FieldKind::Float, "length", nullptr, 0, Collected, 290, 0, 0, 0},
     [](S& s, const FieldValue& v) {
         if (s.isScale9Enabled())
             s.setContentSize(Size(v.real, s.getContentSize().height));
     }},
    {{FieldKind::Texture, "ballNormalData", "BallNormalData", O::VT_BALLNORMALDATA, FrameFallback},
     &loadTextureField<S, &S::loadSlidBallTextureNormal>},
    {{FieldKind::Texture, "ballPressedData", "BallPressedData", O::VT_BALLPRESSEDDATA, FrameFallback},
     &loadTextureField<S, &S::loadSlidBallTexturePressed>},
    {{FieldKind::Texture, "ballDisabledData", "BallDisabledData", O::VT_BALLDISABLEDDATA, FrameFallback},
     &loadTextureField<S, &S::loadSlidBallTextureDisabled>},
    {{FieldKind::Texture, "progressBarData", "ProgressBarData", O::VT_PROGRESSBARDATA, FrameFallback},
     &loadTextureField<S, &S::loadProgressBarTexture>},
    {{FieldKind::Bool, nullptr, "DisplayState", O::VT_DISPLAYSTATE, 0, 0, 1, 1},
     [](S& s, const FieldValue& v) {
         s.setBright(v.flag);
         s.setEnabled(v.flag);
     }},
};

} // namespace

SliderReader::SliderReader() : FieldWidgetReader(Fields) {}

} // namespace ge::studio
