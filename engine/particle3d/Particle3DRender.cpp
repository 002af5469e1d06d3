/*
 * Keeps the render state block that a concrete renderer draws with, and passes depth and blend
 * settings on to it. The block is reference counted, so several renderers can share one.
 */
#include "engine/particle3d/Particle3DRender.h"

#include <GLES2/gl2.h>

namespace ge {

Particle3DRender::Particle3DRender() : _stateBlock(RenderState::StateBlock::create())
{
    // This reference is the one the destructor gives back.
    _stateBlock->retain();
    _stateBlock->setCullFace(false);
    _stateBlock->setCullFaceSide(GL_BACK);
    _stateBlock->setDepthTest(false);
    _stateBlock->setDepthWrite(false);
    _stateBlock->setBlend(true);
}

Particle3DRender::~Particle3DRender()
{
    _particleSystem = nullptr;
    if (_stateBlock)
        _stateBlock->release();
}

void Particle3DRender::setDepthTest(bool enabled)
{
    _depthTest = enabled;
    _stateBlock->setDepthTest(enabled);
}

void Particle3DRender::setDepthWrite(bool enabled)
{
    _depthWrite = enabled;
    _stateBlock->setDepthWrite(enabled);
}

void Particle3DRender::setBlendFunc(const BlendFunc& blendFunc)
{
    _stateBlock->setBlendFunc(blendFunc.src, blendFunc.dst);
}

void Particle3DRender::copyAttributesTo(Particle3DRender* render)
{
    if (!render || render == this)
        return;
    // Retained before the release below: if both renderers already share the block, releasing
    // first could free it. The blend function has no field here and travels with the block.
    _stateBlock->retain();
    render->_stateBlock->release();
    render->_stateBlock = _stateBlock;
    render->_isVisible = _isVisible;
    render->_rendererScale = _rendererScale;
    render->_depthTest = _depthTest;
    render->_depthWrite = _depthWrite;
}

} // namespace ge
