/*
 * Exercises the TGA loader with images built byte by byte in memory, and in the last test with
 * files on disk. header() gives the 18-byte start of a file, a test appends pixel data, load()
 * decodes the buffer and owns the result, and pixels() copies the decoded image out for
 * comparison. Tests check the status before calling pixels(), because a refused load can leave
 * imageData null. The last test also reads a file under a LoadBudget, which applies only while its
 * Use object is in scope.
 */
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/TGAlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ge;

namespace {

using Bytes = std::vector<unsigned char>;
using TGAPtr = std::unique_ptr<tImageTGA, void (*)(tImageTGA*)>;

// Width and height are little-endian, so a width of 300 is stored as 0x2C, 0x01. The casts keep
// the low 8 bits, which lets a test pass 0xFFFF to get two 0xFF bytes. Bit 0x20 of the last byte
// marks the top row as stored first.
Bytes header(int type, int width, int height, int bpp, bool topFirst = false, int idLength = 0)
{
    return {Bytes::value_type(idLength),
            0,
            Bytes::value_type(type),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            Bytes::value_type(width),
            Bytes::value_type(width >> 8),
            Bytes::value_type(height),
            Bytes::value_type(height >> 8),
            Bytes::value_type(bpp),
            Bytes::value_type(topFirst ? 0x20 : 0)};
}

// The deleter frees the image however a test ends, including on a failed ASSERT. unique_ptr skips
// it for a null result.
TGAPtr load(const Bytes& bytes)
{
    return TGAPtr(tgaLoadBuffer(bytes.data(), std::int64_t(bytes.size())), tgaDestroy);
}

// Needs a loaded image with whole-byte pixels. The cast comes first so that the product is
// computed in size_t.
Bytes pixels(const tImageTGA* tga)
{
    const std::size_t n = std::size_t(tga->width) * tga->height * (tga->pixelDepth / 8);
    return Bytes(tga->imageData, tga->imageData + n);
}

} // namespace

TEST(TGA, TrueColourSwapsBlueAndRed)
{
    Bytes file = header(2, 2, 1, 32);
    file.insert(file.end(), {1, 2, 3, 4, 5, 6, 7, 8}); // B, G, R, A
    auto tga = load(file);
    ASSERT_EQ(tga->status, TGA_OK);
    EXPECT_EQ(pixels(tga.get()), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));

    // Grey and 16-bit pixels are copied as they are.
    Bytes grey = header(3, 2, 1, 8);
    grey.insert(grey.end(), {9, 10});
    auto g = load(grey);
    ASSERT_EQ(g->status, TGA_OK);
    EXPECT_EQ(pixels(g.get()), (Bytes{9, 10}));
}

TEST(TGA, TopFirstRowsAreReversed)
{
    // Decoded rows run bottom to top, so this file keeps its order while the top-first one below
    // comes out as 3, 2, 1. In both cases flipped ends as 0.
    Bytes bottomFirst = header(3, 1, 3, 8, false);
    bottomFirst.insert(bottomFirst.end(), {1, 2, 3});
    auto a = load(bottomFirst);
    ASSERT_EQ(a->status, TGA_OK);
    EXPECT_EQ(pixels(a.get()), (Bytes{1, 2, 3}));
    EXPECT_EQ(a->flipped, 0);

    Bytes topFirst = header(3, 1, 3, 8, true);
    topFirst.insert(topFirst.end(), {1, 2, 3});
    auto b = load(topFirst);
    ASSERT_EQ(b->status, TGA_OK);
    EXPECT_EQ(pixels(b.get()), (Bytes{3, 2, 1}));
    EXPECT_EQ(b->flipped, 0);
}

TEST(TGA, RunLengthPackets)
{
    // 0x83: a run of four copies; 0x03: four raw pixels.
    Bytes file = header(10, 8, 1, 24);
    file.insert(file.end(), {0x83, 1, 2, 3, 0x03, 10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42});
    auto tga = load(file);
    ASSERT_EQ(tga->status, TGA_OK);
    EXPECT_EQ(pixels(tga.get()),
              (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 12, 11, 10, 22, 21, 20, 32, 31, 30, 42, 41, 40}));
}

TEST(TGA, ImageIdFieldAndColourMapAreSkipped)
{
    Bytes file = header(2, 1, 1, 24, false, 3);
    file.insert(file.end(), {'i', 'd', '!', 7, 8, 9});
    auto tga = load(file);
    ASSERT_EQ(tga->status, TGA_OK);
    EXPECT_EQ(pixels(tga.get()), (Bytes{9, 8, 7}));

    // A true-colour file carrying a colour map of two 24-bit entries.
    Bytes mapped = header(2, 1, 1, 24);
    // Byte 1 announces a colour map, byte 5 is the low byte of its entry count and byte 7 the bits
    // per entry. That makes 2 * 3 = 6 bytes to skip before the pixel 7, 8, 9.
    mapped[1] = 1;
    mapped[5] = 2;
    mapped[7] = 24;
    mapped.insert(mapped.end(), {0, 0, 0, 0, 0, 0, 7, 8, 9});
    auto m = load(mapped);
    ASSERT_EQ(m->status, TGA_OK);
    EXPECT_EQ(pixels(m.get()), (Bytes{9, 8, 7}));
}

TEST(TGA, StatusTable)
{
    Bytes shortRaw = header(2, 2, 2, 24);
    shortRaw.insert(shortRaw.end(), 11, 0); // one byte short of 12
    Bytes cutRun = header(10, 8, 1, 24);
    cutRun.insert(cutRun.end(), {0x83, 1, 2, 3, 0x03, 10, 11, 12}); // raw packet stops after one pixel
    Bytes cutRunHeader = header(10, 8, 1, 24);
    cutRunHeader.insert(cutRunHeader.end(), {0x83, 1, 2, 3}); // no second packet
    Bytes seventeen = header(2, 1, 1, 8);
    seventeen.resize(17);
    // 32767 * 32767 * 4 is about 4.29 billion bytes. Both huge cases expect the status for missing
    // data, not the memory one.
    Bytes hugeRaw = header(2, 32767, 32767, 32);
    Bytes hugeRun = header(10, 32767, 32767, 32);
    // 0xFF is a run of 128 pixels, a tiny part of the size the header claims.
    hugeRun.insert(hugeRun.end(), {0xFF, 1, 2, 3, 4});
    struct Case {
        const char* what;
        Bytes file;
        int status;
    } cases[] = {
        {"17 bytes", seventeen, TGA_ERROR_MEMORY},
        {"colour-mapped", header(1, 1, 1, 8), TGA_ERROR_INDEXED_COLOR},
        {"type 9", header(9, 1, 1, 8), TGA_ERROR_COMPRESSED_FILE},
        {"raw pixels one byte short", shortRaw, TGA_ERROR_READING_FILE},
        {"run-length stream cut in a packet", cutRun, TGA_ERROR_READING_FILE},
        {"run-length stream cut between packets", cutRunHeader, TGA_ERROR_READING_FILE},
        {"negative width", header(2, 0xFFFF, 1, 24), TGA_ERROR_MEMORY},
        {"zero height", header(2, 1, 0, 24), TGA_ERROR_MEMORY},
        {"4-bit pixels", header(2, 1, 1, 4), TGA_ERROR_MEMORY},
        {"huge raw image with no data", hugeRaw, TGA_ERROR_READING_FILE},
        {"huge run-length image with one packet", hugeRun, TGA_ERROR_READING_FILE},
    };
    for (const Case& c : cases) {
        auto tga = load(c.file);
        // A bad file still yields an object that carries the status; only the null buffer below
        // gives a null result.
        ASSERT_NE(tga, nullptr) << c.what;
        EXPECT_EQ(tga->status, c.status) << c.what;
    }
    EXPECT_EQ(tgaLoadBuffer(nullptr, 10), nullptr);
    tgaDestroy(nullptr);
}

TEST(TGA, LoadsFilesThroughTheFileUtilities)
{
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char dir[] = "/tmp/ge-tga-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/map.tga";
    Bytes file = header(3, 2, 1, 8);
    file.insert(file.end(), {5, 6});
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    TGAPtr tga(tgaLoad(path), tgaDestroy);
    ASSERT_NE(tga, nullptr);
    EXPECT_EQ(tga->status, TGA_OK);
    EXPECT_EQ(pixels(tga.get()), (Bytes{5, 6}));
    EXPECT_EQ(tgaLoad(std::string(dir) + "/missing.tga"), nullptr);

    // Read in a load, the pixels count against it: 2.5 KB of runs make 256 KB.
    Bytes runs = header(10, 256, 256, 32);
    // 512 runs of 128 pixels are 65536, exactly 256 * 256.
    for (int i = 0; i < 512; ++i)
        runs.insert(runs.end(), {0xFF, 1, 2, 3, 4});
    f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(runs.data(), 1, runs.size(), f);
    std::fclose(f);
    // A floor below them and no share of the file read.
    auto budget = std::make_shared<LoadBudget>(LoadBudget::Limits{10, 128 << 10, 10, 4, 0});
    {
        // The budget is in force until the closing brace. Within this block the name load hides
        // the helper function.
        LoadBudget::Use load(budget);
        TGAPtr refused(tgaLoad(path), tgaDestroy);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->status, TGA_ERROR_MEMORY);
        EXPECT_EQ(refused->imageData, nullptr);
    }
    EXPECT_TRUE(budget->spent());
    // The same file now loads, so the refusal came from the budget and not from the data.
    TGAPtr outside(tgaLoad(path), tgaDestroy);
    EXPECT_EQ(outside->status, TGA_OK);
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(path.c_str());
    rmdir(dir);
}
