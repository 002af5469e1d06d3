#include "engine/audio/AudioLifecycle.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/foundation/UserDefault.h"

#include <vector>

namespace ge {
namespace audio {

namespace {

std::vector<int>& pausedInBackground()
{
    static std::vector<int> ids;
    return ids;
}

} // namespace

void applicationDidEnterBackground()
{
    auto* engine = simpleaudio::SimpleAudioEngine::getInstance();
    if (engine) {
        engine->pauseBackgroundMusic();
        engine->pauseAllEffects();
    }
    const std::vector<int> paused = experimental::AudioEngine::pauseAllPlaying();
    pausedInBackground().insert(pausedInBackground().end(), paused.begin(), paused.end());
}

void applicationWillEnterForeground()
{
    auto* engine = simpleaudio::SimpleAudioEngine::getInstance();
    if (engine) {
        engine->resumeAllEffects();
        if (UserDefault::getInstance()->getBoolForKey("GameMusic", false))
            engine->resumeBackgroundMusic();
    }
    std::vector<int> paused;
    paused.swap(pausedInBackground());
    for (int audioId : paused)
        experimental::AudioEngine::resume(audioId);
}

} // namespace audio
} // namespace ge
