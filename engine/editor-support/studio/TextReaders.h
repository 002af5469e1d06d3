#pragma once
// Readers of the text widgets: the label (font, size, alignment, outline,
// shadow), the character-map text, the bitmap-font text and the text field.
#include "engine/editor-support/studio/WidgetReader.h"

namespace ge::studio {

class TextReader : public WidgetReader {
    GE_STUDIO_WIDGET_READER(TextReader);
};

class TextAtlasReader : public WidgetReader {
    GE_STUDIO_WIDGET_READER(TextAtlasReader);
};

class TextBMFontReader : public WidgetReader {
    GE_STUDIO_WIDGET_READER(TextBMFontReader);
};

class TextFieldReader : public WidgetReader {
    GE_STUDIO_WIDGET_READER(TextFieldReader);
};

} // namespace ge::studio
