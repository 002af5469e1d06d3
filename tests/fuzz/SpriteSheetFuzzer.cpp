// Feeds arbitrary bytes to the sprite-frame cache as a sprite-sheet property
// list (adding, reloading and removing its frames): whatever the sheet says
// about formats, rectangles, aliases and meshes, nothing may read outside
// what was parsed or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/foundation/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

namespace {

ge::Texture2D* s_texture = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("sprite-sheet");
    s_texture = new ge::Texture2D(); // no pixels: frames only need the object
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ge::SpriteFrameCache* cache = ge::SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFileContent(text, s_texture);
    // Every frame the sheet made can be shown by a sprite.
    ge::ValueMap dictionary = ge::FileUtils::getInstance()->getValueMapFromData(text.data(), static_cast<int>(size));
    auto frames = dictionary.find("frames");
    if (frames != dictionary.end() && frames->second.getType() == ge::Value::Type::MAP)
        for (const auto& item : frames->second.asValueMap())
            if (ge::SpriteFrame* frame = cache->getSpriteFrameByName(item.first))
                ge::Sprite::createWithSpriteFrame(frame);
    cache->reloadSpriteFramesWithDictionary(dictionary, s_texture);
    cache->removeSpriteFramesFromFileContent(text);
    cache->removeSpriteFrames();
    fuzz::releaseAutoreleased();
    return 0;
}
