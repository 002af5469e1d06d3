/*
 * Gives the tests small helpers that build their input on disk or in memory, so no asset files are
 * needed. The path helpers fit together: freshFolder returns a path ending in a slash, to which a
 * file name is appended for writeFile or writePng.
 */
#pragma once
// Fixtures made by the tests: files in a fresh folder, PNG images, gzip or
// zlib streams and base64 text.
#include <gtest/gtest.h>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Color.h"
#include "engine/platform/Image.h"
#include "tests/support/Deflated.h"
#include "tests/support/FuzzSeeds.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ge {
namespace test {

// The process id keeps test processes running at once apart. Within one process, asking for the
// same name again wipes the earlier folder.
inline std::string freshFolder(const std::string& name)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ge-text-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, not an error.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A solid or patterned RGBA image saved as PNG.
inline void writePng(const std::string& path, int width, int height, const std::vector<Color4B>& pixels)
{
    // Flattens the pixels to four bytes each, in the order given, which is row by row.
    std::vector<unsigned char> raw;
    for (const Color4B& c : pixels) {
        raw.push_back(c.r);
        raw.push_back(c.g);
        raw.push_back(c.b);
        raw.push_back(c.a);
    }
    auto* image = new Image();
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_TRUE(image->initWithRawData(raw.data(), static_cast<std::int64_t>(raw.size()), width, height, 8));
    ASSERT_TRUE(image->saveToFile(path, false));
    image->release();
}

inline void writeSolidPng(const std::string& path, int width, int height, Color4B color)
{
    // Widening before the multiplication keeps the pixel count from overflowing int.
    writePng(path, width, height, std::vector<Color4B>(static_cast<std::size_t>(width) * height, color));
}

// Turns each three bytes into four characters of six bits and pads the last group with "=". The
// casts to unsigned char stop bytes above 127 from sign-extending into their neighbours. Empty
// input gives empty output.
inline std::string base64(const std::string& bytes)
{
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One byte left over: "M" is 0x4D, which shifted up by 16 gives indices 19 and 16, so the
    // result is "TQ==".
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Little-endian 32-bit gids as bytes.
inline std::string gidBytes(const std::vector<std::uint32_t>& gids)
{
    // Shifting makes the order independent of the host: 0x80000001 becomes 01 00 00 80.
    std::string out;
    for (std::uint32_t g : gids)
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>((g >> (8 * b)) & 0xFF);
    return out;
}

// Drops the pool's references at once, so anything created and not retained or parented is
// destroyed here.
inline void drainPool()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace test
} // namespace ge
