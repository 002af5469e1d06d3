#pragma once
// Readers of the container widgets: the panel (background colour, gradient
// or image, clipping), and on top of it the scroll view (inner size,
// direction, bounce, scroll bar), the page view (the panel's roads, another
// widget) and the list view (direction, gravity and item margin).
#include "engine/editor-support/studio/WidgetReader.h"

namespace ge::studio {

namespace csb {
struct PanelOptions;
}

class LayoutReader : public WidgetReader {
    GE_STUDIO_WIDGET_READER(LayoutReader);

    // The panel's table fields come first in the scroll and list view
    // tables too, so their panel part is read through a panel view of it.
    void applyPanelBackground(ui::Widget* widget, const csb::PanelOptions* options);
    void applyPanelSize(ui::Widget* widget, const csb::PanelOptions* options);
};

class ScrollViewReader : public LayoutReader {
    GE_STUDIO_WIDGET_READER(ScrollViewReader);
};

class PageViewReader : public LayoutReader {
    GE_STUDIO_WIDGET_READER(PageViewReader);
};

class ListViewReader : public ScrollViewReader {
    GE_STUDIO_WIDGET_READER(ListViewReader);
};

} // namespace ge::studio
