// The web view and video player widgets over the host's headless native
// views: what reaches the native side, when it is shown, the frame it gets,
// the events and callbacks that come back, and the URLs a page may open.
#include "engine/platform/host/native-widgets/VideoPlayerHost.h"
#include "engine/platform/host/native-widgets/WebViewHost.h"
#include "engine/widgets/VideoPlayer.h"
#include "engine/widgets/WebView.h"
#include "tests/engine/widgets/WidgetFixture.h"

#include <fstream>
#include <string>
#include <vector>

using ge::experimental::ui::VideoPlayer;
using ge::experimental::ui::WebView;
using ge::host::VideoPlayerHost;

namespace {

// Fixture for the video tests: player() builds a widget with a known frame, and native() reads the
// state of the host's player behind it.
class VideoWidget : public WidgetFixture {
protected:
    VideoPlayer* player()
    {
        VideoPlayer* video = VideoPlayer::create();
        video->setAnchorPoint(ge::Vec2::ZERO);
        video->setPosition(ge::Vec2(8, 8));
        // Without this the widget would take its size from its renderer and the 16 x 32 set next
        // would not become its content size.
        video->ignoreContentAdaptWithSize(false);
        video->setContentSize(ge::Size(16, 32));
        return video;
    }
    // Call this only after a source has been set: until then the host's player() is null, as
    // CommandsWaitForASource checks, and the dereference would be invalid.
    static const VideoPlayerHost::Player& native(VideoPlayer* video) { return *video->getHost()->player(); }
};

using WebWidget = WidgetFixture;

} // namespace

TEST_F(VideoWidget, CommandsWaitForASource)
{
    VideoPlayer* video = player();
    scene->addChild(video);
    // With no source, play and seek create no native player and leave the widget not playing.
    video->play();
    video->seekTo(3);
    EXPECT_EQ(video->getHost()->player(), nullptr);
    EXPECT_FALSE(video->isPlaying());

    std::vector<int> events;
    video->addEventListener([&](ge::Ref* sender, VideoPlayer::EventType event) {
        EXPECT_EQ(sender, video);
        events.push_back(static_cast<int>(event));
    });
    video->setURL("https://example.com/movie.mp4");
    EXPECT_EQ(video->getURL(), "https://example.com/movie.mp4");
    EXPECT_EQ(native(video).sourceType, VideoPlayerHost::SourceType::STREAMING);
    video->play();
    EXPECT_TRUE(video->isPlaying());
    video->seekTo(3);
    EXPECT_EQ(native(video).currentTime, 3.0f);
    video->stop();
    EXPECT_FALSE(video->isPlaying());
    video->play();
    video->getHost()->playbackDidFinish();
    // The values are, in order, the first play, the stop, the second play and the finish reported
    // by the host. Setting the URL and seeking add no event.
    EXPECT_EQ(events, (std::vector<int>{0, 2, 0, 3}));
    video->addEventListener(nullptr); // the scene's end pauses it: no one to tell
}

TEST_F(VideoWidget, TheNativeViewShowsOnlyWhileTheWidgetRunsAndIsVisible)
{
    VideoPlayer* video = player();
    // The test keeps its own reference because it takes the player out of the scene and goes on
    // using it; the release at the end balances this.
    video->retain();
    video->setURL("https://example.com/a.mp4");
    EXPECT_TRUE(native(video).hidden) << "not in a running scene";
    // Being visible is not enough: the native view stays hidden until the widget is also in the
    // running scene.
    video->setVisible(true);
    EXPECT_TRUE(native(video).hidden);
    scene->addChild(video);
    EXPECT_FALSE(native(video).hidden);
    video->play();

    video->removeFromParent();
    EXPECT_TRUE(native(video).hidden);
    EXPECT_EQ(native(video).state, VideoPlayerHost::PlaybackState::PAUSED) << "leaving pauses the movie";
    // Hiding the widget before it enters again separates two rules: visibility decides whether the
    // view shows, while entering the scene resumes a movie that leaving had paused. The movie
    // therefore plays on behind a hidden view.
    video->setVisible(false);
    scene->addChild(video);
    EXPECT_TRUE(native(video).hidden) << "an invisible widget keeps its view hidden";
    EXPECT_EQ(native(video).state, VideoPlayerHost::PlaybackState::PLAYING) << "entering resumes it";
    video->setVisible(true);
    EXPECT_FALSE(native(video).hidden);
    video->release();
}

TEST_F(VideoWidget, TheFrameFollowsTheWidgetOnScreen)
{
    VideoPlayer* video = player();
    scene->addChild(video);
    video->setURL("https://example.com/a.mp4");
    frame();
    // A 64-point window at one pixel a point; the native frame counts from the top.
    EXPECT_EQ(native(video).left, 8);
    // The widget's y counts from the bottom, so top is 64 - (8 + 32) = 24. After the move to y = 0
    // it is 64 - (0 + 32) = 32.
    EXPECT_EQ(native(video).top, 24);
    EXPECT_EQ(native(video).width, 16);
    EXPECT_EQ(native(video).height, 32);
    video->setPosition(ge::Vec2(20, 0));
    // The moved position is read from the native side only after another frame has run.
    frame();
    EXPECT_EQ(native(video).left, 20);
    EXPECT_EQ(native(video).top, 32);
}

TEST_F(VideoWidget, OnlyTheLastListenerHearsAndMayRemoveThePlayer)
{
    VideoPlayer* video = player();
    scene->addChild(video);
    video->setURL("https://example.com/a.mp4");
    int first = 0, second = 0;
    video->addEventListener([&](ge::Ref*, VideoPlayer::EventType) { ++first; });
    // This listener replaces the first one, whose counter must stay at 0. It removes the player on
    // PLAYING only, because the removal pauses the movie and so calls the listener a second time,
    // with a different event.
    video->addEventListener([&](ge::Ref* sender, VideoPlayer::EventType event) {
        ++second;
        if (event == VideoPlayer::EventType::PLAYING)
            static_cast<VideoPlayer*>(sender)->removeFromParent();
    });
    // Clearing the pool leaves the scene as the only holder, so the removal inside the listener
    // drops the last reference while play() is still running. The video pointer must not be used
    // after play() returns.
    drainPool();
    video->play(); // the listener destroys the player mid-event
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2) << "playing, then paused by leaving the scene";
}

TEST_F(VideoWidget, AFileNameBecomesAFullPathAndClonesKeepTheirOwnView)
{
    const std::string movie = ::testing::TempDir() + "movie.mp4";
    std::ofstream(movie) << "not really a movie";
    VideoPlayer* video = player();
    video->setFileName(movie);
    EXPECT_EQ(video->getFileName(), movie);
    EXPECT_EQ(native(video).contentURL, "file://" + video->getFileName());
    video->setKeepAspectRatioEnabled(true);
    EXPECT_EQ(native(video).scalingMode, VideoPlayerHost::ScalingMode::ASPECT_FIT);
    video->setFullScreenEnabled(true);
    EXPECT_TRUE(video->isFullScreenEnabled());

    // A clone copies the source and the aspect ratio setting but gets a host of its own, so
    // commands to one widget do not reach the other's native player.
    auto* copy = static_cast<VideoPlayer*>(video->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getHost(), video->getHost());
    EXPECT_EQ(copy->getFileName(), video->getFileName());
    EXPECT_TRUE(copy->isKeepAspectRatioEnabled());
}

TEST_F(WebWidget, OnlyWebPagesOpenByDefault)
{
    WebView* web = WebView::create();
    scene->addChild(web);
    struct Case {
        const char* url;
        bool opens;
    };
    // Each URL is tried in three ways: the static check, a load by the program and a link followed
    // in the page. All three must agree. The scheme is matched without regard to case, and
    // "http:relative" is refused although its scheme is http.
    const Case cases[] = {
        {"https://example.com/", true},
        {"HTTP://example.com/a", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"tel:123", false},
        {"http:relative", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebView::isOpenableURL(c.url), c.opens) << c.url;
        // Read again for each case, because a refused load must leave the current URL as the
        // preceding cases left it, not empty it.
        const std::string before = web->getHost()->currentURL();
        web->loadURL(c.url);
        EXPECT_EQ(web->getHost()->currentURL(), c.opens ? c.url : before) << c.url;
        EXPECT_EQ(web->getHost()->requestNavigation(c.url), c.opens) << "a link to " << c.url;
    }
}

TEST_F(WebWidget, CallbacksDecideAndHearLoads)
{
    WebView* web = WebView::create();
    scene->addChild(web);
    std::vector<std::string> heard;
    web->setOnShouldStartLoading([&](WebView* sender, const std::string& url) {
        EXPECT_EQ(sender, web);
        heard.push_back("should " + url);
        return url.find("deny") == std::string::npos;
    });
    web->setOnDidFinishLoading([&](WebView*, const std::string& url) { heard.push_back("finished " + url); });
    web->setOnDidFailLoading([&](WebView*, const std::string& url) { heard.push_back("failed " + url); });
    EXPECT_TRUE(web->getHost()->requestNavigation("app://open"));
    EXPECT_FALSE(web->getHost()->requestNavigation("https://deny.example"));
    web->getHost()->finishLoad();
    web->getHost()->failLoad("https://x");
    web->setOnShouldStartLoading(nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"should app://open", "should https://deny.example",
                                               "finished app://open", "failed https://x"}));
    EXPECT_FALSE(web->getOnJSCallback());
}

TEST_F(WebWidget, TheNativeViewFollowsVisibilityAndTheScene)
{
    WebView* web = WebView::create();
    // Keeps the web view alive after removeFromParent, since its host is still read there;
    // release() at the end gives the reference back.
    web->retain();
    web->loadURL("https://example.com/");
    web->setVisible(false);
    EXPECT_TRUE(web->getHost()->view()->hidden);
    scene->addChild(web);
    // Entering the scene does not show the view while the widget is invisible. Both conditions
    // must hold, whichever is met last.
    EXPECT_TRUE(web->getHost()->view()->hidden);
    web->setVisible(true);
    EXPECT_FALSE(web->getHost()->view()->hidden);
    web->removeFromParent();
    EXPECT_TRUE(web->getHost()->view()->hidden);
    web->setVisible(true);
    EXPECT_TRUE(web->getHost()->view()->hidden) << "not shown outside a running scene";
    web->release();
}
