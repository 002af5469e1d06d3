#pragma once
// Feeds arbitrary bytes to one armature export reader on the calling
// thread's road: whatever the file claims, nothing reads past it or
// allocates without bound, and what is registered holds together (every
// bone's parent exists, no parent cycles).
#include "FuzzSupport.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/data/DataReaderHelper.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void checkArmatures(ge::studio::ArmatureDataManager* manager)
{
    for (const auto& entry : manager->getArmatureDatas()) {
        ge::studio::ArmatureData* armature = entry.second;
        for (const auto& bone : armature->bones) {
            std::size_t steps = 0;
            for (ge::studio::BoneData* at = bone.second; !at->parentName.empty(); ++steps) {
                at = armature->getBoneData(at->parentName);
                if (!at || steps > armature->bones.size())
                    std::abort();
            }
        }
    }
}

inline int readArmature(void (*read)(const std::string&, ge::studio::LoadContext&), const std::uint8_t* data,
                        std::size_t size)
{
    ge::studio::LoadContext context;
    context.filePath = "fuzz/armature";
    context.basePath = "fuzz/";
    read(std::string(reinterpret_cast<const char*>(data), size), context);
    checkArmatures(ge::studio::ArmatureDataManager::getInstance());
    ge::studio::ArmatureDataManager::destroyInstance();
    releaseAutoreleased();
    return 0;
}

} // namespace fuzz
