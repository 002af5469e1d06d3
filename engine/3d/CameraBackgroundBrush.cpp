/*
 * Prepares a camera's viewport before its pass, either by clearing it or by drawing a cube map.
 * The factories on the base class forward to the concrete brushes, whose own factories allocate
 * through makeBrush and run a setup step. Depth and colour brushes share one drawing method: the
 * colour brush only raises a flag and supplies the colour for the same clear. The sky-box brush
 * draws geometry instead, so its init must have produced a program state before a texture is set,
 * and its draw first puts GL and the default state block into the same settings.
 */
#include "engine/3d/CameraBackgroundBrush.h"

#include <GLES2/gl2.h>

#include "engine/foundation/Director.h"
#include "engine/foundation/Mat4.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCube.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {

namespace {

// Allocates with nothrow, so running out of memory gives a null pointer instead of an exception.
// The setup step returns false to report a brush that could not be prepared.
template <class T, class Setup>
T* makeBrush(Setup setup)
{
    return initAndAutorelease<T>(new (std::nothrow) T(), [&](T* brush) { return setup(brush); });
}

} // namespace

CameraBackgroundBrush::~CameraBackgroundBrush()
{
    // The reference is taken by the sky-box brush's init; the other brushes here leave the pointer
    // null.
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

// A clear, not a quad drawn over the viewport: a cleared buffer costs a
// fill, a quad a shaded pass over every pixel (with a software rasterizer,
// most of a 2D frame), and the renderer can skip a depth clear nothing
// would see.
void CameraBackgroundDepthBrush::drawBackground(Camera*)
{
    // A depth outside the clip volume would have put the whole quad outside it.
    if (!(_depth >= -1.0f && _depth <= 1.0f))
        return;
    // Maps clip-space z from -1..1 to the 0..1 range of a depth buffer: -1 becomes 0, 0 becomes
    // 0.5 and 1 becomes 1. The range test above is written as a negation so that a NaN depth is
    // rejected too. A null colour leaves the colour buffer out of the clear.
    if (Renderer* renderer = Director::getInstance()->getRenderer())
        renderer->clearViewport((_depth + 1.0f) / 2.0f, _clearColor ? &_color : nullptr);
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
    // The inherited drawBackground reads this flag to decide whether to pass the colour along with
    // the depth.
    _clearColor = true;
    return true;
}

void CameraBackgroundColorBrush::setColor(const Color4F& color)
{
    // Kept as the bytes a colour buffer holds, opaque as the quad drew it.
    const Color4B bytes(color);
    // The alpha given by the caller is dropped: a colour with alpha 0.3 is still stored with alpha
    // 1.
    _color = Color4F(Color4B(bytes.r, bytes.g, bytes.b, 255));
}

// ---------------------------------------------------------------- sky box

CameraBackgroundSkyBoxBrush*
CameraBackgroundSkyBoxBrush::create(const std::string& positiveX, const std::string& negativeX,
                                    const std::string& positiveY, const std::string& negativeY,
                                    const std::string& positiveZ, const std::string& negativeZ)
{
    // The cube map is loaded before the brush exists, so a failed load returns null with no brush
    // to dispose of.
    TextureCube* texture = TextureCube::create(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ);
    if (!texture)
        return nullptr;
    // Clamping to the edge keeps linear filtering from blending in texels of the opposite border,
    // which would show as seams where faces meet.
    texture->setTexParameters({GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
    return makeBrush<CameraBackgroundSkyBoxBrush>([texture](CameraBackgroundSkyBoxBrush* b) {
        // init has to run before setTexture, which passes the program state that init creates on
        // to the cube.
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
    // Only the texture is released here; the base destructor releases the program state.
    if (_texture)
        _texture->release();
}

bool CameraBackgroundSkyBoxBrush::init()
{
    GLProgramState* state = SkyboxCube::createProgramState();
    if (!state)
        return false;
    // The new state is retained before the old one is released, so a repeated init that receives
    // the same state cannot drop its last reference.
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
    if (Renderer* renderer = Director::getInstance()->getRenderer())
        renderer->beforeDrawingOutsideQueues();
    RenderState::StateBlock* block = RenderState::StateBlock::getDefault();
    // GL writes depth only while the depth test is enabled, so the test is switched on and
    // GL_ALWAYS lets each fragment through, whatever depth the buffer already holds.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    // The same six settings are repeated on the default state block, so that what it records
    // agrees with the direct GL calls above. Change both groups together.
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
