// 3D models under the director on a headless 960 x 640 view:
// - 100 skinned models of 30 bones, each playing its one-second animation
//   over and over (so every timed frame poses every bone), updated and drawn
//   frame by frame, unlit ("ms_per_frame");
// - reading a model of 10,000 triangles from each format into the model
//   records (the time column, in ms: the file is read, parsed and checked,
//   no GPU work).
// The models are written by the benchmark (tests/engine/3d/ModelFixtures.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

#include "engine/3d/Animate3D.h"
#include "engine/3d/Animation3D.h"
#include "engine/3d/Bundle3D.h"
#include "engine/3d/Sprite3D.h"
#include "engine/actions/ActionInterval.h"
#include "benchmarks/SceneBench.h"
#include "tests/engine/3d/ModelFixtures.h"

namespace {

using namespace model_fixtures;

// Together these make 100 x 30 = 3,000 bones to pose in a frame.
constexpr int kModels = 100;
constexpr int kBones = 30;
constexpr int kFrames = 120;

void BM_SkinnedModels(benchmark::State& state)
{
    ge::Director* director = bench::startDirector("model3d", false);
    if (!director) {
        state.SkipWithError("no EGL display");
        return;
    }
    const std::string dir = freshFolder("bench");
    writeSolidPng(dir + "strip.png", 200, 200, 200);
    std::vector<std::string> bones;
    for (int b = 0; b < kBones; ++b)
        bones.push_back("bone" + std::to_string(b));
    writeFile(dir + "chain.c3b", chainC3b(bones));
    // The scene is built by the first lambda, and the helper's result becomes the counter. The
    // lambda captures by reference, which holds because the folder name outlives the call.
    state.counters["ms_per_frame"] = bench::timeSceneFrames(
        state, director,
        [&] {
            ge::Scene* scene = ge::Scene::create();
            // One clip serves all the models; each gets its own Animate3D over it.
            ge::Animation3D* clip = ge::Animation3D::create(dir + "chain.c3b", "bend");
            for (int i = 0; i < kModels; ++i) {
                ge::Sprite3D* model = ge::Sprite3D::create(dir + "chain.c3b");
                model->setScale(8);
                // Ten columns 90 apart and ten rows 60 apart: model 0 stands at (50, 40) and model
                // 99 at (860, 580), inside the 960 x 640 view. The row relies on i / 10 being an
                // integer division.
                model->setPosition3D(ge::Vec3(50 + (i % 10) * 90, 40 + (i / 10) * 60, 0));
                ge::Animate3D* animate = ge::Animate3D::create(clip);
                animate->setQuality(ge::Animate3D::Quality::HIGH);
                // The timed frames outlast one play of the clip: repeat it.
                model->runAction(ge::RepeatForever::create(animate));
                scene->addChild(model);
            }
            return scene;
        },
        kFrames);
}
BENCHMARK(BM_SkinnedModels)->Unit(benchmark::kMillisecond)->Iterations(3);

// A grid of 71 x 71 squares: 10,082 triangles over 5,184 vertices.
struct Grid {
    // Vertices on a side, one more than the squares. 72 is the smallest side that passes the
    // 10,000-triangle check in BM_LoadModel, as 71 would give 70 x 70 x 2 = 9,800. Above 256 the
    // vertex numbers would no longer fit in 16 bits.
    static constexpr int kSide = 72;
    std::vector<float> vertices; // position, normal, texture coordinate
    std::vector<std::uint16_t> indices;

    Grid()
    {
        // Eight floats a vertex, row by row, so the vertex at (x, y) has number y * 72 + x. The
        // index loop and the writers below depend on this layout.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                vertices.insert(vertices.end(), {static_cast<float>(x), static_cast<float>(y), 0, 0, 0, 1,
                                                 x / float(kSide - 1), y / float(kSide - 1)});
        for (int y = 0; y + 1 < kSide; ++y) {
            for (int x = 0; x + 1 < kSide; ++x) {
                // a is a square's corner nearest the origin and b the one a row above. The first
                // square gives 0, 1, 73 and 0, 73, 72, both counter-clockwise seen from +z, which
                // agrees with the normal (0, 0, 1).
                const auto a = static_cast<std::uint16_t>(y * kSide + x);
                const auto b = static_cast<std::uint16_t>(a + kSide);
                indices.insert(indices.end(), {a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(b + 1),
                                               a, static_cast<std::uint16_t>(b + 1), b});
            }
        }
    }

    std::string c3bFile() const
    {
        Bytes meshes;
        meshes.u32(1).u32(3);
        // The attributes are declared in the order the floats are stored, and their sizes 3 + 3 +
        // 2 add up to the eight floats of a vertex.
        attribute(meshes, 3, "VERTEX_ATTRIB_POSITION");
        attribute(meshes, 3, "VERTEX_ATTRIB_NORMAL");
        attribute(meshes, 2, "VERTEX_ATTRIB_TEX_COORD");
        // The count written is of floats, not vertices: 5,184 x 8 = 41,472.
        meshes.u32(static_cast<std::uint32_t>(vertices.size())).floats(vertices);
        meshes.u32(1).str("grid").u32(static_cast<std::uint32_t>(indices.size())).u16s(indices);
        // The lowest and highest corners of the grid, (0, 0, 0) and (71, 71, 0).
        meshes.floats({0, 0, 0, kSide - 1.0f, kSide - 1.0f, 0});
        Bytes nodes;
        // The node ties the pieces together by name: "grid" is the mesh part above and "m" the
        // material below, so a renamed one must change in both places.
        nodes.u32(1).str("grid").u8(0).matrix().u32(1).str("grid").str("m").u32(0).u32(0).u32(0);
        Bytes materials;
        materials.u32(1).str("m").floats(std::vector<float>(14, 1.0f)).u32(0);
        return c3b(0, 7,
                   {{"meshes", 34, meshes.bytes()}, {"materials", 16, materials.bytes()}, {"nodes", 2, nodes.bytes()}});
    }

    std::string c3tFile() const
    {
        // Copied to floats so that the indices can go through the same join as the vertices; the
        // largest, 5,183, is exact in a float.
        std::vector<float> list(indices.begin(), indices.end());
        return R"({"version":"0.7","meshes":[{"attributes":[
            {"size":3,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_POSITION"},
            {"size":3,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_NORMAL"},
            {"size":2,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_TEX_COORD"}],"vertices":[)" +
               join(vertices) + R"(],"parts":[{"id":"grid","indices":[)" + join(list) +
               R"(]}]}],"materials":[{"id":"m"}],"nodes":[{"id":"grid","parts":[{"meshpartid":"grid","materialid":"m"}]}]})";
    }

    std::string objFile() const
    {
        std::ostringstream out;
        out << "o grid\n";
        // Steps over whole vertices. Height and normal are the same for the entire grid and are
        // written as constants; offsets 6 and 7 are the texture coordinate.
        for (std::size_t v = 0; v < vertices.size(); v += 8)
            out << "v " << vertices[v] << ' ' << vertices[v + 1] << " 0\nvn 0 0 1\nvt " << vertices[v + 6] << ' '
                << vertices[v + 7] << '\n';
        for (std::size_t i = 0; i < indices.size(); i += 3) {
            out << 'f';
            // OBJ numbers its entries from 1, and each vertex wrote one v, vt and vn line, so one
            // number serves all three. The first face is 1/1/1 2/2/2 74/74/74.
            for (int k = 0; k < 3; ++k)
                out << ' ' << indices[i + k] + 1 << '/' << indices[i + k] + 1 << '/' << (indices[i + k] + 1);
            out << '\n';
        }
        return out.str();
    }
};

void BM_LoadModel(benchmark::State& state, const char* extension)
{
    // The director is created and the model file written before the loop, so neither is timed.
    ge::Director::getInstance();
    const Grid grid;
    const std::string path = freshFolder("load") + "grid" + extension;
    const std::string ext = extension;
    writeFile(path, ext == ".c3b" ? grid.c3bFile() : ext == ".c3t" ? grid.c3tFile() : grid.objFile());
    std::size_t triangles = 0;
    for (auto _ : state) {
        // Fresh records for each pass, so no pass adds to the results of the one before; freeing
        // them is timed as well.
        ge::MeshDatas meshes;
        ge::MaterialDatas materials;
        ge::NodeDatas nodes;
        if (ext == ".obj") {
            ge::Bundle3D::loadObj(meshes, materials, nodes, path);
        } else {
            ge::Bundle3D* bundle = ge::Bundle3D::createBundle();
            // The chain stops at the first step that fails, and the bundle is destroyed either
            // way.
            bundle->load(path) && bundle->loadMeshes(meshes) && bundle->loadMaterials(materials) &&
                bundle->loadNodes(nodes);
            ge::Bundle3D::destroyBundle(bundle);
        }
        // Three indices make a triangle: 30,246 / 3 = 10,082. A load that gave no mesh counts as
        // 0, and the check after the loop turns that into an error instead of a very fast time.
        triangles = meshes.meshes.empty() ? 0 : meshes.meshes[0]->partIndices.at(0).size() / 3;
    }
    if (triangles < 10000)
        state.SkipWithError("the model did not load");
    state.counters["triangles"] = static_cast<double>(triangles);
}
// The second argument only names the run; the third is the extension, dot included, which picks
// both the writer and the loader.
BENCHMARK_CAPTURE(BM_LoadModel, c3b, ".c3b")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, c3t, ".c3t")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, obj, ".obj")->Unit(benchmark::kMillisecond);

} // namespace
