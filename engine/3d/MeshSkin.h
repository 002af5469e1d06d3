#pragma once
// Binds one mesh to the bones that deform it and turns their world
// transforms into the 3x4 matrix palette of the skinning shaders.
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec4.h"
#include "engine/foundation/Vector.h"

#include <string>
#include <vector>

namespace ge {

class Bone3D;
class Skeleton3D;

class MeshSkin : public Ref {
public:
    // The skinning shaders have room for this many bones.
    static constexpr std::size_t kMaxBones = 60;

    // A name the skeleton lacks gets its parent-less stand-in bone, so later
    // bones keep the positions the vertex indices refer to.
    static MeshSkin* create(Skeleton3D* skeleton, const std::vector<std::string>& boneNames,
                            const std::vector<Mat4>& invBindPose);
    ~MeshSkin() override;

    std::size_t getBoneCount() const { return _skinBones.size(); }
    Bone3D* getBoneByIndex(std::size_t index) const;
    int getMatrixPaletteSize() const { return static_cast<int>(_skinBones.size() * 3); }
    const Vec4* getMatrixPalette();
    Mat4 getInverseBindPose(const Bone3D* bone) const;
    void clearSkinBones();

private:
    MeshSkin() = default;

    Vector<Bone3D*> _skinBones;
    std::vector<Mat4> _invBindPoses;
    Skeleton3D* _skeleton = nullptr;
    std::vector<Vec4> _matrixPalette;
};

} // namespace ge
