#pragma once
// Tracks of animations over one skeleton: playing, queueing, crossfading,
// and telling a listener when entries start, end, complete or fire events.
#include "engine/editor-support/skeleton/runtime/SkeletonData.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skel {

class Animation;
class AnimationState;
class Skeleton;

// Crossfade durations between pairs of animations.
class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData& skeletonData) : skeletonData(skeletonData) {}
    // False when either name is unknown.
    bool setMixByName(const std::string& from, const std::string& to, float duration);
    void setMix(const Animation* from, const Animation* to, float duration);
    float getMix(const Animation* from, const Animation* to) const;

    const SkeletonData& skeletonData;
    float defaultMix = 0;

private:
    std::map<std::pair<const Animation*, const Animation*>, float> _mixes;
};

enum class EventType {
    Start = 0,
    End = 1,
    Complete = 2,
    Event = 3,
    Interrupt = 4,
    Dispose = 5
};

struct TrackEntry {
    const Animation* animation = nullptr;
    int trackIndex = 0;
    bool loop = false;
    float delay = 0, trackTime = 0, trackLast = -1, nextTrackLast = -1;
    float trackEnd = 0;
    float animationStart = 0, animationEnd = 0, animationLast = -1, nextAnimationLast = -1;
    float timeScale = 1, alpha = 1;
    float mixTime = 0, mixDuration = 0;
    float eventThreshold = 0, attachmentThreshold = 0, drawOrderThreshold = 0;
    TrackEntry* mixingFrom = nullptr;
    TrackEntry* next = nullptr;
    void* rendererObject = nullptr;

    // Animation time for the track time: wrapped when looping, held at the end otherwise.
    float getAnimationTime() const;
};

// (state, track index, type, event for EventType::Event, loop count for Complete)
using AnimationStateListener = void (*)(AnimationState* state, int trackIndex, EventType type, const Event* event,
                                        int loopCount);
using TrackEntryRelease = void (*)(TrackEntry* entry);

class AnimationState {
public:
    explicit AnimationState(AnimationStateData* data);
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void update(float delta);
    void apply(Skeleton& skeleton);
    TrackEntry* setAnimation(int trackIndex, const Animation* animation, bool loop);
    TrackEntry* addAnimation(int trackIndex, const Animation* animation, bool loop, float delay);
    void clearTracks();
    void clearTrack(int trackIndex);
    TrackEntry* getCurrent(int trackIndex) const;

    AnimationStateData* getData() const { return _data; }
    // The listener may set, add or clear animations and may even destroy
    // this state: notifications are queued and delivered after the state changed.
    AnimationStateListener listener = nullptr;
    // Frees an entry the state no longer uses; the default deletes it.
    TrackEntryRelease releaseEntry = &defaultRelease;
    void* rendererObject = nullptr;
    float timeScale = 1;

    static void defaultRelease(TrackEntry* entry) { delete entry; }
    // Tracks beyond this are refused (a script's track index is not a size).
    static constexpr int kMaxTracks = 1000;
    // Entries fading out under one track's current entry, at most.
    static constexpr int kMaxMixingDepth = 32;

private:
    struct Notification {
        EventType type;
        TrackEntry* entry;
        const Event* event;
        int loopCount;
    };

    TrackEntry* newEntry(int trackIndex, const Animation* animation, bool loop, const TrackEntry* last);
    void setCurrent(int trackIndex, TrackEntry* entry, bool interrupt);
    bool updateMixingFrom(TrackEntry* to, float delta);
    float applyMixingFrom(TrackEntry* to, Skeleton& skeleton);
    void applyEntry(TrackEntry* entry, Skeleton& skeleton, float alpha, const TrackEntry* to, float mix);
    void resetKeyed(TrackEntry* entry, Skeleton& skeleton);
    void queueEvents(TrackEntry* entry, float animationTime, bool withKeyedEvents);
    void endEntry(TrackEntry* entry);
    void disposeQueued(TrackEntry* entry);
    void drain();

    AnimationStateData* _data;
    std::vector<TrackEntry*> _tracks;
    std::vector<Notification> _queue;
    std::vector<const Event*> _fired;
    bool _draining = false;
    std::size_t _drainIndex = 0;
    // Cleared by the destructor, so a drain that outlives its state (a listener
    // destroyed it) knows to stop.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace skel
