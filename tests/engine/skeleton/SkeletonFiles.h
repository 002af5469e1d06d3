#pragma once
// The hero skeleton of tests/data/skeleton in a scratch folder, beside a
// 16 x 16 page image the test paints: body region red, arm region green,
// cloth region blue (rows counted from the image top).
#include "engine/platform/Image.h"
#include "tests/support/FuzzSeeds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace skeleton_test {

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::filesystem::path dataDir()
{
    const char* root = std::getenv("GE_TEST_DATA");
    return std::filesystem::path(root ? root : "tests/data") / "skeleton";
}

// The folder with hero.json, hero.atlas and hero.png, made once per process.
inline const std::filesystem::path& heroDir()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("skeleton-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        for (const char* name : {"hero.json", "hero.atlas"})
            std::filesystem::copy_file(dataDir() / name, made / name,
                                       std::filesystem::copy_options::overwrite_existing);
        constexpr int size = 16;
        std::vector<unsigned char> pixels(size * size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                unsigned char* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
                p[0] = y < 8 && x < 8 ? 255 : 0;
                p[1] = y < 8 && x >= 8 ? 255 : 0;
                p[2] = y >= 8 ? 255 : 0;
                p[3] = 255;
            }
        auto* image = new ge::Image();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), size, size, 8));
        EXPECT_TRUE(image->saveToFile((made / "hero.png").string(), false));
        image->release();
        return made;
    }();
    return dir;
}

inline std::string heroJson()
{
    return (heroDir() / "hero.json").string();
}

inline std::string heroAtlas()
{
    return (heroDir() / "hero.atlas").string();
}

// Writes a fuzz seed (atlas text, a zero byte, skeleton JSON) when the
// sanitizer run asks for seeds.
inline void writeFuzzSeed(const std::string& name, const std::string& atlas, const std::string& json)
{
    ge::test::keepAsFuzzSeed("skeleton-" + name, atlas + '\0' + json);
}

} // namespace skeleton_test
