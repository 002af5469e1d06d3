#pragma once
// The scripts' sound API of the OpenAL road: files start as numbered
// instances (audio ids) under a global instance limit and per-group limits
// (profiles). Everything runs on the main thread; decoding runs on a pool of
// four loading threads.

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {
namespace experimental {

class AudioEngineImpl;

class AudioProfile {
public:
    std::string name;
    std::uint32_t maxInstances = 0;
    double minDelay = 0.0;
};

class AudioEngine {
public:
    enum class AudioState : std::int32_t {
        ERROR = -1,
        INITIALIZING = 0,
        PLAYING = 1,
        PAUSED = 2,
    };
    using InstanceState = AudioState;

    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr float TIME_UNKNOWN = -1.0f;

    static bool lazyInit();
    static void end();

    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);
    static void setLoop(int audioId, bool loop);
    static bool isLoop(int audioId);
    static void setVolume(int audioId, float volume);
    static float getVolume(int audioId);
    static void pause(int audioId);
    static void pauseAll();
    // Pauses every playing instance and returns their ids (the application
    // going to the background resumes exactly these on its return).
    static std::vector<int> pauseAllPlaying();
    static void resume(int audioId);
    static void resumeAll();
    static void stop(int audioId);
    static void stopAll();
    static bool setCurrentTime(int audioId, float seconds);
    static float getCurrentTime(int audioId);
    static float getDuration(int audioId);
    static int getState(int audioId);
    static void setFinishCallback(int audioId, const std::function<void(int, const std::string&)>& callback);
    static int getMaxAudioInstance();
    static bool setMaxAudioInstance(int maxInstances);
    static void uncache(const std::string& filePath);
    static void uncacheAll();
    static AudioProfile* getProfile(int audioId);
    static AudioProfile* getProfile(const std::string& profileName);
    static AudioProfile* getDefaultProfile();
    static void preload(const std::string& filePath) { preload(filePath, nullptr); }
    static void preload(const std::string& filePath, const std::function<void(bool)>& callback);

    // ---- used by the back end
    static void remove(int audioId);
    static void addTask(const std::function<void()>& task);
    // The back end of that generation reports that the id's source started.
    static void reportStarted(int audioId, std::uint64_t generation);
    static bool hasInstance(int audioId);
    static const std::string* instancePath(int audioId);

    // The clock of the minimum delay between starts of a group (the wall
    // clock by default); tests step it.
    static void setClock(std::function<double()> clock);

    // Four loading threads; queued tasks are dropped when it goes.
    class ThreadPool;

    struct ProfileRecord {
        AudioProfile profile;
        std::list<int> audioIds;
        double lastPlayTime = 0.0;
    };

    struct InstanceRecord {
        const std::string* filePath = nullptr;
        ProfileRecord* profileRecord = nullptr;
        float volume = 1.0f;
        bool loop = false;
        float duration = TIME_UNKNOWN;
        AudioState state = AudioState::INITIALIZING;
    };

private:
    static float clampVolume(float volume);

    static std::unordered_map<int, InstanceRecord> _instanceTable;
    static std::unordered_map<std::string, std::list<int>> _pathInstances;
    static std::unordered_map<std::string, ProfileRecord> _profileRecords;
    static ProfileRecord* _defaultProfileRecord;
    static std::uint32_t _maxAudioInstances;
    static AudioEngineImpl* _impl;
    static ThreadPool* _threadPool;
};

} // namespace experimental
} // namespace ge
