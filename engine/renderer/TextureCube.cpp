/*
 * Builds one GL cube map from six square image files of equal size. create hands the paths to
 * init, which decodes and checks every face before it makes a GL name, uploads them, and gives the
 * finished name to the base class as its last step. The paths are kept so that reloadTexture can
 * run the same init again. Because nothing of the old texture is touched before that last step, a
 * failed reload leaves it in place.
 */
#include "engine/renderer/TextureCube.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/renderer/GLStateCache.h"

#include <GLES2/gl2.h>
#include <cstdint>
#include <memory>
#include <new>

namespace ge {

namespace {

// Images are reference counted, so the pointer gives back its reference instead of deleting. Each
// early return in init lets go of the faces decoded so far this way.
struct ImageReleaser {
    void operator()(Image* image) const { image->release(); }
};
using ImagePtr = std::unique_ptr<Image, ImageReleaser>;

ImagePtr loadFace(const std::string& path)
{
    const std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty())
        return nullptr;
    ImagePtr image(new (std::nothrow) Image());
    if (!image || !image->initWithImageFile(full) || !image->getData())
        return nullptr;
    return image;
}

} // namespace

TextureCube* TextureCube::create(const std::string& positiveX, const std::string& negativeX,
                                 const std::string& positiveY, const std::string& negativeY,
                                 const std::string& positiveZ, const std::string& negativeZ)
{
    auto* cube = new (std::nothrow) TextureCube();
    if (!cube)
        return nullptr;
    if (!cube->init({positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ})) {
        // Nothing else holds the cube yet, so it is deleted outright; autorelease comes only after
        // init succeeds.
        delete cube;
        return nullptr;
    }
    cube->autorelease();
    return cube;
}

bool TextureCube::init(const std::vector<std::string>& paths)
{
    // On a reload, paths is _imgPath itself, and assigning a vector to itself leaves it unchanged.
    // Six entries are required, since the loop below indexes 0 to 5 without a check.
    _imgPath = paths;
    // The six faces are one load: their pixels are all held at once, and
    // again by GL once uploaded.
    LoadBudget::Use load;
    ImagePtr faces[6];
    GLenum formats[6] = {};
    for (int i = 0; i < 6; ++i) {
        faces[i] = loadFace(paths[i]);
        if (!faces[i]) {
            // A face the load's limits cut has been named with the limit.
            if (!load->spent())
                log("TextureCube: face %d \"%s\" cannot be read", i, paths[i].c_str());
            return false;
        }
        const Image& image = *faces[i];
        // Faces are uploaded as the loader gives them: RGBA with alpha, RGB without.
        const PixelFormat format = image.getRenderFormat();
        // A format of 0 marks any other pixel layout and is refused first in the chain below, so
        // the 3 bytes per pixel assumed for it never count.
        formats[i] = format == PixelFormat::RGBA8888 ? GL_RGBA : format == PixelFormat::RGB888 ? GL_RGB : 0;
        const int bytesPerPixel = formats[i] == GL_RGBA ? 4 : 3;
        // Widened before multiplying: 512 x 512 RGBA gives 1,048,576 bytes, but 32768 x 32768
        // would need 4,294,967,296, more than 32 bits hold.
        const std::uint64_t bytes = std::uint64_t(image.getWidth()) * std::uint64_t(image.getHeight()) * bytesPerPixel;
        if (!formats[i])
            log("TextureCube: face %d \"%s\" is neither RGBA8888 nor RGB888", i, paths[i].c_str());
        else if (image.getWidth() != image.getHeight() || image.getWidth() != faces[0]->getWidth())
            log("TextureCube: face %d \"%s\" (%d x %d) is not a square of the first face's size (%d)", i,
                paths[i].c_str(), image.getWidth(), image.getHeight(), faces[0]->getWidth());
        else if (image.getDataLen() < static_cast<std::int64_t>(bytes))
            log("TextureCube: face %d \"%s\" holds fewer bytes than its size", i, paths[i].c_str());
        else if (load->take(LoadBudget::Kind::Bytes, bytes, image.getFilePath()))
            continue;
        return false;
    }
    GLint largest = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &largest);
    // All faces have the first one's size by now, so one test covers six. If the query fails,
    // largest stays 0 and the load is refused.
    if (faces[0]->getWidth() > largest) {
        log("TextureCube: faces of %d pixels pass the largest cube map GL takes (%d)", faces[0]->getWidth(), largest);
        return false;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    GL::bindTextureN(0, name, GL_TEXTURE_CUBE_MAP);
    // Rows are packed without padding. An RGB face 5 pixels wide has rows of 15 bytes, and GL's
    // default alignment of 4 would step 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool ok = true;
    for (int i = 0; i < 6 && ok; ++i) {
        const Image& image = *faces[i];
        // GL numbers the face targets +x, -x, +y, -y, +z, -z in sequence, the order create passes
        // them in; i = 3 is negative y.
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, formats[i], image.getWidth(), image.getHeight(), 0,
                     formats[i], GL_UNSIGNED_BYTE, image.getData());
        if (GLenum error = glGetError()) {
            log("TextureCube: face %d \"%s\" was refused: GL error 0x%04X", i, paths[i].c_str(), error);
            ok = false;
        }
    }
    if (ok) {
        // Only level 0 is uploaded, and GL's default minifying filter wants mipmaps; without this
        // the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GL::bindTextureN(0, 0, GL_TEXTURE_CUBE_MAP);
    if (!ok) {
        GL::deleteTexture(name);
        return false;
    }
    adoptGLName(name);
    return true;
}

// Choose a minFilter that needs no mipmaps, as init uploads none. A reload makes a new GL texture
// with init's linear, clamped settings, so these must then be set again.
void TextureCube::setTexParameters(const TexParams& params)
{
    GL::bindTextureN(0, getName(), GL_TEXTURE_CUBE_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, params.minFilter);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, params.magFilter);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, params.wrapS);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, params.wrapT);
    GL::bindTextureN(0, 0, GL_TEXTURE_CUBE_MAP);
}

bool TextureCube::reloadTexture()
{
    return init(_imgPath);
}

} // namespace ge
