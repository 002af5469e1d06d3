#pragma once
// A widget that places the platform's movie player over the GL view at its
// screen rectangle, forwards commands to it and reports its play events.
// Leaving the scene pauses the movie; entering it again resumes it.

#include "engine/widgets/Widget.h"

#include <functional>
#include <memory>
#include <string>

namespace ge {
namespace host {
class VideoPlayerHost;
}
namespace experimental {
namespace ui {

class VideoPlayer : public ge::ui::Widget {
public:
    enum class EventType : std::int32_t {
        PLAYING = 0,
        PAUSED = 1,
        STOPPED = 2,
        COMPLETED = 3
    };
    using VideoPlayerCallback = std::function<void(Ref* sender, EventType event)>;

    static VideoPlayer* create();

    VideoPlayer();
    ~VideoPlayer() override;

    virtual void setFileName(const std::string& videoPath);
    virtual const std::string& getFileName() const { return _videoURL; }
    virtual void setURL(const std::string& videoURL);
    virtual const std::string& getURL() const { return _videoURL; }
    // These do nothing until a file name or URL is set.
    virtual void play();
    virtual void stop();
    virtual void seekTo(float sec);
    virtual bool isPlaying() const { return _isPlaying; }
    virtual void setKeepAspectRatioEnabled(bool enable);
    virtual bool isKeepAspectRatioEnabled() const { return _keepAspectRatioEnabled; }
    virtual void setFullScreenEnabled(bool enabled);
    virtual bool isFullScreenEnabled() const;
    virtual void addEventListener(const VideoPlayerCallback& callback) { _eventCallback = callback; }
    virtual void onPlayEvent(int event);

    // The native side, for the host's test driver.
    host::VideoPlayerHost* getHost() const { return _videoView.get(); }

    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    void pause() override;
    void resume() override;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

protected:
    ge::ui::Widget* createCloneInstance() override;
    void copyOwnProperties(ge::ui::Widget* model) override;

private:
    enum class Source : std::int32_t {
        FILENAME = 0,
        URL = 1
    };

    void showWhenRunning();

    bool _isPlaying = false;
    bool _keepAspectRatioEnabled = false;
    std::string _videoURL;
    Source _videoSource = Source::FILENAME;
    VideoPlayerCallback _eventCallback;
    std::unique_ptr<host::VideoPlayerHost> _videoView;
};

} // namespace ui
} // namespace experimental
} // namespace ge
