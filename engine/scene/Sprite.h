#pragma once
// The textured node: a rectangle (or a triangle mesh) cut out of a texture.
// Standalone it queues its own triangles command; while it descends from a
// sprite batch node it owns no draw call and keeps its quad in the batch
// node's atlas, refreshed by updateTransform when it is dirty.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/renderer/RenderTypes.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/scene/Node.h"
#include "engine/scene/PolygonInfo.h"
#include "engine/scene/TextureProtocol.h"

namespace ge {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

class Sprite : public Node, public TextureProtocol {
public:
    static constexpr std::int64_t INDEX_NOT_INITIALIZED = -1;
    // The key of the shared white texture of sprites without one.
    static const char* const WHITE_TEXTURE_KEY;

    static Sprite* create();
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    static Sprite* create(const PolygonInfo& info);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

    ~Sprite() override;

    bool init() override;
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithPolygon(const PolygonInfo& info);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFile(const std::string& filename, const Rect& rect);

    std::string getDescription() const override;

    // --- batching
    virtual SpriteBatchNode* getBatchNode() const { return _batchNode; }
    virtual void setBatchNode(SpriteBatchNode* batchNode);
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* atlas) { _textureAtlas = atlas; }
    std::int64_t getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(std::int64_t index) { _atlasIndex = index; }
    virtual bool isDirty() const { return _dirty; }
    virtual void setDirty(bool dirty) { _dirty = dirty; }
    virtual void setDirtyRecursively(bool value);
    virtual void setReorderChildDirtyRecursively();
    void updateTransform() override;

    // --- texture, rectangle and frame
    virtual void setTexture(const std::string& filename);
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override { return _texture; }
    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setVertexRect(const Rect& rect) { _rect = rect; }
    virtual void setSpriteFrame(const std::string& spriteFrameName);
    virtual void setSpriteFrame(SpriteFrame* spriteFrame);
    virtual void setDisplayFrame(SpriteFrame* spriteFrame) { setSpriteFrame(spriteFrame); }
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // The frame set last, or a new one describing what the sprite shows.
    virtual SpriteFrame* getSpriteFrame() const;
    virtual SpriteFrame* getDisplayFrame() const { return getSpriteFrame(); }
    // Shows the frame at the index of a cached animation; an unknown name or
    // an index outside its frames is refused with a log line.
    virtual void setDisplayFrameWithAnimationName(const std::string& animationName, std::ptrdiff_t frameIndex);

    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }
    const std::string& getResourceName() const { return _fileName; }
    int getResourceType() const { return _fileType; }
    const PolygonInfo& getPolygonInfo() const { return _polyInfo; }
    void setPolygonInfo(const PolygonInfo& info);

    // --- appearance
    void setFlippedX(bool flippedX);
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flippedY);
    bool isFlippedY() const { return _flippedY; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    // --- node overrides
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setPositionZ(float positionZ) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;
    void setIgnoreAnchorPointForPosition(bool ignore) override { Node::setIgnoreAnchorPointForPosition(ignore); }

    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;

    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

protected:
    void doRemoveChild(Node* child, bool cleanup) override;
    void doRemoveAllChildren(bool cleanup) override;
    Sprite();

    void updateColor() override;
    virtual void setTextureCoords(const Rect& rect);
    virtual void updateBlendFunc();

    // Quad corners in local space from the offset and the rectangle's size.
    void setQuadPositions();
    // Batched: only sprites join, appended to the batch first.
    bool acceptChild(Node* child);
    // After a transform setter: mark the subtree dirty once.
    void markTransformDirty()
    {
        if (!_recursiveDirty)
            markSubtreeDirty();
    }
    void markSubtreeDirty();
    void flipGeometry(bool x);

    template <class Init>
    static Sprite* createWith(Init init);

    // Whether the sprite draws its quad, not a polygon; kept with the polygon.
    void polygonChanged() { _drawsQuad = _polyInfo.triangles.verts == &_quad.tl; }

    // What a frame reads, on two whole cache lines after Node's (see Node):
    // the quad, the texture, the blend and the marks. Then what batching
    // and frames use.
    alignas(64) V3F_C4B_T2F_Quad _quad{};
    Texture2D* _texture = nullptr; // retained
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _shouldBeHidden = false;
    bool _insideBounds = true;
    bool _drawsQuad = false;
    TrianglesCommand _trianglesCommand;
    PolygonInfo _polyInfo;

    TextureAtlas* _textureAtlas = nullptr;
    std::int64_t _atlasIndex = INDEX_NOT_INITIALIZED;
    SpriteBatchNode* _batchNode = nullptr;
    Mat4 _transformToBatch;
    SpriteFrame* _spriteFrame = nullptr; // retained
    Rect _rect;
    bool _rectRotated = false;
    Vec2 _offsetPosition;
    Vec2 _unflippedOffsetPositionFromCorner;
    bool _opacityModifyRGB = false;
    bool _flippedX = false;
    bool _flippedY = false;
    std::string _fileName;
    int _fileType = 0;
};

} // namespace ge
