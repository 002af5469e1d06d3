#include "engine/editor-support/studio/armature/Armature.h"

#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/editor-support/studio/armature/BatchNode.h"
#include "engine/editor-support/studio/armature/Bone.h"
#include "engine/editor-support/studio/armature/ColliderDetector.h"
#include "engine/editor-support/studio/armature/DisplayManager.h"
#include "engine/editor-support/studio/armature/Skin.h"
#include "engine/editor-support/studio/armature/Tween.h"
#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/OnceWalk.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/DrawPrimitives.h"

#include <algorithm>
#include <new>

namespace ge::studio {

namespace {

const char* const kNewArmatureName = "new_armature";

// Armatures shown by bones of the armature being built, and so on down. File
// data may name an armature inside itself, or nest and branch so far that
// building would never end: both are refused.
class NestingGuard {
public:
    static constexpr std::size_t kMaxDepth = 16;
    static constexpr int kMaxArmatures = 256;

    explicit NestingGuard(const std::string& name)
    {
        if (std::find(s_names.begin(), s_names.end(), name) != s_names.end()) {
            log("Armature: %s shows itself among its own bones", name.c_str());
            return;
        }
        if (s_names.size() >= kMaxDepth) {
            log("Armature: %s nests armatures more than %zu deep", name.c_str(), kMaxDepth);
            return;
        }
        if (s_names.empty())
            s_built = 0;
        if (++s_built > kMaxArmatures) {
            log("Armature: %s would build more than %d nested armatures", name.c_str(), kMaxArmatures);
            return;
        }
        s_names.push_back(name);
        _entered = true;
    }
    ~NestingGuard()
    {
        if (_entered)
            s_names.pop_back();
    }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

    bool entered() const { return _entered; }

private:
    static inline std::vector<std::string> s_names;
    static inline int s_built = 0;
    bool _entered = false;
};

// An armature shown on several bones is updated, and drawn, once for each
// update or draw of the armatures holding it: the first bone's road does it.
thread_local OnceWalk t_updates, t_draws;

template <class Init>
Armature* makeArmature(Init init)
{
    auto* armature = new (std::nothrow) Armature();
    if (armature && init(armature)) {
        armature->autorelease();
        return armature;
    }
    delete armature;
    return nullptr;
}

} // namespace

Armature* Armature::create()
{
    return makeArmature([](Armature* armature) { return armature->init(); });
}

Armature* Armature::create(const std::string& name)
{
    return makeArmature([&name](Armature* armature) { return armature->init(name); });
}

Armature* Armature::create(const std::string& name, Bone* parentBone)
{
    return makeArmature([&](Armature* armature) { return armature->init(name, parentBone); });
}

Armature::~Armature()
{
    clearBones();
    if (_animation) {
        _animation->init(nullptr);
        _animation->release();
    }
    if (_armatureData)
        _armatureData->release();
}

void Armature::setArmatureData(ArmatureData* data)
{
    if (data == _armatureData)
        return;
    if (data)
        data->retain();
    if (_armatureData)
        _armatureData->release();
    _armatureData = data;
}

void Armature::clearBones()
{
    // Bones a script still holds must not reach this armature any more, nor
    // may displays that only point at it as their parent (particles).
    for (const auto& entry : _boneDic) {
        for (DecorativeDisplay* display : entry.second->getDisplayManager()->getDecorativeDisplayList()) {
            Node* node = display->getDisplay();
            if (node && node->getParent() == this && !_children.contains(node))
                node->setParent(nullptr);
        }
        entry.second->setArmature(nullptr);
    }
    for (Bone* bone : _topBones)
        bone->setArmature(nullptr);
    _boneDic.clear();
    _topBones.clear();
}

bool Armature::init(const std::string& name, Bone* parentBone)
{
    _parentBone = parentBone;
    return init(name);
}

bool Armature::init(const std::string& name)
{
    removeAllChildren();
    setAnimation(ArmatureAnimation::create(this));
    clearBones();
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _name = name;

    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    if (!name.empty()) {
        ArmatureData* armatureData = manager->getArmatureData(name);
        AnimationData* animationData = manager->getAnimationData(name);
        if (!armatureData || !animationData) {
            log("Armature: no armature or animation data named %s", name.c_str());
            return false;
        }
        const NestingGuard nesting(name);
        if (!nesting.entered())
            return false;
        // Bones built from cached data count against the load that places
        // the armature: a layout naming one export many times reads it once.
        LoadBudget::Use load;
        if (!load->takeNodes(1 + armatureData->bones.size(), "armature " + name))
            return false;
        _animation->setAnimationData(animationData);
        setArmatureData(armatureData);

        MovementData* firstMovement = animationData->movementNames.empty()
                                          ? nullptr
                                          : animationData->getMovement(animationData->movementNames[0]);
        // Sorted names: the same data builds the same bone order everywhere.
        std::vector<std::string> boneNames = armatureData->bones.keys();
        std::sort(boneNames.begin(), boneNames.end());
        for (const std::string& boneName : boneNames) {
            Bone* bone = ensureBone(boneName);
            MovementBoneData* movementBone = firstMovement ? firstMovement->getMovementBoneData(boneName) : nullptr;
            if (!bone || !movementBone || movementBone->frames.empty())
                continue;
            // Every bone takes the pose of the first frame of the first movement.
            FrameData* frame = movementBone->frames.front();
            bone->getTweenData()->copy(frame);
            bone->changeDisplayWithIndex(frame->displayIndex, false);
        }
        update(0);
        updateOffsetPoint();
    } else {
        _name = kNewArmatureName;
        ArmatureData* armatureData = ArmatureData::create();
        AnimationData* animationData = AnimationData::create();
        if (!armatureData || !animationData)
            return false;
        armatureData->name = kNewArmatureName;
        animationData->name = kNewArmatureName;
        setArmatureData(armatureData);
        manager->addArmatureData(kNewArmatureName, armatureData, "");
        manager->addAnimationData(kNewArmatureName, animationData, "");
        _animation->setAnimationData(animationData);
    }

    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor"));
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    return true;
}

Bone* Armature::ensureBone(const std::string& boneName)
{
    return ensureBone(boneName, 0);
}

Bone* Armature::ensureBone(const std::string& boneName, int depth)
{
    if (Bone* bone = getBone(boneName))
        return bone;
    BoneData* boneData = _armatureData ? _armatureData->getBoneData(boneName) : nullptr;
    if (!boneData)
        return nullptr;
    std::string parentName = boneData->parentName;
    if (!parentName.empty()) {
        // Parents first. A parent without data, or a chain of parents that
        // comes back to itself, leaves the bone at the top.
        if (depth > static_cast<int>(_armatureData->bones.size())) {
            log("Armature: bone %s is its own ancestor in %s", boneName.c_str(), _name.c_str());
            parentName.clear();
        } else if (!ensureBone(parentName, depth + 1)) {
            parentName.clear();
        }
        // The walk up may have come round to this bone.
        if (Bone* bone = getBone(boneName))
            return bone;
    }
    Bone* bone = Bone::create(boneName);
    if (!bone)
        return nullptr;
    addBone(bone, parentName);
    bone->setBoneData(boneData);
    bone->getDisplayManager()->changeDisplayWithIndex(-1, false);
    return bone;
}

void Armature::addBone(Bone* bone, const std::string& parentName)
{
    if (!bone)
        return;
    Bone* parent = parentName.empty() ? nullptr : _boneDic.at(parentName);
    if (parent)
        parent->addChildBone(bone);
    else if (!_topBones.contains(bone))
        _topBones.pushBack(bone);
    bone->setArmature(this);
    _boneDic.insert(bone->getName(), bone);
    if (bone->getParent() != this)
        addChild(bone);
}

Bone* Armature::getBone(const std::string& name) const
{
    return _boneDic.at(name);
}

void Armature::changeBoneParent(Bone* bone, const std::string& parentName)
{
    if (!bone)
        return;
    if (Bone* parent = bone->getParentBone())
        parent->removeChildBone(bone, false);
    if (parentName.empty())
        return;
    if (Bone* parent = _boneDic.at(parentName)) {
        parent->addChildBone(bone);
        // Refused (the parent is below the bone): it stays where it was.
        if (bone->getParentBone() == parent)
            _topBones.eraseObject(bone);
    } else if (!_topBones.contains(bone)) {
        _topBones.pushBack(bone);
    }
}

void Armature::removeBone(Bone* bone, bool recursion)
{
    if (!bone)
        return;
    const KeepAlive keep(this); // the bone's exit handlers may drop the armature
    // Held until the last list lets it go.
    bone->retain();
    if (_animation)
        _animation->removeTween(bone->getTween());
    bone->setArmature(nullptr);
    bone->removeFromParent(recursion);
    _topBones.eraseObject(bone);
    if (_boneDic.at(bone->getName()) == bone)
        _boneDic.erase(bone->getName());
    removeChild(bone, true);
    bone->release();
}

void Armature::setAnimation(ArmatureAnimation* animation)
{
    if (animation == _animation)
        return;
    if (animation) {
        animation->retain();
        animation->init(this);
    }
    // The old player plays this armature no more; it may still be running
    // (a listener replacing it), so it is unbound, not stopped.
    if (_animation) {
        _animation->init(nullptr);
        _animation->release();
    }
    _animation = animation;
    // The bones' tweens report their frame events to the new player.
    for (const auto& entry : _boneDic)
        entry.second->getTween()->setAnimation(animation);
}

void Armature::setBatchNode(BatchNode* batchNode)
{
    _batchNode = batchNode;
}

void Armature::setParentBone(Bone* parentBone)
{
    _parentBone = parentBone;
    for (const auto& entry : _boneDic)
        entry.second->setArmature(this);
}

void Armature::setAnchorPoint(const Vec2& anchorPoint)
{
    if (anchorPoint.equals(_anchorPoint))
        return;
    _anchorPoint = anchorPoint;
    const float width = _contentSize.width * anchorPoint.x;
    const float height = _contentSize.height * anchorPoint.y;
    _anchorPointInPoints.set(width - _offsetPoint.x, height - _offsetPoint.y);
    _unshiftedAnchorInPoints.set(width, height);
    markTransformChanged();
}

void Armature::onEnter()
{
    Node::onEnter();
    scheduleUpdate();
}

void Armature::onExit()
{
    Node::onExit();
    unscheduleUpdate();
}

void Armature::update(float dt)
{
    const OnceWalk::Scope walk(t_updates);
    // A plain move is drawn without building the transform, so the flag is
    // read here too: the bones' colliders must follow every move.
    if (_transformDirty)
        _armatureTransformDirty = true;
    // Listeners of this player, or of a nested armature's, may take this
    // armature away; the player may be replaced by a callback it delivers:
    // it holds itself.
    const KeepAlive self(this);
    if (_animation)
        _animation->update(dt);
    for (std::size_t i = 0; i < _topBones.size(); ++i)
        _topBones.at(i)->update(dt);
    _armatureTransformDirty = false;
}

const Mat4& Armature::getNodeToParentTransform() const
{
    if (_transformDirty)
        _armatureTransformDirty = true;
    return Node::getNodeToParentTransform();
}

void Armature::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    const OnceWalk::Scope walk(t_draws);
    for (std::size_t i = 0; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        auto* bone = dynamic_cast<Bone*>(child);
        if (!bone) {
            child->visit(renderer, transform, flags);
            continue;
        }
        Node* display = bone->getDisplayRenderNode();
        if (!display)
            continue;
        switch (bone->getDisplayRenderNodeType()) {
        case kDisplaySprite:
            if (auto* skin = dynamic_cast<Skin*>(display)) {
                skin->updateTransform();
                BlendFunc blend = _blendFunc;
                if (bone->getBlendFunc() != BlendFunc::ALPHA_PREMULTIPLIED)
                    blend = bone->getBlendFunc();
                else if (_blendFunc == BlendFunc::ALPHA_PREMULTIPLIED && skin->getTexture() &&
                         !skin->getTexture()->hasPremultipliedAlpha())
                    blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
                skin->setBlendFunc(blend);
                skin->draw(renderer, transform, flags);
            }
            break;
        case kDisplayArmature:
            // Its bones' matrices already hold the holding bone's.
            if (t_draws.first(display))
                static_cast<Armature*>(display)->draw(renderer, transform, flags);
            break;
        default: display->visit(renderer, transform, flags); break;
        }
    }
}

bool Armature::firstReachInUpdate() const
{
    return t_updates.first(this);
}

int Armature::tallestPart(const Node* node) const
{
    int tallest = Node::tallestPart(node);
    // A bone among the children was measured there, with what it shows; one
    // taken out of them is still updated through the armature.
    for (auto it = _boneDic.begin(); it != _boneDic.end() && tallest != kHeld; ++it)
        if (it->second->getParent() != this)
            tallest = taller(tallest, it->second->treeHeight(node));
    return tallest;
}

Rect Armature::getBoundingBox() const
{
    bool first = true;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (Node* child : _children) {
        auto* bone = dynamic_cast<Bone*>(child);
        if (!bone)
            continue;
        const Rect r = bone->getDisplayManager()->getBoundingBox();
        if (r.equals(Rect(0, 0, 0, 0)))
            continue;
        if (first) {
            minX = r.getMinX();
            minY = r.getMinY();
            maxX = r.getMaxX();
            maxY = r.getMaxY();
            first = false;
        } else {
            minX = std::min(minX, r.getMinX());
            minY = std::min(minY, r.getMinY());
            maxX = std::max(maxX, r.getMaxX());
            maxY = std::max(maxY, r.getMaxY());
        }
    }
    return RectApplyTransform(Rect(minX, minY, maxX - minX, maxY - minY), getNodeToParentTransform());
}

void Armature::updateOffsetPoint()
{
    const Rect box = getBoundingBox();
    setContentSize(box.size);
    _offsetPoint.set(-box.origin.x, -box.origin.y);
    if (box.size.width != 0 && box.size.height != 0)
        setAnchorPoint(Vec2(_offsetPoint.x / box.size.width, _offsetPoint.y / box.size.height));
}

Bone* Armature::getBoneAtPoint(float x, float y) const
{
    for (std::size_t i = _children.size(); i-- > 0;) {
        auto* bone = dynamic_cast<Bone*>(_children.at(i));
        if (bone && bone->getDisplayManager()->containPoint(x, y))
            return bone;
    }
    return nullptr;
}

void Armature::drawColliderOutlines()
{
    for (const auto& entry : _boneDic) {
        ColliderDetector* detector = entry.second->getColliderDetector();
        if (!detector)
            continue;
        for (ColliderBody* body : detector->getColliderBodyList()) {
            const std::vector<Vec2>& points = body->getTransformedVertices();
            DrawPrimitives::drawPoly(points.data(), static_cast<unsigned>(points.size()), true);
        }
    }
}

} // namespace ge::studio
