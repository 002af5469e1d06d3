/*
 * Drives the director through a headless view, frame by frame, and checks what comes out: frame
 * counts, pixels, saved captures, touches, text input and keyboard events. The first two tests
 * need no view; the rest share a fixture that builds director and view and ends them with end()
 * followed by one mainLoop(). Director, frame caller, file utilities and context attributes are
 * process-wide, so a change left behind reaches the next test. Captures finish on a worker and
 * report through the scheduler, so frames must be stepped, or queued functions run by hand, until
 * the callback arrives.
 */
#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Color.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/Touch.h"
#include "engine/renderer/ScreenCapture.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/display/DirectorCaller.h"
#include "engine/platform/host/display/EGLView.h"
#include "engine/platform/host/native-widgets/EditBoxHost.h"
#include "engine/platform/host/native-widgets/WebViewHost.h"
#include "engine/scene/Node.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/FrameBuffer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/HangBound.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace ge;
namespace fs = std::filesystem;

namespace {

TEST(DirectorCallerTest, FrameIntervalIsTheWholePartOfSecondsTimesSixtyAndNeverZero)
{
    auto* caller = host::DirectorCaller::getInstance();
    // Seconds times 60, cut to a whole number and held between 1 and INT32_MAX: 0.025 gives 1.5
    // and so 1, 0.25 gives 15, 0.001 gives 0.06 and is raised to 1. NaN and negative values also
    // end at 1, while 1e30 stops at the upper limit instead of overflowing the int.
    const struct {
        double seconds;
        int interval;
    } cases[] = {{0.025, 1},       {1.0 / 30, 2}, {0.05, 3},         {0.25, 15},     {0.001, 1},
                 {0.0, 1},         {-1.0, 1},     {std::nan(""), 1}, {-HUGE_VAL, 1}, {HUGE_VAL, INT32_MAX},
                 {1e30, INT32_MAX}};
    for (const auto& c : cases) {
        caller->setAnimationInterval(c.seconds);
        EXPECT_EQ(caller->getInterval(), c.interval) << c.seconds;
        EXPECT_TRUE(caller->isRunning());
        // Stepped frames advance the clock by the same refreshes.
        EXPECT_DOUBLE_EQ(host::DirectorCaller::framePeriodOf(c.seconds), c.interval / 60.0) << c.seconds;
    }
    // Setting an interval leaves the caller running, so it has to be stopped before pump() can be
    // expected to refuse.
    caller->stopMainLoop();
    EXPECT_FALSE(caller->pump());
    host::DirectorCaller::destroy();
}

TEST(DirectorCallerTest, PumpRunsOneFramePerTickWhileRunning)
{
    Director* director = Director::getInstance();
    auto* caller = host::DirectorCaller::getInstance();
    // The director is shared by the whole process, so frames are counted from where it stands now
    // and not from zero.
    const std::uint32_t before = director->getTotalFrames();
    caller->setAnimationInterval(1.0 / 60);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(caller->pump());
    EXPECT_EQ(director->getTotalFrames(), before + 3);
    caller->stopMainLoop();
    EXPECT_FALSE(caller->pump());
    EXPECT_EQ(director->getTotalFrames(), before + 3);
    host::DirectorCaller::destroy();
    // end() asks for the end and the mainLoop() after it carries out the purge; without that
    // second call the old director would live on into the next test.
    director->end();
    director->mainLoop();
    // No later frame will empty the autorelease pool, so objects still waiting in it are released
    // here.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// A director with a headless EGL view, stepped frame by frame.
class HostViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the view is created, because its surface takes its format from these static
        // attributes: red, green, blue, alpha, depth and stencil bits.
        GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
        director = Director::getInstance();
        glview = GLViewImpl::createWithRect("test", Rect(0, 0, 64, 48));
        ASSERT_NE(glview, nullptr);
        director->setOpenGLView(glview);
        view = glview->getHostView();
    }
    void TearDown() override
    {
        director->end();
        director->mainLoop();
        PoolManager::getInstance()->getCurrentPool()->clear();
        // The attributes outlive the view, so the 8-bit choice of this fixture is replaced before
        // other tests create theirs.
        GLView::setGLContextAttrs({5, 6, 5, 0, 16, 0});
    }

    // Steps frames a few milliseconds apart (captures save on a worker)
    // until done(), or the hang bound passes.
    static void stepUntil(const std::function<bool()>& done)
    {
        // A steady clock is immune to changes of the system time. When the bound passes the loop
        // just returns, and the expectations after the call report the missing result in place of
        // a hang.
        const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
        // done() is asked before the first step, so nothing is drawn when the result is already
        // there.
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            host::DirectorCaller::getInstance()->stepFrames(1, 1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // What a capture's callback reported.
    struct Capture {
        int calls = 0;
        bool saved = false;
        std::string path;
        utils::CaptureCallback callback()
        {
            // The callback writes through this, so the Capture must stay in place until the
            // callback has run; the tests keep it as a local and wait with stepUntil() before
            // leaving its scope.
            return [this](bool ok, const std::string& file) {
                ++calls;
                saved = ok;
                path = file;
            };
        }
    };

    // A test that ends the director itself must assign a new one here, since TearDown() calls
    // through this pointer.
    Director* director = nullptr;
    GLViewImpl* glview = nullptr;
    host::EGLView* view = nullptr;
};

TEST_F(HostViewTest, ViewTakesTheClassWideFormats)
{
    EXPECT_EQ(GLViewImpl::getPixelFormat(), host::EGLView::kColorFormatRGBA8);
    EXPECT_EQ(GLViewImpl::getDepthFormat(), host::EGLView::kDepth24Stencil8);
    EXPECT_FLOAT_EQ(glview->getFrameSize().width, 64);
    EXPECT_FLOAT_EQ(glview->getDesignResolutionSize().height, 48);
    EXPECT_TRUE(glview->isOpenGLReady());
    // GL is asked as well, because the formats above say what was requested and not what the
    // surface received.
    GLint alpha = 0, stencil = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_EQ(alpha, 8);
    EXPECT_EQ(stencil, 8);
}

TEST_F(HostViewTest, SteppedFramesReachTheFrameBuffer)
{
    std::vector<float> deltas;
    int marker = 0;
    // The address of marker serves as the key under which the callback is registered and later
    // unscheduled; its value is not used.
    director->getScheduler()->schedulePerFrame([&deltas](float dt) { deltas.push_back(dt); }, &marker, 0, false);
    director->setClearColor(Color4F(0.2f, 0.4f, 0.6f, 1.0f));
    const std::uint32_t before = director->getTotalFrames();
    host::DirectorCaller::getInstance()->stepFrames(5, 0.25f);
    EXPECT_EQ(director->getTotalFrames(), before + 5);
    ASSERT_EQ(deltas.size(), 5u);
    // The first delta is left out, as it has no stepped frame before it in this test; the four
    // that follow must be exactly the step asked for.
    for (std::size_t i = 1; i < deltas.size(); ++i)
        EXPECT_FLOAT_EQ(deltas[i], 0.25f);

    unsigned char pixel[4] = {};
    // The clear colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153, with one step
    // of slack for rounding.
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 102, 1);
    EXPECT_NEAR(pixel[2], 153, 1);
    EXPECT_EQ(pixel[3], 255);

    // An inactive application skips frames.
    host::DirectorCaller::getInstance()->setAppActive(false);
    host::DirectorCaller::getInstance()->stepFrames(3, 0.25f);
    EXPECT_EQ(director->getTotalFrames(), before + 5);
    host::DirectorCaller::getInstance()->setAppActive(true);
    // The callback refers to a local vector, and TearDown() runs the main loop once more after
    // that vector is gone, so it has to be unscheduled here.
    director->getScheduler()->unscheduleUpdate(&marker);
    host::DirectorCaller::destroy();
}

// A frame that ends the director ends the stepping: the purge destroys the
// caller, and no frame (nor a new director) follows it.
TEST_F(HostViewTest, SteppingStopsWhenAFrameEndsTheDirector)
{
    int frames = 0;
    int marker = 0;
    director->getScheduler()->schedulePerFrame(
        [this, &frames](float) {
            // Five frames are asked for and the second one ends the director, so a count above 2
            // would mean that stepping went on after the purge.
            if (++frames == 2)
                director->end();
        },
        &marker, 0, false);
    host::DirectorCaller::getInstance()->stepFrames(5, 0.25f);
    EXPECT_EQ(frames, 2);
    // hasInstance() is used for the check because getInstance() would create a new director and
    // hide the result.
    EXPECT_FALSE(Director::hasInstance());
    director = Director::getInstance(); // for the tear-down
}

TEST_F(HostViewTest, EveryFrameClearsTheViewsFrameBuffer)
{
    using experimental::FrameBuffer;
    FrameBuffer* fbo = FrameBuffer::getDefaultFrameBuffer(glview);
    ASSERT_NE(fbo, nullptr);
    EXPECT_TRUE(fbo->isDefaultFBO());
    // Clearing the pool drops a reference that merely waited for release, so finding the same
    // pointer afterwards shows that something else owns the frame buffer.
    PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(FrameBuffer::getDefaultFrameBuffer(glview), fbo) << "the director holds it";

    director->setClearColor(Color4F(0.2f, 0.3f, 0.4f, 1.0f));
    // The director hands its clear colour on to this frame buffer. The buffer's own colour
    // therefore has to be set after the director's, or it would be overwritten.
    EXPECT_FLOAT_EQ(fbo->getClearColor().b, 0.4f);
    // Cleared after the renderer: its own colour is what a frame shows.
    fbo->setClearColor(Color4F(0.0f, 1.0f, 0.0f, 1.0f));
    host::DirectorCaller::getInstance()->stepFrames(1, 0.25f);
    unsigned char pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    host::DirectorCaller::destroy();
}

TEST_F(HostViewTest, PurgeDropsTexturesNothingElseHolds)
{
    Image* image = new Image();
    const unsigned char pixels[4] = {1, 2, 3, 4};
    // Four bytes make one pixel of 1 by 1 with 8 bits per channel.
    ASSERT_TRUE(image->initWithRawData(pixels, 4, 1, 1, 8));
    TextureCache* cache = director->getTextureCache();
    ASSERT_NE(cache->addImage(image, "unused"), nullptr);
    Texture2D* held = cache->addImage(image, "held");
    // This second reference, next to the one of the cache, is what tells the two textures apart
    // when the purge looks for those held by the cache alone.
    held->retain();
    image->release();
    PoolManager::getInstance()->getCurrentPool()->clear(); // the frame's references are gone
    director->purgeCachedData();
    EXPECT_EQ(cache->getTextureForKey("unused"), nullptr);
    EXPECT_EQ(cache->getTextureForKey("held"), held);
    // Gives back the reference taken above; the cache keeps its own.
    held->release();
}

TEST_F(HostViewTest, CaptureScreenSavesTheDrawnFrameOnce)
{
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("capture_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    FileUtils::getInstance()->setWritablePath(dir.string() + "/");

    // The frame is red with green top rows, drawn before the capture reads it.
    director->setClearColor(Color4F(1.0f, 0.0f, 0.0f, 1.0f));
    auto* stripe = director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW, [](EventCustom*) {
        glEnable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom, so y from 40 to 47 covers the top 8 of the 48 rows.
        glScissor(0, 40, 64, 8);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // glClear respects the scissor box, so leaving the test enabled would confine the next
        // frame's clear to this stripe.
        glDisable(GL_SCISSOR_TEST);
    });

    Capture shot;
    utils::captureScreen(shot.callback(), "shot.png");
    // This callback raises the same counter, so a final count of 1 shows that the second request
    // was dropped silently, without even a report of failure.
    utils::captureScreen([&](bool, const std::string&) { ++shot.calls; }, "second.png"); // ignored
    stepUntil([&] { return shot.calls > 0; });
    EXPECT_EQ(shot.calls, 1);
    EXPECT_TRUE(shot.saved);
    const std::string& path = shot.path;
    EXPECT_EQ(path, dir.string() + "/shot.png");
    EXPECT_FALSE(fs::exists(dir / "second.png"));

    Image* image = new Image();
    ASSERT_TRUE(image->initWithImageFile(path));
    ASSERT_EQ(image->getWidth(), 64);
    ASSERT_EQ(image->getHeight(), 48);
    // The decoded file may come with or without an alpha channel, and the offset of the last row
    // depends on it.
    const int bpp = image->hasAlpha() ? 4 : 3;
    const unsigned char* top = image->getData();
    // Row 47 is the last one and starts after 47 * 64 pixels, which is byte 12032 with 4 bytes per
    // pixel. It must be red, while a picture saved in GL's bottom-up order would have the green
    // stripe here.
    const unsigned char* bottom = image->getData() + (47 * 64) * bpp;
    EXPECT_EQ(top[1], 255) << "the first row is the top of the screen";
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(bottom[0], 255);
    image->release();

    director->getEventDispatcher()->removeEventListener(stripe);
    host::DirectorCaller::destroy();
    FileUtils::getInstance()->setWritablePath("");
    fs::remove_all(dir);
}

// A frame size a script set past the surface, or to NaN, reads back only
// what the surface holds, or nothing.
TEST_F(HostViewTest, CaptureReadsNoMoreThanTheSurfaceHolds)
{
    const fs::path dir = fs::temp_directory_path() / ("capture_frame_" + std::to_string(getpid()));
    fs::create_directories(dir);
    FileUtils::getInstance()->setWritablePath(dir.string() + "/");
    // Each side is limited separately: 1e9 by 1e9 comes down to the surface's 64 by 48, and 32 by
    // 1e30 keeps its width and becomes 32 by 48. NaN has no usable size, so that capture reports
    // failure, but it still reports.
    const struct {
        float width, height;
        bool saved;
        int savedWidth, savedHeight;
    } cases[] = {{1e9f, 1e9f, true, 64, 48}, {32, 1e30f, true, 32, 48}, {std::nanf(""), 48, false, 0, 0}};
    for (const auto& c : cases) {
        // This changes the size the view reports, not the size of the surface behind it.
        glview->setFrameSize(c.width, c.height);
        Capture frame;
        utils::onCaptureScreen(frame.callback(), "frame.png");
        stepUntil([&] { return frame.calls > 0; });
        // Stops the test if no callback came, since the path read below would be empty.
        ASSERT_EQ(frame.calls, 1) << c.width;
        EXPECT_EQ(frame.saved, c.saved) << c.width;
        if (!c.saved)
            continue;
        Image* image = new Image();
        ASSERT_TRUE(image->initWithImageFile(frame.path));
        EXPECT_EQ(image->getWidth(), c.savedWidth);
        EXPECT_EQ(image->getHeight(), c.savedHeight);
        image->release();
    }
    // Puts the real size back before the fixture runs its closing frame.
    glview->setFrameSize(64, 48);
    host::DirectorCaller::destroy();
    FileUtils::getInstance()->setWritablePath("");
    fs::remove_all(dir);
}

// Capture, then capture again from the callback: each capture is over by the
// time its callback runs, so the next one is accepted, through either entry.
TEST_F(HostViewTest, ACaptureCallbackMayStartTheNextCapture)
{
    const fs::path dir = fs::temp_directory_path() / ("capture_chain_" + std::to_string(getpid()));
    fs::create_directories(dir);
    FileUtils::getInstance()->setWritablePath(dir.string() + "/");
    std::vector<std::string> delivered;
    // Records outcome and path in one string, so a single comparison at the end covers success,
    // file name and order.
    auto note = [&](bool ok, const std::string& file) { delivered.push_back((ok ? "saved " : "refused ") + file); };
    // The nested callbacks refer to note and delivered by reference; both are locals that must
    // outlast the chain, which the wait below sees to.
    utils::captureScreen(
        [&](bool ok, const std::string& file) {
            note(ok, file);
            utils::onCaptureScreen(
                [&](bool ok, const std::string& file) {
                    note(ok, file);
                    utils::captureScreen(note, "third.png");
                },
                "second.png");
        },
        "first.png");
    stepUntil([&] { return delivered.size() >= 3; });
    const std::string prefix = "saved " + dir.string() + "/";
    EXPECT_EQ(delivered, (std::vector<std::string>{prefix + "first.png", prefix + "second.png", prefix + "third.png"}));
    for (const char* name : {"first.png", "second.png", "third.png"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    host::DirectorCaller::destroy();
    FileUtils::getInstance()->setWritablePath("");
    fs::remove_all(dir);
}

// A scene transition disables the event dispatcher; the frame asked for is
// still the one captured, not one after the transition.
TEST_F(HostViewTest, CaptureTakesTheFrameAskedForWhileEventsAreOff)
{
    const fs::path dir = fs::temp_directory_path() / ("capture_off_" + std::to_string(getpid()));
    fs::create_directories(dir);
    FileUtils::getInstance()->setWritablePath(dir.string() + "/");
    director->getEventDispatcher()->setEnabled(false);
    std::vector<std::uint32_t> capturedAt;
    // Records the frame count at the moment of delivery, or 0 for a failed capture, which can
    // never equal the expected number.
    utils::captureScreen(
        [&](bool ok, const std::string&) { capturedAt.push_back(ok ? director->getTotalFrames() : 0); }, "off.png");
    // The request is made between frames, so the very next frame has to serve it.
    const std::uint32_t asked = director->getTotalFrames() + 1;
    host::DirectorCaller::getInstance()->stepFrames(1, 1.0f / 60);
    const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
    // stepUntil() would draw more frames and move the counter on. Running the queued functions
    // alone delivers the worker's result while the count still stands at the captured frame.
    while (capturedAt.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        director->getScheduler()->runQueuedFunctions();
    }
    EXPECT_EQ(capturedAt, std::vector<std::uint32_t>{asked}) << "saved before any later frame was drawn";
    EXPECT_TRUE(fs::exists(dir / "off.png"));
    director->getEventDispatcher()->setEnabled(true);
    host::DirectorCaller::destroy();
    FileUtils::getInstance()->setWritablePath("");
    fs::remove_all(dir);
}

// A capture still waiting for its frame when the director is reset must not
// block the captures asked of the next director.
TEST_F(HostViewTest, CaptureAfterADirectorResetStillRuns)
{
    const fs::path dir = fs::temp_directory_path() / ("capture_reset_" + std::to_string(getpid()));
    fs::create_directories(dir);
    FileUtils::getInstance()->setWritablePath(dir.string() + "/");
    int firstCalls = 0;
    // This request is never given a frame: the director is ended before one is drawn, and its
    // callback must stay silent from then on.
    utils::captureScreen([&](bool, const std::string&) { ++firstCalls; }, "lost.png");
    director->end();
    director->mainLoop(); // purged with the request pending

    director = Director::getInstance();
    FileUtils::getInstance()->setWritablePath(dir.string() + "/"); // the reset made new file utilities
    // The earlier view belonged to the director that was purged, so the new one needs a view
    // before it can draw or capture.
    glview = GLViewImpl::createWithRect("test", Rect(0, 0, 32, 32));
    ASSERT_NE(glview, nullptr);
    director->setOpenGLView(glview);
    int calls = 0;
    // A success adds 1 and a failure adds 100, so a total of 1 means exactly one call, and a
    // successful one.
    utils::captureScreen([&](bool ok, const std::string&) { calls += ok ? 1 : 100; }, "kept.png");
    stepUntil([&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_TRUE(fs::exists(dir / "kept.png"));
    host::DirectorCaller::destroy();
    FileUtils::getInstance()->setWritablePath("");
    fs::remove_all(dir);
}

TEST_F(HostViewTest, ScissorIsSetInPointsAndReadBackInPoints)
{
    // The 64 by 48 frame has the same proportions as the 32 by 24 design, so SHOW_ALL scales by 2
    // and leaves no borders.
    glview->setDesignResolutionSize(32, 24, ResolutionPolicy::SHOW_ALL);
    EXPECT_FLOAT_EQ(glview->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(director->getWinSize().width, 32) << "the window takes the design size";
    // Doubled into pixels: 1, 2, 3 become 2, 4, 6, and 4.9 becomes 9.8, cut to 9.
    glview->setScissorInPoints(1, 2, 3, 4.9f);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 2);
    EXPECT_EQ(box[1], 4);
    EXPECT_EQ(box[2], 6);
    EXPECT_EQ(box[3], 9) << "truncated toward zero";
    // Computed back from the pixel box GL holds, so the height is 9 / 2 = 4.5 and not the 4.9
    // passed in.
    const Rect r = glview->getScissorRect();
    EXPECT_FLOAT_EQ(r.origin.x, 1);
    EXPECT_FLOAT_EQ(r.size.height, 4.5f);
    // Setting the box does not switch the scissor test on, and the answer follows GL's own state
    // even when glEnable is called directly.
    EXPECT_FALSE(glview->isScissorEnabled());
    glEnable(GL_SCISSOR_TEST);
    EXPECT_TRUE(glview->isScissorEnabled());
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(HostViewTest, TouchesAreCappedAtTenPerBatch)
{
    std::vector<std::vector<Touch*>> began;
    auto* listener = EventListenerTouchAllAtOnce::create();
    listener->touchesBegan = [&began](const std::vector<Touch*>& touches, Event*) { began.push_back(touches); };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    std::vector<std::intptr_t> ids;
    std::vector<float> xs, ys;
    for (int i = 0; i < 11; ++i) {
        ids.push_back(500 + i);
        xs.push_back(static_cast<float>(i));
        ys.push_back(2.0f);
    }
    // Eleven touches go in as one batch; the one beyond the tenth is dropped and the others are
    // still delivered together.
    view->touchesBegan(11, ids.data(), xs.data(), ys.data());
    ASSERT_EQ(began.size(), 1u);
    EXPECT_EQ(began[0].size(), 10u);
    EXPECT_EQ(GLView::getAllTouches().size(), 10u);
    // The ids include the touch that was never accepted, which must be passed over. The list of
    // touches is static, so it has to be empty before the next test.
    view->touchesCancelled(11, ids.data(), xs.data(), ys.data());
    EXPECT_TRUE(GLView::getAllTouches().empty());
}

TEST_F(HostViewTest, TouchWhileTheKeyboardIsUpEndsEditing)
{
    std::vector<std::string> events;
    host::EditBoxHost::Delegate d;
    d.editingDidBegin = [&events] { events.push_back("began"); };
    d.editingDidEnd = [&events](const std::string&) { events.push_back("ended"); };
    d.returned = [&events] { events.push_back("return"); };
    host::EditBoxHost box(Rect(0, 0, 40, 12), d);
    box.nativeOpenKeyboard();
    // Opening the box starts editing, but the view learns that the keyboard is up from this
    // notification, and the touch below depends on that.
    view->onKeyboardNotification(host::EGLView::KeyboardEvent::DID_SHOW, Rect(0, 48, 64, 20), Rect(0, 28, 64, 20), 0);
    std::intptr_t id = 77;
    float x = 5, y = 5;
    view->touchesBegan(1, &id, &x, &y);
    EXPECT_FALSE(box.isEditing());
    EXPECT_EQ(events, (std::vector<std::string>{"began", "ended", "return"}));
    view->touchesEnded(1, &id, &x, &y);
}

TEST_F(HostViewTest, WebViewFrameFollowsTheNodeOnScreen)
{
    glview->setDesignResolutionSize(32, 24, ResolutionPolicy::SHOW_ALL); // scale 2
    Node* node = Node::create();
    node->setContentSize(Size(16, 12));
    node->setPosition(8, 6);
    host::WebViewHost web;
    web.draw(*node, 0); // transform unchanged: nothing
    EXPECT_EQ(web.view(), nullptr);
    web.draw(*node, 1);
    ASSERT_NE(web.view(), nullptr);
    // The design is 24 high and the node reaches from 6 to 18, so its top edge lies 6 below the
    // top, or 12 after scaling by 2. The x position is 8 * 2 = 16 and the size 16 by 12 doubles to
    // 32 by 24.
    const Rect& frame = web.view()->frame;
    EXPECT_FLOAT_EQ(frame.origin.x, 16);
    EXPECT_FLOAT_EQ(frame.origin.y, 12) << "y runs downwards in view points";
    EXPECT_FLOAT_EQ(frame.size.width, 32);
    EXPECT_FLOAT_EQ(frame.size.height, 24);
    web.draw(*node, 1);
    EXPECT_EQ(web.view()->frameSetCount, 1) << "the same frame is not set again";
}

TEST_F(HostViewTest, TextInputDropsOrCommitsComposedText)
{
    std::vector<std::string> inserted;
    int deletions = 0;
    // The handler is a pair: one function receives text with its length, the other is told of a
    // deletion.
    view->setTextInputHandler(
        {[&inserted](const char* text, std::size_t length) { inserted.emplace_back(text, length); },
         [&deletions] { ++deletions; }});
    EXPECT_FALSE(view->canBecomeFirstResponder()) << "only on explicit request";
    glview->setIMEKeyboardState(true);
    EXPECT_TRUE(view->isFirstResponder());

    // Marked text is still being composed and has not reached the handler. Inserting "A" discards
    // "ni", while unmarkText() commits "hao", so the handler sees just "A" and "hao".
    view->setMarkedText("ni");
    view->insertText("A");
    view->setMarkedText("hao");
    view->unmarkText();
    view->unmarkText(); // nothing left to commit
    view->deleteBackward();
    EXPECT_EQ(inserted, (std::vector<std::string>{"A", "hao"}));
    EXPECT_EQ(deletions, 1);

    glview->setIMEKeyboardState(false);
    EXPECT_FALSE(view->isFirstResponder());
}

TEST_F(HostViewTest, KeyboardNotificationsReachTheHandlerInDesignPoints)
{
    glview->setDesignResolutionSize(32, 24, ResolutionPolicy::SHOW_ALL); // scale 2
    std::vector<std::pair<host::EGLView::KeyboardEvent, host::EGLView::KeyboardInfo>> seen;
    view->setKeyboardHandler([&seen](host::EGLView::KeyboardEvent e, const host::EGLView::KeyboardInfo& info) {
        seen.push_back({e, info});
    });
    // The keyboard starts right below the 48 high view and slides up by its own height of 20, to
    // 28.
    const Rect begin(0, 48, 64, 20), end(0, 28, 64, 20);
    view->onKeyboardNotification(host::EGLView::KeyboardEvent::WILL_SHOW, begin, end, 0.25);
    view->onKeyboardNotification(host::EGLView::KeyboardEvent::DID_SHOW, begin, end, 0.25);
    ASSERT_EQ(seen.size(), 2u);
    // Divided by the scale of 2 and not flipped: 28 becomes 14, and the width 64 becomes 32.
    EXPECT_FLOAT_EQ(seen[0].second.end.origin.y, 14);
    EXPECT_FLOAT_EQ(seen[0].second.end.size.width, 32);
    EXPECT_FLOAT_EQ(seen[0].second.duration, 0.25f);
    EXPECT_TRUE(view->isKeyboardShown());
    EXPECT_FLOAT_EQ(view->caretRect().size.height, 0);

    // Sends the handler another WILL_SHOW although no new notification came in, because the
    // keyboard is already up.
    view->doAnimationWhenAnotherEditBeClicked();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].first, host::EGLView::KeyboardEvent::WILL_SHOW);

    // Begin and end are swapped, as the keyboard now slides back out of the view.
    view->onKeyboardNotification(host::EGLView::KeyboardEvent::DID_HIDE, end, begin, 0.25);
    EXPECT_FALSE(view->isKeyboardShown());
    EXPECT_FLOAT_EQ(view->caretRect().size.width, 0);
    EXPECT_FLOAT_EQ(view->caretRect().origin.y, 0);
}

} // namespace
