/*
 * Plays long sounds through the platform's player and keeps them, the effects engine and the audio
 * session in step with application activity and session interruptions. The process-wide manager is
 * built on first request under one recursive lock, perhaps on a helper thread, and end() tears it
 * down. Mute, enable and resign handling run from the manager down to its two channels, whose
 * paused, stopped and system-paused flags decide what a later resume may restart. The end of
 * playback travels the other way: a per-frame poll notices it, the channel tells its delegate, and
 * the manager calls the completion listener.
 */
#include "engine/audio/SAAudioManager.h"

#include "engine/audio/AudioLifecycle.h"
#include "engine/audio/SABufferManager.h"
#include "engine/audio/SASoundEngine.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/audio/MusicPlayerHost.h"
#include "engine/platform/host/device/NotificationCenter.h"

#include <chrono>
#include <mutex>
#include <thread>

using ge::host::AudioSession;
using ge::host::NotificationCenter;

namespace {

const char* const kWillResignActive = "UIApplicationWillResignActiveNotification";
const char* const kWillTerminate = "UIApplicationWillTerminateNotification";

// Recursive because holders of the lock take it again on the same thread: initAsynchronously()
// calls configure(), and sharedManager() posts its notification with the lock held.
std::recursive_mutex& classLock()
{
    static std::recursive_mutex lock;
    return lock;
}

SAAudioManager* sharedInstance = nullptr;
int managerState = kSAManagerUninitialised;
int configuredMode = kSAModeMusicIfNoOtherAudio;
bool modeConfigured = false;
std::thread asynchInitialiser;

} // namespace

// ---- long audio source

SALongAudioSource::SALongAudioSource() = default;

SALongAudioSource::~SALongAudioSource()
{
    // The scheduled lambda captures this, so it has to be removed before the object goes. A source
    // that outlives the director has nothing to unschedule.
    if (ge::Director::hasInstance())
        ge::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

void SALongAudioSource::watchForEnd()
{
    // Asked whenever there is playback to watch: a reset or a script's
    // unscheduleAll may have removed it.
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    // The source itself is the scheduling key, so repeated calls from load, play, resume and
    // rewind still leave one watch.
    if (!_player || scheduler->isUpdateScheduled(this))
        return;
    scheduler->schedulePerFrame(
        [this](float) {
            if (_player && _player->pollFinished())
                audioPlayerDidFinishPlaying();
        },
        this, 0, false);
}

void SALongAudioSource::load(const std::string& filePath)
{
    // A file that gave no player (missing, not a sound, cut by a load
    // limit) is tried again when named again.
    if (_state == 1 && filePath == _filePath && _player) {
        pause();
        rewind();
    } else {
        // The old player goes first, so a file that cannot be loaded leaves no player instead of
        // the former sound.
        _player.reset();
        _filePath = filePath;
        const std::string path = SAUtilities::fullPathFromRelativePath(filePath);
        std::string problem;
        _player = ge::host::MusicPlayerHost::create(path, &problem);
        // Said once: a game may ask for the same music again and again.
        if (!problem.empty())
            ge::logOnce("SALongAudioSource: cannot load %s: it %s", path.c_str(), problem.c_str());
        if (_player) {
            _player->prepareToPlay();
            if (_delegate)
                _delegate->cdAudioSourceFileDidChange(this);
        }
    }
    // Volume and loop count set while there was no player were only stored, so a new player
    // receives them here.
    if (_player) {
        _player->setVolume(_volume);
        _player->setNumberOfLoops(_numberOfLoops);
    }
    // State 1 means that a load was attempted, not that it succeeded, which is why _player is
    // tested separately elsewhere.
    _state = 1;
    watchForEnd();
}

void SALongAudioSource::play()
{
    if (!_enabled)
        return;
    // An explicit play replaces a pending system pause, so applicationDidBecomeActive() will not
    // resume this source again.
    _systemPaused = false;
    _paused = false;
    _stopped = false;
    if (_player)
        _player->play();
    watchForEnd();
}

void SALongAudioSource::stop()
{
    // Clearing the paused flag makes resumeBackgroundMusic(), which asks for paused(), leave
    // stopped music alone.
    _paused = false;
    _stopped = true;
    if (_player)
        _player->stop();
}

void SALongAudioSource::pause()
{
    _paused = true;
    if (_player)
        _player->pause();
}

void SALongAudioSource::resume()
{
    // A stopped source stays silent until play() or rewind() clears the flag, even if pause() was
    // called after the stop.
    if (_stopped)
        return;
    _paused = false;
    if (_player)
        _player->play();
    watchForEnd();
}

// More than a seek: it also starts the player and clears both flags, so a later resume() is
// accepted again.
void SALongAudioSource::rewind()
{
    _paused = false;
    if (_player) {
        _player->setCurrentTime(0);
        _player->play();
    }
    _stopped = false;
    watchForEnd();
}

bool SALongAudioSource::isPlaying()
{
    return _state == 1 && _player && _player->isPlaying();
}

void SALongAudioSource::setVolume(float volume)
{
    _volume = volume;
    // While muted, the new level is only remembered: 0.5 set during mute leaves the player at 0
    // until setMute(false) passes on 0.5.
    if (_state == 1 && !_mute && _player)
        _player->setVolume(volume);
}

void SALongAudioSource::setNumberOfLoops(std::int64_t loops)
{
    if (_player)
        _player->setNumberOfLoops(loops);
    _numberOfLoops = loops;
}

void SALongAudioSource::setMute(bool mute)
{
    if (mute == _mute)
        return;
    if (_player)
        _player->setVolume(mute ? 0.0f : _volume);
    _mute = mute;
}

void SALongAudioSource::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    // Disabling parks the sound at its beginning. Enabling again starts nothing; that takes a
    // later play() or resume().
    if (!enabled) {
        pause();
        if (_player)
            _player->setCurrentTime(0);
    }
}

void SALongAudioSource::audioPlayerDidFinishPlaying()
{
    if (_delegate)
        _delegate->cdAudioSourceDidFinishPlaying(this);
}

void SALongAudioSource::audioPlayerEndInterruption()
{
    // The state is tested before the manager is asked for, because sharedManager() would create
    // one if none existed.
    if (_backgroundMusic && SAAudioManager::sharedManagerState() == kSAManagerReady &&
        !SAAudioManager::sharedManager()->willPlayBackgroundMusic())
        return;
    if (_player)
        _player->play();
}

// ---- audio manager

SAAudioManager* SAAudioManager::sharedManager()
{
    std::lock_guard<std::recursive_mutex> lock(classLock());
    if (!sharedInstance) {
        // end() clears modeConfigured but leaves configuredMode as it was, so the default has to
        // be restored for a manager built afterwards.
        if (!modeConfigured)
            configuredMode = kSAModeMusicIfNoOtherAudio;
        sharedInstance = new SAAudioManager(configuredMode);
        ge::audio::endAtExit();
        // Pointer and state are both set before the notification goes out, so an observer finds a
        // finished manager.
        managerState = kSAManagerReady;
        NotificationCenter::defaultCenter().post(kSAN_AudioManagerInitialised);
    }
    return sharedInstance;
}

int SAAudioManager::sharedManagerState()
{
    std::lock_guard<std::recursive_mutex> lock(classLock());
    return managerState;
}

void SAAudioManager::configure(int mode)
{
    std::lock_guard<std::recursive_mutex> lock(classLock());
    configuredMode = mode;
    modeConfigured = true;
}

void SAAudioManager::initAsynchronously(int mode)
{
    std::lock_guard<std::recursive_mutex> lock(classLock());
    if (managerState != kSAManagerUninitialised)
        return;
    // Set before the thread starts, so a second call returns early. The thread itself waits in
    // sharedManager() until this function releases the lock.
    managerState = kSAManagerInitialising;
    configure(mode);
    asynchInitialiser = std::thread([] { sharedManager(); });
}

void SAAudioManager::end()
{
    // Joined before the lock is taken: the helper thread needs the same lock to finish, and
    // waiting for it with the lock held would deadlock.
    if (asynchInitialiser.joinable())
        asynchInitialiser.join();
    std::lock_guard<std::recursive_mutex> lock(classLock());
    delete sharedInstance;
    sharedInstance = nullptr;
    managerState = kSAManagerUninitialised;
    modeConfigured = false;
}

SAAudioManager::SAAudioManager(int mode) : _mode(mode)
{
    AudioSession::shared().setDelegate(this);
    setMode(mode);
    _soundEngine.reset(new SASoundEngine());
    _channels[0].reset(new SALongAudioSource());
    _channels[1].reset(new SALongAudioSource());
    _channels[0]->setBackgroundMusic(true);
    // Channel 1 is given no delegate here, so its end of playback does not reach the completion
    // listener unless someone sets one.
    _channels[0]->setDelegate(this);
    // Music playing when the timers went (a restart, a script's
    // unscheduleAll) still reports its end.
    ge::DirectorHooks::add(ge::DirectorHooks::Phase::TIMERS_REMOVED, ge::DirectorHooks::SERVICE_UPDATES,
                           "music end watch", [] {
                               // The hook captures nothing and looks the manager up at each call,
                               // so it does nothing after end() has cleared the pointer.
                               std::lock_guard<std::recursive_mutex> lock(classLock());
                               if (sharedInstance)
                                   for (const auto& channel : sharedInstance->_channels)
                                       channel->watchForEnd();
                           });
    NotificationCenter::defaultCenter().addObserver(
        this, kSAN_BadAlContext,
        [this](const std::string&, const NotificationCenter::UserInfo&) { badAlContextHandler(); });
}

SAAudioManager::~SAAudioManager()
{
    // Stopping goes through _channels[0] and so must come before the channels are emptied below.
    stopBackgroundMusic();
    _soundEngine.reset();
    // The observers' lambdas capture this and must not outlive it.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (AudioSession::shared().delegate() == this)
        AudioSession::shared().setDelegate(nullptr);
    audioSessionSetActive(false);
    // A channel a fader still holds no longer reports to this manager.
    for (auto& channel : _channels) {
        channel->setDelegate(nullptr);
        channel.reset();
    }
}

void SAAudioManager::setMode(int mode)
{
    _mode = mode;
    // Picks the session category and the music permission together. The default branch serves
    // kSAModeMusicIfNoOtherAudio and unknown values: it asks once whether other audio is playing,
    // and the answer holds until the next setMode().
    switch (mode) {
    case kSAModeEffectsOnly:
        _audioSessionCategory = AudioSession::kCategoryAmbient;
        _willPlayBackgroundMusic = false;
        break;
    case kSAModeEffectsAndMusic:
        _audioSessionCategory = AudioSession::kCategorySoloAmbient;
        _willPlayBackgroundMusic = true;
        break;
    case kSAModeMediaPlayback:
        _audioSessionCategory = AudioSession::kCategoryPlayback;
        _willPlayBackgroundMusic = true;
        break;
    case kSAModePlayAndRecord:
        _audioSessionCategory = AudioSession::kCategoryPlayAndRecord;
        _willPlayBackgroundMusic = true;
        break;
    default:
        if (isOtherAudioPlaying()) {
            _audioSessionCategory = AudioSession::kCategoryAmbient;
            _willPlayBackgroundMusic = false;
        } else {
            _audioSessionCategory = AudioSession::kCategorySoloAmbient;
            _willPlayBackgroundMusic = true;
        }
    }
    audioSessionSetCategory(_audioSessionCategory);
}

bool SAAudioManager::audioSessionSetActive(bool active)
{
    // A refused change leaves _audioSessionActive at its last successful value.
    if (!AudioSession::shared().setActive(active))
        return false;
    _audioSessionActive = active;
    return true;
}

bool SAAudioManager::audioSessionSetCategory(const std::string& category)
{
    return AudioSession::shared().setCategory(category);
}

bool SAAudioManager::isOtherAudioPlaying()
{
    return AudioSession::shared().isOtherAudioPlaying();
}

bool SAAudioManager::isDeviceMuted()
{
    // No output route at all is taken as the sign of a muted device.
    return AudioSession::shared().route().empty();
}

SALongAudioSource* SAAudioManager::audioSourceForChannel(int channel) const
{
    return channel >= 0 && channel < 2 ? _channels[channel].get() : nullptr;
}

SALongAudioSource* SAAudioManager::audioSourceLoad(const std::string& filePath, int channel)
{
    SALongAudioSource* source = audioSourceForChannel(channel);
    if (source)
        source->load(filePath);
    return source;
}

void SAAudioManager::preloadBackgroundMusic(const std::string& filePath)
{
    backgroundMusic()->load(filePath);
}

void SAAudioManager::playBackgroundMusic(const std::string& filePath, bool loop)
{
    backgroundMusic()->load(filePath);
    // A loop count of -1 asks for endless repetition, 0 for a single pass.
    backgroundMusic()->setNumberOfLoops(loop ? -1 : 0);
    if (_willPlayBackgroundMusic && !_mute)
        backgroundMusic()->play();
}

void SAAudioManager::stopBackgroundMusic()
{
    backgroundMusic()->stop();
}

void SAAudioManager::pauseBackgroundMusic()
{
    backgroundMusic()->pause();
}

void SAAudioManager::resumeBackgroundMusic()
{
    // Needs a recorded pause: music that was stopped or never paused is not started from here.
    if (_willPlayBackgroundMusic && !_mute && backgroundMusic()->paused())
        backgroundMusic()->resume();
}

void SAAudioManager::rewindBackgroundMusic()
{
    backgroundMusic()->rewind();
}

bool SAAudioManager::isBackgroundMusicPlaying()
{
    return backgroundMusic()->isPlaying();
}

void SAAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener)
{
    _completionListener = std::move(listener);
}

void SAAudioManager::cdAudioSourceDidFinishPlaying(SALongAudioSource*)
{
    if (_completionListener) {
        auto listener = _completionListener; // it may replace itself
        listener();
    }
}

void SAAudioManager::setMute(bool mute)
{
    if (mute == _mute)
        return;
    // Muting does not halt the music: the channels play on at volume zero and return to their
    // stored volume afterwards.
    _mute = mute;
    _soundEngine->setMute(mute);
    for (auto& channel : _channels)
        channel->setMute(mute);
}

void SAAudioManager::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    _soundEngine->setEnabled(enabled);
    for (auto& channel : _channels)
        channel->setEnabled(enabled);
}

void SAAudioManager::setResignBehavior(int behavior, bool autoHandle)
{
    // Observers are registered once. Later calls change only the behavior, which the handlers read
    // when an event arrives, and passing autoHandle false does not remove them.
    if (autoHandle && !_isObservingAppEvents) {
        _isObservingAppEvents = true;
        auto& center = NotificationCenter::defaultCenter();
        center.addObserver(this, kWillResignActive, [this](const std::string&, const NotificationCenter::UserInfo&) {
            applicationWillResignActive();
        });
        center.addObserver(
            this, AudioSession::kDidBecomeActiveNotification,
            [this](const std::string&, const NotificationCenter::UserInfo&) { applicationDidBecomeActive(); });
        center.addObserver(this, kWillTerminate, [this](const std::string&, const NotificationCenter::UserInfo&) {
            applicationWillTerminate();
        });
    }
    _resignBehavior = behavior;
}

void SAAudioManager::applicationWillResignActive()
{
    _resigned = true;
    // Set on the session directly, leaving _mode and _audioSessionCategory alone, so that
    // setMode(_mode) can restore the category on return.
    audioSessionSetCategory(AudioSession::kCategoryAmbient);
    for (auto& channel : _channels) {
        // A channel already paused by the system is skipped. Without that test, a second resign
        // before reactivation would find it not playing, stop it and lose the pending resume.
        if (_resignBehavior == kSAResignStopAll) {
            channel->stop();
        } else if (_resignBehavior == kSAResignPauseAndResume && !channel->systemPaused()) {
            if (channel->isPlaying()) {
                channel->setSystemPaused(true);
                channel->pause();
            } else {
                // A channel that was silent when the application resigned is stopped, so it does
                // not start by itself on return.
                channel->setSystemPaused(false);
                channel->stop();
            }
        }
    }
}

void SAAudioManager::applicationDidBecomeActive()
{
    if (!_resigned)
        return;
    _resigned = false;
    // Besides restoring the category, this decides the music permission anew: with
    // kSAModeMusicIfNoOtherAudio, other audio started meanwhile keeps the channels below from
    // resuming.
    setMode(_mode);
    if (_resignBehavior == kSAResignPauseAndResume && _willPlayBackgroundMusic)
        for (auto& channel : _channels)
            if (channel->systemPaused()) {
                channel->resume();
                channel->setSystemPaused(false);
            }
}

void SAAudioManager::applicationWillTerminate()
{
    stopBackgroundMusic();
}

void SAAudioManager::audioSessionInterrupted()
{
    // Repeated begin events are ignored, so one interruption deactivates the session and detaches
    // the context once.
    if (_interrupted)
        return;
    _interrupted = true;
    audioSessionSetActive(false);
    if (_soundEngine->contextAttached())
        _soundEngine->detachContext();
}

void SAAudioManager::audioSessionResumed()
{
    if (!_interrupted)
        return;
    _interrupted = false;
    bool active = audioSessionSetActive(true);
    // The session may refuse activation at first. One immediate attempt is followed by up to ten
    // more, 500 ms apart, so the calling thread can block for about 5 seconds.
    for (int tries = 0; !active && tries < 10; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        active = audioSessionSetActive(true);
    }
    if (!_soundEngine->contextAttached())
        _soundEngine->attachContext();
}

void SAAudioManager::badAlContextHandler()
{
    // Reached through kSAN_BadAlContext. If an interruption is still on record and the context is
    // detached, it recovers as though the end of the interruption had been reported; otherwise it
    // does nothing.
    if (_interrupted && !_soundEngine->contextAttached())
        audioSessionResumed();
}
