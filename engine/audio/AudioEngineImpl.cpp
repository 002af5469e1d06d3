/*
 * Plays sounds on a fixed pool of OpenAL sources. A play reserves a source, puts a player in the
 * table and hands a start callback to the path's cache; when the cache calls back, perhaps on a
 * loading thread, the player starts and a report is posted to the main thread. Stopping only
 * silences a player: the timed update later takes it out of the table, deletes it and frees its
 * source. The table is changed under its mutex because loading threads look players up in it,
 * while caches and busy flags are touched without a lock.
 */
#include "engine/audio/AudioEngineImpl.h"

#include "engine/audio/AudioCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioLog.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "engine/platform/host/audio/AudioSession.h"
#include "engine/platform/host/display/DirectorCaller.h"
#include "engine/platform/host/device/NotificationCenter.h"

#include <AL/al.h>

#include <atomic>
#include <new>
#include <vector>

namespace ge {
namespace experimental {

namespace {

const char* const kTag = "AudioEngine-inl";
std::atomic<std::uint64_t> nextGeneration{1};

// Reads the error of the OpenAL call just made on a player's source; logs it
// under the caller's line number and signature.
bool sourceCallSucceeded(int line, const char* signature, int audioId)
{
    // alGetError also clears the recorded error, so each check leaves a clean state for the next
    // one.
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return true;
    audioLog('E', kTag, line, "%s: audio id = %d, error = %x\n", signature, audioId, error);
    return false;
}

// Keeps the OpenAL context in step with interruptions of the platform audio:
// it never touches sources, it only detaches and re-attaches the context.
class AudioEngineSessionHandler {
public:
    AudioEngineSessionHandler()
    {
        auto& center = host::NotificationCenter::defaultCenter();
        auto handle = [this](const std::string& name, const host::NotificationCenter::UserInfo& info) {
            handleInterruption(name, info);
        };
        // One handler serves both notifications and tells them apart by name; passing this as the
        // observer is what lets the destructor unregister.
        center.addObserver(this, host::AudioSession::kInterruptionNotification, handle);
        center.addObserver(this, host::AudioSession::kDidBecomeActiveNotification, handle);
    }
    ~AudioEngineSessionHandler() { host::NotificationCenter::defaultCenter().removeObserver(this); }

    void handleInterruption(const std::string& name, const host::NotificationCenter::UserInfo& info)
    {
        host::AudioSession& session = host::AudioSession::shared();
        if (name == host::AudioSession::kInterruptionNotification) {
            const auto type = info.find(host::AudioSession::kInterruptionTypeKey);
            // A notification without the type key yields -1, which matches neither branch and
            // leaves the context as it is.
            const long value = type == info.end() ? -1 : type->second;
            if (value == 1) {
                host::AudioOutput::clearCurrentContext();
            } else if (value == 0) {
                // While the application is inactive the session is left alone; the flag hands the
                // work to the next become-active notification.
                if (!host::DirectorCaller::getInstance()->isAppActive()) {
                    _resumeDeferred = true;
                } else {
                    session.setActive(true);
                    host::AudioOutput::makeContextCurrent();
                }
            }
        }
        if (name == host::AudioSession::kDidBecomeActiveNotification && _resumeDeferred) {
            // Cleared before the attempt, so one deferred resume is tried once, whatever
            // setCategory answers.
            _resumeDeferred = false;
            if (session.setCategory(host::AudioSession::kCategoryAmbient)) {
                session.setActive(true);
                host::AudioOutput::makeContextCurrent();
            } else {
                audioLog('E', kTag, 124, "Fail to set audio session.");
            }
        }
    }

private:
    bool _resumeDeferred = false;
};

// Created by init when null; the back end's destructor deletes it and resets the pointer, so a
// later back end can make a new one.
AudioEngineSessionHandler* sessionHandler = nullptr;

} // namespace

// The _alive flag lives on the heap under shared ownership, so update can hold a copy and still
// read it after a finish callback has deleted this object.
AudioEngineImpl::AudioEngineImpl() : _generation(nextGeneration++), _alive(std::make_shared<bool>(true)) {}

// The order matters: players go before the caches they read and the sources they play on, and the
// output is released after the last OpenAL call. The two flags let this run after an init that
// failed halfway.
AudioEngineImpl::~AudioEngineImpl()
{
    *_alive = false;
    // The back end may outlive the director (ended at exit).
    if (Director::hasInstance())
        Director::getInstance()->getScheduler()->unschedule(GE_SCHEDULE_SELECTOR(AudioEngineImpl::update), this);
    // Players first: a streamed player's refill thread reads its cache. They
    // leave the table under its lock, so a loading thread that is about to
    // start one finds none.
    std::unordered_map<int, AudioPlayer*> players;
    {
        std::lock_guard<std::mutex> lock(_playersMutex);
        players.swap(_players);
    }
    // Done without the lock, since destroy may have to join a refill thread. A loading thread
    // inside _play2d holds the mutex until its start is over, so after the swap none is still
    // using these players.
    for (auto& entry : players) {
        entry.second->destroy();
        delete entry.second;
    }
    _caches.clear();
    if (_sourcesMade)
        alDeleteSources(kMaxSources, _alSources);
    if (_deviceOpen)
        host::AudioOutput::release();
    delete sessionHandler;
    sessionHandler = nullptr;
}

bool AudioEngineImpl::init()
{
    if (!sessionHandler)
        sessionHandler = new (std::nothrow) AudioEngineSessionHandler();
    if (!host::AudioOutput::acquire())
        return false;
    // Set before the sources are generated, so that a failure there still makes the destructor
    // release the output.
    _deviceOpen = true;
    // Drops any older error, so the check below sees only that of alGenSources.
    alGetError();
    alGenSources(kMaxSources, _alSources);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', kTag, 188, "%s:generating sources failed! error = %x\n",
                 "bool ge::experimental::AudioEngineImpl::init()", error);
        return false;
    }
    _sourcesMade = true;
    // The map is keyed by OpenAL's source name, not by the index in _alSources.
    for (unsigned int source : _alSources)
        _sourceBusy[source] = false;
    audioLog('I', kTag, 260, "OpenAL was initialized successfully!");
    return true;
}

// The key is the path as given, not the resolved one, so two spellings of one file get two caches.
// The first request starts the load and later ones share its cache. The map keeps ownership: the
// returned pointer is good until the path is uncached or the back end ends.
AudioCache* AudioEngineImpl::preload(const std::string& path, const std::function<void(bool)>& callback)
{
    auto it = _caches.find(path);
    if (it == _caches.end()) {
        std::unique_ptr<AudioCache> cache(new (std::nothrow) AudioCache());
        if (!cache)
            return nullptr;
        cache->setFileFullPath(FileUtils::getInstance()->fullPathForFilename(path));
        it = _caches.emplace(path, std::move(cache)).first;
        AudioEngine::addTask(it->second->makeLoadTask());
    }
    AudioCache* cache = it->second.get();
    if (callback)
        cache->addLoadCallback(callback);
    return cache;
}

// Returns an id at once, while the sound starts only when its cache is ready. With 24 players in
// the table, a 25th call gets INVALID_AUDIO_ID; a stopped player still counts until update has
// dropped it.
int AudioEngineImpl::play2d(const std::string& path, bool loop, float volume)
{
    if (!_deviceOpen)
        return AudioEngine::INVALID_AUDIO_ID;
    unsigned int source = 0;
    bool found = false;
    for (unsigned int candidate : _alSources) {
        if (!_sourceBusy[candidate]) {
            source = candidate;
            found = true;
            break;
        }
    }
    if (!found)
        return AudioEngine::INVALID_AUDIO_ID;
    auto* player = new (std::nothrow) AudioPlayer();
    if (!player)
        return AudioEngine::INVALID_AUDIO_ID;
    player->_alSource = source;
    player->_loop = loop;
    player->_volume = volume;
    AudioCache* cache = preload(path, nullptr);
    // Nothing is registered yet and the source is not marked busy, so deleting the player undoes
    // everything.
    if (!cache) {
        delete player;
        return AudioEngine::INVALID_AUDIO_ID;
    }
    player->setCache(cache);
    const int audioId = _nextAudioId++;
    {
        // The player must be in the table before the callback is added, because _play2d looks it
        // up by id and ignores an unknown one. The lock must be gone by then too: _play2d takes
        // the same non-recursive mutex and may run on this very thread.
        std::lock_guard<std::mutex> lock(_playersMutex);
        _players[audioId] = player;
    }
    _sourceBusy[source] = true;
    cache->addPlayCallback([this, cache, audioId] { _play2d(cache, audioId); });
    armUpdate();
    return audioId;
}

void AudioEngineImpl::armUpdate()
{
    {
        std::lock_guard<std::mutex> lock(_playersMutex);
        if (_players.empty())
            return;
    }
    // The timer is removed by update when the table empties, so the next play has to bring it
    // back.
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (!scheduler->isScheduled(GE_SCHEDULE_SELECTOR(AudioEngineImpl::update), this))
        scheduler->schedule(GE_SCHEDULE_SELECTOR(AudioEngineImpl::update), this, 0.05f, false);
}

// Takes an id, not a player pointer, because update may have deleted the player before the load
// finished; an unknown id is ignored. The players mutex stays locked throughout the start, so the
// player cannot be deleted in the middle of it.
void AudioEngineImpl::_play2d(AudioCache* cache, int audioId)
{
    // Runs under the cache's play-callback mutex; takes the players mutex,
    // then (in the player) its play and refill mutexes: always in that order.
    if (cache->isDestroyed() || cache->getState() != AudioCache::State::READY) {
        audioLog('D', kTag, 369, "AudioEngineImpl::_play2d, cache was destroyed or not ready!");
        std::lock_guard<std::mutex> lock(_playersMutex);
        auto it = _players.find(audioId);
        // Only marks the player: deletion is left to update, which then runs no finish callback
        // for it.
        if (it != _players.end())
            it->second->_removeRequested = true;
        return;
    }
    std::lock_guard<std::mutex> lock(_playersMutex);
    auto it = _players.find(audioId);
    if (it != _players.end() && it->second->play2d()) {
        // Copied so that the posted task does not capture this object, which may be gone when the
        // main thread runs it.
        const std::uint64_t generation = _generation;
        MainThreadQueues::perform([audioId, generation] { AudioEngine::reportStarted(audioId, generation); });
    }
}

// Reads the table without the mutex, which is sound only on the thread that changes the table.
// Loading threads must do their own lookup under the lock, as _play2d does.
AudioPlayer* AudioEngineImpl::findPlayer(int audioId) const
{
    auto it = _players.find(audioId);
    return it == _players.end() ? nullptr : it->second;
}

void AudioEngineImpl::setVolume(int audioId, float volume)
{
    AudioPlayer* player = findPlayer(audioId);
    if (!player)
        return;
    // Kept for a player that has not started: its play2d sets the gain from this value.
    player->_volume = volume;
    if (player->_ready) {
        alSourcef(player->_alSource, AL_GAIN, volume);
        sourceCallSucceeded(388, "void ge::experimental::AudioEngineImpl::setVolume(int, float)", audioId);
    }
}

void AudioEngineImpl::setLoop(int audioId, bool loop)
{
    AudioPlayer* player = findPlayer(audioId);
    if (!player)
        return;
    if (!player->_ready) {
        player->_loop = loop;
        return;
    }
    // A stream loops by having its refill thread rewind the decoder; AL_LOOPING would only repeat
    // the few buffers in the queue.
    if (player->_streaming) {
        player->setLoop(loop);
        return;
    }
    alSourcei(player->_alSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    sourceCallSucceeded(409, "void ge::experimental::AudioEngineImpl::setLoop(int, bool)", audioId);
}

bool AudioEngineImpl::pause(int audioId)
{
    AudioPlayer* player = findPlayer(audioId);
    if (!player)
        return false;
    // A paused source is not AL_STOPPED, so update keeps the player and its source stays reserved.
    alSourcePause(player->_alSource);
    return sourceCallSucceeded(426, "bool ge::experimental::AudioEngineImpl::pause(int)", audioId);
}

bool AudioEngineImpl::resume(int audioId)
{
    AudioPlayer* player = findPlayer(audioId);
    if (!player)
        return false;
    alSourcePlay(player->_alSource);
    return sourceCallSucceeded(440, "bool ge::experimental::AudioEngineImpl::resume(int)", audioId);
}

// The player stays in the table, holding its source, until the next update finds its remove
// request. A sound ended this way gets no finish callback.
void AudioEngineImpl::stop(int audioId)
{
    if (AudioPlayer* player = findPlayer(audioId))
        player->destroy();
}

void AudioEngineImpl::stopAll()
{
    for (auto& entry : _players)
        entry.second->destroy();
}

float AudioEngineImpl::getDuration(int audioId)
{
    AudioPlayer* player = findPlayer(audioId);
    // The _ready test also covers a null cache: uncaching destroys the player, which clears
    // _ready, before it unbinds the cache.
    return player && player->_ready ? player->_cache->getDuration() : AudioEngine::TIME_UNKNOWN;
}

float AudioEngineImpl::getCurrentTime(int audioId)
{
    AudioPlayer* player = findPlayer(audioId);
    if (!player || !player->_ready)
        return 0.0f;
    // OpenAL's offset counts from the start of the queued buffers, so a stream reports the time
    // kept by its refill thread.
    if (player->_streaming)
        return player->_streamTime;
    float seconds = 0.0f;
    alGetSourcef(player->_alSource, AL_SEC_OFFSET, &seconds);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', kTag, 491, "%s, audio id:%d,error code:%x\n",
                 "float ge::experimental::AudioEngineImpl::getCurrentTime(int)", audioId, error);
        return 0.0f;
    }
    return seconds;
}

bool AudioEngineImpl::setCurrentTime(int audioId, float seconds)
{
    const char* signature = "bool ge::experimental::AudioEngineImpl::setCurrentTime(int, float)";
    AudioPlayer* player = findPlayer(audioId);
    if (!player || !player->_ready)
        return false;
    if (player->_streaming)
        return player->setTime(seconds);
    AudioCache* cache = player->_cache;
    const std::int64_t decoded = cache->_bytesDecoded;
    // While the file is still being decoded, only the decoded part can be reached. At 44100 Hz and
    // 4 bytes per frame, 2 s needs 352800 bytes; with 176400 decoded the call is refused.
    if (decoded != cache->_totalBytes &&
        static_cast<float>(cache->_sampleRate) * seconds * static_cast<float>(cache->_bytesPerFrame) > decoded) {
        audioLog('E', kTag, 516, "%s: audio id = %d\n", signature, audioId);
        return false;
    }
    alSourcef(player->_alSource, AL_SEC_OFFSET, seconds);
    sourceCallSucceeded(524, signature, audioId);
    return true;
}

void AudioEngineImpl::setFinishCallback(int audioId, const std::function<void(int, const std::string&)>& callback)
{
    if (AudioPlayer* player = findPlayer(audioId)) {
        player->_finishCallback = callback;
        // The callback is run by update, so the timer must be there even if something removed it
        // since the play.
        armUpdate();
    }
}

void AudioEngineImpl::destroyPlayersOf(const AudioCache* cache)
{
    // Destroying does not erase the entry, so the iteration stays valid.
    for (auto& entry : _players)
        if (entry.second->getCache() == cache)
            entry.second->destroy();
}

void AudioEngineImpl::uncache(const std::string& path)
{
    auto it = _caches.find(path);
    if (it == _caches.end())
        return;
    // No player may outlive the cache it reads.
    destroyPlayersOf(it->second.get());
    // This local owner keeps the cache alive until the function returns, after the players have
    // let go of it. With the path out of the map, the next preload loads it afresh.
    std::unique_ptr<AudioCache> cache = std::move(it->second);
    _caches.erase(it);
    detachPlayersFrom(cache.get());
}

void AudioEngineImpl::uncacheAll()
{
    stopAll();
    // Null unbinds every player; the players themselves stay in the table for update to delete.
    detachPlayersFrom(nullptr);
    _caches.clear();
}

void AudioEngineImpl::detachPlayersFrom(const AudioCache* cache)
{
    // A loading thread reads a player's cache under the same lock.
    std::lock_guard<std::mutex> lock(_playersMutex);
    for (auto& entry : _players)
        if (!cache || entry.second->getCache() == cache)
            entry.second->setCache(nullptr);
}

// Works in three steps: pick the ended players, delete them, run their callbacks. A callback
// therefore finds the sources already free and can start a new sound in the same tick.
void AudioEngineImpl::update(float)
{
    // Holds copies, because the player is deleted before its callback runs.
    struct Ended {
        int audioId;
        std::function<void(int, const std::string&)> callback;
    };
    std::vector<Ended> ended;
    std::vector<AudioPlayer*> dropped;
    {
        std::lock_guard<std::mutex> lock(_playersMutex);
        for (auto it = _players.begin(); it != _players.end();) {
            AudioPlayer* player = it->second;
            ALint state = 0;
            alGetSourcei(player->_alSource, AL_SOURCE_STATE, &state);
            // A stream whose refill thread still runs has only run dry: the
            // thread starts it again once it has data.
            const bool stopped = state == AL_STOPPED && (!player->_streaming || player->_refillThreadExited);
            // Tested first, so a player that was stopped or failed to start leaves without its
            // finish callback. One that has not started yet is neither marked nor ready and stays.
            if (player->_removeRequested) {
                ended.push_back(Ended{it->first, nullptr});
            } else if (player->_ready && stopped) {
                ended.push_back(Ended{it->first, player->_finishCallback});
            } else {
                ++it;
                continue;
            }
            dropped.push_back(player);
            it = _players.erase(it);
        }
    }
    // Players are deleted (their sources stopped and their refill threads
    // joined) before the sources are free again, and outside the players
    // mutex, which a loading thread may be waiting for.
    for (AudioPlayer* player : dropped) {
        const unsigned int source = player->_alSource;
        delete player;
        _sourceBusy[source] = false;
    }
    if (_players.empty() && Director::hasInstance())
        Director::getInstance()->getScheduler()->unschedule(GE_SCHEDULE_SELECTOR(AudioEngineImpl::update), this);
    // Finish callbacks last: they may play, stop, uncache or even end the
    // engine, which deletes this object.
    std::shared_ptr<bool> alive = _alive;
    for (Ended& entry : ended) {
        if (!*alive)
            break; // the engine ended: its ids are gone, and new ones may reuse the numbers
        if (entry.callback) {
            if (const std::string* path = AudioEngine::instancePath(entry.audioId)) {
                // Copied because the callback may remove the instance that owns the string.
                const std::string copy = *path;
                entry.callback(entry.audioId, copy);
            }
        }
        AudioEngine::remove(entry.audioId);
    }
}

} // namespace experimental
} // namespace ge
