#pragma once
// The unit cube that the sky box node and the sky-box brush draw: its GL
// buffers (and vertex array object where the driver has them) and its draw.
#include <cstdint>

namespace ge {

class GLProgramState;
class Mat4;
class TextureCube;

class SkyboxCube {
public:
    SkyboxCube() = default;
    ~SkyboxCube() { release(); }
    SkyboxCube(const SkyboxCube&) = delete;
    SkyboxCube& operator=(const SkyboxCube&) = delete;

    // A program state of the sky-box program with the cube's position attribute.
    static GLProgramState* createProgramState();
    // Puts texture (retained, may be null) in slot in place of the old one and
    // binds it as "u_Env" of state where both are there.
    static void setTexture(TextureCube*& slot, TextureCube* texture, GLProgramState* state);
    // Deletes any buffers it had and builds them again for the program state.
    void build(GLProgramState* state);
    void release();
    // Sets "u_color" and "u_cameraRot" (the camera's rotation without its
    // translation), applies the state with the model view and draws the 36
    // indices; the caller has set the depth, cull and blend state.
    void draw(GLProgramState* state, const Mat4& modelView, const Mat4& cameraToWorld, const float color[4]) const;

private:
    std::uint32_t _vao = 0;
    std::uint32_t _vertexBuffer = 0;
    std::uint32_t _indexBuffer = 0;
};

} // namespace ge
