// Feeds arbitrary bytes to the binary JSON widget-layout reader as one
// layout file, read by name as games do, and lets go of the tree it builds.
#include "FuzzSupport.h"

#include "engine/editor-support/studio/legacy/ActionManagerEx.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (fuzz::startWithDirector("widget-binary"), true);
    (void)started;
    fuzz::InputLoad load;
    ge::studio::GUIReader::getInstance()->widgetFromBinaryFile(fuzz::asFile("input.csb", data, size));
    ge::studio::ActionManagerEx::getInstance()->releaseActions();
    fuzz::releaseAutoreleased();
    return 0;
}
