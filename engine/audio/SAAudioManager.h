#pragma once
// The owner of the audio session and of the simple audio engine's audio
// objects: the sound engine for effects and two long audio sources (channel
// 0 the background music). Its mode decides the session category and whether
// music may sound at all; it detaches and re-attaches OpenAL around
// interruptions of the session. Main thread only.

#include "engine/audio/SAAudio.h"
#include "engine/platform/host/audio/AudioSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ge {
namespace host {
class MusicPlayerHost;
}
} // namespace ge

class SASoundEngine;
class SALongAudioSource;

enum SAAudioManagerMode {
    kSAModeEffectsOnly = 0,
    kSAModeEffectsAndMusic = 1,
    kSAModeMusicIfNoOtherAudio = 2,
    kSAModeMediaPlayback = 3,
    kSAModePlayAndRecord = 4,
};

enum SAAudioManagerState {
    kSAManagerUninitialised = 0,
    kSAManagerInitialising = 1,
    kSAManagerReady = 2,
};

enum SAResignBehavior {
    kSAResignKeepPlaying = 0,
    kSAResignPauseAndResume = 1,
    kSAResignStopAll = 2,
};

class SALongAudioSourceDelegate {
public:
    virtual ~SALongAudioSourceDelegate() = default;
    virtual void cdAudioSourceDidFinishPlaying(SALongAudioSource*) {}
    virtual void cdAudioSourceFileDidChange(SALongAudioSource*) {}
};

// One long sound through the platform's audio player. Shared, so that a
// fader can hold it.
class SALongAudioSource : public SAAudioInterruptProtocol, public std::enable_shared_from_this<SALongAudioSource> {
public:
    SALongAudioSource();
    ~SALongAudioSource() override;

    void load(const std::string& filePath);
    void play();
    void stop();
    void pause();
    void resume();
    void rewind();
    bool isPlaying();
    float volume() const { return _volume; }
    void setVolume(float volume);
    std::int64_t numberOfLoops() const { return _numberOfLoops; }
    void setNumberOfLoops(std::int64_t loops);
    bool paused() const { return _paused; }
    bool stopped() const { return _stopped; }
    bool systemPaused() const { return _systemPaused; }
    void setSystemPaused(bool systemPaused) { _systemPaused = systemPaused; }
    bool backgroundMusic() const { return _backgroundMusic; }
    void setBackgroundMusic(bool backgroundMusic) { _backgroundMusic = backgroundMusic; }
    SALongAudioSourceDelegate* delegate() const { return _delegate; }
    void setDelegate(SALongAudioSourceDelegate* delegate) { _delegate = delegate; }
    ge::host::MusicPlayerHost* audioSourcePlayer() const { return _player.get(); }
    const std::string& audioSourceFilePath() const { return _filePath; }
    bool loaded() const { return _state == 1; }
    // The player's end of playback (polled once per frame while loaded).
    void audioPlayerDidFinishPlaying();
    void audioPlayerEndInterruption();

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    // Schedules the per-frame end watch while a player is loaded, unless it is there.
    void watchForEnd();

private:
    int _state = 0;
    std::string _filePath;
    std::unique_ptr<ge::host::MusicPlayerHost> _player;
    float _volume = 1.0f;
    std::int64_t _numberOfLoops = 0;
    bool _mute = false;
    bool _enabled = true;
    bool _backgroundMusic = false;
    bool _paused = false;
    bool _stopped = false;
    bool _systemPaused = false;
    SALongAudioSourceDelegate* _delegate = nullptr;
};

class SAAudioManager : public SAAudioInterruptProtocol,
                       public SALongAudioSourceDelegate,
                       public ge::host::AudioSessionDelegate {
public:
    static SAAudioManager* sharedManager();
    static int sharedManagerState();
    static void configure(int mode);
    static void initAsynchronously(int mode);
    static void end();

    void setMode(int mode);
    bool audioSessionSetActive(bool active);
    bool audioSessionSetCategory(const std::string& category);
    bool isOtherAudioPlaying();
    bool isDeviceMuted();

    SASoundEngine* soundEngine() const { return _soundEngine.get(); }
    SALongAudioSource* backgroundMusic() const { return _channels[0].get(); }
    bool willPlayBackgroundMusic() const { return _willPlayBackgroundMusic; }
    SALongAudioSource* audioSourceForChannel(int channel) const;
    SALongAudioSource* audioSourceLoad(const std::string& filePath, int channel);

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    void setBackgroundMusicCompletionListener(std::function<void()> listener);
    void cdAudioSourceDidFinishPlaying(SALongAudioSource* source) override;

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    // Application activity, handled only after setResignBehavior with autoHandle.
    void setResignBehavior(int behavior, bool autoHandle);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // Interruptions of the audio session.
    void beginInterruption() override { audioSessionInterrupted(); }
    void endInterruption() override { audioSessionResumed(); }
    void audioSessionInterrupted();
    void audioSessionResumed();
    void badAlContextHandler();

    ~SAAudioManager() override;

private:
    explicit SAAudioManager(int mode);

    // Shared with whatever holds them (faders, sound sources).
    std::shared_ptr<SASoundEngine> _soundEngine;
    std::shared_ptr<SALongAudioSource> _channels[2];
    int _mode;
    std::string _audioSessionCategory;
    bool _willPlayBackgroundMusic = false;
    bool _mute = false;
    bool _enabled = true;
    bool _resigned = false;
    bool _interrupted = false;
    bool _audioSessionActive = false;
    bool _isObservingAppEvents = false;
    int _resignBehavior = kSAResignKeepPlaying;
    std::function<void()> _completionListener;
};
