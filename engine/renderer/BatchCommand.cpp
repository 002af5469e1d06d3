/*
 * Records a textured quad batch in init and issues its GL calls later in execute. The shader,
 * atlas and ranges are kept as raw pointers, so all three must outlive the draw.
 */
#include "engine/renderer/BatchCommand.h"

#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"

namespace ge {

BatchCommand::BatchCommand() : _blendType(BlendFunc::DISABLE)
{
    _type = Type::BATCH_COMMAND;
}

void BatchCommand::init(float globalZOrder, GLProgram* shader, BlendFunc blendType, TextureAtlas* textureAtlas,
                        const Mat4& modelViewTransform, std::uint32_t flags, const std::vector<QuadRange>* ranges)
{
    RenderCommand::init(globalZOrder, modelViewTransform, flags);
    // The name is captured now, so the bind in execute ignores a texture put into the atlas
    // afterwards.
    _textureID = textureAtlas && textureAtlas->getTexture() ? textureAtlas->getTexture()->getName() : 0;
    _shader = shader;
    _blendType = blendType;
    _textureAtlas = textureAtlas;
    _ranges = ranges;
    _mv = modelViewTransform;
}

void BatchCommand::execute()
{
    if (!_shader || !_textureAtlas)
        return;
    _shader->use();
    _shader->setUniformsForBuiltins(_mv);
    GL::bindTexture2D(_textureID);
    GL::blendFunc(_blendType.src, _blendType.dst);
    // Only a null pointer selects the whole atlas; an empty vector passes a count of 0.
    if (_ranges)
        _textureAtlas->drawQuadRanges(_ranges->data(), _ranges->size());
    else
        _textureAtlas->drawQuads();
}

} // namespace ge
