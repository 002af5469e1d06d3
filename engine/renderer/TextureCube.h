#pragma once
// A cube-map texture made from six image files (positive x, negative x,
// positive y, negative y, positive z, negative z).
#include "engine/renderer/Texture2D.h"

#include <string>
#include <vector>

namespace ge {

class TextureCube : public Texture2D {
public:
    // Null when a face cannot be read or GL refuses it (logged).
    static TextureCube* create(const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
                               const std::string& negativeY, const std::string& positiveZ,
                               const std::string& negativeZ);
    ~TextureCube() override = default;

    void setTexParameters(const TexParams& params);
    // Loads the six faces again into a new GL texture and deletes the old one.
    bool reloadTexture();

private:
    TextureCube() = default;
    bool init(const std::vector<std::string>& paths);

    std::vector<std::string> _imgPath;
};

} // namespace ge
