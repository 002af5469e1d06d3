/*
 * Pairs the sprite frame cache with a table of retained frames keyed by sheet path. Adding loads
 * the sheet into the cache and then retains the frames its plist names; removing takes the sheet
 * out of the cache and then drops those references. The table decides whether a sheet is already
 * held, so retains and releases stay balanced.
 */
#include "engine/editor-support/studio/armature/data/PlistFrameRegistry.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include <new>

namespace ge::studio {

namespace {
PlistFrameRegistry* s_instance = nullptr;
}

PlistFrameRegistry* PlistFrameRegistry::getInstance()
{
    if (!s_instance)
        s_instance = new (std::nothrow) PlistFrameRegistry();
    return s_instance;
}

void PlistFrameRegistry::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

PlistFrameRegistry::~PlistFrameRegistry()
{
    // Walk a copy of the names: releasing edits the table.
    std::vector<std::string> plists;
    for (const auto& entry : _framesByPlist)
        plists.push_back(entry.first);
    for (const std::string& plist : plists) {
        SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(plist);
        releaseFrames(plist);
    }
}

// Null means the sheet is not registered, while an empty list means it is but had no frames. The
// pointer is good only until that sheet is released.
const std::vector<SpriteFrame*>* PlistFrameRegistry::framesOf(const std::string& plistPath) const
{
    const auto it = _framesByPlist.find(plistPath);
    return it == _framesByPlist.end() ? nullptr : &it->second;
}

void PlistFrameRegistry::addFramesFromFile(const std::string& plistPath, const std::string& imagePath)
{
    // The cache has to be filled first, because retainFrames looks the frames up there by name.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plistPath, imagePath);
    retainFrames(plistPath);
}

void PlistFrameRegistry::removeFramesFromFile(const std::string& plistPath)
{
    SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(plistPath);
    releaseFrames(plistPath);
}

void PlistFrameRegistry::retainFrames(const std::string& plistPath)
{
    // A repeated add keeps the first list, so a single release undoes any number of adds.
    if (_framesByPlist.count(plistPath))
        return;
    std::vector<SpriteFrame*> frames;
    FileUtils* files = FileUtils::getInstance();
    const ValueMap sheet = files->getValueMapFromFile(files->fullPathForFilename(plistPath));
    const auto found = sheet.find("frames");
    // A sheet that cannot be read is still registered, with no frames.
    if (found == sheet.end() || found->second.getType() != Value::Type::MAP)
        log("armature sheet %s has no frames", plistPath.c_str());
    else
        for (const auto& entry : found->second.asValueMap()) {
            SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(entry.first);
            if (frame)
                frame->retain();
            // A null is stored as well, giving the list one entry for each name in the sheet.
            frames.push_back(frame);
        }
    _framesByPlist.emplace(plistPath, std::move(frames));
}

void PlistFrameRegistry::releaseFrames(const std::string& plistPath)
{
    const auto it = _framesByPlist.find(plistPath);
    if (it == _framesByPlist.end())
        return;
    // The list is moved out and its entry erased before any frame is released, so the table no
    // longer names frames that may be gone.
    const std::vector<SpriteFrame*> frames = std::move(it->second);
    _framesByPlist.erase(it);
    for (SpriteFrame* frame : frames)
        if (frame)
            frame->release();
}

} // namespace ge::studio
