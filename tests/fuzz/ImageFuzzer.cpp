// Feeds arbitrary files to the image loader (every format and container,
// gzip and GEZ wrapping included): each must load or fail cleanly.
#include "FuzzSupport.h"

#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/ZipUtils.h"
#include "engine/platform/Image.h"
#include "tests/engine/platform/ImageFixtures.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace imagefixtures;
    fuzz::Seeds seeds;
    for (const Fixture& f : hostileInputFixtures())
        seeds.emplace_back(f.name, fuzz::text(f.file));
    for (const Fixture& f : packedContainerFixtures(64))
        seeds.emplace_back(std::string("packed-") + f.name, fuzz::text(f.file));
    Bytes rgb(8 * 8 * 3, 0x40);
    const Bytes progressive = makeJpeg(8, 8, 3, rgb, 80, true);
    seeds.emplace_back("progressive-jpeg", fuzz::text(progressive));
    seeds.emplace_back("gzip-jpeg", fuzz::text(gzipBytes(progressive)));
    seeds.emplace_back("gez-jpeg", fuzz::text(gezBytes(progressive)));
    fuzz::start("image", seeds);
    // Room for what a small file may honestly declare, well inside the
    // fuzzer's memory limit.
    ge::Image::setMaxDecodedSize(64 << 20);
    ge::ZipUtils::setMaxInflatedSize(64 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Decoded as a layout's images are: inside a load, which every container
    // charges for the pixels it makes.
    ge::LoadBudget::Use load;
    auto* image = new ge::Image();
    image->initWithImageData(data, static_cast<std::int64_t>(size));
    image->release();
    return 0;
}
