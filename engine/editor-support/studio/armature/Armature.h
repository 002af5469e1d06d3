#pragma once
// The node that shows one armature of the export data: named bones built
// from the armature data, each showing one display, played by one
// ArmatureAnimation. The armature draws every bone's display itself in one
// pass instead of visiting the bones as ordinary children.
#include "engine/foundation/Map.h"
#include "engine/foundation/Vector.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/editor-support/studio/armature/SelfDrawnNode.h"
#include "engine/scene/TextureProtocol.h"

#include <string>

namespace ge::studio {

class ArmatureAnimation;
class ArmatureData;
class BatchNode;
class Bone;

class Armature : public SelfDrawnNode, public BlendProtocol {
public:
    static Armature* create();
    // Null when the data manager holds no armature data of that name.
    static Armature* create(const std::string& name);
    static Armature* create(const std::string& name, Bone* parentBone);
    Armature() = default;
    ~Armature() override;

    bool init() override { return init(""); }
    virtual bool init(const std::string& name);
    virtual bool init(const std::string& name, Bone* parentBone);

    void setAnchorPoint(const Vec2& anchorPoint) override;
    const Vec2& getAnchorPointInPoints() const override { return _unshiftedAnchorInPoints; }
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    using Node::draw;
    Rect getBoundingBox() const override;
    void update(float dt) override;
    // Within an update of the armatures holding it, true the first time this
    // one is reached as a bone's display: one shown on several bones steps
    // once in each update of the armature at the top, not once for each road
    // to it.
    bool firstReachInUpdate() const;
    const Mat4& getNodeToParentTransform() const override;
    using Node::getNodeToParentTransform;

    virtual void addBone(Bone* bone, const std::string& parentName);
    virtual Bone* getBone(const std::string& name) const;
    virtual void changeBoneParent(Bone* bone, const std::string& parentName);
    virtual void removeBone(Bone* bone, bool recursion);
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    virtual void updateOffsetPoint();
    virtual const Vec2& getOffsetPoints() const { return _offsetPoint; }
    // The armature keeps a reference on its player and binds it (and its
    // bones' tweens) to itself; the player it replaces is let go, unbound.
    virtual void setAnimation(ArmatureAnimation* animation);
    virtual ArmatureAnimation* getAnimation() const { return _animation; }
    virtual bool getArmatureTransformDirty() const { return _armatureTransformDirty; }
    virtual void drawColliderOutlines();
    // Kept (retained): the manager may drop its records while this runs.
    virtual void setArmatureData(ArmatureData* data);
    virtual ArmatureData* getArmatureData() const { return _armatureData; }
    virtual void setParentBone(Bone* parentBone);
    virtual Bone* getParentBone() const { return _parentBone; }
    virtual void setVersion(float version) { _version = version; }
    virtual float getVersion() const { return _version; }
    virtual void setBatchNode(BatchNode* batchNode);
    virtual BatchNode* getBatchNode() const { return _batchNode; }

    // The bone of that name, made (with its parents) when missing.
    Bone* ensureBone(const std::string& boneName);
    const Map<std::string, Bone*>& getBoneDic() const { return _boneDic; }
    const Vector<Bone*>& getTopBones() const { return _topBones; }
    // The last child whose current display holds the world point, or null.
    Bone* getBoneAtPoint(float x, float y) const;

protected:
    // Also the bones it keeps outside its children (each with what it shows):
    // they are updated with it.
    int tallestPart(const Node* node) const override;
    void clearBones();
    Bone* ensureBone(const std::string& boneName, int depth);

    ArmatureData* _armatureData = nullptr; // retained
    WeakHandle<BatchNode> _batchNode;
    // The bone of another armature that shows this one; it may go first.
    WeakHandle<Bone> _parentBone;
    float _version = 0.0f;
    mutable bool _armatureTransformDirty = true;
    Map<std::string, Bone*> _boneDic;
    Vector<Bone*> _topBones;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Vec2 _offsetPoint;
    Vec2 _unshiftedAnchorInPoints;
    ArmatureAnimation* _animation = nullptr; // retained
};

} // namespace ge::studio
