// Feeds arbitrary bytes to the navigation mesh loader as its tile-cache file
// (the geometry file holds one off-mesh link), then steps one agent on
// whatever loaded.
#include "FuzzSupport.h"

#include "engine/physics-navigation/NavMesh.h"
#include "engine/physics-navigation/NavMeshAgent.h"
#include "tests/support/NavMeshFileBuilder.h"

#include <cstddef>
#include <cstdint>
#include <stdlib.h>
#include <string>

namespace {

std::string s_nav;
std::string s_geom;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char dir[] = "/tmp/ge-fuzz-navmesh-XXXXXX";
    if (mkdtemp(dir)) {
        s_nav = std::string(dir) + "/input.bin";
        s_geom = std::string(dir) + "/input.gset";
        ge::test::writeFile(s_geom, ge::test::arenaGeometryText());
    }
    ge::test::NavGeometry floor;
    floor.addFloor(0, 0, 8, 8);
    fuzz::startWithDirector("navmesh_file", {{"arena", ge::test::buildNavMeshFile(ge::test::arenaGeometry())},
                                             {"floor", ge::test::buildNavMeshFile(floor)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (s_nav.empty() || !ge::test::writeFile(s_nav, std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    if (ge::NavMesh* mesh = ge::NavMesh::create(s_nav, s_geom)) {
        ge::NavMeshAgent* agent = ge::NavMeshAgent::create(ge::NavMeshAgentParam());
        mesh->addNavMeshAgent(agent);
        agent->move(ge::Vec3(5, 0, 5));
        for (int i = 0; i < 3; ++i)
            mesh->update(0.1f);
        mesh->removeNavMeshAgent(agent);
    }
    fuzz::releaseAutoreleased();
    return 0;
}
