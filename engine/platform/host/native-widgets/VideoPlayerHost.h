#pragma once
// The native half of the video player on this host. No movie player exists,
// so the player is a headless record of its source, frame and playback
// state; tests drive the playback notifications a device player sends.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ge {
namespace host {

class VideoPlayerHost {
public:
    // Play events, numbered as the scripts know them.
    enum Event {
        PLAYING = 0,
        PAUSED = 1,
        STOPPED = 2,
        COMPLETED = 3
    };
    enum class PlaybackState {
        STOPPED,
        PLAYING,
        PAUSED,
        INTERRUPTED,
        SEEKING_FORWARD,
        SEEKING_BACKWARD
    };
    enum class SourceType {
        FILE,
        STREAMING
    };
    enum class ScalingMode {
        ASPECT_FIT,
        FILL
    };
    static constexpr int SOURCE_URL = 1;

    struct Player {
        SourceType sourceType = SourceType::FILE;
        std::string contentURL;
        PlaybackState state = PlaybackState::STOPPED;
        ScalingMode scalingMode = ScalingMode::FILL;
        bool fullscreen = false;
        bool hidden = false;
        bool onView = false;
        float currentTime = 0.0f;
        int left = 0, top = 0, width = 0, height = 0;
    };

    // Events go to the widget's play-event handler.
    explicit VideoPlayerHost(std::function<void(int event)> onPlayEvent);
    ~VideoPlayerHost();

    void setFrame(int left, int top, int width, int height);
    // Source kind 1 is a network URL; anything else a file path. Replaces
    // the previous player.
    void setURL(int sourceKind, const std::string& path);
    void play();
    void pause();
    void resume();
    void stop();
    void seekTo(float seconds);
    void setFullScreenEnabled(bool enabled);
    bool isFullScreenEnabled() const;
    void setKeepRatioEnabled(bool enabled);
    void setVisible(bool visible);
    // The widget is going away: no more events.
    void forgetWidget() { _onPlayEvent = nullptr; }

    // ---- what the player reports (test driver)
    void setPlaybackState(PlaybackState state);
    // The end of playback: completed unless it stopped on request.
    void playbackDidFinish();

    const Player* player() const { return _player.get(); }
    // The playback notifications observed, over every player made so far.
    int observerCount() const { return static_cast<int>(_observers.size()); }

private:
    enum class Notification {
        PLAYBACK_DID_FINISH,
        PLAYBACK_STATE_DID_CHANGE
    };
    struct Observer {
        Notification name;
        const Player* player;
        void (VideoPlayerHost::*handler)();
    };

    void teardownPlayer();
    void post(Notification name);
    void playStateChange();
    void videoFinished();
    // Called last: the widget may destroy this host in its handler.
    void notify(int event);

    int _left = 0, _top = 0, _width = 0, _height = 0;
    bool _keepRatioEnabled = false;
    std::function<void(int)> _onPlayEvent;
    std::unique_ptr<Player> _player;
    std::vector<Observer> _observers;
};

} // namespace host
} // namespace ge
