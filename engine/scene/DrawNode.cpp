/*
 * Collects shapes as vertices in three CPU arrays, for triangles, points and lines, and draws each
 * array with one GL call. The shape methods convert their input to vertices, append them and mark
 * the array dirty; nothing reaches GL at that moment. draw queues a command for each array that
 * holds vertices, and onDraw, run later by the renderer, uploads a dirty array before drawing it.
 * Shapes stay from frame to frame until clear empties the arrays. Code that writes into an array
 * must call ensureCapacity first and take its data pointer afterwards, because growing may move
 * the memory.
 */
#include "engine/scene/DrawNode.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/CurvePoints.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {

namespace {

Color4B toBytes(const Color4F& c)
{
    return Color4B(clampedColorByte(c.r), clampedColorByte(c.g), clampedColorByte(c.b), clampedColorByte(c.a));
}

// The default texture coordinate of zero marks a plain fill: onDraw looks for it when it chooses
// the triangle program.
V2F_C4B_T2F vertex(const Vec2& position, const Color4B& color, const Vec2& texCoord = Vec2(0, 0))
{
    return V2F_C4B_T2F{position, color, texCoord};
}

// A quarter turn counter-clockwise that keeps the length: (1, 0) becomes (0, 1).
Vec2 perpendicular(const Vec2& v)
{
    return Vec2(-v.y, v.x);
}

Vec2 normalized(const Vec2& v)
{
    Vec2 n = v;
    n.normalize();
    return n;
}

// Needs both the reported support and a loaded entry point. When this is false, init makes no
// vertex arrays and onDraw sets the attributes again for each draw.
bool vertexArraysSupported()
{
    return Configuration::getInstance()->supportsVertexArrayObject() && GL::ext().genVertexArrays;
}

// Position, colour and texture coordinate from the bound array buffer.
void pointAttributes()
{
    // The offsets count from the start of the buffer bound at the time of these calls, so the
    // vertex buffer must be bound first.
    constexpr GLsizei stride = sizeof(V2F_C4B_T2F);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, vertices)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, texCoords)));
}

// Capacities in vertices. This table, kProgramNames and kPrimitives are indexed by BufferKind, so
// their entries must keep the order of its values.
constexpr int kInitialCapacity[3] = {512, 64, 256};
const char* const kDefaultProgram = "ShaderPositionLengthTextureColor";
const char* const kFillProgram = "#ShaderPositionLengthTextureColorFill";
// The first entry is null because onDraw picks the triangle program itself and reads this table
// only for points and lines.
const char* const kProgramNames[3] = {nullptr, "ShaderPositionColorTexAsPointsize", kDefaultProgram};
constexpr GLenum kPrimitives[3] = {GL_TRIANGLES, GL_POINTS, GL_LINES};

} // namespace

DrawNode* DrawNode::create(int defaultLineWidth)
{
    return createNode<DrawNode>([&](DrawNode* n) {
        n->_lineWidth = n->_defaultLineWidth = defaultLineWidth;
        return n->init();
    });
}

DrawNode::DrawNode(int lineWidth) : _lineWidth(lineWidth), _defaultLineWidth(lineWidth) {}

// The arrays come from realloc, so they go back through free. Zero buffer and vertex array names
// are skipped, which lets a node whose init stopped halfway be destroyed too.
DrawNode::~DrawNode()
{
    for (Buffer& b : _buffers) {
        std::free(b.data);
        if (b.vbo)
            glDeleteBuffers(1, &b.vbo);
        if (b.vao) {
            // Unbinds through GL::bindVAO first, so that the array about to be deleted is not the
            // one last bound that way.
            GL::bindVAO(0);
            GL::ext().deleteVertexArrays(1, &b.vao);
        }
    }
}

// Allocates each array and creates its GL buffer, with a vertex array where supported. A failed
// allocation returns false, and createNode then deletes the node, whose destructor releases the
// kinds already set up.
bool DrawNode::init()
{
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(kDefaultProgram));
    const bool vertexArrays = vertexArraysSupported();
    for (BufferKind kind : {TRIANGLES, LINES, POINTS}) {
        Buffer& b = _buffers[kind];
        if (!ensureCapacity(b, kInitialCapacity[kind]))
            return false;
        glGenBuffers(1, &b.vbo);
        if (vertexArrays) {
            // The vertex array records the buffer and the three attributes once.
            GL::ext().genVertexArrays(1, &b.vao);
            GL::bindVAO(b.vao);
            glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V2F_C4B_T2F)) * b.capacity, b.data,
                         GL_STREAM_DRAW);
            for (GLuint attribute : {GLProgram::VERTEX_ATTRIB_POSITION, GLProgram::VERTEX_ATTRIB_COLOR,
                                     GLProgram::VERTEX_ATTRIB_TEX_COORD})
                glEnableVertexAttribArray(attribute);
            pointAttributes();
            // Unbound again so that later attribute calls do not change what this vertex array has
            // recorded.
            GL::bindVAO(0);
        }
        b.dirty = true;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// Makes room for n more vertices after the current count; on false the array and its contents are
// unchanged. Callers then drop the whole shape, so no partial shape is stored.
bool DrawNode::ensureCapacity(Buffer& b, int n)
{
    if (n < 0)
        return false;
    if (static_cast<long long>(b.count) + n <= b.capacity)
        return true;
    // Grows by the larger of the present capacity and n. With capacity 64 and count 60, 10 more
    // vertices give 128 and 200 more give 264, which is enough in both cases because count never
    // exceeds capacity.
    const long long capacity = b.capacity + std::max<long long>(b.capacity, n);
    if (capacity > (1 << 26)) {
        log("DrawNode: %lld vertices are more than a draw node holds", capacity);
        return false;
    }
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated, and b.data must go on owning it.
    auto* data = static_cast<V2F_C4B_T2F*>(std::realloc(b.data, capacity * sizeof(V2F_C4B_T2F)));
    if (!data) {
        log("DrawNode: no memory for %lld vertices", capacity);
        return false;
    }
    b.data = data;
    b.capacity = static_cast<int>(capacity);
    return true;
}

void DrawNode::append(BufferKind kind, std::initializer_list<V2F_C4B_T2F> vertices)
{
    Buffer& b = _buffers[kind];
    if (!ensureCapacity(b, static_cast<int>(vertices.size())))
        return;
    std::copy(vertices.begin(), vertices.end(), b.data + b.count);
    b.count += static_cast<int>(vertices.size());
    b.dirty = true;
}

// The point size travels in the x of the texture coordinate, so points of different sizes can
// share one draw call.
void DrawNode::drawPoint(const Vec2& point, float pointSize, const Color4F& color)
{
    append(POINTS, {vertex(point, toBytes(color), Vec2(pointSize, 0))});
}

void DrawNode::drawPoints(const Vec2* points, unsigned int count, const Color4F& color)
{
    drawPoints(points, count, 1.0f, color);
}

void DrawNode::drawPoints(const Vec2* points, unsigned int count, float pointSize, const Color4F& color)
{
    Buffer& b = _buffers[POINTS];
    // The clamp keeps a huge count positive after the cast to int and still above the limit in
    // ensureCapacity, so it is refused before the loop runs.
    if (!points || count == 0 || !ensureCapacity(b, static_cast<int>(std::min<unsigned>(count, 1u << 30))))
        return;
    const Color4B c = toBytes(color);
    for (unsigned int i = 0; i < count; ++i)
        b.data[b.count++] = vertex(points[i], c, Vec2(pointSize, 0));
    b.dirty = true;
}

void DrawNode::drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    const Color4B c = toBytes(color);
    append(LINES, {vertex(origin, c), vertex(destination, c)});
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    drawRect(origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y), color);
}

void DrawNode::drawRect(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, const Color4F& color)
{
    drawLine(p1, p2, color);
    drawLine(p2, p3, color);
    drawLine(p3, p4, color);
    drawLine(p4, p1, color);
}

void DrawNode::drawPoly(const Vec2* points, unsigned int count, bool closePolygon, const Color4F& color)
{
    if (!points || count == 0 || count > (1u << 24))
        return;
    Buffer& b = _buffers[LINES];
    // GL_LINES takes two vertices per line, so inner points are stored twice: 5 points need 8
    // vertices open and 10 closed. A single open point needs none, and the check for zero above
    // keeps the unsigned subtraction from wrapping.
    const int n = static_cast<int>(closePolygon ? 2 * count : 2 * count - 2);
    if (!ensureCapacity(b, n))
        return;
    const Color4B c = toBytes(color);
    for (unsigned int i = 0; i + 1 < count; ++i) {
        b.data[b.count++] = vertex(points[i], c);
        b.data[b.count++] = vertex(points[i + 1], c);
    }
    if (closePolygon) {
        b.data[b.count++] = vertex(points[count - 1], c);
        b.data[b.count++] = vertex(points[0], c);
    }
    b.dirty = true;
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                          float scaleX, float scaleY, const Color4F& color)
{
    std::vector<Vec2> points = curve::circle(center, radius, angle, static_cast<int>(segments), scaleX, scaleY);
    if (points.empty())
        return;
    if (drawLineToCenter)
        points.push_back(center);
    // The ring already ends on its first point, so closing it adds a line of no length. With the
    // centre appended, the last two lines run to the centre and back along the same radius.
    drawPoly(points.data(), static_cast<unsigned>(points.size()), true, color);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                          const Color4F& color)
{
    drawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f, color);
}

void DrawNode::drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments,
                              const Color4F& color)
{
    const std::vector<Vec2> points = curve::quadBezier(origin, control, destination, static_cast<int>(segments));
    // A refused segment count gives an empty list here, which drawPoly ignores.
    drawPoly(points.data(), static_cast<unsigned>(points.size()), false, color);
}

void DrawNode::drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                               unsigned int segments, const Color4F& color)
{
    const std::vector<Vec2> points =
        curve::cubicBezier(origin, control1, control2, destination, static_cast<int>(segments));
    drawPoly(points.data(), static_cast<unsigned>(points.size()), false, color);
}

void DrawNode::drawCardinalSpline(PointArray* points, float tension, unsigned int segments, const Color4F& color)
{
    drawCardinalSpline(curve::controlPoints(points), tension, segments, color);
}

void DrawNode::drawCatmullRom(PointArray* points, unsigned int segments, const Color4F& color)
{
    drawCatmullRom(curve::controlPoints(points), segments, color);
}

void DrawNode::drawCardinalSpline(const std::vector<Vec2>& controls, float tension, unsigned int segments,
                                  const Color4F& color)
{
    const std::vector<Vec2> points = curve::cardinalSpline(controls, tension, static_cast<int>(segments));
    drawPoly(points.data(), static_cast<unsigned>(points.size()), false, color);
}

void DrawNode::drawCatmullRom(const std::vector<Vec2>& controls, unsigned int segments, const Color4F& color)
{
    drawCardinalSpline(controls, 0.5f, segments, color);
}

// Two triangles form a square of half-side r. Texture coordinates run from -1 to 1 across it, so
// their length is the distance from the centre in radii: 0 in the middle, 1 where the circle
// touches a side and about 1.41 at a corner.
void DrawNode::drawDot(const Vec2& p, float r, const Color4F& color)
{
    const Color4B c = toBytes(color);
    const V2F_C4B_T2F a = vertex(Vec2(p.x - r, p.y - r), c, Vec2(-1, -1));
    const V2F_C4B_T2F b = vertex(Vec2(p.x - r, p.y + r), c, Vec2(-1, 1));
    const V2F_C4B_T2F cc = vertex(Vec2(p.x + r, p.y + r), c, Vec2(1, 1));
    const V2F_C4B_T2F d = vertex(Vec2(p.x + r, p.y - r), c, Vec2(1, -1));
    append(TRIANGLES, {a, b, cc, a, cc, d});
}

// Builds a bar from six triangles: a square cap beyond each end and the body between them. n is
// the unit normal and t points from the far end back towards the start. From (0, 0) to (10, 0)
// with radius 1, n is (0, 1) and t is (-1, 0), so A is (11, -1), B is (11, 1), G is (-1, -1) and H
// is (-1, 1).
void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color)
{
    const Color4B c = toBytes(color);
    const Vec2 n = normalized(perpendicular(to - from));
    const Vec2 t = perpendicular(n);
    const Vec2 nw = n * radius, tw = t * radius;
    const Vec2 A = to - (nw + tw), B = to + (nw - tw), C = to - nw, D = to + nw;
    const Vec2 E = from - nw, F = from + nw, G = from - (nw - tw), H = from + (nw + tw);
    // Each texture coordinate is its corner's offset from the nearer end point, divided by the
    // radius. Its length is therefore 0 on the axis and 1 along the sides of the body.
    const Vec2 mn = -n, nmt = n - t, mnt = -(n + t), tmn = t - n, npt = n + t;
    append(TRIANGLES, {vertex(A, c, mnt), vertex(B, c, nmt), vertex(C, c, mn), vertex(D, c, n), vertex(B, c, nmt),
                       vertex(C, c, mn), vertex(D, c, n), vertex(E, c, mn), vertex(C, c, mn), vertex(D, c, n),
                       vertex(E, c, mn), vertex(F, c, n), vertex(G, c, tmn), vertex(E, c, mn), vertex(F, c, n),
                       vertex(G, c, tmn), vertex(H, c, npt), vertex(F, c, n)});
}

// Fills with a fan of triangles around the first vertex, which covers the outline exactly when the
// polygon is convex. The border, if there is one, follows in the same array and so is drawn over
// the fill.
void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor)
{
    if (!verts || count < 2 || count > (1 << 22)) {
        log("DrawNode: a polygon of %d vertices cannot be drawn", count);
        return;
    }
    const bool outline = borderColor.a > 0 && borderWidth > 0;
    // The fill takes count - 2 triangles and the border two for each edge. A square with a border
    // needs 2 + 8 = 10 triangles, or 30 vertices.
    const int total = outline ? 3 * (3 * count - 2) : 3 * (count - 2);
    Buffer& b = _buffers[TRIANGLES];
    if (!ensureCapacity(b, total))
        return;
    V2F_C4B_T2F* out = b.data + b.count;
    const Color4B fill = toBytes(fillColor);
    for (int i = 0; i < count - 2; ++i) {
        *out++ = vertex(verts[0], fill);
        *out++ = vertex(verts[i + 1], fill);
        *out++ = vertex(verts[i + 2], fill);
    }
    if (outline) {
        std::vector<Vec2> offsets(static_cast<std::size_t>(count)), normals(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Adding count before the remainder keeps the index of the previous vertex from going
            // negative at i = 0.
            const Vec2 v0 = verts[(i - 1 + count) % count], v1 = verts[i], v2 = verts[(i + 1) % count];
            const Vec2 n1 = normalized(perpendicular(v1 - v0));
            const Vec2 n2 = normalized(perpendicular(v2 - v1));
            // The offset moves a corner by one unit measured across both of its edges. At a right
            // angle the dot product is 0 and the offset is n1 + n2, about 1.41 long; on a straight
            // run it is 1 and the offset is simply the normal.
            offsets[i] = (n1 + n2) * (1.0f / (n1.dot(n2) + 1.0f));
            normals[i] = n2;
        }
        const Color4B border = toBytes(borderColor);
        const float w = borderWidth;
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            // The band reaches w to either side of the edge, so a borderWidth of 2 draws a border
            // 4 wide. Being symmetric, it has the same shape for either winding order.
            const Vec2 innerI = verts[i] - offsets[i] * w, outerI = verts[i] + offsets[i] * w;
            const Vec2 innerJ = verts[j] - offsets[j] * w, outerJ = verts[j] + offsets[j] * w;
            const Vec2 n = normals[i], mn = -n;
            *out++ = vertex(innerI, border, mn);
            *out++ = vertex(innerJ, border, mn);
            *out++ = vertex(outerJ, border, n);
            *out++ = vertex(innerI, border, mn);
            *out++ = vertex(outerI, border, n);
            *out++ = vertex(outerJ, border, n);
        }
    }
    // total must equal the number of vertices written through out, or the draw call would cover
    // unset vertices or miss written ones.
    b.count += total;
    b.dirty = true;
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    const Vec2 vertices[] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawSolidPoly(vertices, 4, color);
}

void DrawNode::drawSolidPoly(const Vec2* points, unsigned int count, const Color4F& color)
{
    // A fill alone: zero border width and alpha switch the outline off. The clamp keeps an
    // oversized count positive through the cast, so drawPolygon logs and refuses it.
    drawPolygon(points, static_cast<int>(std::min<unsigned>(count, 1u << 30)), color, 0, Color4F(0, 0, 0, 0));
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                               float scaleY, const Color4F& color)
{
    std::vector<Vec2> points = curve::circle(center, radius, angle, static_cast<int>(segments), scaleX, scaleY);
    if (points.empty())
        return;
    // With 3 segments the ring holds 4 points, and dropping the repeat leaves the 3 corners of a
    // triangle.
    points.pop_back(); // the ring without its closing repeat
    drawPolygon(points.data(), static_cast<int>(points.size()), color, 0, Color4F(0, 0, 0, 0));
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                               const Color4F& color)
{
    drawSolidCircle(center, radius, angle, segments, 1.0f, 1.0f, color);
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color)
{
    const Color4B c = toBytes(color);
    append(TRIANGLES, {vertex(p1, c), vertex(p2, c), vertex(p3, c)});
}

// Keeps the allocated memory for the next shapes; a count of zero is enough to make draw skip the
// array. The line width returns to its default as well.
void DrawNode::clear()
{
    for (Buffer& b : _buffers) {
        b.count = 0;
        b.dirty = true;
    }
    _lineWidth = _defaultLineWidth;
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    for (BufferKind kind : {TRIANGLES, POINTS, LINES}) {
        Buffer& b = _buffers[kind];
        if (b.count == 0)
            continue;
        b.command.init(_globalZOrder, transform, flags);
        // The transform is captured by value because the callback runs after this call has
        // returned, when the reference may no longer be valid.
        b.command.func = [this, kind, transform] { onDraw(kind, transform); };
        renderer->addCommand(&b.command, this);
    }
}

void DrawNode::onDraw(BufferKind kind, const Mat4& transform)
{
    Buffer& b = _buffers[kind];
    if (kind == TRIANGLES) {
        // The scan runs only after a change and must come before the upload clears the dirty flag.
        // A single dot or segment makes fillsOnly false for the whole array, since all its
        // triangles share one draw call.
        if (b.dirty)
            b.fillsOnly = std::all_of(b.data, b.data + b.count, [](const V2F_C4B_T2F& v) {
                return v.texCoords.x == 0.0f && v.texCoords.y == 0.0f;
            });
        GLProgramState* state = getGLProgramState();
        GLProgramCache* programs = GLProgramCache::getInstance();
        // The fill program replaces only the default one; a node that was given another program
        // keeps it, applied through its state.
        if (state && b.fillsOnly && state->getGLProgram() == programs->getGLProgram(kDefaultProgram))
            draw::useProgram(programs->getGLProgram(kFillProgram), &transform);
        else if (state)
            state->apply(transform);
    } else {
        draw::useProgram(GLProgramCache::getInstance()->getGLProgram(kProgramNames[kind]), &transform);
    }
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    if (b.vao) {
        GL::bindVAO(b.vao);
        // A vertex array does not hold the array buffer binding, so the buffer is bound separately
        // for the upload below.
        glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    } else {
        GL::enableVertexAttribs(draw::kAttribPosColorTex);
        glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
        pointAttributes();
    }
    // The whole buffer at its full capacity, and only after it changed.
    if (b.dirty) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V2F_C4B_T2F)) * b.capacity, b.data,
                     GL_STREAM_DRAW);
        b.dirty = false;
    }
    if (kind == LINES)
        glLineWidth(static_cast<GLfloat>(_lineWidth));
    // The count is read when the command runs, so shapes added after draw queued it are included.
    glDrawArrays(kPrimitives[kind], 0, b.count);
    // Left bound, the buffer would turn the client-side pointers of later drawing code into
    // offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (b.vao)
        GL::bindVAO(0);
    draw::countDrawn(1, b.count);
}

} // namespace ge
