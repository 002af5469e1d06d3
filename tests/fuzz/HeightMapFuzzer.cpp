// Feeds arbitrary files to the terrain as height maps: the first byte picks
// the chunk size and the way chunks are joined, the rest is the image file.
// Whatever size and pixel format the file declares, the terrain is built or
// refused cleanly, and its height queries stay inside the map.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/3d/Terrain.h"
#include "engine/platform/Image.h"
#include "tests/support/GLTestContext.h"

namespace {

std::string s_path;

// A 17 x 17 grey ramp as PNG bytes.
std::string rampPng(const std::string& dir)
{
    std::vector<unsigned char> pixels(17 * 17 * 4, 255);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = pixels[i + 1] = pixels[i + 2] = static_cast<unsigned char>(i / 4 * 7);
    const std::string path = dir + "/ramp.png";
    auto* image = new ge::Image();
    image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), 17, 17, 8);
    image->saveToFile(path, false);
    image->release();
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char dir[] = "/tmp/ge_fuzz_height_XXXXXX";
    if (!mkdtemp(dir) || !ge::test::useGLContext())
        std::abort(); // the terrain uploads its chunks: no GL, nothing to fuzz
    s_path = std::string(dir) + "/height.png";
    ge::Image::setMaxDecodedSize(16 << 20);
    const std::string png = rampPng(dir);
    fuzz::startWithDirector("height_map", {{"stitch-8", std::string(1, '\x03') + png},
                                           {"skirt-4", std::string(1, '\x82') + png},
                                           {"chunk-1", std::string(1, '\x00') + png}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    if (std::FILE* f = std::fopen(s_path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    const float chunk = static_cast<float>(1 << (data[0] & 0x07)) - (data[0] & 0x40 ? 0.5f : 0.0f);
    const auto mode = data[0] & 0x80 ? ge::Terrain::CrackFixMode::SKIRT : ge::Terrain::CrackFixMode::STITCH;
    ge::Terrain::TerrainData description(s_path, "", ge::Size(chunk, chunk), 2, 0.1f);
    if (ge::Terrain* terrain = ge::Terrain::create(description, mode)) {
        const ge::Size extent = terrain->getTerrainSize();
        ge::Vec3 normal;
        for (float f : {-1.0f, 0.0f, 0.37f, 0.999f, 1.0f, 2.0f})
            terrain->getHeight(extent.width * 0.1f * (f - 0.5f), extent.height * 0.1f * (0.5f - f), &normal);
        terrain->getNormal(static_cast<int>(extent.width) - 1, static_cast<int>(extent.height) - 1);
        terrain->getHeightData();
    }
    fuzz::releaseAutoreleased();
    return 0;
}
