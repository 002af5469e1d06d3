// Renderer blocks of particle scripts: each type's keywords land on its
// renderer, the technique material's texture reaches every kind, entity
// blocks load their model beside the script, and what they draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/Random.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/TextureCache.h"
#include "engine/particle3d/PUBeamRender.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUParticle3DEntityRender.h"
#include "engine/particle3d/PUParticle3DModelRender.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PURibbonTrailRender.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/engine/3d/Scene3DFixture.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using namespace ge;

namespace {

PUParticleSystem3D* firstTechnique(PUParticleSystem3D* system)
{
    for (Node* child : system->getChildren())
        if (auto* technique = dynamic_cast<PUParticleSystem3D*>(child))
            return technique;
    return nullptr;
}

class PURendererScriptTest : public Scene3DFixture {
protected:
    void SetUp() override
    {
        Scene3DFixture::SetUp();
        if (IsSkipped())
            return;
        std::srand(5);
        getRandomEngine().seed(5);
    }
    void TearDown() override
    {
        for (Ref* ref : held)
            ref->release();
        Scene3DFixture::TearDown();
    }

    // A system whose one technique has the given body, written as
    // fx/particles/<n>.pu; its material (when named) comes from fx/materials.
    PUParticleSystem3D* load(const std::string& body)
    {
        const std::string script = "system s {\n technique t {\n" + body + "\n }\n}\n";
        test::keepAsFuzzSeed("pu-script", script);
        const std::string path = folder.write("fx/particles/s" + std::to_string(count++) + ".pu", script);
        PUParticleSystem3D* system = PUParticleSystem3D::create(path);
        if (system) {
            system->retain();
            held.push_back(system);
        }
        return system;
    }

    // A material (names are global: each test takes its own) whose texture is
    // a solid image in fx/textures.
    void material(const std::string& name, const std::string& texture, Color4B colour)
    {
        folder.write("fx/materials/" + texture + ".material",
                     "material " + name + "\n{\n technique\n {\n  pass\n  {\n   depth_write on\n   texture_unit\n" +
                         "   {\n    texture " + texture + "\n   }\n  }\n }\n}\n");
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 4 * 4; ++i)
            pixels.insert(pixels.end(), {colour.r, colour.g, colour.b, colour.a});
        std::filesystem::create_directories(folder.file("fx/textures"));
        auto* image = new Image();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), pixels.size(), 4, 4, 8));
        EXPECT_TRUE(image->saveToFile(folder.file("fx/textures/" + texture), false));
        image->release();
    }

    PURender* renderOf(const std::string& body)
    {
        PUParticleSystem3D* system = load(body);
        PUParticleSystem3D* technique = system ? firstTechnique(system) : nullptr;
        return technique ? technique->getPURender() : nullptr;
    }

    // The loaded system in the scene, started, with its technique's first
    // emitter still and silent: particles come from forced emission.
    PUParticleSystem3D* running(const std::string& body, PUEmitter** emitter)
    {
        PUParticleSystem3D* system = load(body);
        if (!system)
            return nullptr;
        add3D(system);
        system->startParticleSystem();
        PUParticleSystem3D* technique = firstTechnique(system);
        if (technique)
            technique->forceUpdate(0.0f); // prepares the pools
        *emitter = technique && !technique->getEmitters().empty() ? technique->getEmitters()[0] : nullptr;
        return technique;
    }

    test::ScratchFolder folder{"pu-render"};
    int count = 0;
    std::vector<Ref*> held;
};

const char* const kStillEmitter = R"(
  emitter Point p {
    emission_rate 0
    velocity 0
    time_to_live 100
    all_particle_dimensions 20
  }
)";

bool isDark(test::RGBA p)
{
    return p.r < 20 && p.g < 20 && p.b < 20;
}

TEST_F(PURendererScriptTest, KeywordsOfEachType)
{
    struct Case {
        const char* block;
        const char* type; // the renderer expected
        const char* property;
        PUValue expected;
    };
    const Case cases[] = {
        {"renderer Billboard {\nbillboard_type oriented_self\n}", "Billboard", "billboard_type", "oriented_self"},
        {"renderer Billboard {\nbillboard_type Point\n}", "Billboard", "billboard_type", "point"}, // case matters
        {"renderer Billboard {\nbillboard_origin bottom_left\n}", "Billboard", "billboard_origin", "bottom_left"},
        {"renderer Billboard {\nbillboard_origin middle\n}", "Billboard", "billboard_origin", "center"},
        {"renderer Billboard {\nbillboard_rotation_type vertex\n}", "Billboard", "billboard_rotation_type", "vertex"},
        {"renderer Billboard {\ncommon_direction 0 2 0\n}", "Billboard", "common_direction", Vec3(0, 2, 0)},
        {"renderer Billboard {\ncommon_up_vector 1 0\n}", "Billboard", "common_up_vector", Vec3(0, 1, 0)},
        {"renderer Billboard {\ntexture_coords_rows 65537\n}", "Billboard", "texture_coords_rows", 1u},
        {"renderer Billboard {\ntexture_coords_columns 0\n}", "Billboard", "texture_coords_columns", 1u},
        {"renderer Billboard {\ntexture_coords_columns 4\n}", "Billboard", "texture_coords_columns", 4u},
        {"renderer Billboard {\nbeam_deviation 5\n}", "Billboard", "billboard_type", "point"}, // another type's
        {"renderer Box {\nbillboard_type oriented_self\n}", "Box", "depth_test", true},
        {"renderer Beam {\nbeam_update_interval 0.5\n}", "Beam", "update_interval", 0.5f},
        {"renderer Beam {\nupdate_interval 0.25\n}", "Beam", "update_interval", 0.25f},
        {"renderer Beam {\nbeam_deviation 7\n}", "Beam", "deviation", 7.0f},
        {"renderer Beam {\nbeam_number_segments 4\n}", "Beam", "number_of_segments", 4u},
        {"renderer Beam {\nnumber_of_segments 200\n}", "Beam", "number_of_segments", 100u}, // inner points held
        {"renderer Beam {\nbeam_jump_segments true\n}", "Beam", "jump", true},
        {"renderer Beam {\nbeam_texcoord_direction tcd_u\n}", "Beam", "beam_texcoord_direction", "tcd_u"},
        {"renderer Beam {\nbeam_texcoord_direction tcd_w\n}", "Beam", "beam_texcoord_direction", "tcd_v"},
        {"renderer Beam {\nbeam_vertex_colours true\n}", "Beam", "use_vertex_colours", true},
        {"renderer Beam {\nuse_vertex_colours true\n}", "Beam", "use_vertex_colours", true},
        {"renderer Beam {\nbeam_max_elements 12\n}", "Beam", "max_elements", 12u},
        {"renderer Beam {\nmax_elements 6\n}", "Beam", "max_elements", 6u},
        {"renderer RibbonTrail {\nribbontrail_vertex_colours false\n}", "RibbonTrail", "use_vertex_colours", false},
        {"renderer RibbonTrail {\nribbontrail_max_elements 7\n}", "RibbonTrail", "max_elements", 7u},
        {"renderer RibbonTrail {\nribbontrail_length 50\n}", "RibbonTrail", "ribbontrail_length", 50.0f},
        {"renderer RibbonTrail {\nribbontrail_width 3\n}", "RibbonTrail", "ribbontrail_width", 3.0f},
        {"renderer RibbonTrail {\nrandom_initial_colour false\n}", "RibbonTrail", "random_initial_colour", false},
        {"renderer RibbonTrail {\nribbontrail_initial_colour 1 0 0\n}", "RibbonTrail", "initial_colour",
         Vec4(1, 1, 1, 1)}, // three values are not a colour
        {"renderer RibbonTrail {\nribbontrail_initial_colour 1 0 0 1\n}", "RibbonTrail", "initial_colour",
         Vec4(1, 0, 0, 1)},
        {"renderer RibbonTrail {\ncolour_change 0.1 0.2 0.3 0.4\n}", "RibbonTrail", "colour_change",
         Vec4(0.1f, 0.2f, 0.3f, 0.4f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        PURender* render = renderOf(c.block);
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(render->getRenderType(), c.type);
        const PUValue got = render->getProperty(c.property);
        switch (c.expected.kind) {
        case PUValue::Kind::REAL: EXPECT_FLOAT_EQ(got.real, c.expected.real); break;
        case PUValue::Kind::BOOL: EXPECT_EQ(got.boolean, c.expected.boolean); break;
        case PUValue::Kind::UNSIGNED: EXPECT_EQ(got.count, c.expected.count); break;
        case PUValue::Kind::WORD: EXPECT_EQ(got.word, c.expected.word); break;
        default: EXPECT_EQ(got.vec4, c.expected.vec4);
        }
    }
}

// Properties are applied after the renderer built its GL state, so a billboard
// type that draws both faces keeps its culling off.
TEST_F(PURendererScriptTest, BillboardTypeCullingSurvivesTheMaterial)
{
    material("rs/cull", "cull.png", Color4B(255, 255, 255, 255));
    for (const char* type : {"perpendicular_common", "perpendicular_self"}) {
        SCOPED_TRACE(type);
        auto* quad = dynamic_cast<PUParticle3DQuadRender*>(
            renderOf(std::string("material rs/cull\nrenderer Billboard {\nbillboard_type ") + type + "\n}"));
        ASSERT_NE(quad, nullptr);
        EXPECT_NE(quad->getTexture(), nullptr);
        EXPECT_FALSE(quad->getDrawState()->getCullFace());
    }
}

// The texture cache may drop the material's image while the renderer still
// draws with it (a script purging textures): the renderer keeps its own.
TEST_F(PURendererScriptTest, RendererKeepsItsTextureWhenTheCacheDropsIt)
{
    material("rs/kept", "kept.png", Color4B(255, 255, 255, 255));
    auto* render = static_cast<PUParticle3DEntityRender*>(renderOf("material rs/kept\nrenderer Billboard {}"));
    ASSERT_NE(render, nullptr);
    WeakHandle<Texture2D> texture = render->getTexture();
    ASSERT_NE(texture.get(), nullptr);
    Director::getInstance()->getTextureCache()->removeTexture(texture);
    EXPECT_NE(texture.get(), nullptr);
    EXPECT_EQ(render->getTexture(), texture.get());
}

// Every kind is made with the material's texture from the "textures" folder
// beside the script's folder, and takes the material's depth settings.
TEST_F(PURendererScriptTest, MaterialTextureReachesEveryKind)
{
    material("rs/flare", "flare.png", Color4B(255, 255, 255, 255));
    const std::string texture = folder.file("fx/textures/flare.png");
    struct Case {
        const char* block;
        std::function<std::string(PURender*)> textureOf;
    };
    const auto entity = [](PURender* r) { return static_cast<PUParticle3DEntityRender*>(r)->getTextureFile(); };
    const Case cases[] = {
        {"renderer Billboard {}", entity},
        {"renderer Box {}", entity},
        {"renderer Sphere {}", entity},
        {"renderer Beam {}", [](PURender* r) { return static_cast<PUBeamRender*>(r)->getTextureFile(); }},
        {"renderer RibbonTrail {}", [](PURender* r) { return static_cast<PURibbonTrailRender*>(r)->getTextureFile(); }},
        {"renderer Entity {\nmesh_name m.mesh\n}",
         [](PURender* r) { return static_cast<PUParticle3DModelRender*>(r)->getTextureFile(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        PURender* render = renderOf(std::string("material rs/flare\n") + c.block);
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(c.textureOf(render), texture);
        EXPECT_TRUE(render->isDepthWrite());
    }
    // Without the material: no texture, the renderer's own depth settings.
    PURender* plain = renderOf("material rs/none\nrenderer Beam {}");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(static_cast<PUBeamRender*>(plain)->getTextureFile(), "");
    EXPECT_FALSE(plain->isDepthWrite());
}

TEST_F(PURendererScriptTest, EntityBlocksAndTheRendererTheyLeave)
{
    struct Case {
        const char* body;
        const char* type; // the technique's renderer afterwards
        const char* model; // the model file of an entity renderer
    };
    const Case cases[] = {
        {"renderer Entity {\nmesh_name head.mesh\n}", "Entity", "head.c3b"},
        {"renderer Entity {\nmesh_name a.b.mesh\n}", "Entity", "a.b.c3b"},
        {"renderer Entity {\nmesh_name plain\n}", "Entity", "c3b"},
        {"renderer Entity {\nmesh_name one.mesh\nmesh_name two.mesh\n}", "Entity", "two.c3b"},
        // No usable mesh name, an unknown type: the earlier renderer stays.
        {"renderer Box {}\nrenderer Entity {}", "Box", nullptr},
        {"renderer Box {}\nrenderer Entity {\nmesh_name\n}", "Box", nullptr},
        {"renderer Box {}\nrenderer Ribbon {}", "Box", nullptr},
        {"renderer Box {}\nrenderer Sphere {}", "Sphere", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        PURender* render = renderOf(c.body);
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(render->getRenderType(), c.type);
        if (c.model) {
            EXPECT_EQ(static_cast<PUParticle3DModelRender*>(render)->getModelFile(), c.model);
        }
    }
}

// The model is found beside the script or in "models" beside its folder.
TEST_F(PURendererScriptTest, EntityModelsBesideTheScript)
{
    const std::string beside = folder.write("fx/particles/near.c3b", model_fixtures::cubeC3b());
    const std::string inModels = folder.write("fx/models/far.c3b", model_fixtures::cubeC3b());
    for (const auto& [mesh, path] : {std::pair{"near.mesh", beside}, std::pair{"far.mesh", inModels}}) {
        SCOPED_TRACE(mesh);
        auto* render = dynamic_cast<PUParticle3DModelRender*>(
            renderOf(std::string("renderer Entity {\nmesh_name ") + mesh + "\n}"));
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(render->getModelFile(), path);
    }
}

// Without a binary model of the mesh's name, the mesh as written is taken
// from the same places (a text mesh the 3D loader reads); the binary one wins.
TEST_F(PURendererScriptTest, EntityFallsBackToTheMeshAsWritten)
{
    const std::string textOnly = folder.write("fx/models/rock.obj", model_fixtures::cubeObj());
    folder.write("fx/particles/both.obj", model_fixtures::cubeObj());
    const std::string binary = folder.write("fx/particles/both.c3b", model_fixtures::cubeC3b());
    for (const auto& [mesh, path] :
         {std::pair<const char*, std::string>{"rock.obj", textOnly}, {"both.obj", binary}, {"gone.obj", "gone.c3b"}}) {
        SCOPED_TRACE(mesh);
        auto* render = dynamic_cast<PUParticle3DModelRender*>(
            renderOf(std::string("renderer Entity {\nmesh_name ") + mesh + "\n}"));
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(render->getModelFile(), path);
    }
    // The text mesh loads: one model per slot of the quota.
    PUEmitter* emitter = nullptr;
    PUParticleSystem3D* technique = running(
        std::string("visual_particle_quota 2\nrenderer Entity {\nmesh_name rock.obj\n}\n") + kStillEmitter, &emitter);
    ASSERT_NE(technique, nullptr);
    technique->forceEmission(emitter, 1);
    technique->update(0.1f);
    frame();
    EXPECT_EQ(static_cast<PUParticle3DModelRender*>(technique->getPURender())->getModelCount(), 2u);
}

// Each particle is drawn as the model, with the material's texture on it.
TEST_F(PURendererScriptTest, EntityDrawsTheModelAtEachParticle)
{
    folder.write("fx/models/cube.c3b", model_fixtures::cubeC3b());
    material("rs/green", "green.png", Color4B(0, 255, 0, 255));
    PUEmitter* emitter = nullptr;
    PUParticleSystem3D* technique =
        running(std::string("visual_particle_quota 4\nmaterial rs/green\nrenderer Entity {\nmesh_name cube.mesh\n}\n") +
                    kStillEmitter,
                &emitter);
    ASSERT_NE(technique, nullptr);
    ASSERT_NE(emitter, nullptr);
    for (int i = 0; i < 3; ++i) {
        technique->update(0.1f);
        frame();
    }
    EXPECT_TRUE(isDark(pixel(32, 32))); // no particle yet
    emitter->setLocalPosition(Vec3(-20, 0, 0));
    technique->forceEmission(emitter, 1);
    emitter->setLocalPosition(Vec3(20, 0, 0));
    technique->forceEmission(emitter, 1);
    for (int i = 0; i < 3; ++i) {
        technique->update(0.1f);
        frame();
    }
    auto* render = static_cast<PUParticle3DModelRender*>(technique->getPURender());
    EXPECT_EQ(render->getModelCount(), 4u); // one per slot of the quota
    // 20 units at distance 100: about 11 pixels each, 11 pixels either side of the middle.
    EXPECT_RGB(pixel(32 - 11, 32), 0, 255, 0);
    EXPECT_RGB(pixel(32 + 11, 32), 0, 255, 0);
    EXPECT_TRUE(isDark(pixel(32, 32)));
    EXPECT_TRUE(isDark(pixel(32 - 11, 32 + 10)));
}

// A mesh that is nowhere gives a renderer that says so once and draws nothing.
TEST_F(PURendererScriptTest, MissingMeshDrawsNothing)
{
    PUEmitter* emitter = nullptr;
    PUParticleSystem3D* technique = running(
        std::string("visual_particle_quota 2\nrenderer Entity {\nmesh_name gone.mesh\n}\n") + kStillEmitter, &emitter);
    ASSERT_NE(technique, nullptr);
    auto* render = dynamic_cast<PUParticle3DModelRender*>(technique->getPURender());
    ASSERT_NE(render, nullptr);
    technique->forceEmission(emitter, 1);
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        technique->update(0.1f);
        frame();
    }
    EXPECT_TRUE(log.contains("gone.c3b"));
    EXPECT_FALSE(render->isVisible());
    EXPECT_EQ(render->getModelCount(), 0u);
    EXPECT_TRUE(isDark(pixel(32, 32)));
}

// A beam from the system to its particle, in the material's texture.
TEST_F(PURendererScriptTest, TexturedBeamAfterSteppedFrames)
{
    material("rs/blue", "blue.png", Color4B(0, 0, 255, 255));
    PUEmitter* emitter = nullptr;
    PUParticleSystem3D* technique =
        running(std::string("visual_particle_quota 3\nmaterial rs/blue\n"
                            "renderer Beam {\nbeam_deviation 0\nbeam_jump_segments true\n}\n") +
                    kStillEmitter,
                &emitter);
    ASSERT_NE(technique, nullptr);
    auto* beam = dynamic_cast<PUBeamRender*>(technique->getPURender());
    ASSERT_NE(beam, nullptr);
    emitter->setLocalPosition(Vec3(0, 20, 0));
    technique->forceEmission(emitter, 1);
    for (int i = 0; i < 4; ++i) {
        technique->update(0.1f);
        frame();
    }
    ASSERT_NE(beam->getChain(), nullptr);
    // Colour from the texture: the chain's vertices are white without vertex colours.
    EXPECT_RGB(pixel(32, 34), 0, 0, 255);
    EXPECT_RGB(pixel(32, 40), 0, 0, 255);
    EXPECT_TRUE(isDark(pixel(32, 20)));
    EXPECT_TRUE(isDark(pixel(44, 36)));
}

// A ribbon behind a rising particle, in the material's texture.
TEST_F(PURendererScriptTest, TexturedRibbonTrailAfterSteppedFrames)
{
    material("rs/yellow", "yellow.png", Color4B(255, 255, 0, 255));
    PUEmitter* emitter = nullptr;
    PUParticleSystem3D* technique =
        running("visual_particle_quota 2\nmaterial rs/yellow\n"
                "renderer RibbonTrail {\nrandom_initial_colour false\nribbontrail_width 6\nribbontrail_length 200\n"
                "colour_change 0 0 0 0\n}\n"
                "emitter Point p {\nemission_rate 0\nvelocity 40\ndirection 0 1 0\ntime_to_live 100\n"
                "all_particle_dimensions 4\n}\n",
                &emitter);
    ASSERT_NE(technique, nullptr);
    ASSERT_NE(dynamic_cast<PURibbonTrailRender*>(technique->getPURender()), nullptr);
    technique->forceEmission(emitter, 1);
    for (int i = 0; i < 8; ++i) {
        technique->update(0.1f);
        frame();
    }
    // The particle is 32 units up; the ribbon covers the way from the start.
    int lit = 0;
    for (int y = 33; y < 48; ++y)
        lit += pixel(32, y).r > 200 && pixel(32, y).g > 200 && pixel(32, y).b < 60;
    EXPECT_GE(lit, 10);
    EXPECT_TRUE(isDark(pixel(32, 20))); // nothing below the emitter
    EXPECT_TRUE(isDark(pixel(44, 40)));
}

// Beams and ribbons are drawn where the system is, not about the world's
// origin: the particle program takes world positions.
TEST_F(PURendererScriptTest, ChainsFollowAMovedSystem)
{
    material("rs/cyan", "cyan.png", Color4B(0, 255, 255, 255));
    const std::string still = "emitter Point p {\nemission_rate 0\nvelocity 0\ntime_to_live 100\n}\n";
    const std::string rising = "emitter Point p {\nemission_rate 0\nvelocity 40\ndirection 0 1 0\ntime_to_live 100\n"
                               "all_particle_dimensions 4\n}\n";
    // A beam to a particle 20 units up; a ribbon behind one rising from the system.
    const std::pair<std::string, Vec3> cases[] = {
        {"default_particle_width 4\nrenderer Beam {\nbeam_deviation 0\nbeam_jump_segments true\n}\n" + still,
         Vec3(0, 20, 0)},
        {"renderer RibbonTrail {\nrandom_initial_colour false\nribbontrail_width 6\nribbontrail_length 200\n"
         "colour_change 0 0 0 0\n}\n" +
             rising,
         Vec3()},
    };
    for (const auto& [renderer, start] : cases) {
        SCOPED_TRACE(renderer);
        PUEmitter* emitter = nullptr;
        PUParticleSystem3D* technique = running("visual_particle_quota 2\nmaterial rs/cyan\n" + renderer, &emitter);
        ASSERT_NE(technique, nullptr);
        ASSERT_NE(emitter, nullptr);
        // 20 units right: about 11 pixels at distance 100.
        technique->getParent()->setPosition3D(Vec3(20, 0, 0));
        emitter->setLocalPosition(start);
        technique->forceEmission(emitter, 1);
        for (int i = 0; i < 8; ++i) {
            technique->update(0.1f);
            frame();
        }
        int moved = 0, atOrigin = 0;
        for (int y = 33; y < 48; ++y) {
            moved += pixel(43, y).g > 200 && pixel(43, y).b > 200 && pixel(43, y).r < 60;
            atOrigin += !isDark(pixel(32, y)) || !isDark(pixel(21, y));
        }
        EXPECT_GE(moved, 5);
        EXPECT_EQ(atOrigin, 0);
        technique->getParent()->removeFromParent();
    }
}

} // namespace
