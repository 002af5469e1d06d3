#pragma once
// Draws all quads of a texture atlas with one program and blend function.
#include "engine/foundation/Mat4.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/RenderTypes.h"

namespace ge {

class GLProgram;
class TextureAtlas;

class BatchCommand : public RenderCommand {
public:
    BatchCommand();
    ~BatchCommand() override = default;

    void init(float globalZOrder, GLProgram* shader, BlendFunc blendType, TextureAtlas* textureAtlas,
              const Mat4& modelViewTransform, std::uint32_t flags);
    void execute();

private:
    std::uint32_t _textureID = 0;
    GLProgram* _shader = nullptr;
    BlendFunc _blendType;
    TextureAtlas* _textureAtlas = nullptr;
    Mat4 _mv;
};

} // namespace ge
