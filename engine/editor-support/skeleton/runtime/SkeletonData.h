#pragma once
// What a skeleton file holds: bones, slots, skins, events and animations,
// loaded once and shared by every skeleton made from it.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skel {

class Animation;
class Attachment;

enum class TransformMode {
    Normal,
    OnlyTranslation,
    NoRotationOrReflection,
    NoScale,
    NoScaleOrReflection
};
enum class BlendMode {
    Normal,
    Additive,
    Multiply,
    Screen
};

struct BoneData {
    int index = 0;
    std::string name;
    BoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    TransformMode transformMode = TransformMode::Normal;
};

// Turns one bone, or a parent and its child, to reach a target bone.
struct IkConstraintData {
    std::string name;
    int order = 0;
    std::vector<BoneData*> bones; // one, or a parent then its child
    BoneData* target = nullptr;
    float mix = 1;
    bool bendPositive = true;
    bool compress = false, stretch = false, uniform = false;
};

struct SlotData {
    int index = 0;
    std::string name;
    BoneData* boneData = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachmentName; // empty: none
    BlendMode blendMode = BlendMode::Normal;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// A fired event: the key's values (or the definition's defaults).
struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// Attachments by slot and key; owns them and disposes them through their loader.
class Skin {
public:
    explicit Skin(std::string name) : _name(std::move(name)) {}
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    const std::string& getName() const { return _name; }
    // Takes the attachment; one already under that key is disposed.
    void addAttachment(int slotIndex, const std::string& key, Attachment* attachment);
    Attachment* getAttachment(int slotIndex, const std::string& key) const;
    const std::map<std::pair<int, std::string>, Attachment*>& getAttachments() const { return _attachments; }

private:
    std::string _name;
    std::map<std::pair<int, std::string>, Attachment*> _attachments;
};

class SkeletonData {
public:
    SkeletonData();
    ~SkeletonData();
    SkeletonData(const SkeletonData&) = delete;
    SkeletonData& operator=(const SkeletonData&) = delete;

    BoneData* findBone(const std::string& name) const;
    SlotData* findSlot(const std::string& name) const;
    Skin* findSkin(const std::string& name) const;
    EventData* findEvent(const std::string& name) const;
    Animation* findAnimation(const std::string& name) const;

    std::vector<std::unique_ptr<BoneData>> bones;
    std::vector<std::unique_ptr<SlotData>> slots;
    std::vector<std::unique_ptr<IkConstraintData>> ikConstraints; // in the order they apply
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<std::unique_ptr<Animation>> animations;
    float x = 0, y = 0, width = 0, height = 0;
};

} // namespace skel

// The event record the engine's callbacks receive.
using skEvent = skel::Event;
