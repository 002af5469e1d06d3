/*
 * Keeps the books for sounds in play and passes each request on to the back end, which owns the
 * sources and hands out the ids. A start goes through play2d, which checks the limits, gets an id
 * and enters it in up to three places: the instance table, the list of its path and the list of
 * its profile group. Stopping, removing, uncaching and ending must take the id out of all of them,
 * or a group would go on counting a sound that is gone. These tables have no lock and belong to
 * the main thread; only the loading pool's queue is guarded by a mutex.
 */
#include "engine/audio/AudioEngine.h"

#include "engine/audio/AudioEngineImpl.h"
#include "engine/audio/AudioLifecycle.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/Utils.h"
#include "engine/foundation/FileUtils.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <queue>
#include <thread>
#include <typeinfo>

namespace ge {
namespace experimental {

// An id is entered only after the back end returned it, and end() clears the table along with the
// back end. That is why methods that find an id here use _impl without a null check.
std::unordered_map<int, AudioEngine::InstanceRecord> AudioEngine::_instanceTable;
// InstanceRecord::filePath points at a key of this map. Rehashing does not move keys, but an entry
// may be erased only when no instance of that path is left to read it.
std::unordered_map<std::string, std::list<int>> AudioEngine::_pathInstances;
// Instances and callers of getProfile hold pointers into these records, so entries are added and
// updated but not erased, even by end().
std::unordered_map<std::string, AudioEngine::ProfileRecord> AudioEngine::_profileRecords;
// Null until getDefaultProfile is first called; up to then a play without a profile has no group
// and meets only the global limit.
AudioEngine::ProfileRecord* AudioEngine::_defaultProfileRecord = nullptr;
std::uint32_t AudioEngine::_maxAudioInstances = 24;
AudioEngineImpl* AudioEngine::_impl = nullptr;
AudioEngine::ThreadPool* AudioEngine::_threadPool = nullptr;

namespace {

constexpr std::uint32_t kMaxInstancesLimit = 24;

// The function object is built on first use, so it is ready however early setClock or play2d is
// called.
std::function<double()>& clock()
{
    static std::function<double()> now = [] { return utils::getTimeInSeconds(); };
    return now;
}

} // namespace

// ---- loading pool

class AudioEngine::ThreadPool {
public:
    explicit ThreadPool(int threads);
    ~ThreadPool(); // queued tasks are dropped, running ones finish
    void addTask(const std::function<void()>& task);

private:
    std::vector<std::thread> _workers;
    std::queue<std::function<void()>> _tasks;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
};

AudioEngine::ThreadPool::ThreadPool(int threads)
{
    for (int i = 0; i < threads; ++i) {
        _workers.emplace_back([this] {
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock<std::mutex> lock(_mutex);
                    // The predicate is tested before sleeping, so a task queued while all workers
                    // were busy is found without a new notification.
                    _wake.wait(lock, [this] { return _stop || !_tasks.empty(); });
                    // Tested before a task is taken, so tasks still queued at shutdown are dropped
                    // instead of run.
                    if (_stop)
                        return;
                    task = std::move(_tasks.front());
                    _tasks.pop();
                }
                // Runs with the mutex released; otherwise one long decode would block addTask and
                // the other workers.
                task();
            }
        });
    }
}

AudioEngine::ThreadPool::~ThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Set under the mutex so that no worker can test the predicate, miss the change and then
        // sleep through the notification, which would hang the join below.
        _stop = true;
    }
    _wake.notify_all();
    for (auto& worker : _workers)
        worker.join();
}

void AudioEngine::ThreadPool::addTask(const std::function<void()>& task)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _tasks.push(task);
    }
    _wake.notify_one();
}

// ---- life

bool AudioEngine::lazyInit()
{
    if (!_impl) {
        _impl = new (std::nothrow) AudioEngineImpl();
        if (!_impl)
            return false;
        if (!_impl->init()) {
            // A failed back end is not kept, so the next call tries again from the start.
            delete _impl;
            _impl = nullptr;
            return false;
        }
        audio::endAtExit();
        // The hook reads _impl each time it runs instead of capturing the pointer, because end()
        // may have deleted that back end or a later lazyInit replaced it.
        DirectorHooks::add(DirectorHooks::Phase::TIMERS_REMOVED, DirectorHooks::SERVICE_UPDATES, "audio updates", [] {
            if (_impl)
                _impl->armUpdate();
        });
    }
    if (!_threadPool)
        _threadPool = new (std::nothrow) ThreadPool(4);
    return true;
}

void AudioEngine::end()
{
    // The pool first: queued loads are dropped (their caches do not wait for
    // them), running ones finish before the back end goes.
    delete _threadPool;
    _threadPool = nullptr;
    delete _impl;
    _impl = nullptr;
    // The back end took its players with it: forget their ids, which a new
    // back end hands out again from 0, and the starts each group counted for
    // its minimum delay. The groups stay, so profiles handed out stay valid.
    for (auto& entry : _profileRecords) {
        entry.second.audioIds.clear();
        // Zero stands for "no start yet", so play2d skips the delay check for the group's next
        // sound.
        entry.second.lastPlayTime = 0.0;
    }
    // Cleared before the default record is deleted below, since instances may point at it.
    _instanceTable.clear();
    _pathInstances.clear();
    // The default profile goes with it: a script still holding it is told.
    if (_defaultProfileRecord)
        ScriptEngineRegistry::dropNativeBinding(&_defaultProfileRecord->profile, typeid(AudioProfile).name());
    delete _defaultProfileRecord;
    _defaultProfileRecord = nullptr;
}

void AudioEngine::setClock(std::function<double()> now)
{
    // An empty function restores the default clock.
    clock() = now ? std::move(now) : [] { return utils::getTimeInSeconds(); };
}

// Brings a volume into 0..1: -0.2 gives 0 and 1.5 gives 1. The second test is negated so that NaN,
// which fails every comparison, ends as 1 instead of passing through.
float AudioEngine::clampVolume(float volume)
{
    if (volume < 0.0f)
        return 0.0f;
    if (!(volume <= 1.0f))
        return 1.0f;
    return volume;
}

// ---- playing

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile)
{
    if (!lazyInit())
        return INVALID_AUDIO_ID;
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        log("AudioEngine: no file %s to play", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    ProfileRecord* record = _defaultProfileRecord;
    if (profile && (!_defaultProfileRecord || profile != &_defaultProfileRecord->profile)) {
        // Groups are keyed by name: two profile objects with the same name share one record, and
        // the latest call's limits replace the earlier ones, even if this start is then refused.
        record = &_profileRecords[profile->name];
        record->profile.name = profile->name;
        record->profile.maxInstances = profile->maxInstances;
        record->profile.minDelay = profile->minDelay;
    }
    // Paused and still loading instances count too, as they stay in the table.
    if (_instanceTable.size() >= _maxAudioInstances) {
        log("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    if (record) {
        // A maxInstances of 0 means no group limit; with 2, a third start is refused until one of
        // the two ids leaves the list.
        if (record->profile.maxInstances != 0 && record->audioIds.size() >= record->profile.maxInstances) {
            log("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
        if (record->profile.minDelay > 0.0001) {
            const double now = clock()();
            // With minDelay 0.5 and a last start at 10.0, a start at 10.3 is refused (0.3 <= 0.5)
            // and one at 10.6 goes ahead.
            if (record->lastPlayTime > 0.0001 && now - record->lastPlayTime <= record->profile.minDelay) {
                log("Fail to play %s cause by limited minimum delay", filePath.c_str());
                return INVALID_AUDIO_ID;
            }
        }
    }
    volume = clampVolume(volume);
    const int audioId = _impl->play2d(filePath, loop, volume);
    if (audioId == INVALID_AUDIO_ID)
        return audioId;
    // emplace keeps the existing list when the path is already known, and either way yields the
    // stored key that filePath points at below.
    auto path = _pathInstances.emplace(filePath, std::list<int>()).first;
    path->second.push_back(audioId);
    InstanceRecord& instance = _instanceTable[audioId];
    // The fresh record is INITIALIZING, so pause, resume and the time calls have no effect on it
    // until reportStarted makes it PLAYING.
    instance = InstanceRecord();
    instance.volume = volume;
    instance.loop = loop;
    instance.filePath = &path->first;
    if (record) {
        // Noted only after a successful start, so refused attempts do not prolong the delay.
        record->lastPlayTime = clock()();
        record->audioIds.push_back(audioId);
        instance.profileRecord = record;
    }
    return audioId;
}

void AudioEngine::reportStarted(int audioId, std::uint64_t generation)
{
    // A new back end numbers its ids from 0 again, so a late report from an earlier one could
    // otherwise mark an unrelated instance as playing.
    if (!_impl || _impl->getGeneration() != generation)
        return;
    auto it = _instanceTable.find(audioId);
    if (it != _instanceTable.end())
        it->second.state = AudioState::PLAYING;
}

void AudioEngine::setLoop(int audioId, bool loop)
{
    auto it = _instanceTable.find(audioId);
    if (it == _instanceTable.end() || it->second.loop == loop)
        return;
    _impl->setLoop(audioId, loop);
    it->second.loop = loop;
}

bool AudioEngine::isLoop(int audioId)
{
    auto it = _instanceTable.find(audioId);
    if (it == _instanceTable.end()) {
        log("AudioEngine::isLoop-->The audio instance %d is non-existent", audioId);
        return false;
    }
    return it->second.loop;
}

void AudioEngine::setVolume(int audioId, float volume)
{
    auto it = _instanceTable.find(audioId);
    if (it == _instanceTable.end())
        return;
    volume = clampVolume(volume);
    // Compared after clamping: setting 1.5 on an instance already at 1 does not reach the back
    // end.
    if (it->second.volume != volume) {
        _impl->setVolume(audioId, volume);
        it->second.volume = volume;
    }
}

float AudioEngine::getVolume(int audioId)
{
    auto it = _instanceTable.find(audioId);
    if (it == _instanceTable.end()) {
        log("AudioEngine::getVolume-->The audio instance %d is non-existent", audioId);
        return 0.0f;
    }
    return it->second.volume;
}

void AudioEngine::pause(int audioId)
{
    auto it = _instanceTable.find(audioId);
    if (it != _instanceTable.end() && it->second.state == AudioState::PLAYING) {
        _impl->pause(audioId);
        it->second.state = AudioState::PAUSED;
    }
}

void AudioEngine::pauseAll()
{
    pauseAllPlaying();
}

std::vector<int> AudioEngine::pauseAllPlaying()
{
    std::vector<int> paused;
    for (auto& entry : _instanceTable)
        if (entry.second.state == AudioState::PLAYING)
            paused.push_back(entry.first);
    for (int audioId : paused)
        pause(audioId);
    return paused;
}

void AudioEngine::resume(int audioId)
{
    auto it = _instanceTable.find(audioId);
    if (it != _instanceTable.end() && it->second.state == AudioState::PAUSED) {
        _impl->resume(audioId);
        it->second.state = AudioState::PLAYING;
    }
}

void AudioEngine::resumeAll()
{
    // Resumes every paused instance, including those paused one by one; to bring back only a
    // certain set, keep the ids from pauseAllPlaying and call resume on each.
    for (auto& entry : _instanceTable)
        if (entry.second.state == AudioState::PAUSED) {
            _impl->resume(entry.first);
            entry.second.state = AudioState::PLAYING;
        }
}

void AudioEngine::stop(int audioId)
{
    if (_instanceTable.find(audioId) == _instanceTable.end())
        return;
    _impl->stop(audioId);
    remove(audioId);
}

void AudioEngine::stopAll()
{
    if (!_impl)
        return;
    _impl->stopAll();
    // Only the group lists need single removals, because the other two tables are emptied whole.
    // Unlike end(), this keeps lastPlayTime, so a group's minimum delay still holds afterwards.
    for (auto& entry : _instanceTable)
        if (entry.second.profileRecord)
            entry.second.profileRecord->audioIds.remove(entry.first);
    _pathInstances.clear();
    _instanceTable.clear();
}

void AudioEngine::uncache(const std::string& filePath)
{
    auto path = _pathInstances.find(filePath);
    if (path != _pathInstances.end()) {
        // A copy, so that a remove() of one of these ids during the loop cannot invalidate the
        // iteration; for the same reason the instance is looked up again after its stop.
        const std::list<int> ids = path->second;
        for (int audioId : ids) {
            if (_impl)
                _impl->stop(audioId);
            auto it = _instanceTable.find(audioId);
            if (it != _instanceTable.end()) {
                if (it->second.profileRecord)
                    it->second.profileRecord->audioIds.remove(audioId);
                _instanceTable.erase(it);
            }
        }
        _pathInstances.erase(filePath);
    }
    // Comes after the path's instances are stopped, and also runs for a file that was only
    // preloaded and has none.
    if (_impl)
        _impl->uncache(filePath);
}

void AudioEngine::uncacheAll()
{
    if (!_impl)
        return;
    stopAll();
    _impl->uncacheAll();
}

float AudioEngine::getDuration(int audioId)
{
    auto it = _instanceTable.find(audioId);
    if (it == _instanceTable.end() || it->second.state == AudioState::INITIALIZING)
        return TIME_UNKNOWN;
    // A known duration is asked for once and then kept; while the back end answers TIME_UNKNOWN,
    // each call asks again.
    if (it->second.duration == TIME_UNKNOWN)
        it->second.duration = _impl->getDuration(audioId);
    return it->second.duration;
}

bool AudioEngine::setCurrentTime(int audioId, float seconds)
{
    auto it = _instanceTable.find(audioId);
    if (it == _instanceTable.end() || it->second.state == AudioState::INITIALIZING)
        return false;
    return _impl->setCurrentTime(audioId, seconds);
}

float AudioEngine::getCurrentTime(int audioId)
{
    auto it = _instanceTable.find(audioId);
    if (it == _instanceTable.end() || it->second.state == AudioState::INITIALIZING)
        return 0.0f;
    return _impl->getCurrentTime(audioId);
}

void AudioEngine::setFinishCallback(int audioId, const std::function<void(int, const std::string&)>& callback)
{
    if (_instanceTable.find(audioId) != _instanceTable.end())
        _impl->setFinishCallback(audioId, callback);
}

bool AudioEngine::setMaxAudioInstance(int maxInstances)
{
    // Accepts 1 to 24; 0 or 25 returns false and leaves the limit as it was. Lowering it stops
    // nothing: with 10 sounds in play and a new limit of 4, play2d refuses until fewer than 4
    // remain.
    if (maxInstances < 1 || static_cast<std::uint32_t>(maxInstances) > kMaxInstancesLimit)
        return false;
    _maxAudioInstances = static_cast<std::uint32_t>(maxInstances);
    return true;
}

int AudioEngine::getMaxAudioInstance()
{
    return static_cast<int>(_maxAudioInstances);
}

int AudioEngine::getState(int audioId)
{
    auto it = _instanceTable.find(audioId);
    // An id that was stopped, removed or never given out reads as ERROR.
    return static_cast<int>(it == _instanceTable.end() ? AudioState::ERROR : it->second.state);
}

AudioProfile* AudioEngine::getProfile(int audioId)
{
    auto it = _instanceTable.find(audioId);
    if (it == _instanceTable.end() || !it->second.profileRecord)
        return nullptr;
    // Points into the group's live record, so a changed limit applies to its next start, unless
    // that start passes another profile of the same name.
    return &it->second.profileRecord->profile;
}

AudioProfile* AudioEngine::getProfile(const std::string& profileName)
{
    auto it = _profileRecords.find(profileName);
    return it == _profileRecords.end() ? nullptr : &it->second.profile;
}

AudioProfile* AudioEngine::getDefaultProfile()
{
    // From the first call on, plays without a profile are counted in this record; sounds started
    // earlier are not added to it.
    if (!_defaultProfileRecord)
        _defaultProfileRecord = new (std::nothrow) ProfileRecord();
    return _defaultProfileRecord ? &_defaultProfileRecord->profile : nullptr;
}

void AudioEngine::preload(const std::string& filePath, const std::function<void(bool)>& callback)
{
    lazyInit();
    if (!_impl)
        return;
    if (FileUtils::getInstance()->isFileExist(filePath)) {
        _impl->preload(filePath, callback);
        return;
    }
    log("AudioEngine: no file %s to preload", filePath.c_str());
    if (callback)
        callback(false);
}

// ---- back-end bookkeeping

void AudioEngine::remove(int audioId)
{
    auto it = _instanceTable.find(audioId);
    if (it == _instanceTable.end())
        return;
    if (it->second.profileRecord)
        it->second.profileRecord->audioIds.remove(audioId);
    // The path's entry stays even when its list becomes empty, which keeps the key in place for
    // later instances of the same file.
    if (it->second.filePath) {
        auto path = _pathInstances.find(*it->second.filePath);
        if (path != _pathInstances.end())
            path->second.remove(audioId);
    }
    _instanceTable.erase(it);
}

void AudioEngine::addTask(const std::function<void()>& task)
{
    lazyInit();
    // Without a back end or a pool the task is dropped without being run.
    if (_impl && _threadPool)
        _threadPool->addTask(task);
}

bool AudioEngine::hasInstance(int audioId)
{
    return _instanceTable.find(audioId) != _instanceTable.end();
}

const std::string* AudioEngine::instancePath(int audioId)
{
    auto it = _instanceTable.find(audioId);
    // The pointer is to a key of _pathInstances, so it lasts only until uncache of that path,
    // stopAll or end; copy the string to keep it longer.
    return it == _instanceTable.end() ? nullptr : it->second.filePath;
}

} // namespace experimental
} // namespace ge
