// Feeds arbitrary bytes to the studio's binary layout loader: the container
// and every node kind's option table are verified before they are read.
#include "FuzzSupport.h"

#include "engine/editor-support/studio/StudioLoader.h"
#include "engine/foundation/Data.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (fuzz::startWithDirector("csb"), true);
    (void)started;
    ge::Data bytes;
    bytes.copy(data, static_cast<std::int64_t>(size));
    ge::StudioLoader::createNode(bytes, [](ge::Ref*) {});
    fuzz::releaseAutoreleased();
    return 0;
}
