// The skeleton runtime's host hooks: page textures through the texture cache,
// files through the engine's file utilities.
#include "engine/editor-support/skeleton/runtime/Atlas.h"
#include "engine/editor-support/skeleton/runtime/RuntimeHooks.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <GLES2/gl2.h>
#include <cstdlib>

namespace skel {

namespace {

// The table is indexed by the enum's numeric value, so its order has to follow AtlasFilter. Code 1
// gives GL_NEAREST, and a code of 8 or more falls back to GL_LINEAR.
GLuint filterFor(AtlasFilter filter)
{
    static const GLuint filters[] = {GL_LINEAR,
                                     GL_NEAREST,
                                     GL_LINEAR,
                                     GL_LINEAR_MIPMAP_LINEAR,
                                     GL_NEAREST_MIPMAP_NEAREST,
                                     GL_LINEAR_MIPMAP_NEAREST,
                                     GL_NEAREST_MIPMAP_LINEAR,
                                     GL_LINEAR_MIPMAP_LINEAR};
    // A negative value becomes a huge unsigned one here, so the single upper bound check covers it
    // too.
    const auto code = static_cast<std::size_t>(filter);
    return code < sizeof(filters) / sizeof(filters[0]) ? filters[code] : GL_LINEAR;
}

GLuint wrapFor(AtlasWrap wrap)
{
    return wrap == AtlasWrap::ClampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

} // namespace

void createAtlasPageTexture(AtlasPage* page, const char* path)
{
    ge::Texture2D* texture = ge::Director::getInstance()->getTextureCache()->addImage(path);
    if (!texture)
        return; // the page keeps the size the atlas gave; its regions are not drawn
    // This reference belongs to the page and is given back in disposeAtlasPageTexture. Attachment
    // vertices hold the texture without retaining it, so they depend on this one.
    texture->retain();
    ge::Texture2D::TexParams params{filterFor(page->minFilter), filterFor(page->magFilter), wrapFor(page->uWrap),
                                    wrapFor(page->vWrap)};
    texture->setTexParameters(params);
    page->rendererObject = texture;
    // The size of the loaded texture in pixels replaces the size the atlas gave.
    page->width = texture->getPixelsWide();
    page->height = texture->getPixelsHigh();
}

void disposeAtlasPageTexture(AtlasPage* page)
{
    if (auto* texture = static_cast<ge::Texture2D*>(page->rendererObject))
        texture->release();
    // Clearing the slot makes a second dispose do nothing instead of releasing again.
    page->rendererObject = nullptr;
}

char* readRuntimeFile(const char* path, int* length)
{
    ge::FileUtils* files = ge::FileUtils::getInstance();
    ge::Data data = files->getDataFromFile(files->fullPathForFilename(path));
    // The size must fit the int written to length. On failure length is left untouched, so callers
    // have to test the returned pointer first.
    if (data.isNull() || data.getSize() > 0x7fffffff)
        return nullptr;
    std::int64_t size = 0;
    // The bytes must outlive the local Data object, so its buffer is taken over rather than
    // pointed into.
    unsigned char* bytes = data.takeBuffer(&size);
    *length = static_cast<int>(size);
    return reinterpret_cast<char*>(bytes);
}

} // namespace skel
