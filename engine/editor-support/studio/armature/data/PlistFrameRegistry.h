#pragma once
// Keeps the sprite frames of each sheet the armature data loads retained, so
// a purge of the frame cache's unused frames cannot take them away, and drops
// exactly one sheet's frames again.
#include <map>
#include <string>
#include <vector>

namespace ge {
class SpriteFrame;
}

namespace ge::studio {

class PlistFrameRegistry {
public:
    static PlistFrameRegistry* getInstance();
    // Unloads every registered sheet from the frame cache.
    static void destroyInstance();

    void addFramesFromFile(const std::string& plistPath, const std::string& imagePath);
    void removeFramesFromFile(const std::string& plistPath);
    // A sheet is retained once however often it is added.
    void retainFrames(const std::string& plistPath);
    void releaseFrames(const std::string& plistPath);

    bool holds(const std::string& plistPath) const { return _framesByPlist.count(plistPath) != 0; }
    // Null entries stand for frame names the cache did not know.
    const std::vector<SpriteFrame*>* framesOf(const std::string& plistPath) const;

private:
    PlistFrameRegistry() = default;
    ~PlistFrameRegistry();

    std::map<std::string, std::vector<SpriteFrame*>> _framesByPlist;
};

} // namespace ge::studio
