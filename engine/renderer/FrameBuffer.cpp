#include "engine/renderer/FrameBuffer.h"

#include "engine/platform/GLView.h"
#include "engine/renderer/RenderState.h"

#include <GLES2/gl2.h>
#include <new>

namespace ge {
namespace experimental {

FrameBuffer* FrameBuffer::s_defaultFBO = nullptr;

std::set<FrameBuffer*>& FrameBuffer::registry()
{
    static std::set<FrameBuffer*> frameBuffers;
    return frameBuffers;
}

FrameBuffer::FrameBuffer() : _clearColor(0.0f, 0.0f, 0.0f, 1.0f)
{
    registry().insert(this);
}

FrameBuffer::~FrameBuffer()
{
    // The default frame buffer belongs to the view: its GL object is not ours to delete.
    if (_fbo && !_isDefault)
        glDeleteFramebuffers(1, &_fbo);
    _fbo = 0;
    registry().erase(this);
    if (s_defaultFBO == this)
        s_defaultFBO = nullptr;
}

FrameBuffer* FrameBuffer::getDefaultFrameBuffer(GLView* view)
{
    if (!s_defaultFBO && view) {
        auto* fbo = new (std::nothrow) FrameBuffer();
        if (!fbo)
            return nullptr;
        GLint binding = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
        fbo->_fbo = static_cast<std::uint32_t>(binding);
        fbo->_isDefault = true;
        const Size frame = view->getFrameSize();
        fbo->_width = static_cast<std::uint32_t>(frame.width);
        fbo->_height = static_cast<std::uint32_t>(frame.height);
        fbo->autorelease();
        s_defaultFBO = fbo;
    }
    return s_defaultFBO;
}

void FrameBuffer::clearAllFBOs()
{
    // Clearing does not add or remove frame buffers, so the set stays valid.
    for (FrameBuffer* fbo : registry())
        fbo->clearFBO();
}

void FrameBuffer::apply()
{
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_previousFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

void FrameBuffer::restore()
{
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_previousFBO));
}

void FrameBuffer::clearFBO()
{
    apply();
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    glClearDepthf(_clearDepth);
    glClearStencil(_clearStencil);
    // The depth clear needs depth writes, which the renderer's clear leaves off.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    if (RenderState::StateBlock* block = RenderState::StateBlock::getDefault())
        block->setDepthWrite(false);
    restore();
}

} // namespace experimental
} // namespace ge
