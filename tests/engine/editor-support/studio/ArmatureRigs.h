/*
 * Builds armature and animation records in memory for tests. RigBuilder creates one ArmatureData
 * and one AnimationData when constructed; bone() fills the first, movement() the second, and
 * keys() hangs a track of frames on a movement that movement() returned. The builder hands nothing
 * to the shared ArmatureDataManager until registerAll() files both records under the rig's name,
 * so a test calls that before looking the rig up there.
 */
#pragma once
// Armature data built in code for the runtime tests: bones with rest
// transforms and display lists, movements of key frames, registered with the
// data manager under one name.
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"

#include <initializer_list>
#include <string>

namespace ge::test {

// One key frame, meant to be written as a braced list: {10, 5} starts at frame 10 with x 5 and
// leaves the rest at their defaults. Only start has no default.
struct Key {
    int start;
    float x = 0, y = 0;
    float rotation = 0; // counter-clockwise, radians
    int displayIndex = 0;
    int easing = 0;
    const char* event = "";
    bool tweened = true;
    int z = 0;
};

class RigBuilder {
public:
    explicit RigBuilder(const std::string& name, float version = 0.3f) : _name(name)
    {
        _armature = studio::ArmatureData::create();
        _armature->name = name;
        _armature->dataVersion = version;
        _animation = studio::AnimationData::create();
        _animation->name = name;
    }

    // A bone at rest at (x, y) with `displays` sprite displays named
    // "<bone><i>.png".
    studio::BoneData* bone(const std::string& name, const std::string& parent = "", float x = 0, float y = 0,
                           int displays = 1, int z = 0)
    {
        studio::BoneData* bone = studio::BoneData::create();
        bone->name = name;
        bone->parentName = parent;
        bone->x = x;
        bone->y = y;
        bone->zOrder = z;
        // With displays at 2, a bone "arm" gets arm0.png and arm1.png in that order; with 0 it
        // gets no display at all.
        for (int i = 0; i < displays; ++i) {
            studio::SpriteDisplayData* display = studio::SpriteDisplayData::create();
            display->displayName = name + std::to_string(i) + ".png";
            bone->addDisplayData(display);
        }
        _armature->addBoneData(bone);
        return bone;
    }

    studio::MovementData* movement(const std::string& name, int duration, bool loop, int transition = 0)
    {
        studio::MovementData* movement = studio::MovementData::create();
        movement->name = name;
        movement->duration = duration;
        movement->loop = loop;
        movement->transitionDuration = transition;
        _animation->addMovement(movement);
        return movement;
    }

    // Frames are added in the order of the list, without sorting. The track is tied to its bone by
    // name alone, and nothing here checks that bone() made one of that name.
    static studio::MovementBoneData* keys(studio::MovementData* movement, const std::string& bone,
                                          std::initializer_list<Key> keys, float delay = 0)
    {
        studio::MovementBoneData* track = studio::MovementBoneData::create();
        track->name = bone;
        track->delay = delay;
        for (const Key& key : keys) {
            studio::FrameData* frame = studio::FrameData::create();
            frame->startFrame = key.start;
            frame->x = key.x;
            frame->y = key.y;
            // A plain turn: skew x = -skew y.
            frame->skewX = -key.rotation;
            // A key rotation of 0.5 is stored as skew x -0.5 and skew y 0.5.
            frame->skewY = key.rotation;
            frame->displayIndex = key.displayIndex;
            frame->easing = key.easing;
            frame->eventName = key.event;
            frame->tweened = key.tweened;
            frame->zOrder = key.z;
            track->addFrameData(frame);
        }
        movement->addMovementBoneData(track);
        return track;
    }

    void registerAll()
    {
        studio::ArmatureDataManager* manager = studio::ArmatureDataManager::getInstance();
        manager->addArmatureData(_name, _armature);
        manager->addAnimationData(_name, _animation);
    }

    studio::ArmatureData* armatureData() const { return _armature; }

private:
    std::string _name;
    // Plain pointers that the builder neither retains nor releases, so it does not by itself keep
    // the records alive.
    studio::ArmatureData* _armature;
    studio::AnimationData* _animation;
};

} // namespace ge::test
