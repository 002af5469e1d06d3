#pragma once
// One bone of an armature: combines the pose its tween writes with its rest
// transform, its own node properties and its parent bone into a
// bone-to-armature matrix, and shows one display at a time. Every bone is a
// direct child node of its armature; the bone tree is kept in each bone's
// own child-bone list, apart from the node's children, so node walks
// (enter, exit, cascades) never meet a bone twice.
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Vector.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/scene/Node.h"

#include <string>

namespace ge::studio {

class Armature;
class BaseData;
class BoneData;
class ColliderDetector;
class DisplayData;
class DisplayManager;
class FrameData;
class Tween;

class Bone : public Node {
public:
    static Bone* create();
    static Bone* create(const std::string& name);
    ~Bone() override;

    bool init() override { return init(""); }
    virtual bool init(const std::string& name);

    void setLocalZOrder(int localZOrder) override;
    void update(float delta) override;
    Mat4 getNodeToWorldTransform() const override;
    // The display's colour: the bone's displayed colour times the pose's.
    void updateColor() override;
    // A cascade through the bone hands its display the value it carries,
    // and the other only when that changed: handing on both would cascade
    // each nested display twice, 2^depth times at the bottom of a chain.
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;

    virtual void setTransformDirty(bool dirty) { _boneTransformDirty = dirty; }
    virtual bool isTransformDirty() const { return _boneTransformDirty; }
    virtual const Mat4& getNodeToArmatureTransform() const { return _worldTransform; }
    // The collider detector of the current display, or null.
    virtual ColliderDetector* getColliderDetector() const;
    virtual void setBoneData(BoneData* boneData);
    virtual BoneData* getBoneData() const { return _boneData; }
    virtual void setArmature(Armature* armature);
    virtual Armature* getArmature() const { return _armature; }
    virtual void setChildArmature(Armature* armature);
    virtual Armature* getChildArmature() const { return _childArmature; }
    virtual DisplayManager* getDisplayManager() const { return _displayManager; }
    virtual void setIgnoreMovementBoneData(bool ignore) { _ignoreMovementBoneData = ignore; }
    virtual bool isIgnoreMovementBoneData() const { return _ignoreMovementBoneData; }
    virtual void setBlendFunc(const BlendFunc& blendFunc);
    virtual const BlendFunc& getBlendFunc() const { return _blendFunc; }
    virtual void setBlendDirty(bool dirty) { _blendDirty = dirty; }
    virtual bool isBlendDirty() const { return _blendDirty; }
    virtual FrameData* getTweenData() const { return _tweenData; }
    virtual BaseData* getWorldInfo() const { return _worldInfo; }

    Tween* getTween() const { return _tween; }
    float getDataVersion() const { return _dataVersion; }

    // The bone tree.
    void addChildBone(Bone* child);
    void removeChildBone(Bone* child, bool recursion);
    using Node::removeFromParent;
    void removeFromParent(bool recursion);
    const Vector<Bone*>& getChildBones() const { return _childBones; }
    void setParentBone(Bone* parent) { _parentBone = parent; }
    Bone* getParentBone() const { return _parentBone; }

    void updateZOrder();

    // Displays, through the display manager.
    Node* getDisplayRenderNode() const;
    int getDisplayRenderNodeType() const;
    void addDisplay(DisplayData* displayData, int index);
    void addDisplay(Node* display, int index);
    void removeDisplay(int index);
    void changeDisplayWithIndex(int index, bool force);
    void changeDisplayWithName(const std::string& name, bool force);

protected:
    Bone() = default;
    // Also what the bone shows: cascades and updates go on into it.
    int tallestPart(const Node* node) const override;
    // Adds the parent's (or outer bone's) world placement to this bone's.
    void applyParentWorldInfo(const Bone* parent);

    BoneData* _boneData = nullptr; // retained
    Armature* _armature = nullptr;
    Armature* _childArmature = nullptr; // retained
    DisplayManager* _displayManager = nullptr; // owned
    bool _ignoreMovementBoneData = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _blendDirty = false;
    Tween* _tween = nullptr; // owned
    FrameData* _tweenData = nullptr; // owned
    Bone* _parentBone = nullptr;
    bool _boneTransformDirty = true;
    Mat4 _worldTransform = Mat4::IDENTITY;
    BaseData* _worldInfo = nullptr; // owned
    // The armature's parent bone, in another armature that may go first.
    WeakHandle<Bone> _outerParentBone;
    float _dataVersion = 0.0f;
    Vector<Bone*> _childBones;

private:
    // The value the cascade running through the bone carries, if any.
    enum class Carried : std::uint8_t {
        Both,
        Color,
        Opacity
    };
    Carried _carried = Carried::Both;
};

} // namespace ge::studio
