#pragma once
// Draws many sprites of one texture with one command. Its sprite descendants
// keep their quads in its atlas in drawing order (a parent's negative-z
// children before it, the others after it); the atlas index of the sprite at
// position i of the descendants list is i.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/renderer/BatchCommand.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

namespace ge {

class Sprite;
class TextureAtlas;
struct QuadRange;

class SpriteBatchNode : public Node, public TextureProtocol {
public:
    static constexpr std::int64_t DEFAULT_CAPACITY = 29;

    static SpriteBatchNode* createWithTexture(Texture2D* texture, std::int64_t capacity = DEFAULT_CAPACITY);
    static SpriteBatchNode* create(const std::string& fileImage, std::int64_t capacity = DEFAULT_CAPACITY);

    ~SpriteBatchNode() override;

    bool initWithTexture(Texture2D* texture, std::int64_t capacity = DEFAULT_CAPACITY);
    bool initWithFile(const std::string& fileImage, std::int64_t capacity = DEFAULT_CAPACITY);
    bool init() override;
    std::string getDescription() const override;

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas);
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }

    using Node::addChild;
    void addChild(Node* child, int zOrder, int tag) override;
    void addChild(Node* child, int zOrder, const std::string& name) override;
    // Appends the sprite and its sprite descendants to the atlas.
    void appendChild(Sprite* sprite);
    // Places the sprite's quad at the index without making it a child.
    void insertQuadFromSprite(Sprite* sprite, std::int64_t index);
    // Makes the sprite a child ordered by z without writing a quad.
    SpriteBatchNode* addSpriteWithoutQuad(Sprite* child, int z, int aTag);
    void removeChildAtIndex(std::int64_t index, bool cleanup);
    void removeSpriteFromAtlas(Sprite* sprite);
    void reorderChild(Node* child, int zOrder) override;
    void reorderBatch(bool reorder) { _reorderChildDirty = reorder; }
    void sortAllChildren() override;
    void increaseAtlasCapacity();

    std::int64_t rebuildIndexInOrder(Sprite* parent, std::int64_t index);
    std::int64_t highestAtlasIndexInChild(Sprite* sprite);
    std::int64_t lowestAtlasIndexInChild(Sprite* sprite);
    std::int64_t atlasIndexForChild(Sprite* sprite, int z);

    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

protected:
    void doRemoveAllChildren(bool cleanup) override;
    void doRemoveChild(Node* child, bool cleanup) override;
    SpriteBatchNode() = default;

    // The quads the draw under transform shows, in atlas order, or null for
    // all of them. The list stays the node's until it draws again.
    virtual const std::vector<QuadRange>* visibleQuads(const Mat4& /*transform*/) { return nullptr; }
    void updateBlendFunc();
    void updateAtlasIndex(Sprite* sprite, std::int64_t* curIndex);
    void swap(std::int64_t oldIndex, std::int64_t newIndex);
    std::int64_t rebuildIndexInOrderFrom(Node* parent, std::int64_t index);

    TextureAtlas* _textureAtlas = nullptr; // retained
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand _batchCommand;
    std::vector<Sprite*> _descendants; // not retained: the node tree holds them

private:
    // appendChild for a sprite that Node::addChild made a child of this node.
    void appendIfAdopted(Sprite* sprite);
};

} // namespace ge
