// The OpenAL road heard through the loopback device: instances, limits,
// profiles, states, finish callbacks, seeking, looping and streaming.
#include "engine/audio/AudioEngine.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "engine/platform/host/audio/AudioSession.h"
#include "engine/platform/host/display/DirectorCaller.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/engine/audio/AudioRender.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <thread>

using ge::experimental::AudioEngine;
using ge::experimental::AudioProfile;
using State = AudioEngine::AudioState;

namespace {

int state(int id)
{
    return AudioEngine::getState(id);
}

bool waitForState(int id, State wanted)
{
    return ge::test::pumpUntil([&] { return state(id) == static_cast<int>(wanted); });
}

class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ge::host::AudioOutput::useLoopback(ge::test::kLoopbackRate));
        AudioEngine::setMaxAudioInstance(24);
        tone = dir.file("tone.wav");
        ASSERT_TRUE(ge::test::writeToneWav(tone, 44100, 1, 1.0));
    }
    void TearDown() override
    {
        AudioEngine::end();
        AudioEngine::setClock(nullptr);
        ge::host::AudioOutput::useDefaultDevice();
    }

    // Plays and waits for the start to be reported on the main thread.
    int start(const std::string& path, bool loop = false, float volume = 1.0f)
    {
        const int id = AudioEngine::play2d(path, loop, volume);
        EXPECT_NE(-1, id);
        EXPECT_TRUE(waitForState(id, State::PLAYING));
        return id;
    }

    ge::test::ScratchFolder dir;
    std::string tone;
};

} // namespace

TEST_F(AudioEngineTest, ToneAtHalfGainRendersAtHalfAmplitude)
{
    const int full = start(tone);
    const float fullPeak = ge::test::renderPeak();
    AudioEngine::stop(full);
    ge::test::stepScheduler(0.1);
    const int half = start(tone, false, 0.5f);
    const float halfPeak = ge::test::renderPeak();
    EXPECT_GT(fullPeak, 0.2f);
    EXPECT_NEAR(0.5, halfPeak / fullPeak, 0.02);
    AudioEngine::setVolume(half, 0.0f);
    ge::test::renderLeft(1024);
    EXPECT_EQ(0.0f, ge::test::renderPeak());
}

TEST_F(AudioEngineTest, PauseSilencesAndResumeContinuesWhereItStopped)
{
    const int id = start(tone);
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    AudioEngine::pause(id);
    EXPECT_EQ(static_cast<int>(State::PAUSED), state(id));
    const float at = AudioEngine::getCurrentTime(id);
    ge::test::renderLeft(512);
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    EXPECT_FLOAT_EQ(at, AudioEngine::getCurrentTime(id));
    AudioEngine::resume(id);
    EXPECT_EQ(static_cast<int>(State::PLAYING), state(id));
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    EXPECT_GT(AudioEngine::getCurrentTime(id), at);
}

TEST_F(AudioEngineTest, FinishCallbackRunsOnceOnTheMainThreadWhileTheIdIsKnown)
{
    const std::string shortTone = dir.file("short.wav");
    ASSERT_TRUE(ge::test::writeToneWav(shortTone, 44100, 1, 0.2));
    const int looping = start(shortTone, true);
    const int once = start(shortTone);
    int calls = 0;
    std::thread::id thread;
    std::string path;
    int stateInside = -2;
    AudioEngine::setFinishCallback(once, [&](int id, const std::string& file) {
        ++calls;
        thread = std::this_thread::get_id();
        path = file;
        stateInside = state(id);
    });
    bool loopFinished = false;
    AudioEngine::setFinishCallback(looping, [&](int, const std::string&) { loopFinished = true; });
    ge::test::renderLeft(44100 / 2);
    ASSERT_TRUE(ge::test::pumpUntil([&] { return calls > 0; }));
    ge::test::stepScheduler(0.2);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(std::this_thread::get_id(), thread);
    EXPECT_EQ(shortTone, path);
    EXPECT_EQ(static_cast<int>(State::PLAYING), stateInside);
    EXPECT_EQ(-1, state(once));
    // The looping one plays on past its end.
    EXPECT_FALSE(loopFinished);
    EXPECT_EQ(static_cast<int>(State::PLAYING), state(looping));
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
}

TEST_F(AudioEngineTest, StateTurnsPlayingOnlyAfterASchedulerTick)
{
    bool loaded = false;
    AudioEngine::preload(tone, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(ge::test::pumpUntil([&] { return loaded; }));
    // The cache is ready: the source starts inside play2d, but the state
    // waits for the main thread's queue.
    const int id = AudioEngine::play2d(tone);
    EXPECT_EQ(static_cast<int>(State::INITIALIZING), state(id));
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    EXPECT_EQ(static_cast<int>(State::INITIALIZING), state(id));
    AudioEngine::pause(id); // ignored while initialising
    EXPECT_EQ(-1.0f, AudioEngine::getDuration(id));
    ge::Director::getInstance()->getScheduler()->update(0.01f);
    EXPECT_EQ(static_cast<int>(State::PLAYING), state(id));
    EXPECT_NEAR(1.0f, AudioEngine::getDuration(id), 1e-4);
    EXPECT_EQ(-1, state(12345));
}

TEST_F(AudioEngineTest, SeekingMovesThePlayPosition)
{
    // Half a second of silence, then the tone.
    auto samples = ge::test::toneSamples(44100, 1, 44100, 1000, 0.5);
    std::fill(samples.begin(), samples.begin() + 22050, 0);
    const std::string path = dir.file("late.wav");
    ASSERT_TRUE(ge::test::writeWav(path, 44100, 1, samples));
    const int id = start(path);
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 0.6f));
    EXPECT_NEAR(0.6f, AudioEngine::getCurrentTime(id), 0.01);
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    EXPECT_FALSE(AudioEngine::setCurrentTime(9999, 0.1f));
}

TEST_F(AudioEngineTest, InstanceLimitRefusesTheTwentyFifthStart)
{
    EXPECT_FALSE(AudioEngine::setMaxAudioInstance(0));
    EXPECT_FALSE(AudioEngine::setMaxAudioInstance(25));
    EXPECT_EQ(24, AudioEngine::getMaxAudioInstance());
    EXPECT_TRUE(AudioEngine::setMaxAudioInstance(1));
    EXPECT_TRUE(AudioEngine::setMaxAudioInstance(24));
    for (int i = 0; i < 24; ++i)
        ASSERT_NE(-1, AudioEngine::play2d(tone)) << i; // still loading: they count
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, AudioEngine::play2d(tone));
    EXPECT_EQ("Fail to play " + tone + " cause by limited max instance of AudioEngine\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(-1, AudioEngine::play2d(dir.file("missing.wav")));
}

TEST_F(AudioEngineTest, ProfilesLimitInstancesAndStartsOfTheirGroup)
{
    double now = 1000.0;
    AudioEngine::setClock([&] { return now; });
    AudioProfile limited;
    limited.name = "ui";
    limited.maxInstances = 2;
    const int a = AudioEngine::play2d(tone, false, 1.0f, &limited);
    const int b = AudioEngine::play2d(tone, false, 1.0f, &limited);
    ASSERT_NE(-1, a);
    ASSERT_NE(-1, b);
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, AudioEngine::play2d(tone, false, 1.0f, &limited));
    EXPECT_EQ("Fail to play " + tone + " cause by limited max instance of AudioProfile\n",
              testing::internal::GetCapturedStdout());
    AudioEngine::stop(a);
    EXPECT_NE(-1, AudioEngine::play2d(tone, false, 1.0f, &limited));
    ASSERT_NE(nullptr, AudioEngine::getProfile(b));
    EXPECT_EQ("ui", AudioEngine::getProfile(b)->name);
    EXPECT_EQ(AudioEngine::getProfile("ui"), AudioEngine::getProfile(b));

    // Same name, other limits: the latest call's limits hold for the group.
    AudioProfile delayed;
    delayed.name = "ui";
    delayed.minDelay = 0.5;
    now += 1.0;
    EXPECT_NE(-1, AudioEngine::play2d(tone, false, 1.0f, &delayed)); // no more count limit
    EXPECT_EQ(0u, AudioEngine::getProfile("ui")->maxInstances);
    now += 0.3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, AudioEngine::play2d(tone, false, 1.0f, &delayed));
    EXPECT_EQ("Fail to play " + tone + " cause by limited minimum delay\n", testing::internal::GetCapturedStdout());
    now += 0.3;
    EXPECT_NE(-1, AudioEngine::play2d(tone, false, 1.0f, &delayed));

    // The first start of a group is never refused for its delay.
    AudioProfile fresh;
    fresh.name = "fresh";
    fresh.minDelay = 100.0;
    EXPECT_NE(-1, AudioEngine::play2d(tone, false, 1.0f, &fresh));
    EXPECT_EQ(nullptr, AudioEngine::getProfile("absent"));
    ASSERT_NE(nullptr, AudioEngine::getDefaultProfile());
    EXPECT_EQ(nullptr, AudioEngine::getProfile(""));
}

// A group's starts belong to the engine that made them: the first start on a
// new engine is not refused for the delay after a start on the ended one.
TEST_F(AudioEngineTest, EndForgetsTheStartsOfEveryGroup)
{
    double now = 1000.0;
    AudioEngine::setClock([&] { return now; });
    AudioProfile delayed;
    delayed.name = "ui";
    delayed.minDelay = 0.5;
    ASSERT_NE(-1, AudioEngine::play2d(tone, false, 1.0f, &delayed));
    const AudioProfile* before = AudioEngine::getProfile("ui");
    AudioEngine::end();
    now += 0.1;
    EXPECT_NE(-1, AudioEngine::play2d(tone, false, 1.0f, &delayed));
    EXPECT_EQ(before, AudioEngine::getProfile("ui")) << "a profile handed out stays valid";
    now += 0.1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, AudioEngine::play2d(tone, false, 1.0f, &delayed)) << "the new engine's starts count";
    EXPECT_EQ("Fail to play " + tone + " cause by limited minimum delay\n", testing::internal::GetCapturedStdout());
}

TEST_F(AudioEngineTest, VolumesAreClamped)
{
    const struct {
        float given;
        float stored;
    } cases[] = {{-3.0f, 0.0f}, {7.0f, 1.0f}, {0.25f, 0.25f}, {NAN, 1.0f}};
    for (const auto& c : cases) {
        const int id = AudioEngine::play2d(tone, false, c.given);
        EXPECT_EQ(c.stored, AudioEngine::getVolume(id)) << c.given;
        AudioEngine::setVolume(id, 0.5f);
        AudioEngine::setVolume(id, c.given);
        EXPECT_EQ(c.stored, AudioEngine::getVolume(id)) << c.given;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(0.0f, AudioEngine::getVolume(777));
    EXPECT_FALSE(AudioEngine::isLoop(777));
    EXPECT_EQ("AudioEngine::getVolume-->The audio instance 777 is non-existent\n"
              "AudioEngine::isLoop-->The audio instance 777 is non-existent\n",
              testing::internal::GetCapturedStdout());
}

TEST_F(AudioEngineTest, PreloadReportsOnTheMainThread)
{
    bool called = false;
    bool result = true;
    AudioEngine::preload(dir.file("missing.wav"), [&](bool ok) {
        called = true;
        result = ok;
    });
    EXPECT_TRUE(called); // at once for a missing file
    EXPECT_FALSE(result);

    const std::string three = dir.file("three.wav");
    ASSERT_TRUE(ge::test::writeWav(three, 44100, 3, ge::test::toneSamples(44100, 3, 4410, 1000, 0.5)));
    called = false;
    result = true;
    testing::internal::CaptureStdout();
    AudioEngine::preload(three, [&](bool ok) {
        called = true;
        result = ok;
    });
    ASSERT_TRUE(ge::test::pumpUntil([&] { return called; }));
    EXPECT_FALSE(result);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "E/AudioCache (192): void ge::experimental::AudioCache::readDataTask(unsigned "
                                     "int): Unsupported Format, channel count is greater than stereo\n"));
    // A player waiting for that cache is dropped without a finish callback.
    const int id = AudioEngine::play2d(three);
    bool finished = false;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { finished = true; });
    ASSERT_TRUE(ge::test::pumpUntil([&] { return state(id) == -1; }));
    EXPECT_FALSE(finished);
}

// The decode runs after preload returns, so a limit's cut cannot raise: it
// reaches the callback as false, with the limit's line naming the file.
TEST_F(AudioEngineTest, ALimitsCutReachesThePreloadCallback)
{
    const std::string loud = dir.file("loud.wav");
    // Two seconds of stereo: 345 KB of samples.
    ASSERT_TRUE(ge::test::writeToneWav(loud, 44100, 2, 2.0));
    const ge::LoadBudget::Limits saved = ge::LoadBudget::defaults();
    const auto preload = [&] {
        bool called = false;
        bool result = false;
        AudioEngine::preload(loud, [&](bool ok) {
            called = true;
            result = ok;
        });
        EXPECT_TRUE(ge::test::pumpUntil([&] { return called; }));
        return result;
    };
    ge::LoadBudget::Limits small = saved;
    small.bytes = 256 << 10;
    small.bytesPerFileByte = 0;
    ge::LoadBudget::setDefaults(small);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(preload());
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find(loud + ": the load passes its limit of 0.25 MB"));
    ge::LoadBudget::setDefaults(saved);
    // The failed cache is kept until uncached; then the same file loads whole.
    AudioEngine::uncache(loud);
    EXPECT_TRUE(preload());
}

TEST_F(AudioEngineTest, UncacheStopsEveryInstanceOfThePath)
{
    AudioProfile group;
    group.name = "g";
    const int a = start(tone, true);
    const int b = AudioEngine::play2d(tone, true, 1.0f, &group);
    ASSERT_TRUE(waitForState(b, State::PLAYING));
    AudioEngine::uncache(tone);
    EXPECT_EQ(-1, state(a));
    EXPECT_EQ(-1, state(b));
    EXPECT_TRUE(AudioEngine::getProfile("g") != nullptr);
    ge::test::stepScheduler(0.1);
    ge::test::renderLeft(1024);
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    // And the sources are free again: 24 more fit.
    for (int i = 0; i < 24; ++i)
        ASSERT_NE(-1, AudioEngine::play2d(tone)) << i;
}

TEST_F(AudioEngineTest, MusicMixesWithEffects)
{
    const std::string low = dir.file("low.wav");
    ASSERT_TRUE(ge::test::writeToneWav(low, 44100, 2, 1.0, 250.0, 0.2));
    start(low, true);
    const float alone = ge::test::renderPeak();
    start(tone);
    const float both = ge::test::renderPeak();
    EXPECT_GT(both, alone + 0.1f);
}

namespace {

// Renders one refill chunk (0.1 s) at a time, waiting after each for the
// refill thread to take the played buffer back (it moves the stream time);
// returns the quietest chunk's peak.
float renderStream(int id, int chunks, float* lowestTime = nullptr)
{
    float quietest = 1.0f;
    for (int i = 1; i <= chunks; ++i) {
        const float before = AudioEngine::getCurrentTime(id);
        // A little more than a chunk, so that a resampled chunk is surely used up.
        quietest = std::min(quietest, ge::test::peak(ge::test::renderLeft(4410 + 32)));
        EXPECT_TRUE(ge::test::pumpUntil([&] {
            return AudioEngine::getCurrentTime(id) != before || AudioEngine::getState(id) == -1;
        })) << "chunk "
            << i;
        if (lowestTime)
            *lowestTime = std::min(*lowestTime, AudioEngine::getCurrentTime(id));
    }
    return quietest;
}

} // namespace

TEST_F(AudioEngineTest, StreamedSoundIsRefilledWithoutGaps)
{
    const std::string path = dir.file("long.wav");
    ASSERT_TRUE(ge::test::writeToneWav(path, 44100, 2, 6.5, 1000, 0.5));
    const int id = start(path);
    EXPECT_GT(renderStream(id, 15), 0.2f);
    EXPECT_NEAR(1.5f, AudioEngine::getCurrentTime(id), 0.11f);
    EXPECT_NEAR(6.5f, AudioEngine::getDuration(id), 1e-3);
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 6.5f)); // not below the duration
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, -1.0f));

    // Near the end: the stream runs out, then the sound finishes.
    int finished = 0;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++finished; });
    ASSERT_TRUE(AudioEngine::setCurrentTime(id, 6.0f));
    for (int i = 0; i < 40 && finished == 0; ++i) {
        ge::test::renderLeft(4410);
        ge::test::pumpUntil([&] { return finished > 0; }, 0.1);
    }
    EXPECT_EQ(1, finished);
    EXPECT_EQ(-1, state(id));
}

TEST_F(AudioEngineTest, LoopingStreamWrapsToTheStart)
{
    // 2.8 s at 96 kHz is past the streaming limit.
    const std::string path = dir.file("long.wav");
    ASSERT_TRUE(ge::test::writeToneWav(path, 96000, 2, 2.8, 1000, 0.5));
    const int id = start(path, true);
    float lowest = 10.0f;
    EXPECT_GT(renderStream(id, 20, &lowest), 0.2f);
    EXPECT_GE(lowest, 0.1f);
    lowest = 10.0f;
    EXPECT_GT(renderStream(id, 15, &lowest), 0.2f); // across the end of the file
    EXPECT_EQ(0.0f, lowest);
    EXPECT_EQ(static_cast<int>(State::PLAYING), state(id));
}

// A stall longer than the three queued chunks (0.3 s) lets the source run
// dry and stop; the sound is not over: it resumes once refilled, and no
// finish callback runs.
TEST_F(AudioEngineTest, StreamResumesAfterRunningDry)
{
    const std::string path = dir.file("long.wav");
    ASSERT_TRUE(ge::test::writeToneWav(path, 44100, 2, 6.5, 1000, 0.5));
    for (bool loop : {true, false}) {
        const int id = start(path, loop);
        renderStream(id, 2);
        bool finished = false;
        AudioEngine::setFinishCallback(id, [&](int, const std::string&) { finished = true; });
        ge::test::renderLeft(44100 / 2); // more than is queued: the source stops
        ge::test::stepScheduler(0.3);
        EXPECT_FALSE(finished) << loop;
        EXPECT_EQ(static_cast<int>(State::PLAYING), state(id)) << loop;
        // A stopped source renders silence and stays where it is, until the
        // refill thread starts it again.
        EXPECT_TRUE(ge::test::pumpUntil([] { return ge::test::peak(ge::test::renderLeft(441)) > 0.0f; })) << loop;
        EXPECT_GT(renderStream(id, 3), 0.2f) << loop;
        AudioEngine::stop(id);
    }
}

// The loading threads start and read players while the main thread drops
// their caches or the whole back end (run under the thread checker).
TEST_F(AudioEngineTest, UncacheAndEndWhileLoadsStartTheirPlayers)
{
    const std::string path = dir.file("clip.wav");
    ASSERT_TRUE(ge::test::writeToneWav(path, 44100, 2, 0.5));
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 4; ++i)
            AudioEngine::play2d(path);
        if (round % 2 == 0)
            AudioEngine::uncache(path);
        else if (round % 4 == 1)
            AudioEngine::uncacheAll();
        else
            AudioEngine::end();
    }
    ge::test::stepScheduler(0.1);
    EXPECT_NE(-1, AudioEngine::play2d(path));
}

TEST_F(AudioEngineTest, UncacheAndEndWhileStreamingJoinTheRefillThread)
{
    const std::string path = dir.file("long.wav");
    ASSERT_TRUE(ge::test::writeToneWav(path, 44100, 2, 6.5, 1000, 0.5));
    const int a = start(path, true);
    renderStream(a, 3);
    AudioEngine::uncache(path);
    EXPECT_EQ(-1, state(a));
    const int b = start(path, true);
    renderStream(b, 3);
    AudioEngine::end(); // players, refill threads and caches go together
    EXPECT_EQ(-1, state(b));
}

TEST_F(AudioEngineTest, StopBeforeTheCacheIsReadyDropsThePlayerSilently)
{
    const std::string path = dir.file("long.ogg");
    ASSERT_TRUE(ge::test::writeEncoded(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                                       ge::test::toneSamples(44100, 2, 260000, 300, 0.5)));
    bool finished = false;
    const int id = AudioEngine::play2d(path);
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { finished = true; });
    AudioEngine::stop(id);
    EXPECT_EQ(-1, state(id));
    bool loaded = false;
    AudioEngine::preload(path, [&](bool) { loaded = true; });
    ASSERT_TRUE(ge::test::pumpUntil([&] { return loaded; }));
    ge::test::stepScheduler(0.1);
    EXPECT_FALSE(finished);
    EXPECT_EQ(0.0f, ge::test::renderPeak());
}

TEST_F(AudioEngineTest, EndDropsQueuedLoadsWithoutWaitingForThem)
{
    for (int i = 0; i < 40; ++i) {
        const std::string path = dir.file("f" + std::to_string(i) + ".wav");
        ASSERT_TRUE(ge::test::writeToneWav(path, 44100, 1, 0.5));
        AudioEngine::preload(path);
    }
    AudioEngine::end();
    const int id = start(tone); // a fresh back end, ids from 0 again
    EXPECT_EQ(0, id);
}

TEST_F(AudioEngineTest, FinishCallbackMayEndTheEngineOrPlayAgain)
{
    const std::string shortTone = dir.file("short.wav");
    ASSERT_TRUE(ge::test::writeToneWav(shortTone, 44100, 1, 0.1));
    const int first = start(shortTone);
    const int second = start(shortTone);
    int again = -1;
    int calls = 0;
    auto finish = [&](int, const std::string& path) {
        ++calls;
        AudioEngine::end();
        again = AudioEngine::play2d(path);
    };
    AudioEngine::setFinishCallback(first, finish);
    AudioEngine::setFinishCallback(second, finish);
    ge::test::renderLeft(44100 / 4);
    ASSERT_TRUE(ge::test::pumpUntil([&] { return again != -1; }));
    ge::test::stepScheduler(0.1);
    EXPECT_EQ(1, calls); // the engine that held the second one is gone
    EXPECT_EQ(0, again);
    EXPECT_TRUE(waitForState(again, State::PLAYING));
}

TEST_F(AudioEngineTest, StartReportOfAnEndedEngineDoesNotReachTheNextOne)
{
    bool loaded = false;
    AudioEngine::preload(tone, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(ge::test::pumpUntil([&] { return loaded; }));
    EXPECT_EQ(0, AudioEngine::play2d(tone)); // its start report waits in the main-thread queue
    AudioEngine::end();
    const std::string junk = dir.file("junk.wav");
    ASSERT_TRUE(ge::test::writeBytes(junk, std::vector<unsigned char>(64, 'x')));
    const int id = AudioEngine::play2d(junk); // never starts
    ASSERT_EQ(0, id);
    for (int i = 0; i < 20; ++i) {
        ge::Director::getInstance()->getScheduler()->update(0.01f);
        ASSERT_NE(static_cast<int>(State::PLAYING), state(id));
    }
}

TEST_F(AudioEngineTest, InterruptionEndingInTheBackgroundRestoresOnlyOnReturn)
{
    const int id = start(tone, true);
    auto& session = ge::host::AudioSession::shared();
    auto* caller = ge::host::DirectorCaller::getInstance();
    session.beginInterruption();
    EXPECT_FALSE(ge::host::AudioOutput::hasCurrentContext());
    caller->setAppActive(false);
    session.endInterruption();
    EXPECT_FALSE(ge::host::AudioOutput::hasCurrentContext());
    caller->setAppActive(true);
    session.postDidBecomeActive();
    EXPECT_TRUE(ge::host::AudioOutput::hasCurrentContext());
    EXPECT_EQ(std::string(ge::host::AudioSession::kCategoryAmbient), session.category());
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    EXPECT_EQ(static_cast<int>(State::PLAYING), state(id));

    // While active, the end of an interruption restores the context at once.
    session.beginInterruption();
    session.endInterruption();
    EXPECT_TRUE(ge::host::AudioOutput::hasCurrentContext());
}

TEST_F(AudioEngineTest, StopsAndUpdatesWhileALoadStartsItsPlayers)
{
    // The loading thread starts the waiting players (cache, players, player
    // locks in that order) while the main thread stops and drops them.
    const std::string path = dir.file("clip.ogg");
    ASSERT_TRUE(ge::test::writeEncoded(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                                       ge::test::toneSamples(44100, 2, 100000, 300, 0.5)));
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    for (int round = 0; round < 5; ++round) {
        AudioEngine::uncache(path);
        std::vector<int> ids;
        for (int i = 0; i < 6; ++i)
            ids.push_back(AudioEngine::play2d(path));
        for (int i = 0; i < 6; i += 2) {
            AudioEngine::stop(ids[static_cast<std::size_t>(i)]);
            scheduler->update(0.05f);
        }
        ASSERT_TRUE(ge::test::pumpUntil([&] {
            for (int i = 1; i < 6; i += 2)
                if (state(ids[static_cast<std::size_t>(i)]) != static_cast<int>(State::PLAYING))
                    return false;
            return true;
        }));
        for (int i = 0; i < 6; i += 2)
            EXPECT_EQ(-1, state(ids[static_cast<std::size_t>(i)]));
        AudioEngine::stopAll();
    }
}
