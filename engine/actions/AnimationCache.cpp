/*
 * Loads named frame animations from property-list data into one shared registry. A file is read
 * into a dictionary, the sprite sheets it names are loaded, and then the parser for its format
 * runs. The parsers look sprite frames up by name in SpriteFrameCache, so the sheets have to be in
 * before them, and they register each finished animation through the shared instance. Small lookup
 * helpers turn a missing or misshapen value into null or zero, so one bad entry is skipped while
 * the rest still load.
 */
#include "engine/actions/AnimationCache.h"

#include "engine/actions/Animation.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include <new>

namespace ge {

namespace {

AnimationCache* s_sharedCache = nullptr;

// The value under key when it is of the given kind, else null.
const Value* valueOfType(const ValueMap& map, const char* key, Value::Type type)
{
    auto found = map.find(key);
    return found != map.end() && found->second.getType() == type ? &found->second : nullptr;
}

// Returns a value of whatever kind, so callers pass the result through isScalar before converting
// it.
const Value* valueOf(const ValueMap& map, const char* key)
{
    auto found = map.find(key);
    return found != map.end() ? &found->second : nullptr;
}

// Scalars convert as Value does; a container where a scalar belongs reads as absent.
bool isScalar(const Value* value)
{
    return value && value->getType() != Value::Type::VECTOR && value->getType() != Value::Type::MAP &&
           value->getType() != Value::Type::INT_KEY_MAP;
}

// Gives 0 for a missing key as well as for a container, so an animation without its delay entry
// gets zero seconds per delay unit.
float floatOf(const ValueMap& map, const char* key)
{
    const Value* value = valueOf(map, key);
    return isScalar(value) ? value->asFloat() : 0.0f;
}

} // namespace

// Built on first use. The RESET hook is added in the same branch, so a cache made after
// destroyInstance is registered for destruction again.
AnimationCache* AnimationCache::getInstance()
{
    if (!s_sharedCache) {
        s_sharedCache = new (std::nothrow) AnimationCache();
        if (s_sharedCache)
            s_sharedCache->init();
        DirectorHooks::add(DirectorHooks::Phase::RESET, DirectorHooks::ANIMATIONS, "animations",
                           &AnimationCache::destroyInstance);
    }
    return s_sharedCache;
}

void AnimationCache::destroyInstance()
{
    if (s_sharedCache) {
        AnimationCache* cache = s_sharedCache;
        // Cleared before the release, so a getInstance call made while the old cache is being
        // freed does not hand out the dying object.
        s_sharedCache = nullptr;
        cache->release();
    }
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name)
{
    _animations.insert(name, animation);
}

void AnimationCache::removeAnimation(const std::string& name)
{
    if (!name.empty())
        _animations.erase(name);
}

// Format 1: each entry maps an animation name to a list of sprite frame names and one delay in
// seconds. Every frame lasts one delay unit, so a delay of 0.2 with three frames gives 3 * 0.2 =
// 0.6 seconds a loop, or 0.4 when one of the three is not found. The loop count is fixed at one.
void AnimationCache::parseVersion1(const ValueMap& animations)
{
    SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
    for (const auto& entry : animations) {
        if (entry.second.getType() != Value::Type::MAP)
            continue;
        const ValueMap& animation = entry.second.asValueMap();
        const Value* names = valueOfType(animation, "frames", Value::Type::VECTOR);
        if (!names || names->asValueVector().empty())
            continue;
        const float delay = floatOf(animation, "delay");
        Vector<AnimationFrame*> frames(names->asValueVector().size());
        for (const Value& name : names->asValueVector()) {
            if (!isScalar(&name))
                continue;
            if (SpriteFrame* spriteFrame = frameCache->getSpriteFrameForUse(name.asString()))
                frames.pushBack(AnimationFrame::create(spriteFrame, 1.0f, ValueMap()));
        }
        // Every name may have been skipped above; an animation left without frames is not
        // registered.
        if (frames.empty())
            continue;
        if (Animation* result = Animation::create(frames, delay, 1))
            AnimationCache::getInstance()->addAnimation(result, entry.first);
    }
}

// Format 2: each frame is a map with its own length in delay units and an optional notification
// map, which becomes the frame's user information. Frames of 1 and 3 units at 0.1 seconds per unit
// make (1 + 3) * 0.1 = 0.4 seconds a loop.
void AnimationCache::parseVersion2(const ValueMap& animations)
{
    SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
    for (const auto& entry : animations) {
        if (entry.second.getType() != Value::Type::MAP)
            continue;
        const ValueMap& animation = entry.second.asValueMap();
        const Value* loops = valueOf(animation, "loops");
        const Value* restore = valueOf(animation, "restoreOriginalFrame");
        const Value* frameList = valueOfType(animation, "frames", Value::Type::VECTOR);
        if (!frameList || frameList->asValueVector().empty())
            continue;

        Vector<AnimationFrame*> frames(frameList->asValueVector().size());
        for (const Value& item : frameList->asValueVector()) {
            if (item.getType() != Value::Type::MAP)
                continue;
            const ValueMap& frame = item.asValueMap();
            const Value* name = valueOf(frame, "spriteframe");
            // A name that is absent or a container ends like one the cache answers with null: this
            // frame is dropped and the others keep their order.
            SpriteFrame* spriteFrame = isScalar(name) ? frameCache->getSpriteFrameForUse(name->asString()) : nullptr;
            if (!spriteFrame)
                continue;
            const Value* notification = valueOfType(frame, "notification", Value::Type::MAP);
            frames.pushBack(AnimationFrame::create(spriteFrame, floatOf(frame, "delayUnits"),
                                                   notification ? notification->asValueMap() : ValueMap()));
        }

        // Without a scalar count the animation plays once. The cast wraps a negative count, so -1
        // becomes the largest unsigned int.
        const unsigned int loopCount = isScalar(loops) ? static_cast<unsigned int>(loops->asInt()) : 1u;
        Animation* result = Animation::create(frames, floatOf(animation, "delayPerUnit"), loopCount);
        if (!result)
            continue;
        result->setRestoreOriginalFrame(isScalar(restore) && restore->asBool());
        AnimationCache::getInstance()->addAnimation(result, entry.first);
    }
}

void AnimationCache::addAnimationsWithDictionary(const ValueMap& dictionary, const std::string& plist)
{
    // The list and every sheet it names are one load: many sheets cannot
    // each meet the limit afresh.
    LoadBudget::Use load;
    const Value* animations = valueOfType(dictionary, "animations", Value::Type::MAP);
    if (!animations)
        return;
    // A list without a properties map counts as format 1. With the map but no scalar format entry
    // it becomes 0, which matches neither parser; then, as with an unknown number such as 3, the
    // sheets are still loaded but no animation is registered.
    int format = 1;
    if (const Value* properties = valueOfType(dictionary, "properties", Value::Type::MAP)) {
        const ValueMap& map = properties->asValueMap();
        const Value* formatValue = valueOf(map, "format");
        format = isScalar(formatValue) ? formatValue->asInt() : 0;
        if (const Value* sheets = valueOfType(map, "spritesheets", Value::Type::VECTOR)) {
            FileUtils* files = FileUtils::getInstance();
            for (const Value& sheet : sheets->asValueVector()) {
                if (!isScalar(&sheet))
                    continue;
                // The sheet name is judged against the resolved path of the list. A refused sheet
                // skips only itself, and the remaining sheets still load.
                if (!isNameInGameFolders(files->fullPathForFilename(plist), sheet.asString())) {
                    log("AnimationCache: sprite sheet %s of %s lies outside the game's folders",
                        sheet.asString().c_str(), plist.c_str());
                    continue;
                }
                SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
                    files->fullPathFromRelativeFile(sheet.asString(), plist));
            }
        }
    }
    if (format == 1)
        parseVersion1(animations->asValueMap());
    else if (format == 2)
        parseVersion2(animations->asValueMap());
}

void AnimationCache::addAnimationsWithFile(const std::string& plist)
{
    if (plist.empty()) {
        log("%s error:file name is empty!", "addAnimationsWithFile");
        return;
    }
    // Opened before the file is read, so reading the list falls within the same load as its
    // sheets.
    LoadBudget::Use load;
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(plist);
    if (dictionary.empty())
        log("AnimationCache::addAnimationsWithFile error:%s not exist!", plist.c_str());
    // Reached with an empty dictionary too: it has no animations map, so the call returns at its
    // first check.
    addAnimationsWithDictionary(dictionary, plist);
}

} // namespace ge
