#pragma once
// The simple audio engine: one piece of background music and any number of
// short effects. The facade (simpleaudio::SimpleAudioEngine) resolves file
// names over the search paths and forwards to the platform side
// (::SimpleAudioEngine), which sends music to the audio manager and effects to
// the buffer manager and the sound engine. Main thread only.

#include "engine/audio/SAAudio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class SAAudioManager;
class SABufferManager;
class SASoundEngine;
class SASoundSource;

// The platform side.
class SimpleAudioEngine : public SAAudioInterruptProtocol {
public:
    static SimpleAudioEngine* sharedEngine();
    static void end();

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop = true);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    bool willPlayBackgroundMusic();
    float backgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    float effectsVolume();
    void setEffectsVolume(float volume);
    // The effect id names the source in its low 16 bits and that source's
    // play count in the bits above, so that an id whose effect was cut by a
    // later one no longer reaches the source (reserved results pass as they are).
    std::uint32_t playEffect(const std::string& filePath, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                             float gain = 1.0f);
    void stopEffect(std::uint32_t soundId);
    void pauseEffect(std::uint32_t soundId);
    void resumeEffect(std::uint32_t soundId);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);
    std::shared_ptr<SASoundSource> soundSourceForFile(const std::string& filePath);

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    SAAudioManager* audioManager() const { return _am; }
    SASoundEngine* soundEngine() const { return _soundEngine; }

private:
    SimpleAudioEngine();
    ~SimpleAudioEngine() override;
    // The source an effect id still owns, 0 when its effect was replaced.
    std::uint32_t sourceOfEffect(std::uint32_t effectId) const;

    SAAudioManager* _am;
    SASoundEngine* _soundEngine;
    std::unique_ptr<SABufferManager> _bufferManager;
    std::unordered_map<std::uint32_t, std::uint32_t> _effectCounts; // source name -> plays on it
    bool _mute = false;
    bool _enabled = true;
};

namespace simpleaudio {

class SimpleAudioEngine {
public:
    // Created on first call; the platform side only when a call needs it.
    static SimpleAudioEngine* getInstance();
    static void end();

    virtual ~SimpleAudioEngine();

    virtual void preloadBackgroundMusic(const char* filePath);
    virtual void playBackgroundMusic(const char* filePath, bool loop = false);
    // The file stays loaded whatever the flag says.
    virtual void stopBackgroundMusic(bool releaseData = false);
    virtual void pauseBackgroundMusic();
    virtual void resumeBackgroundMusic();
    virtual void rewindBackgroundMusic();
    virtual bool willPlayBackgroundMusic();
    virtual bool isBackgroundMusicPlaying();
    virtual float getBackgroundMusicVolume();
    virtual void setBackgroundMusicVolume(float volume);
    virtual float getEffectsVolume();
    virtual void setEffectsVolume(float volume);
    virtual unsigned int playEffect(const char* filePath, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                                    float gain = 1.0f);
    virtual void pauseEffect(unsigned int soundId);
    virtual void pauseAllEffects();
    virtual void resumeEffect(unsigned int soundId);
    virtual void resumeAllEffects();
    virtual void stopEffect(unsigned int soundId);
    virtual void stopAllEffects();
    virtual void preloadEffect(const char* filePath);
    virtual void unloadEffect(const char* filePath);

protected:
    SimpleAudioEngine() = default;
};

} // namespace simpleaudio
