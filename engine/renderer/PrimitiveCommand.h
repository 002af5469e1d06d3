/*
 * Keeps borrowed pointers to the program state and primitive: the defaulted destructor releases
 * neither, so both must outlive execute.
 */
#pragma once
// Draws a primitive over its own vertex and index buffers.
#include "engine/foundation/Mat4.h"
#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/RenderTypes.h"

namespace ge {

class GLProgramState;
class Primitive;

class PrimitiveCommand : public RenderCommand {
public:
    PrimitiveCommand();
    ~PrimitiveCommand() override = default;

    void init(float globalOrder, std::uint32_t textureID, GLProgramState* glProgramState, BlendFunc blendType,
              Primitive* primitive, const Mat4& mv, std::uint32_t flags);
    void execute() const;

private:
    std::uint32_t _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    // Has no initializer here because the constructor sets it to BlendFunc::DISABLE; init then
    // replaces it.
    BlendFunc _blendType;
    Primitive* _primitive = nullptr;
    Mat4 _mv;
};

} // namespace ge
