// Feeds arbitrary bytes to the particle loader as a property list, then runs
// the system for a few frames: counts, sizes and embedded textures from the
// file must stay within what was allocated.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "engine/foundation/FileUtils.h"
#include "engine/particle2d/ParticleSystemQuad.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("particle-plist");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    ge::ValueMap dictionary =
        ge::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ge::ParticleSystemQuad* system = ge::ParticleSystemQuad::create(dictionary);
    // A file's particle count is bounded by what one draw holds: every system runs.
    if (system)
        for (int frame = 0; frame < 3; ++frame)
            system->update(0.1f);
    fuzz::releaseAutoreleased();
    return 0;
}
