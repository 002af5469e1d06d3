/*
 * Forwards music and effect calls to the one shared SimpleAudioEngine and remembers a file and a
 * loop flag for this component. The overloads without a path play that remembered file, while
 * those given a path leave it alone. Both preload calls replace the file and reset the loop flag,
 * so a caller that wants looping sets it afterwards. readEditorData follows that order, and start
 * and stop drive the remembered file as an effect.
 */
#include "engine/editor-support/studio/components/ComAudio.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/editor-support/studio/components/ComponentSourceData.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/CreateNode.h"

#include <cstdlib>

namespace ge::studio {

const char* const ComAudio::ComponentName = "GEComAudio";

namespace {

const ObjectFactory::TypeEntry registration("ComAudio", &ComAudio::createInstance);

simpleaudio::SimpleAudioEngine* audio()
{
    return simpleaudio::SimpleAudioEngine::getInstance();
}

} // namespace

ComAudio::ComAudio()
{
    _name = ComponentName;
}

ComAudio* ComAudio::create()
{
    return initAndAutorelease(new (std::nothrow) ComAudio(), [](ComAudio* c) { return c->init(); });
}

Ref* ComAudio::createInstance()
{
    return create();
}

void ComAudio::onExit()
{
    // Leaving the scene does the same work as removal, so sounds do not outlast the node's time on
    // stage.
    onRemove();
}

void ComAudio::onRemove()
{
    // The engine is shared, so this also silences what other components started; true asks it to
    // release the music data as well.
    stopBackgroundMusic(true);
    stopAllEffects();
}

bool ComAudio::readEditorData(void* data)
{
    ComponentEntry entry;
    auto* source = static_cast<ComponentSourceData*>(data);
    // The file data sits at position 4 of a binary audio entry, and the loop value read below at
    // 5.
    if (!readComponentEntry(source, 4, &entry) || !entry.hasClassName)
        return false;
    if (!entry.hasFileData || !entry.hasPath || entry.resourceType != 0)
        return false;
    std::string loopText;
    // A JSON true arrives as the text "1", which atoi reads as 1, so the sound loops; a missing
    // value or "0" does not.
    const bool loop = readComponentText(*source, "loop", 5, &loopText) && std::atoi(loopText.c_str()) != 0;
    _name = entry.hasName ? entry.name : entry.className;

    // Binary scenes accept an entry that loads nothing; JSON ones refuse it.
    if (entry.path.empty())
        return entry.binary;
    const std::string filePath = fullPathOfSceneResource(entry.path);
    if (filePath.empty())
        return false;
    if (entry.className == "GEBackgroundAudio") {
        preloadBackgroundMusic(filePath.c_str());
        // Has to follow the preload, which sets the loop flag to false.
        setLoop(loop);
        playBackgroundMusic(filePath.c_str(), loop);
        return true;
    }
    if (entry.className == "GEComAudio") {
        // Only loaded here; the preload also stores the path, so a later start can play it.
        preloadEffect(filePath.c_str());
        return true;
    }
    // An unknown class name is treated like an empty path: accepted from a binary scene, refused
    // from a JSON one.
    return entry.binary;
}

void ComAudio::end()
{
    simpleaudio::SimpleAudioEngine::end();
}

void ComAudio::preloadBackgroundMusic(const char* filePath)
{
    audio()->preloadBackgroundMusic(filePath);
    // The path is copied into _filePath, so the caller's text need not outlive the call.
    setFile(filePath);
    setLoop(false);
}

void ComAudio::playBackgroundMusic(const char* filePath, bool loop)
{
    audio()->playBackgroundMusic(filePath, loop);
}

void ComAudio::playBackgroundMusic(const char* filePath)
{
    audio()->playBackgroundMusic(filePath, false);
}

void ComAudio::playBackgroundMusic()
{
    // Before any file is stored the path is empty, and it is passed on as such.
    audio()->playBackgroundMusic(_filePath.c_str(), _loop);
}

void ComAudio::stopBackgroundMusic(bool releaseData)
{
    audio()->stopBackgroundMusic(releaseData);
}

void ComAudio::stopBackgroundMusic()
{
    audio()->stopBackgroundMusic();
}

void ComAudio::pauseBackgroundMusic()
{
    audio()->pauseBackgroundMusic();
}

void ComAudio::resumeBackgroundMusic()
{
    audio()->resumeBackgroundMusic();
}

void ComAudio::rewindBackgroundMusic()
{
    audio()->rewindBackgroundMusic();
}

bool ComAudio::willPlayBackgroundMusic()
{
    return audio()->willPlayBackgroundMusic();
}

bool ComAudio::isBackgroundMusicPlaying()
{
    return audio()->isBackgroundMusicPlaying();
}

float ComAudio::getBackgroundMusicVolume()
{
    return audio()->getBackgroundMusicVolume();
}

void ComAudio::setBackgroundMusicVolume(float volume)
{
    audio()->setBackgroundMusicVolume(volume);
}

float ComAudio::getEffectsVolume()
{
    return audio()->getEffectsVolume();
}

void ComAudio::setEffectsVolume(float volume)
{
    audio()->setEffectsVolume(volume);
}

unsigned int ComAudio::playEffect(const char* filePath, bool loop)
{
    return audio()->playEffect(filePath, loop, 1.0f, 0.0f, 1.0f);
}

unsigned int ComAudio::playEffect(const char* filePath)
{
    return playEffect(filePath, false);
}

unsigned int ComAudio::playEffect()
{
    return playEffect(_filePath.c_str(), _loop);
}

void ComAudio::pauseEffect(unsigned int soundId)
{
    audio()->pauseEffect(soundId);
}

void ComAudio::pauseAllEffects()
{
    audio()->pauseAllEffects();
}

void ComAudio::resumeEffect(unsigned int soundId)
{
    audio()->resumeEffect(soundId);
}

void ComAudio::resumeAllEffects()
{
    audio()->resumeAllEffects();
}

void ComAudio::stopEffect(unsigned int soundId)
{
    audio()->stopEffect(soundId);
}

void ComAudio::stopAllEffects()
{
    audio()->stopAllEffects();
}

void ComAudio::preloadEffect(const char* filePath)
{
    audio()->preloadEffect(filePath);
    setFile(filePath);
    setLoop(false);
}

void ComAudio::unloadEffect(const char* filePath)
{
    audio()->unloadEffect(filePath);
}

void ComAudio::start()
{
    // The returned id is kept because stop needs it to end this one effect and leave others
    // playing.
    _startedSoundId = playEffect();
}

void ComAudio::stop()
{
    stopEffect(_startedSoundId);
}

} // namespace ge::studio
