#pragma once
// The component that plays background music or a sound effect for its node,
// through the simple audio engine; a timeline starts and stops its effect.
#include "engine/scene/Component.h"
#include "engine/scene/PlayableProtocol.h"

#include <string>

namespace ge::studio {

class ComAudio : public Component, public PlayableProtocol {
public:
    static const char* const ComponentName;

    static ComAudio* create();
    static Ref* createInstance();

    // The audio engine is silenced as a whole: music and every effect.
    void onExit() override;
    void onRemove() override;
    // Reads a ComponentSourceData: background music starts playing, an
    // effect is preloaded.
    bool readEditorData(void* data) override;

    void end();
    void preloadBackgroundMusic(const char* filePath);
    void playBackgroundMusic(const char* filePath, bool loop);
    void playBackgroundMusic(const char* filePath);
    void playBackgroundMusic();
    void stopBackgroundMusic(bool releaseData);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool willPlayBackgroundMusic();
    bool isBackgroundMusicPlaying();
    float getBackgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    float getEffectsVolume();
    void setEffectsVolume(float volume);
    unsigned int playEffect(const char* filePath, bool loop);
    unsigned int playEffect(const char* filePath);
    unsigned int playEffect();
    void pauseEffect(unsigned int soundId);
    void pauseAllEffects();
    void resumeEffect(unsigned int soundId);
    void resumeAllEffects();
    void stopEffect(unsigned int soundId);
    void stopAllEffects();
    void preloadEffect(const char* filePath);
    void unloadEffect(const char* filePath);
    void setFile(const char* filePath) { _filePath = filePath ? filePath : ""; }
    const char* getFile() const { return _filePath.c_str(); }
    void setLoop(bool loop) { _loop = loop; }
    bool isLoop() const { return _loop; }

    // Plays the stored file as an effect; stop ends exactly that effect.
    void start() override;
    void stop() override;

protected:
    ComAudio();

    std::string _filePath;
    bool _loop = false;
    unsigned int _startedSoundId = 0;
};

} // namespace ge::studio
