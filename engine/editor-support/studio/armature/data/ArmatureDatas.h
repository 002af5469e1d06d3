/*
 * Holds plain records with public fields, whose few methods only fill, copy, compare and look up.
 * An armature maps bone names to bones, and a bone lists its displays; an animation maps names to
 * movements, a movement maps bone names to tracks, and a track lists its frames. Bones and key
 * frames derive from BaseData, so one transform reader and one difference routine serve both. The
 * defaults describe a neutral record, which lets a reader leave absent members untouched.
 */
#pragma once
// The records an armature export is read into: skeletons (armatures, bones,
// displays), their clips (movements, per-bone key frames) and the
// sub-texture descriptions (pivots, collision contours).
#include "engine/foundation/Color.h"
#include "engine/foundation/Map.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ge::studio {

// Transform and colour of a bone, a key frame or a sprite skin.
class BaseData : public Ref {
public:
    static BaseData* create();
    BaseData() = default;
    ~BaseData() override = default;

    // Virtual, so a copy through a BaseData pointer also brings over the key frame fields when
    // both records are frames.
    virtual void copy(const BaseData* other);
    // This record becomes the change from `from` to `to`; with `limit` the
    // skews take the shorter way round.
    virtual void setToDifference(BaseData* from, BaseData* to, bool limit = true);
    virtual void setColor(const Color4B& color);
    virtual Color4B getColor();

    float x = 0.0f;
    float y = 0.0f;
    std::int32_t zOrder = 0;
    // Both skews are in radians; setToDifference compares them with pi.
    float skewX = 0.0f;
    float skewY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Extra full turns on the way to this record; setToDifference reads them from its target, not
    // from its start.
    float tweenTurns = 0.0f;
    bool hasColor = false;
    // The channels are wider than a byte and signed because a record can also hold the difference
    // of two colours.
    std::int32_t alpha = 255;
    std::int32_t red = 255;
    std::int32_t green = 255;
    std::int32_t blue = 255;
};

// The readers compare these values with the displayType number stored in an export, so renumbering
// them would change how files are read.
enum DisplayType : std::int32_t {
    kDisplaySprite = 0,
    kDisplayArmature = 1,
    kDisplayParticle = 2,
    kDisplayUnset = 3,
};

class DisplayData : public Ref {
public:
    static DisplayData* create();
    // The name cut before its last ".".
    static std::string changeDisplayToTexture(const std::string& displayName);
    DisplayData() = default;
    ~DisplayData() override = default;

    virtual void copy(const DisplayData* other);

    std::int32_t displayType = kDisplayUnset;
    std::string displayName;
};

class SpriteDisplayData : public DisplayData {
public:
    static SpriteDisplayData* create();
    SpriteDisplayData() { displayType = kDisplaySprite; }

    void copy(const DisplayData* other) override;

    // Held by value, so the skin lives and dies with its display.
    BaseData skin;
};

class ArmatureDisplayData : public DisplayData {
public:
    static ArmatureDisplayData* create();
    ArmatureDisplayData() { displayType = kDisplayArmature; }
};

class ParticleDisplayData : public DisplayData {
public:
    static ParticleDisplayData* create();
    ParticleDisplayData() { displayType = kDisplayParticle; }
};

class BoneData : public BaseData {
public:
    static BoneData* create();
    virtual bool init() { return true; }

    void addDisplayData(DisplayData* display);
    // Null outside the list.
    DisplayData* getDisplayData(int index);

    std::string name;
    std::string parentName;
    Vector<DisplayData*> displays;
};

class ArmatureData : public Ref {
public:
    static ArmatureData* create();
    bool init() { return true; }

    void addBoneData(BoneData* bone);
    BoneData* getBoneData(const std::string& boneName);

    std::string name;
    Map<std::string, BoneData*> bones;
    // Readers pick the frame timing, rotation and colour rules by this number. The default equals
    // what the JSON reader assumes when an export names no version.
    float dataVersion = 0.1f;
};

struct FrameBlendFunc {
    std::uint32_t src = 1; // GL_ONE
    // 0x303 is 771, the same default the JSON reader passes for an absent member.
    std::uint32_t dst = 0x303; // GL_ONE_MINUS_SRC_ALPHA
};

class FrameData : public BaseData {
public:
    static FrameData* create();

    void copy(const BaseData* other) override;
    void setEasingParams(const float* params, int count);

    // The JSON and binary JSON readers fill either startFrame or duration from the file, depending
    // on the export's version.
    std::int32_t startFrame = 0;
    std::int32_t duration = 1;
    std::int32_t easing = 0;
    // Length of easingParams, and 0 whenever that is null. Change both through setEasingParams so
    // that they stay in step.
    std::int32_t easingParamCount = 0;
    std::unique_ptr<float[]> easingParams;
    bool tweened = true;
    std::int32_t displayIndex = 0;
    FrameBlendFunc blendFunc;
    std::string eventName;
    std::string movementName;
    std::string soundName;
    std::string soundEffectName;
};

class MovementBoneData : public Ref {
public:
    static MovementBoneData* create();
    virtual bool init() { return true; }

    void addFrameData(FrameData* frame);
    // Null outside the list.
    FrameData* getFrameData(int index);

    float delay = 0.0f;
    float scale = 1.0f;
    float duration = 0.0f;
    std::string name;
    Vector<FrameData*> frames;
};

class MovementData : public Ref {
public:
    static MovementData* create();

    void addMovementBoneData(MovementBoneData* boneMovement);
    MovementBoneData* getMovementBoneData(const std::string& boneName);

    std::string name;
    std::int32_t duration = 0;
    float scale = 1.0f;
    std::int32_t transitionDuration = 0;
    std::int32_t tweenDuration = 0;
    bool loop = true;
    std::int32_t easing = 0;
    Map<std::string, MovementBoneData*> boneMovements;
};

class AnimationData : public Ref {
public:
    static AnimationData* create();

    void addMovement(MovementData* movement);
    MovementData* getMovement(const std::string& movementName);
    // Counts the entries of the map, not those of movementNames.
    int getMovementCount() const { return static_cast<int>(movements.size()); }

    std::string name;
    Map<std::string, MovementData*> movements;
    std::vector<std::string> movementNames;
};

class ContourData : public Ref {
public:
    static ContourData* create();
    virtual bool init() { return true; }
    virtual void addVertex(const Vec2& vertex);

    // The JSON and binary JSON readers store these in the reverse of the file's order.
    std::vector<Vec2> vertices;
};

class TextureData : public Ref {
public:
    static TextureData* create();
    virtual bool init() { return true; }

    void addContourData(ContourData* contour);
    // Null outside the list.
    ContourData* getContourData(int index);

    float height = 0.0f;
    float width = 0.0f;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
    std::string name;
    Vector<ContourData*> contours;
};

} // namespace ge::studio
