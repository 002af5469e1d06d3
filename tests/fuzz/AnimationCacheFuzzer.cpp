// Feeds arbitrary bytes to the animation cache as an animation property list
// (either format, any shape), then plays every animation it made on a sprite
// through to the end: nothing may read outside what was parsed, divide by
// zero or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/actions/Animate.h"
#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/foundation/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("animation-cache");
    auto* texture = new ge::Texture2D(); // no pixels: frames only need the object
    // Frames the lists may name.
    for (const char* name : {"a", "b", "c", "walk1.png", "walk2.png"})
        ge::SpriteFrameCache::getInstance()->addSpriteFrame(
            ge::SpriteFrame::createWithTexture(texture, ge::Rect(0, 0, 1, 1)), name);
    fuzz::releaseAutoreleased();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const ge::ValueMap dictionary =
        ge::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ge::AnimationCache* cache = ge::AnimationCache::getInstance();
    cache->addAnimationsWithDictionary(dictionary, "fuzz/animations.plist");

    auto animations = dictionary.find("animations");
    if (animations != dictionary.end() && animations->second.getType() == ge::Value::Type::MAP) {
        ge::Sprite* sprite = ge::Sprite::create();
        for (const auto& entry : animations->second.asValueMap()) {
            ge::Animation* animation = cache->getAnimation(entry.first);
            if (!animation)
                continue;
            ge::Animate* animate = ge::Animate::create(animation);
            animate->startWithTarget(sprite);
            for (float t : {0.0f, 0.3f, 0.7f, 1.0f})
                animate->update(t);
            animate->stop();
            animate->reverse();
        }
    }
    ge::AnimationCache::destroyInstance();
    fuzz::releaseAutoreleased();
    return 0;
}
