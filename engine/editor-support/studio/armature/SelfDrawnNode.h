#pragma once
// A node whose draw() walks its children itself (armatures draw their
// bones' displays, batch nodes group their armatures): its visit draws once
// inside its own transform instead of visiting the children around it.
#include "engine/scene/Node.h"

namespace ge::studio {

class SelfDrawnNode : public Node {
public:
    using Node::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
};

} // namespace ge::studio
