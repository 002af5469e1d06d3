/*
 * Keeps a cube in GL buffers and draws it with a caller's program state. build uploads vertices
 * and indices and, where vertex array objects are in use, records the attribute setup once; draw
 * then either binds that object or sets the attribute up by hand. A zero _vertexBuffer means that
 * nothing is built, and draw returns at once. Both build and draw leave the buffer bindings at
 * zero.
 */
#include "engine/3d/SkyboxCube.h"

#include <GLES2/gl2.h>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Vec4.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/TextureCube.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {

namespace {

const float kVertices[8][3] = {{1, -1, 1},  {1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},
                               {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}};
// Two triangles for each of the six faces, wound to face the inside of the cube: 2, 1, 0 on the z
// = 1 side has its normal along -z. With back faces culled the cube is therefore visible from
// within. Bytes are wide enough for the indices 0 to 7.
const unsigned char kIndices[36] = {2, 1, 0, 3, 2, 0, 1, 5, 4, 1, 4, 0, 4, 5, 6, 4, 6, 7,
                                    7, 6, 2, 7, 2, 3, 2, 6, 5, 2, 5, 1, 3, 0, 4, 3, 4, 7};

} // namespace

GLProgramState* SkyboxCube::createProgramState()
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* program = cache ? cache->getGLProgram("Shader3DSkybox") : nullptr;
    GLProgramState* state = program ? GLProgramState::create(program) : nullptr;
    if (state)
        state->setVertexAttribPointer("a_position", 3, GL_FLOAT, false, 3 * sizeof(float), nullptr);
    return state;
}

void SkyboxCube::setTexture(TextureCube*& slot, TextureCube* texture, GLProgramState* state)
{
    // Retained before the old one is released, so that setting the texture already in the slot
    // cannot free it in between.
    if (texture)
        texture->retain();
    if (slot)
        slot->release();
    slot = texture;
    if (state && texture)
        state->setUniformTexture("u_Env", texture);
}

void SkyboxCube::build(GLProgramState* state)
{
    release();
    if (GL::useVAO()) {
        GL::ext().genVertexArrays(1, &_vao);
        GL::bindVAO(_vao);
    }
    glGenBuffers(1, &_vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    glGenBuffers(1, &_indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    if (_vao) {
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
        if (state)
            state->applyAttributes(false);
        // A vertex array object stores the index buffer binding, so it is unbound before that
        // binding is cleared; the other way round it would lose its indices.
        GL::bindVAO(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void SkyboxCube::release()
{
    if (_vertexBuffer)
        glDeleteBuffers(1, &_vertexBuffer);
    if (_indexBuffer)
        glDeleteBuffers(1, &_indexBuffer);
    if (_vao) {
        GL::bindVAO(0);
        GL::ext().deleteVertexArrays(1, &_vao);
    }
    _vertexBuffer = _indexBuffer = _vao = 0;
}

void SkyboxCube::draw(GLProgramState* state, const Mat4& modelView, const Mat4& cameraToWorld,
                      const float color[4]) const
{
    if (!state || !_vertexBuffer)
        return;
    Mat4 rotation = cameraToWorld;
    // Elements 12 to 14 are the translation. They are cleared in a copy, so the caller's camera
    // matrix stays intact.
    rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
    state->setUniformVec4("u_color", Vec4(color[0], color[1], color[2], color[3]));
    state->setUniformMat4("u_cameraRot", rotation);
    // The cube's own buffers carry the attribute: only program and uniforms.
    state->applyGLProgram(modelView);
    state->applyUniforms();
    if (_vao) {
        GL::bindVAO(_vao);
    } else {
        // Binding object 0 first keeps the attribute and index setup below from landing in a
        // vertex array object left bound by another draw.
        GL::bindVAO(0);
        GL::enableVertexAttribs(draw::kAttribPosition);
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    }
    glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_BYTE, nullptr);
    ++GL::callCounts().drawCalls;
    if (_vao)
        GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    draw::countDrawn(1, 8);
}

} // namespace ge
