/*
 * Looks up each named bone in a skeleton and turns the bones' world transforms into palette rows
 * on request. Bones and inverse bind poses are parallel arrays, so one index serves both. The
 * palette is refilled on each request from what the bones report at that moment.
 */
#include "engine/3d/MeshSkin.h"

#include "engine/3d/Skeleton3D.h"

#include <algorithm>
#include <new>

namespace ge {

MeshSkin* MeshSkin::create(Skeleton3D* skeleton, const std::vector<std::string>& boneNames,
                           const std::vector<Mat4>& invBindPose)
{
    auto* skin = new (std::nothrow) MeshSkin();
    if (!skin)
        return nullptr;
    skin->_skeleton = skeleton;
    // This reference keeps the skeleton alive for the skin's lifetime; the destructor gives it
    // back.
    if (skeleton)
        skeleton->retain();
    for (const std::string& name : boneNames) {
        Bone3D* bone = skeleton ? skeleton->getBoneByName(name) : nullptr;
        skin->_skinBones.pushBack(bone ? bone : Bone3D::create(name));
    }
    skin->_invBindPoses = invBindPose;
    // Every skin bone has an inverse bind pose, identity where the model gave none.
    if (skin->_invBindPoses.size() < skin->_skinBones.size())
        skin->_invBindPoses.resize(skin->_skinBones.size(), Mat4::IDENTITY);
    skin->autorelease();
    return skin;
}

MeshSkin::~MeshSkin()
{
    clearSkinBones();
    if (_skeleton)
        _skeleton->release();
}

Bone3D* MeshSkin::getBoneByIndex(std::size_t index) const
{
    return index < _skinBones.size() ? _skinBones.at(index) : nullptr;
}

const Vec4* MeshSkin::getMatrixPalette()
{
    // Allocated on first use and then overwritten in place, so a returned pointer holds until
    // clearSkinBones or destruction.
    if (_matrixPalette.empty())
        _matrixPalette.assign(_skinBones.size() * 3, Vec4(0.0f, 0.0f, 0.0f, 0.0f));
    const std::size_t count = std::min(_skinBones.size(), _matrixPalette.size() / 3);
    for (std::size_t i = 0; i < count; ++i) {
        Mat4 m;
        Mat4::multiply(_skinBones.at(i)->getWorldTransform(), _invBindPoses[i], &m);
        // Mat4 stores columns, so elements 0, 4, 8 and 12 form the first row, ending in the x
        // translation. Bone 2 fills entries 6 to 8.
        _matrixPalette[i * 3] = Vec4(m.m[0], m.m[4], m.m[8], m.m[12]);
        _matrixPalette[i * 3 + 1] = Vec4(m.m[1], m.m[5], m.m[9], m.m[13]);
        _matrixPalette[i * 3 + 2] = Vec4(m.m[2], m.m[6], m.m[10], m.m[14]);
    }
    return _matrixPalette.data();
}

Mat4 MeshSkin::getInverseBindPose(const Bone3D* bone) const
{
    for (std::size_t i = 0; i < _skinBones.size(); ++i)
        if (_skinBones.at(i) == bone)
            return _invBindPoses[i];
    return Mat4::IDENTITY;
}

void MeshSkin::clearSkinBones()
{
    _skinBones.clear();
    _matrixPalette.clear();
    _matrixPalette.shrink_to_fit();
}

} // namespace ge
