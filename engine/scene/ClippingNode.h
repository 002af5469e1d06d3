#pragma once
// Stencil clipping: a clipping node shows its children only where its
// stencil node draws (or only outside it, inverted). Each clipping node being
// drawn owns one stencil bit, so clipping nodes nest up to the stencil depth
// of the frame buffer; deeper ones draw their children unclipped and say so.
#include <cstdint>

#include "engine/foundation/Retained.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/scene/Node.h"

namespace ge {

// The GL steps of one stencil-clipping owner; all owners share one
// process-wide layer counter that is -1 outside any clip.
class StencilStateManager {
public:
    StencilStateManager() = default;

    void beginStencilLayer();
    void useStencilLayer();
    void endStencilLayer();

    float getAlphaThreshold() const { return _alphaThreshold; }
    void setAlphaThreshold(float threshold) { _alphaThreshold = threshold; }
    bool isInverted() const { return _inverted; }
    void setInverted(bool inverted) { _inverted = inverted; }

    static int getCurrentLayer();
    // The number of nested clips a frame buffer can hold (its stencil bits).
    static int maxLayers();

private:
    void clearLayerWithFullScreenQuad();

    float _alphaThreshold = 1.0f;
    bool _inverted = false;
    bool _skipped = false; // this clip found no stencil bit left and clips nothing
    bool _savedStencilEnabled = false;
    std::uint32_t _savedWriteMask = ~0u;
    std::uint32_t _savedFunc = 0x0207; // GL_ALWAYS
    std::int32_t _savedRef = 0;
    std::uint32_t _savedValueMask = ~0u;
    std::uint32_t _savedFail = 0x1E00; // GL_KEEP
    std::uint32_t _savedDepthFail = 0x1E00;
    std::uint32_t _savedDepthPass = 0x1E00;
    bool _savedDepthWriteMask = true;
    std::int32_t _maskUpToLayer = 0;
    std::uint32_t _layerBit = 0;
};

class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);

    ClippingNode();
    ~ClippingNode() override;

    bool init() override;
    virtual bool init(Node* stencil);
    virtual bool hasContent() const { return !_children.empty(); }

    Node* getStencil() const { return _stencil; }
    void setStencil(Node* stencil);
    float getAlphaThreshold() const { return _manager.getAlphaThreshold(); }
    void setAlphaThreshold(float threshold) { _manager.setAlphaThreshold(threshold); }
    bool isInverted() const { return _manager.isInverted(); }
    void setInverted(bool inverted) { _manager.setInverted(inverted); }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

protected:
    int tallestPart(const Node* node) const override;

private:
    bool handledByScript(int code);
    template <class Call>
    void forStencil(Call call);

    Retained<Node> _stencil; // not a child
    // Set while a call is passed on to the stencil: a stencil that holds this
    // node (above it, or through another clipping node's stencil) brings the
    // call back here, where it stops instead of going round for ever.
    bool _inStencil = false;
    bool _warnedUnclipped = false; // the fallback is logged once per node
    StencilStateManager _manager;
    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCmd;
    CustomCommand _afterDrawStencilCmd;
    CustomCommand _afterVisitCmd;
};

} // namespace ge
