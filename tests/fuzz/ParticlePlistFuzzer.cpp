// Feeds arbitrary bytes to the particle loader as a property list, then runs
// the system for a few frames: counts, sizes and embedded textures from the
// file must stay within what was allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/text-particles-maps/ParticleSystemQuad.h"

namespace {

void dropLine(const char*, std::size_t, void*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    ge::setLogSink(&dropLine, nullptr);
    ge::Director::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    ge::ValueMap dictionary =
        ge::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ge::ParticleSystemQuad* system = ge::ParticleSystemQuad::create(dictionary);
    if (system && system->getTotalParticles() <= 4096) {
        for (int frame = 0; frame < 3; ++frame)
            system->update(0.1f);
    }
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
