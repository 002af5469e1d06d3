/*
 * Turns the physics library's debug callbacks into vertex pairs in CPU memory and draws them with
 * one GL_LINES call. drawLine is the funnel: contact points and the base class's arcs end there.
 * draw only queues a command; onDraw runs when the renderer executes it, uploading the vertices if
 * new lines have arrived. Clearing the vertices in between leaves that command nothing to draw.
 */
#include "engine/physics3d/Physics3DDebugDrawer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/foundation/Configuration.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {

namespace {

// Counted in vertices: 512 is 256 lines, or 14336 bytes at 28 bytes each.
constexpr int kInitialCapacity = 512;

Physics3DDebugDrawer::LineVertex lineVertex(const btVector3& position, const btVector3& color)
{
    // Every line is opaque, whatever colour the library passes.
    return {{position.x(), position.y(), position.z()}, {color.x(), color.y(), color.z(), 1.0f}};
}

} // namespace

Physics3DDebugDrawer::Physics3DDebugDrawer()
{
    init();
}

Physics3DDebugDrawer::~Physics3DDebugDrawer()
{
    // Unbound first, so that the vertex array being deleted is not the current one. Zero means
    // none was created.
    if (_vao) {
        GL::bindVAO(0);
        GL::ext().deleteVertexArrays(1, &_vao);
    }
    if (_vbo)
        glDeleteBuffers(1, &_vbo);
}

// Creates GL objects, so a GL context must be current when the drawer is constructed.
void Physics3DDebugDrawer::init()
{
    _program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionColor");
    reserveVertices(kInitialCapacity);
    glGenBuffers(1, &_vbo);
    // Both the reported support and the loaded entry point are needed; otherwise _vao stays 0 and
    // onDraw sets the attributes for each draw.
    if (Configuration::getInstance()->supportsVertexArrayObject() && GL::ext().genVertexArrays) {
        // The vertex array records the buffer and both attributes once.
        GL::ext().genVertexArrays(1, &_vao);
        GL::bindVAO(_vao);
        glBindBuffer(GL_ARRAY_BUFFER, _vbo);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
        pointAttributes();
        GL::bindVAO(0);
    }
    // The array buffer binding is not part of a vertex array's state, so this does not undo what
    // was recorded.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The pointers are byte offsets, 0 for position and 12 for colour, into whichever buffer is bound,
// so _vbo must be bound before the call.
void Physics3DDebugDrawer::pointAttributes()
{
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<const void*>(offsetof(LineVertex, position)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<const void*>(offsetof(LineVertex, color)));
}

void Physics3DDebugDrawer::reserveVertices(int count)
{
    const size_t capacity = _vertices.capacity();
    // Growth at least doubles the capacity, which keeps reallocations rare: 512 full vertices plus
    // 2 reserve 1024. The larger of the two terms also covers an empty vector, where 0 becomes
    // 512.
    if (capacity < _vertices.size() + count)
        _vertices.reserve(capacity + std::max(capacity, static_cast<size_t>(count)));
}

void Physics3DDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color)
{
    reserveVertices(2);
    _vertices.push_back(lineVertex(from, color));
    _vertices.push_back(lineVertex(to, color));
    _dirty = true;
}

void Physics3DDebugDrawer::drawArc(const btVector3& center, const btVector3& normal, const btVector3& axis,
                                   btScalar radiusA, btScalar radiusB, btScalar minAngle, btScalar maxAngle,
                                   const btVector3& color, bool drawSect, btScalar stepDegrees)
{
    // A full turn in one-degree steps is the finest arc the library draws.
    constexpr double kMaxArcSteps = 360;
    // Computed in double before any int cast: a full turn at 10 degrees gives 36 steps.
    const double steps = std::fabs((double(maxAngle) - minAngle) / (double(stepDegrees) * SIMD_RADS_PER_DEG));
    // The negated comparison also rejects NaN, which a zero step over a zero range produces; a
    // zero step over any other range gives infinity.
    if (!(steps <= kMaxArcSteps) || !std::isfinite(radiusA) || !std::isfinite(radiusB))
        return;
    btIDebugDraw::drawArc(center, normal, axis, radiusA, radiusB, minAngle, maxAngle, color, drawSect, stepDegrees);
}

void Physics3DDebugDrawer::drawContactPoint(const btVector3& PointOnB, const btVector3& normalOnB, btScalar distance,
                                            int lifeTime, const btVector3& color)
{
    // The line's length is the contact distance, and a negative distance draws it against the
    // normal.
    drawLine(PointOnB, PointOnB + normalOnB * distance, color);
}

void Physics3DDebugDrawer::draw(Renderer* renderer, Ref* owner)
{
    if (!renderer)
        return;
    _customCommand.init(0, Mat4::IDENTITY, 0);
    // The vertices are already in world space, hence the identity transform. The lambda captures
    // this, so the drawer must outlive the queued command.
    _customCommand.func = [this] { onDraw(Mat4::IDENTITY, 0); };
    renderer->addCommand(&_customCommand, owner);
}

void Physics3DDebugDrawer::onDraw(const Mat4& transform, std::uint32_t flags)
{
    draw::useProgram(_program, &transform);
    glEnable(GL_DEPTH_TEST);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    if (_dirty) {
        // Only after new lines arrived; the used part is all there is to draw.
        glBindBuffer(GL_ARRAY_BUFFER, _vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(LineVertex) * _vertices.size()), _vertices.data(),
                     GL_STREAM_DRAW);
        _dirty = false;
    }
    if (_vao) {
        GL::bindVAO(_vao);
    } else {
        GL::enableVertexAttribs(draw::kAttribPosition | draw::kAttribColor);
        glBindBuffer(GL_ARRAY_BUFFER, _vbo);
        pointAttributes();
    }
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(_vertices.size()));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (_vao)
        GL::bindVAO(0);
    draw::countDrawn(1, static_cast<std::int64_t>(_vertices.size()));
    glDisable(GL_DEPTH_TEST);
    // Records the same state that was just set directly in GL, so that the default state block
    // agrees with it.
    RenderState::StateBlock::getDefault()->setDepthTest(false);
}

} // namespace ge
