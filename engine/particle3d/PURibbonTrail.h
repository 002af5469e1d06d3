#pragma once
// Ribbons behind moving nodes: each tracked node gets a billboard chain whose
// head follows the node and which grows an element every element length, so
// it spans at most the trail length. Older elements fade in colour and width.
#include <map>
#include <vector>

#include "engine/particle3d/PUBillboardChain.h"

namespace ge {

class Node;

class PURibbonTrail : public PUBillboardChain {
public:
    PURibbonTrail(const std::string& name, const std::string& texFile = "", std::size_t maxElements = 20,
                  std::size_t numberOfChains = 1, bool useTextureCoords = true, bool useColours = true);

    void setMaxElementsPerChain(std::size_t maxElements) override;
    void setNumberOfChains(std::size_t numChains) override;
    void clearChain(std::size_t chainIndex) override;

    // Not retained: the owner removes a node before it goes. False when no
    // chain is free or the node is tracked already.
    bool addNode(Node* node);
    void removeNode(Node* node);
    // The node's chain, or SEGMENT_EMPTY for an untracked node.
    std::size_t getChainIndexForNode(const Node* node) const;
    void setTrailLength(float length);
    float getTrailLength() const { return _trailLength; }
    void setInitialColour(std::size_t chainIndex, const Vec4& colour);
    const Vec4& getInitialColour(std::size_t chainIndex) const { return _initialColour[chainIndex]; }
    void setColourChange(std::size_t chainIndex, const Vec4& valuePerSecond);
    const Vec4& getColourChange(std::size_t chainIndex) const { return _deltaColour[chainIndex]; }
    void setInitialWidth(std::size_t chainIndex, float width);
    float getInitialWidth(std::size_t chainIndex) const { return _initialWidth[chainIndex]; }
    void setWidthChange(std::size_t chainIndex, float widthDeltaPerSecond);
    float getWidthChange(std::size_t chainIndex) const { return _deltaWidth[chainIndex]; }
    // Node positions are taken into this node's space.
    void setParentNode(Node* parent) { _parentNode = parent; }

    void update(float deltaTime);
    // Fades every element but the heads by the given seconds.
    void timeUpdate(float elapsed);

protected:
    Vec3 nodePosition(Node* node) const;
    void resetTrail(std::size_t index, Node* node);
    void resetAllTrails();
    void updateTrail(std::size_t index, Node* node);
    void updateNeedsTimeUpdate();

    std::vector<Node*> _nodeList;
    std::vector<std::size_t> _nodeToChainSegment;
    std::vector<std::size_t> _freeChains;
    std::map<const Node*, std::size_t> _nodeToSegMap;
    float _trailLength = 100.0f;
    float _elemLength = 5.0f;
    float _squaredElemLength = 25.0f;
    std::vector<Vec4> _initialColour;
    std::vector<Vec4> _deltaColour;
    std::vector<float> _initialWidth;
    std::vector<float> _deltaWidth;
    Node* _parentNode = nullptr;
    bool _needTimeUpdate = false;
    // Fading runs about twice a second with the time gathered since the last
    // fade; the time is this trail's own.
    float _fadeTime = 0.0f;
};

} // namespace ge
