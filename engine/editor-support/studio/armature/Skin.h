#pragma once
// The sprite of a bone's sprite display. Its node-to-parent transform is the
// bone's armature-space matrix times the skin's rest transform, so its quad
// is computed in armature space and drawn under the armature's model-view.
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/scene/Sprite.h"

#include <string>

namespace ge::studio {

class Armature;
class Bone;

class Skin : public Sprite {
public:
    static Skin* create();
    static Skin* create(const std::string& fileName);
    // Null when the frame cache does not hold the name.
    static Skin* createWithSpriteFrameName(const std::string& frameName);

    bool initWithSpriteFrameName(const std::string& frameName) override;
    bool initWithFile(const std::string& fileName) override;
    using Sprite::initWithFile;

    using Sprite::draw;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void updateTransform() override;
    Mat4 getNodeToWorldTransform() const override;

    virtual void setSkinData(const BaseData& data);
    virtual const BaseData& getSkinData() const { return _skinData; }
    virtual void setBone(Bone* bone);
    virtual Bone* getBone() const { return _bone; }
    virtual const std::string& getDisplayName() const { return _displayName; }

    // The node-to-parent transform becomes bone matrix times rest transform.
    void updateArmatureTransform();
    // The world transform with the anchor point as the translation.
    Mat4 getNodeToWorldTransformAR() const;

    Skin() = default;

protected:
    BaseData _skinData;
    WeakHandle<Bone> _bone;
    WeakHandle<Armature> _armature;
    Mat4 _skinTransform = Mat4::IDENTITY;
    std::string _displayName;
    QuadCommand _quadCommand;
};

} // namespace ge::studio
