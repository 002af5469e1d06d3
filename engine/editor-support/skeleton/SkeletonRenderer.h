#pragma once
// A node that shows a skeleton loaded from a JSON skeleton file and its atlas:
// it draws every visible region and mesh attachment through the shared
// skeleton batch, one triangles command per attachment.
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

#include <memory>
#include <string>
#include <vector>

namespace skel {

class Atlas;
class AttachmentLoader;
class AttachmentVertices;
class MeshAttachment;
class RegionAttachment;
class Skeleton;
class SkeletonData;

class SkeletonRenderer : public ge::Node, public ge::BlendProtocol {
public:
    static SkeletonRenderer* createWithFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                            float scale = 1);
    // initWithFile must follow before the node is used.
    static SkeletonRenderer* create();

    SkeletonRenderer();
    SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~SkeletonRenderer() override;

    // False (and a log line) when the atlas or the skeleton file does not load;
    // the node then shows nothing.
    bool initWithFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    void initialize();

    void update(float delta) override;
    void draw(ge::Renderer* renderer, const ge::Mat4& transform, std::uint32_t flags) override;
    virtual void drawDebugShapes(ge::Renderer* renderer, const ge::Mat4& transform, std::uint32_t flags);
    ge::Rect getBoundingBox() const override;
    void onEnter() override;
    void onExit() override;

    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    // An empty name removes the skin; false (nothing changed) for an unknown one.
    bool setSkin(const std::string& skinName);
    bool setSkin(const char* skinName);

    Skeleton* getSkeleton() const { return _skeleton.get(); }
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void setDebugSlotsEnabled(bool enabled) { _debugSlots = enabled; }
    bool getDebugSlotsEnabled() const { return _debugSlots; }
    void setDebugBonesEnabled(bool enabled) { _debugBones = enabled; }
    bool getDebugBonesEnabled() const { return _debugBones; }

    // Stored and returned only: each slot's blend mode decides how it draws.
    void setBlendFunc(const ge::BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const ge::BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setOpacityModifyRGB(bool value) override { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const override { return _premultipliedAlpha; }

    virtual AttachmentVertices* getRegionAttachmentVertices(RegionAttachment* attachment) const;
    virtual AttachmentVertices* getMeshAttachmentVertices(MeshAttachment* attachment) const;

protected:
    std::unique_ptr<Atlas> _atlas;
    std::unique_ptr<AttachmentLoader> _attachmentLoader;
    ge::BlendFunc _blendFunc;
    // Posed positions of one attachment; sized for the largest one the data has.
    mutable std::vector<float> _worldVertices;
    bool _premultipliedAlpha = false;
    std::unique_ptr<SkeletonData> _skeletonData;
    std::unique_ptr<Skeleton> _skeleton;
    float _timeScale = 1;
    bool _debugSlots = false;
    bool _debugBones = false;
};

} // namespace skel
