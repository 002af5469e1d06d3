/*
 * Builds small 3D models in memory as byte strings, so that tests can write them to a folder of
 * their own and load them like real files. The geometry is computed as plain numbers first, and
 * the writers for each format then serialise it. For binary files, Bytes collects each section and
 * c3b places the sections behind a table of their offsets. Parts, materials and bones refer to
 * each other by name across sections, so a name changed in one place must change in the others. A
 * texture is stored by file name only, and the caller writes the image itself.
 */
#pragma once
// Models the 3D tests make for themselves: a writer of binary model files, a
// textured cube in each format (binary, JSON, object file with a material
// library), and a skinned two-bone strip with one animation.
#include "engine/platform/Image.h"
#include "tests/support/FuzzSeeds.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace model_fixtures {

// The result ends in a slash, so callers append file names directly. If no folder can be made, the
// shared /tmp/ is returned instead.
inline std::string freshFolder(const std::string& name)
{
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string.
    std::string pattern = "/tmp/ge-3d-" + name + "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made ? std::string(made) + "/" : std::string("/tmp/");
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Leaves the bytes as a seed of a fuzz target when the run asks for seeds.
inline void saveSeed(const std::string& target, const std::string& name, const std::string& bytes)
{
    ge::test::keepAsFuzzSeed(target + "-" + name, bytes);
}

// Makes an image of 4 by 4 opaque pixels, 64 bytes of RGBA. The result is false if either building
// or saving it fails.
inline bool writeSolidPng(const std::string& path, unsigned char r, unsigned char g, unsigned char b)
{
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 4 * 4; ++i)
        pixels.insert(pixels.end(), {r, g, b, 255});
    auto* image = new ge::Image();
    const bool saved = image->initWithRawData(pixels.data(), pixels.size(), 4, 4, 8) && image->saveToFile(path, false);
    // Gives up the reference that came with new, whether or not saving worked.
    image->release();
    return saved;
}

// Little-endian bytes of one section or of a whole file.
class Bytes {
public:
    // The writers return the object itself, so one section can be written as a chain in file
    // order.
    Bytes& u8(std::uint8_t v)
    {
        _bytes.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u32(std::uint32_t v)
    {
        // Shifting puts the lowest byte first on any host: 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& f32(float v)
    {
        std::uint32_t bits;
        // Copies the bit pattern of the float; a cast would convert its value instead.
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // Writes no count, so the caller puts one in front where the format wants it. The same goes
    // for u16s.
    Bytes& floats(const std::vector<float>& values)
    {
        for (float v : values)
            f32(v);
        return *this;
    }
    Bytes& u16s(const std::vector<std::uint16_t>& values)
    {
        for (std::uint16_t v : values) {
            u8(static_cast<std::uint8_t>(v));
            u8(static_cast<std::uint8_t>(v >> 8));
        }
        return *this;
    }
    // The length comes first and no terminating zero follows: "cube" is 4 as a u32, then four
    // letters.
    Bytes& str(const std::string& text)
    {
        u32(static_cast<std::uint32_t>(text.size()));
        _bytes += text;
        return *this;
    }
    Bytes& matrix(const std::vector<float>& m = identity()) { return floats(m); }
    Bytes& raw(const std::string& bytes)
    {
        _bytes += bytes;
        return *this;
    }
    const std::string& bytes() const { return _bytes; }

    static std::vector<float> identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
    // The matrix is stored column by column, so the offset sits in elements 12 to 14.
    static std::vector<float> translation(float x, float y, float z)
    {
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    }

private:
    std::string _bytes;
};

struct Section {
    std::string id;
    std::uint32_t type;
    std::string bytes;
};

// A binary model file: header, reference table, then the sections in order.
inline std::string c3b(std::uint8_t major, std::uint8_t minor, const std::vector<Section>& sections)
{
    // The header takes 10 bytes: four of signature, two of version and four for the section count.
    std::uint32_t offset = 10;
    for (const Section& section : sections)
        offset += 12 + static_cast<std::uint32_t>(section.id.size());
    Bytes file;
    // The explicit length keeps the zero byte, at which the string would otherwise end.
    file.raw(std::string("C3B\0", 4)).u8(major).u8(minor).u32(static_cast<std::uint32_t>(sections.size()));
    for (const Section& section : sections) {
        file.str(section.id).u32(section.type).u32(offset);
        offset += static_cast<std::uint32_t>(section.bytes.size());
    }
    // The order must be that of the table, since the offsets were added up in it.
    for (const Section& section : sections)
        file.raw(section.bytes);
    return file.bytes();
}

// ------------------------------------------------------------ the cube

struct Cube {
    std::vector<float> vertices; // position, normal, texture coordinate
    std::vector<std::uint16_t> indices;
};

// Gives 24 vertices rather than 8, because corners shared by faces need a different normal and
// texture coordinate for each face.
inline Cube cube()
{
    // Each face: normal n and axes u, v with u x v = n, corners counter-clockwise from outside.
    const float faces[6][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},  {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0},
        {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, 0, 1, 0, 1, 0, 0},
    };
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    Cube cube;
    for (int f = 0; f < 6; ++f) {
        const float* n = faces[f];
        const float* u = faces[f] + 3;
        const float* v = faces[f] + 6;
        const auto base = static_cast<std::uint16_t>(f * 4);
        for (const auto& c : corners) {
            // For the first face and corner (-1, -1) this gives 0.5 * (1, -1, -1), that is (0.5,
            // -0.5, -0.5).
            for (int k = 0; k < 3; ++k)
                cube.vertices.push_back(0.5f * (n[k] + c[0] * u[k] + c[1] * v[k]));
            cube.vertices.insert(cube.vertices.end(), {n[0], n[1], n[2], (c[0] + 1) / 2, (c[1] + 1) / 2});
        }
        // Two triangles per face share the diagonal from corner 0 to corner 2: 0 1 2 and 0 2 3,
        // then 4 5 6 and 4 6 7 for the next face. The casts are needed because the sums are ints,
        // which braces will not narrow.
        cube.indices.insert(cube.indices.end(),
                            {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2), base,
                             static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
    }
    return cube;
}

// Appends to b and returns a copy, so further writing has to go through b itself.
inline Bytes attribute(Bytes& b, std::uint32_t size, const char* slot)
{
    return b.u32(size).str("GL_FLOAT").str(slot);
}

// Version 0.6: boxes stored after each part's indices.
inline std::string cubeC3b(const std::string& texture = "cube.png")
{
    const Cube c = cube();
    Bytes meshes;
    meshes.u32(1).u32(3);
    // The attributes must stand in the order of the floats in a vertex: 3 + 3 + 2 = 8.
    attribute(meshes, 3, "VERTEX_ATTRIB_POSITION");
    attribute(meshes, 3, "VERTEX_ATTRIB_NORMAL");
    attribute(meshes, 2, "VERTEX_ATTRIB_TEX_COORD");
    // The count is of floats, not vertices: 24 * 8 = 192.
    meshes.u32(static_cast<std::uint32_t>(c.vertices.size())).floats(c.vertices);
    meshes.u32(1).str("cube_part").u32(static_cast<std::uint32_t>(c.indices.size())).u16s(c.indices);
    meshes.floats({-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f});
    Bytes materials;
    materials.u32(1).str("cube_mat").floats(std::vector<float>(14, 1.0f)).u32(1);
    materials.str("diffuse").str(texture).floats({0, 0, 1, 1}).str("DIFFUSE").str("CLAMP").str("CLAMP");
    Bytes nodes;
    // The numbers after the material name are counts; the first zero means no bones, so the part
    // is unskinned, and the last means no child nodes.
    nodes.u32(1).str("cube").u8(0).matrix().u32(1).str("cube_part").str("cube_mat").u32(0).u32(0).u32(0);
    return c3b(0, 6,
               {{"meshes", 34, meshes.bytes()}, {"materials", 16, materials.bytes()}, {"nodes", 2, nodes.bytes()}});
}

inline std::string join(const std::vector<float>& values)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out << (i ? "," : "") << values[i];
    return out.str();
}

inline std::string cubeC3t(const std::string& texture = "cube.png")
{
    const Cube c = cube();
    // join takes floats, and small whole numbers print without a decimal point, so the indices
    // still read as integers in the JSON.
    std::vector<float> indices(c.indices.begin(), c.indices.end());
    return R"({"version":"0.5","meshes":[{"attributes":[
        {"size":3,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_POSITION"},
        {"size":3,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_NORMAL"},
        {"size":2,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_TEX_COORD"}],
        "vertices":[)" +
           join(c.vertices) + R"(],"parts":[{"id":"cube_part","indices":[)" + join(indices) +
           R"(]}]}],
        "materials":[{"id":"cube_mat","textures":[{"filename":")" +
           texture +
           R"(","type":"DIFFUSE","wrapModeU":"CLAMP","wrapModeV":"REPEAT"}]}],
        "nodes":[{"id":"cube","transform":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],
                  "parts":[{"meshpartid":"cube_part","materialid":"cube_mat"}]}],
        "animations":[]})";
}

// The cube as an object file; the faces use the material library's "red".
inline std::string cubeObj()
{
    const Cube c = cube();
    std::ostringstream out;
    // The library is looked up by this name, so the text from cubeMtl has to be saved as cube.mtl
    // beside the object file.
    out << "mtllib cube.mtl\no cube\n";
    for (std::size_t v = 0; v < c.vertices.size(); v += 8)
        out << "v " << c.vertices[v] << ' ' << c.vertices[v + 1] << ' ' << c.vertices[v + 2] << "\nvn "
            << c.vertices[v + 3] << ' ' << c.vertices[v + 4] << ' ' << c.vertices[v + 5] << "\nvt " << c.vertices[v + 6]
            << ' ' << c.vertices[v + 7] << '\n';
    out << "usemtl red\n";
    for (std::size_t i = 0; i < c.indices.size(); i += 3) {
        out << 'f';
        for (int k = 0; k < 3; ++k) {
            // Object files count from 1, and each vertex wrote one line of each kind, so the same
            // number serves three times: the first face is "f 1/1/1 2/2/2 3/3/3".
            const int at = c.indices[i + k] + 1;
            out << ' ' << at << '/' << at << '/' << at;
        }
        out << '\n';
    }
    return out.str();
}

inline std::string cubeMtl(const std::string& texture = "cube.png")
{
    // The name must match the usemtl line of the object file.
    return "newmtl red\nKd 1 0 0\nmap_Kd " + texture + "\n";
}

// ------------------------------------------------------------ skinned chains

// A vertical strip one unit wide over a chain of bones one unit apart: the
// first bone at the origin, each next one a unit above its parent. Rows 0
// and 1 of the strip follow the first bone, row r + 1 bone r. The animation
// "bend" turns every bone but the first a quarter turn about z over one
// second.
inline std::string chainC3b(const std::vector<std::string>& bones, const std::string& texture = "strip.png")
{
    // At least one bone is required: the count is a divisor below, and bones[0] is read without a
    // check.
    const auto count = static_cast<int>(bones.size());
    std::vector<float> vertices;
    for (int row = 0; row <= count; ++row) {
        const auto bone = static_cast<float>(row > 0 ? row - 1 : 0);
        // Each vertex has 13 floats: position, texture coordinate, four weights and four bone
        // indices. The full weight lies on the first index, so each vertex follows a single bone.
        for (float x : {-0.5f, 0.5f})
            vertices.insert(vertices.end(), {x, static_cast<float>(row), 0, x + 0.5f, static_cast<float>(row) / count,
                                             1, 0, 0, 0, bone, 0, 0, 0});
    }
    std::vector<std::uint16_t> indices;
    for (int row = 0; row < count; ++row) {
        const auto a = static_cast<std::uint16_t>(row * 2);
        // Each row has two vertices, so the first square uses 0 1 3 and 0 3 2.
        indices.insert(indices.end(), {a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 3), a,
                                       static_cast<std::uint16_t>(a + 3), static_cast<std::uint16_t>(a + 2)});
    }
    Bytes meshes;
    meshes.u32(1).u32(4);
    attribute(meshes, 3, "VERTEX_ATTRIB_POSITION");
    attribute(meshes, 2, "VERTEX_ATTRIB_TEX_COORD");
    attribute(meshes, 4, "VERTEX_ATTRIB_BLEND_WEIGHT");
    attribute(meshes, 4, "VERTEX_ATTRIB_BLEND_INDEX");
    meshes.u32(static_cast<std::uint32_t>(vertices.size())).floats(vertices);
    meshes.u32(1).str("strip_part").u32(static_cast<std::uint32_t>(indices.size())).u16s(indices);
    meshes.floats({-0.5f, 0, 0, 0.5f, static_cast<float>(count), 0});
    Bytes materials;
    materials.u32(1).str("strip_mat").floats(std::vector<float>(14, 1.0f)).u32(1);
    materials.str("diffuse").str(texture).floats({0, 0, 1, 1}).str("DIFFUSE").str("CLAMP").str("CLAMP");
    Bytes nodes;
    // There are two top-level nodes, the head of the skeleton and the strip. The other bones nest
    // inside the first through their child counts.
    nodes.u32(2);
    // The skeleton: each bone the only child of the one before.
    for (int b = 0; b < count; ++b)
        nodes.str(bones[b])
            .u8(b == 0 ? 1 : 0)
            .matrix(Bytes::translation(0, b == 0 ? 0.0f : 1.0f, 0))
            .u32(0)
            .u32(b + 1 < count ? 1 : 0);
    // The skinned part.
    nodes.str("strip").u8(0).matrix().u32(1).str("strip_part").str("strip_mat").u32(static_cast<std::uint32_t>(count));
    // Each matrix undoes its bone's rest position: bone b stands at height b, so it moves down by
    // b. In the rest pose the two cancel and the strip keeps its shape.
    for (int b = 0; b < count; ++b)
        nodes.str(bones[b]).matrix(Bytes::translation(0, -static_cast<float>(b), 0));
    nodes.u32(0).u32(0);
    Bytes animation;
    animation.str("bend").f32(1.0f).u32(static_cast<std::uint32_t>(count));
    // The first bone has a single key at time 0 without rotation, so it stays still. The flag byte
    // is followed by four floats of rotation and three of translation.
    animation.str(bones[0]).u32(1).f32(0).u8(0b101).floats({0, 0, 0, 1}).floats({0, 0, 0});
    // A quarter turn about z is the quaternion (0, 0, sin 45°, cos 45°), and both values are the
    // square root of 0.5.
    const float half = std::sqrt(0.5f);
    for (int b = 1; b < count; ++b) {
        animation.str(bones[b]).u32(2);
        // The keys repeat the offset of one unit from the parent that the skeleton uses, so the
        // bone turns in place without sliding.
        animation.f32(0).u8(0b101).floats({0, 0, 0, 1}).floats({0, 1, 0});
        animation.f32(1).u8(0b101).floats({0, 0, half, half}).floats({0, 1, 0});
    }
    return c3b(0, 7,
               {{"meshes", 34, meshes.bytes()},
                {"materials", 16, materials.bytes()},
                {"nodes", 2, nodes.bytes()},
                {"bendanimation", 3, animation.bytes()}});
}

// Two bones, "root" and "tip": the upper edge swings from (0, 2) to (-1, 1).
inline std::string stripC3b()
{
    // The tip turns about (0, 1), so the upper corners (-0.5, 2) and (0.5, 2) end at (-1, 0.5) and
    // (-1, 1.5).
    return chainC3b({"root", "tip"});
}

} // namespace model_fixtures
