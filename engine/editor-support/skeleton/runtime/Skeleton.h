#pragma once
// One posed instance of skeleton data: bones with world transforms, slots
// with their colour and attachment, and the draw order.
#include "engine/editor-support/skeleton/runtime/SkeletonData.h"

#include <vector>

namespace skel {

class Skeleton;

class Bone {
public:
    Bone(const BoneData& data, Skeleton& skeleton, Bone* parent) : data(data), skeleton(skeleton), parent(parent)
    {
        setToSetupPose();
    }
    void setToSetupPose();
    // From the local values and the parent's world transform (parents first).
    void updateWorldTransform();

    const BoneData& data;
    Skeleton& skeleton;
    Bone* parent;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // What the world transform is made of: the local values, as constraints
    // changed them this frame (the animated values stay as keyed).
    float appliedRotation = 0, appliedScaleX = 1, appliedScaleY = 1;
    // World: x axis (a, c), y axis (b, d), origin (worldX, worldY).
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

class Slot {
public:
    Slot(const SlotData& data, Bone& bone) : data(data), bone(bone) {}

    Attachment* getAttachment() const { return _attachment; }
    void setAttachment(Attachment* attachment);
    void setToSetupPose(const Skeleton& skeleton);

    const SlotData& data;
    Bone& bone;
    float r = 1, g = 1, b = 1, a = 1;
    // Offsets added to the mesh attachment's vertices (empty: none); cleared
    // when the attachment changes.
    std::vector<float> deform;

private:
    Attachment* _attachment = nullptr;
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData& data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    void updateWorldTransform();
    void update(float delta) { time += delta; }
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    // Null or empty removes the skin; false (nothing changed) for an unknown name.
    bool setSkinByName(const char* name);
    void setSkin(Skin* skin);
    Skin* getSkin() const { return _skin; }
    // From the active skin, then the default skin; null when neither has it.
    Attachment* getAttachment(int slotIndex, const std::string& key) const;

    Bone* findBone(const std::string& name);
    Slot* findSlot(const std::string& name);

    const SkeletonData& data;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<Slot*> drawOrder;
    float r = 1, g = 1, b = 1, a = 1;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    float time = 0;

private:
    // One step of a frame's posing: a bone from its parent, or a constraint
    // (which poses its bones again). Made once, in an order where each step
    // finds what it reads already posed, so a bone is posed once a frame
    // unless a constraint moved an ancestor it is read through.
    struct UpdateStep {
        int bone;
        const IkConstraintData* ik;
    };
    void buildUpdateOrder();

    Skin* _skin = nullptr;
    std::vector<UpdateStep> _updateOrder;
};

} // namespace skel
