// Feeds arbitrary bytes to the studio's binary layout loader as a layout file,
// through the loader games call: the container and every node kind's option
// table are verified before they are read.
#include "FuzzSupport.h"

#include "engine/editor-support/studio/loader/StudioLoader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (fuzz::startWithDirector("csb"), true);
    (void)started;
    fuzz::InputLoad load;
    const std::string file = fuzz::asFile("input.csb", data, size);
    ge::StudioLoader::createNode(file);
    ge::StudioLoader::createNode(file, [](ge::Ref*) {});
    fuzz::releaseAutoreleased();
    return 0;
}
