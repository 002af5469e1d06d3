#pragma once
// Feeds arbitrary bytes to the model loaders as a file of one kind: whatever
// the counts, offsets and indices claim, nothing may read or allocate beyond
// what the file holds, and what loads must be consistent (indices inside the
// vertices, skeletons buildable).
#include "FuzzSupport.h"
#include "engine/3d/Bundle3D.h"
#include "engine/3d/Skeleton3D.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzz {

inline std::string modelFolder()
{
    static const std::string folder = [] {
        char dir[] = "/tmp/ge-fuzz-model-XXXXXX";
        return std::string(mkdtemp(dir) ? dir : "/tmp") + "/";
    }();
    return folder;
}

inline void checkMeshes(const ge::MeshDatas& meshes)
{
    for (const ge::MeshData* mesh : meshes.meshes) {
        const std::size_t count = mesh->getVertexCount();
        for (const auto& part : mesh->partIndices)
            for (std::uint16_t index : part)
                if (index >= count)
                    std::abort();
    }
}

inline void runModel(const char* extension, const std::uint8_t* data, std::size_t size)
{
    const std::string path = modelFolder() + "model" + extension;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    ge::MeshDatas meshes;
    ge::MaterialDatas materials;
    ge::NodeDatas nodes;
    if (std::string(extension) == ".obj") {
        if (ge::Bundle3D::loadObj(meshes, materials, nodes, path))
            checkMeshes(meshes);
    } else {
        ge::Bundle3D* bundle = ge::Bundle3D::createBundle();
        if (bundle->load(path)) {
            if (bundle->loadMeshes(meshes))
                checkMeshes(meshes);
            bundle->loadMaterials(materials);
            bundle->loadNodes(nodes);
            ge::SkinData skin;
            bundle->loadSkinData("", &skin);
            ge::Animation3DData animation;
            bundle->loadAnimationData("", &animation);
            bundle->loadAnimationData("walk", &animation);
        }
        ge::Bundle3D::destroyBundle(bundle);
    }
    ge::Skeleton3D::create(nodes.skeleton);
    ge::Bundle3D::getTrianglesList(path);
    releaseAutoreleased();
}

} // namespace fuzz
