#pragma once
// One audio file decoded to 16-bit PCM for the OpenAL road. A file of at most
// kWholeFileLimit bytes of PCM is decoded whole into an OpenAL buffer; a
// longer one keeps its first three chunks of 0.1 s and is streamed by each
// player. Loaded by readDataTask on a loading thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ge {
namespace host {
class AudioDecoder;
}
namespace experimental {

class AudioEngineImpl;
class AudioPlayer;

class AudioCache {
public:
    enum class State : std::int32_t {
        INITIAL = 0,
        LOADING = 1,
        READY = 2,
        FAILED = 3,
    };

    static constexpr std::int64_t kWholeFileLimit = 0x100000;
    static constexpr int kChunkCount = 3;
    static constexpr double kChunkSeconds = 0.1;

    // What the cache and its loading task share. The task holds it, never the
    // cache, until it has checked under the mutex that the cache still lives;
    // the destructor waits only for a task that is running.
    struct LoadState {
        std::mutex mutex;
        std::condition_variable changed;
        bool destroyed = false;
        bool running = false;
        std::atomic<bool> destroyedFlag{false};
    };

    AudioCache();
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // The task to queue on a loading thread; safe to run after the cache is
    // gone, and safe to drop without running.
    std::function<void()> makeLoadTask();
    void readDataTask(unsigned int selfId);

    // Main thread. A play callback runs at once (on this thread) when the
    // cache is READY or FAILED, else on the loading thread when it is.
    void addPlayCallback(const std::function<void()>& callback);
    // Main thread; the callback always runs on the main thread.
    void addLoadCallback(const std::function<void(bool)>& callback);

    State getState() const { return _state.load(); }
    bool isDestroyed() const { return _loadState->destroyedFlag.load(); }
    bool isStreamed() const { return _chunkFrames != 0; }
    float getDuration() const { return _duration; }
    unsigned int getCacheId() const { return _cacheId; }
    const std::string& getFileFullPath() const { return _fileFullPath; }
    void setFileFullPath(const std::string& path) { _fileFullPath = path; }
    std::uint32_t getChunkFrames() const { return _chunkFrames; }
    std::uint32_t getChunkBytes() const { return _chunkBytes; }
    std::int64_t getTotalBytes() const { return _totalBytes; }

private:
    friend class AudioEngineImpl;
    friend class AudioPlayer;

    void invokingPlayCallbacks(bool ready);
    void invokingLoadCallbacks();
    bool loadWholeFile(host::AudioDecoder& decoder);
    bool loadChunks(host::AudioDecoder& decoder);
    void logProblem(const std::string& problem) const;

    std::int64_t _totalBytes = 0;
    std::int32_t _alFormat = -1;
    std::int32_t _sampleRate = 0;
    float _duration = 0.0f;
    std::uint32_t _bytesPerFrame = 0;
    std::int32_t _channels = 0;
    std::uint32_t _alBuffer = 0xFFFFFFFFu;
    std::atomic<std::int64_t> _bytesDecoded{0};
    std::vector<std::int16_t> _streamChunks[kChunkCount];
    std::uint32_t _streamChunkBytes[kChunkCount] = {0, 0, 0};
    std::uint32_t _chunkFrames = 0;
    std::uint32_t _chunkBytes = 0;

    std::mutex _playCallbackMutex;
    std::vector<std::function<void()>> _playCallbacks;
    std::vector<std::function<void(bool)>> _loadCallbacks;

    std::atomic<State> _state{State::INITIAL};
    std::shared_ptr<LoadState> _loadState;
    std::string _fileFullPath;
    unsigned int _cacheId;
};

} // namespace experimental
} // namespace ge
