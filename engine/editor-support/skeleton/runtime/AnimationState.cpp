/*
 * Plays animations on numbered tracks: update advances the entry clocks and apply poses the
 * skeleton from them. A track slot holds its current entry, which links through next to queued
 * entries and through mixingFrom to those fading out. Update works from the times stored by the
 * preceding apply, so queued starts, track ends and finished fades wait until the entry has been
 * applied. Changes push notifications into one shared queue; drain delivers them once the links
 * are settled and releases an entry after its Dispose.
 */
#include "engine/editor-support/skeleton/runtime/AnimationState.h"

#include "engine/editor-support/skeleton/runtime/Animation.h"
#include "engine/editor-support/skeleton/runtime/Skeleton.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <set>

namespace skel {

bool AnimationStateData::setMixByName(const std::string& from, const std::string& to, float duration)
{
    const Animation* fromAnimation = skeletonData.findAnimation(from);
    const Animation* toAnimation = skeletonData.findAnimation(to);
    if (!fromAnimation || !toAnimation)
        return false;
    setMix(fromAnimation, toAnimation, duration);
    return true;
}

void AnimationStateData::setMix(const Animation* from, const Animation* to, float duration)
{
    // The pair is ordered, so a duration for A to B says nothing about B to A. Setting the same
    // pair again overwrites it.
    _mixes[{from, to}] = duration;
}

float AnimationStateData::getMix(const Animation* from, const Animation* to) const
{
    const auto found = _mixes.find({from, to});
    // defaultMix is read at lookup time, so changing it affects pairs without their own duration,
    // but not entries that already copied theirs.
    return found == _mixes.end() ? defaultMix : found->second;
}

float TrackEntry::getAnimationTime() const
{
    if (loop) {
        const float duration = animationEnd - animationStart;
        // fmod by zero would give NaN, so a looping animation without length holds its start time.
        if (duration == 0)
            return animationStart;
        // With a range of 0.5 to 2.5 and a trackTime of 7, the remainder of 7 by 2 is 1 and the
        // result is 1.5.
        return std::fmod(trackTime, duration) + animationStart;
    }
    return std::min(trackTime + animationStart, animationEnd);
}

AnimationState::AnimationState(AnimationStateData* data) : _data(data) {}

// Clears the shared flag first, so a drain still on the call stack stops before touching members.
// Entries are gathered before the first release because walking the chains reads their links, and
// the set keeps an entry reached twice from being freed twice.
AnimationState::~AnimationState()
{
    *_alive = false;
    // Everything still held: the tracks with their chains, and entries whose
    // release was queued but not yet delivered.
    std::set<TrackEntry*> entries;
    for (TrackEntry* current : _tracks) {
        for (TrackEntry* e = current; e; e = e->mixingFrom)
            entries.insert(e);
        for (TrackEntry* e = current ? current->next : nullptr; e; e = e->next)
            entries.insert(e);
    }
    // Inside a drain, entries of earlier Dispose notifications are already released. The one at
    // _drainIndex is not, because its listener call comes before its release, so the scan includes
    // it.
    for (std::size_t i = _draining ? _drainIndex : 0; i < _queue.size(); ++i)
        if (_queue[i].type == EventType::Dispose)
            entries.insert(_queue[i].entry);
    for (TrackEntry* entry : entries)
        releaseEntry(entry);
}

TrackEntry* AnimationState::getCurrent(int trackIndex) const
{
    if (trackIndex < 0 || static_cast<std::size_t>(trackIndex) >= _tracks.size())
        return nullptr;
    return _tracks[static_cast<std::size_t>(trackIndex)];
}

// Needs a non-null animation. The entry is not yet linked anywhere; the caller must place it in a
// slot or behind another entry.
TrackEntry* AnimationState::newEntry(int trackIndex, const Animation* animation, bool loop, const TrackEntry* last)
{
    auto* entry = new TrackEntry();
    entry->trackIndex = trackIndex;
    entry->animation = animation;
    entry->loop = loop;
    entry->animationEnd = animation->duration;
    entry->trackEnd = FLT_MAX;
    // Copied once from the pair's setting, so later setMix calls leave this entry alone. Without a
    // predecessor there is nothing to fade from.
    entry->mixDuration = last ? _data->getMix(last->animation, animation) : 0;
    return entry;
}

// Puts entry in an existing slot and makes the previous occupant its fade source. Pass interrupt
// as false when that occupant has already had its Interrupt. Notifications are just queued here,
// so callers drain once their own changes are done.
void AnimationState::setCurrent(int trackIndex, TrackEntry* entry, bool interrupt)
{
    TrackEntry*& slot = _tracks[static_cast<std::size_t>(trackIndex)];
    TrackEntry* from = slot;
    slot = entry;
    if (from) {
        if (interrupt)
            _queue.push_back({EventType::Interrupt, from, nullptr, 0});
        // When update promotes a queued entry, this link still points at it. It is cut because the
        // old entry is now reached backwards through mixingFrom.
        from->next = nullptr;
        entry->mixingFrom = from;
        entry->mixTime = 0;
        // Animations set faster than they fade out (or while time stands
        // still) would chain without end; the oldest ones stop fading.
        TrackEntry* kept = entry;
        // Takes at most 31 steps with a limit of 32, so the new entry and 31 fading ones stay
        // linked; whatever hangs below kept is ended.
        for (int depth = 1; depth < kMaxMixingDepth && kept->mixingFrom; ++depth)
            kept = kept->mixingFrom;
        for (TrackEntry* old = kept->mixingFrom; old;) {
            TrackEntry* older = old->mixingFrom;
            old->mixingFrom = nullptr;
            endEntry(old);
            old = older;
        }
        kept->mixingFrom = nullptr;
    }
    _queue.push_back({EventType::Start, entry, nullptr, 0});
}

// The order matters: delivering Dispose releases the entry, and drain still reads trackIndex from
// it for End.
void AnimationState::endEntry(TrackEntry* entry)
{
    _queue.push_back({EventType::End, entry, nullptr, 0});
    _queue.push_back({EventType::Dispose, entry, nullptr, 0});
}

// Drops the entries waiting behind entry. They get Dispose without End because they never became
// current and had no Start.
void AnimationState::disposeQueued(TrackEntry* entry)
{
    for (TrackEntry* queued = entry->next; queued; queued = queued->next)
        _queue.push_back({EventType::Dispose, queued, nullptr, 0});
    entry->next = nullptr;
}

void AnimationState::update(float delta)
{
    delta *= timeScale;
    for (std::size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* current = _tracks[i];
        if (!current)
            continue;
        // Moves the times of the last apply into place. Event ranges and the tests below depend on
        // what was really applied, not on trackTime, which may be further ahead.
        current->animationLast = current->nextAnimationLast;
        current->trackLast = current->nextTrackLast;
        float currentDelta = delta * current->timeScale;
        if (current->delay > 0) {
            current->delay -= currentDelta;
            if (current->delay > 0)
                continue;
            // The part of the step left after the delay ran out still counts: a delay of 0.1 and a
            // step of 0.25 leave 0.15 to play.
            currentDelta = -current->delay;
            current->delay = 0;
        }
        if (TrackEntry* next = current->next) {
            // A queued delay is measured on the current entry's own clock. An entry not yet
            // applied has trackLast -1, so a delay of zero or more cannot elapse before its first
            // apply.
            const float nextTime = current->trackLast - next->delay;
            if (nextTime >= 0) {
                next->delay = 0;
                // Carries the overshoot into the next entry. An overshoot of 0.1 at timeScale 2 is
                // 0.05 of state time; with a delta of 0.1 and a next timeScale of 1, it starts at
                // 0.15. A stopped current entry would divide by zero.
                next->trackTime +=
                    current->timeScale == 0 ? 0 : (nextTime / current->timeScale + delta) * next->timeScale;
                current->trackTime += currentDelta;
                setCurrent(static_cast<int>(i), next, true);
                // This branch skips updateMixingFrom, so the crossfade clocks down the chain are
                // advanced here, including the one setCurrent has just reset.
                for (TrackEntry* e = next; e->mixingFrom; e = e->mixingFrom)
                    e->mixTime += delta;
                continue;
            }
        } else if (current->trackLast >= current->trackEnd && !current->mixingFrom) {
            // Reached when nothing is queued and no fade is left, so an expired entry stays
            // current until its predecessor has faded out.
            _tracks[i] = nullptr;
            endEntry(current);
            continue;
        }
        if (current->mixingFrom)
            updateMixingFrom(current, delta);
        current->trackTime += currentDelta;
    }
    drain();
}

// Advances the chain below to, oldest entry first. Returns true when nothing is left fading under
// it, false while a fade goes on.
bool AnimationState::updateMixingFrom(TrackEntry* to, float delta)
{
    TrackEntry* from = to->mixingFrom;
    if (!from)
        return true;
    const bool finished = updateMixingFrom(from, delta);
    from->animationLast = from->nextAnimationLast;
    from->trackLast = from->nextTrackLast;
    // Over once the incoming entry has been applied at full weight.
    if (to->nextTrackLast != -1 && to->mixTime >= to->mixDuration) {
        // Takes over the older chain, which may still be fading, before the finished entry is cut
        // loose.
        to->mixingFrom = from->mixingFrom;
        from->mixingFrom = nullptr;
        endEntry(from);
        return finished;
    }
    from->trackTime += delta * from->timeScale;
    to->mixTime += delta;
    return false;
}

void AnimationState::resetKeyed(TrackEntry* entry, Skeleton& skeleton)
{
    for (const auto& timeline : entry->animation->timelines)
        timeline->setToSetupPose(skeleton);
}

void AnimationState::apply(Skeleton& skeleton)
{
    // What anything applied this frame keys starts again from the setup pose;
    // the tracks then build on it from the lowest up, so a crossfade or an
    // ended animation leaves no trace behind.
    for (TrackEntry* current : _tracks)
        if (current && current->delay <= 0)
            for (TrackEntry* e = current; e; e = e->mixingFrom)
                resetKeyed(e, skeleton);
    for (TrackEntry* current : _tracks) {
        if (!current || current->delay > 0)
            continue;
        const float mix = current->mixingFrom ? applyMixingFrom(current, skeleton) : 1.0f;
        applyEntry(current, skeleton, current->alpha * mix, nullptr, 0);
    }
    drain();
}

// Applies the entries fading out under to, oldest first, so newer ones build on them. The returned
// mix scales the incoming entry: 0.05 into a fade of 0.2 gives 0.25, while from is applied with
// the remaining 0.75 where properties are not shared. Requires to->mixingFrom to be set.
float AnimationState::applyMixingFrom(TrackEntry* to, Skeleton& skeleton)
{
    TrackEntry* from = to->mixingFrom;
    if (from->mixingFrom)
        applyMixingFrom(from, skeleton);
    const float mix = to->mixDuration <= 0 ? 1.0f : std::min(1.0f, to->mixTime / to->mixDuration);
    applyEntry(from, skeleton, from->alpha, to, mix);
    return mix;
}

// Applies one entry: with `to` null as the current entry at `alpha`, else as
// the entry `to` fades out at `mix` of its crossfade.
void AnimationState::applyEntry(TrackEntry* entry, Skeleton& skeleton, float alpha, const TrackEntry* to, float mix)
{
    const float animationTime = entry->getAnimationTime();
    for (const auto& timeline : entry->animation->timelines) {
        switch (timeline->kind) {
        case Timeline::Kind::Value: {
            // A property the incoming entry also keys keeps its full alpha, since that entry is
            // applied over it afterwards; weakening both would let the setup pose show through
            // mid-fade. Unshared properties fade out by 1 - mix.
            const bool shared = to && to->animation->keysProperty(timeline->getPropertyId());
            timeline->apply(skeleton, animationTime, to && !shared ? alpha * (1 - mix) : alpha);
            break;
        }
        case Timeline::Kind::Attachment:
            // Attachments and draw order switch instead of blending, so a fading entry keeps them
            // until mix reaches its threshold. The default threshold of 0 drops them as soon as
            // the fade begins.
            if (!to || mix < entry->attachmentThreshold)
                timeline->apply(skeleton, animationTime, 1);
            break;
        case Timeline::Kind::DrawOrder:
            if (!to || mix < entry->drawOrderThreshold)
                timeline->apply(skeleton, animationTime, 1);
            break;
        case Timeline::Kind::Event: break;
        }
    }
    queueEvents(entry, animationTime, !to || mix < entry->eventThreshold);
    // Kept apart from animationLast and trackLast, which queueEvents has just used as the start of
    // its range; the next update moves these over.
    entry->nextAnimationLast = animationTime;
    entry->nextTrackLast = entry->trackTime;
}

// Queues the timeline events passed since the last applied time, plus Complete when the end was
// reached. Complete does not depend on withKeyedEvents, so a fading entry below its event
// threshold still reports it.
void AnimationState::queueEvents(TrackEntry* entry, float animationTime, bool withKeyedEvents)
{
    const float duration = entry->animationEnd - entry->animationStart;
    bool complete;
    int loopCount = 1;
    if (entry->loop) {
        if (duration <= 0)
            complete = true;
        else {
            // With a duration of 2, going from 3.9 to 4.1 raises the count from 1 to 2 and
            // completes. A jump from 1 to 7 queues a single Complete with loopCount 3. The cap
            // keeps the cast within int.
            const double loops = std::floor(static_cast<double>(entry->trackTime) / duration);
            const double lastLoops =
                entry->trackLast < 0 ? 0 : std::floor(static_cast<double>(entry->trackLast) / duration);
            complete = loops > lastLoops;
            loopCount = static_cast<int>(std::min(loops, 1e9));
        }
    } else
        complete = animationTime >= entry->animationEnd && entry->animationLast < entry->animationEnd;

    const EventTimeline* events = withKeyedEvents ? entry->animation->getEventTimeline() : nullptr;
    const float lastTime = entry->animationLast;
    _fired.clear();
    std::size_t beforeComplete = 0;
    if (events) {
        if (entry->loop && lastTime > animationTime) {
            // Wrapped: the rest of the last loop, then the start of this one.
            events->fire(lastTime, entry->animationEnd, _fired);
            beforeComplete = _fired.size();
            // The lowest float as lower bound leaves out nothing at the very start of the new
            // loop.
            events->fire(std::numeric_limits<float>::lowest(), animationTime, _fired);
        } else {
            events->fire(lastTime, animationTime, _fired);
            beforeComplete = _fired.size();
        }
    }
    for (std::size_t i = 0; i < _fired.size(); ++i) {
        // Places Complete between the old loop's events and the new loop's. Without a wrap the
        // index is never reached and Complete follows the loop.
        if (i == beforeComplete && complete) {
            _queue.push_back({EventType::Complete, entry, nullptr, loopCount});
            complete = false;
        }
        _queue.push_back({EventType::Event, entry, _fired[i], 0});
    }
    if (complete)
        _queue.push_back({EventType::Complete, entry, nullptr, loopCount});
}

// Replaces what the track plays and drops its queue. Returns null for a bad index or a null
// animation.
TrackEntry* AnimationState::setAnimation(int trackIndex, const Animation* animation, bool loop)
{
    if (trackIndex < 0 || trackIndex >= kMaxTracks || !animation)
        return nullptr;
    if (_tracks.size() <= static_cast<std::size_t>(trackIndex))
        _tracks.resize(static_cast<std::size_t>(trackIndex) + 1, nullptr);
    bool interrupt = true;
    TrackEntry* current = _tracks[static_cast<std::size_t>(trackIndex)];
    if (current) {
        disposeQueued(current);
        if (current->nextTrackLast == -1) {
            // Never applied: drop it and fade from what it was fading from.
            _tracks[static_cast<std::size_t>(trackIndex)] = current->mixingFrom;
            current->mixingFrom = nullptr;
            _queue.push_back({EventType::Interrupt, current, nullptr, 0});
            endEntry(current);
            current = _tracks[static_cast<std::size_t>(trackIndex)];
            interrupt = false;
        }
    }
    TrackEntry* entry = newEntry(trackIndex, animation, loop, current);
    setCurrent(trackIndex, entry, interrupt);
    drain();
    return entry;
}

// Queues behind the last entry of the track. On an empty track the animation starts at once and
// delay is ignored.
TrackEntry* AnimationState::addAnimation(int trackIndex, const Animation* animation, bool loop, float delay)
{
    if (trackIndex < 0 || trackIndex >= kMaxTracks || !animation)
        return nullptr;
    if (_tracks.size() <= static_cast<std::size_t>(trackIndex))
        _tracks.resize(static_cast<std::size_t>(trackIndex) + 1, nullptr);
    TrackEntry* last = _tracks[static_cast<std::size_t>(trackIndex)];
    while (last && last->next)
        last = last->next;
    TrackEntry* entry = newEntry(trackIndex, animation, loop, last);
    if (!last) {
        setCurrent(trackIndex, entry, true);
        drain();
        return entry;
    }
    last->next = entry;
    // A delay of zero or less counts from the end of the previous entry, less the mix time. For a
    // looping entry of length 2 at trackTime 3 with a mix of 0.5, a delay of 0 becomes 2 * (1 + 1)
    // - 0.5 = 3.5.
    if (delay <= 0) {
        const float duration = last->animationEnd - last->animationStart;
        if (duration > 0) {
            if (last->loop)
                delay += duration * (1 + std::floor(last->trackTime / duration));
            else
                delay += std::max(duration, last->trackTime);
            delay -= _data->getMix(last->animation, animation);
        } else
            delay = 0;
    }
    entry->delay = delay;
    return entry;
}

void AnimationState::clearTrack(int trackIndex)
{
    TrackEntry* current = getCurrent(trackIndex);
    if (!current)
        return;
    // Just queues, so current and its links stay readable until the drain at the end.
    endEntry(current);
    disposeQueued(current);
    for (TrackEntry* entry = current; entry->mixingFrom;) {
        TrackEntry* from = entry->mixingFrom;
        entry->mixingFrom = nullptr;
        endEntry(from);
        entry = from;
    }
    _tracks[static_cast<std::size_t>(trackIndex)] = nullptr;
    drain();
}

void AnimationState::clearTracks()
{
    // One delivery for all tracks: a listener sees every track already cleared.
    const bool outer = !_draining;
    // Makes the drain inside clearTrack return at once. When called from a listener the flag is
    // already set, and the running drain delivers these too.
    _draining = true;
    for (std::size_t i = 0; i < _tracks.size(); ++i)
        clearTrack(static_cast<int>(i));
    if (outer) {
        _draining = false;
        drain();
    }
}

// Delivers the queue in order. A call made from within a listener returns at once, and whatever it
// queued is picked up by the loop already running.
void AnimationState::drain()
{
    if (_draining)
        return;
    _draining = true;
    // A local share of the flag, still readable after a listener has destroyed this state.
    const std::shared_ptr<bool> alive = _alive;
    for (_drainIndex = 0; _drainIndex < _queue.size(); ++_drainIndex) {
        // A copy, because the listener may queue more and make the vector reallocate. Indexing
        // instead of iterators serves the same end.
        const Notification n = _queue[_drainIndex];
        if (listener)
            listener(this, n.entry->trackIndex, n.type, n.event, n.loopCount);
        // The members are gone at this point, so not even _draining may be reset.
        if (!*alive)
            return;
        if (n.type == EventType::Dispose)
            releaseEntry(n.entry);
    }
    _queue.clear();
    _drainIndex = 0;
    _draining = false;
}

} // namespace skel
