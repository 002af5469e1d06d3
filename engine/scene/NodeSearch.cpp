/*
 * Gathers the matches of a name search into a vector.
 */
#include "engine/scene/NodeSearch.h"

#include "engine/scene/Node.h"

namespace ge {
namespace utils {

std::vector<Node*> findChildren(const Node& node, const std::string& name)
{
    std::vector<Node*> found;
    node.enumerateChildren(name, [&found](Node* child) {
        found.push_back(child);
        // False keeps the search going past the first match.
        return false;
    });
    return found;
}

} // namespace utils
} // namespace ge
