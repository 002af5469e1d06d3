/*
 * Loads a model's texture through the shared cache and charges its pixel bytes to the current load
 * when the cache did not hold it before.
 */
#include "engine/3d/ModelTexture.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace ge {

Texture2D* loadModelTexture(const std::string& path)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    if (!cache || path.empty())
        return nullptr;
    LoadBudget::Use load;
    if (load->spent())
        return nullptr;
    // Must be asked before addImage, after which a new texture would look held too.
    const bool held = cache->getTextureForKey(path) != nullptr;
    Texture2D* texture = cache->addImage(path);
    // At 32 bits per pixel, 256 by 256 pixels count 262144 bytes.
    if (texture && !held)
        load->take(LoadBudget::Kind::Bytes,
                   std::uint64_t(texture->getPixelsWide()) * std::uint64_t(texture->getPixelsHigh()) *
                       texture->getBitsPerPixelForFormat() / 8,
                   path);
    return texture;
}

} // namespace ge
