#include "engine/editor-support/studio/widget-readers/CheckBoxReader.h"

#include "engine/foundation/ObjectFactory.h"

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(CheckBoxReader)

namespace {

using Box = ui::AbstractCheckButton;
using O = csb::CheckBoxOptions;

// The enabled look follows the display state.
void applyDisplayState(Box& box, const FieldValue& value)
{
    box.setBright(value.flag);
    box.setEnabled(value.flag);
}

const Field<Box> Fields[] = {
    // kind, old roads' key, XML, table field, flags, defaults: JSON, XML, table
    {Row::texture("backGroundBoxData").xml("NormalBackFileData").table(O::VT_BACKGROUNDBOXDATA),
     &loadTextureField<Box, &Box::loadTextureBackGround>},
    {Row::texture("backGroundBoxSelectedData").xml("PressedBackFileData").table(O::VT_BACKGROUNDBOXSELECTEDDATA),
     &loadTextureField<Box, &Box::loadTextureBackGroundSelected>},
    {Row::texture("frontCrossData").xml("NodeNormalFileData").table(O::VT_FRONTCROSSDATA),
     &loadTextureField<Box, &Box::loadTextureFrontCross>},
    {Row::texture("backGroundBoxDisabledData").xml("DisableBackFileData").table(O::VT_BACKGROUNDBOXDISABLEDDATA),
     &loadTextureField<Box, &Box::loadTextureBackGroundDisabled>},
    {Row::texture("frontCrossDisabledData").xml("NodeDisableFileData").table(O::VT_FRONTCROSSDISABLEDDATA),
     &loadTextureField<Box, &Box::loadTextureFrontCrossDisabled>},
    // The editor leaves the attribute out when unchecked; an absent table
    // field reads as checked.
    {Row::boolean("selectedState").xml("CheckedState").table(O::VT_SELECTEDSTATE).tableDefault(1),
     [](Box& box, const FieldValue& value) { box.setSelected(value.flag); }},
    {Row::boolean().xml("DisplayState").table(O::VT_DISPLAYSTATE).xmlDefault(1).tableDefault(1), &applyDisplayState},
};

} // namespace

CheckBoxReader::CheckBoxReader() : FieldWidgetReader(Fields) {}

} // namespace ge::studio
