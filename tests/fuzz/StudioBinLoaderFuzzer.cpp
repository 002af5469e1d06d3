// Feeds arbitrary bytes to the binary JSON loader and walks the tree it
// finds, reading every node every way, within a budget (a crafted tree can
// point back at itself).
#include "FuzzSupport.h"

#include "engine/editor-support/studio/common/StudioBinLoader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void walk(ge::studio::StudioBinLoader& loader, const ge::studio::stExpBinNode* node, int depth, int& budget)
{
    if (depth > 32 || --budget < 0)
        return;
    node->getType(&loader);
    node->getName(&loader);
    node->getValue(&loader);
    const ge::studio::stExpBinNode* children = node->getChildArray(&loader);
    if (!children)
        return;
    for (int i = 0; i < node->getChildNum(); ++i)
        walk(loader, &children[i], depth + 1, budget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (fuzz::start("binary-json", {}), true);
    (void)started;
    ge::studio::StudioBinLoader loader;
    if (!loader.loadBinaryBuffer(reinterpret_cast<const char*>(data), size))
        return 0;
    int budget = 4096;
    walk(loader, loader.getRootNode(), 0, budget);
    return 0;
}
