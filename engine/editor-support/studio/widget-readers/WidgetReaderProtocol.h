#pragma once
// What every widget reader offers to the older layout format's version
// readers: applying an entry's options read from JSON or from binary JSON.
#include <rapidjson/fwd.h>

namespace ge::ui {
class Widget;
}

namespace ge::studio {

class StudioBinLoader;
struct stExpBinNode;

class WidgetReaderProtocol {
public:
    virtual ~WidgetReaderProtocol() = default;

    virtual void setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options) = 0;
    virtual void setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options) = 0;
};

} // namespace ge::studio
