#pragma once

#include <string>
#include <vector>

namespace ge {

class Node;

namespace utils {

// The descendants matching the name pattern, in visiting order (not retained).
std::vector<Node*> findChildren(const Node& node, const std::string& name);

} // namespace utils
} // namespace ge
