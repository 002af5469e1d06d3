#pragma once
// Draws the quads of a texture atlas, all or the given ranges of them, with
// one program and blend function.
#include "engine/foundation/Mat4.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/RenderTypes.h"

#include <vector>

namespace ge {

class GLProgram;
class TextureAtlas;
struct QuadRange;

class BatchCommand : public RenderCommand {
public:
    BatchCommand();
    ~BatchCommand() override = default;

    void init(float globalZOrder, GLProgram* shader, BlendFunc blendType, TextureAtlas* textureAtlas,
              const Mat4& modelViewTransform, std::uint32_t flags, const std::vector<QuadRange>* ranges = nullptr);
    void execute();

private:
    std::uint32_t _textureID = 0;
    GLProgram* _shader = nullptr;
    BlendFunc _blendType;
    TextureAtlas* _textureAtlas = nullptr;
    const std::vector<QuadRange>* _ranges = nullptr; // the issuer's, kept until it draws again
    Mat4 _mv;
};

} // namespace ge
