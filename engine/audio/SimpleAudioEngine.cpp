/*
 * Plays background music and effects by file name, in two layers. The facade in namespace
 * simpleaudio turns C strings into full paths, clamps volumes and forwards to the platform
 * singleton of the same name. That singleton passes music to SAAudioManager; for effects it gets a
 * buffer id from SABufferManager and plays it on group 0 of SASoundEngine. Each effect id joins a
 * source name with a play count, so an id from an earlier play cannot act on a newer sound using
 * the same source.
 */
#include "engine/audio/SimpleAudioEngine.h"

#include "engine/audio/SAAudioManager.h"
#include "engine/audio/SABufferManager.h"
#include "engine/audio/SASoundEngine.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/SetterRange.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <typeinfo>

namespace {

// A function-local static is built on first use, so the lock is ready even if another file's
// static initialisation asks for the engine.
std::mutex& platformLock()
{
    static std::mutex lock;
    return lock;
}

// An effect id holds the source name in its low 16 bits and the play count above them. Source 3 on
// its second play gives 2 << 16 | 3, which is 131075.
constexpr std::uint32_t kSourceBits = 16;
constexpr std::uint32_t kSourceMask = (1u << kSourceBits) - 1;
constexpr std::uint32_t kMaxCount = 0x7FFF; // ids stay positive as 32-bit ints

::SimpleAudioEngine* platformInstance = nullptr;
simpleaudio::SimpleAudioEngine* facadeInstance = nullptr;

// A volume outside 0 to 1 is brought to the nearer end (NaN to 0), said
// once for each end.
float clampVolume(const char* call, float volume)
{
    return static_cast<float>(ge::clampedToSetterRange(call, volume, ge::kVolumeRange));
}

// The full path of a file to load; a name that is not found is said once
// here and goes on as an empty path, which every load refuses.
std::string fullPath(const char* filePath, bool toLoad = true)
{
    // A null or empty name gives an empty path without a log line.
    if (!filePath || !*filePath)
        return std::string();
    std::string path = ge::FileUtils::getInstance()->fullPathForFilename(filePath);
    // Only loads report a missing file; unloadEffect passes false and stays quiet.
    if (path.empty() && toLoad)
        ge::logOnce("SimpleAudioEngine: no file %s", filePath);
    return path;
}

} // namespace

// ---- platform side

SimpleAudioEngine* SimpleAudioEngine::sharedEngine()
{
    std::lock_guard<std::mutex> lock(platformLock());
    if (!platformInstance)
        platformInstance = new SimpleAudioEngine();
    return platformInstance;
}

// Ends the audio manager, then deletes this engine. Pointers from sharedEngine() are invalid
// afterwards; the next call to it builds a new engine.
void SimpleAudioEngine::end()
{
    SAAudioManager::end();
    std::lock_guard<std::mutex> lock(platformLock());
    delete platformInstance;
    platformInstance = nullptr;
}

// Each member is made from the one before it. C++ initialises members in the order the class
// declares them, so the declarations must keep this order too.
SimpleAudioEngine::SimpleAudioEngine()
    : _am(SAAudioManager::sharedManager()),
      _soundEngine(_am->soundEngine()),
      _bufferManager(new SABufferManager(_soundEngine))
{}

SimpleAudioEngine::~SimpleAudioEngine() = default;

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath)
{
    _am->preloadBackgroundMusic(filePath);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop)
{
    _am->playBackgroundMusic(filePath, loop);
}

void SimpleAudioEngine::stopBackgroundMusic()
{
    _am->stopBackgroundMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic()
{
    _am->pauseBackgroundMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic()
{
    _am->resumeBackgroundMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic()
{
    _am->rewindBackgroundMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying()
{
    return _am->isBackgroundMusicPlaying();
}

bool SimpleAudioEngine::willPlayBackgroundMusic()
{
    return _am->willPlayBackgroundMusic();
}

float SimpleAudioEngine::backgroundMusicVolume()
{
    return _am->backgroundMusic()->volume();
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume)
{
    _am->backgroundMusic()->setVolume(volume);
}

// The effects volume is the sound engine's master gain, so it scales all effects together. While
// the engine is muted this gives the volume that will return on unmuting.
float SimpleAudioEngine::effectsVolume()
{
    return _soundEngine->masterGain();
}

void SimpleAudioEngine::setEffectsVolume(float volume)
{
    _soundEngine->setMasterGain(volume);
}

// Finds or loads the file's buffer, plays it and returns an effect id. Refusals and the lack of a
// free source come back unchanged as kSAPlayRefused or kSANoFreeSource.
std::uint32_t SimpleAudioEngine::playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain)
{
    const int soundId = _bufferManager->bufferForFile(filePath, true);
    if (soundId == -1)
        return kSAPlayRefused;
    const std::uint32_t source = _soundEngine->playSound(soundId, 0, pitch, pan, gain, loop);
    // A source name wider than 16 bits would run into the count, so it is returned as it is.
    if (source == kSAPlayRefused || source == kSANoFreeSource || source > kSourceMask)
        return source;
    std::uint32_t& count = _effectCounts[source];
    // Runs from 1 to 32767 and then back to 1: 32767 % 32767 + 1 is 1. It never gives 0, which
    // sourceOfEffect takes to mean a plain source name.
    count = count % kMaxCount + 1;
    const std::uint32_t effectId = count << kSourceBits | source;
    // An id that happens to equal one of the two failure values would look like a failed play, so
    // the count moves on once more.
    if (effectId == kSAPlayRefused || effectId == kSANoFreeSource) {
        count = count % kMaxCount + 1;
        return count << kSourceBits | source;
    }
    return effectId;
}

// Turns an effect id back into its source name, or 0 if the source has been played again since. If
// source 5 gave 65541 and then 131077, its count is now 2, so 65541 yields 0 and the newer sound
// is left alone.
std::uint32_t SimpleAudioEngine::sourceOfEffect(std::uint32_t effectId) const
{
    const std::uint32_t source = effectId & kSourceMask;
    const std::uint32_t count = effectId >> kSourceBits;
    if (count == 0)
        return effectId; // a plain source name
    auto it = _effectCounts.find(source);
    return it != _effectCounts.end() && it->second == count ? source : 0;
}

void SimpleAudioEngine::stopEffect(std::uint32_t soundId)
{
    // 0 marks an outdated id, which is ignored. Pausing and resuming follow the same rule.
    if (const std::uint32_t source = sourceOfEffect(soundId))
        _soundEngine->stopSound(source);
}

void SimpleAudioEngine::pauseEffect(std::uint32_t soundId)
{
    if (const std::uint32_t source = sourceOfEffect(soundId))
        _soundEngine->pauseSound(source);
}

void SimpleAudioEngine::resumeEffect(std::uint32_t soundId)
{
    if (const std::uint32_t source = sourceOfEffect(soundId))
        _soundEngine->resumeSound(source);
}

void SimpleAudioEngine::stopAllEffects()
{
    _soundEngine->stopAllSounds();
}

void SimpleAudioEngine::pauseAllEffects()
{
    _soundEngine->pauseAllSounds();
}

void SimpleAudioEngine::resumeAllEffects()
{
    _soundEngine->resumeAllSounds();
}

// Makes the same lookup as playEffect but drops the id, so the caller is not told here if the load
// failed.
void SimpleAudioEngine::preloadEffect(const std::string& filePath)
{
    _bufferManager->bufferForFile(filePath, true);
}

void SimpleAudioEngine::unloadEffect(const std::string& filePath)
{
    _bufferManager->releaseBufferForFile(filePath);
}

// The source stays out of the effects' rotation until its last holder lets go. Null means that the
// file could not be loaded or no source could be set up.
std::shared_ptr<SASoundSource> SimpleAudioEngine::soundSourceForFile(const std::string& filePath)
{
    const int soundId = _bufferManager->bufferForFile(filePath, true);
    if (soundId == -1)
        return nullptr;
    return _soundEngine->soundSourceForSound(soundId, 0);
}

void SimpleAudioEngine::setMute(bool mute)
{
    // Compares with the value last set through this object, so repeating it does not reach the
    // manager again.
    if (mute == _mute)
        return;
    _mute = mute;
    _am->setMute(mute);
}

void SimpleAudioEngine::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    _am->setEnabled(enabled);
}

// ---- facade

namespace simpleaudio {

// Creates the facade on first use; with std::nothrow a failed allocation gives null instead of
// throwing. The platform engine is created separately, by the first call that needs it.
SimpleAudioEngine* SimpleAudioEngine::getInstance()
{
    if (!facadeInstance)
        facadeInstance = new (std::nothrow) SimpleAudioEngine();
    return facadeInstance;
}

// Deletes the facade, then ends the platform engine. The leading :: is needed because inside this
// namespace the bare name means the facade, and the call would recurse.
void SimpleAudioEngine::end()
{
    delete facadeInstance;
    facadeInstance = nullptr;
    ::SimpleAudioEngine::end();
}

SimpleAudioEngine::~SimpleAudioEngine()
{
    // Not a Ref: a script still holding the engine after end() is told here.
    ge::ScriptEngineRegistry::dropNativeBinding(this, typeid(SimpleAudioEngine).name());
}

void SimpleAudioEngine::preloadBackgroundMusic(const char* filePath)
{
    ::SimpleAudioEngine::sharedEngine()->preloadBackgroundMusic(fullPath(filePath));
}

void SimpleAudioEngine::playBackgroundMusic(const char* filePath, bool loop)
{
    ::SimpleAudioEngine::sharedEngine()->playBackgroundMusic(fullPath(filePath), loop);
}

// The unnamed flag is accepted but has no effect.
void SimpleAudioEngine::stopBackgroundMusic(bool)
{
    ::SimpleAudioEngine::sharedEngine()->stopBackgroundMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic()
{
    ::SimpleAudioEngine::sharedEngine()->pauseBackgroundMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic()
{
    ::SimpleAudioEngine::sharedEngine()->resumeBackgroundMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic()
{
    ::SimpleAudioEngine::sharedEngine()->rewindBackgroundMusic();
}

bool SimpleAudioEngine::willPlayBackgroundMusic()
{
    return ::SimpleAudioEngine::sharedEngine()->willPlayBackgroundMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying()
{
    return ::SimpleAudioEngine::sharedEngine()->isBackgroundMusicPlaying();
}

float SimpleAudioEngine::getBackgroundMusicVolume()
{
    return ::SimpleAudioEngine::sharedEngine()->backgroundMusicVolume();
}

// Volumes are clamped in this layer only: 1.5 becomes 1 here, while a direct call to the platform
// engine passes its value on as given.
void SimpleAudioEngine::setBackgroundMusicVolume(float volume)
{
    ::SimpleAudioEngine::sharedEngine()->setBackgroundMusicVolume(
        clampVolume("SimpleAudioEngine:setBackgroundMusicVolume", volume));
}

float SimpleAudioEngine::getEffectsVolume()
{
    return ::SimpleAudioEngine::sharedEngine()->effectsVolume();
}

void SimpleAudioEngine::setEffectsVolume(float volume)
{
    ::SimpleAudioEngine::sharedEngine()->setEffectsVolume(clampVolume("SimpleAudioEngine:setEffectsVolume", volume));
}

// Pitch, pan and gain are passed on without clamping, unlike the volumes. Keep the returned id to
// pause, resume or stop this one play.
unsigned int SimpleAudioEngine::playEffect(const char* filePath, bool loop, float pitch, float pan, float gain)
{
    return ::SimpleAudioEngine::sharedEngine()->playEffect(fullPath(filePath), loop, pitch, pan, gain);
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId)
{
    ::SimpleAudioEngine::sharedEngine()->pauseEffect(soundId);
}

void SimpleAudioEngine::pauseAllEffects()
{
    ::SimpleAudioEngine::sharedEngine()->pauseAllEffects();
}

void SimpleAudioEngine::resumeEffect(unsigned int soundId)
{
    ::SimpleAudioEngine::sharedEngine()->resumeEffect(soundId);
}

void SimpleAudioEngine::resumeAllEffects()
{
    ::SimpleAudioEngine::sharedEngine()->resumeAllEffects();
}

// An id whose source has since been given to another effect does nothing.
void SimpleAudioEngine::stopEffect(unsigned int soundId)
{
    ::SimpleAudioEngine::sharedEngine()->stopEffect(soundId);
}

void SimpleAudioEngine::stopAllEffects()
{
    ::SimpleAudioEngine::sharedEngine()->stopAllEffects();
}

void SimpleAudioEngine::preloadEffect(const char* filePath)
{
    ::SimpleAudioEngine::sharedEngine()->preloadEffect(fullPath(filePath));
}

// The path is resolved as in preloadEffect, so the same name leads to the same buffer.
void SimpleAudioEngine::unloadEffect(const char* filePath)
{
    ::SimpleAudioEngine::sharedEngine()->unloadEffect(fullPath(filePath, false));
}

} // namespace simpleaudio
