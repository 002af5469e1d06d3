/*
 * Collects stateless helpers for widget trees, text and geometry, plus one shared layout switch.
 * The three searches differ only in the test they pass to a common recursive template. Layout
 * refresh goes one level down from the given node and leaves deeper levels to the components it
 * calls.
 */
#include "engine/widgets/UIHelper.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/StringUtils.h"
#include "engine/platform/GLView.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/Widget.h"

namespace ge {
namespace ui {

namespace {

// One switch for the whole process: while false, doLayout() returns at once for all roots.
bool s_layoutSystemActive = true;

template <class Match>
Widget* seekWidget(Widget* root, const Match& match)
{
    if (!root)
        return nullptr;
    if (match(root))
        return root;
    // A retained copy: a search never runs callbacks, but the tree may be
    // shared with code that does.
    const Vector<Node*> children = root->getChildren();
    for (Node* child : children) {
        // A plain Node ends its branch: a widget placed beneath one is not found, even if its tag
        // or name matches.
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (Widget* found = seekWidget(widget, match))
                return found;
        }
    }
    return nullptr;
}

} // namespace

Widget* Helper::seekWidgetByTag(Widget* root, int tag)
{
    return seekWidget(root, [tag](Widget* w) { return w->getTag() == tag; });
}

Widget* Helper::seekWidgetByName(Widget* root, const std::string& name)
{
    return seekWidget(root, [&name](Widget* w) { return w->getName() == name; });
}

Widget* Helper::seekActionWidgetByActionTag(Widget* root, int tag)
{
    return seekWidget(root, [tag](Widget* w) { return w->getActionTag() == tag; });
}

std::string Helper::getSubStringOfUTF8String(const std::string& str, std::size_t start, std::size_t length)
{
    std::u32string utf32;
    // The start is checked because substr() throws when it lies past the end. A start equal to the
    // size passes and gives an empty string, and a length that is too long is cut at the end.
    if (!StringUtils::UTF8ToUTF32(str, utf32) || utf32.size() < start)
        return std::string();
    std::string result;
    if (!StringUtils::UTF32ToUTF8(utf32.substr(start, length), result))
        return std::string();
    return result;
}

Rect Helper::restrictCapInsetRect(const Rect& capInsets, const Size& textureSize)
{
    float x = capInsets.origin.x, y = capInsets.origin.y;
    float width = capInsets.size.width, height = capInsets.size.height;
    // Each axis is handled alone. An inset 30 wide on a texture 10 wide becomes x 5 and width 1, a
    // one-unit strip at the middle, while a height that fits stays as given.
    if (textureSize.width < width) {
        x = textureSize.width / 2;
        width = textureSize.width > 0 ? 1.0f : 0.0f;
    }
    if (textureSize.height < height) {
        y = textureSize.height / 2;
        height = textureSize.height > 0 ? 1.0f : 0.0f;
    }
    return Rect(x, y, width, height);
}

Rect Helper::convertBoundingBoxToScreen(Node* node)
{
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    if (!node || !view)
        return Rect::ZERO;
    const Size frame = view->getFrameSize();
    const Size win = director->getWinSize();
    const float sx = view->getScaleX(), sy = view->getScaleY();
    const Size& size = node->getContentSize();
    const Vec2 lb = node->convertToWorldSpace(Vec2::ZERO);
    const Vec2 rt = node->convertToWorldSpace(Vec2(size.width, size.height));
    // World y grows upwards and frame y downwards, so the top edge rt.y gives the origin. With a
    // 960x640 frame, a 480x320 window and scale 2, corners (100, 50) and (140, 70) give x 200, y
    // 500, width 80, height 40.
    return Rect(frame.width / 2 + (lb.x - win.width / 2) * sx, frame.height / 2 - (rt.y - win.height / 2) * sy,
                (rt.x - lb.x) * sx, (rt.y - lb.y) * sy);
}

void Helper::doLayout(Node* root)
{
    if (!s_layoutSystemActive || !root)
        return;
    // Refreshing resizes children, which may re-enter here for their subtrees.
    const Vector<Node*> children = root->getChildren();
    for (Node* child : children) {
        auto* component = dynamic_cast<LayoutComponent*>(child->getComponent(LayoutComponent::NAME));
        // An earlier refresh in this loop may have taken the child out of the tree; the copied
        // list still holds it, so its parent is checked.
        if (component && child->getParent())
            component->refreshLayout();
    }
}

void Helper::changeLayoutSystemActiveState(bool active)
{
    s_layoutSystemActive = active;
}

} // namespace ui
} // namespace ge
