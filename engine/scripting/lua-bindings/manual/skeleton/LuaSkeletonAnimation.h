#pragma once
// The skeleton animation scripts make, and how its notifications reach Lua.
#include "engine/editor-support/skeleton/SkeletonAnimation.h"

// A skeleton animation made by a script: it releases its Lua handlers when it goes.
class LuaSkeletonAnimation : public skel::SkeletonAnimation {
public:
    static LuaSkeletonAnimation* createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                                float scale = 1);
    LuaSkeletonAnimation(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~LuaSkeletonAnimation() override;
};

// Builds the event table ("type", "trackIndex", "animation", "loopCount",
// and "eventData" for keyed events) and runs the handler with it.
void executeSkeletonEvent(skel::SkeletonAnimation* skeleton, int handler, int eventType, int trackIndex, int loopCount,
                          const skEvent* event);
