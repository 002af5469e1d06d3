#pragma once
// The OpenAL back end of AudioEngine: 24 sources, one cache per path, one
// player per audio id, and a 0.05 s timer that drops ended players and runs
// their finish callbacks on the main thread.

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ge {
namespace experimental {

class AudioCache;
class AudioPlayer;

class AudioEngineImpl : public Ref {
public:
    static constexpr int kMaxSources = 24;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init();
    int play2d(const std::string& path, bool loop, float volume);
    AudioCache* preload(const std::string& path, const std::function<void(bool)>& callback);
    void update(float dt);
    // While players remain, schedules the update on the director's scheduler
    // unless it is there: a reset or a script's unscheduleAll may have removed it.
    void armUpdate();

    void setVolume(int audioId, float volume);
    void setLoop(int audioId, bool loop);
    bool pause(int audioId);
    bool resume(int audioId);
    void stop(int audioId);
    void stopAll();
    float getDuration(int audioId);
    float getCurrentTime(int audioId);
    bool setCurrentTime(int audioId, float seconds);
    void setFinishCallback(int audioId, const std::function<void(int, const std::string&)>& callback);
    void uncache(const std::string& path);
    void uncacheAll();

    // Which back end a report posted to the main thread came from: ids start
    // again at 0 in a new back end.
    std::uint64_t getGeneration() const { return _generation; }

private:
    void _play2d(AudioCache* cache, int audioId);
    AudioPlayer* findPlayer(int audioId) const;
    void destroyPlayersOf(const AudioCache* cache);
    // Unbinds the players of a cache (of every cache for null).
    void detachPlayersFrom(const AudioCache* cache);

    unsigned int _alSources[kMaxSources] = {};
    std::unordered_map<unsigned int, bool> _sourceBusy;
    // Node-based: caches keep their address while the map grows.
    std::unordered_map<std::string, std::unique_ptr<AudioCache>> _caches;
    std::unordered_map<int, AudioPlayer*> _players;
    std::mutex _playersMutex;
    int _nextAudioId = 0;
    bool _deviceOpen = false;
    bool _sourcesMade = false;
    std::uint64_t _generation;
    std::shared_ptr<bool> _alive;
};

} // namespace experimental
} // namespace ge
