/*
 * Hands out empty records from the create functions, fills and copies them, and computes the
 * change between two transforms for tweening. The add methods that take a pointer ignore null, and
 * lookups by index return null outside the list. Maps take the record's name as key at the moment
 * of insertion, so a name must be set before the record is added. The copy overrides run the base
 * copy first and add their own fields only when the source really is of their type.
 */
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"

#include <algorithm>
#include <new>

namespace ge::studio {

namespace {

// A failed allocation gives null instead of an exception, so callers of create have to test the
// result. The autorelease call means the caller holds no reference of its own to release.
template <typename T>
T* createRecord()
{
    T* record = new (std::nothrow) T();
    if (record)
        record->autorelease();
    return record;
}

constexpr double kPi = 3.141592653589793;
constexpr float kTwoPiFloat = 6.2831855f;

// Removes or adds one turn at most: 3.5 becomes about -2.783 and -4 about 2.283. That is enough
// when both skews lie within half a turn of zero, as their difference then stays within two pi.
float shorterWay(float skew)
{
    if (skew > kPi)
        skew -= kTwoPiFloat;
    if (skew < -kPi)
        skew += kTwoPiFloat;
    return skew;
}

template <typename T>
T* itemAt(const Vector<T*>& list, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list.at(static_cast<std::size_t>(index))
                                                                       : nullptr;
}

} // namespace

BaseData* BaseData::create()
{
    return createRecord<BaseData>();
}
DisplayData* DisplayData::create()
{
    return createRecord<DisplayData>();
}
SpriteDisplayData* SpriteDisplayData::create()
{
    return createRecord<SpriteDisplayData>();
}
ArmatureDisplayData* ArmatureDisplayData::create()
{
    return createRecord<ArmatureDisplayData>();
}
ParticleDisplayData* ParticleDisplayData::create()
{
    return createRecord<ParticleDisplayData>();
}
BoneData* BoneData::create()
{
    return createRecord<BoneData>();
}
ArmatureData* ArmatureData::create()
{
    return createRecord<ArmatureData>();
}
FrameData* FrameData::create()
{
    return createRecord<FrameData>();
}
MovementBoneData* MovementBoneData::create()
{
    return createRecord<MovementBoneData>();
}
MovementData* MovementData::create()
{
    return createRecord<MovementData>();
}
AnimationData* AnimationData::create()
{
    return createRecord<AnimationData>();
}
ContourData* ContourData::create()
{
    return createRecord<ContourData>();
}
TextureData* TextureData::create()
{
    return createRecord<TextureData>();
}

// A null source leaves this record as it was.
void BaseData::copy(const BaseData* other)
{
    if (!other)
        return;
    x = other->x;
    y = other->y;
    zOrder = other->zOrder;
    skewX = other->skewX;
    skewY = other->skewY;
    scaleX = other->scaleX;
    scaleY = other->scaleY;
    tweenTurns = other->tweenTurns;
    hasColor = other->hasColor;
    alpha = other->alpha;
    red = other->red;
    green = other->green;
    blue = other->blue;
}

// Leaves zOrder and tweenTurns alone, and changes nothing when either end is null.
void BaseData::setToDifference(BaseData* from, BaseData* to, bool limit)
{
    if (!from || !to)
        return;
    x = to->x - from->x;
    y = to->y - from->y;
    skewX = to->skewX - from->skewX;
    skewY = to->skewY - from->skewY;
    scaleX = to->scaleX - from->scaleX;
    scaleY = to->scaleY - from->scaleY;
    // This record's own flag counts too, and it is set below, so reusing the record always takes
    // the subtracting branch. Differences can be negative: from 255 to 100 gives -155.
    if (hasColor || from->hasColor || to->hasColor) {
        alpha = to->alpha - from->alpha;
        red = to->red - from->red;
        green = to->green - from->green;
        blue = to->blue - from->blue;
    } else {
        alpha = red = green = blue = 0;
    }
    hasColor = true;
    if (limit) {
        skewX = shorterWay(skewX);
        skewY = shorterWay(skewY);
    }
    // The turns are added after the shortening, which would otherwise strip them again. One turn
    // adds about 6.283 to skewX and takes the same from skewY.
    if (to->tweenTurns != 0.0f) {
        const double turns = static_cast<double>(to->tweenTurns) * 2.0 * kPi;
        skewX = static_cast<float>(skewX + turns);
        skewY = static_cast<float>(skewY - turns);
    }
}

void BaseData::setColor(const Color4B& color)
{
    red = color.r;
    green = color.g;
    blue = color.b;
    alpha = color.a;
}

// The casts keep the low eight bits, so the result is meaningful for channels from 0 to 255; a
// difference of -1 would read as 255.
Color4B BaseData::getColor()
{
    return Color4B(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue),
                   static_cast<std::uint8_t>(alpha));
}

// For example "arm.left.png" gives "arm.left", and a name without a dot comes back whole.
std::string DisplayData::changeDisplayToTexture(const std::string& displayName)
{
    const auto dot = displayName.rfind('.');
    return dot == std::string::npos ? displayName : displayName.substr(0, dot);
}

void DisplayData::copy(const DisplayData* other)
{
    if (!other)
        return;
    displayName = other->displayName;
    displayType = other->displayType;
}

// A source of another display type passes on its name and type but leaves the skin here unchanged.
void SpriteDisplayData::copy(const DisplayData* other)
{
    DisplayData::copy(other);
    if (const auto* sprite = dynamic_cast<const SpriteDisplayData*>(other))
        skin.copy(&sprite->skin);
}

void BoneData::addDisplayData(DisplayData* display)
{
    if (display)
        displays.pushBack(display);
}

DisplayData* BoneData::getDisplayData(int index)
{
    return itemAt(displays, index);
}

void ArmatureData::addBoneData(BoneData* bone)
{
    if (bone)
        bones.insert(bone->name, bone);
}

BoneData* ArmatureData::getBoneData(const std::string& boneName)
{
    return bones.at(boneName);
}

void FrameData::copy(const BaseData* other)
{
    BaseData::copy(other);
    const auto* frame = dynamic_cast<const FrameData*>(other);
    // Copying onto itself must stop here, because setEasingParams frees the old array before it
    // reads the new values.
    if (!frame || frame == this)
        return;
    duration = frame->duration;
    displayIndex = frame->displayIndex;
    easing = frame->easing;
    setEasingParams(frame->easingParams.get(), frame->easingParamCount);
    blendFunc = frame->blendFunc;
    tweened = frame->tweened;
}

// The array and its count change together: empty input or a failed allocation leaves null and 0.
// The params must not point into this frame's own array, which is released first.
void FrameData::setEasingParams(const float* params, int count)
{
    easingParams.reset();
    easingParamCount = 0;
    if (count <= 0 || !params)
        return;
    easingParams.reset(new (std::nothrow) float[static_cast<std::size_t>(count)]);
    if (!easingParams)
        return;
    std::copy(params, params + count, easingParams.get());
    easingParamCount = count;
}

void MovementBoneData::addFrameData(FrameData* frame)
{
    if (frame)
        frames.pushBack(frame);
}

FrameData* MovementBoneData::getFrameData(int index)
{
    return itemAt(frames, index);
}

void MovementData::addMovementBoneData(MovementBoneData* boneMovement)
{
    if (boneMovement)
        boneMovements.insert(boneMovement->name, boneMovement);
}

MovementBoneData* MovementData::getMovementBoneData(const std::string& boneName)
{
    return boneMovements.at(boneName);
}

void AnimationData::addMovement(MovementData* movement)
{
    if (!movement)
        return;
    // The map serves lookups by name, while movementNames keeps the order of adding.
    movements.insert(movement->name, movement);
    movementNames.push_back(movement->name);
}

MovementData* AnimationData::getMovement(const std::string& movementName)
{
    return movements.at(movementName);
}

void ContourData::addVertex(const Vec2& vertex)
{
    vertices.push_back(vertex);
}

void TextureData::addContourData(ContourData* contour)
{
    if (contour)
        contours.pushBack(contour);
}

ContourData* TextureData::getContourData(int index)
{
    return itemAt(contours, index);
}

} // namespace ge::studio
