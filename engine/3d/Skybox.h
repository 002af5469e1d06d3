#pragma once
// A cube-mapped environment around the viewer: it turns with the visiting
// camera but never moves with it, and lies on the far plane behind
// everything drawn with depth.
#include <string>

#include "engine/3d/SkyboxCube.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/scene/Node.h"

namespace ge {

class TextureCube;

class Skybox : public Node {
public:
    static Skybox* create();
    // The node is returned without a texture when the faces cannot be read.
    static Skybox* create(const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
                          const std::string& negativeY, const std::string& positiveZ, const std::string& negativeZ);

    bool init() override;
    bool init(const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
              const std::string& negativeY, const std::string& positiveZ, const std::string& negativeZ);

    void setTexture(TextureCube* texture);
    TextureCube* getTexture() const { return _texture; }
    // Builds the buffers again after the GL context was lost.
    void reload();

    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

    Skybox() = default;
    ~Skybox() override;

private:
    void onDraw(const Mat4& transform);

    SkyboxCube _cube;
    CustomCommand _customCommand;
    TextureCube* _texture = nullptr; // retained
};

} // namespace ge
