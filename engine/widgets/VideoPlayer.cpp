/*
 * Keeps a native movie view in step with a scene widget. Commands go down to the host object, and
 * play events come back through the function given to it at construction, which updates the
 * playing state and then calls the listener. Visibility combines two conditions, the widget's own
 * flag and its running state, and the native rectangle is recomputed during draw when the
 * transform has changed. A source has to be set before playback commands have an effect.
 */
#include "engine/widgets/VideoPlayer.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/platform/GLView.h"
#include "engine/platform/host/native-widgets/VideoPlayerHost.h"

#include <new>

namespace ge {
namespace experimental {
namespace ui {

VideoPlayer* VideoPlayer::create()
{
    auto* player = new (std::nothrow) VideoPlayer();
    if (player && player->init()) {
        player->autorelease();
        return player;
    }
    // Covers both failures: deleting null does nothing, and a player whose init() failed is
    // released here because it was never autoreleased.
    delete player;
    return nullptr;
}

// The function captures a raw this, so the host must not use it once the widget is gone.
VideoPlayer::VideoPlayer()
    : _videoView(std::make_unique<host::VideoPlayerHost>([this](int event) { onPlayEvent(event); }))
{}

VideoPlayer::~VideoPlayer()
{
    // Tells the host about the end of the widget before the members are destroyed, as its event
    // function points back here.
    _videoView->forgetWidget();
}

void VideoPlayer::setFileName(const std::string& videoPath)
{
    // The resolved path is stored, so getFileName() returns the full path instead of the name
    // passed in.
    _videoURL = FileUtils::getInstance()->fullPathForFilename(videoPath);
    _videoSource = Source::FILENAME;
    _videoView->setURL(static_cast<int>(_videoSource), _videoURL);
    showWhenRunning();
}

void VideoPlayer::setURL(const std::string& videoURL)
{
    _videoURL = videoURL;
    _videoSource = Source::URL;
    _videoView->setURL(static_cast<int>(_videoSource), _videoURL);
    showWhenRunning();
}

// A new native player starts shown: it follows the widget instead.
void VideoPlayer::showWhenRunning()
{
    _videoView->setVisible(isVisible() && isRunning());
}

void VideoPlayer::play()
{
    if (!_videoURL.empty())
        _videoView->play();
}

void VideoPlayer::stop()
{
    if (!_videoURL.empty())
        _videoView->stop();
}

void VideoPlayer::seekTo(float sec)
{
    if (!_videoURL.empty())
        _videoView->seekTo(sec);
}

void VideoPlayer::pause()
{
    if (!_videoURL.empty())
        _videoView->pause();
}

void VideoPlayer::resume()
{
    if (!_videoURL.empty())
        _videoView->resume();
}

void VideoPlayer::setKeepAspectRatioEnabled(bool enable)
{
    if (enable == _keepAspectRatioEnabled)
        return;
    _keepAspectRatioEnabled = enable;
    _videoView->setKeepRatioEnabled(enable);
}

void VideoPlayer::setFullScreenEnabled(bool enabled)
{
    _videoView->setFullScreenEnabled(enabled);
}

bool VideoPlayer::isFullScreenEnabled() const
{
    return _videoView->isFullScreenEnabled();
}

void VideoPlayer::onPlayEvent(int event)
{
    // Only PLAYING sets this; paused, stopped and completed all clear it. It is written before the
    // listener runs, so isPlaying() already agrees with the event there.
    _isPlaying = event == static_cast<int>(EventType::PLAYING);
    // Called through a copy, last: the listener may destroy this player.
    if (VideoPlayerCallback callback = _eventCallback)
        callback(this, static_cast<EventType>(event));
}

void VideoPlayer::setVisible(bool visible)
{
    Widget::setVisible(visible);
    // Hiding goes through at once, but showing a widget outside a running scene is held back,
    // since the native view would appear over a scene it does not belong to. onEnter() shows it
    // later.
    if (!visible || isRunning())
        _videoView->setVisible(visible);
}

void VideoPlayer::onEnter()
{
    Widget::onEnter();
    if (isVisible())
        _videoView->setVisible(true);
}

void VideoPlayer::onExit()
{
    Widget::onExit();
    _videoView->setVisible(false);
}

void VideoPlayer::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    // The native view keeps its last rectangle, so an unchanged transform needs no update.
    if (!(flags & TransformDirtyFlag))
        return;
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    if (!view)
        return;
    const Size frame = view->getFrameSize();
    const Size win = director->getWinSize();
    const float sx = view->getScaleX(), sy = view->getScaleY(), k = view->getContentScaleFactor();
    const Vec2 a = convertToWorldSpace(Vec2::ZERO);
    const Vec2 b = convertToWorldSpace(Vec2(_contentSize.width, _contentSize.height));
    // Moves from world units to frame pixels, flips y, then divides by the content scale. With a
    // 960x640 frame, a 480x320 window, and scale and k both 2, corners (100, 50) and (140, 70)
    // give x 100, y 250, width 40, height 20.
    _videoView->setFrame(wholeNumber((frame.width / 2 + (a.x - win.width / 2) * sx) / k, 0),
                         wholeNumber((frame.height / 2 - (b.y - win.height / 2) * sy) / k, 0),
                         wholeNumber((b.x - a.x) * sx / k, 0), wholeNumber((b.y - a.y) * sy / k, 0));
}

ge::ui::Widget* VideoPlayer::createCloneInstance()
{
    return VideoPlayer::create();
}

// A clone keeps its own native view: only the settings and the listener are copied.
void VideoPlayer::copyOwnProperties(ge::ui::Widget* model)
{
    // A model of another type leaves the clone with its defaults.
    auto* player = dynamic_cast<VideoPlayer*>(model);
    if (!player)
        return;
    _isPlaying = player->_isPlaying;
    _videoURL = player->_videoURL;
    _videoSource = player->_videoSource;
    _keepAspectRatioEnabled = player->_keepAspectRatioEnabled;
    _eventCallback = player->_eventCallback;
}

} // namespace ui
} // namespace experimental
} // namespace ge
