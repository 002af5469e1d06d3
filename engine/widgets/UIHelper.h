#pragma once
// Static helpers of the UI: searches of a widget tree, a UTF-8 substring, a
// cap-inset clamp, a node's box in view coordinates, and the refresh of the
// layout components below a node.
#include <cstddef>
#include <string>

#include "engine/foundation/Geometry.h"

namespace ge {

class Node;

namespace ui {

class Widget;

class Helper {
public:
    Helper() = delete;

    // Depth first over widget children only; the root itself first.
    static Widget* seekWidgetByTag(Widget* root, int tag);
    static Widget* seekWidgetByName(Widget* root, const std::string& name);
    static Widget* seekActionWidgetByActionTag(Widget* root, int tag);
    // start and length count characters, not bytes.
    static std::string getSubStringOfUTF8String(const std::string& str, std::size_t start, std::size_t length);
    static Rect restrictCapInsetRect(const Rect& capInsets, const Size& textureSize);
    // The node's box in the GL view's frame coordinates, origin top left.
    static Rect convertBoundingBoxToScreen(Node* node);

    // Refreshes the layout component of each child of root.
    static void doLayout(Node* root);
    static void changeLayoutSystemActiveState(bool active);
};

} // namespace ui
} // namespace ge
