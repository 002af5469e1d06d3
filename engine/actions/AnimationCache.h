#pragma once

#include "engine/foundation/Map.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"

#include <string>

namespace ge {

class Animation;

// The shared registry of animations by name, filled by code or from
// animation property lists (formats 1 and 2).
class AnimationCache : public Ref {
public:
    static AnimationCache* getInstance();
    static void destroyInstance();
    ~AnimationCache() override = default;

    bool init() { return true; }
    void addAnimation(Animation* animation, const std::string& name);
    void removeAnimation(const std::string& name);
    Animation* getAnimation(const std::string& name) const { return _animations.at(name); }

    // Reads the animations of a property list; sheet names in it are taken
    // relative to the list's directory. Entries of the wrong shape are skipped.
    void addAnimationsWithDictionary(const ValueMap& dictionary, const std::string& plist);
    void addAnimationsWithFile(const std::string& plist);

protected:
    AnimationCache() = default;

private:
    void parseVersion1(const ValueMap& animations);
    void parseVersion2(const ValueMap& animations);

    Map<std::string, Animation*> _animations;
};

} // namespace ge
