/*
 * Draws a tree of sprites that share one texture with one batch command, reading their quads from
 * one atlas. For an appended sprite a single slot number links its place in _descendants, its
 * atlas index and its quad, so adding, removing and sorting have to move all three together. New
 * sprites go to the end and mark the order dirty; visit then sorts the tree and swaps quads into
 * drawing order, after which draw lets the sprites refresh their quads and queues the command. An
 * init method must have set the atlas before children are added, since those paths use it
 * unchecked.
 */
#include "engine/scene/SpriteBatchNode.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/foundation/Director.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Sprite.h"

namespace ge {

namespace {

// The atlas grows by about a third at a time.
std::int64_t grownCapacity(std::int64_t capacity)
{
    // The added 1 keeps small capacities growing despite integer division: 2 becomes 3 * 4 / 3 =
    // 4, while 2 * 4 / 3 would stay at 2. A capacity of 29 becomes 40.
    return (capacity + 1) * 4 / 3;
}

} // namespace

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, std::int64_t capacity)
{
    return initAndAutorelease(new (std::nothrow) SpriteBatchNode(),
                              [&](SpriteBatchNode* batch) { return batch->initWithTexture(texture, capacity); });
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& fileImage, std::int64_t capacity)
{
    return initAndAutorelease(new (std::nothrow) SpriteBatchNode(),
                              [&](SpriteBatchNode* batch) { return batch->initWithFile(fileImage, capacity); });
}

SpriteBatchNode::~SpriteBatchNode()
{
    // The tree is still whole here: sprites that outlive the batch draw themselves.
    for (Sprite* sprite : _descendants)
        sprite->setBatchNode(nullptr);
    if (_textureAtlas)
        _textureAtlas->release();
}

// Fails on a null texture or a refused capacity; zero or a negative capacity selects the default.
// The children are added later, so only storage is prepared here.
bool SpriteBatchNode::initWithTexture(Texture2D* texture, std::int64_t capacity)
{
    if (!texture)
        return false;
    _blendFunc = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    if (capacity <= 0)
        capacity = DEFAULT_CAPACITY;
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (!atlas)
        return false;
    // The atlas refuses a capacity beyond its bound (logged): so does the node.
    if (!atlas->initWithTexture(texture, capacity)) {
        atlas->release();
        return false;
    }
    setTextureAtlas(atlas);
    // setTextureAtlas has taken its own reference, so the one from new is given up and the node
    // remains the owner.
    atlas->release();
    updateBlendFunc();
    _children.reserve(static_cast<std::size_t>(capacity));
    _descendants.reserve(static_cast<std::size_t>(capacity));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor", texture));
    return true;
}

bool SpriteBatchNode::initWithFile(const std::string& fileImage, std::int64_t capacity)
{
    return initWithTexture(_director->getTextureCache()->addImage(fileImage), capacity);
}

// Starts with a Texture2D that has no image loaded, and capacity 0 selects the default. setTexture
// can supply the real texture later.
bool SpriteBatchNode::init()
{
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture)
        return false;
    texture->autorelease();
    return initWithTexture(texture, 0);
}

std::string SpriteBatchNode::getDescription() const
{
    char text[64];
    std::snprintf(text, sizeof text, "<SpriteBatchNode | tag = %d>", _tag);
    return text;
}

Texture2D* SpriteBatchNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

// The blend function is derived again from the new texture, so one set by hand before this call is
// lost.
void SpriteBatchNode::setTexture(Texture2D* texture)
{
    if (_textureAtlas)
        _textureAtlas->setTexture(texture);
    updateBlendFunc();
}

// Setting the atlas already held changes no reference count.
void SpriteBatchNode::setTextureAtlas(TextureAtlas* textureAtlas)
{
    if (textureAtlas != _textureAtlas)
        assignRetained(_textureAtlas, textureAtlas);
}

void SpriteBatchNode::updateBlendFunc()
{
    // No atlas or no texture counts as not premultiplied. Blend function and opacity mode are set
    // together because both depend on whether the colours are already multiplied by alpha.
    const Texture2D* texture = getTexture();
    const bool premultiplied = texture && texture->hasPremultipliedAlpha();
    _blendFunc = premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setOpacityModifyRGB(premultiplied);
}

// --- children

void SpriteBatchNode::addChild(Node* child, int zOrder, int tag)
{
    // The cast also yields null for a null child, which is therefore ignored as well.
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite)
        return; // only sprites of the batch's texture can be batched
    Node::addChild(child, zOrder, tag);
    appendIfAdopted(sprite);
}

void SpriteBatchNode::addChild(Node* child, int zOrder, const std::string& name)
{
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite)
        return;
    Node::addChild(child, zOrder, name);
    appendIfAdopted(sprite);
}

void SpriteBatchNode::appendIfAdopted(Sprite* sprite)
{
    // A sprite the node refused (it has another parent) is not ours to draw;
    // one its enter callback took away again, or that a nested add already
    // put in the atlas, needs nothing more.
    if (sprite->getParent() == this && sprite->getBatchNode() != this)
        appendChild(sprite);
}

// Gives the sprite the next free slot, then does the same for its sprite children, depth first. A
// parent thus precedes its children here even when their z order is negative; the dirty flag set
// first makes the next sort correct that.
void SpriteBatchNode::appendChild(Sprite* sprite)
{
    _reorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    if (_textureAtlas->getTotalQuads() == _textureAtlas->getCapacity())
        increaseAtlasCapacity();
    // Checked again because the growth above may have brought nothing. The return also leaves the
    // sprite's children unappended.
    if (_textureAtlas->getTotalQuads() >= _textureAtlas->getCapacity()) {
        sprite->setBatchNode(nullptr); // the atlas cannot grow: the sprite draws itself
        return;
    }
    _descendants.push_back(sprite);
    const std::int64_t index = static_cast<std::int32_t>(_descendants.size() - 1);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(sprite->getQuad(), index);
    for (Node* child : sprite->getChildren())
        if (auto* childSprite = dynamic_cast<Sprite*>(child))
            appendChild(childSprite);
}

// Places a quad at a chosen index without entering the sprite in _descendants. Growth repeats
// until the index fits: from capacity 29, index 45 needs two steps, 40 and then 54. A negative
// index or a null sprite is ignored.
void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, std::int64_t index)
{
    if (!sprite || index < 0)
        return;
    while (index >= _textureAtlas->getCapacity() || _textureAtlas->getCapacity() == _textureAtlas->getTotalQuads()) {
        const std::int64_t before = _textureAtlas->getCapacity();
        increaseAtlasCapacity();
        if (_textureAtlas->getCapacity() == before)
            return; // at the atlas's limit
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(sprite->getQuad(), index);
    // The dirty mark has to come before updateTransform, which refreshes the quad in the atlas
    // only for a dirty sprite.
    sprite->setDirty(true);
    sprite->updateTransform();
}

// Here z serves both as z order and as atlas index. The child enters _descendants before the first
// sprite whose index is at least z, and no quad is inserted. The call to Node::addChild bypasses
// this class's override, which would append one.
SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* child, int z, int aTag)
{
    Node::addChild(child, z, aTag);
    if (child->getParent() != this)
        return this; // refused: it stays out of the atlas order too
    child->setAtlasIndex(z);
    auto it = std::find_if(_descendants.begin(), _descendants.end(),
                           [z](const Sprite* s) { return s->getAtlasIndex() >= z; });
    _descendants.insert(it, child);
    // With the flag cleared, the next visit does not sort and so does not renumber the index just
    // given.
    _reorderChildDirty = false;
    return this;
}

void SpriteBatchNode::doRemoveChild(Node* child, bool cleanup)
{
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite || _children.getIndex(sprite) < 0)
        return;
    // The atlas is updated first, while the sprite is still held as a child.
    removeSpriteFromAtlas(sprite);
    Node::doRemoveChild(sprite, cleanup);
}

void SpriteBatchNode::removeChildAtIndex(std::int64_t index, bool cleanup)
{
    if (index < 0 || static_cast<std::size_t>(index) >= _children.size())
        return;
    removeChild(_children.at(static_cast<std::size_t>(index)), cleanup);
}

// Takes out the sprite's quad and list entry, then those of its sprite descendants. Every later
// list entry moves down by one: removing slot 2 of 0 to 4 turns 3 and 4 into 2 and 3. The
// recursion comes last so that each child reads its index after this shift.
void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite)
{
    const std::int64_t index = sprite->getAtlasIndex();
    if (index >= 0 && index < _textureAtlas->getTotalQuads())
        _textureAtlas->removeQuadAtIndex(index);
    sprite->setBatchNode(nullptr);
    auto it = std::find(_descendants.begin(), _descendants.end(), sprite);
    if (it != _descendants.end()) {
        for (auto next = it + 1; next != _descendants.end(); ++next)
            (*next)->setAtlasIndex((*next)->getAtlasIndex() - 1);
        _descendants.erase(it);
    }
    for (Node* child : sprite->getChildren())
        if (auto* childSprite = dynamic_cast<Sprite*>(child))
            removeSpriteFromAtlas(childSprite);
}

void SpriteBatchNode::doRemoveAllChildren(bool cleanup)
{
    // The atlas is emptied before the children's callbacks run: sprites they
    // add to the batch stay in it.
    for (Sprite* sprite : _descendants)
        sprite->setBatchNode(nullptr);
    _descendants.clear();
    _textureAtlas->removeAllQuads();
    Node::doRemoveAllChildren(cleanup);
}

// An unchanged z order returns early, which avoids a needless sort.
void SpriteBatchNode::reorderChild(Node* child, int zOrder)
{
    if (!child || zOrder == child->getLocalZOrder())
        return;
    Node::reorderChild(child, zOrder);
}

void SpriteBatchNode::increaseAtlasCapacity()
{
    // The last step stops at the atlas's bound rather than past it.
    const std::int64_t capacity = _textureAtlas->getCapacity();
    // With a bound of 100, capacity 80 would grow to 108 and is cut to 100. At 100 the request is
    // 101, beyond the bound, so callers compare the capacity afterwards to learn whether there is
    // room.
    _textureAtlas->resizeCapacity(
        std::min(grownCapacity(capacity), std::max(capacity + 1, _textureAtlas->getMostQuads())));
}

// --- atlas order

void SpriteBatchNode::sortAllChildren()
{
    if (!_reorderChildDirty)
        return;
    sortByZOrderAndArrival(_children);
    if (!_children.empty()) {
        // Each child sorts its own children before any index is handed out, because
        // updateAtlasIndex relies on ascending z order at every level.
        for (Node* child : _children)
            child->sortAllChildren();
        // One counter runs through the whole tree, so the slots follow the drawing order without
        // gaps.
        std::int64_t index = 0;
        for (Node* child : _children)
            updateAtlasIndex(static_cast<Sprite*>(child), &index);
    }
    _reorderChildDirty = false;
}

// Numbers a subtree in drawing order: children with negative z, the sprite itself, then the
// others. With *curIndex at 5 and children at z -1 and 2, the first child gets 5, the sprite 6 and
// the second child 7. If all children are negative, the sprite comes last.
void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, std::int64_t* curIndex)
{
    bool assigned = false;
    auto assign = [&] {
        // The old index is read before it is overwritten, since swap needs it to find the sprite's
        // present quad.
        const std::int64_t oldIndex = sprite->getAtlasIndex();
        sprite->setAtlasIndex(*curIndex);
        if (oldIndex != *curIndex)
            swap(oldIndex, *curIndex);
        ++*curIndex;
        assigned = true;
    };
    const auto& children = sprite->getChildren();
    if (children.empty()) {
        assign();
        return;
    }
    if (children.at(0)->getLocalZOrder() >= 0)
        assign();
    for (Node* child : children) {
        if (!assigned && child->getLocalZOrder() >= 0)
            assign();
        updateAtlasIndex(static_cast<Sprite*>(child), curIndex);
    }
    if (!assigned)
        assign();
}

// Exchanges two slots in the atlas and in _descendants. An index outside either one leaves both
// untouched.
void SpriteBatchNode::swap(std::int64_t oldIndex, std::int64_t newIndex)
{
    const auto count = static_cast<std::int64_t>(_descendants.size());
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count ||
        oldIndex >= _textureAtlas->getTotalQuads() || newIndex >= _textureAtlas->getTotalQuads())
        return;
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    // Must precede the list swap: the entry at newIndex is still the displaced sprite, which takes
    // over the old slot. The moving sprite got its new index from the caller.
    _descendants[static_cast<std::size_t>(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(_descendants[static_cast<std::size_t>(oldIndex)], _descendants[static_cast<std::size_t>(newIndex)]);
}

std::int64_t SpriteBatchNode::rebuildIndexInOrder(Sprite* parent, std::int64_t index)
{
    return rebuildIndexInOrderFrom(parent, index);
}

// Only hands out numbers; quads and _descendants stay where they are. The batch node itself takes
// no slot, and the result is the next free index.
std::int64_t SpriteBatchNode::rebuildIndexInOrderFrom(Node* parent, std::int64_t index)
{
    for (Node* child : parent->getChildren())
        if (child->getLocalZOrder() < 0)
            index = rebuildIndexInOrderFrom(child, index);
    if (parent != this) {
        static_cast<Sprite*>(parent)->setAtlasIndex(index);
        ++index;
    }
    for (Node* child : parent->getChildren())
        if (child->getLocalZOrder() >= 0)
            index = rebuildIndexInOrderFrom(child, index);
    return index;
}

// Follows the last child down to a leaf and returns that leaf's index. No indices are compared, so
// the result depends on the child order.
std::int64_t SpriteBatchNode::highestAtlasIndexInChild(Sprite* sprite)
{
    const auto& children = sprite->getChildren();
    if (children.empty())
        return sprite->getAtlasIndex();
    return highestAtlasIndexInChild(static_cast<Sprite*>(children.back()));
}

// Follows the first child down to a leaf in the same way.
std::int64_t SpriteBatchNode::lowestAtlasIndexInChild(Sprite* sprite)
{
    const auto& children = sprite->getChildren();
    if (children.empty())
        return sprite->getAtlasIndex();
    return lowestAtlasIndexInChild(static_cast<Sprite*>(children.at(0)));
}

// Derives a slot from the sibling before the sprite, which must have a parent. As first child of a
// sprite at index 4, z -1 gives 4, the parent's own place, and z 0 gives 5. A previous sibling on
// the same side of zero puts it after that sibling's subtree; otherwise it follows the parent.
std::int64_t SpriteBatchNode::atlasIndexForChild(Sprite* sprite, int z)
{
    Node* parent = sprite->getParent();
    const auto& siblings = parent->getChildren();
    const auto position = static_cast<std::size_t>(
        std::find(siblings.begin(), siblings.end(), static_cast<Node*>(sprite)) - siblings.begin());
    Sprite* previous =
        position > 0 && position <= siblings.size() ? static_cast<Sprite*>(siblings.at(position - 1)) : nullptr;
    if (parent == this)
        return position == 0 || !previous ? 0 : highestAtlasIndexInChild(previous) + 1;
    auto* parentSprite = static_cast<Sprite*>(parent);
    if (position == 0 || !previous)
        return z < 0 ? parentSprite->getAtlasIndex() : parentSprite->getAtlasIndex() + 1;
    if ((previous->getLocalZOrder() < 0 && z < 0) || (previous->getLocalZOrder() >= 0 && z >= 0))
        return highestAtlasIndexInChild(previous) + 1;
    return parentSprite->getAtlasIndex() + 1;
}

// --- drawing

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    // Sorting comes before draw so that the refreshed quads land in their final slots.
    sortAllChildren();
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (!isVisibleToVisitingCamera())
        return;
    // The matrix is on the stack only while this node draws. The children are not visited, since
    // their quads are part of the batch.
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    draw(renderer, _modelViewTransform, flags);
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    if (_textureAtlas->getTotalQuads() == 0)
        return;
    // Quads must be current before visibleQuads chooses among them.
    for (Node* child : _children)
        child->updateTransform();
    const std::vector<QuadRange>* ranges = visibleQuads(transform);
    // An empty list means nothing to draw, whereas null is passed on to the command as no list of
    // ranges.
    if (ranges && ranges->empty())
        return;
    // The command is a member because the renderer receives its address, which must outlast this
    // call.
    _batchCommand.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags, ranges);
    renderer->addCommand(&_batchCommand, this);
}

} // namespace ge
