#include "engine/3d/CameraBackgroundBrush.h"

#include <GLES2/gl2.h>

#include "engine/foundation/Mat4.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/TextureCube.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {

namespace {

template <class T, class Setup>
T* makeBrush(Setup setup)
{
    return initAndAutorelease<T>(new (std::nothrow) T(), [&](T* brush) { return setup(brush); });
}

} // namespace

CameraBackgroundBrush::~CameraBackgroundBrush()
{
    if (_glProgramState)
        _glProgramState->release();
}

CameraBackgroundBrush* CameraBackgroundBrush::createNoneBrush()
{
    return makeBrush<CameraBackgroundBrush>([](CameraBackgroundBrush* b) { return b->init(); });
}

CameraBackgroundBrush* CameraBackgroundBrush::createDepthBrush(float depth)
{
    return CameraBackgroundDepthBrush::create(depth);
}

CameraBackgroundBrush* CameraBackgroundBrush::createColorBrush(const Color4F& color, float depth)
{
    return CameraBackgroundColorBrush::create(color, depth);
}

CameraBackgroundBrush*
CameraBackgroundBrush::createSkyboxBrush(const std::string& positiveX, const std::string& negativeX,
                                         const std::string& positiveY, const std::string& negativeY,
                                         const std::string& positiveZ, const std::string& negativeZ)
{
    return CameraBackgroundSkyBoxBrush::create(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ);
}

// ---------------------------------------------------------------- depth and colour

CameraBackgroundDepthBrush* CameraBackgroundDepthBrush::create(float depth)
{
    return makeBrush<CameraBackgroundDepthBrush>([depth](CameraBackgroundDepthBrush* b) {
        b->_depth = depth;
        return b->init();
    });
}

bool CameraBackgroundDepthBrush::init()
{
    // Every camera makes a depth brush: without GL yet, the program is
    // looked up at the first draw instead.
    ensureProgramState();
    const Color4B black(0, 0, 0, 1);
    _quad.tl = {Vec3(-1, 1, 0), black, Vec2(0, 1)};
    _quad.bl = {Vec3(-1, -1, 0), black, Vec2(0, 0)};
    _quad.tr = {Vec3(1, 1, 0), black, Vec2(1, 1)};
    _quad.br = {Vec3(1, -1, 0), black, Vec2(1, 0)};
    return true;
}

bool CameraBackgroundDepthBrush::ensureProgramState()
{
    if (_glProgramState)
        return true;
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* program = cache ? cache->getGLProgram("ShaderCameraClear") : nullptr;
    _glProgramState = program ? GLProgramState::getOrCreateWithGLProgram(program) : nullptr;
    if (_glProgramState)
        _glProgramState->retain();
    return _glProgramState != nullptr;
}

void CameraBackgroundDepthBrush::drawBackground(Camera*)
{
    if (!ensureProgramState())
        return;
    const GLboolean colorMask = _clearColor ? GL_TRUE : GL_FALSE;
    GLint stencilMask = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    glColorMask(colorMask, colorMask, colorMask, colorMask);
    glStencilMask(0);

    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    GLint depthFunc = GL_LESS;
    GLboolean depthWrite = GL_TRUE;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);

    _glProgramState->setUniformFloat("depth", _depth);
    _glProgramState->applyGLProgram(Mat4());
    _glProgramState->applyUniforms();

    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL::enableVertexAttribs(draw::kAttribPosColorTex);
    const auto* base = reinterpret_cast<const unsigned char*>(&_quad);
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V3F_C4B_T2F, vertices));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(V3F_C4B_T2F, colors));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V3F_C4B_T2F, texCoords));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const GLushort indices[6] = {0, 1, 2, 3, 2, 1};
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    ++GL::callCounts().drawCalls;

    if (!depthTest)
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(static_cast<GLenum>(depthFunc));
    glDepthMask(depthWrite);
    // The stencil mask goes back to what it was, not to a fixed value.
    glStencilMask(static_cast<GLuint>(stencilMask));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

CameraBackgroundColorBrush* CameraBackgroundColorBrush::create(const Color4F& color, float depth)
{
    return makeBrush<CameraBackgroundColorBrush>([&](CameraBackgroundColorBrush* b) {
        if (!b->init())
            return false;
        b->setColor(color);
        b->_depth = depth;
        return true;
    });
}

bool CameraBackgroundColorBrush::init()
{
    if (!CameraBackgroundDepthBrush::init())
        return false;
    _clearColor = true;
    return true;
}

void CameraBackgroundColorBrush::setColor(const Color4F& color)
{
    const Color4B bytes(color);
    for (V3F_C4B_T2F* v : {&_quad.tl, &_quad.bl, &_quad.tr, &_quad.br})
        v->colors = bytes;
}

// ---------------------------------------------------------------- sky box

CameraBackgroundSkyBoxBrush*
CameraBackgroundSkyBoxBrush::create(const std::string& positiveX, const std::string& negativeX,
                                    const std::string& positiveY, const std::string& negativeY,
                                    const std::string& positiveZ, const std::string& negativeZ)
{
    TextureCube* texture = TextureCube::create(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ);
    if (!texture)
        return nullptr;
    texture->setTexParameters({GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
    return makeBrush<CameraBackgroundSkyBoxBrush>([texture](CameraBackgroundSkyBoxBrush* b) {
        if (!b->init())
            return false;
        b->setTexture(texture);
        return true;
    });
}

CameraBackgroundSkyBoxBrush* CameraBackgroundSkyBoxBrush::create()
{
    return makeBrush<CameraBackgroundSkyBoxBrush>([](CameraBackgroundSkyBoxBrush* b) { return b->init(); });
}

CameraBackgroundSkyBoxBrush::~CameraBackgroundSkyBoxBrush()
{
    if (_texture)
        _texture->release();
}

bool CameraBackgroundSkyBoxBrush::init()
{
    GLProgramState* state = SkyboxCube::createProgramState();
    if (!state)
        return false;
    state->retain();
    if (_glProgramState)
        _glProgramState->release();
    _glProgramState = state;
    _cube.build(state);
    return true;
}

void CameraBackgroundSkyBoxBrush::setTexture(TextureCube* texture)
{
    SkyboxCube::setTexture(_texture, texture, _glProgramState);
}

void CameraBackgroundSkyBoxBrush::drawBackground(Camera* camera)
{
    if (!_actived || !camera)
        return;
    RenderState::StateBlock* block = RenderState::StateBlock::getDefault();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    if (block) {
        block->setDepthTest(true);
        block->setDepthWrite(true);
        block->setDepthFunction(GL_ALWAYS);
        block->setCullFace(true);
        block->setCullFaceSide(GL_BACK);
        block->setBlend(false);
    }
    const float white[4] = {1, 1, 1, 1};
    _cube.draw(_glProgramState, Mat4(), camera->getNodeToWorldTransform(), white);
}

} // namespace ge
