#pragma once

#include <string>

namespace ge {
class Node;
}

namespace ge::studio {

// Two children of one node under one name: getChildByName finds only the
// first. Said once for each such name, naming the reader, the file and the
// name; the layout stays as it was built.
void sayRepeatedNames(const Node* root, const std::string& file, const char* reader);

} // namespace ge::studio
