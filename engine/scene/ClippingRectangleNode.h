#pragma once
// Scissor clipping: the subtree draws only inside an axis-aligned rectangle
// given in the node's own space. Nested nodes clip to the intersection with
// the outer rectangle and give it back when they end.
#include <cstdint>

#include "engine/renderer/CustomCommand.h"
#include "engine/scene/Node.h"

namespace ge {

class ClippingRectangleNode : public Node {
public:
    static ClippingRectangleNode* create();
    static ClippingRectangleNode* create(const Rect& clippingRegion);

    const Rect& getClippingRegion() const { return _clippingRegion; }
    void setClippingRegion(const Rect& clippingRegion) { _clippingRegion = clippingRegion; }
    bool isClippingEnabled() const { return _clippingEnabled; }
    void setClippingEnabled(bool enabled) { _clippingEnabled = enabled; }

    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

private:
    void onBeforeVisitScissor();
    void onAfterVisitScissor();

    Rect _clippingRegion;
    bool _clippingEnabled = true;
    CustomCommand _beforeVisitCmd;
    CustomCommand _afterVisitCmd;
    // The scissor found at the begin step, given back at the end step.
    bool _outerEnabled = false;
    int _outerBox[4] = {0, 0, 0, 0};
    bool _active = false;
};

} // namespace ge
