#pragma once
// One audio id of the OpenAL road: plays its cache on a source lent by the
// back end. A whole-file cache is played from its buffer; a streamed one
// from three buffers that a refill thread keeps decoding into.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ge {
namespace experimental {

class AudioCache;
class AudioEngineImpl;

class AudioPlayer {
public:
    static constexpr int kBufferCount = 3;

    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setCache(AudioCache* cache) { _cache = cache; }
    AudioCache* getCache() const { return _cache; }
    // From the cache's play callback (a loading thread or the main thread).
    bool play2d();
    // Main thread: stops the source and ends the refill thread. Never waits
    // for the cache to load. Runs once.
    void destroy();

    // Streamed players.
    bool setLoop(bool loop);
    bool setTime(float seconds);

    bool isReady() const { return _ready; }
    bool isRemoveRequested() const { return _removeRequested; }
    bool isStreaming() const { return _streaming; }
    float getStreamTime() const { return _streamTime; }

private:
    friend class AudioEngineImpl;

    void rotateBufferThread(int offsetFrame);
    void endRefillThread();

    AudioCache* _cache = nullptr;
    std::atomic<float> _volume{0.0f};
    std::atomic<bool> _loop{false};
    std::function<void(int, const std::string&)> _finishCallback;
    std::atomic<bool> _destroyed{false};
    std::atomic<bool> _removeRequested{false};
    std::atomic<bool> _ready{false};
    unsigned int _alSource = 0;
    std::atomic<float> _streamTime{0.0f};
    bool _streaming = false;
    unsigned int _streamBuffers[kBufferCount] = {0, 0, 0};
    std::thread _refillThread;
    std::condition_variable _refillWake;
    std::mutex _refillMutex;
    std::atomic<bool> _seekPending{false};
    std::atomic<bool> _refillThreadExited{false};
    std::mutex _playMutex;
    bool _destroyCalled = false; // main thread only
    unsigned int _playerId;
};

} // namespace experimental
} // namespace ge
