#pragma once
// Shared by the armature format readers: record ownership while building,
// the limits outside files are held to, the frame rules common to every
// format and the hand-over of finished records.
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/editor-support/studio/armature/data/DataReaderHelper.h"

#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace ge::studio::reading {

// Counts an export may hold; a file asking for more is refused.
constexpr int kMaxBones = 4096;
constexpr int kMaxFramesPerBone = 65536;
constexpr int kMaxVertices = 65536;
constexpr int kMaxEasingParams = 64;
// A key frame's length is held within this, so that a bone's frames end
// within an int.
constexpr int kMaxFrameDuration = static_cast<int>((std::int64_t{1} << 31) / kMaxFramesPerBone - 1);

// The reader's own reference to a record while it builds it; never
// autoreleased, because the loading thread has no autorelease pool.
template <typename T>
class Owned {
public:
    Owned() : _record(new (std::nothrow) T()) {}
    ~Owned()
    {
        if (_record)
            _record->release();
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return _record; }
    T* operator->() const { return _record; }
    explicit operator bool() const { return _record != nullptr; }

private:
    T* _record;
};

// "a/b/c.json" -> "a/b/".
std::string basePathOf(const std::string& filePath);

// Start frames from durations; the bone's duration becomes their sum.
// Appends the frame after the bone's last; its length is first held within
// 0..kMaxFrameDuration.
void addFrameFromDuration(MovementBoneData* bone, FrameData* frame);
int frameDurationOf(int duration);
// Brings neighbouring key frames' skews within half a turn of each other.
void unwrapRotations(MovementBoneData* bone);
// Appends a copy of the last frame, starting where the bone ends.
void appendClosingFrame(MovementBoneData* bone);

// False (with a log line) for an armature whose bones name a missing
// parent or form a parent cycle.
bool bonesFormATree(ArmatureData* armature, const std::string& filePath);

void handOver(LoadContext& context, BuiltRecord::Kind kind, Ref* record, const std::string& name);
// An armature of the file being read, or (on the calling thread's road) one
// the data manager already holds.
ArmatureData* findArmature(LoadContext& context, const std::string& name);

// Sprite sheets a JSON or binary file names (path with extension); checked
// marks the JSON reader's existence checks on the synchronous road.
void takeSpriteSheet(LoadContext& context, const std::string& path, bool checked);

} // namespace ge::studio::reading
