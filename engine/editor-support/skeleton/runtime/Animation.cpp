/*
 * Turns keyed timelines into changes of a skeleton's bones, slots and draw order. Animation::apply
 * wraps the time and hands it to its timelines in turn; each that poses something finds its
 * current key with frameAt, and value timelines also ease towards the next key through Curves and
 * blend from the skeleton's present value by alpha, so animations can be layered by applying one
 * after another. Before its first key a timeline changes nothing, so earlier values stand unless
 * setToSetupPose clears them. Events are collected separately, by EventTimeline::fire.
 */
#include "engine/editor-support/skeleton/runtime/Animation.h"

#include "engine/editor-support/skeleton/runtime/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

// The first four must keep the order of BoneTimeline::Property, whose values are cast straight to
// this type.
enum PropertyType {
    kRotate,
    kTranslate,
    kScale,
    kShear,
    kColor,
    kAttachment,
    kDrawOrder,
    kEvent,
    kDeform
};

// The type sits above the low 24 bits and the index within them, so ids of different types stay
// apart while the index is below 2^24. Scale of bone 5 is 2 * 16777216 + 5 = 33554437.
int propertyId(PropertyType type, int index)
{
    return (static_cast<int>(type) << 24) + index;
}

// Gives the equivalent turn of at most half a circle: 350 becomes -10. Halves round away from
// zero, so 180 comes out as -180.
float wrapDegrees(float degrees)
{
    return degrees - 360.0f * std::round(degrees / 360.0f);
}

// The value of `stride` channels at `time`, eased between the two keys around it.
void sample(const Timeline& timeline, const std::vector<float>& values, const Curves& curves, int stride, int frame,
            float time, float* out, bool shortestArc = false)
{
    // A frame of -1 would index outside the arrays, so callers return before this for times ahead
    // of the first key.
    const std::size_t i = static_cast<std::size_t>(frame);
    const float* from = &values[i * static_cast<std::size_t>(stride)];
    if (i + 1 >= timeline.times.size()) {
        std::copy(from, from + stride, out);
        return;
    }
    const float t0 = timeline.times[i], t1 = timeline.times[i + 1];
    const float percent = t1 > t0 ? std::clamp((time - t0) / (t1 - t0), 0.0f, 1.0f) : 1.0f;
    const float eased = curves.ease(i, percent);
    const float* to = from + stride;
    for (int c = 0; c < stride; ++c) {
        // From 350 to 10 degrees the plain difference is -340; wrapped it is 20, so half way gives
        // 360 rather than 180.
        const float delta = shortestArc ? wrapDegrees(to[c] - from[c]) : to[c] - from[c];
        out[c] = from[c] + delta * eased;
    }
}

} // namespace

void Curves::setBezier(std::size_t frame, float cx1, float cy1, float cx2, float cy2)
{
    _kinds[frame] = Kind::Bezier;
    if (_samples.size() < _kinds.size() * kSamples * 2)
        _samples.resize(_kinds.size() * kSamples * 2);
    float* out = &_samples[frame * kSamples * 2];
    for (int k = 1; k <= kSamples; ++k) {
        const float s = k / 10.0f, r = 1 - s;
        out[(k - 1) * 2] = 3 * r * r * s * cx1 + 3 * r * s * s * cx2 + s * s * s;
        out[(k - 1) * 2 + 1] = 3 * r * r * s * cy1 + 3 * r * s * s * cy2 + s * s * s;
    }
}

// Stepped gives 0, which holds the key's value until the next key takes over. Bezier finds the
// first stored x at or past percent and interpolates on that segment: between (0.4, 0.2) and (0.6,
// 0.7), 0.5 gives 0.2 + 0.5 * 0.1 / 0.2 = 0.45.
float Curves::ease(std::size_t frame, float percent) const
{
    switch (_kinds[frame]) {
    case Kind::Linear: return percent;
    case Kind::Stepped: return 0;
    case Kind::Bezier: break;
    }
    const float* points = &_samples[frame * kSamples * 2];
    float prevX = 0, prevY = 0;
    for (int k = 0; k <= kSamples; ++k) {
        const float x = k < kSamples ? points[k * 2] : 1.0f;
        const float y = k < kSamples ? points[k * 2 + 1] : 1.0f;
        if (x >= percent) {
            if (x <= prevX)
                return y;
            return prevY + (y - prevY) * (percent - prevX) / (x - prevX);
        }
        prevX = x;
        prevY = y;
    }
    return 1;
}

// The times must be ascending. With keys 0, 0.5 and 1, time 0.5 gives index 1; of keys sharing a
// time the last one wins. No keys at all give -1.
int Timeline::frameAt(float time) const
{
    const auto after = std::upper_bound(times.begin(), times.end(), time);
    return static_cast<int>(after - times.begin()) - 1;
}

BoneTimeline::BoneTimeline(Property property, int boneIndex, std::size_t frames)
    : Timeline(Kind::Value), property(property), boneIndex(boneIndex), curves(frames)
{
    times.resize(frames);
    values.resize(frames * static_cast<std::size_t>(stride()));
}

// Keys are relative to the setup pose: scale multiplies it, the rest add to it. Setup rotation 30,
// key 20 and current rotation 10 aim at 50, and alpha 0.5 stops at 30. The rotation difference is
// wrapped so that the bone turns the short way.
void BoneTimeline::apply(Skeleton& skeleton, float time, float alpha) const
{
    const int frame = frameAt(time);
    if (frame < 0)
        return;
    Bone& bone = skeleton.bones[static_cast<std::size_t>(boneIndex)];
    float v[2];
    sample(*this, values, curves, stride(), frame, time, v, property == Property::Rotate);
    const BoneData& setup = bone.data;
    switch (property) {
    case Property::Rotate: bone.rotation += wrapDegrees(setup.rotation + v[0] - bone.rotation) * alpha; break;
    case Property::Translate:
        bone.x += (setup.x + v[0] - bone.x) * alpha;
        bone.y += (setup.y + v[1] - bone.y) * alpha;
        break;
    case Property::Scale:
        bone.scaleX += (setup.scaleX * v[0] - bone.scaleX) * alpha;
        bone.scaleY += (setup.scaleY * v[1] - bone.scaleY) * alpha;
        break;
    case Property::Shear:
        bone.shearX += (setup.shearX + v[0] - bone.shearX) * alpha;
        bone.shearY += (setup.shearY + v[1] - bone.shearY) * alpha;
        break;
    }
}

void BoneTimeline::setToSetupPose(Skeleton& skeleton) const
{
    Bone& bone = skeleton.bones[static_cast<std::size_t>(boneIndex)];
    const BoneData& setup = bone.data;
    switch (property) {
    case Property::Rotate: bone.rotation = setup.rotation; break;
    case Property::Translate:
        bone.x = setup.x;
        bone.y = setup.y;
        break;
    case Property::Scale:
        bone.scaleX = setup.scaleX;
        bone.scaleY = setup.scaleY;
        break;
    case Property::Shear:
        bone.shearX = setup.shearX;
        bone.shearY = setup.shearY;
        break;
    }
}

int BoneTimeline::getPropertyId() const
{
    return propertyId(static_cast<PropertyType>(property), boneIndex);
}

ColorTimeline::ColorTimeline(int slotIndex, std::size_t frames)
    : Timeline(Kind::Value), slotIndex(slotIndex), curves(frames)
{
    times.resize(frames);
    values.resize(frames * 4);
}

void ColorTimeline::apply(Skeleton& skeleton, float time, float alpha) const
{
    const int frame = frameAt(time);
    if (frame < 0)
        return;
    float v[4];
    sample(*this, values, curves, 4, frame, time, v);
    Slot& slot = skeleton.slots[static_cast<std::size_t>(slotIndex)];
    slot.r += (v[0] - slot.r) * alpha;
    slot.g += (v[1] - slot.g) * alpha;
    slot.b += (v[2] - slot.b) * alpha;
    slot.a += (v[3] - slot.a) * alpha;
}

void ColorTimeline::setToSetupPose(Skeleton& skeleton) const
{
    Slot& slot = skeleton.slots[static_cast<std::size_t>(slotIndex)];
    slot.r = slot.data.r;
    slot.g = slot.data.g;
    slot.b = slot.data.b;
    slot.a = slot.data.a;
}

int ColorTimeline::getPropertyId() const
{
    return propertyId(kColor, slotIndex);
}

// The name is looked up on each call, so names must hold one entry per key in times.
void AttachmentTimeline::apply(Skeleton& skeleton, float time, float) const
{
    const int frame = frameAt(time);
    if (frame < 0)
        return;
    const std::string& name = names[static_cast<std::size_t>(frame)];
    skeleton.slots[static_cast<std::size_t>(slotIndex)].setAttachment(
        name.empty() ? nullptr : skeleton.getAttachment(slotIndex, name));
}

void AttachmentTimeline::setToSetupPose(Skeleton& skeleton) const
{
    Slot& slot = skeleton.slots[static_cast<std::size_t>(slotIndex)];
    const std::string& name = slot.data.attachmentName;
    slot.setAttachment(name.empty() ? nullptr : skeleton.getAttachment(slotIndex, name));
}

int AttachmentTimeline::getPropertyId() const
{
    return propertyId(kAttachment, slotIndex);
}

void DrawOrderTimeline::apply(Skeleton& skeleton, float time, float) const
{
    const int frame = frameAt(time);
    if (frame < 0)
        return;
    const std::vector<int>& order = orders[static_cast<std::size_t>(frame)];
    if (order.empty()) {
        setToSetupPose(skeleton);
        return;
    }
    // The reader made every order a permutation of the skeleton's slots.
    for (std::size_t i = 0; i < order.size(); ++i)
        skeleton.drawOrder[i] = &skeleton.slots[static_cast<std::size_t>(order[i])];
}

// drawOrder holds addresses inside skeleton.slots, so that vector must not reallocate afterwards.
void DrawOrderTimeline::setToSetupPose(Skeleton& skeleton) const
{
    for (std::size_t i = 0; i < skeleton.slots.size(); ++i)
        skeleton.drawOrder[i] = &skeleton.slots[i];
}

int DrawOrderTimeline::getPropertyId() const
{
    return propertyId(kDrawOrder, 0);
}

DeformTimeline::DeformTimeline(int slotIndex, const Attachment* attachment, std::size_t frames, std::size_t length)
    : Timeline(Kind::Value), slotIndex(slotIndex), attachment(attachment), length(length), curves(frames)
{
    times.resize(frames);
    values.resize(frames * length);
}

// Offsets fit one mesh, so nothing happens while the slot shows another attachment. An array of a
// different length is replaced by zeros before blending. From the last key on, `to` equals `from`
// and the value is held. With target 5, current 1 and alpha 0.5 an offset becomes 3.
void DeformTimeline::apply(Skeleton& skeleton, float time, float alpha) const
{
    Slot& slot = skeleton.slots[static_cast<std::size_t>(slotIndex)];
    const int frame = frameAt(time);
    if (frame < 0 || slot.getAttachment() != attachment)
        return;
    if (slot.deform.size() != length)
        slot.deform.assign(length, 0.0f);
    const std::size_t i = static_cast<std::size_t>(frame);
    const float* from = &values[i * length];
    const float* to = from;
    float eased = 0;
    if (i + 1 < times.size()) {
        const float t0 = times[i], t1 = times[i + 1];
        eased = curves.ease(i, t1 > t0 ? std::clamp((time - t0) / (t1 - t0), 0.0f, 1.0f) : 1.0f);
        to = from + length;
    }
    for (std::size_t v = 0; v < length; ++v) {
        const float target = from[v] + (to[v] - from[v]) * eased;
        slot.deform[v] += (target - slot.deform[v]) * alpha;
    }
}

void DeformTimeline::setToSetupPose(Skeleton& skeleton) const
{
    // Zeros rather than empty: the array keeps its storage from frame to frame.
    Slot& slot = skeleton.slots[static_cast<std::size_t>(slotIndex)];
    if (slot.getAttachment() == attachment)
        slot.deform.assign(length, 0.0f);
}

int DeformTimeline::getPropertyId() const
{
    return propertyId(kDeform, slotIndex);
}

int EventTimeline::getPropertyId() const
{
    return propertyId(kEvent, 0);
}

// The open start lets consecutive calls, each passing the previous time, report an event once:
// from 0.5 to 1, one at 0.5 is left out and one at 1 is included. A time below lastTime matches
// nothing. The pointers refer into events, which must stay unchanged while they are in use.
void EventTimeline::fire(float lastTime, float time, std::vector<const Event*>& out) const
{
    for (const Event& event : events)
        if (event.time > lastTime && event.time <= time)
            out.push_back(&event);
}

// The ids are sorted for the binary search in keysProperty. The body reads the member timelines
// because the argument has been moved from. With several event timelines the last one is kept.
Animation::Animation(std::string animationName, std::vector<std::unique_ptr<Timeline>> animationTimelines,
                     float animationDuration)
    : name(std::move(animationName)), timelines(std::move(animationTimelines)), duration(animationDuration)
{
    for (const auto& timeline : timelines) {
        _propertyIds.push_back(timeline->getPropertyId());
        if (timeline->kind == Timeline::Kind::Event)
            _events = static_cast<const EventTimeline*>(timeline.get());
    }
    std::sort(_propertyIds.begin(), _propertyIds.end());
}

// At duration 2, looping time 5 becomes 1 and time 2 becomes 0, the start. The duration check
// avoids fmod by zero, which gives NaN. Without looping, times past the end hold the last keys.
void Animation::apply(Skeleton& skeleton, float time, bool loop, float alpha) const
{
    if (loop && duration > 0)
        time = std::fmod(time, duration);
    for (const auto& timeline : timelines)
        timeline->apply(skeleton, time, alpha);
}

bool Animation::keysProperty(int id) const
{
    return std::binary_search(_propertyIds.begin(), _propertyIds.end(), id);
}

} // namespace skel
