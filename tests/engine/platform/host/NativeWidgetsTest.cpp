/*
 * Drives the edit box, web view and video player hosts directly, with no window or scene, and
 * checks what they report back. The callbacks append to a list of events, and the tests compare it
 * with an exact sequence, so a missing, extra or reordered report fails. The edit box tests share
 * a fixture that holds this list and the length limit; the others keep theirs in locals. For each
 * host, one test deletes it from inside its own callback, after which no further report may come.
 */
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/native-widgets/EditBoxHost.h"
#include "engine/platform/host/device/FileUtilsHost.h"
#include "engine/platform/host/native-widgets/VideoPlayerHost.h"
#include "engine/platform/host/native-widgets/WebViewHost.h"
#include "engine/scene/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ge;
using host::EditBoxHost;
using host::VideoPlayerHost;
using host::WebViewHost;

namespace {

// ------------------------------------------------------------------ edit box

class EditBoxHostTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so a box built from them must not outlive the test. Each
    // call gives a fresh set, in which a test may replace a single callback and leave the rest
    // recording.
    EditBoxHost::Delegate delegate()
    {
        EditBoxHost::Delegate d;
        d.editingDidBegin = [this] { events.push_back("began"); };
        d.textChanged = [this](const std::string& text) { events.push_back("changed:" + text); };
        d.editingDidEnd = [this](const std::string& text) { events.push_back("ended:" + text); };
        d.returned = [this] { events.push_back("return"); };
        // Asked through a callback, so a test can change the limit after the box is built.
        d.maxLength = [this] { return maxLength; };
        return d;
    }
    // One list for the four reporting callbacks, which makes their order relative to each other
    // checkable.
    std::vector<std::string> events;
    // Negative means no limit, so tests that don't set it are never cut.
    int maxLength = -1;
};

// A change between multi-line and single-line changes the kind of control, so text, placeholder,
// colour and password flag have to be carried across.
TEST_F(EditBoxHostTest, InputModeSwapsTheControlKeepingItsState)
{
    EditBoxHost box(Rect(0, 0, 200, 30), delegate());
    EXPECT_EQ(box.control().kind, EditBoxHost::ControlKind::MULTI_LINE);
    EXPECT_EQ(box.control().autocapitalization, EditBoxHost::Autocapitalization::NONE) << "input flag 5 at start";
    EXPECT_TRUE(box.control().hidden);

    // These are set while the control is still multi-line; the mode change further down is what
    // they must survive.
    box.setNativeInputFlag(0);
    box.setNativeText("user@host");
    box.setNativePlaceHolder("e-mail");
    box.setNativeFontColor(Color4B(10, 20, 30, 255));
    box.setNativeInputMode(1);
    // Taken after the mode change, so the checks below look at the control that is in place now.
    const auto& c = box.control();
    EXPECT_EQ(c.kind, EditBoxHost::ControlKind::SINGLE_LINE);
    EXPECT_EQ(c.keyboardType, EditBoxHost::KeyboardType::EMAIL_ADDRESS);
    EXPECT_EQ(box.getText(), "user@host");
    EXPECT_EQ(c.placeholder, "e-mail");
    EXPECT_EQ(c.textColor.g, 20);
    EXPECT_TRUE(c.secureTextEntry) << "the password flag survives the swap";

    // Follows on from mode 1, so the first row swaps back to multi-line and the second to
    // single-line again. Modes 2 and 5 share a keyboard. Mode 9 stands for an unknown number: it
    // gets the default keyboard like mode 0, but stays single-line.
    const struct {
        int mode;
        EditBoxHost::KeyboardType keyboard;
        EditBoxHost::ControlKind kind;
    } modes[] = {{0, EditBoxHost::KeyboardType::DEFAULT, EditBoxHost::ControlKind::MULTI_LINE},
                 {2, EditBoxHost::KeyboardType::DECIMAL_PAD, EditBoxHost::ControlKind::SINGLE_LINE},
                 {3, EditBoxHost::KeyboardType::PHONE_PAD, EditBoxHost::ControlKind::SINGLE_LINE},
                 {4, EditBoxHost::KeyboardType::URL, EditBoxHost::ControlKind::SINGLE_LINE},
                 {5, EditBoxHost::KeyboardType::DECIMAL_PAD, EditBoxHost::ControlKind::SINGLE_LINE},
                 {9, EditBoxHost::KeyboardType::DEFAULT, EditBoxHost::ControlKind::SINGLE_LINE}};
    for (const auto& m : modes) {
        box.setNativeInputMode(m.mode);
        EXPECT_EQ(box.control().keyboardType, m.keyboard) << m.mode;
        EXPECT_EQ(box.control().kind, m.kind) << m.mode;
    }

    box.setNativeReturnType(3);
    EXPECT_EQ(box.control().returnKey, EditBoxHost::ReturnKey::SEARCH);
    // An unknown return type falls back to the default key; it doesn't keep the SEARCH set just
    // before.
    box.setNativeReturnType(42);
    EXPECT_EQ(box.control().returnKey, EditBoxHost::ReturnKey::DEFAULT);
}

// The limit works at two points: replaceCharacters refuses an edit that would exceed it, while
// composed text is let through and cut when it is committed.
TEST_F(EditBoxHostTest, MaximumLengthGuardsChangesAndCutsCommittedText)
{
    EditBoxHost box(Rect(0, 0, 200, 30), delegate());
    maxLength = 5;
    box.nativeOpenKeyboard();
    // Filling up to exactly the limit is allowed: 0 + 5 = 5.
    EXPECT_TRUE(box.replaceCharacters(0, 0, "abcde"));
    EXPECT_FALSE(box.replaceCharacters(5, 0, "f")) << "full";
    // The check uses the length after the edit: 5 - 2 + 2 = 5 still fits, although the text was
    // already full.
    EXPECT_TRUE(box.replaceCharacters(1, 2, "XY")) << "replacing a selection of two by two";
    // The range 4 to 7 ends beyond the five characters, so the edit is refused and the text stays
    // as it was.
    EXPECT_FALSE(box.replaceCharacters(4, 3, "z")) << "a range past the text";
    EXPECT_EQ(box.getText(), "aXYde");

    box.setNativeText("");
    // Six characters, one over the limit, are accepted while they are still being composed. The
    // last event is still the one from the typed edit, which also shows that setting the text from
    // code reports no change.
    box.setMarkedText("你好世界你好");
    EXPECT_EQ(events.back(), "changed:aXYde") << "nothing reported while composing";
    box.commitMarkedText();
    // The limit counts characters, not bytes: five of the six remain, although each takes three
    // bytes in UTF-8.
    EXPECT_EQ(events.back(), "changed:你好世界你");

    maxLength = -1;
    box.setNativeText("");
    EXPECT_TRUE(box.replaceCharacters(0, 0, std::string(300, 'x')));
    EXPECT_EQ(box.getText().size(), 300u) << "a negative maximum never cuts";
}

// The ended report, with the final text, has to come before the return report. The box starts
// multi-line, so the mode is changed before the return key is tried.
TEST_F(EditBoxHostTest, ReturnEndsEditingWithEndedThenReturn)
{
    EditBoxHost box(Rect(0, 0, 200, 30), delegate());
    box.setNativeInputMode(6);
    box.nativeOpenKeyboard();
    EXPECT_TRUE(box.isEditing());
    EXPECT_TRUE(box.control().onView);
    EXPECT_FALSE(box.control().hidden);
    box.replaceCharacters(0, 0, "hi");
    EXPECT_FALSE(box.pressReturn()) << "no newline goes in";
    EXPECT_FALSE(box.isEditing());
    EXPECT_EQ(events, (std::vector<std::string>{"began", "changed:hi", "ended:hi", "return"}));
}

TEST_F(EditBoxHostTest, WidgetRemovedInItsOwnReportEndsTheReports)
{
    // A script that removes the edit box when editing ends (or begins)
    // destroys the host inside the report.
    auto* box = new EditBoxHost(Rect(0, 0, 200, 30), delegate());
    EditBoxHost::Delegate d = delegate();
    // The lambda captures the variable, not the object, so it deletes whichever box the variable
    // holds when the report comes. It still writes to the variable after the delete, so the host
    // must keep a running callback alive until it returns.
    d.editingDidEnd = [this, &box](const std::string& text) {
        events.push_back("ended:" + text);
        delete box;
        box = nullptr;
    };
    delete box;
    box = new EditBoxHost(Rect(0, 0, 200, 30), d);
    box->setNativeInputMode(6);
    box->nativeOpenKeyboard();
    box->replaceCharacters(0, 0, "hi");
    // Reports the end of editing, which deletes the box. Unlike in the plain return test, no
    // "return" may follow, and the host must not touch its members once the callback is back.
    box->pressReturn();
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"began", "changed:hi", "ended:hi"}));

    events.clear();
    // Starts from the recording callbacks again, so here the box is deleted by the begin report
    // and not by the end report.
    d = delegate();
    d.editingDidBegin = [this, &box] {
        events.push_back("began");
        delete box;
        box = nullptr;
    };
    box = new EditBoxHost(Rect(0, 0, 200, 30), d);
    // The box is gone before this call returns, so the rest of opening the keyboard has to be
    // skipped.
    box->nativeOpenKeyboard();
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"began"}));
}

TEST_F(EditBoxHostTest, TextIsSetOnlyWhenItDiffersAndNeverCarriesObjectReplacement)
{
    EditBoxHost box(Rect(0, 0, 200, 30), delegate());
    box.setNativeText("same");
    box.setNativeText("same");
    // The second call passes equal text and is skipped, so the count stays at one.
    EXPECT_EQ(box.textSetCount(), 1);
    // The three bytes are U+FFFC in UTF-8, which is removed from the text. The literal is split
    // because a hex escape takes in every hex digit that follows, so an adjoining b would become
    // part of the last byte.
    box.setNativeText("a\xEF\xBF\xBC"
                      "b");
    EXPECT_EQ(box.getText(), "ab");
}

TEST_F(EditBoxHostTest, FontSizeAndFallback)
{
    EditBoxHost box(Rect(0, 0, 200, 30), delegate());
    // A font file that can't be found falls back to sans-serif. With size -1 the size comes from
    // the frame: 30 * 2 / 3 = 20.
    box.setNativeFont("res/UI/NoSuchFont.ttf", -1);
    EXPECT_EQ(box.control().fontSize, 20) << "two thirds of the frame height";
    EXPECT_EQ(box.control().fontName, "sans-serif");
    // The font name is the file name without folder and extension, and a positive size is taken as
    // given.
    box.setNativeFont("fonts/DejaVu Sans.ttf", 18);
    EXPECT_EQ(box.control().fontName, "DejaVu Sans");
    EXPECT_EQ(box.control().fontSize, 18);
}

// The box is left in its initial multi-line mode, where the placeholder is hidden through its
// alpha as soon as there is text.
TEST_F(EditBoxHostTest, MultiLinePlaceholderShowsOnlyWithoutText)
{
    EditBoxHost box(Rect(0, 0, 200, 60), delegate());
    box.setNativePlaceHolder("say something");
    EXPECT_FLOAT_EQ(box.control().placeholderAlpha, 1.0f);
    box.nativeOpenKeyboard();
    box.replaceCharacters(0, 0, "x");
    EXPECT_FLOAT_EQ(box.control().placeholderAlpha, 0.0f);
}

// ------------------------------------------------------------------ web view

TEST(WebViewHostTest, BaseURLFixUp)
{
    // An empty base gives the bundle itself, a relative one is joined to it with spaces
    // percent-encoded, and an absolute one ignores it. The result ends in exactly one slash, so
    // "/ends/" gets no second one.
    const struct {
        const char* base;
        const char* expected;
    } cases[] = {
        {"", "/bundle/"},
        {"my pages/index", "/bundle/my%20pages/index/"},
        {"/abs/path", "/abs/path/"},
        {"/ends/", "/ends/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebViewHost::fixBaseURL(c.base, "/bundle/"), c.expected) << c.base;
}

TEST(WebViewHostTest, ScriptSchemeIsNotFollowedAndOtherLinksAskTheWidget)
{
    std::vector<std::string> events;
    // The callbacks go in the order start, finish, fail, script. The first is null here, so there
    // is nobody to ask about a link.
    WebViewHost web({nullptr, [&](const std::string& url) { events.push_back("finish " + url); },
                     [&](const std::string& url) { events.push_back("fail " + url); },
                     [&](const std::string& url) { events.push_back("js " + url); }});
    web.setJavascriptInterfaceScheme("gamejs");
    EXPECT_FALSE(web.canGoBack());
    EXPECT_TRUE(web.requestNavigation("http://a.test/")) << "without a widget callback every link is followed";
    // A link with the script scheme is handed to the script callback and refused as a navigation,
    // so the current URL stays where it was.
    EXPECT_FALSE(web.requestNavigation("gamejs://close?x=1"));
    EXPECT_EQ(web.currentURL(), "http://a.test/");

    web.setCallbacks({[&](const std::string& url) { return url.find("blocked") == std::string::npos; },
                      [&](const std::string& url) { events.push_back("finish " + url); },
                      [&](const std::string& url) { events.push_back("fail " + url); },
                      [&](const std::string& url) { events.push_back("js " + url); }});
    web.setJavascriptInterfaceScheme("gamejs");
    EXPECT_FALSE(web.requestNavigation("http://blocked.test/"));
    EXPECT_TRUE(web.requestNavigation("http://b.test/"));
    web.finishLoad();
    // A failure without a URL is not reported: the list below has a single "fail" entry, the one
    // for c.test.
    web.failLoad("");
    web.failLoad("http://c.test/");
    EXPECT_EQ(events,
              (std::vector<std::string>{"js gamejs://close?x=1", "finish http://b.test/", "fail http://c.test/"}));
    // Neither the script link nor the blocked one entered the history, so one step back from
    // b.test lands on a.test.
    EXPECT_TRUE(web.canGoBack());
    web.goBack();
    EXPECT_EQ(web.currentURL(), "http://a.test/");
    EXPECT_TRUE(web.canGoForward());
}

TEST(WebViewHostTest, ViewIsMadeLazilyAndFramedFromTheNode)
{
    WebViewHost web;
    EXPECT_EQ(web.view(), nullptr);
    web.setBounces(false); // no view yet: nothing
    EXPECT_EQ(web.view(), nullptr);
    web.loadURL("http://a.test/");
    ASSERT_NE(web.view(), nullptr);
    EXPECT_FLOAT_EQ(web.view()->frame.size.width, 0) << "an empty frame until the first draw";

    // Setting an equal frame again is skipped, so the count below is one after two calls.
    web.setFrame(1, 2, 3, 4);
    web.setFrame(1, 2, 3, 4);
    EXPECT_EQ(web.view()->frameSetCount, 1);

    web.loadHTMLString("<p>hi</p>", "/abs path");
    EXPECT_EQ(web.view()->baseURL, "/abs%20path/");
    // Relative and empty bases resolve against the bundle, as pages shipped with the game expect.
    auto* files = dynamic_cast<FileUtilsHost*>(FileUtils::getInstance());
    ASSERT_NE(files, nullptr);
    // The file utilities are a shared instance, so the bundle root is saved here and put back
    // before the results are checked. Otherwise later tests in the same process would resolve
    // against the changed root.
    const std::string bundle = files->getBundleRoot();
    files->setBundleRoot("/srv/game bundle");
    web.loadHTMLString("<p>hi</p>", "pages");
    const std::string relative = web.view()->baseURL;
    web.loadHTMLString("<p>hi</p>", "");
    const std::string empty = web.view()->baseURL;
    files->setBundleRoot(bundle);
    EXPECT_EQ(relative, "/srv/game%20bundle/pages/");
    EXPECT_EQ(empty, "/srv/game%20bundle/");
    web.loadFile("page.html");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(web.currentURL().rfind("file://", 0), 0u);
}

// A script that closes the web view from one of its handlers destroys the
// host inside the report.
TEST(WebViewHostTest, WidgetRemovedInItsOwnReportEndsTheReports)
{
    // Each case sends one kind of report from a live host. The start case also shows that the
    // callback's answer still reaches the caller after the host is gone.
    const struct {
        const char* report;
        void (*drive)(WebViewHost& web);
    } cases[] = {
        {"js gamejs://close", [](WebViewHost& web) { EXPECT_FALSE(web.requestNavigation("gamejs://close")); }},
        {"start http://b.test/", [](WebViewHost& web) { EXPECT_TRUE(web.requestNavigation("http://b.test/")); }},
        {"finish http://a.test/", [](WebViewHost& web) { web.finishLoad(); }},
        {"fail http://c.test/", [](WebViewHost& web) { web.failLoad("http://c.test/"); }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> events;
        WebViewHost* web = nullptr;
        auto closing = [&events, &web](const char* kind) {
            return [&events, &web, kind](const std::string& url) {
                // The URL and the captures are read after the delete, so the host must keep both
                // alive until the callback returns.
                delete web;
                web = nullptr;
                events.push_back(std::string(kind) + " " + url);
                return true;
            };
        };
        web = new WebViewHost({closing("start"), closing("finish"), closing("fail"), closing("js")});
        web->setJavascriptInterfaceScheme("gamejs");
        // Gives finishLoad its URL. Loading from code doesn't ask the start callback; if it did,
        // the host would be deleted before the case runs.
        web->loadURL("http://a.test/");
        c.drive(*web);
        EXPECT_EQ(web, nullptr) << c.report;
        EXPECT_EQ(events, std::vector<std::string>{c.report});
    }
}

// ------------------------------------------------------------------ video player

TEST(VideoPlayerHostTest, PlaybackEventSequences)
{
    std::vector<int> events;
    VideoPlayerHost video([&events](int e) { events.push_back(e); });
    video.play(); // no player yet: nothing
    EXPECT_FALSE(video.isFullScreenEnabled());
    // The ratio and the frame are set before a player exists; the host keeps them and applies them
    // later.
    video.setKeepRatioEnabled(true);
    video.setFrame(10, 20, 300, 200);
    video.setURL(0, "/videos/intro.mp4");
    ASSERT_NE(video.player(), nullptr);
    EXPECT_EQ(video.player()->scalingMode, VideoPlayerHost::ScalingMode::ASPECT_FIT);
    EXPECT_EQ(video.player()->sourceType, VideoPlayerHost::SourceType::FILE);

    video.play();
    EXPECT_EQ(video.player()->width, 300) << "the stored frame applies on play";
    video.resume(); // playing: nothing
    video.pause();
    video.resume();
    // Stopping leaves nothing to resume, and a finish that arrives afterwards is ignored. The
    // whole run therefore gives four events: playing, paused, playing, stopped.
    video.stop();
    video.resume(); // stopped: nothing
    video.playbackDidFinish();
    EXPECT_EQ(events, (std::vector<int>{VideoPlayerHost::PLAYING, VideoPlayerHost::PAUSED, VideoPlayerHost::PLAYING,
                                        VideoPlayerHost::STOPPED}))
        << "a stop sends no completed event";

    events.clear();
    video.play();
    // Seeking is a state change without a report of its own, and playback that ends from it still
    // counts as completed.
    video.setPlaybackState(VideoPlayerHost::PlaybackState::SEEKING_FORWARD);
    video.playbackDidFinish();
    EXPECT_EQ(events, (std::vector<int>{VideoPlayerHost::PLAYING, VideoPlayerHost::COMPLETED}));

    // Loading twice replaces the player twice. An observer left on an old player would show up in
    // the count or as a doubled report below.
    video.setURL(VideoPlayerHost::SOURCE_URL, "http://v.test/live.m3u8");
    video.setURL(VideoPlayerHost::SOURCE_URL, "http://v.test/live.m3u8");
    EXPECT_EQ(video.player()->sourceType, VideoPlayerHost::SourceType::STREAMING);
    // The replaced players' observers are gone: one pair, and one report per change.
    EXPECT_EQ(video.observerCount(), 2) << "one player, one pair of observers";
    events.clear();
    video.play();
    video.playbackDidFinish();
    EXPECT_EQ(events, (std::vector<int>{VideoPlayerHost::PLAYING, VideoPlayerHost::COMPLETED}));
}

TEST(VideoPlayerHostTest, WidgetRemovedWhenPlaybackCompletesEndsTheReports)
{
    std::vector<int> events;
    VideoPlayerHost* video = nullptr;
    // The variable is declared before the host is built, so the lambda can capture it by reference
    // and clear it.
    video = new VideoPlayerHost([&](int e) {
        events.push_back(e);
        if (e == VideoPlayerHost::COMPLETED || e == VideoPlayerHost::PAUSED) {
            delete video; // the script removes the widget
            video = nullptr;
        }
    });
    EXPECT_EQ(video->observerCount(), 0);
    video->setURL(0, "/videos/intro.mp4");
    video->play();
    video->playbackDidFinish();
    EXPECT_EQ(video, nullptr);

    // The events are not cleared for the second host, so the final list covers both runs: playing
    // and completed, then playing and paused.
    video = new VideoPlayerHost([&](int e) {
        events.push_back(e);
        if (e == VideoPlayerHost::PAUSED) {
            delete video;
            video = nullptr;
        }
    });
    video->setURL(0, "/videos/intro.mp4");
    video->play();
    video->pause();
    EXPECT_EQ(video, nullptr);
    EXPECT_EQ(events, (std::vector<int>{VideoPlayerHost::PLAYING, VideoPlayerHost::COMPLETED, VideoPlayerHost::PLAYING,
                                        VideoPlayerHost::PAUSED}));
}

} // namespace
