#pragma once
// Reads 3D model files into the plain model records: ".c3b" (binary) and
// ".c3t" (JSON) through one opened bundle, ".obj" statically. Model files
// are outside input: every count is checked against what the file holds, a
// damaged file fails its operation with a log line.
#include "engine/3d/Bundle3DData.h"
#include "engine/3d/BundleReader.h"
#include "engine/foundation/Data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ge {

struct BundleReference {
    std::string id;
    std::uint32_t type = 0;
    std::uint32_t offset = 0;
};

class Bundle3D {
public:
    static Bundle3D* createBundle();
    static void destroyBundle(Bundle3D* bundle);

    // The box of the vertices an index list uses; indices whose vertex lies
    // outside the array are left out.
    static AABB computeAABB(const std::vector<float>& vertices, std::int32_t stride,
                            const std::vector<std::uint16_t>& indices);
    static bool loadObj(MeshDatas& meshdatas, MaterialDatas& materialdatas, NodeDatas& nodedatas,
                        const std::string& fullPath, const char* mtlBasePath = nullptr);
    // Three corners per triangle, from any model file.
    static std::vector<Vec3> getTrianglesList(const std::string& path);

    Bundle3D();
    virtual void clear();
    virtual bool load(const std::string& path);
    virtual bool loadSkinData(const std::string& id, SkinData* skindata);
    virtual bool loadAnimationData(const std::string& id, Animation3DData* animationdata);
    virtual bool loadMeshes(MeshDatas& meshdatas);
    virtual bool loadNodes(NodeDatas& nodedatas);
    virtual bool loadMaterials(MaterialDatas& materialdatas);
    virtual ~Bundle3D();

    const std::string& getVersion() const { return _version; }

    // Section types of the binary format.
    enum SectionType : std::uint32_t {
        NODES = 2,
        ANIMATIONS = 3,
        MATERIALS = 16,
        MESHES = 34,
        MESH_SKIN = 36,
    };

    // Components of one vertex attribute beyond this are damage.
    static constexpr std::int32_t kMaxAttribComponents = 16;
    // Four bytes a component; 0 for a size beyond the limit.
    static std::int32_t attribBytes(std::int32_t size);

    struct Json;

    // Corners of one ".obj" polygon beyond this are damage: the triangulation
    // of a polygon costs more than its bytes.
    static constexpr std::size_t kMaxObjFaceCorners = 256;

private:
    // Attribute sizes sane and every index inside the vertex array; logs the fault.
    static bool checkMesh(const MeshData& mesh, const std::string& path);
    // folder + name for a name that stays inside the folder; otherwise (an
    // absolute name, one climbing out with "..") a log line and no name.
    static std::string fileBeside(const std::string& folder, const std::string& name);

    bool loadBinary(const std::string& path);
    bool loadJson(const std::string& path);
    const BundleReference* seekToSection(std::uint32_t type, const std::string& id);
    bool isVersion(std::initializer_list<const char*> versions) const;
    bool loadNodesFromSkin(NodeDatas& nodedatas);

    // Binary sections.
    bool loadMeshesBinary(MeshDatas& meshdatas);
    bool loadMeshesBinary_0_1(MeshDatas& meshdatas);
    bool loadMaterialsBinary(MaterialDatas& materialdatas);
    bool loadDiffuseMaterialsBinary(MaterialDatas& materialdatas, bool counted);
    bool loadNodesBinary(NodeDatas& nodedatas);
    NodeData* parseNodesRecursivelyBinary(bool& skeleton, bool singleSprite, int depth);
    bool loadSkinDataBinary(SkinData* skindata);
    bool loadAnimationDataBinary(const std::string& id, Animation3DData* animationdata);

    // JSON members.
    bool loadMeshesJson(MeshDatas& meshdatas);
    bool loadMeshesJson_0_1(MeshDatas& meshdatas);
    bool loadMaterialsJson(MaterialDatas& materialdatas);
    bool loadMaterialsJson_0_1(MaterialDatas& materialdatas);
    bool loadMaterialsJson_0_2(MaterialDatas& materialdatas);
    bool loadNodesJson(NodeDatas& nodedatas);
    bool loadSkinDataJson(SkinData* skindata);
    bool loadAnimationDataJson(const std::string& id, Animation3DData* animationdata);

    std::string _modelPath;
    std::string _path;
    std::string _version;
    std::string _jsonBuffer;
    std::unique_ptr<Json> _json;
    Data _binaryBuffer;
    BundleReader _binaryReader;
    std::vector<BundleReference> _references;
    bool _isBinary = false;
};

} // namespace ge
