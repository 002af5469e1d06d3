#pragma once
// Animations: keyed timelines sampled at a time and applied to a skeleton.
#include "engine/editor-support/skeleton/runtime/SkeletonData.h"

#include <memory>
#include <string>
#include <vector>

namespace skel {

class Skeleton;

// How a key eases towards the next one.
class Curves {
public:
    enum class Kind : unsigned char {
        Linear,
        Stepped,
        Bezier
    };
    explicit Curves(std::size_t frames = 0) : _kinds(frames, Kind::Linear) {}
    void resize(std::size_t frames) { _kinds.resize(frames, Kind::Linear); }
    void setStepped(std::size_t frame) { _kinds[frame] = Kind::Stepped; }
    // Handles normalised to the segment: (cx1, cy1) and (cx2, cy2).
    void setBezier(std::size_t frame, float cx1, float cy1, float cx2, float cy2);
    Kind getKind(std::size_t frame) const { return _kinds[frame]; }
    // Eased fraction of the change for a fraction of the time from the key.
    float ease(std::size_t frame, float percent) const;

private:
    static constexpr int kSamples = 9; // interior points of the 10 segments
    std::vector<Kind> _kinds;
    std::vector<float> _samples; // kSamples x, y pairs per frame, sized on first use
};

class Timeline {
public:
    // What the animation state must know to mix a timeline.
    enum class Kind {
        Value,
        Attachment,
        DrawOrder,
        Event
    };
    explicit Timeline(Kind kind) : kind(kind) {}
    virtual ~Timeline() = default;

    // Moves what the timeline keys towards its value at `time` by `alpha`
    // (attachments and draw order ignore alpha).
    virtual void apply(Skeleton& skeleton, float time, float alpha) const = 0;
    // Puts what the timeline keys back to the setup pose.
    virtual void setToSetupPose(Skeleton& skeleton) const = 0;
    // One number per animated property: two timelines with the same id key the same thing.
    virtual int getPropertyId() const = 0;
    float getDuration() const { return times.empty() ? 0 : times.back(); }
    // Index of the last key at or before `time`; -1 before the first key.
    int frameAt(float time) const;

    const Kind kind;
    std::vector<float> times;
};

// Rotate, translate, scale or shear of one bone: the same shape, one class.
class BoneTimeline : public Timeline {
public:
    enum class Property {
        Rotate,
        Translate,
        Scale,
        Shear
    };
    BoneTimeline(Property property, int boneIndex, std::size_t frames);
    void apply(Skeleton& skeleton, float time, float alpha) const override;
    void setToSetupPose(Skeleton& skeleton) const override;
    int getPropertyId() const override;
    int stride() const { return property == Property::Rotate ? 1 : 2; }

    const Property property;
    const int boneIndex;
    std::vector<float> values; // stride() per key
    Curves curves;
};

class ColorTimeline : public Timeline {
public:
    ColorTimeline(int slotIndex, std::size_t frames);
    void apply(Skeleton& skeleton, float time, float alpha) const override;
    void setToSetupPose(Skeleton& skeleton) const override;
    int getPropertyId() const override;

    const int slotIndex;
    std::vector<float> values; // r, g, b, a per key
    Curves curves;
};

class AttachmentTimeline : public Timeline {
public:
    explicit AttachmentTimeline(int slotIndex) : Timeline(Kind::Attachment), slotIndex(slotIndex) {}
    void apply(Skeleton& skeleton, float time, float alpha) const override;
    void setToSetupPose(Skeleton& skeleton) const override;
    int getPropertyId() const override;

    const int slotIndex;
    std::vector<std::string> names; // empty: hide the attachment
};

class DrawOrderTimeline : public Timeline {
public:
    DrawOrderTimeline() : Timeline(Kind::DrawOrder) {}
    void apply(Skeleton& skeleton, float time, float alpha) const override;
    void setToSetupPose(Skeleton& skeleton) const override;
    int getPropertyId() const override;

    std::vector<std::vector<int>> orders; // slot indexes in draw order; empty: setup order
};

// Offsets of one mesh's vertices, while the slot shows that mesh.
class DeformTimeline : public Timeline {
public:
    DeformTimeline(int slotIndex, const Attachment* attachment, std::size_t frames, std::size_t length);
    void apply(Skeleton& skeleton, float time, float alpha) const override;
    void setToSetupPose(Skeleton& skeleton) const override;
    int getPropertyId() const override;

    const int slotIndex;
    const Attachment* const attachment;
    const std::size_t length; // floats per key
    std::vector<float> values; // length per key
    Curves curves;
};

class EventTimeline : public Timeline {
public:
    EventTimeline() : Timeline(Kind::Event) {}
    void apply(Skeleton&, float, float) const override {}
    void setToSetupPose(Skeleton&) const override {}
    int getPropertyId() const override;
    // Appends the events keyed in (lastTime, time], in key order.
    void fire(float lastTime, float time, std::vector<const Event*>& out) const;

    std::vector<Event> events;
};

class Animation {
public:
    Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, float duration);
    // Poses the skeleton at `time` (wrapped by the duration when looping),
    // without events.
    void apply(Skeleton& skeleton, float time, bool loop, float alpha = 1) const;
    bool keysProperty(int propertyId) const;
    const EventTimeline* getEventTimeline() const { return _events; }

    const std::string name;
    const std::vector<std::unique_ptr<Timeline>> timelines;
    const float duration;

private:
    std::vector<int> _propertyIds; // sorted
    const EventTimeline* _events = nullptr;
};

} // namespace skel
