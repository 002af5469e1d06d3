#include "engine/widgets/BuiltinImages.h"

#include <cmath>
#include <vector>

#include "engine/foundation/Director.h"
#include "engine/platform/Image.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"

namespace ge {
namespace ui {

namespace {

struct ImageRecipe {
    const char* key;
    int width;
    int height;
    // Coverage of the pixel whose centre is (x, y), 0 to 1.
    float (*coverage)(float x, float y, int w, int h);
};

float disc(float x, float y, float cx, float cy, float r)
{
    const float d = std::hypot(x - cx, y - cy);
    if (d <= r - 0.5f)
        return 1.0f;
    if (d >= r + 0.5f)
        return 0.0f;
    return r + 0.5f - d;
}

const ImageRecipe kImages[] = {
    // The flat side of the half disc is its bottom row, so the cap sits on the body.
    {"/__halfCircleImage", 12, 6, [](float x, float y, int w, int h) { return disc(x, y, w / 2.0f, 0.0f, w / 2.0f); }},
    {"/__bodyImage", 12, 1, [](float, float, int, int) { return 1.0f; }},
    {"/__circleImage", 32, 32, [](float x, float y, int w, int h) { return disc(x, y, w / 2.0f, h / 2.0f, w / 2.0f); }},
};

Texture2D* builtinTexture(const ImageRecipe& recipe)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    if (!cache)
        return nullptr;
    if (Texture2D* texture = cache->getTextureForKey(recipe.key))
        return texture;
    // Rows run top to bottom in the image; y counts from the bottom here.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(recipe.width) * recipe.height * 4);
    for (int row = 0; row < recipe.height; ++row) {
        for (int x = 0; x < recipe.width; ++x) {
            const float y = static_cast<float>(recipe.height - 1 - row) + 0.5f;
            const float a = recipe.coverage(x + 0.5f, y, recipe.width, recipe.height);
            unsigned char* p = &pixels[(static_cast<std::size_t>(row) * recipe.width + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<unsigned char>(std::lround(a * 255));
        }
    }
    Image* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), recipe.width, recipe.height, 8))
        texture = cache->addImage(image, recipe.key);
    image->release();
    return texture;
}

} // namespace

Sprite* createBuiltinSprite(BuiltinImage which)
{
    Texture2D* texture = builtinTexture(kImages[static_cast<int>(which)]);
    return texture ? Sprite::createWithTexture(texture) : nullptr;
}

} // namespace ui
} // namespace ge
