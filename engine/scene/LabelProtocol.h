#pragma once
// The text interface of label nodes: what a menu item needs of its label.
#include <string>

namespace ge {

class LabelProtocol {
public:
    virtual ~LabelProtocol() = default;
    virtual void setString(const std::string& text) = 0;
    virtual const std::string& getString() const = 0;
};

} // namespace ge
