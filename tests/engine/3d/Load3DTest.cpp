// The 3D calls that read files naming other files are one load around all
// of them: a cube map's six faces, a terrain's height, alpha and detail maps
// with the chunks its height map makes, a model's meshes with the textures
// its materials name (made at once or on the loader's thread). Under small
// limits each is cut and the script's call raises naming the file and the
// limit; content of the sizes games ship loads whole under the defaults.
#include <gtest/gtest.h>

#include "engine/3d/Mesh.h"
#include "engine/3d/Skybox.h"
#include "engine/3d/Sprite3D.h"
#include "engine/3d/Sprite3DCache.h"
#include "engine/3d/Terrain.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/TextureCube.h"
#include "tests/engine/3d/LoadFixtures3D.h"
#include "tests/engine/3d/LuaScene3DFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/ScratchFolder.h"

#include <memory>
#include <string>
#include <vector>

using namespace ge;

namespace {

class Load3D : public LuaScene3DFixture {
protected:
    void SetUp() override
    {
        LuaScene3DFixture::SetUp();
        saved = LoadBudget::defaults();
    }
    void TearDown() override
    {
        LoadBudget::setDefaults(saved);
        if (Sprite3DCache* cache = Sprite3DCache::getInstance())
            cache->removeAllSprite3DData();
        if (director)
            director->getTextureCache()->removeAllTextures();
        LuaScene3DFixture::TearDown();
    }

    // Limits of `megabytes` that the files read do not raise.
    static void limitTo(std::uint64_t megabytes)
    {
        LoadBudget::Limits limits = LoadBudget::defaults();
        limits.bytes = megabytes << 20;
        limits.bytesPerFileByte = 0;
        LoadBudget::setDefaults(limits);
    }

    std::string solid(const std::string& name, int side)
    {
        test::writeSolidPng(folder.file(name), side, side, Color4B(200, 100, 50, 255));
        return folder.file(name);
    }

    // The files' paths as a Lua argument list.
    static std::string luaList(const std::vector<std::string>& paths)
    {
        std::string list;
        for (const std::string& path : paths)
            list += (list.empty() ? "'" : ", '") + path + "'";
        return list;
    }

    std::string terrainTable(const std::string& height, const std::string& alpha, const std::vector<std::string>& maps)
    {
        std::string details;
        for (const std::string& map : maps)
            details += "{_detailMapSrc = '" + map + "'},";
        return "{_heightMapSrc = '" + height + "', _alphaMapSrc = '" + alpha + "', _detailMaps = {" + details +
               "}, _detailMapAmount = " + std::to_string(maps.size()) + "}";
    }

    static Terrain::TerrainData terrainData(const std::string& height, const std::string& alpha,
                                            const std::vector<std::string>& maps)
    {
        std::vector<Terrain::DetailMap> details(maps.begin(), maps.end());
        return Terrain::TerrainData(height, alpha, details.data(), static_cast<int>(details.size()));
    }

    test::ScratchFolder folder{"load3d"};
    LoadBudget::Limits saved;
};

// Six faces of 256 KB decode to 1.5 MB and take as much again in GL: one
// load, so 2 MB cuts them (each alone would fit) and the call raises.
TEST_F(Load3D, CubeFacesAreOneLoad)
{
    std::vector<std::string> faces;
    for (int i = 0; i < 6; ++i)
        faces.push_back(solid("face" + std::to_string(i) + ".png", 256));
    const auto cube = [&] { return TextureCube::create(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]); };
    limitTo(2);
    {
        LogCapture log;
        EXPECT_EQ(cube(), nullptr);
        EXPECT_TRUE(log.contains(".png: the load passes its limit of 2 MB"));
        EXPECT_FALSE(log.contains("cannot be read")); // the cut is said once
    }
    for (const char* call : {"ge.TextureCube:create", "ge.Skybox:create"}) {
        const std::string result = eval(std::string("return ") + call + "(" + luaList(faces) + ")");
        EXPECT_EQ(result.find("error:"), 0u) << call << ": " << result;
        EXPECT_NE(result.find(".png: the load passes its limit of 2 MB"), std::string::npos) << result;
    }
    limitTo(4);
    TextureCube* whole = cube();
    ASSERT_NE(whole, nullptr);
    EXPECT_NE(whole->getName(), 0u);
    EXPECT_EQ(eval("return tolua.type(ge.Skybox:create(" + luaList(faces) + "):getTexture())"), "ge.TextureCube");
}

// Faces GL would refuse are refused before it sees them, naming the face.
TEST_F(Load3D, CubeFacesOfUnusableSizesAreRefusedByName)
{
    const std::string square = solid("square.png", 8);
    std::vector<std::string> faces(6, square);
    test::writeSolidPng(folder.file("wide.png"), 16, 8, Color4B::RED);
    const std::pair<int, std::string> odd[] = {
        {1, solid("small.png", 4)}, {3, solid("large.png", 16)}, {5, folder.file("wide.png")}};
    for (const auto& [at, file] : odd) {
        std::vector<std::string> mixed = faces;
        mixed[at] = file;
        LogCapture log;
        EXPECT_EQ(eval("return tostring(ge.TextureCube:create(" + luaList(mixed) + "))"), "nil");
        EXPECT_TRUE(log.contains("TextureCube: face " + std::to_string(at) + " \"" + file)) << file;
        EXPECT_TRUE(log.contains("is not a square of the first face's size")) << file;
        EXPECT_FALSE(log.contains("GL error"));
    }
}

// The chunks a height map makes count against its load before any is built;
// the alpha and detail maps join the same load with their GL copies.
TEST_F(Load3D, TerrainMapsAndChunksAreOneLoad)
{
    // 257² makes 64 chunks of about 100 KB each: 6 MB from a few hundred bytes.
    folder.write("plain.png", load3d_fixtures::packedHeightMap(257));
    // One chunk, and five maps of 1 MB (2 MB and more with GL's copy and mipmaps).
    folder.write("small.png", load3d_fixtures::packedHeightMap(33));
    const std::string alpha = solid("alpha.png", 512);
    std::vector<std::string> details;
    for (int i = 0; i < 4; ++i)
        details.push_back(solid("detail" + std::to_string(i) + ".png", 512));
    struct Case {
        const char* what;
        std::string height;
        std::uint64_t megabytes;
        const char* named;
    };
    const Case cases[] = {
        {"chunks", folder.file("plain.png"), 4, "plain.png: the load passes its limit of 4 MB"},
        {"maps", folder.file("small.png"), 6, ".png: the load passes its limit of 6 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        limitTo(c.megabytes);
        LogCapture log;
        const std::string result = eval("return ge.Terrain:create(" + terrainTable(c.height, alpha, details) + ")");
        EXPECT_EQ(result.find("error:"), 0u) << result;
        EXPECT_NE(result.find(c.named), std::string::npos) << result;
        EXPECT_FALSE(log.contains("cannot read")); // the cut is said once
        LoadBudget::setDefaults(saved);
        auto budget = std::make_shared<LoadBudget>();
        {
            LoadBudget::Use load(budget);
            Terrain* terrain = Terrain::create(terrainData(c.height, alpha, details));
            ASSERT_NE(terrain, nullptr);
        }
        EXPECT_FALSE(budget->spent());
        // Every map decoded and uploaded: 1 MB of pixels and 1 MB in GL each,
        // a third more for the detail maps' mipmaps.
        EXPECT_GE(budget->used(LoadBudget::Kind::Bytes), (std::uint64_t{34} << 20) / 3);
    }
    // A light map or a height map named later is a load of its own.
    limitTo(1);
    for (const std::string& call :
         {"setLightMap('" + alpha + "')", "resetHeightMap('" + folder.file("plain.png") + "')"}) {
        const std::string result =
            eval("local t = ge.Terrain:create({_heightMapSrc = '" + folder.file("small.png") + "'}) t:" + call);
        EXPECT_EQ(result.find("error:"), 0u) << call << ": " << result;
        EXPECT_NE(result.find(".png: the load passes its limit of 1 MB"), std::string::npos) << result;
    }
}

// A 2049² height map of a few hundred bytes asks for 4,096 chunks (about
// 400 MB): refused before they are made, within the load's limit.
TEST_F(Load3D, APackedHeightMapIsRefusedBeforeItsChunksAreMade)
{
    folder.write("packed.png", load3d_fixtures::packedHeightMap(2049));
    auto budget = std::make_shared<LoadBudget>();
    LogCapture log;
    {
        LoadBudget::Use load(budget);
        EXPECT_EQ(Terrain::create(Terrain::TerrainData(folder.file("packed.png"), solid("t.png", 2))), nullptr);
    }
    EXPECT_TRUE(log.contains("packed.png: the load passes its limit of 128 MB"));
    EXPECT_LE(budget->used(LoadBudget::Kind::Bytes), budget->limit(LoadBudget::Kind::Bytes));
    EXPECT_LT(budget->used(LoadBudget::Kind::Bytes), std::uint64_t{32} << 20);
}

// A model's meshes count against its load (its file and every texture its
// materials name being in the same one), made at once or on the loader's
// thread.
TEST_F(Load3D, AModelsMeshesAndTexturesAreOneLoad)
{
    std::vector<std::string> large;
    for (int i = 0; i < 6; ++i) {
        large.push_back("large" + std::to_string(i) + ".png");
        solid(large.back(), 512);
    }
    solid("tiny.png", 2);
    const std::vector<std::string> tiny(6, "tiny.png");
    // Six textures of 1 MB; then 1 MB of vertices (held twice) in 0.9 MB of text.
    folder.write("textured.c3t", load3d_fixtures::cubeOfMaterials(large));
    folder.write("heavy.c3t", load3d_fixtures::cubeOfMaterials(tiny, 1365));
    const std::pair<std::string, std::uint64_t> cases[] = {{folder.file("textured.c3t"), 4},
                                                           {folder.file("heavy.c3t"), 2}};
    for (const auto& [model, megabytes] : cases) {
        SCOPED_TRACE(model);
        limitTo(megabytes);
        const std::string named = ": the load passes its limit of " + std::to_string(megabytes) + " MB";
        const std::string result = eval("return ge.Sprite3D:create('" + model + "')");
        EXPECT_EQ(result.find("error:"), 0u) << result;
        EXPECT_NE(result.find(named), std::string::npos) << result;
        director->getTextureCache()->removeAllTextures();
        Sprite3DCache::getInstance()->removeAllSprite3DData();

        // On the loader's thread: the sprite comes back empty.
        LogCapture log;
        std::vector<Sprite3D*> built;
        Sprite3D::createAsync(
            model,
            [&](Sprite3D* sprite, void*) {
                sprite->retain();
                built.push_back(sprite);
            },
            nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return built.size() == 1; }));
        const std::size_t meshes = built[0]->getMeshCount();
        std::size_t textured = 0;
        for (std::size_t i = 0; i < meshes; ++i)
            textured += built[0]->getMeshByIndex(static_cast<int>(i))->getTexture()->getPixelsWide() == 512 ? 1 : 0;
        EXPECT_LT(textured, 6u);
        EXPECT_TRUE(log.contains(named));
        built[0]->release();
        director->getTextureCache()->removeAllTextures();
        Sprite3DCache::getInstance()->removeAllSprite3DData();

        LoadBudget::setDefaults(saved);
        Sprite3D* whole = Sprite3D::create(model);
        ASSERT_NE(whole, nullptr);
        ASSERT_EQ(whole->getMeshCount(), 6u);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(whole->getMeshByIndex(i)->getTexture()->getPixelsWide(), megabytes == 4 ? 512 : 2);
    }
}

// What shipped games use through these calls loads whole under the default
// limits: six photographic 2048² sky faces, a 1025² terrain with an alpha
// map and four 1024² detail maps, a model whose materials name six 2048²
// textures.
TEST_F(Load3D, HonestContentLoadsWholeUnderTheDefaultLimits)
{
    std::vector<std::string> photographs, maps;
    for (int i = 0; i < 6; ++i)
        photographs.push_back(folder.write("sky" + std::to_string(i) + ".jpg", load3d_fixtures::photograph(2048, i)));
    for (int i = 0; i < 5; ++i)
        maps.push_back(folder.write("map" + std::to_string(i) + ".jpg", load3d_fixtures::photograph(1024, 10 + i)));
    folder.write("height.png", load3d_fixtures::noisyHeightMap(1025, 20));
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i)
        names.push_back("sky" + std::to_string(i) + ".jpg");
    folder.write("model.c3t", load3d_fixtures::cubeOfMaterials(names));

    const std::uint64_t refusals = LoadBudget::refusals();
    Skybox* sky =
        Skybox::create(photographs[0], photographs[1], photographs[2], photographs[3], photographs[4], photographs[5]);
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sky->getTexture(), nullptr);
    EXPECT_NE(sky->getTexture()->getName(), 0u);

    auto budget = std::make_shared<LoadBudget>();
    Terrain* terrain = nullptr;
    {
        LoadBudget::Use load(budget);
        terrain = Terrain::create(
            terrainData(folder.file("height.png"), maps[0], std::vector<std::string>(maps.begin() + 1, maps.end())));
    }
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->getChunkRows(), 32);
    EXPECT_EQ(terrain->getChunkColumns(), 32);
    EXPECT_FALSE(budget->spent());
    // Each map's 3 MB of pixels, uploaded.
    EXPECT_GE(budget->used(LoadBudget::Kind::Bytes), 5 * 2 * (std::uint64_t{3} << 20));

    auto modelLoad = std::make_shared<LoadBudget>();
    Sprite3D* model = nullptr;
    {
        LoadBudget::Use load(modelLoad);
        model = Sprite3D::create(folder.file("model.c3t"));
    }
    ASSERT_NE(model, nullptr);
    // Each texture's 12 MB of pixels, and GL's copy of them.
    EXPECT_GE(modelLoad->used(LoadBudget::Kind::Bytes), 6 * 2 * (std::uint64_t{12} << 20));
    ASSERT_EQ(model->getMeshCount(), 6u);
    for (int i = 0; i < 6; ++i) {
        Texture2D* texture = model->getMeshByIndex(i)->getTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getPixelsWide(), 2048);
    }
    EXPECT_EQ(LoadBudget::refusals(), refusals);
}

} // namespace
