/*
 * Records debug geometry on the CPU and plays it back through OpenGL later. A begin, vertex, end
 * sequence appends to one shared vertex list and closes a range over it. Then draw queues a
 * command whose callback, onDraw, uploads the list if it changed and issues a draw call for each
 * drawable range. Recording needs no GL context, since the buffer and the program are first
 * obtained inside onDraw. Geometry accumulates until clear.
 */
#include "engine/navigation/NavMeshDebugDraw.h"

#include <GLES2/gl2.h>

#include "engine/foundation/Mat4.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {

namespace {

constexpr float kByteToUnit = 1.0f / 255.0f;

} // namespace

NavMeshDebugDraw::NavMeshDebugDraw()
{
    _command.setTransparent(true);
    _command.set3D(true);
    _stateBlock = RenderState::StateBlock::create();
    if (_stateBlock) {
        _stateBlock->retain();
        _stateBlock->setCullFace(true);
        _stateBlock->setCullFaceSide(GL_BACK);
        _stateBlock->setDepthTest(true);
        _stateBlock->setBlend(true);
        _stateBlock->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

NavMeshDebugDraw::~NavMeshDebugDraw()
{
    if (_stateBlock)
        _stateBlock->release();
    // The buffer exists only once a GL context drew the view.
    if (_vbo)
        glDeleteBuffers(1, &_vbo);
}

void NavMeshDebugDraw::begin(duDebugDrawPrimitives prim, float size)
{
    // A begin inside an open primitive is ignored, so the vertices that follow still join the one
    // already open.
    if (_isBuilding)
        return;
    // Whatever is neither lines nor triangles, quads included, is recorded as POINTS, which onDraw
    // skips.
    std::uint32_t type = POINTS;
    if (prim == DU_DRAW_LINES)
        type = LINES;
    else if (prim == DU_DRAW_TRIS)
        type = TRIANGLES;
    // The depth mask is copied here, so a depthMask call made before end affects the next
    // primitive, not this one.
    _building = Primitive{type, _currentDepthMask, static_cast<std::uint32_t>(_vertices.size()), 0, size};
    _isBuilding = true;
}

void NavMeshDebugDraw::vertex(const float* pos, unsigned int color)
{
    vertex(pos[0], pos[1], pos[2], color);
}

void NavMeshDebugDraw::vertex(const float x, const float y, const float z, unsigned int color)
{
    if (!_isBuilding)
        return;
    // Red sits in the lowest byte and alpha in the highest: 0x80FF0000 gives red 0, green 0, blue
    // 1 and alpha 128 / 255, about 0.5.
    _vertices.push_back(Vertex{{x, y, z},
                               {(color & 0xff) * kByteToUnit, ((color >> 8) & 0xff) * kByteToUnit,
                                ((color >> 16) & 0xff) * kByteToUnit, ((color >> 24) & 0xff) * kByteToUnit}});
    _dirty = true;
}

void NavMeshDebugDraw::vertex(const float* pos, unsigned int color, const float* uv)
{
    vertex(pos[0], pos[1], pos[2], color, uv[0], uv[1]);
}

void NavMeshDebugDraw::vertex(const float, const float, const float, unsigned int, const float, const float) {}

void NavMeshDebugDraw::end()
{
    if (!_isBuilding)
        return;
    _building.end = static_cast<std::uint32_t>(_vertices.size());
    _primitives.push_back(_building);
    _isBuilding = false;
}

void NavMeshDebugDraw::clear()
{
    _vertices.clear();
    _primitives.clear();
    // An open primitive is abandoned, because its start index refers to the list just emptied.
    _isBuilding = false;
    _dirty = true;
}

void NavMeshDebugDraw::draw(Renderer* renderer, Ref* owner)
{
    if (!renderer)
        return;
    const Mat4 identity;
    _command.init(0.0f, identity, 8);
    _command.func = [this, identity] { onDraw(identity, 0); };
    renderer->addCommand(&_command, owner);
}

void NavMeshDebugDraw::onDraw(const Mat4& transform, std::uint32_t flags)
{
    // Fetched at the first draw, when a GL context surely exists.
    if (!_program)
        _program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionColor");
    // Returning here leaves the dirty flag set, so the upload still happens at the first draw that
    // gets past this point.
    if (!_program || !_stateBlock)
        return;
    draw::useProgram(_program, &transform);
    if (!_vbo)
        glGenBuffers(1, &_vbo);
    // Must come before the attribute pointers: they take the buffer bound at that moment and read
    // their last argument as a byte offset into it.
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    GL::enableVertexAttribs(draw::kAttribPosition | draw::kAttribColor);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    if (_dirty) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex) * _vertices.size()), _vertices.data(),
                     GL_STATIC_DRAW);
        _dirty = false;
    }
    for (const Primitive& primitive : _primitives) {
        if (primitive.type == POINTS || primitive.end <= primitive.start)
            continue;
        _stateBlock->setDepthWrite(primitive.depthMask);
        if (primitive.type == LINES)
            glLineWidth(primitive.size);
        _stateBlock->bind();
        // Ranges index the shared list: six line vertices followed by nine triangle vertices give
        // 0 to 6 and 6 to 15, so the second call starts at 6 with count 9.
        const auto count = static_cast<GLsizei>(primitive.end - primitive.start);
        glDrawArrays(primitive.type, static_cast<GLint>(primitive.start), count);
        ++GL::callCounts().drawCalls;
        draw::countDrawn(1, count);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace ge
