// The model loaders on files the tests write: the same cube read from every
// format, the layouts of older versions, and damaged files, which must fail
// with a log line and never read or allocate past what the file holds.
#include "engine/3d/Bundle3D.h"
#include "engine/3d/BundleReader.h"
#include "engine/foundation/Director.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Growth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>

using namespace ge;
using namespace model_fixtures;

namespace {

// What one load produced, kept apart from the bundle that read it. The flags start false, so a
// step that was not reached reads as failed.
struct Loaded {
    bool opened = false;
    bool meshes = false;
    bool materials = false;
    MeshDatas meshdatas;
    MaterialDatas materialdatas;
    NodeDatas nodedatas;
};

// Runs a whole load in the order the bundle needs: open first, then the sections. Nodes are read
// even when meshes or materials failed, and their result is not kept, so tests look at the node
// data itself. The bundle is destroyed before the data is returned, so the data has to stand
// without it.
std::unique_ptr<Loaded> loadBundle(const std::string& path)
{
    auto loaded = std::make_unique<Loaded>();
    Bundle3D* bundle = Bundle3D::createBundle();
    loaded->opened = bundle->load(path);
    if (loaded->opened) {
        loaded->meshes = bundle->loadMeshes(loaded->meshdatas);
        loaded->materials = bundle->loadMaterials(loaded->materialdatas);
        bundle->loadNodes(loaded->nodedatas);
    }
    Bundle3D::destroyBundle(bundle);
    return loaded;
}

// Gives each test a folder of its own to write models into. File names are appended to dir
// directly, so dir must end in a separator.
class BundleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director::getInstance();
        dir = freshFolder("bundle");
    }

    // Returns the full path, so a call can stand where a loader expects a file name. A name may
    // contain a subfolder, but the test has to create that folder first.
    std::string write(const std::string& name, const std::string& bytes)
    {
        writeFile(dir + name, bytes);
        return dir + name;
    }

    std::string dir;
};

} // namespace

TEST(BundleReaderTest, PartialElementsAndOversizedStrings)
{
    const char bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    BundleReader reader;
    reader.init(bytes, sizeof bytes);
    std::int32_t first = 0;
    // The result counts elements, not bytes: one element of 4 bytes gives 1 and leaves 5 of the 9
    // bytes.
    ASSERT_EQ(reader.read(&first, 4, 1), 1);
    // Two elements of 4 with 5 bytes left: both counted, the position at the end.
    char out[8] = {};
    EXPECT_EQ(reader.read(out, 4, 2), 2);
    EXPECT_EQ(out[4], 9);
    EXPECT_EQ(reader.tell(), 9);
    EXPECT_EQ(reader.read(out, 1, 1), 0);

    // A string longer than what is left reads as empty, just after its count.
    Bytes text;
    // The count claims 100 characters while only 10 follow. The position must stop at 4, after the
    // count, rather than run to the claimed end.
    text.u32(100).raw("0123456789");
    reader.init(text.bytes().data(), static_cast<std::int64_t>(text.bytes().size()));
    EXPECT_EQ(reader.readString(), "");
    EXPECT_EQ(reader.tell(), 4);
    // A value cut by the end is a failed read, not a half-filled one.
    std::uint32_t value = 0;
    reader.init(text.bytes().data(), 2);
    EXPECT_FALSE(reader.read(&value));
}

TEST(ModelRecordsTest, BoneNumberingStridesAndBoxes)
{
    SkinData skin;
    // Skin bones are numbered first and without repeats: a is 0 and b is 1. Node bones follow in
    // their own list from 2 on, so c is 2 and d is 4. The a between them takes up number 3, yet
    // looking up a finds the skin bone first.
    for (const char* name : {"a", "b", "a"})
        skin.addSkinBoneName(name);
    for (const char* name : {"c", "a", "d"})
        skin.addNodeBoneName(name);
    EXPECT_EQ(skin.skinBoneNames.size(), 2u);
    EXPECT_EQ(skin.getBoneNameIndex("a"), 0); // a skin bone even though also a node bone
    EXPECT_EQ(skin.getBoneNameIndex("d"), 4);
    EXPECT_EQ(skin.getBoneNameIndex("e"), -1);

    MeshData mesh;
    // Each attribute takes its size times 4 bytes, so 3 + 3 + 2 floats make a stride of 32.
    for (auto [size, slot] : {std::pair{3, 0}, {3, 6}, {2, 2}})
        mesh.attributes.push_back({size, 0x1406, slot, size * 4});
    EXPECT_EQ(mesh.getVertexStride(), 32);

    // Stride 20 bytes: index 2 starts at float 10. An index past the array is left out.
    std::vector<float> vertices(15, 0.0f);
    vertices[0] = 1;
    vertices[10] = -3;
    vertices[12] = 7;
    // Fifteen floats at 5 per vertex make three vertices. Index 0 gives x = 1; index 2 gives x =
    // -3 and z = 7; index 9 would start at float 45 and is skipped.
    const AABB box = Bundle3D::computeAABB(vertices, 20, {0, 2, 9});
    EXPECT_FLOAT_EQ(box._min.x, -3);
    EXPECT_FLOAT_EQ(box._max.x, 1);
    EXPECT_FLOAT_EQ(box._max.z, 7);
    // Without indices nothing is merged, so the box keeps the inside-out values of an empty one.
    const AABB empty = Bundle3D::computeAABB(vertices, 20, {});
    EXPECT_FLOAT_EQ(empty._min.x, 99999);

    ModelData part;
    part.meshPartId = "p";
    part.bones = {"a"};
    // A reset clears the bones but keeps the part id.
    part.reset();
    EXPECT_EQ(part.meshPartId, "p");
    EXPECT_TRUE(part.bones.empty());
}

TEST_F(BundleLoaderTest, TheCubeReadsAlikeFromEveryFormat)
{
    saveSeed("c3b_model", "cube", cubeC3b());
    saveSeed("c3t_model", "cube", cubeC3t());
    saveSeed("obj_model", "cube", cubeObj());
    // The object file loaded at the end of this test looks for its library and texture on disk,
    // and a missing texture would leave the file name empty. Both must therefore exist before that
    // load.
    write("cube.mtl", cubeMtl());
    write("cube.png", "the model's texture; only its name is read here");
    // The upper-case name checks that the format is chosen by the file ending whatever its case.
    const std::string paths[] = {write("cube.c3b", cubeC3b()), write("CUBE.C3T", cubeC3t())};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        auto loaded = loadBundle(path);
        ASSERT_TRUE(loaded->opened && loaded->meshes && loaded->materials);
        ASSERT_EQ(loaded->meshdatas.meshes.size(), 1u);
        const MeshData& mesh = *loaded->meshdatas.meshes[0];
        // Eight floats per vertex make 32 bytes. The cube has four vertices for each of its six
        // faces, 24 in all, and two triangles per face give 36 indices.
        EXPECT_EQ(mesh.getVertexStride(), 32);
        EXPECT_EQ(mesh.getVertexCount(), 24u);
        ASSERT_EQ(mesh.partIndices.size(), 1u);
        EXPECT_EQ(mesh.partIndices[0].size(), 36u);
        EXPECT_EQ(mesh.partIds[0], "cube_part");
        EXPECT_FLOAT_EQ(mesh.partAABBs[0]._min.y, -0.5f);
        EXPECT_FLOAT_EQ(mesh.partAABBs[0]._max.z, 0.5f);
        ASSERT_EQ(loaded->materialdatas.materials.size(), 1u);
        const TextureData& texture = loaded->materialdatas.materials[0].textures.at(0);
        // The model stores only a bare name; the loader puts the model's own folder in front of
        // it.
        EXPECT_EQ(texture.filename, dir + "cube.png");
        EXPECT_EQ(texture.type, TextureData::DIFFUSE);
        EXPECT_EQ(texture.wrapS, 0x812Fu);
        ASSERT_EQ(loaded->nodedatas.nodes.size(), 1u);
        EXPECT_EQ(loaded->nodedatas.nodes[0]->id, "cube");
        EXPECT_EQ(loaded->nodedatas.nodes[0]->parts.at(0)->materialId, "cube_mat");
    }
    MeshDatas meshes;
    MaterialDatas materials;
    NodeDatas nodes;
    ASSERT_TRUE(Bundle3D::loadObj(meshes, materials, nodes, write("cube.obj", cubeObj())));
    ASSERT_EQ(meshes.meshes.size(), 1u);
    EXPECT_EQ(meshes.meshes[0]->getVertexStride(), 32);
    EXPECT_EQ(meshes.meshes[0]->getVertexCount(), 24u);
    EXPECT_EQ(meshes.meshes[0]->partIndices.at(0).size(), 36u);
    EXPECT_EQ(materials.materials.at(0).textures.at(0).filename, dir + "cube.png");
    // Object files identify a material by its position in the library, written as text, where the
    // other formats keep its name.
    EXPECT_EQ(nodes.nodes.at(0)->parts.at(0)->materialId, "0");
    // The list holds one point per index, so 12 triangles give 36 entries whichever format the
    // file has. A name with neither known ending gives an empty list.
    EXPECT_EQ(Bundle3D::getTrianglesList(dir + "cube.obj").size(), 36u);
    EXPECT_EQ(Bundle3D::getTrianglesList(dir + "cube.c3b").size(), 36u);
    EXPECT_TRUE(Bundle3D::getTrianglesList("x.c3").empty());
}

TEST_F(BundleLoaderTest, ObjectFilePartsGroupByMaterial)
{
    write("two.mtl", "newmtl a\nKd 1 1 1\nnewmtl b\nKd 1 1 1\nmap_Kd b.png\n");
    write("b.png", "the material's texture; only its name is read here");
    // Material b is used before a within the first object, and again in the second. That separates
    // the order of use from the order in the library and shows whether parts are kept apart by
    // object.
    const std::string obj = "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                            "o first\nusemtl b\nf 1 2 3\nusemtl a\nf 2 4 3\n"
                            "o second\nusemtl b\nf 1 2 4\n"
                            "o third\nusemtl none\nf 1 2 3\n";
    saveSeed("obj_model", "materials", obj);
    MeshDatas meshes;
    MaterialDatas materials;
    NodeDatas nodes;
    ASSERT_TRUE(Bundle3D::loadObj(meshes, materials, nodes, write("two.obj", obj)));
    ASSERT_EQ(nodes.nodes.size(), 3u);
    const auto partsOf = [&](std::size_t n) {
        std::vector<std::pair<std::string, std::string>> parts;
        for (const ModelData* part : nodes.nodes[n]->parts)
            parts.emplace_back(part->meshPartId, part->materialId);
        return parts;
    };
    using Parts = std::vector<std::pair<std::string, std::string>>;
    // Parts within an object follow the library's order, so a (0) comes before b (1) although b's
    // face was read first. Part ids keep counting across objects: 0 and 1, then 2, then 3. A
    // material the library lacks gives an empty id.
    EXPECT_EQ(partsOf(0), (Parts{{"0", "0"}, {"1", "1"}}));
    EXPECT_EQ(partsOf(1), (Parts{{"2", "1"}}));
    EXPECT_EQ(partsOf(2), (Parts{{"3", ""}}));
    EXPECT_EQ(materials.materials.at(1).textures.at(0).filename, dir + "b.png");
    // A material without a texture still has an entry for one, with an empty file name.
    EXPECT_EQ(materials.materials.at(0).textures.at(0).filename, "");
    // Only positions: one attribute, vertices of three floats.
    EXPECT_EQ(meshes.meshes.at(0)->getVertexStride(), 12);
}

// A material library or texture the model names but that is not there is
// said once in one line naming the model and the file; the model loads, the
// part drawn with the default material or black, without the texture. A
// material the faces use that has a colour and no texture is said too, as
// only textures are read. The reader's other warnings are said too.
TEST_F(BundleLoaderTest, ObjectFilesSayWhichLibraryOrTextureIsMissing)
{
    write("gone-texture.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd skin.png\n");
    write("odd.mtl", "newmtl a\nKd 1 1 1\n");
    // The unused material has a colour and no texture as well, but no face refers to it, so the
    // expected log mentions only skin.
    write("tinted.mtl", "newmtl unused\nKd 0 1 0\nnewmtl skin\nKd 0.8 0.1 0.1\n");
    write("black.mtl", "newmtl skin\nKd 0 0 0\n");
    // The material is named twice, so a warning given for each use would appear twice in the log.
    const std::string faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\nusemtl skin\nf 1 3 2\n";
    struct Case {
        const char* model;
        std::string obj;
        std::string line;
    };
    const Case cases[] = {
        {"no-library.obj", "mtllib player.mtl\n" + faces,
         "Bundle3D: " + dir + "no-library.obj: material library " + dir +
             "player.mtl not found; drawn with the default material"},
        {"no-texture.obj", "mtllib gone-texture.mtl\n" + faces,
         "Bundle3D: " + dir + "no-texture.obj: texture " + dir +
             "skin.png of material 'skin' not found; its faces are drawn black, as without a texture"},
        {"tinted.obj", "mtllib tinted.mtl\n" + faces,
         "Bundle3D: " + dir +
             "tinted.obj: material 'skin' has a colour (Kd 0.8 0.1 0.1) and no texture; only textures are read, so "
             "its faces are drawn black (give it a map_Kd texture of that colour)"},
        {"black.obj", "mtllib black.mtl\n" + faces, ""}, // black as asked: nothing to say
        {"unknown-material.obj", "mtllib odd.mtl\n" + faces,
         "Bundle3D: " + dir + "unknown-material.obj: material [ 'skin' ] not found in .mtl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const std::string path = write(c.model, c.obj);
        LogCapture log;
        // The model is loaded twice under one log capture. One expected line therefore means that
        // neither a second use nor a second load repeats the warning.
        for (int i = 0; i < 2; ++i) {
            MeshDatas meshes;
            MaterialDatas materials;
            NodeDatas nodes;
            EXPECT_TRUE(Bundle3D::loadObj(meshes, materials, nodes, path));
            for (const MaterialData& material : materials.materials)
                EXPECT_EQ(material.textures.at(0).filename, "");
        }
        // The whole log is compared, so an extra line fails the case just as a missing one does.
        EXPECT_EQ(log.lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

TEST_F(BundleLoaderTest, VersionsChooseTheLayout)
{
    // Version "0.5": part boxes computed from the indices; "0.10" is the newest layout.
    const Cube c = cube();
    // Builds one mesh with two vertices, (0, 0, 0) and (2, 3, 4), and one part using both. The
    // optional stored box reaches to 9, further than the vertices do, so the part's max y tells
    // where the box came from: 3 if computed, 9 if read.
    const auto mesh = [&](bool storedBox) {
        Bytes b;
        b.u32(1).u32(1);
        attribute(b, 3, "VERTEX_ATTRIB_POSITION");
        b.u32(6).floats({0, 0, 0, 2, 3, 4}).u32(1).str("p").u32(2).u16s({0, 1});
        if (storedBox)
            b.floats({-1, -1, -1, 9, 9, 9});
        return b.bytes();
    };
    auto computed = loadBundle(write("a.c3b", c3b(0, 5, {{"m", 34, mesh(false)}})));
    ASSERT_TRUE(computed->meshes);
    EXPECT_FLOAT_EQ(computed->meshdatas.meshes[0]->partAABBs[0]._max.y, 3);
    // The minor version has to be compared as a whole number. Read as a decimal, 0.10 would equal
    // 0.1 and select the oldest layout instead of the newest.
    auto stored = loadBundle(write("b.c3b", c3b(0, 10, {{"m", 34, mesh(true)}})));
    ASSERT_TRUE(stored->meshes);
    EXPECT_FLOAT_EQ(stored->meshdatas.meshes[0]->partAABBs[0]._max.y, 9);

    // Version "0.1": one mesh with usage codes; no skin gives one part-less-id node.
    Bytes old;
    // Two attributes come as pairs of usage code and size, (0, 3) and (3, 3), followed by one
    // vertex of 6 floats and one index. The usage code is translated on loading: code 3 must come
    // out as attribute 6.
    old.u32(2).u32(0).u32(3).u32(3).u32(3).u32(6).floats({0, 0, 0, 0, 0, 1}).u32(1).u16s({0});
    auto oldest = loadBundle(write("c.c3b", c3b(0, 1, {{"m", 34, old.bytes()}})));
    ASSERT_TRUE(oldest->meshes);
    EXPECT_EQ(oldest->meshdatas.meshes[0]->attributes[1].attribute, 6);
    ASSERT_EQ(oldest->nodedatas.nodes.size(), 1u);
    EXPECT_EQ(oldest->nodedatas.nodes[0]->parts.at(0)->meshPartId, "");

    // JSON: an array version reads as the old layout; a stored box needs the mesh's "aabb".
    auto oldJson = loadBundle(write("d.c3t", R"({"version":[0,1],"mesh":[{"attributes":[
        {"size":3,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_POSITION"}],
        "body":[{"vertexsize":6,"vertices":[0,0,0,1,1,1,5,5,5],"indexnum":2,"indices":[0,1]}]}]})"));
    ASSERT_TRUE(oldJson->meshes);
    // The declared vertexsize of 6 wins over the 9 floats in the array, so the last three are
    // dropped.
    EXPECT_EQ(oldJson->meshdatas.meshes[0]->vertices.size(), 6u);
    auto noMeshBox = loadBundle(write("e.c3t", R"({"version":"0.5","meshes":[{"attributes":[
        {"size":3,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_POSITION"}],"vertices":[0,0,0,1,2,3],
        "parts":[{"id":"p","indices":[0,1],"aabb":[-5,-5,-5,5,5,5]}]}]})"));
    ASSERT_TRUE(noMeshBox->meshes);
    // The part's own box would give 5. The mesh has no box of its own, so the part's is ignored
    // and computed from its vertices, which gives 2.
    EXPECT_FLOAT_EQ(noMeshBox->meshdatas.meshes[0]->partAABBs[0]._max.y, 2);
}

TEST_F(BundleLoaderTest, OldBinaryMaterialsAreBareDiffusePaths)
{
    // 0.1 holds one path and fails without it; 0.2 counts its paths and
    // stops early at an empty one.
    struct Case {
        const char* name;
        std::uint8_t minor;
        std::string section;
        bool loads;
        std::vector<std::string> files;
    };
    // A string length of 0 stands for an empty path. In the first case b.png is left unread,
    // because 0.1 takes a single path. In the early end the count promises three, but the empty
    // second entry stops the reading before c.png.
    const std::vector<Case> cases = {
        {"0.1 one path", 1, Bytes().str("a.png").str("b.png").bytes(), true, {"a.png"}},
        {"0.1 no path", 1, Bytes().u32(0).bytes(), false, {}},
        {"0.2 counted", 2, Bytes().u32(2).str("a.png").str("b.png").bytes(), true, {"a.png", "b.png"}},
        {"0.2 ends early", 2, Bytes().u32(3).str("a.png").u32(0).str("c.png").bytes(), true, {"a.png"}},
        {"0.2 none", 2, Bytes().u32(0).bytes(), true, {}},
    };
    for (const Case& c : cases) {
        // The case's position in the list names its file, so every case is loaded from a path of
        // its own.
        auto loaded =
            loadBundle(write(std::to_string(&c - cases.data()) + ".c3b", c3b(0, c.minor, {{"m", 16, c.section}})));
        ASSERT_TRUE(loaded->opened) << c.name;
        EXPECT_EQ(loaded->materials, c.loads) << c.name;
        std::vector<std::string> files;
        for (const MaterialData& material : loaded->materialdatas.materials) {
            ASSERT_EQ(material.textures.size(), 1u) << c.name;
            EXPECT_EQ(material.textures[0].type, TextureData::DIFFUSE) << c.name;
            files.push_back(material.textures[0].filename);
        }
        std::vector<std::string> expected;
        // The listed textures are never written to disk, so binary models must report a joined
        // path without checking that the file exists.
        for (const std::string& file : c.files)
            expected.push_back(dir + file);
        EXPECT_EQ(files, expected) << c.name;
    }
}

TEST_F(BundleLoaderTest, SkinAndAnimationOfTheStrip)
{
    saveSeed("c3b_model", "strip", stripC3b());
    const std::string path = write("strip.c3b", stripC3b());
    auto loaded = loadBundle(path);
    ASSERT_TRUE(loaded->meshes);
    // Only the root stands in the skeleton list; the tip is reached as its child.
    ASSERT_EQ(loaded->nodedatas.skeleton.size(), 1u);
    EXPECT_EQ(loaded->nodedatas.skeleton[0]->id, "root");
    EXPECT_EQ(loaded->nodedatas.skeleton[0]->children.at(0)->id, "tip");
    EXPECT_EQ(loaded->nodedatas.nodes.at(0)->parts.at(0)->bones, (std::vector<std::string>{"root", "tip"}));

    // The bundle is held open here because animations are asked for by name after loading, which
    // loadBundle does not do.
    Bundle3D* bundle = Bundle3D::createBundle();
    ASSERT_TRUE(bundle->load(path));
    Animation3DData animation;
    EXPECT_TRUE(bundle->loadAnimationData("bend", &animation));
    EXPECT_FLOAT_EQ(animation.totalTime, 1.0f);
    EXPECT_EQ(animation.rotationKeys["tip"].size(), 2u);
    EXPECT_EQ(animation.translationKeys["tip"].size(), 2u);
    EXPECT_TRUE(animation.scaleKeys.empty()); // flags 0b101: no scale
    EXPECT_TRUE(bundle->loadAnimationData("", &animation));
    // The section id is the name followed by "animation": another name finds none.
    EXPECT_FALSE(bundle->loadAnimationData("walk", &animation));
    // The data still held the keys of the earlier load. A failed search must clear them, or a
    // caller could play the wrong animation.
    EXPECT_TRUE(animation.rotationKeys.empty());
    Bundle3D::destroyBundle(bundle);
}

TEST_F(BundleLoaderTest, DamagedBinaryFilesFailWithALogLine)
{
    const Cube c = cube();
    // Builds a mesh that is sound with the arguments 6, 2, 1 and 3, so each case can damage a
    // single number and leave the rest intact.
    const auto meshWith = [&](std::uint32_t vertexFloats, std::uint32_t indexCount, std::uint16_t index,
                              std::uint32_t size = 3) {
        Bytes b;
        b.u32(1).u32(1);
        attribute(b, size, "VERTEX_ATTRIB_POSITION");
        b.u32(vertexFloats).floats({0, 0, 0, 1, 1, 1}).u32(1).str("p").u32(indexCount).u16s({0, index});
        b.floats({0, 0, 0, 1, 1, 1});
        return c3b(0, 6, {{"m", 34, b.bytes()}});
    };
    Bytes hugeNodes;
    // The count promises over four billion nodes while the section holds little more than one
    // name. Reserving memory from the count alone would ask for far more than the file could fill.
    hugeNodes.u32(0xFFFFFFFFu).str("n");
    // Each of the 400 nodes has no parts and announces one child, so every node sits one level
    // below the one before it.
    std::string deep = Bytes().u32(1).bytes();
    for (int i = 0; i < 400; ++i)
        deep += Bytes().str("n").u8(0).matrix().u32(0).u32(1).bytes();
    Bytes hugeMaterials;
    hugeMaterials.u32(0xFFFFFFFFu).str("m").floats(std::vector<float>(14, 0)).u32(0);
    Bytes hugeAttribs;
    hugeAttribs.u32(1).u32(0x7FFFFFFFu);

    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
        bool meshes;
        const char* logged;
    };
    // Damage in the header or the reference table keeps the file from opening; damage inside a
    // section lets it open but fails the meshes. 0x40000000 floats of 4 bytes are 2^32 bytes,
    // which wraps to 0 in 32-bit arithmetic and would slip past a careless size check. Files with
    // no mesh section also count as failed meshes. The explicit string lengths are needed because
    // the headers contain zero bytes.
    const Case cases[] = {
        {"magic", std::string("C3B\1\0\6", 6) + Bytes().u32(0).bytes(), false, false, "not a binary model"},
        {"short header", std::string("C3B\0\0", 5), false, false, "no version"},
        {"empty reference id", Bytes().raw(std::string("C3B\0\0\6", 6)).u32(1).str("").u32(34).u32(10).bytes(), false,
         false, "damaged reference"},
        {"reference count", Bytes().raw(std::string("C3B\0\0\6", 6)).u32(0x10000000u).bytes(), false, false,
         "more references than bytes"},
        {"vertex count past the end", meshWith(0x40000000u, 2, 1), true, false, nullptr},
        {"index count past the end", meshWith(6, 0x7FFFFFFFu, 1), true, false, nullptr},
        {"index past the vertices", meshWith(6, 2, 7), true, false, "past the 2 vertices"},
        {"attribute size", meshWith(6, 2, 1, 0x40000000u), true, false, "components"},
        {"attribute count", c3b(0, 6, {{"m", 34, hugeAttribs.bytes()}}), true, false, nullptr},
        {"node count", c3b(0, 6, {{"m", 34, meshWith(6, 2, 1).substr(0)}, {"n", 2, hugeNodes.bytes()}}), true, false,
         "nodes in"},
        {"nesting", c3b(0, 6, {{"n", 2, deep}}), true, false, "nested deeper"},
        {"material count", c3b(0, 6, {{"t", 16, hugeMaterials.bytes()}}), true, false, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        saveSeed("c3b_model", test.name, test.bytes);
        const std::string path = write("damaged.c3b", test.bytes);
        std::unique_ptr<Loaded> loaded;
        {
            LogCapture log;
            loaded = loadBundle(path);
            // A null text means that the case makes no demand on the log.
            if (test.logged)
                EXPECT_TRUE(log.contains(test.logged));
        }
        EXPECT_EQ(loaded->opened, test.opens);
        EXPECT_EQ(loaded->meshes, test.meshes);
        // A refused file must not leave a half-read mesh behind.
        EXPECT_TRUE(loaded->meshdatas.meshes.empty());
    }
}

TEST_F(BundleLoaderTest, DamagedJsonAndObjectFilesFail)
{
    // A parser that called itself once for each bracket would need 100000 nested calls, enough to
    // threaten the stack. The text has to be refused without going that deep.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "[";
    struct Case {
        const char* name;
        std::string text;
        bool opens;
        bool meshes;
        const char* logged;
    };
    // Wrong indices are refused, but oversized counts are not: the old layout takes no more than
    // its arrays hold and still loads. Members of the wrong kind are treated as absent, so that
    // model loads with nothing in it.
    const Case cases[] = {
        {"empty", "", false, false, "no JSON model"},
        {"not an object", "[1,2]", false, false, "no JSON model"},
        {"deep nesting", deep, false, false, "no JSON model"},
        {"index past the vertices", R"({"version":"0.5","meshes":[{"attributes":[{"size":3,"type":"GL_FLOAT",
            "attribute":"VERTEX_ATTRIB_POSITION"}],"vertices":[0,0,0],"parts":[{"id":"p","indices":[0,70000]}]}]})",
         true, false, "past the 1 vertices"},
        {"old layout counts beyond the arrays", R"({"version":"0.2","mesh":[{"attributes":[{"size":3,"type":"GL_FLOAT",
            "attribute":"VERTEX_ATTRIB_POSITION"}],"body":[{"vertexsize":2000000000,"vertices":[0,0,0],
            "indexnum":2000000000,"indices":[0]}]}]})",
         true, true, nullptr},
        {"members of the wrong kind", R"({"version":5,"meshes":{"a":1},"materials":7,"nodes":"x"})", true, true,
         nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        saveSeed("c3t_model", test.name, test.text.substr(0, 4096));
        // A bundle does not reread a path it remembers, and numbering the files gives each text a
        // path of its own as well.
        const std::string path = write(std::string("damaged") + std::to_string(&test - cases) + ".c3t", test.text);
        LogCapture log;
        auto loaded = loadBundle(path);
        if (test.logged)
            EXPECT_TRUE(log.contains(test.logged));
        EXPECT_EQ(loaded->opened, test.opens);
        EXPECT_EQ(loaded->meshes, test.meshes);
    }

    // Object files: a missing file, and a face naming a vertex the file lacks.
    MeshDatas meshes;
    MaterialDatas materials;
    NodeDatas nodes;
    LogCapture log;
    EXPECT_FALSE(Bundle3D::loadObj(meshes, materials, nodes, dir + "missing.obj"));
    EXPECT_TRUE(log.contains("cannot read"));
    // The first face is valid and the second asks for vertex 9 of 3. One bad face refuses the
    // whole file rather than just being dropped.
    const std::string far = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\n";
    saveSeed("obj_model", "far", far);
    EXPECT_FALSE(Bundle3D::loadObj(meshes, materials, nodes, write("far.obj", far)));
    EXPECT_TRUE(log.contains("refers past the vertex lists"));
    // More distinct vertices in one shape than 16-bit indices reach.
    std::string big;
    for (int i = 0; i < 70000; ++i)
        big += "v " + std::to_string(i) + " 0 0\n";
    // The triangles share no corner: 23333 of them use 69999 different vertices, while a 16-bit
    // index can tell apart only 65536.
    for (int i = 1; i + 2 <= 70000; i += 3)
        big += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    EXPECT_FALSE(Bundle3D::loadObj(meshes, materials, nodes, write("big.obj", big)));
    EXPECT_TRUE(log.contains("16-bit"));
    EXPECT_TRUE(meshes.meshes.empty());
}

TEST_F(BundleLoaderTest, LoadRemembersItsPath)
{
    const std::string path = write("cube.c3b", cubeC3b());
    Bundle3D* bundle = Bundle3D::createBundle();
    ASSERT_TRUE(bundle->load(path));
    // The same path is not read again: the file may change meanwhile.
    writeFile(path, "garbage");
    EXPECT_TRUE(bundle->load(path));
    // The failed load must also drop the remembered path; otherwise the next call would still
    // report success for the old file.
    EXPECT_FALSE(bundle->load(dir + "model.obj"));
    EXPECT_FALSE(bundle->load(path)); // forgotten: read again, now garbage
    EXPECT_FALSE(bundle->load(""));
    Bundle3D::destroyBundle(bundle);
}

// The parser's triangulation of one polygon costs far more than its bytes: the
// corners are counted first, and a face beyond the bound refuses the file.
TEST_F(BundleLoaderTest, ObjectFacesAreBoundedBeforeTriangulation)
{
    // Writes a regular polygon on the unit circle as a single face naming every corner. The indent
    // goes before the face line, so that leading blanks cannot hide it from the corner count.
    const auto polygon = [](int corners, const char* indent) {
        std::string text;
        for (int i = 0; i < corners; ++i)
            text += "v " + std::to_string(std::cos(i * 6.2831853 / corners)) + " " +
                    std::to_string(std::sin(i * 6.2831853 / corners)) + " 0\n";
        text += indent;
        text += "f";
        for (int i = 1; i <= corners; ++i)
            text += " " + std::to_string(i);
        return text + "\n";
    };
    struct Case {
        int corners;
        const char* indent;
        bool loads;
    };
    // 256 corners is the last size accepted and 257 the first refused. The face with 20000 corners
    // is there for the time limit, as it must be turned away before any triangulation.
    const Case cases[] = {{256, "", true}, {257, "", false}, {300, " \t", false}, {20000, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corners);
        MeshDatas meshes;
        MaterialDatas materials;
        NodeDatas nodes;
        LogCapture log;
        const double start = ge::test::threadSeconds();
        const bool loaded =
            Bundle3D::loadObj(meshes, materials, nodes, write("polygon.obj", polygon(c.corners, c.indent)));
        EXPECT_LT(ge::test::threadSeconds() - start, 2.0);
        EXPECT_EQ(loaded, c.loads);
        if (c.loads) {
            ASSERT_EQ(meshes.meshes.size(), 1u);
            // A polygon of n corners splits into n - 2 triangles, so 256 corners give 254
            // triangles and 762 indices.
            EXPECT_EQ(meshes.meshes[0]->partIndices.at(0).size(), 3u * (c.corners - 2));
        } else {
            EXPECT_TRUE(log.contains("corners"));
            EXPECT_TRUE(meshes.meshes.empty());
        }
    }
}

// A version 0.2 model whose skin links form one chain: names are found in
// constant time, and a chain deeper than nodes may nest is refused, whatever
// the order of its links.
TEST_F(BundleLoaderTest, SkinChainsAreReadInLinearTimeAndBoundedInDepth)
{
    // Builds a skin with the root b0 and then one link per bone, each giving the child's name
    // before the parent's. From the root, b1 hangs on b0 first. From the tip, the first of 100
    // links hangs b100 on b99, before b99 itself has a parent, so depth cannot simply be counted
    // while reading.
    const auto chain = [](int links, bool fromTheTip) {
        Bytes skin;
        skin.str("skin").matrix().u32(1).str("b0").matrix();
        skin.str("b0").matrix().u32(static_cast<std::uint32_t>(links));
        for (int k = 1; k <= links; ++k) {
            const int i = fromTheTip ? links + 1 - k : k;
            skin.str("b" + std::to_string(i)).str("b" + std::to_string(i - 1)).matrix(Bytes::translation(0, 1, 0));
        }
        return c3b(0, 2, {{"skin", 36, skin.bytes()}});
    };
    // Follows the first child down and counts the starting node as level 1, so a chain of 100
    // links measures 101.
    const auto depth = [](const NodeData* node) {
        int levels = 0;
        for (; node; node = node->children.empty() ? nullptr : node->children[0])
            ++levels;
        return levels;
    };
    struct Case {
        int links;
        bool fromTheTip;
        int depth; // 0: refused
    };
    // The long chains also guard the running time: searching a list for every name would take on
    // the order of 200 million comparisons for 20000 links.
    const Case cases[] = {{100, false, 101}, {100, true, 101}, {20000, false, 0}, {20000, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.links) + (c.fromTheTip ? " from the tip" : " from the root"));
        LogCapture log;
        const double start = ge::test::threadSeconds();
        auto loaded = loadBundle(write("chain.c3b", chain(c.links, c.fromTheTip)));
        EXPECT_LT(ge::test::threadSeconds() - start, 2.0);
        if (c.depth == 0) {
            // A refused chain leaves no skeleton at all, not one cut off at the limit.
            EXPECT_TRUE(loaded->nodedatas.skeleton.empty());
            EXPECT_TRUE(log.contains("skin bones nested deeper"));
        } else {
            ASSERT_EQ(loaded->nodedatas.skeleton.size(), 1u);
            EXPECT_EQ(depth(loaded->nodedatas.skeleton[0]), c.depth);
        }
    }
}

// Material libraries and textures are looked for beside the model only: a
// name that climbs out of its folder, or an absolute one, is left out.
TEST_F(BundleLoaderTest, NamesInsideAModelStayInItsFolder)
{
    // The models sit one folder below dir, so a name starting with ../ still ends up inside the
    // test's own folder.
    ASSERT_EQ(mkdir((dir + "model").c_str(), 0700), 0);
    // This library really exists where ../outside.mtl points. If its material is missing after
    // loading, the reason is the place it lies in and not a missing file.
    writeFile(dir + "outside.mtl", cubeMtl("inside.png"));
    writeFile(dir + "model/inside.mtl", cubeMtl("../outside.png"));
    // Replaces the first line of the cube's text, the one naming the library, and keeps everything
    // from the first line break on.
    const auto objWith = [](const std::string& library) {
        std::string text = cubeObj();
        return "mtllib " + library + text.substr(text.find('\n'));
    };
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        const char* texture; // the diffuse texture's file name, "" when left out
    };
    const Case cases[] = {
        {"binary", "model/a.c3b", cubeC3b("../../../etc/passwd"), ""},
        {"binary, absolute", "model/b.c3b", cubeC3b("/etc/passwd"), ""},
        {"binary, beside", "model/c.c3b", cubeC3b("cube.png"), "model/cube.png"},
        {"JSON", "model/d.c3t", cubeC3t("../cube.png"), ""},
        {"object library climbing out", "model/e.obj", objWith("../outside.mtl"), nullptr},
        {"object texture climbing out", "model/f.obj", objWith("inside.mtl"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.file, c.bytes);
        MaterialDatas materials;
        // Object files go through the static loadObj and the other formats through a bundle.
        // Whether loadObj succeeds is not checked, because only the materials matter here.
        if (c.file.substr(c.file.size() - 4) == ".obj") {
            MeshDatas meshes;
            NodeDatas nodes;
            Bundle3D::loadObj(meshes, materials, nodes, path);
        } else {
            // The loaded data lives only until the end of this statement, so the materials are
            // moved out of it at once.
            materials = std::move(loadBundle(path)->materialdatas);
        }
        // A null texture marks the case where the library itself is refused, which leaves no
        // materials to look at.
        if (!c.texture) {
            EXPECT_TRUE(materials.materials.empty());
            continue;
        }
        ASSERT_EQ(materials.materials.size(), 1u);
        const TextureData* diffuse = materials.materials[0].getTextureData(TextureData::DIFFUSE);
        ASSERT_NE(diffuse, nullptr);
        // A refused texture keeps its diffuse entry with an empty file name, so the material
        // remains usable and only the name is lost.
        EXPECT_EQ(diffuse->filename, *c.texture ? dir + c.texture : std::string());
    }
}
