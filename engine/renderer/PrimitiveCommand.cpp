/*
 * Draws one primitive with a texture, a blend function and an optional program state. The init
 * method stores the parameters, and execute sets the GL state, draws, then reports one batch and
 * the primitive's count to the renderer.
 */
#include "engine/renderer/PrimitiveCommand.h"

#include "engine/foundation/Director.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/VertexIndexBuffer.h"

namespace ge {

PrimitiveCommand::PrimitiveCommand() : _blendType(BlendFunc::DISABLE)
{
    _type = Type::PRIMITIVE_COMMAND;
}

void PrimitiveCommand::init(float globalOrder, std::uint32_t textureID, GLProgramState* glProgramState,
                            BlendFunc blendType, Primitive* primitive, const Mat4& mv, std::uint32_t flags)
{
    RenderCommand::init(globalOrder, mv, flags);
    _primitive = primitive;
    _mv = mv;
    _textureID = textureID;
    _blendType = blendType;
    _glProgramState = glProgramState;
}

void PrimitiveCommand::execute() const
{
    // Checked ahead of all GL calls, so a command without a primitive changes no state and adds
    // nothing to the statistics.
    if (!_primitive)
        return;
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendType.src, _blendType.dst);
    // With no program state the draw still happens, using whichever program is already current.
    if (_glProgramState)
        _glProgramState->apply(_mv);
    _primitive->draw();
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(_primitive->getCount());
    }
}

} // namespace ge
