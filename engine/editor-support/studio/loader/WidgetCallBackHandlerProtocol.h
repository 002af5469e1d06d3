#pragma once
// A node that supplies widget callbacks by name: the layout loader binds the
// callbacks the editor named on the widgets below such a node to it.
#include "engine/widgets/Widget.h"

#include <string>

namespace ge::studio {

class WidgetCallBackHandlerProtocol {
public:
    virtual ~WidgetCallBackHandlerProtocol() = default;

    // Each gives an empty callable for a name it does not know.
    virtual ui::Widget::TouchCallback findTouchCallback(const std::string& callBackName) = 0;
    virtual ui::Widget::ClickCallback findClickCallback(const std::string& callBackName) = 0;
    virtual ui::Widget::StudioEventCallback findEventCallback(const std::string& callBackName) = 0;
};

} // namespace ge::studio
