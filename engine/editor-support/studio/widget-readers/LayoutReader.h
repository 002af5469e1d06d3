#pragma once
// Readers of the container widgets: the panel (background colour, gradient
// or image, clipping), and on top of it the scroll view (inner size,
// direction, bounce, scroll bar), the page view (the panel's fields, another
// widget) and the list view (direction, gravity and item margin).
#include "engine/editor-support/studio/common/ReaderFields.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/ScrollView.h"

namespace ge::studio {

class LayoutReader : public FieldWidgetReader<ui::Layout, csb::PanelOptions> {
    GE_STUDIO_FIELD_READER(LayoutReader);
};

class ScrollViewReader : public FieldWidgetReader<ui::ScrollView, csb::ScrollViewOptions> {
    GE_STUDIO_FIELD_READER(ScrollViewReader);
};

class PageViewReader : public FieldWidgetReader<ui::PageView, csb::PanelOptions> {
    GE_STUDIO_FIELD_READER(PageViewReader);
};

class ListViewReader : public FieldWidgetReader<ui::ListView, csb::ListViewOptions> {
    GE_STUDIO_FIELD_READER(ListViewReader);
};

} // namespace ge::studio
