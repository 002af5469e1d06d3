/*
 * Poses a skeleton and resolves what its slots show. The constructor builds bones, slots and draw
 * order from the shared data, then works out one flat list of update steps. On an update, the
 * local rotation and scale are copied to the applied values, and the steps run in order: a plain
 * step composes a bone with its parent, a constraint step changes applied values and poses its
 * bones again. World transforms are therefore stale after a change of pose until
 * updateWorldTransform runs. Attachments are looked up in the active skin first, then in the
 * default one.
 */
#include "engine/editor-support/skeleton/runtime/Skeleton.h"

#include "engine/editor-support/skeleton/runtime/Attachment.h"
#include "engine/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// Columns are axes: (a, c) is the x axis and (b, d) the y axis, as in Bone.
struct Local {
    float a, b, c, d;
};

// Shear turns the axes separately. Rotation 90 with scales 2 and 1 and no shear gives the x axis
// (0, 2) and the y axis (-1, 0).
Local localMatrix(float rotation, float shearX, float shearY, float scaleX, float scaleY)
{
    const float rx = (rotation + shearX) * kDegRad;
    const float ry = (rotation + 90 + shearY) * kDegRad;
    return {std::cos(rx) * scaleX, std::cos(ry) * scaleY, std::sin(rx) * scaleX, std::sin(ry) * scaleY};
}

} // namespace

void Bone::setToSetupPose()
{
    x = data.x;
    y = data.y;
    rotation = data.rotation;
    scaleX = data.scaleX;
    scaleY = data.scaleY;
    shearX = data.shearX;
    shearY = data.shearY;
}

// Rotation and scale come from the applied values, position and shear from the animated ones. The
// parent must already be posed, as its matrix is read directly.
void Bone::updateWorldTransform()
{
    const float sx = skeleton.scaleX;
    const float sy = skeleton.scaleY;
    if (!parent) {
        const Local l = localMatrix(appliedRotation, shearX, shearY, appliedScaleX, appliedScaleY);
        // The skeleton's scale enters at the root, by rows, and reaches the other bones through
        // their parents' matrices.
        a = l.a * sx;
        b = l.b * sx;
        c = l.c * sy;
        d = l.d * sy;
        worldX = x * sx + skeleton.x;
        worldY = y * sy + skeleton.y;
        return;
    }
    const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // The origin goes through the full parent matrix in all modes; the transform mode affects only
    // the axes.
    worldX = pa * x + pb * y + parent->worldX;
    worldY = pc * x + pd * y + parent->worldY;
    // The matrix before the skeleton's own scale goes back on.
    Local m{};
    switch (data.transformMode) {
    case TransformMode::Normal: {
        const Local l = localMatrix(appliedRotation, shearX, shearY, appliedScaleX, appliedScaleY);
        a = pa * l.a + pb * l.c;
        b = pa * l.b + pb * l.d;
        c = pc * l.a + pd * l.c;
        d = pc * l.b + pd * l.d;
        // The parent's matrix already holds the skeleton's scale, so going on to the end would
        // apply it twice.
        return;
    }
    case TransformMode::OnlyTranslation:
        m = localMatrix(appliedRotation, shearX, shearY, appliedScaleX, appliedScaleY);
        break;
    case TransformMode::NoRotationOrReflection: {
        // Takes the skeleton's scale off the parent's x axis; a zero scale gives 0 instead of a
        // division by zero.
        const float qx = sx != 0 ? pa / sx : 0;
        const float qy = sy != 0 ? pc / sy : 0;
        float s = qx * qx + qy * qy;
        float theta;
        Local p{};
        if (s > 0.0001f) {
            // The y axis is rebuilt at a right angle to x with the area kept, and the absolute
            // value drops any reflection. A parent scaled 2 by 3 gives k = 6 / 4 = 1.5 and a y
            // axis of length 3.
            const float k = std::fabs(pa * pd - pb * pc) / (pa * pa + pc * pc);
            theta = std::atan2(qy, qx) / kDegRad;
            p = {qx, -k * qy, qy, k * qx};
        } else {
            // No x axis left: keep the y axis only.
            theta = 90 - std::atan2(pd, pb) / kDegRad;
            s = std::sqrt(pb * pb + pd * pd);
            p = {0, 0, 0, 0};
            const float t = theta * kDegRad;
            p.b = -std::sin(t) * s;
            p.d = std::cos(t) * s;
        }
        // Turning back by theta first cancels the parent's rotation: under a parent turned 30
        // degrees, a rotation of 10 enters as -20 and comes out as 10 when the parent's scale is
        // uniform.
        const Local l = localMatrix(appliedRotation - theta, shearX, shearY, appliedScaleX, appliedScaleY);
        m = {p.a * l.a + p.b * l.c, p.a * l.b + p.b * l.d, p.c * l.a + p.d * l.c, p.c * l.b + p.d * l.d};
        break;
    }
    case TransformMode::NoScale:
    case TransformMode::NoScaleOrReflection: {
        const float cr = std::cos(appliedRotation * kDegRad), sr = std::sin(appliedRotation * kDegRad);
        // The direction in which the parent carries the bone's x axis; dividing by its length
        // below removes the parent's scale.
        float zx = sx != 0 ? (pa * cr + pb * sr) / sx : 0;
        float zy = sy != 0 ? (pc * cr + pd * sr) / sy : 0;
        const float len = std::sqrt(zx * zx + zy * zy);
        if (len > 0.00001f) {
            zx /= len;
            zy /= len;
        }
        float sign = 1;
        // A skeleton flipped on one axis makes the determinant negative by itself, so only a sign
        // that differs from that flip counts as a reflection by the parent bones.
        if (data.transformMode == TransformMode::NoScale && ((pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0))))
            sign = -1;
        // The rotation is 0 because z already contains it.
        const Local l = localMatrix(0, shearX, shearY, appliedScaleX, appliedScaleY);
        const Local z{zx, -sign * zy, zy, sign * zx};
        m = {z.a * l.a + z.b * l.c, z.a * l.b + z.b * l.d, z.c * l.a + z.d * l.c, z.c * l.b + z.d * l.d};
        break;
    }
    }
    a = m.a * sx;
    b = m.b * sx;
    c = m.c * sy;
    d = m.d * sy;
}

// Deform offsets belong to one attachment's vertices, so they go when it changes; setting the same
// attachment again keeps them.
void Slot::setAttachment(Attachment* attachment)
{
    if (attachment != _attachment)
        deform.clear();
    _attachment = attachment;
}

void Slot::setToSetupPose(const Skeleton& skeleton)
{
    r = data.r;
    g = data.g;
    b = data.b;
    a = data.a;
    setAttachment(data.attachmentName.empty() ? nullptr : skeleton.getAttachment(data.index, data.attachmentName));
}

Skeleton::Skeleton(const SkeletonData& skeletonData) : data(skeletonData)
{
    // Both vectors are sized once: bones and slots point into them.
    bones.reserve(data.bones.size());
    // A parent must come before its children in the data, and its index must be its position,
    // since its address is taken while the vector is being filled.
    for (const auto& boneData : data.bones)
        bones.emplace_back(*boneData, *this, boneData->parent ? &bones[boneData->parent->index] : nullptr);
    slots.reserve(data.slots.size());
    for (const auto& slotData : data.slots)
        slots.emplace_back(*slotData, bones[slotData->boneData->index]);
    drawOrder.reserve(slots.size());
    for (Slot& slot : slots)
        drawOrder.push_back(&slot);
    // Needs the draw order at full size, because resetting the slots assigns its entries by index.
    setToSetupPose();
    buildUpdateOrder();
}

// Plays a frame through in advance, tracking which bones would be up to date. With root 0, bones 1
// and 2 in a chain below it and target 3 under the root, a constraint on 1 and 2 gives 0, 3, 1, 2,
// then the constraint.
void Skeleton::buildUpdateOrder()
{
    const std::size_t count = bones.size();
    std::vector<std::vector<int>> children(count);
    for (std::size_t i = 0; i < count; ++i)
        if (const Bone* parent = bones[i].parent)
            children[static_cast<std::size_t>(parent->data.index)].push_back(static_cast<int>(i));
    // Posed bones always have posed parents: unposing a subtree stops at
    // bones not posed.
    std::vector<char> posed(count, 0), everPosed(count, 0);
    // Constraints that read bones under bones other constraints moved pose
    // them again; past this many steps (a hostile file) they read them as
    // they were last posed instead.
    std::size_t budget = 16 * count;
    bool warned = false;
    std::vector<int> chain;
    // Climbs from the bone to the nearest posed ancestor, then adds the steps from the top down.
    // An index of -1, for no parent, adds nothing.
    const auto pose = [&](int index, bool prerequisite) {
        chain.clear();
        for (int i = index; i >= 0 && !posed[static_cast<std::size_t>(i)];) {
            chain.push_back(i);
            const Bone* parent = bones[static_cast<std::size_t>(i)].parent;
            i = parent ? parent->data.index : -1;
        }
        if (prerequisite && chain.size() > budget) {
            if (!warned)
                ge::log("Skeleton: IK constraints pose bones again too often; some read earlier poses");
            warned = true;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const auto i = static_cast<std::size_t>(*it);
            // Once the budget has run out, a prerequisite posed earlier is only marked, without
            // another step; one not posed before still gets its step.
            if (!(warned && prerequisite && everPosed[i]))
                _updateOrder.push_back(UpdateStep{*it, nullptr});
            posed[i] = everPosed[i] = 1;
        }
        // The count is unsigned, so the minimum stops it from wrapping round below zero.
        budget -= std::min(budget, chain.size());
    };
    std::vector<int> pending;
    // Marks the posed descendants of a bone as out of date, but not the bone itself.
    const auto unposeBelow = [&](int index) {
        pending.assign(children[static_cast<std::size_t>(index)].begin(),
                       children[static_cast<std::size_t>(index)].end());
        while (!pending.empty()) {
            const auto i = static_cast<std::size_t>(pending.back());
            pending.pop_back();
            if (!posed[i])
                continue;
            posed[i] = 0;
            pending.insert(pending.end(), children[i].begin(), children[i].end());
        }
    };
    for (const auto& ik : data.ikConstraints) {
        const int first = ik->bones[0]->index;
        const int last = ik->bones.back()->index;
        const Bone* parent = bones[static_cast<std::size_t>(first)].parent;
        pose(ik->target->index, true);
        // A chain of two reads its child's world place, which holds the parents'.
        pose(last != first ? last : parent ? parent->data.index : -1, true);
        _updateOrder.push_back(UpdateStep{first, ik.get()});
        posed[static_cast<std::size_t>(first)] = 1;
        // The constraint step poses both of its bones, but this call also clears the child, so the
        // child is marked again afterwards. Bones below it stay unposed and are taken from the
        // moved chain later.
        unposeBelow(first);
        posed[static_cast<std::size_t>(last)] = 1;
    }
    for (std::size_t i = 0; i < count; ++i)
        pose(static_cast<int>(i), false);
}

namespace {

// Brings an angle to within half a turn, so that turns go the short way: 350 becomes -10.
float wrapDegrees(float degrees)
{
    return degrees - 360.0f * std::round(degrees / 360.0f);
}

float worldAngle(const Bone& bone)
{
    return std::atan2(bone.c, bone.a) / kDegRad;
}

// A world point in the frame of the bone's parent (the skeleton's for the root).
void toParentFrame(const Bone& bone, float x, float y, float& outX, float& outY)
{
    const Skeleton& skeleton = bone.skeleton;
    if (!bone.parent) {
        outX = skeleton.scaleX != 0 ? (x - skeleton.x) / skeleton.scaleX : 0;
        outY = skeleton.scaleY != 0 ? (y - skeleton.y) / skeleton.scaleY : 0;
        return;
    }
    const Bone& p = *bone.parent;
    // A parent flattened to a line or a point has no inverse, so the result is then the parent's
    // origin.
    const float det = p.a * p.d - p.b * p.c;
    if (std::fabs(det) < 1e-12f) {
        outX = outY = 0;
        return;
    }
    outX = (p.d * (x - p.worldX) - p.b * (y - p.worldY)) / det;
    outY = (p.a * (y - p.worldY) - p.c * (x - p.worldX)) / det;
}

// Works in the parent's frame, where the goal compares directly with the bone's own rotation. The
// target and the parent must be posed, but the bone itself need not be.
void applyOneBone(Bone& bone, const Bone& target, const IkConstraintData& ik)
{
    float lx, ly;
    toParentFrame(bone, target.worldX, target.worldY, lx, ly);
    const float dx = lx - bone.x, dy = ly - bone.y;
    float goal = std::atan2(dy, dx) / kDegRad - bone.shearX;
    // A negative x scale points the bone backwards, so it needs half a turn more.
    if (bone.appliedScaleX < 0)
        goal += 180;
    // From 170 towards -170 the difference wraps to 20, so a mix of 0.5 gives 180.
    bone.appliedRotation += wrapDegrees(goal - bone.appliedRotation) * ik.mix;
    const float reach = bone.data.length * std::fabs(bone.appliedScaleX);
    if ((ik.compress || ik.stretch) && reach > 0.0001f) {
        const float distance = std::sqrt(dx * dx + dy * dy);
        if ((ik.compress && distance < reach) || (ik.stretch && distance > reach)) {
            // At mix 1 the bone ends exactly at the target's distance. A reach of 100, a distance
            // of 150 and a mix of 0.5 scale it by 1.25.
            const float s = (distance / reach - 1) * ik.mix + 1;
            bone.appliedScaleX *= s;
            if (ik.uniform)
                bone.appliedScaleY *= s;
        }
    }
}

// Solves the triangle of both bones and the target in world space, so all three must be posed. It
// changes only applied rotations, and the caller poses the bones again.
void applyTwoBones(Bone& parent, Bone& child, const Bone& target, const IkConstraintData& ik)
{
    const float px = parent.worldX, py = parent.worldY;
    const float l1 = std::hypot(child.worldX - px, child.worldY - py);
    const float l2 = child.data.length * std::hypot(child.a, child.c);
    // Without two real lengths there is no triangle, so the parent alone aims at the target.
    if (l1 < 0.0001f || l2 < 0.0001f) {
        applyOneBone(parent, target, ik);
        return;
    }
    // Keeps the distance to what the chain can span: lengths 3 and 5 allow 2 to 8, so a target at
    // 10 gets a straight chain.
    const float d = std::clamp(std::hypot(target.worldX - px, target.worldY - py), std::fabs(l1 - l2), l1 + l2);
    const float bend = ik.bendPositive ? 1.0f : -1.0f;
    // Rounding can push the cosine just past 1, where acos would give NaN.
    auto angleOf = [](float cosine) { return std::acos(std::clamp(cosine, -1.0f, 1.0f)) / kDegRad; };
    const float alpha = d > 0 ? angleOf((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d)) : 0;
    // Alpha is the angle at the parent and beta the one at the joint. Lengths 3 and 4 with
    // distance 5 give about 53 and 90 degrees.
    const float beta = angleOf((l1 * l1 + l2 * l2 - d * d) / (2 * l1 * l2));
    const float toTarget = std::atan2(target.worldY - py, target.worldX - px) / kDegRad;
    // Measured to the child's origin, which need not lie on the parent's x axis.
    const float segment = std::atan2(child.worldY - py, child.worldX - px) / kDegRad;
    const float parentTurn = wrapDegrees(toTarget - bend * alpha - segment);
    // The child follows its parent's turn, then bends at the joint.
    const float childGoal = toTarget - bend * alpha + bend * (180 - beta);
    const float childTurn = wrapDegrees(childGoal - (worldAngle(child) + parentTurn));
    parent.appliedRotation += parentTurn * ik.mix;
    child.appliedRotation += childTurn * ik.mix;
}

} // namespace

void Skeleton::updateWorldTransform()
{
    // Starting again from the animated values keeps constraint changes from adding up over frames.
    for (Bone& bone : bones) {
        bone.appliedRotation = bone.rotation;
        bone.appliedScaleX = bone.scaleX;
        bone.appliedScaleY = bone.scaleY;
    }
    for (const UpdateStep& step : _updateOrder) {
        Bone& first = bones[static_cast<std::size_t>(step.bone)];
        const IkConstraintData* ik = step.ik;
        if (!ik) {
            first.updateWorldTransform();
            continue;
        }
        const Bone& target = bones[static_cast<std::size_t>(ik->target->index)];
        // A mix of 0 skips only the solving. The bones are still posed below, since the order
        // counts on this step for that.
        if (ik->mix != 0) {
            if (ik->bones.size() == 1)
                applyOneBone(first, target, *ik);
            else
                applyTwoBones(first, bones[static_cast<std::size_t>(ik->bones[1]->index)], target, *ik);
        }
        first.updateWorldTransform();
        if (ik->bones.size() > 1)
            bones[static_cast<std::size_t>(ik->bones[1]->index)].updateWorldTransform();
    }
}

void Skeleton::setToSetupPose()
{
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose()
{
    for (Bone& bone : bones)
        bone.setToSetupPose();
}

void Skeleton::setSlotsToSetupPose()
{
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Also undoes any change to the draw order.
        drawOrder[i] = &slots[i];
        slots[i].setToSetupPose(*this);
    }
}

bool Skeleton::setSkinByName(const char* name)
{
    if (!name || !*name) {
        setSkin(nullptr);
        return true;
    }
    Skin* skin = data.findSkin(name);
    if (!skin)
        return false;
    setSkin(skin);
    return true;
}

// With no skin before, slots take their setup attachments from the new one where it has them.
// Passing null leaves the slots showing what they show and affects only later lookups.
void Skeleton::setSkin(Skin* skin)
{
    if (skin == _skin)
        return;
    if (skin) {
        if (_skin) {
            // Keep showing what was shown, from the new skin where it has it.
            for (const auto& [key, attachment] : _skin->getAttachments()) {
                Slot& slot = slots[static_cast<std::size_t>(key.first)];
                // Slots showing something else, or something the new skin lacks, are left alone.
                if (slot.getAttachment() == attachment)
                    if (Attachment* replacement = skin->getAttachment(key.first, key.second))
                        slot.setAttachment(replacement);
            }
        } else {
            for (Slot& slot : slots)
                if (!slot.data.attachmentName.empty())
                    if (Attachment* attachment = skin->getAttachment(slot.data.index, slot.data.attachmentName))
                        slot.setAttachment(attachment);
        }
    }
    _skin = skin;
}

Attachment* Skeleton::getAttachment(int slotIndex, const std::string& key) const
{
    if (_skin)
        if (Attachment* attachment = _skin->getAttachment(slotIndex, key))
            return attachment;
    return data.defaultSkin ? data.defaultSkin->getAttachment(slotIndex, key) : nullptr;
}

// The first match wins, and the pointer refers into the skeleton's own vector, so it lasts no
// longer than the skeleton.
Bone* Skeleton::findBone(const std::string& name)
{
    for (Bone& bone : bones)
        if (bone.data.name == name)
            return &bone;
    return nullptr;
}

Slot* Skeleton::findSlot(const std::string& name)
{
    for (Slot& slot : slots)
        if (slot.data.name == name)
            return &slot;
    return nullptr;
}

} // namespace skel
