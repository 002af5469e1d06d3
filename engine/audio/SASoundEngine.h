#pragma once
// Short sounds through OpenAL: up to 32 sources arranged in source groups
// that take sources in rotation, a growable table of buffers by sound id,
// the master gain and its mute. Runs on a context of its own on the shared
// device, so its listener gain touches no other sound.

#include "engine/audio/SAAudio.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SASoundEngine;

struct SABufferLoadRequest {
    int soundId;
    std::string filePath;
};

// One source taken out of the rotation for a caller's own control; the
// source rejoins the rotation when this is destroyed. Shared, so that
// whatever drives it (a fader) can hold it; it holds its engine in turn.
class SASoundSource : public SAAudioInterruptProtocol, public std::enable_shared_from_this<SASoundSource> {
public:
    SASoundSource(unsigned int sourceId, int sourceIndex, SASoundEngine* engine);
    ~SASoundSource() override;

    bool play();
    bool stop();
    bool pause();
    bool rewind();
    bool isPlaying();
    float pitch();
    void setPitch(float pitch);
    float pan();
    void setPan(float pan);
    float gain();
    void setGain(float gain);
    bool looping();
    void setLooping(bool looping);
    int soundId() const { return _soundId; }
    void setSoundId(int soundId);
    float durationInSeconds();
    int lastError() const { return _lastError; }
    unsigned int sourceId() const { return _sourceId; }

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

private:
    friend class SASoundEngine;
    int readError();

    unsigned int _sourceId;
    int _sourceIndex;
    SASoundEngine* _engine;
    std::shared_ptr<SASoundEngine> _engineHold;
    int _soundId = -1;
    bool _enabled = true;
    bool _mute = false;
    float _preMuteGain = 1.0f;
    int _lastError = 0;
};

class SASoundEngine : public SAAudioInterruptProtocol, public std::enable_shared_from_this<SASoundEngine> {
public:
    static constexpr int kMaxSources = 32;
    static constexpr int kInitialBuffers = 64;
    // Sound ids at or above this are refused: the buffer table grows to the
    // highest id loaded, and a stray large id would reserve millions of buffers.
    static constexpr int kMaxBuffers = 4096;

    // The output rate asked for when OpenAL is next opened (44,100 by default).
    // OpenAL here offers no way to set it: the device's own rate is used.
    static void setMixerSampleRate(float rate);

    SASoundEngine();
    ~SASoundEngine() override;

    // ---- buffers
    bool loadBuffer(int soundId, const std::string& filePath);
    bool loadBufferFromData(int soundId, const void* data, int format, int size, int freq);
    bool unloadBuffer(int soundId);
    void loadBuffersAsynchronously(const std::vector<SABufferLoadRequest>& requests);
    bool validateBufferId(int soundId);
    float bufferDurationInSeconds(int soundId);
    int bufferSizeInBytes(int soundId);
    int bufferFrequencyInHertz(int soundId);
    int bufferTotal();

    // ---- playing
    std::uint32_t playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    void stopSound(std::uint32_t sourceId);
    void pauseSound(std::uint32_t sourceId);
    void resumeSound(std::uint32_t sourceId);
    void stopAllSounds();
    void pauseAllSounds();
    void resumeAllSounds();
    void stopSourceGroup(int sourceGroupId);

    // ---- groups
    void defineSourceGroups(const std::vector<int>& counts);
    void setSourceGroupNonInterruptible(int sourceGroupId, bool nonInterruptible);
    // true blocks the group: the argument is the blocked flag, whatever the name says.
    void setSourceGroupEnabled(int sourceGroupId, bool blocked);
    bool sourceGroupEnabled(int sourceGroupId);
    int sourceGroupTotal() const { return static_cast<int>(_groups.size()); }
    std::shared_ptr<SASoundSource> soundSourceForSound(int soundId, int sourceGroupId);

    // ---- gain and switches
    float masterGain();
    void setMasterGain(float gain);
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    int lastErrorCode() const { return _lastErrorCode; }
    bool functioning() const { return _functioning; }
    float asynchLoadProgress();
    void setAsynchLoadProgress(float progress);
    bool getGainWorks() const { return _getGainWorks; }
    int sourceTotal() const { return _sourceTotal; }
    // The context this engine plays on; null while OpenAL could not be opened.
    void* openALContext() const { return _context; }
    // An interruption takes the context away until it is given back.
    void detachContext() { _contextAttached = false; }
    void attachContext() { _contextAttached = true; }
    bool contextAttached() const { return _contextAttached && _context; }

    // Names of the sources in index order.
    unsigned int sourceName(int index) const;

private:
    friend class SASoundSource;
    struct BufferInfo {
        unsigned int alBufferId = 0;
        int state = 0; // 0 empty, 1 ready, 2 failed
        int alFormat = 0;
        int sizeInBytes = 0;
        int frequency = 0;
    };
    struct SourceInfo {
        bool usable = false;
        unsigned int alSourceId = 0;
        unsigned int attachedBuffer = 0;
    };
    struct SourceGroup {
        int searchStart = 0;
        int searchCursor = 0;
        std::vector<int> slots; // source index << 1, bit 0 set while locked
        bool blocked = false;
        bool protectPlaying = false;
    };

    void openAL();
    void generateSources();
    int sourceIndexForGroup(int sourceGroupId);
    int indexOfSource(std::uint32_t sourceId) const;
    void lockSource(int sourceIndex, bool locked);
    bool unloadBufferLocked(int soundId);
    bool readyBuffer(int soundId, BufferInfo* info);
    void postBadContextIfNeeded();
    int readError();

    std::vector<BufferInfo> _buffers;
    std::vector<SourceInfo> _sources;
    int _sourceTotal = 0;
    std::vector<SourceGroup> _groups;
    void* _context = nullptr;
    bool _functioning = false;
    bool _enabled = true;
    bool _mute = false;
    bool _contextAttached = true;
    float _preMuteGain = 1.0f;
    int _lastErrorCode = 0;
    bool _getGainWorks = false;
    float _asynchLoadProgress = 0.0f;
    // Held through every change and reading of the buffer table.
    std::recursive_mutex _mutexBufferLoad;
    std::vector<std::thread> _loaders;
};

// Passes mute and enable on to a set of audio objects.
class SAAudioInterruptTargetGroup : public SAAudioInterruptProtocol {
public:
    void addAudioInterruptTarget(SAAudioInterruptProtocol* target);
    void removeAudioInterruptTarget(SAAudioInterruptProtocol* target);
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

private:
    std::vector<SAAudioInterruptProtocol*> _children;
    bool _mute = false;
    bool _enabled = true;
};
