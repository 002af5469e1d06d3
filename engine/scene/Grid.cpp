/*
 * Captures what a node draws in a texture, then draws that texture as a mesh whose vertices can be
 * moved to distort the picture. beforeDraw() sends drawing to the texture through the Grabber's
 * frame buffer; afterDraw() restores the old target and projection, then runs beforeBlit(), blit()
 * and afterBlit(). initWithSize() must come first, since it sets the texture, rectangle and step
 * from which calculateVertexPoints() builds the mesh. Grid3D shares vertices between neighbouring
 * cells, while TiledGrid3D gives each tile four of its own. Both hold current and original
 * positions, and reuse() makes the current ones the new originals.
 */
#include "engine/scene/Grid.h"

#include <GLES2/gl2.h>
#include <cstring>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Utils.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {

// ---------------------------------------------------------------- Grabber

Grabber::Grabber()
{
    glGenFramebuffers(1, &_fbo);
}

Grabber::~Grabber()
{
    if (_fbo)
        glDeleteFramebuffers(1, &_fbo);
}

// Attaches the texture to the grabber's frame buffer. The attachment stays, so beforeRender() only
// has to bind the buffer; a different texture needs another grab().
void Grabber::grab(Texture2D* texture)
{
    // The binding is read from GL rather than taken to be 0, because the screen or an enclosing
    // capture may use another frame buffer.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getName(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log("Grabber: the frame buffer over the grid texture is not complete");
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
}

// Saves the current target and clear colour for afterRender(). There is one slot for each, so
// every call has to be followed by afterRender() before the next one, or the first saved state is
// lost.
void Grabber::beforeRender(Texture2D*)
{
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_oldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, _oldClearColor);
    // Transparent black, so that parts of the texture the node does not cover stay see-through
    // when the mesh is drawn.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Grabber::afterRender(Texture2D*)
{
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_oldFBO));
    glClearColor(_oldClearColor[0], _oldClearColor[1], _oldClearColor[2], _oldClearColor[3]);
}

// ---------------------------------------------------------------- GridBase

GridBase* GridBase::create(const Size& gridSize)
{
    return createNode<GridBase>([&](GridBase* g) { return g->initWithSize(gridSize); });
}

GridBase* GridBase::create(const Size& gridSize, Texture2D* texture, bool flipped)
{
    return createNode<GridBase>([&](GridBase* g) { return g->initWithSize(gridSize, texture, flipped); });
}

GridBase::~GridBase()
{
    if (_texture)
        _texture->release();
    if (_grabber)
        _grabber->release();
}

bool GridBase::initWithSize(const Size& gridSize)
{
    // An all-zero rectangle stands for the whole texture; the last overload replaces it with the
    // texture's content size.
    return initWithSize(gridSize, Rect::ZERO);
}

bool GridBase::initWithSize(const Size& gridSize, const Rect& rect)
{
    const Size win = Director::getInstance()->getWinSizeInPixels();
    // Scripts size the window to any float; the grid's texture must hold it
    // (before the GL limits are read, a side must at least be a whole number).
    const int limit = Configuration::getInstance()->getMaxTextureSize();
    // A limit of 0 means it has not been read yet, and 65536 then serves as the bound.
    const float largest = limit > 0 ? static_cast<float>(limit) : 65536.0f;
    // Written as a negated list of what is allowed, so a NaN side fails its comparisons and is
    // refused too. This has to precede the casts below, which are undefined for negative or too
    // large floats.
    if (!(win.width >= 0 && win.height >= 0 && win.width <= largest && win.height <= largest)) {
        log("Grid: a window of %g x %g pixels does not fit a texture", win.width, win.height);
        return false;
    }
    // Sides are rounded up to powers of two: a window of 960 x 640 gets a texture of 1024 x 1024,
    // with the window size passed along as its content size.
    const int width = nextPOT(static_cast<unsigned int>(win.width));
    const int height = nextPOT(static_cast<unsigned int>(win.height));
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture)
        return false;
    // No pixels to upload: the grabber clears the whole texture before each
    // frame is drawn into it, so a window-sized copy in memory would only
    // double what a large window costs.
    texture->initWithData(nullptr, 0, PixelFormat::RGBA8888, width, height, win);
    const bool ok = initWithSize(gridSize, texture, false, rect);
    // Gives up the reference from new, whether or not the call succeeded. The grid holds its own
    // reference by now, and its destructor releases that one.
    texture->release();
    return ok;
}

bool GridBase::initWithSize(const Size& gridSize, Texture2D* texture, bool flipped)
{
    return initWithSize(gridSize, texture, flipped, Rect::ZERO);
}

bool GridBase::initWithSize(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect)
{
    if (!texture)
        return false;
    _active = false;
    _reuseGrid = 0;
    _gridSize = gridSize;
    assignRetained(_texture, texture);
    _isTextureFlipped = flipped;
    _gridRect = rect.equals(Rect::ZERO) ? Rect(Vec2(0, 0), texture->getContentSize()) : rect;
    // Size of one cell: a rectangle of 480 x 320 with a grid of 16 x 10 gives a step of (30, 32).
    // A grid side of 0 gives no finite step, but Grid3D and TiledGrid3D refuse such a size before
    // they use it.
    _step = Vec2(_gridRect.size.width / _gridSize.width, _gridRect.size.height / _gridSize.height);
    // A repeated init keeps the existing grabber and only attaches the new texture to it.
    if (!_grabber)
        _grabber = new (std::nothrow) Grabber();
    if (!_grabber)
        return false;
    _grabber->grab(_texture);
    _shaderProgram = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTexture");
    // Comes last because the mesh builders read the texture, rectangle, step and flip flag set
    // above. When they refuse the grid, init fails with them.
    return calculateVertexPoints();
}

void GridBase::setActive(bool active)
{
    _active = active;
    if (!active) {
        Director* director = Director::getInstance();
        // Setting the projection to its present value looks redundant, but it has the director set
        // up its own matrices again in place of those set2DProjection() loaded.
        director->setProjection(director->getProjection());
    }
}

void GridBase::setTextureFlipped(bool flipped)
{
    if (_isTextureFlipped == flipped)
        return;
    _isTextureFlipped = flipped;
    // The flip is baked into the texture coordinates, so the mesh is built anew. In Grid3D and
    // TiledGrid3D this also puts moved vertices back on the flat grid, in both the current and the
    // original positions.
    calculateVertexPoints();
}

void GridBase::set2DProjection()
{
    Director* director = Director::getInstance();
    const Size size = director->getWinSizeInPixels();
    // Replaces the matrices on top of both stacks without pushing them, so the earlier projection
    // returns only through Director::setProjection(), as in afterDraw().
    director->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION);
    Mat4 ortho;
    // One unit is one window pixel, with the origin at the bottom left and a depth range of -1 to
    // 1.
    Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1, 1, &ortho);
    director->multiplyMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, ortho);
    director->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    GL::markProjectionDirty();
}

void GridBase::beforeDraw()
{
    Director* director = Director::getInstance();
    // Kept for afterDraw(), which hands it back to the director once the capture is over.
    _directorProjection = director->getProjection();
    set2DProjection();
    const Size size = director->getWinSizeInPixels();
    // The viewport covers the window's pixels and not the whole texture, so the captured picture
    // fills only the window-sized part of a larger power-of-two texture.
    glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    _grabber->beforeRender(_texture);
}

void GridBase::afterDraw(Node*)
{
    // The order matters from here on. The old frame buffer comes back first, so the mesh lands on
    // the previous target and not in the texture it reads from; projection and viewport follow, so
    // the mesh is drawn in the director's usual view.
    _grabber->afterRender(_texture);
    Director* director = Director::getInstance();
    director->setProjection(_directorProjection);
    director->setViewport();
    // drawMesh() binds no texture itself and relies on this binding.
    GL::bindTexture2D(_texture->getName());
    beforeBlit();
    blit();
    afterBlit();
}

// ---------------------------------------------------------------- Grid3D

namespace {

// Columns and rows as whole numbers, or false (with a log line) when the
// grid is empty or its vertices would not fit 16-bit indices.
bool gridCounts(const Size& gridSize, std::int64_t verticesPerUnit, bool tiled, std::int64_t& columns,
                std::int64_t& rows)
{
    // Checked before the casts: scripts give any float.
    if (!(gridSize.width >= 1 && gridSize.height >= 1 && gridSize.width <= 65536 && gridSize.height <= 65536)) {
        log("Grid: a grid of %g x %g cannot be built", gridSize.width, gridSize.height);
        return false;
    }
    columns = static_cast<std::int64_t>(gridSize.width);
    rows = static_cast<std::int64_t>(gridSize.height);
    // Shared corners need (columns + 1) * (rows + 1) vertices, separate tiles columns * rows *
    // verticesPerUnit. A grid of 10 x 10 takes 121 in the first case and 400 in the second with 4
    // per tile. The 64-bit type holds the product even for sides of 65536.
    const std::int64_t vertices = tiled ? columns * rows * verticesPerUnit : (columns + 1) * (rows + 1);
    if (vertices > GridBase::kMaxVertices) {
        log("Grid: a grid of %lld x %lld needs %lld vertices, more than 16-bit indices reach (%lld)",
            static_cast<long long>(columns), static_cast<long long>(rows), static_cast<long long>(vertices),
            static_cast<long long>(GridBase::kMaxVertices));
        return false;
    }
    return true;
}

// Whether a script's position and the grid's size are numbers a whole
// number cast can take (the index checks then find the rest).
bool withinGrid(const Vec2& position, const Size& gridSize)
{
    // A NaN fails these comparisons and so counts as outside.
    return position.x >= 0 && position.y >= 0 && position.x <= 65536 && position.y <= 65536 && gridSize.height >= 0 &&
           gridSize.height <= 65536;
}

void drawMesh(GLProgram* program, const float* vertices, const float* texCoords, const std::uint16_t* indices,
              std::size_t indexCount)
{
    draw::useProgram(program, nullptr);
    // Vertices and indices both come from client memory. Vertex array 0 and the two unbound
    // buffers make GL read the pointers below as addresses instead of buffer offsets.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GL::enableVertexAttribs(draw::kAttribPosition | draw::kAttribTexCoord);
    // Three floats for a position and two for a texture coordinate, tightly packed; both arrays
    // must reach as far as the largest index.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
}

} // namespace

template <class T>
static T* createGrid(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect)
{
    return createNode<T>([&](T* g) {
        // A null texture selects the overload that makes a window-sized texture of its own. That
        // overload takes no flip flag and starts unflipped.
        return texture ? g->initWithSize(gridSize, texture, flipped, rect) : g->initWithSize(gridSize, rect);
    });
}

Grid3D* Grid3D::create(const Size& gridSize)
{
    return createGrid<Grid3D>(gridSize, nullptr, false, Rect::ZERO);
}

Grid3D* Grid3D::create(const Size& gridSize, const Rect& rect)
{
    return createGrid<Grid3D>(gridSize, nullptr, false, rect);
}

Grid3D* Grid3D::create(const Size& gridSize, Texture2D* texture, bool flipped)
{
    return createGrid<Grid3D>(gridSize, texture, flipped, Rect::ZERO);
}

Grid3D* Grid3D::create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect)
{
    return createGrid<Grid3D>(gridSize, texture, flipped, rect);
}

bool Grid3D::calculateVertexPoints()
{
    // Emptied before the size check, so a refused grid holds no old mesh: blit() then draws
    // nothing and vertexIndex() returns -1 for every position.
    _vertices.clear();
    _originalVertices.clear();
    _texCoordinates.clear();
    _indices.clear();
    std::int64_t columns, rows;
    if (!gridCounts(_gridSize, 1, false, columns, rows))
        return false;
    // Texture coordinates are fractions of the full texture, padding included, while a flip
    // mirrors within the image height only.
    const float width = static_cast<float>(_texture->getPixelsWide());
    const float height = static_cast<float>(_texture->getPixelsHigh());
    const float imageH = _texture->getContentSizeInPixels().height;
    // A grid of 2 x 1 has 6 shared vertices, hence 18 position floats, 12 texture floats and 12
    // indices.
    const std::size_t points = static_cast<std::size_t>((columns + 1) * (rows + 1));
    _vertices.assign(points * 3, 0.0f);
    _texCoordinates.assign(points * 2, 0.0f);
    _indices.assign(static_cast<std::size_t>(columns * rows * 6), 0);
    for (std::int64_t x = 0; x < columns; ++x) {
        for (std::int64_t y = 0; y < rows; ++y) {
            const float x1 = x * _step.x + _gridRect.origin.x, x2 = x1 + _step.x;
            const float y1 = y * _step.y + _gridRect.origin.y, y2 = y1 + _step.y;
            // Vertices are numbered up each column, then on to the next column, so one step in x
            // is rows + 1. With 2 rows, cell (1, 0) has a = 3, b = 6, c = 7 and d = 4. The casts
            // lose nothing, as gridCounts() has bounded the vertex count. vertexIndex() depends on
            // this same order.
            const auto a = static_cast<std::uint16_t>(x * (rows + 1) + y);
            const auto b = static_cast<std::uint16_t>((x + 1) * (rows + 1) + y);
            const auto c = static_cast<std::uint16_t>((x + 1) * (rows + 1) + y + 1);
            const auto d = static_cast<std::uint16_t>(x * (rows + 1) + y + 1);
            // Two triangles, a-b-d and b-c-d, which share the diagonal from b to d.
            const std::uint16_t cell[6] = {a, b, d, b, c, d};
            // Cells are stored row by row in the index array, unlike the vertices, which run
            // column by column. This order decides which triangles are drawn first.
            std::memcpy(&_indices[static_cast<std::size_t>((y * columns + x) * 6)], cell, sizeof cell);
            const std::uint16_t corners[4] = {a, b, c, d};
            const float xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
            for (int i = 0; i < 4; ++i) {
                // An inner vertex belongs to four cells and is written by each of them, with the
                // same position apart from float rounding.
                _vertices[corners[i] * 3u] = xs[i];
                _vertices[corners[i] * 3u + 1] = ys[i];
                _vertices[corners[i] * 3u + 2] = 0;
                _texCoordinates[corners[i] * 2u] = xs[i] / width;
                // With an image 640 high in a texture 1024 high, a flip maps y = 0 to 640 / 1024 =
                // 0.625 and y = 640 to 0. Mirroring over the texture height would show the padding
                // instead.
                _texCoordinates[corners[i] * 2u + 1] = (_isTextureFlipped ? imageH - ys[i] : ys[i]) / height;
            }
        }
    }
    _originalVertices = _vertices;
    return true;
}

// Gives the place of a vertex's first float in _vertices, or -1 when there is none. Fractions are
// cut off, so (1.9, 0) means vertex (1, 0).
std::int64_t Grid3D::vertexIndex(const Vec2& position) const
{
    if (!withinGrid(position, _gridSize))
        return -1;
    const std::int64_t x = static_cast<std::int64_t>(position.x), y = static_cast<std::int64_t>(position.y);
    const std::int64_t rows = static_cast<std::int64_t>(_gridSize.height);
    const std::int64_t index = (x * (rows + 1) + y) * 3;
    // y needs its own bound: with 2 rows, (0, 3) would otherwise give index 9, which belongs to
    // vertex (1, 0). An x past the last column runs beyond the end of the array and is caught by
    // the size test.
    if (x < 0 || y < 0 || y > rows || index < 0 || index + 3 > static_cast<std::int64_t>(_vertices.size()))
        return -1;
    return index;
}

// A position outside the grid gives a default Vec3 without a log line, whereas setVertex() reports
// it.
Vec3 Grid3D::getVertex(const Vec2& position) const
{
    const std::int64_t i = vertexIndex(position);
    return i < 0 ? Vec3() : Vec3(_vertices[i], _vertices[i + 1], _vertices[i + 2]);
}

Vec3 Grid3D::getOriginalVertex(const Vec2& position) const
{
    // One index serves both arrays, since they are filled together and have the same length.
    const std::int64_t i = vertexIndex(position);
    return i < 0 ? Vec3() : Vec3(_originalVertices[i], _originalVertices[i + 1], _originalVertices[i + 2]);
}

void Grid3D::setVertex(const Vec2& position, const Vec3& vertex)
{
    const std::int64_t i = vertexIndex(position);
    if (i < 0) {
        log("Grid3D: no vertex at (%g, %g)", position.x, position.y);
        return;
    }
    // Only the current position changes, so getOriginalVertex() still returns the old one until
    // reuse() or a rebuild.
    _vertices[i] = vertex.x;
    _vertices[i + 1] = vertex.y;
    _vertices[i + 2] = vertex.z;
}

void Grid3D::beforeBlit()
{
    if (!_needDepthTestForBlit)
        return;
    // The depth state is saved here for afterBlit(), which tests the same flag; changing the flag
    // between the two calls would restore state that was not saved, or leave the depth test on.
    _oldDepthTestValue = glIsEnabled(GL_DEPTH_TEST) != GL_FALSE;
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    _oldDepthWriteValue = depthWrite != GL_FALSE;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // The default state block is told the same values as GL, so that its record of the depth state
    // does not differ from the real one.
    if (RenderState::StateBlock* block = RenderState::StateBlock::getDefault()) {
        block->setDepthTest(true);
        block->setDepthWrite(true);
    }
}

void Grid3D::afterBlit()
{
    if (!_needDepthTestForBlit)
        return;
    if (_oldDepthTestValue)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(_oldDepthWriteValue ? GL_TRUE : GL_FALSE);
    if (RenderState::StateBlock* block = RenderState::StateBlock::getDefault()) {
        block->setDepthTest(_oldDepthTestValue);
        block->setDepthWrite(_oldDepthWriteValue);
    }
}

void Grid3D::blit()
{
    if (!_indices.empty())
        drawMesh(_shaderProgram, _vertices.data(), _texCoordinates.data(), _indices.data(), _indices.size());
}

// Makes the deformed shape the new original, so that later changes computed from the originals
// start from it. Each call uses up one of the _reuseGrid turns, and with none left it does
// nothing.
void Grid3D::reuse()
{
    if (_reuseGrid > 0) {
        _originalVertices = _vertices;
        --_reuseGrid;
    }
}

// ---------------------------------------------------------------- TiledGrid3D

TiledGrid3D* TiledGrid3D::create(const Size& gridSize)
{
    return createGrid<TiledGrid3D>(gridSize, nullptr, false, Rect::ZERO);
}

TiledGrid3D* TiledGrid3D::create(const Size& gridSize, const Rect& rect)
{
    return createGrid<TiledGrid3D>(gridSize, nullptr, false, rect);
}

TiledGrid3D* TiledGrid3D::create(const Size& gridSize, Texture2D* texture, bool flipped)
{
    return createGrid<TiledGrid3D>(gridSize, texture, flipped, Rect::ZERO);
}

TiledGrid3D* TiledGrid3D::create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect)
{
    return createGrid<TiledGrid3D>(gridSize, texture, flipped, rect);
}

bool TiledGrid3D::calculateVertexPoints()
{
    // As in Grid3D, a refused size leaves the arrays empty, which blit() and tileIndex() rely on.
    _vertices.clear();
    _originalVertices.clear();
    _texCoordinates.clear();
    _indices.clear();
    std::int64_t columns, rows;
    if (!gridCounts(_gridSize, 4, true, columns, rows))
        return false;
    const float width = static_cast<float>(_texture->getPixelsWide());
    const float height = static_cast<float>(_texture->getPixelsHigh());
    const float imageH = _texture->getContentSizeInPixels().height;
    const std::size_t tiles = static_cast<std::size_t>(columns * rows);
    // A tile takes 4 vertices of 3 floats, 4 texture coordinates of 2 floats and 6 indices.
    // Corners are repeated between neighbours, so a tile can move without pulling the next one
    // along.
    _vertices.reserve(tiles * 12);
    _texCoordinates.reserve(tiles * 8);
    _indices.reserve(tiles * 6);
    for (std::int64_t x = 0; x < columns; ++x) {
        for (std::int64_t y = 0; y < rows; ++y) {
            const float x1 = x * _step.x + _gridRect.origin.x, x2 = x1 + _step.x;
            const float y1 = y * _step.y + _gridRect.origin.y, y2 = y1 + _step.y;
            // Corner order is (x1, y1), (x2, y1), (x1, y2), (x2, y2). readTile() and setTile()
            // copy a Quad3 over these floats as raw memory, so its layout has to match; the
            // texture coordinates follow the same order.
            _vertices.insert(_vertices.end(), {x1, y1, 0, x2, y1, 0, x1, y2, 0, x2, y2, 0});
            const float v1 = (_isTextureFlipped ? imageH - y1 : y1) / height;
            const float v2 = (_isTextureFlipped ? imageH - y2 : y2) / height;
            _texCoordinates.insert(_texCoordinates.end(),
                                   {x1 / width, v1, x2 / width, v1, x1 / width, v2, x2 / width, v2});
        }
    }
    for (std::size_t n = 0; n < tiles; ++n) {
        // Tile n owns vertices 4n to 4n + 3: tile 2 starts at 8 and gives triangles 8-9-10 and
        // 9-10-11. The cast fits because gridCounts() limits the total.
        const auto base = static_cast<std::uint16_t>(4 * n);
        _indices.insert(_indices.end(), {base, static_cast<std::uint16_t>(base + 1),
                                         static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 1),
                                         static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
    }
    _originalVertices = _vertices;
    return true;
}

std::int64_t TiledGrid3D::tileIndex(const Vec2& position) const
{
    if (!withinGrid(position, _gridSize))
        return -1;
    const std::int64_t x = static_cast<std::int64_t>(position.x), y = static_cast<std::int64_t>(position.y);
    const std::int64_t rows = static_cast<std::int64_t>(_gridSize.height);
    // Tiles follow each other up a column, 12 floats apart, as the loops in
    // calculateVertexPoints() append them. With 2 rows, tile (1, 1) is number 3 and starts at
    // float 36.
    const std::int64_t index = (rows * x + y) * 12;
    // The limit is y >= rows here, against y > rows in Grid3D, because a column has one tile fewer
    // than it has vertex rows.
    if (x < 0 || y < 0 || y >= rows || index < 0 || index + 12 > static_cast<std::int64_t>(_vertices.size()))
        return -1;
    return index;
}

static TiledGrid3D::Quad3 readTile(const std::vector<float>& v, std::int64_t i)
{
    // Returned as constructed when the index is -1, so a position outside the grid yields a
    // default tile and no log line.
    TiledGrid3D::Quad3 q;
    if (i >= 0)
        std::memcpy(static_cast<void*>(&q), &v[static_cast<std::size_t>(i)], sizeof q);
    return q;
}

TiledGrid3D::Quad3 TiledGrid3D::getTile(const Vec2& position) const
{
    return readTile(_vertices, tileIndex(position));
}

TiledGrid3D::Quad3 TiledGrid3D::getOriginalTile(const Vec2& position) const
{
    return readTile(_originalVertices, tileIndex(position));
}

void TiledGrid3D::setTile(const Vec2& position, const Quad3& tile)
{
    const std::int64_t i = tileIndex(position);
    if (i < 0) {
        log("TiledGrid3D: no tile at (%g, %g)", position.x, position.y);
        return;
    }
    // Moves all four corners at once and leaves _originalVertices alone, so effects can still
    // compute from the undisturbed tile.
    std::memcpy(&_vertices[static_cast<std::size_t>(i)], &tile, sizeof tile);
}

void TiledGrid3D::blit()
{
    if (_indices.empty())
        return;
    drawMesh(_shaderProgram, _vertices.data(), _texCoordinates.data(), _indices.data(), _indices.size());
    draw::countDrawn(1, static_cast<std::int64_t>(_indices.size()));
}

void TiledGrid3D::reuse()
{
    // Same turn counting as Grid3D::reuse(): one turn is spent for each time the current tiles
    // become the originals.
    if (_reuseGrid > 0) {
        _originalVertices = _vertices;
        --_reuseGrid;
    }
}

} // namespace ge
