/*
 * Draws a textured cube around the camera through a queued custom command. Setting up means making
 * a program state, building the cube's buffers and, when six faces are given, attaching their cube
 * texture. draw only fills in and queues the command; onDraw runs later from it, sets the depth,
 * cull and blend state the cube expects from its caller, and passes on the tint and the camera's
 * world matrix.
 */
#include "engine/3d/Skybox.h"

#include <GLES2/gl2.h>
#include <cstdint>

#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCube.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CreateNode.h"

namespace ge {

Skybox* Skybox::create()
{
    return createNode<Skybox>([](Skybox* s) { return s->init(); });
}

Skybox* Skybox::create(const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
                       const std::string& negativeY, const std::string& positiveZ, const std::string& negativeZ)
{
    auto* skybox = new (std::nothrow) Skybox();
    if (!skybox)
        return nullptr;
    const std::uint64_t refusals = LoadBudget::refusals();
    if (!skybox->init(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ)) {
        // Still a usable node: a texture may be set later. A cut load has
        // named its file and limit.
        if (LoadBudget::refusals() == refusals)
            log("Skybox: the cube faces could not be loaded; the sky box has no texture");
        if (!skybox->getGLProgramState())
            skybox->init();
    }
    skybox->autorelease();
    return skybox;
}

Skybox::~Skybox()
{
    if (_texture)
        _texture->release();
}

bool Skybox::init()
{
    GLProgramState* state = SkyboxCube::createProgramState();
    if (!state)
        return false;
    setGLProgramState(state);
    _cube.build(state);
    return true;
}

bool Skybox::init(const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
                  const std::string& negativeY, const std::string& positiveZ, const std::string& negativeZ)
{
    // The texture comes first: when it fails, init() has not run yet, and create calls it to give
    // the node a program state and buffers all the same.
    TextureCube* texture = TextureCube::create(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ);
    if (!texture || !init())
        return false;
    setTexture(texture);
    return true;
}

void Skybox::setTexture(TextureCube* texture)
{
    SkyboxCube::setTexture(_texture, texture, _glProgramState);
}

void Skybox::reload()
{
    _cube.build(_glProgramState);
}

void Skybox::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    _customCommand.init(_globalZOrder, transform, flags);
    // The transform is captured by value because the command runs after this call has returned,
    // when the reference may no longer be valid.
    _customCommand.func = [this, transform] { onDraw(transform); };
    _customCommand.setTransparent(false);
    _customCommand.set3D(true);
    renderer->addCommand(&_customCommand, this);
}

void Skybox::onDraw(const Mat4& transform)
{
    const Camera* camera = Camera::getVisitingCamera();
    if (!camera)
        camera = Camera::getDefaultCamera();
    if (!camera)
        return;
    // The state is set in GL directly and also recorded in the default block, so that the two
    // agree for later draws. LEQUAL lets fragments on the far plane pass against a depth buffer
    // cleared to 1.0, where LESS would reject them.
    RenderState::StateBlock* block = RenderState::StateBlock::getDefault();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    if (block) {
        block->setDepthTest(true);
        block->setDepthFunction(GL_LEQUAL);
        block->setCullFace(true);
        block->setCullFaceSide(GL_BACK);
        block->setBlend(false);
    }
    // The tint goes from 0..255 to 0..1, so 51 becomes 0.2; alpha stays 1, as blending is off.
    const float color[4] = {_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f, 1.0f};
    _cube.draw(_glProgramState, transform, camera->getNodeToWorldTransform(), color);
}

} // namespace ge
