#pragma once
// Files for the 3D loads' limits, made by the tests and benchmarks that use
// them: packed pictures (a few KB that decode to many MB), photographs
// (noise, which no encoder squeezes away), noisy height maps, and a cube
// whose six faces each take a material of their own.
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/engine/platform/ImageFixtures.h"
#include "tests/engine/text/TextTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace load3d_fixtures {

// A PNG of side x side pixels whose rows are all `row` (RGBA, or grey when
// the row holds one byte a pixel).
inline std::string repeatedRowPng(int side, const imagefixtures::Bytes& row)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        [](png_structp) {});
    const bool grey = row.size() == std::size_t(side);
    png_set_IHDR(png, info, side, side, 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < side; ++y)
        png_write_row(png, const_cast<png_bytep>(row.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A solid RGBA picture of side² pixels, gzipped: 2 KB that decode to 256 MB at 8192².
inline std::string packedPicture(int side)
{
    const imagefixtures::Bytes row(std::size_t(side) * 4, 0x80);
    return ge::test::deflated(repeatedRowPng(side, row), 31);
}

// The same for a grey height map.
inline std::string packedHeightMap(int side)
{
    return ge::test::deflated(repeatedRowPng(side, imagefixtures::Bytes(std::size_t(side), 0x40)), 31);
}

// Reproducible noise.
inline imagefixtures::Bytes noise(std::size_t count, std::uint32_t seed)
{
    imagefixtures::Bytes bytes(count);
    std::uint32_t x = seed * 2654435761u + 1;
    for (unsigned char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

// A photograph as a game ships one: an RGB JPEG of side² pixels whose detail
// does not compress away.
inline std::string photograph(int side, std::uint32_t seed)
{
    const imagefixtures::Bytes jpeg =
        imagefixtures::makeJpeg(side, side, 3, noise(std::size_t(side) * side * 3, seed), 90);
    return std::string(jpeg.begin(), jpeg.end());
}

// A grey height map of side² pixels, a ramp with noise on it.
inline std::string noisyHeightMap(int side, std::uint32_t seed)
{
    imagefixtures::Bytes rows = noise(std::size_t(side) * side, seed);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<unsigned char>((i % side) * 192 / side + rows[i] / 4);
    const imagefixtures::Bytes png = imagefixtures::makePng(side, side, PNG_COLOR_TYPE_GRAY, 8, rows);
    return std::string(png.begin(), png.end());
}

// A JSON model of the unit cube whose face f has a material naming textures[f]
// (six of them), and whose vertices are repeated `copies` times (48 floats
// a face more for each).
inline std::string cubeOfMaterials(const std::vector<std::string>& textures, int copies = 1)
{
    const model_fixtures::Cube c = model_fixtures::cube();
    std::vector<float> vertices;
    for (int i = 0; i < copies; ++i)
        vertices.insert(vertices.end(), c.vertices.begin(), c.vertices.end());
    std::string parts, materials, nodeParts;
    for (std::size_t f = 0; f < textures.size(); ++f) {
        const std::string n = std::to_string(f);
        const std::vector<float> face(c.indices.begin() + 6 * (f % 6), c.indices.begin() + 6 * (f % 6) + 6);
        parts +=
            (f ? "," : "") + std::string(R"({"id":"p)") + n + R"(","indices":[)" + model_fixtures::join(face) + "]}";
        materials += (f ? "," : "") + std::string(R"({"id":"m)") + n + R"(","textures":[{"filename":")" + textures[f] +
                     R"(","type":"DIFFUSE","wrapModeU":"CLAMP","wrapModeV":"CLAMP"}]})";
        nodeParts += (f ? "," : "") + std::string(R"({"meshpartid":"p)") + n + R"(","materialid":"m)" + n + "\"}";
    }
    return R"({"version":"0.5","meshes":[{"attributes":[
        {"size":3,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_POSITION"},
        {"size":3,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_NORMAL"},
        {"size":2,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_TEX_COORD"}],
        "vertices":[)" +
           model_fixtures::join(vertices) + R"(],"parts":[)" + parts + R"(]}],"materials":[)" + materials +
           R"(],"nodes":[{"id":"cube","transform":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"parts":[)" + nodeParts +
           R"(]}],"animations":[]})";
}

} // namespace load3d_fixtures
