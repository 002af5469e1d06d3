#pragma once
// Readers of the text widgets: the label (font, size, alignment, outline,
// shadow), the character-map text, the bitmap-font text and the text field.
#include "engine/editor-support/studio/common/ReaderFields.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"

namespace ge::studio {

class TextReader : public FieldWidgetReader<ui::Text, csb::TextOptions> {
    GE_STUDIO_FIELD_READER(TextReader);

    // The stored colour tints the glyphs; the node keeps its own colour.
    void applyCommonOptions(ui::Text& label, const csb::WidgetOptions* common) override;
};

class TextAtlasReader : public FieldWidgetReader<ui::TextAtlas, csb::TextAtlasOptions> {
    GE_STUDIO_FIELD_READER(TextAtlasReader);
};

class TextBMFontReader : public FieldWidgetReader<ui::TextBMFont, csb::TextBMFontOptions> {
    GE_STUDIO_FIELD_READER(TextBMFontReader);
};

class TextFieldReader : public FieldWidgetReader<ui::TextField, csb::TextFieldOptions> {
    GE_STUDIO_FIELD_READER(TextFieldReader);
};

} // namespace ge::studio
