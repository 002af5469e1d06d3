/*
 * Draws the particles of several systems with one render command. The child systems share one
 * texture atlas, where each takes a run of quads as long as its particle total, and the runs
 * follow the order of the children. Adding, reordering and removing a child therefore change two
 * things together, the child list and the quads, and then renumber the start index each system
 * holds. Initialisation has to come first, since it creates the atlas that the other methods work
 * on. The node itself puts out no quads of its own; visit ends in a single draw of the whole
 * atlas.
 */
#include "engine/particle2d/ParticleBatchNode.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/particle2d/ParticleSystem.h"

#include <algorithm>

namespace ge {

// Returns an autoreleased node, or null when allocation or initialisation fails; a
// half-initialised node is deleted here, and its destructor copes with a missing atlas.
ParticleBatchNode* ParticleBatchNode::create(const std::string& fileImage, int capacity)
{
    auto* node = new (std::nothrow) ParticleBatchNode();
    if (node && node->initWithFile(fileImage, capacity)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

ParticleBatchNode* ParticleBatchNode::createWithTexture(Texture2D* texture, int capacity)
{
    auto* node = new (std::nothrow) ParticleBatchNode();
    if (node && node->initWithTexture(texture, capacity)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

ParticleBatchNode::~ParticleBatchNode()
{
    // A child held elsewhere outlives this node: it goes on with quads of its own.
    for (Node* child : _children)
        static_cast<ParticleSystem*>(child)->setBatchNode(nullptr);
    if (_textureAtlas)
        _textureAtlas->release();
}

bool ParticleBatchNode::initWithTexture(Texture2D* texture, int capacity)
{
    // The atlas holds its capacity from the start, a pool like a system's:
    // a quad with its six indices, and a child's slot.
    const std::uint64_t quads = static_cast<std::uint64_t>(std::max(capacity, 1));
    LoadBudget::Use load;
    // The budget is asked before anything is allocated, so a refusal leaves the node without an
    // atlas. For a capacity of 500 the request covers 500 quads, 3000 indices and 500 child slots.
    if (!load->takePool(quads, quads * (sizeof(V3F_C4B_T2F_Quad) + 6 * sizeof(unsigned short) + sizeof(Node*)),
                        "a particle batch (" + std::to_string(quads) + " quads)"))
        return false;
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (!atlas || !atlas->initWithTexture(texture, std::max(capacity, 1))) {
        if (atlas)
            atlas->release();
        return false;
    }
    setTextureAtlas(atlas);
    // setTextureAtlas took the node's own reference, so the one from creation is dropped; the
    // destructor releases the one that remains.
    atlas->release();
    _children.reserve(static_cast<std::size_t>(std::max(capacity, 0)));
    _blendFunc = BlendFunc{1, 0x303};
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor", texture));
    return true;
}

// Without a director or a texture cache a null texture is passed on to initWithTexture.
bool ParticleBatchNode::initWithFile(const std::string& fileImage, int capacity)
{
    Director* director = Director::getInstance();
    Texture2D* texture =
        director && director->getTextureCache() ? director->getTextureCache()->addImage(fileImage) : nullptr;
    return initWithTexture(texture, capacity);
}

void ParticleBatchNode::setTextureAtlas(TextureAtlas* atlas)
{
    assignRetained(_textureAtlas, atlas);
}

Texture2D* ParticleBatchNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void ParticleBatchNode::setTexture(Texture2D* texture)
{
    if (!_textureAtlas)
        return;
    _textureAtlas->setTexture(texture);
    // The blending changes only while it equals the pair set at initialisation; a different one,
    // such as that taken from the first system, is kept.
    if (texture && !texture->hasPremultipliedAlpha() && _blendFunc == BlendFunc{1, 0x303})
        _blendFunc = BlendFunc{0x302, 0x303};
}

// Linear search; -1 means the node is not a child here, which the callers also use as their
// membership test.
int ParticleBatchNode::positionOf(Node* child) const
{
    for (std::size_t i = 0; i < _children.size(); ++i)
        if (_children.at(i) == child)
            return static_cast<int>(i);
    return -1;
}

// Lets nothing but particle systems through, which is what makes the static_casts of _children
// elsewhere in this class valid. It has to run before the base class adds the child.
ParticleSystem* ParticleBatchNode::addSystem(Node* child, int zOrder)
{
    auto* system = dynamic_cast<ParticleSystem*>(child);
    if (!system) {
        log("ParticleBatchNode: only particle systems can be added");
        return nullptr;
    }
    return system;
}

void ParticleBatchNode::addChild(Node* child, int zOrder, int tag)
{
    ParticleSystem* system = addSystem(child, zOrder);
    if (!system)
        return;
    // The base class adds first, because placing needs the system's position among the children.
    Node::addChild(child, zOrder, tag);
    placeAddedSystem(system);
}

void ParticleBatchNode::addChild(Node* child, int zOrder, const std::string& name)
{
    ParticleSystem* system = addSystem(child, zOrder);
    if (!system)
        return;
    Node::addChild(child, zOrder, name);
    placeAddedSystem(system);
}

void ParticleBatchNode::placeAddedSystem(ParticleSystem* system)
{
    // A system the node refused (it has another parent) leaves no trace here;
    // one its enter callback took away, or a nested add placed, needs nothing.
    if (system->getParent() != this || system->getBatchNode() == this)
        return;
    if (_children.size() == 1) // the first system sets the blending
        _blendFunc = system->getBlendFunc();
    // Its quads go right after those of the system sorted before it.
    sortAllChildren();
    const int position = positionOf(system);
    int index = 0;
    if (position > 0) {
        auto* previous = static_cast<ParticleSystem*>(_children.at(position - 1));
        index = previous->getAtlasIndex() + previous->getTotalParticles();
    }
    insertChild(system, index);
    // Set last: this link is what marks the system as placed for the check at the top.
    system->setBatchNode(this);
}

void ParticleBatchNode::insertChild(ParticleSystem* system, int index)
{
    if (!_textureAtlas || !system)
        return;
    system->setAtlasIndex(index);
    // 64-bit, so that adding the total to the atlas's count cannot overflow an int.
    const std::int64_t total = system->getTotalParticles();
    const std::int64_t needed = _textureAtlas->getTotalQuads() + total;
    if (needed > _textureAtlas->getCapacity()) {
        if (!_textureAtlas->resizeCapacity(needed)) {
            log("ParticleBatchNode: the atlas cannot grow to %lld quads", static_cast<long long>(needed));
            return;
        }
        // Clears the new system's worth of quads at the end of the grown atlas: with 30 quads in
        // use and 10 to add, needed is 40 and quads 30 to 39 are cleared.
        _textureAtlas->clearQuadRange(needed - total, total);
    }
    if (index + total != _textureAtlas->getTotalQuads()) {
        _textureAtlas->moveQuadsFromIndex(index, index + total);
        _textureAtlas->getQuads(); // marks the moved quads for upload
    }
    _textureAtlas->addToTotalQuads(total);
    renumberChildren();
}

// Gives each system the sum of the totals before it: systems of 100, 50 and 30 particles start at
// 0, 100 and 150. Only the numbers change here; moving the quads is up to the caller.
void ParticleBatchNode::renumberChildren()
{
    int index = 0;
    for (Node* child : _children) {
        auto* system = static_cast<ParticleSystem*>(child);
        system->setAtlasIndex(index);
        index += system->getTotalParticles();
    }
}

void ParticleBatchNode::doRemoveChild(Node* child, bool cleanup)
{
    if (!child || positionOf(child) < 0)
        return;
    auto* system = static_cast<ParticleSystem*>(child);
    const int total = system->getTotalParticles();
    if (_textureAtlas) {
        // The system's atlas index must still be the one its quads lie at, so renumbering waits
        // until the end.
        _textureAtlas->removeQuadsAtIndex(system->getAtlasIndex(), total);
        // The total is read again after the removal: if it went from 30 to 20, quads 20 to 29 are
        // cleared, so no old particles stay behind the end.
        _textureAtlas->clearQuadRange(_textureAtlas->getTotalQuads(), total);
    }
    // The extra reference keeps the system alive until the base class has let go of it.
    system->retain();
    system->setBatchNode(nullptr);
    Node::doRemoveChild(child, cleanup);
    system->release();
    renumberChildren();
}

void ParticleBatchNode::removeChildAtIndex(int index, bool cleanup)
{
    if (index >= 0 && static_cast<std::size_t>(index) < _children.size())
        removeChild(_children.at(index), cleanup);
}

void ParticleBatchNode::doRemoveAllChildren(bool cleanup)
{
    // The loop walks a copy, so it does not depend on _children staying unchanged during the
    // calls.
    const Vector<Node*> children = _children;
    for (Node* child : children)
        static_cast<ParticleSystem*>(child)->setBatchNode(nullptr);
    Node::doRemoveAllChildren(cleanup);
    if (_textureAtlas)
        _textureAtlas->removeAllQuads();
}

void ParticleBatchNode::reorderChild(Node* child, int zOrder)
{
    if (!child || positionOf(child) < 0 || zOrder == child->getLocalZOrder())
        return;
    auto* system = static_cast<ParticleSystem*>(child);
    const int oldPosition = positionOf(child);
    // The target is just before the first child with a higher z, or the end. Children of equal z
    // thus stay in front of the moved one.
    int newPosition = static_cast<int>(_children.size());
    for (std::size_t i = 0; i < _children.size(); ++i) {
        if (_children.at(i)->getLocalZOrder() > zOrder) {
            newPosition = static_cast<int>(i);
            break;
        }
    }
    // Erasing the child shifts those after it down by one. With z values 0, 1, 2, giving the first
    // a z of 1 finds position 2, which becomes 1, between the other two.
    if (oldPosition < newPosition)
        newPosition -= 1;
    if (oldPosition != newPosition) {
        // Held across the erase, which could otherwise drop the last reference before the insert.
        child->retain();
        _children.erase(static_cast<std::size_t>(oldPosition));
        _children.insert(static_cast<std::size_t>(newPosition), child);
        child->release();
        // Read before renumbering overwrites it. If a system of 100 moves behind one of 50, its
        // block goes from 0 to 50.
        const int oldIndex = system->getAtlasIndex();
        renumberChildren();
        if (_textureAtlas)
            _textureAtlas->moveQuadsFromIndex(oldIndex, system->getTotalParticles(), system->getAtlasIndex());
        system->updateWithNoTime();
    }
    // Done even when the position stays the same, so that a later sort agrees with the order in
    // _children.
    child->setLocalZOrderKey(zOrder);
    // Later children of the same z sort after it, as placed here.
    child->updateOrderOfArrival();
}

// The index counts from the start of the atlas, not of a system, and is checked against the
// capacity rather than the quads in use. Putting all four corners at the same x and y leaves the
// quad no area, so it shows nothing.
void ParticleBatchNode::disableParticle(int particleIndex)
{
    if (!_textureAtlas || particleIndex < 0 || particleIndex >= _textureAtlas->getCapacity())
        return;
    V3F_C4B_T2F_Quad& quad = _textureAtlas->getQuads()[particleIndex];
    for (V3F_C4B_T2F* v : {&quad.tl, &quad.bl, &quad.tr, &quad.br})
        v->vertices.x = v->vertices.y = 0;
}

// Does not walk the children: their particles are drawn from the shared atlas by this node's draw.
void ParticleBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    // Runs before the camera test, so the parent's flags are processed even when this camera skips
    // the node.
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (!isVisibleToVisitingCamera())
        return;
    Director* director = Director::getInstance();
    director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    draw(renderer, _modelViewTransform, flags);
    director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void ParticleBatchNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    // Nothing to draw, or nothing to draw with.
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0 || !_textureAtlas->getTexture() || !_glProgramState)
        return;
    _batchCommand.init(_globalZOrder, _glProgramState->getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
    // The renderer gets a pointer to the command, which is a member and so outlives this call.
    renderer->addCommand(&_batchCommand, this);
}

} // namespace ge
