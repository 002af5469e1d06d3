/*
 * Keeps a chain of elements per tracked node and lengthens it as the node moves. addNode takes a
 * chain from the free list and starts it at the node, update pulls the head after the node, and
 * removeNode empties the chain and returns it. _nodeList and _nodeToChainSegment are parallel by
 * position and _nodeToSegMap holds the same pairing, so the three must change together. Elements
 * run from head up to tail, wrapping at the slot count, newest at the head.
 */
#include "engine/particle3d/PURibbonTrail.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"

namespace ge {

// The base starts with no chains so that setNumberOfChains sees growth from zero and fills the
// per-chain vectors and the free list.
PURibbonTrail::PURibbonTrail(const std::string& name, const std::string& texFile, std::size_t maxElements,
                             std::size_t numberOfChains, bool useTextureCoords, bool useColours)
    : PUBillboardChain(name, texFile, maxElements, 0, useTextureCoords, useColours, true)
{
    setTrailLength(100.0f);
    setNumberOfChains(numberOfChains);
    setTextureCoordDirection(TCD_V);
}

void PURibbonTrail::setMaxElementsPerChain(std::size_t maxElements)
{
    PUBillboardChain::setMaxElementsPerChain(maxElements);
    // The element length depends on the slot count, so the same trail length is applied again: 100
    // over 20 slots gives 5, over 10 slots 10.
    setTrailLength(_trailLength);
    resetAllTrails();
}

void PURibbonTrail::setNumberOfChains(std::size_t numChains)
{
    const std::size_t oldChains = _chainCount;
    PUBillboardChain::setNumberOfChains(numChains);
    const std::size_t chains = _chainCount; // the chain may cap the count
    _initialColour.resize(chains, Vec4(1, 1, 1, 1));
    _deltaColour.resize(chains, Vec4(0, 0, 0, 0));
    _initialWidth.resize(chains, 10.0f);
    _deltaWidth.resize(chains, 0.0f);
    if (chains < oldChains) {
        _freeChains.erase(
            std::remove_if(_freeChains.begin(), _freeChains.end(), [chains](std::size_t i) { return i >= chains; }),
            _freeChains.end());
    } else {
        // New indices go in at the front and addNode takes from the back, so low ones are used
        // first: growing from 0 to 3 leaves 2, 1, 0, and chain 0 goes out next.
        for (std::size_t i = oldChains; i < chains; ++i)
            _freeChains.insert(_freeChains.begin(), i);
    }
    resetAllTrails();
}

// A chain in use does not stay empty: its node's trail starts over at the node's present position.
// removeNode calls the base version instead, to leave the chain empty.
void PURibbonTrail::clearChain(std::size_t chainIndex)
{
    PUBillboardChain::clearChain(chainIndex);
    for (std::size_t i = 0; i < _nodeToChainSegment.size(); ++i)
        if (_nodeToChainSegment[i] == chainIndex) {
            resetTrail(chainIndex, _nodeList[i]);
            break;
        }
}

bool PURibbonTrail::addNode(Node* node)
{
    if (!node || _freeChains.empty() || _nodeToSegMap.count(node))
        return false;
    const std::size_t chain = _freeChains.back();
    _freeChains.pop_back();
    _nodeToChainSegment.push_back(chain);
    _nodeToSegMap[node] = chain;
    resetTrail(chain, node);
    _nodeList.push_back(node);
    return true;
}

void PURibbonTrail::removeNode(Node* node)
{
    auto it = std::find(_nodeList.begin(), _nodeList.end(), node);
    if (it == _nodeList.end())
        return;
    const std::size_t position = static_cast<std::size_t>(it - _nodeList.begin());
    const std::size_t chain = _nodeToChainSegment[position];
    PUBillboardChain::clearChain(chain);
    _freeChains.push_back(chain);
    _nodeList.erase(it);
    _nodeToChainSegment.erase(_nodeToChainSegment.begin() + static_cast<std::ptrdiff_t>(position));
    _nodeToSegMap.erase(node);
}

std::size_t PURibbonTrail::getChainIndexForNode(const Node* node) const
{
    auto it = _nodeToSegMap.find(node);
    return it == _nodeToSegMap.end() ? SEGMENT_EMPTY : it->second;
}

void PURibbonTrail::setTrailLength(float length)
{
    _trailLength = length;
    _elemLength = _trailLength / static_cast<float>(_maxElementsPerChain);
    _squaredElemLength = _elemLength * _elemLength;
}

// Elements already laid keep their colour; the new one goes to elements added later or by a reset.
// An index out of range is ignored.
void PURibbonTrail::setInitialColour(std::size_t chainIndex, const Vec4& colour)
{
    if (chainIndex < _initialColour.size())
        _initialColour[chainIndex] = colour;
}

void PURibbonTrail::setColourChange(std::size_t chainIndex, const Vec4& valuePerSecond)
{
    if (chainIndex < _deltaColour.size())
        _deltaColour[chainIndex] = valuePerSecond;
    updateNeedsTimeUpdate();
}

void PURibbonTrail::setInitialWidth(std::size_t chainIndex, float width)
{
    if (chainIndex < _initialWidth.size())
        _initialWidth[chainIndex] = width;
}

void PURibbonTrail::setWidthChange(std::size_t chainIndex, float widthDeltaPerSecond)
{
    if (chainIndex < _deltaWidth.size())
        _deltaWidth[chainIndex] = widthDeltaPerSecond;
    updateNeedsTimeUpdate();
}

void PURibbonTrail::updateNeedsTimeUpdate()
{
    _needTimeUpdate = false;
    for (std::size_t i = 0; i < _initialWidth.size() && !_needTimeUpdate; ++i)
        _needTimeUpdate = _deltaWidth[i] != 0.0f || _deltaColour[i] != Vec4(0, 0, 0, 0);
}

Vec3 PURibbonTrail::nodePosition(Node* node) const
{
    Vec3 position = node->getPosition3D();
    if (_parentNode) {
        const Mat4 toParent = _parentNode->getWorldToNodeTransform();
        toParent.transformPoint(&position);
    }
    return position;
}

void PURibbonTrail::resetTrail(std::size_t index, Node* node)
{
    if (index >= _chainCount)
        return;
    ChainSegment& seg = _chainSegmentList[index];
    seg.head = seg.tail = SEGMENT_EMPTY;
    const Element element(nodePosition(node), _initialWidth[index], 0.0f, _initialColour[index],
                          node->getRotationQuat());
    // Two equal elements, because updateTrail needs a neighbour behind the head: one stays as
    // anchor while the other moves with the node.
    addChainElement(index, element);
    addChainElement(index, element);
}

void PURibbonTrail::resetAllTrails()
{
    // Each tracked node's own chain.
    for (std::size_t i = 0; i < _nodeList.size(); ++i)
        resetTrail(_nodeToChainSegment[i], _nodeList[i]);
}

// Keeps the head on the node and fixes an element behind it for each element length covered. With
// element length 5, a neighbour at x 0 and the node now at 12, the first pass puts the old head at
// 5 and adds one at 12; 7 is still too far, so the second pass moves that one to 10 and adds
// another at 12, where 2 remains and the loop ends.
void PURibbonTrail::updateTrail(std::size_t index, Node* node)
{
    if (index >= _chainCount || _maxElementsPerChain < 2)
        return;
    const ChainSegment& seg = _chainSegmentList[index];
    if (seg.head == SEGMENT_EMPTY)
        return;
    // A node that jumped far grows at most a full chain of elements a frame.
    for (std::size_t pass = 0; pass <= _maxElementsPerChain; ++pass) {
        Element& headElem = _chainElementList[seg.start + seg.head];
        const std::size_t nextElemIdx = seg.head + 1 == _maxElementsPerChain ? 0 : seg.head + 1;
        const Element& nextElem = _chainElementList[seg.start + nextElemIdx];
        const Vec3 newPos = nodePosition(node);
        Vec3 diff = newPos - nextElem.position;
        const float sqlen = diff.lengthSquared();
        bool done = true;
        if (sqlen >= _squaredElemLength) {
            headElem.position = nextElem.position + diff * (_elemLength / std::sqrt(sqlen));
            const Vec3 oldHead = headElem.position;
            addChainElement(
                index, Element(newPos, _initialWidth[index], 0.0f, _initialColour[index], node->getRotationQuat()));
            diff = newPos - oldHead;
            done = diff.lengthSquared() <= _squaredElemLength;
        } else {
            headElem.position = newPos;
        }
        // On a full chain the last piece shrinks as the head piece grows, so the ribbon keeps its
        // length: a head piece of 2 with element length 5 leaves 3 at the tail.
        if ((seg.tail + 1) % _maxElementsPerChain == seg.head) {
            Element& tailElem = _chainElementList[seg.start + seg.tail];
            const std::size_t preTailIdx = seg.tail == 0 ? _maxElementsPerChain - 1 : seg.tail - 1;
            const Element& preTailElem = _chainElementList[seg.start + preTailIdx];
            const Vec3 taildiff = tailElem.position - preTailElem.position;
            const float taillen = taildiff.length();
            // Coincident elements give no direction and would divide by zero.
            if (taillen > 1e-06f) {
                const float tailsize = _elemLength - diff.length();
                tailElem.position = preTailElem.position + taildiff * (tailsize / taillen);
            }
        }
        if (done)
            break;
    }
    _vertexContentDirty = true;
}

void PURibbonTrail::timeUpdate(float elapsed)
{
    for (std::size_t s = 0; s < _chainSegmentList.size(); ++s) {
        const ChainSegment& seg = _chainSegmentList[s];
        if (seg.head == SEGMENT_EMPTY || seg.head == seg.tail)
            continue;
        // Starts behind the head, which keeps its initial look, and wraps: with head 18, tail 1
        // and 20 slots it visits 19, 0 and 1.
        for (std::size_t e = seg.head + 1;; ++e) {
            e %= _maxElementsPerChain;
            Element& elem = _chainElementList[seg.start + e];
            // The changes are subtracted, so positive values shrink and fade: width 10 with a
            // change of 2 is 9 after half a second. Negative ones widen and brighten.
            elem.width = std::max(0.0f, elem.width - elapsed * _deltaWidth[s]);
            elem.colour = elem.colour - _deltaColour[s] * elapsed;
            elem.colour.x = std::clamp(elem.colour.x, 0.0f, 1.0f);
            elem.colour.y = std::clamp(elem.colour.y, 0.0f, 1.0f);
            elem.colour.z = std::clamp(elem.colour.z, 0.0f, 1.0f);
            elem.colour.w = std::clamp(elem.colour.w, 0.0f, 1.0f);
            if (e == seg.tail)
                break;
        }
    }
    _vertexContentDirty = true;
}

void PURibbonTrail::update(float deltaTime)
{
    if (_needTimeUpdate) {
        _fadeTime += deltaTime;
        if (_fadeTime > 0.5f) {
            // The whole gathered time is passed on, so with frames of 0.2 s the third one fades by
            // 0.6 s.
            timeUpdate(_fadeTime);
            _fadeTime = 0.0f;
        }
    }
    for (const auto& entry : _nodeToSegMap)
        updateTrail(entry.second, const_cast<Node*>(entry.first));
}

} // namespace ge
