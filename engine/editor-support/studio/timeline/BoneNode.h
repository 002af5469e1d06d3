#pragma once
// One bone of a studio skeleton: a node that keeps its child bones and its
// skins (every other child) apart and can draw a small debug "rack". Inside a
// skeleton the skeleton draws the skins and racks of all its bones in one
// global order; a bone on its own draws like an ordinary node.
#include "engine/foundation/Color.h"
#include "engine/foundation/Vec3.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

#include <algorithm>
#include <string>

namespace ge::studio::timeline {

class SkeletonNode;

class BoneNode : public Node, public BlendProtocol {
public:
    static BoneNode* create();
    static BoneNode* create(int length);
    ~BoneNode() override;

    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void sortAllChildren() override;

    virtual const Vector<BoneNode*>& getChildBones() const { return _childBones; }
    virtual Vector<BoneNode*>& getChildBones() { return _childBones; }
    virtual SkeletonNode* getRootSkeletonNode() const { return _rootSkeleton; }

    // Every bone below this one, depth first with the last child first.
    Vector<BoneNode*> getAllSubBones() const;
    // The skins of every bone of getAllSubBones, bone by bone.
    Vector<Node*> getAllSubSkins() const;

    virtual void addSkin(Node* skin, bool display);
    virtual void addSkin(Node* skin, bool display, bool hideOthers);
    virtual void displaySkin(Node* skin, bool hideOthers);
    virtual void displaySkin(const std::string& skinName, bool hideOthers);
    virtual Vector<Node*> getVisibleSkins() const;
    virtual const Vector<Node*>& getSkins() const { return _boneSkins; }
    virtual Vector<Node*>& getSkins() { return _boneSkins; }

    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    virtual void setDebugDrawEnabled(bool enabled) { _isRackShow = enabled; }
    virtual bool isDebugDrawEnabled() const { return _isRackShow; }
    virtual void setDebugDrawLength(float length);
    virtual float getDebugDrawLength() const { return static_cast<float>(_rackLength); }
    virtual void setDebugDrawWidth(float width);
    virtual float getDebugDrawWidth() const { return static_cast<float>(_rackWidth); }
    virtual void setDebugDrawColor(const Color4F& color);
    virtual Color4F getDebugDrawColor() const { return _rackColor; }
    // The union of the visible skins' boxes (and the rack when shown), in the
    // bone's own space.
    virtual Rect getVisibleSkinsRect() const;

    Rect getBoundingBox() const override;
    void setLocalZOrder(int localZOrder) override;
    void setName(const std::string& name) override;
    void setVisible(bool visible) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& contentSize) override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    // Set by the skeleton that indexes the bone (and cleared when it goes).
    static void assignRootSkeleton(BoneNode* bone, SkeletonNode* skeleton) { bone->_rootSkeleton = skeleton; }

protected:
    // Unlike the node's own, untracks every child as removeChild does.
    void doRemoveAllChildren(bool cleanup) override;
    void doRemoveChild(Node* child, bool cleanup) override;
    BoneNode();
    bool init() override;
    void updateColor() override;

    virtual void trackAddedChild(Node* child);
    virtual void untrackRemovedChild(Node* child);
    virtual void registerChildBone(BoneNode* bone);
    virtual void unregisterChildBone(BoneNode* bone);
    virtual void registerSkin(Node* skin);
    virtual void unregisterSkin(Node* skin);
    virtual void rebuildRackVertices();
    virtual void drawRack(const Mat4& transform, std::uint32_t flags);
    // Skeleton services, called by a skeleton on itself.
    virtual void appendRackToSkeletonBatch(BoneNode* bone);
    virtual void visitBoneSkins(Renderer* renderer, BoneNode* bone);

    // The rack's vertices in eye space, for a program without a model-view.
    void transformRack(const Mat4& modelView, const Vec2* vertices, Vec3* out, int count) const;
    // Draws count eye-space vertices with their colours, as fans or strips
    // of four, with the node's program and blend function.
    void drawColoredQuads(const Mat4& transform, const Vec3* vertices, const Color4F* colors, int count,
                          unsigned int mode) const;

    // Running bounds of rectangles; the zero rectangle until the first one.
    struct Bounds {
        bool started = false;
        Vec2 min, max;
        void include(const Rect& rect);
        Rect rect() const;
    };

    // Local z-order, then order of arrival, as the node sorts its children.
    template <class T>
    static void sortByZOrderKey(Vector<T*>& nodes)
    {
        std::sort(nodes.begin(), nodes.end(),
                  [](const T* a, const T* b) { return a->getLocalZOrderAndArrival() < b->getLocalZOrderAndArrival(); });
    }

    static constexpr int kRackVertexCount = 4;
    // Racks are given in eye space: their program has no model-view.
    static const char* const RackProgramName;

    CustomCommand _customCommand;
    BlendFunc _blendFunc{0x0302, 0x0303};
    bool _isRackShow = false;
    Color4F _rackColor{1, 1, 1, 1};
    int _rackLength = 50;
    int _rackWidth = 20;
    Vector<BoneNode*> _childBones;
    Vector<Node*> _boneSkins;
    SkeletonNode* _rootSkeleton = nullptr;
    Vec2 _squareVertices[kRackVertexCount];
    Color4F _squareColors[kRackVertexCount];
    Vec3 _noMVPVertices[kRackVertexCount];

    friend class SkeletonNode;
};

} // namespace ge::studio::timeline
