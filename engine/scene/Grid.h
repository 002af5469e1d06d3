#pragma once
// Grids for the distortion effects: a subtree is rendered into a texture the
// size of the window (through the grabber's frame buffer), and the texture is
// drawn onto a mesh whose vertices the effects move. Grid3D is one continuous
// mesh of shared vertices; TiledGrid3D has four vertices per tile. Both use
// 16-bit indices, so a grid whose vertices would not fit is refused.
#include <cstdint>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Retained.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"

namespace ge {

class GLProgram;
class Node;
class Texture2D;

// Redirects drawing into a texture through a frame buffer of its own.
class Grabber : public Ref {
public:
    Grabber();
    ~Grabber() override;

    void grab(Texture2D* texture);
    void beforeRender(Texture2D* texture);
    void afterRender(Texture2D* texture);

private:
    std::uint32_t _fbo = 0;
    std::int32_t _oldFBO = 0;
    float _oldClearColor[4] = {0, 0, 0, 0};
};

class GridBase : public Ref {
public:
    // The most vertices a 16-bit index can address.
    static constexpr std::int64_t kMaxVertices = 65536;

    static GridBase* create(const Size& gridSize);
    static GridBase* create(const Size& gridSize, Texture2D* texture, bool flipped);

    ~GridBase() override;

    bool initWithSize(const Size& gridSize);
    bool initWithSize(const Size& gridSize, const Rect& rect);
    bool initWithSize(const Size& gridSize, Texture2D* texture, bool flipped);
    bool initWithSize(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    bool isActive() const { return _active; }
    void setActive(bool active);
    int getReuseGrid() const { return _reuseGrid; }
    void setReuseGrid(int reuseGrid) { _reuseGrid = reuseGrid; }
    const Size& getGridSize() const { return _gridSize; }
    void setGridSize(const Size& gridSize) { _gridSize = gridSize; }
    const Vec2& getStep() const { return _step; }
    void setStep(const Vec2& step) { _step = step; }
    bool isTextureFlipped() const { return _isTextureFlipped; }
    void setTextureFlipped(bool flipped);
    const Rect& getGridRect() const { return _gridRect; }
    void setGridRect(const Rect& rect) { _gridRect = rect; }
    Texture2D* getTexture() const { return _texture; }

    void set2DProjection();
    void beforeDraw();
    void afterDraw(Node* target);

    virtual void beforeBlit() {}
    virtual void afterBlit() {}
    virtual void blit() {}
    virtual void reuse() {}
    // False (with a log line) when the grid cannot be built: no arrays then.
    virtual bool calculateVertexPoints() { return true; }

    GridBase() = default;

protected:
    bool _active = false;
    int _reuseGrid = 0;
    Size _gridSize;
    Texture2D* _texture = nullptr; // retained
    Vec2 _step;
    Grabber* _grabber = nullptr; // retained
    bool _isTextureFlipped = false;
    // Retained: a script may replace the cache's program under its key.
    Retained<GLProgram> _shaderProgram;
    Director::Projection _directorProjection = Director::Projection::DEFAULT;
    Rect _gridRect;
};

class Grid3D : public GridBase {
public:
    static Grid3D* create(const Size& gridSize);
    static Grid3D* create(const Size& gridSize, const Rect& rect);
    static Grid3D* create(const Size& gridSize, Texture2D* texture, bool flipped);
    static Grid3D* create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    // Grid positions outside the grid are refused: reads give zero.
    Vec3 getVertex(const Vec2& position) const;
    Vec3 getOriginalVertex(const Vec2& position) const;
    void setVertex(const Vec2& position, const Vec3& vertex);
    Vec3 getBaseVertexAt(const Vec2& position) const { return getOriginalVertex(position); }
    void setVertexAt(const Vec2& position, const Vec3& vertex) { setVertex(position, vertex); }

    bool getNeedDepthTestForBlit() const { return _needDepthTestForBlit; }
    void setNeedDepthTestForBlit(bool need) { _needDepthTestForBlit = need; }

    void beforeBlit() override;
    void afterBlit() override;
    void blit() override;
    void reuse() override;
    bool calculateVertexPoints() override;

    const std::vector<float>& vertices() const { return _vertices; }
    const std::vector<std::uint16_t>& indices() const { return _indices; }
    const std::vector<float>& texCoordinates() const { return _texCoordinates; }

protected:
    std::int64_t vertexIndex(const Vec2& position) const;

    std::vector<float> _texCoordinates;
    std::vector<float> _vertices;
    std::vector<float> _originalVertices;
    std::vector<std::uint16_t> _indices;
    bool _needDepthTestForBlit = false;
    bool _oldDepthTestValue = false;
    bool _oldDepthWriteValue = false;
};

class TiledGrid3D : public GridBase {
public:
    // Bottom-left, bottom-right, top-left, top-right.
    struct Quad3 {
        Vec3 bl, br, tl, tr;
    };
    static_assert(sizeof(Quad3) == 12 * sizeof(float), "a tile is twelve packed floats");

    static TiledGrid3D* create(const Size& gridSize);
    static TiledGrid3D* create(const Size& gridSize, const Rect& rect);
    static TiledGrid3D* create(const Size& gridSize, Texture2D* texture, bool flipped);
    static TiledGrid3D* create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    // Tiles outside the grid are refused: reads give zeros.
    Quad3 getTile(const Vec2& position) const;
    Quad3 getOriginalTile(const Vec2& position) const;
    void setTile(const Vec2& position, const Quad3& tile);
    Quad3 getBaseTileAt(const Vec2& position) const { return getOriginalTile(position); }
    void setTileAt(const Vec2& position, const Quad3& tile) { setTile(position, tile); }

    void blit() override;
    void reuse() override;
    bool calculateVertexPoints() override;

    const std::vector<float>& vertices() const { return _vertices; }

protected:
    std::int64_t tileIndex(const Vec2& position) const;

    std::vector<float> _texCoordinates;
    std::vector<float> _vertices;
    std::vector<float> _originalVertices;
    std::vector<std::uint16_t> _indices;
};

} // namespace ge
