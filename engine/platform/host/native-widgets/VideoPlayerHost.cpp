/*
 * Keeps a headless record of one video player at a time and turns changes of its playback state
 * into play events for the widget. Setting a source replaces the player and registers its two
 * observers; a state change then runs through setPlaybackState, post and the observer's handler to
 * notify, which calls the widget. That handler may destroy the host, so no member is touched once
 * it has run. The frame and the keep-ratio choice are remembered without a player, while the other
 * controls then do nothing.
 */
#include "engine/platform/host/native-widgets/VideoPlayerHost.h"

#include <algorithm>

namespace ge {
namespace host {

VideoPlayerHost::VideoPlayerHost(std::function<void(int event)> onPlayEvent) : _onPlayEvent(std::move(onPlayEvent)) {}

VideoPlayerHost::~VideoPlayerHost()
{
    teardownPlayer();
}

void VideoPlayerHost::teardownPlayer()
{
    if (!_player)
        return;
    // Observers are matched by the player's address, so they go before the player is freed: a
    // later player could get the same address and set off stale entries.
    const Player* old = _player.get();
    _observers.erase(std::remove_if(_observers.begin(), _observers.end(),
                                    [old](const Observer& observer) { return observer.player == old; }),
                     _observers.end());
    _player->state = PlaybackState::STOPPED; // stopping a torn-down player reports nothing
    _player->onView = false;
    _player.reset();
}

void VideoPlayerHost::post(Notification name)
{
    for (const Observer& observer : _observers)
        if (observer.name == name && observer.player == _player.get()) {
            (this->*observer.handler)();
            return; // the handler may have destroyed this host
        }
}

void VideoPlayerHost::notify(int event)
{
    // A copy: the handler may destroy this host, and the stored function with it.
    if (std::function<void(int)> onPlayEvent = _onPlayEvent)
        onPlayEvent(event);
}

void VideoPlayerHost::setFrame(int left, int top, int width, int height)
{
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    if (_player) {
        _player->left = left;
        _player->top = top;
        _player->width = width;
        _player->height = height;
    }
}

void VideoPlayerHost::setURL(int sourceKind, const std::string& path)
{
    teardownPlayer();
    _player = std::make_unique<Player>();
    _player->sourceType = sourceKind == SOURCE_URL ? SourceType::STREAMING : SourceType::FILE;
    _player->contentURL = sourceKind == SOURCE_URL ? path : "file://" + path;
    _player->scalingMode = _keepRatioEnabled ? ScalingMode::ASPECT_FIT : ScalingMode::FILL;
    _player->onView = true;
    _observers.push_back({Notification::PLAYBACK_DID_FINISH, _player.get(), &VideoPlayerHost::videoFinished});
    _observers.push_back({Notification::PLAYBACK_STATE_DID_CHANGE, _player.get(), &VideoPlayerHost::playStateChange});
}

void VideoPlayerHost::play()
{
    if (!_player)
        return;
    // A new player starts with an empty frame, so the remembered one is copied to it here.
    setFrame(_left, _top, _width, _height);
    setPlaybackState(PlaybackState::PLAYING);
}

void VideoPlayerHost::pause()
{
    if (_player)
        setPlaybackState(PlaybackState::PAUSED);
}

void VideoPlayerHost::resume()
{
    // Only a paused player resumes; a stopped one needs play().
    if (_player && _player->state == PlaybackState::PAUSED)
        setPlaybackState(PlaybackState::PLAYING);
}

void VideoPlayerHost::stop()
{
    if (_player)
        setPlaybackState(PlaybackState::STOPPED);
}

void VideoPlayerHost::seekTo(float seconds)
{
    if (_player)
        _player->currentTime = seconds;
}

void VideoPlayerHost::setFullScreenEnabled(bool enabled)
{
    if (_player)
        _player->fullscreen = enabled;
}

bool VideoPlayerHost::isFullScreenEnabled() const
{
    return _player && _player->fullscreen;
}

void VideoPlayerHost::setKeepRatioEnabled(bool enabled)
{
    _keepRatioEnabled = enabled;
    if (_player)
        _player->scalingMode = enabled ? ScalingMode::ASPECT_FIT : ScalingMode::FILL;
}

void VideoPlayerHost::setVisible(bool visible)
{
    if (_player)
        _player->hidden = !visible;
}

void VideoPlayerHost::setPlaybackState(PlaybackState state)
{
    // Repeating a state reports nothing: play() while playing sends no second event, nor does
    // stop() on a new player, which starts out stopped.
    if (!_player || _player->state == state)
        return;
    _player->state = state;
    post(Notification::PLAYBACK_STATE_DID_CHANGE);
}

void VideoPlayerHost::playStateChange()
{
    switch (_player->state) {
    case PlaybackState::STOPPED: notify(STOPPED); break;
    case PlaybackState::PLAYING: notify(PLAYING); break;
    case PlaybackState::PAUSED: notify(PAUSED); break;
    default: break; // interrupted and seeking report nothing
    }
}

void VideoPlayerHost::playbackDidFinish()
{
    if (_player)
        post(Notification::PLAYBACK_DID_FINISH);
}

void VideoPlayerHost::videoFinished()
{
    // The state is written directly rather than through setPlaybackState, so a finished video
    // reports COMPLETED without a STOPPED beside it. A second finish finds the player stopped and
    // reports nothing.
    const bool completed = _player->state != PlaybackState::STOPPED;
    _player->state = PlaybackState::STOPPED;
    if (completed)
        notify(COMPLETED);
}

} // namespace host
} // namespace ge
