/*
 * Walks a node tree depth-first and logs siblings that share a name, leaving the tree unchanged.
 */
#include "engine/editor-support/studio/common/RepeatedNames.h"

#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Log.h"
#include "engine/scene/Node.h"

#include <unordered_set>

namespace ge::studio {

void sayRepeatedNames(const Node* root, const std::string& file, const char* reader)
{
    const DepthGuard depth("sayRepeatedNames");
    if (!root || !depth)
        return;
    // Each parent gets its own set, so equal names under different parents are not reported.
    std::unordered_set<std::string> names;
    for (const Node* child : root->getChildren()) {
        const std::string& name = child->getName();
        // insert refuses a name already held; unnamed children are skipped.
        if (!name.empty() && !names.insert(name).second)
            logOnce("%s: %s: two children of %s are named '%s'; getChildByName finds the first", reader, file.c_str(),
                    root->getName().empty() ? "an unnamed node" : ("'" + root->getName() + "'").c_str(), name.c_str());
        sayRepeatedNames(child, file, reader);
    }
}

} // namespace ge::studio
