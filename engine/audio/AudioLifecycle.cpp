/*
 * Pauses both sound engines when the application goes to the background and resumes them on
 * return. The two handlers share a list of the ids that pauseAllPlaying returned, and only those
 * are resumed in the OpenAL engine. A single exit handler ends both engines.
 */
#include "engine/audio/AudioLifecycle.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/foundation/UserDefault.h"

#include <cstdlib>
#include <mutex>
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
    // Appended, not assigned, so a second background event before a return keeps the earlier ids.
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
    // The swap empties the shared list before resuming, so no id is carried into the next pause.
    paused.swap(pausedInBackground());
    for (int audioId : paused)
        experimental::AudioEngine::resume(audioId);
}

void endAtExit()
{
    // Registered after the engine's first start, so it runs before the
    // statics that start created are destroyed.
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            simpleaudio::SimpleAudioEngine::end();
            experimental::AudioEngine::end();
        });
    });
}

} // namespace audio
} // namespace ge
