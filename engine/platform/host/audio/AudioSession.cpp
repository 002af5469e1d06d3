/*
 * Holds the session's settings in process and passes its events on, interruptions to the delegate
 * and to NotificationCenter, activation of the application to NotificationCenter alone. A category
 * is stored without further effect here.
 */
#include "engine/platform/host/audio/AudioSession.h"

#include "engine/platform/host/device/NotificationCenter.h"

namespace ge {
namespace host {

const char* const AudioSession::kInterruptionNotification = "AVAudioSessionInterruptionNotification";
const char* const AudioSession::kInterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";
const char* const AudioSession::kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const AudioSession::kCategoryAmbient = "AVAudioSessionCategoryAmbient";
const char* const AudioSession::kCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
const char* const AudioSession::kCategoryPlayback = "AVAudioSessionCategoryPlayback";
const char* const AudioSession::kCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

bool AudioSession::setCategory(const std::string& category)
{
    _category = category;
    return true;
}

bool AudioSession::setActive(bool active)
{
    // Each refused activation uses up one pending failure: after failNextActivations(2) two calls
    // with true fail and the third succeeds. Deactivating neither fails nor counts.
    if (active && _failingActivations > 0) {
        --_failingActivations;
        return false;
    }
    _active = active;
    return true;
}

void AudioSession::beginInterruption()
{
    // The session keeps a bare pointer, so a delegate has to be cleared with setDelegate(nullptr)
    // before it is destroyed.
    if (_delegate)
        _delegate->beginInterruption();
    NotificationCenter::defaultCenter().post(kInterruptionNotification, {{kInterruptionTypeKey, 1}});
}

void AudioSession::endInterruption()
{
    if (_delegate)
        _delegate->endInterruption();
    NotificationCenter::defaultCenter().post(kInterruptionNotification, {{kInterruptionTypeKey, 0}});
}

void AudioSession::postDidBecomeActive()
{
    NotificationCenter::defaultCenter().post(kDidBecomeActiveNotification);
}

} // namespace host
} // namespace ge
