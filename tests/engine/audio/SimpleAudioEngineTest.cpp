// The simple audio engine heard through the loopback device: effects on the
// sound engine's rotating sources, music on the audio manager's channel, the
// buffer ids, mute, volumes, interruptions and the application lifecycle.
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioLifecycle.h"
#include "engine/audio/SAAudioManager.h"
#include "engine/audio/SABufferManager.h"
#include "engine/audio/SAPropertyModifier.h"
#include "engine/audio/SASoundEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/UserDefault.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "engine/platform/host/audio/AudioSession.h"
#include "engine/platform/host/audio/MusicPlayerHost.h"
#include "engine/platform/host/device/NotificationCenter.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/engine/audio/AudioRender.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <cmath>
#include <vector>

using Facade = simpleaudio::SimpleAudioEngine;
using ge::experimental::AudioEngine;

namespace {

// Each test plays real files through the engines and then pulls the mix out of the loopback
// device, so what it checks is what would be heard. SetUp selects the loopback and writes one
// effect and one music file; the test body creates the engines by its first call to them, and
// TearDown ends both so that ids, volumes and the source rotation start afresh. A test that calls
// Facade::end() itself gets a new engine from the next engine() call.
class SimpleAudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This comes before the test body can create an engine, so the device the engine opens is
        // the loopback.
        ASSERT_TRUE(ge::host::AudioOutput::useLoopback(ge::test::kLoopbackRate));
        // The session is shared by the whole process, and one test below leaves this flag set to
        // true.
        ge::host::AudioSession::shared().setOtherAudioPlaying(false);
        tone = dir.file("tone.wav");
        // One second of mono at the default 1000 Hz and amplitude 0.5. Tests loop it when their
        // renders together could outlast it.
        ASSERT_TRUE(ge::test::writeToneWav(tone, 44100, 1, 1.0));
        music = dir.file("music.wav");
        // The music is kept at amplitude 0.2, below the effect's 0.5: a mix peak above 0.2
        // therefore shows that an effect is sounding, while music checks use 0.1.
        ASSERT_TRUE(ge::test::writeToneWav(music, 44100, 2, 2.0, 250.0, 0.2));
    }
    void TearDown() override
    {
        // Both engines go before the device is handed back, since the device stays open until each
        // of them has ended.
        Facade::end();
        AudioEngine::end();
        ge::host::AudioOutput::useDefaultDevice();
    }

    // Asks for the instance on each call and keeps no pointer, so it still works after
    // Facade::end().
    Facade* engine() { return Facade::getInstance(); }
    // This is the global ::SimpleAudioEngine, a different class from the Facade above. The pointer
    // must not be used past Facade::end().
    SASoundEngine* soundEngine() { return ::SimpleAudioEngine::sharedEngine()->soundEngine(); }

    ge::test::ScratchFolder dir;
    std::string tone;
    std::string music;
};

} // namespace

// A volume runs from 0 to 1: one outside is brought to the nearer end, and
// the log says so once for each end of each volume, however often it comes
// (a slider mapped to 0-100 every frame).
TEST_F(SimpleAudioEngineTest, VolumesAreClampedOnTheWayInAndSaidOnce)
{
    // These reads also create the engine, so anything it logs on starting comes before the capture
    // below.
    EXPECT_EQ(1.0f, engine()->getBackgroundMusicVolume());
    EXPECT_EQ(1.0f, engine()->getEffectsVolume());
    // One call of a setter: which volume it goes to, the value given, the value the getter must
    // then return, and the log line expected.
    struct Case {
        bool music;
        float given;
        float stored;
        const char* line; // when the value is outside
    };
    // Not-a-number is stored as 0 but has a line of its own, so the effects volume yields three
    // lines and the music volume two, five in all. The values already in range yield none.
    const Case cases[] = {
        {false, 80.0f, 1.0f, "SimpleAudioEngine:setEffectsVolume(80): it takes a number from 0 to 1; 1 is used"},
        {false, -3.0f, 0.0f, "SimpleAudioEngine:setEffectsVolume(-3): it takes a number from 0 to 1; 0 is used"},
        {false, NAN, 0.0f, "SimpleAudioEngine:setEffectsVolume(nan): it takes a number from 0 to 1; 0 is used"},
        {false, 0.4f, 0.4f, nullptr},
        {true, 2.0f, 1.0f, "SimpleAudioEngine:setBackgroundMusicVolume(2): it takes a number from 0 to 1; 1 is used"},
        {true, -1.0f, 0.0f, "SimpleAudioEngine:setBackgroundMusicVolume(-1): it takes a number from 0 to 1; 0 is used"},
        {true, 1.0f, 1.0f, nullptr},
    };
    LogCapture log;
    std::vector<std::string> said;
    // The second and third rounds give the same seven values again and must add nothing to the
    // log.
    for (int round = 0; round < 3; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.given);
            if (c.music) {
                engine()->setBackgroundMusicVolume(c.given);
                EXPECT_FLOAT_EQ(c.stored, engine()->getBackgroundMusicVolume());
            } else {
                engine()->setEffectsVolume(c.given);
                EXPECT_FLOAT_EQ(c.stored, engine()->getEffectsVolume());
            }
            // Only the first round adds to the expected lines; the final comparison then checks
            // their text, order and number together.
            if (round == 0 && c.line)
                said.push_back(c.line);
        }
    EXPECT_EQ(log.lines(), said);
}

TEST_F(SimpleAudioEngineTest, EffectsPlayAtTheirGainAndMuteRendersZeros)
{
    // The value is written out as a number so that the test pins exactly what a caller receives
    // for a missing file.
    EXPECT_EQ(267312043u, engine()->playEffect(dir.file("missing.wav").c_str()));
    const unsigned int full = engine()->playEffect(tone.c_str(), true);
    // renderPeak takes 4410 frames and skips 2400; the 2010 left hold about 45 periods of the 1000
    // Hz tone, so the crest is reached.
    const float fullPeak = ge::test::renderPeak();
    // Stopped before the second play, or the two tones would add up in the next peak.
    engine()->stopEffect(full);
    // The last argument is the gain. The result is compared as a ratio to the full peak, which
    // leaves out whatever level the mixer gives a mono sound.
    const unsigned int half = engine()->playEffect(tone.c_str(), true, 1.0f, 0.0f, 0.5f);
    EXPECT_NE(full, half);
    const float halfPeak = ge::test::renderPeak();
    EXPECT_GT(fullPeak, 0.2f);
    EXPECT_NEAR(0.5, halfPeak / fullPeak, 0.02);

    ::SimpleAudioEngine::sharedEngine()->setMute(true);
    // Frames rendered and thrown away, so the fade down to silence is over before the peak is
    // compared with exactly zero.
    ge::test::renderLeft(1024);
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    ::SimpleAudioEngine::sharedEngine()->setMute(false);
    // Unmuting must bring back the half gain the effect was played with, not full gain.
    EXPECT_NEAR(halfPeak, ge::test::renderPeak(), 0.01);
}

TEST_F(SimpleAudioEngineTest, EffectsPauseResumeAndStop)
{
    // Looped, so that a silent render can only come from a pause or a stop and not from the tone
    // running out.
    const unsigned int id = engine()->playEffect(tone.c_str(), true);
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    engine()->pauseEffect(id);
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    engine()->resumeEffect(id);
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    engine()->pauseAllEffects();
    // Pausing all must reach a source that was paused and resumed on its own before.
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    engine()->resumeAllEffects();
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    engine()->stopEffect(id);
    engine()->resumeEffect(id); // a stopped source stays stopped
    // Resuming everything must not revive the stopped source either.
    engine()->resumeAllEffects();
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    engine()->stopEffect(kSAPlayRefused); // not a source: nothing happens
}

TEST_F(SimpleAudioEngineTest, SourcesAreTakenInRotationAndTheThirtyThirdCutsTheFirst)
{
    std::vector<unsigned int> ids;
    // There are 32 sources, and looped plays do not free theirs, so the 33rd has to take one that
    // is still playing.
    for (int i = 0; i < 33; ++i)
        ids.push_back(engine()->playEffect(tone.c_str(), true));
    std::set<unsigned int> sources;
    for (int i = 0; i < 32; ++i) {
        // The low 16 bits of a play id are the source's name. The rest tells apart successive
        // plays on the same source.
        sources.insert(ids[static_cast<std::size_t>(i)] & 0xFFFF);
        // Plays take the sources in table order, the first play on source 0 and the 32nd on source
        // 31.
        EXPECT_EQ(soundEngine()->sourceName(i), ids[static_cast<std::size_t>(i)] & 0xFFFF);
    }
    EXPECT_EQ(32u, sources.size());
    // The 33rd takes the first source; the first id no longer reaches it.
    EXPECT_EQ(ids[0] & 0xFFFF, ids[32] & 0xFFFF);
    EXPECT_NE(ids[0], ids[32]);
    // Stopping everything does not rewind the rotation: after 33 plays the next one lands on the
    // second source, although all are free.
    engine()->stopAllEffects();
    const unsigned int now = engine()->playEffect(tone.c_str(), true); // on the second source
    EXPECT_EQ(ids[1] & 0xFFFF, now & 0xFFFF);
    // ids[1] names the same source as the new play but belongs to an earlier one, so stopping or
    // pausing by it must leave the new tone sounding.
    engine()->stopEffect(ids[1]);
    engine()->pauseEffect(ids[1]);
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    engine()->stopEffect(now);
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    // 32 looped plays fill the group wherever the rotation stands, so no source becomes free by
    // itself.
    for (int i = 0; i < 32; ++i)
        engine()->playEffect(tone.c_str(), true);

    // A protected group whose sources all play refuses.
    soundEngine()->setSourceGroupNonInterruptible(0, true);
    // Without the protection this play would cut a looping source. This refusal has its own value,
    // different from the one for a missing file above.
    EXPECT_EQ(267313068u, engine()->playEffect(tone.c_str()));
    soundEngine()->setSourceGroupNonInterruptible(0, false);
    // The flag named "enabled" blocks the group when true.
    soundEngine()->setSourceGroupEnabled(0, true);
    EXPECT_TRUE(soundEngine()->sourceGroupEnabled(0));
    // A blocked group is refused with kSAPlayRefused, not with the value a full protected group
    // gives.
    EXPECT_EQ(kSAPlayRefused, engine()->playEffect(tone.c_str()));
    // Setting the flag also silences the 32 loops that were already running.
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    soundEngine()->setSourceGroupEnabled(0, false);
    EXPECT_NE(kSAPlayRefused, engine()->playEffect(tone.c_str()));
}

TEST_F(SimpleAudioEngineTest, ATakenSourceLeavesTheRotationUntilItIsGone)
{
    // The caller holds this source through a shared pointer. While it does, effects must not be
    // played on it.
    auto source = ::SimpleAudioEngine::sharedEngine()->soundSourceForFile(tone);
    ASSERT_TRUE(source);
    // 40 plays are more than the 32 sources, so the rotation passes the place of the taken one at
    // least once and has to skip it.
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(source->sourceId(), engine()->playEffect(tone.c_str()) & 0xFFFF);
    EXPECT_NEAR(1.0f, source->durationInSeconds(), 1e-3);
    source->setGain(0.5f);
    EXPECT_FLOAT_EQ(0.5f, source->gain());
    source->setMute(true);
    // The gain read back is the one that was set, even while the mute makes the source silent.
    EXPECT_FLOAT_EQ(0.5f, source->gain());
    source->setMute(false);
    EXPECT_FLOAT_EQ(0.5f, source->gain());
    // Noted before the pointer is let go, since the source object cannot be asked afterwards.
    const unsigned int name = source->sourceId();
    source.reset();
    bool seen = false;
    // One full turn of the rotation must meet the returned source. Once it is seen, the short
    // circuit makes no further plays.
    for (int i = 0; i < 32; ++i)
        seen = seen || (engine()->playEffect(tone.c_str()) & 0xFFFF) == name;
    EXPECT_TRUE(seen);
}

TEST_F(SimpleAudioEngineTest, BufferIdsAreReusedLastFreedFirst)
{
    // A manager of the test's own, so its ids start from 0 whatever the engine's own manager has
    // loaded.
    SABufferManager manager(soundEngine());
    EXPECT_EQ(-1, manager.bufferForFile(dir.file("missing.wav"), true)); // parks id 0
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(dir.file("f" + std::to_string(i) + ".wav"));
        ASSERT_TRUE(ge::test::writeToneWav(files.back(), 22050, 1, 0.1));
    }
    // With false the manager only looks up what is loaded. It gives -1 for a new file and leaves
    // the parked id 0 for the next line to take.
    EXPECT_EQ(-1, manager.bufferForFile(files[0], false));
    EXPECT_EQ(0, manager.bufferForFile(files[0], true));
    EXPECT_EQ(1, manager.bufferForFile(files[1], true));
    EXPECT_EQ(2, manager.bufferForFile(files[2], true));
    // A file that is already loaded keeps its id: no new one is used up.
    EXPECT_EQ(1, manager.bufferForFile(files[1], true));
    manager.releaseBufferForFile(files[1]);
    // The id just released goes out again before a new one is made: files[3] gets 1, not 3.
    EXPECT_EQ(1, manager.bufferForFile(files[3], true));
}

TEST_F(SimpleAudioEngineTest, SoundEngineBuffers)
{
    SASoundEngine* se = soundEngine();
    // The table starts with ids 0 to 63.
    EXPECT_EQ(64, se->bufferTotal());
    const std::vector<std::int16_t> second(44100 * 2, 0); // 176,400 bytes of 16-bit stereo
    // Id 64 is the first one past the table, which grows by 16 to hold ids up to 79.
    ASSERT_TRUE(se->loadBufferFromData(64, second.data(), 0x1103, 176400, 44100));
    EXPECT_EQ(80, se->bufferTotal());
    // 176,400 bytes divided by 44,100 frames of 4 bytes is one second.
    EXPECT_FLOAT_EQ(1.0f, se->bufferDurationInSeconds(64));
    // Id 70 lies within the part just added, so the total stays at 80; id 80 below is past the end
    // again and brings it to 96.
    ASSERT_TRUE(se->loadBufferFromData(70, second.data(), 0x1101, 1000, 8000));
    EXPECT_EQ(80, se->bufferTotal());
    ASSERT_TRUE(se->loadBufferFromData(80, second.data(), 0x1101, 1000, 8000));
    EXPECT_EQ(96, se->bufferTotal());
    // Id 65 has a place in the table but was never loaded, and -1 says so.
    EXPECT_EQ(-1.0f, se->bufferDurationInSeconds(65));
    // Null data of size 0 is refused, and the id it was meant for stays invalid.
    EXPECT_FALSE(se->loadBufferFromData(5, nullptr, 0x1101, 0, 8000));
    EXPECT_FALSE(se->validateBufferId(5));

    // A stray huge id is refused rather than growing the table to reach it.
    EXPECT_FALSE(se->loadBufferFromData(SASoundEngine::kMaxBuffers, second.data(), 0x1101, 1000, 8000));
    EXPECT_FALSE(se->loadBufferFromData(1 << 30, second.data(), 0x1101, 1000, 8000));
    EXPECT_EQ(96, se->bufferTotal());
    // The highest id allowed. The table then ends exactly at the limit, so growing does not
    // overshoot it.
    ASSERT_TRUE(se->loadBufferFromData(SASoundEngine::kMaxBuffers - 1, second.data(), 0x1101, 1000, 8000));
    EXPECT_EQ(SASoundEngine::kMaxBuffers, se->bufferTotal());

    // Unloading a buffer that two sources play stops both; playing it refuses.
    const auto samples = ge::test::toneSamples(44100, 1, 44100, 1000, 0.5);
    // 44,100 mono samples of two bytes make 88,200 bytes, one second of tone.
    ASSERT_TRUE(se->loadBufferFromData(3, samples.data(), 0x1101, 88200, 44100));
    se->playSound(3, 0, 1.0f, 0.0f, 1.0f, true);
    se->playSound(3, 0, 1.0f, 0.0f, 1.0f, true);
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    EXPECT_TRUE(se->unloadBuffer(3));
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    EXPECT_EQ(kSAPlayRefused, se->playSound(3, 0, 1.0f, 0.0f, 1.0f, false));

    se->setMasterGain(0.4f);
    // As with a single source, muting leaves the gain that is reported unchanged; the engine
    // remembers 0.4 for when the mute ends.
    se->setMute(true);
    EXPECT_FLOAT_EQ(0.4f, se->masterGain());
    se->setMute(false);
    EXPECT_FLOAT_EQ(0.4f, se->masterGain());
}

TEST_F(SimpleAudioEngineTest, UnloadingAPlayingEffectStopsIt)
{
    engine()->playEffect(tone.c_str(), true);
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    engine()->unloadEffect(tone.c_str());
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    // Unloading is not final: playing the file again loads it anew.
    engine()->playEffect(tone.c_str(), true);
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
}

TEST_F(SimpleAudioEngineTest, AsynchronousLoadsReportProgressAndCompletion)
{
    std::vector<SABufferLoadRequest> requests;
    // Four files under ids 10 to 13, so the batch is larger than one and the count of completions
    // means something.
    for (int i = 0; i < 4; ++i) {
        const std::string path = dir.file("a" + std::to_string(i) + ".wav");
        ASSERT_TRUE(ge::test::writeToneWav(path, 22050, 1, 0.1));
        requests.push_back({10 + i, path});
    }
    std::atomic<int> completions{0};
    // Only the address matters: it is the key under which the observer is added and removed.
    int owner = 0;
    // The observer is added before the loads start, so even a very quick completion is counted.
    ge::host::NotificationCenter::defaultCenter().addObserver(
        &owner, kSAN_AsynchLoadComplete,
        [&](const std::string&, const ge::host::NotificationCenter::UserInfo&) { ++completions; });
    soundEngine()->loadBuffersAsynchronously(requests);
    ASSERT_TRUE(ge::test::pumpUntil([&] { return completions > 0; }));
    ge::host::NotificationCenter::defaultCenter().removeObserver(&owner);
    // The notification comes once for the whole batch of four, not once for each file.
    EXPECT_EQ(1, completions);
    EXPECT_FLOAT_EQ(1.0f, soundEngine()->asynchLoadProgress());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(soundEngine()->validateBufferId(10 + i));
}

TEST_F(SimpleAudioEngineTest, MusicPlaysPausesResumesAndStops)
{
    engine()->playBackgroundMusic(music.c_str(), true);
    EXPECT_TRUE(engine()->isBackgroundMusicPlaying());
    EXPECT_GT(ge::test::renderPeak(), 0.1f);
    engine()->pauseBackgroundMusic();
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    // The position is read while paused and again straight after resuming, with no frames rendered
    // between, so the two must agree to a millisecond. A restart would show as zero.
    const double at =
        ::SimpleAudioEngine::sharedEngine()->audioManager()->backgroundMusic()->audioSourcePlayer()->currentTime();
    engine()->resumeBackgroundMusic();
    EXPECT_TRUE(engine()->isBackgroundMusicPlaying());
    EXPECT_NEAR(
        at, ::SimpleAudioEngine::sharedEngine()->audioManager()->backgroundMusic()->audioSourcePlayer()->currentTime(),
        1e-3);
    EXPECT_GT(ge::test::renderPeak(), 0.1f);
    engine()->stopBackgroundMusic(true);
    // Stopped music, unlike paused music, is not brought back by a resume.
    engine()->resumeBackgroundMusic();
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    engine()->playBackgroundMusic(music.c_str(), false); // same file: from the start, no reload
    EXPECT_TRUE(engine()->isBackgroundMusicPlaying());
    // The earlier renders had moved the position on; replaying the same file has to take it back
    // to the start.
    EXPECT_NEAR(
        0.0, ::SimpleAudioEngine::sharedEngine()->audioManager()->backgroundMusic()->audioSourcePlayer()->currentTime(),
        0.01);
    engine()->setBackgroundMusicVolume(0.5f);
    const float half = ge::test::renderPeak();
    engine()->setBackgroundMusicVolume(1.0f);
    // The full-volume peak is rendered inside this expression, after the volume went back to 1, so
    // the ratio compares two stretches of the same music.
    EXPECT_NEAR(0.5, half / ge::test::renderPeak(), 0.02);

    engine()->playBackgroundMusic(dir.file("missing.mp3").c_str());
    // Asking for a file that is missing also ends the music that was playing before.
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
    // Neither call has any music to act on, and both must simply return.
    engine()->pauseBackgroundMusic();
    engine()->resumeBackgroundMusic();
}

TEST_F(SimpleAudioEngineTest, MusicEndsOnceWithoutLoopAndTellsTheListener)
{
    const std::string shortMusic = dir.file("short.wav");
    // 0.2 seconds is 8820 frames; the 22,050 rendered below run well past the end.
    ASSERT_TRUE(ge::test::writeToneWav(shortMusic, 44100, 2, 0.2, 250.0, 0.2));
    int ended = 0;
    ::SimpleAudioEngine::sharedEngine()->audioManager()->setBackgroundMusicCompletionListener([&] { ++ended; });
    engine()->playBackgroundMusic(shortMusic.c_str(), false);
    ge::test::renderLeft(44100 / 2);
    // Rendering alone does not call the listener. The end is noticed in work on the main thread,
    // which has to be pumped.
    ASSERT_TRUE(ge::test::pumpUntil([&] { return ended > 0; }));
    // One more step of the scheduler gives a second call the chance to happen, so the count of 1
    // means the end is told once.
    ge::test::stepScheduler(0.05);
    EXPECT_EQ(1, ended);
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
}

// The end watch is a per-frame callback: a script that removes every timer
// while the music plays does not keep its end from being heard.
TEST_F(SimpleAudioEngineTest, MusicPlayingWhenEveryTimerIsRemovedStillEnds)
{
    const std::string shortMusic = dir.file("short.wav");
    ASSERT_TRUE(ge::test::writeToneWav(shortMusic, 44100, 2, 0.2, 250.0, 0.2));
    int ended = 0;
    ::SimpleAudioEngine::sharedEngine()->audioManager()->setBackgroundMusicCompletionListener([&] { ++ended; });
    engine()->playBackgroundMusic(shortMusic.c_str(), false);
    // Called after the music has started, so the end watch is already in place when the timers are
    // removed.
    ge::Director::getInstance()->getScheduler()->unscheduleAll();
    ge::test::renderLeft(44100 / 2);
    ASSERT_TRUE(ge::test::pumpUntil([&] { return ended > 0; }));
    ge::test::stepScheduler(0.05);
    EXPECT_EQ(1, ended);
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
}

TEST_F(SimpleAudioEngineTest, CompletionListenerMayEndTheWholeEngine)
{
    const std::string shortMusic = dir.file("short.wav");
    ASSERT_TRUE(ge::test::writeToneWav(shortMusic, 44100, 2, 0.2, 250.0, 0.2));
    int ended = 0;
    ::SimpleAudioEngine::sharedEngine()->audioManager()->setBackgroundMusicCompletionListener([&] {
        ++ended;
        Facade::end(); // destroys the manager and the channel that is telling it
    });
    engine()->playBackgroundMusic(shortMusic.c_str(), false);
    ge::test::renderLeft(44100 / 2);
    ASSERT_TRUE(ge::test::pumpUntil([&] { return ended > 0; }));
    // Stepped after the engine has been destroyed from inside its own callback: nothing left in
    // the scheduler may reach the old manager, and the count must stay at 1.
    ge::test::stepScheduler(0.05);
    EXPECT_EQ(1, ended);
    EXPECT_NE(kSAPlayRefused, engine()->playEffect(tone.c_str(), false)); // a fresh engine answers
}

TEST_F(SimpleAudioEngineTest, MusicAndEffectsMixAndKeepTheirOwnVolumes)
{
    engine()->playBackgroundMusic(music.c_str(), true);
    // The reference for both checks below: the effect must add to this level, and taking the
    // effect away must return to it.
    const float musicAlone = ge::test::renderPeak();
    engine()->playEffect(tone.c_str(), true);
    const float both = ge::test::renderPeak();
    EXPECT_GT(both, musicAlone + 0.1f);
    // The volume applies to an effect that is already playing, and the music keeps its own.
    engine()->setEffectsVolume(0.0f);
    EXPECT_NEAR(musicAlone, ge::test::renderPeak(), 0.01);
}

TEST_F(SimpleAudioEngineTest, OtherAudioKeepsTheMusicSilentButNotTheEffects)
{
    // Set before the first engine() call, so the engine meets the other audio from its creation
    // on.
    ge::host::AudioSession::shared().setOtherAudioPlaying(true);
    EXPECT_FALSE(engine()->willPlayBackgroundMusic());
    engine()->playBackgroundMusic(music.c_str(), true);
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
    // A pause and a resume must not become a way round the rule and start the music after all.
    engine()->pauseBackgroundMusic();
    engine()->resumeBackgroundMusic();
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    // Effects do not give way to other audio; one pass of the tone is enough for this short
    // render.
    engine()->playEffect(tone.c_str());
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
}

TEST_F(SimpleAudioEngineTest, InterruptionTakesTheContextAwayUntilItEnds)
{
    // Loaded while the context is still there, so the failed play below is due to the missing
    // context and not to the loading.
    engine()->preloadEffect(tone.c_str());
    auto& session = ge::host::AudioSession::shared();
    session.beginInterruption();
    EXPECT_FALSE(session.isActive());
    // A play without a context asks the manager to restore it (the session
    // is still interrupted, so it does): the next play works.
    EXPECT_EQ(kSANoFreeSource, engine()->playEffect(tone.c_str(), true));
    EXPECT_TRUE(soundEngine()->contextAttached());
    session.beginInterruption();
    // Ending the interruption properly makes the session active again, and the next play works at
    // the first attempt.
    session.endInterruption();
    EXPECT_TRUE(session.isActive());
    EXPECT_NE(kSANoFreeSource, engine()->playEffect(tone.c_str(), true));
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
}

TEST_F(SimpleAudioEngineTest, BackgroundPausesEverythingAndForegroundResumesIt)
{
    // The setting is stored outside the engine, so it is given a known value first and put back to
    // false at the end.
    ge::UserDefault::getInstance()->setBoolForKey("GameMusic", false);
    engine()->playBackgroundMusic(music.c_str(), true);
    engine()->playEffect(tone.c_str(), true);
    const int id = AudioEngine::play2d(tone, true);
    // An instance may not have started when play2d returns, so the test waits. State 1 is playing
    // and 2 is paused.
    ASSERT_TRUE(ge::test::pumpUntil([&] { return AudioEngine::getState(id) == 1; }));
    const int pausedByScript = AudioEngine::play2d(tone, true);
    ASSERT_TRUE(ge::test::pumpUntil([&] { return AudioEngine::getState(pausedByScript) == 1; }));
    // Paused before the application leaves, to show that the return to the foreground wakes only
    // what the background had paused.
    AudioEngine::pause(pausedByScript);
    EXPECT_GT(ge::test::renderPeak(), 0.2f);

    ge::audio::applicationDidEnterBackground();
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
    EXPECT_EQ(2, AudioEngine::getState(id));

    // "GameMusic" off: the effects come back, the music does not.
    ge::audio::applicationWillEnterForeground();
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
    EXPECT_EQ(1, AudioEngine::getState(id));
    EXPECT_EQ(2, AudioEngine::getState(pausedByScript));
    EXPECT_GT(ge::test::renderPeak(), 0.2f);

    // The music is still paused from the first round. With the setting on, the second return to
    // the foreground brings it back.
    ge::UserDefault::getInstance()->setBoolForKey("GameMusic", true);
    ge::audio::applicationDidEnterBackground();
    ge::audio::applicationWillEnterForeground();
    EXPECT_TRUE(engine()->isBackgroundMusicPlaying());
    ge::UserDefault::getInstance()->setBoolForKey("GameMusic", false);
}

TEST_F(SimpleAudioEngineTest, EndAndGetInstanceMakeAFreshEngine)
{
    engine()->playEffect(tone.c_str(), true);
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    Facade::end();
    // The looped effect was still playing when the engine ended, so silence here shows that ending
    // stops the sources.
    EXPECT_EQ(0.0f, ge::test::renderPeak());
    EXPECT_NE(kSAPlayRefused, engine()->playEffect(tone.c_str(), true));
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
}

// The curves are plain arithmetic and need no device, so this test does without the fixture.
TEST(SAPropertyModifierTest, InterpolationCurves)
{
    // Linear from 1 to 0 at 0.25 gives 0.75, and a time past 1 counts as 1. The smooth values fit
    // 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625. The exponential ones fit 2^(10(t-1))
    // - 0.001 when rising, 0.03025 at 0.5, and 2^(-10t) when falling, 0.5 at 0.1. Type 7 is not
    // one of the curves named here and goes to the end value.
    const struct {
        int type;
        float start, end, t, expected;
    } cases[] = {
        {kSAInterpolationLinear, 1.0f, 0.0f, 0.25f, 0.75f},
        {kSAInterpolationLinear, 1.0f, 0.0f, 1.0f, 0.0f},
        {kSAInterpolationLinear, 1.0f, 0.0f, 1.5f, 0.0f},
        {kSAInterpolationSmooth, 0.0f, 1.0f, 0.5f, 0.5f},
        {kSAInterpolationSmooth, 0.0f, 1.0f, 0.25f, 0.15625f},
        {kSAInterpolationExponential, 0.0f, 1.0f, 0.0f, 0.0f},
        {kSAInterpolationExponential, 0.0f, 1.0f, 0.5f, 0.030250f},
        {kSAInterpolationExponential, 0.0f, 1.0f, 1.0f, 1.0f},
        {kSAInterpolationExponential, 1.0f, 0.0f, 0.1f, 0.5f},
        {7, 1.0f, 0.0f, 0.5f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, SAFloatInterpolator(c.type, c.start, c.end).interpolate(c.t), 1e-5)
            << c.type << " at " << c.t;
    // A time that is not a number gives the end value, so a fade cannot pass it on as a volume.
    EXPECT_EQ(1.0f, SAFloatInterpolator(0, 0.0f, 1.0f).interpolate(NAN));
}

TEST_F(SimpleAudioEngineTest, FadersMoveTheirPropertyAndStopTheirTarget)
{
    SASoundEngineFader engineFader(soundEngine(), kSAInterpolationLinear, 1.0f, 0.0f);
    // The end value can be changed after construction: halfway from 1 to 0.2 is 1 - 0.8 * 0.5 =
    // 0.6.
    engineFader.setEndValue(0.2f);
    EXPECT_FLOAT_EQ(0.2f, engineFader.endValue());
    engineFader.modify(0.5f);
    EXPECT_NEAR(0.6f, soundEngine()->masterGain(), 1e-5);
    engine()->playEffect(tone.c_str(), true);
    engineFader.setStopTargetWhenComplete(true);
    engineFader.modify(1.0f);
    EXPECT_NEAR(0.2f, soundEngine()->masterGain(), 1e-5);
    // The gain ends at 0.2, which would still be heard, so exact silence proves that the sounds
    // were stopped and not merely turned down.
    EXPECT_EQ(0.0f, ge::test::renderPeak());

    engine()->playBackgroundMusic(music.c_str(), true);
    SALongAudioSource* channel = ::SimpleAudioEngine::sharedEngine()->audioManager()->backgroundMusic();
    SALongAudioSourceFader musicFader(channel, kSAInterpolationLinear, 1.0f, 0.0f);
    musicFader.setStopTargetWhenComplete(true);
    musicFader.modify(0.25f);
    EXPECT_FLOAT_EQ(0.75f, channel->volume());
    musicFader.modify(1.0f);
    // For the music channel, stopping the target at the end of a fade shows as paused.
    EXPECT_TRUE(channel->paused());
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
}

// A modifier holds its target: neither the caller letting go of a sound
// source nor the end of the engine leaves it with a dangling one.
TEST_F(SimpleAudioEngineTest, ModifiersHoldTheirTargets)
{
    // Declared outside the block so that it outlives the caller's pointer to the source.
    std::unique_ptr<SASoundSourceFader> sourceFader;
    {
        std::shared_ptr<SASoundSource> source = ::SimpleAudioEngine::sharedEngine()->soundSourceForFile(tone);
        ASSERT_NE(nullptr, source);
        source->setLooping(true);
        ASSERT_TRUE(source->play());
        // The fader is given a raw pointer, yet it has to keep the source alive once the shared
        // pointer goes at the end of this block.
        sourceFader.reset(new SASoundSourceFader(source.get(), kSAInterpolationLinear, 1.0f, 0.0f));
    }
    sourceFader->modify(0.5f);
    EXPECT_FLOAT_EQ(0.5f, sourceFader->targetProperty());
    // The loop still sounds at half gain although the fader is now the only holder the test has.
    EXPECT_GT(ge::test::renderPeak(), 0.1f);

    engine()->playBackgroundMusic(music.c_str(), true);
    SASoundEngineFader engineFader(soundEngine(), kSAInterpolationLinear, 1.0f, 0.0f);
    SALongAudioSourceFader musicFader(::SimpleAudioEngine::sharedEngine()->audioManager()->backgroundMusic(),
                                      kSAInterpolationLinear, 1.0f, 0.0f);
    // All three faders outlive the engine here. The calls that follow change, and even stop,
    // targets whose engine has ended.
    Facade::end();
    engineFader.modify(0.25f);
    EXPECT_FLOAT_EQ(0.75f, engineFader.targetProperty());
    musicFader.setStopTargetWhenComplete(true);
    musicFader.modify(1.0f);
    EXPECT_FLOAT_EQ(0.0f, musicFader.targetProperty());
    sourceFader->setStopTargetWhenComplete(true);
    sourceFader->modify(1.0f);
    // The source is let go only after the engine has ended, so its release must work without one.
    sourceFader.reset();
}

TEST_F(SimpleAudioEngineTest, RelativePathsAreLookedUpInTheResourceRoot)
{
    ge::FileUtils* files = ge::FileUtils::getInstance();
    // The resource root is shared by the whole process, so it is remembered here and put back
    // before the test returns.
    const std::string root = files->getDefaultResourceRootPath();
    // The scratch folder's path with its closing slash, taken from the tone's path.
    const std::string base = tone.substr(0, tone.rfind('/') + 1);
    ASSERT_EQ(0, mkdir((base + "sfx").c_str(), 0700));
    const std::string inFolder = dir.file("sfx/hit.wav");
    ASSERT_TRUE(ge::test::writeToneWav(inFolder, 22050, 1, 0.1));
    files->setDefaultResourceRootPath(base);
    EXPECT_EQ(inFolder, SAUtilities::fullPathFromRelativePath("sfx/hit.wav"));
    EXPECT_EQ(tone, SAUtilities::fullPathFromRelativePath("tone.wav"));
    // A name that is not found comes back as it was given, as do an absolute path and an empty
    // one.
    EXPECT_EQ("sfx/none.wav", SAUtilities::fullPathFromRelativePath("sfx/none.wav"));
    EXPECT_EQ("/abs/x.wav", SAUtilities::fullPathFromRelativePath("/abs/x.wav"));
    EXPECT_EQ("", SAUtilities::fullPathFromRelativePath(""));
    // The platform side plays a relative name directly; the missing one refuses.
    EXPECT_NE(kSAPlayRefused, ::SimpleAudioEngine::sharedEngine()->playEffect("sfx/hit.wav"));
    EXPECT_EQ(kSAPlayRefused, ::SimpleAudioEngine::sharedEngine()->playEffect("sfx/none.wav"));
    files->setDefaultResourceRootPath(root);
    // The file goes first because rmdir removes only an empty folder.
    std::remove(inFolder.c_str());
    rmdir((base + "sfx").c_str());
}

TEST_F(SimpleAudioEngineTest, ResignBehaviourPausesAndResumesTheMusicWhenAskedFor)
{
    // Valid while the engine lives; this test does not end it.
    SAAudioManager* manager = ::SimpleAudioEngine::sharedEngine()->audioManager();
    auto& center = ge::host::NotificationCenter::defaultCenter();
    engine()->playBackgroundMusic(music.c_str(), true);
    // Not handled until asked for.
    center.post("UIApplicationWillResignActiveNotification");
    EXPECT_TRUE(engine()->isBackgroundMusicPlaying());

    manager->setResignBehavior(kSAResignPauseAndResume, true);
    center.post("UIApplicationWillResignActiveNotification");
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
    // The channel records that the system paused it, and the mark is cleared when the session
    // becomes active and the music resumes.
    EXPECT_TRUE(manager->backgroundMusic()->systemPaused());
    EXPECT_EQ(std::string(ge::host::AudioSession::kCategoryAmbient), ge::host::AudioSession::shared().category());
    center.post(ge::host::AudioSession::kDidBecomeActiveNotification);
    EXPECT_TRUE(engine()->isBackgroundMusicPlaying());
    EXPECT_FALSE(manager->backgroundMusic()->systemPaused());

    manager->setResignBehavior(kSAResignStopAll, true);
    center.post("UIApplicationWillResignActiveNotification");
    // The same notification that resumed the music above must not do so after a stop.
    center.post(ge::host::AudioSession::kDidBecomeActiveNotification);
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
}

// A file that is not there, or that does not decode, is refused with the
// failure value of its road and one line that names what was looked for.
TEST_F(SimpleAudioEngineTest, FailedLoadsLogTheNameAndPlaysReportFailure)
{
    // 64 equal bytes: the file exists and opens but has no sound header.
    const std::string junk = dir.file("junk.wav");
    ASSERT_TRUE(ge::test::writeBytes(junk, std::vector<unsigned char>(64, 'x')));
    // Another junk file: the first one's line is said once.
    const std::string junk2 = dir.file("junk2.wav");
    ASSERT_TRUE(ge::test::writeBytes(junk2, std::vector<unsigned char>(64, 'y')));
    // Starts as true so that only a callback that reports failure can clear it. It is read right
    // after the preload, so the callback has to come before that call returns.
    bool preloaded = true;
    // Each case is one way to ask for a sound; its function makes the request and answers whether
    // it gave that way's failure value.
    const struct {
        const char* what;
        std::string name;
        std::function<bool()> refused;
    } cases[] = {
        {"effect", "res/nope.wav", [&] { return engine()->playEffect("res/nope.wav") == kSAPlayRefused; }},
        {"preloaded effect", "res/nope.wav",
         [&] {
             engine()->preloadEffect("res/nope.wav");
             return engine()->playEffect(junk.c_str()) == kSAPlayRefused;
         }},
        {"effect by relative name", "sfx/none.wav",
         [&] { return ::SimpleAudioEngine::sharedEngine()->playEffect("sfx/none.wav") == kSAPlayRefused; }},
        {"undecodable effect", junk2, [&] { return engine()->playEffect(junk2.c_str()) == kSAPlayRefused; }},
        {"music", "res/nope.mp3",
         [&] {
             engine()->playBackgroundMusic("res/nope.mp3", true);
             return !engine()->isBackgroundMusicPlaying();
         }},
        {"undecodable music", junk,
         [&] {
             engine()->playBackgroundMusic(junk.c_str(), true);
             return !engine()->isBackgroundMusicPlaying();
         }},
        {"instance", "res/nope.wav",
         [&] { return AudioEngine::play2d("res/nope.wav") == AudioEngine::INVALID_AUDIO_ID; }},
        {"preloaded instance", "res/nope.wav",
         [&] {
             AudioEngine::preload("res/nope.wav", [&](bool ok) { preloaded = ok; });
             return !preloaded;
         }},
    };
    for (const auto& c : cases) {
        AudioEngine::lazyInit(); // its start-up line is not counted
        ge::forgetLoggedOnce(); // lines said once by earlier tests are said again
        std::vector<std::string> lines;
        // Takes the place of the log's output and collects each line whole, by the length it is
        // given with.
        ge::setLogSink([](const char* line, std::size_t length,
                          void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(line, length); },
                       &lines);
        const bool refused = c.refused();
        // Taken off before the vector it writes to goes out of scope, and before the checks can
        // leave the loop.
        ge::setLogSink(nullptr, nullptr);
        EXPECT_TRUE(refused) << c.what;
        // The preloaded-effect case loads twice: the missing name, then the junk.
        const std::size_t expected = std::string(c.what) == "preloaded effect" ? 2 : 1;
        ASSERT_EQ(expected, lines.size()) << c.what;
        // The line must carry the name as the caller gave it, so a missing relative file can be
        // recognised in the log.
        EXPECT_NE(std::string::npos, lines[0].find(c.name)) << c.what << ": " << lines[0];
    }
}

// A file that is no sound (or none this engine plays) is refused with one
// line naming it and the reason, however often it is played again.
TEST_F(SimpleAudioEngineTest, FilesThatAreNoSoundSayWhyOnce)
{
    const std::string text = dir.file("thud.wav");
    ASSERT_TRUE(ge::test::writeBytes(text, std::vector<unsigned char>{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n',
                                                                      'd', ' ', 'a', 't', ' ', 'a', 'l', 'l', '\n'}));
    const std::string claims = dir.file("claims.flac");
    // The claim would decode to 67,108,864 frames of 4 bytes, 268,435,456 bytes, from a file of
    // 42.
    ASSERT_TRUE(ge::test::writeBytes(claims, ge::test::flacClaiming(67108864)));
    const std::string three = dir.file("three.wav");
    ASSERT_TRUE(ge::test::writeWav(three, 44100, 3, ge::test::toneSamples(44100, 3, 100, 1000, 0.5)));
    const std::string deep = dir.file("deep.wav");
    // The sound library reads 24-bit samples well enough, but the engine plays only 8 and 16 bits,
    // so the reason must name the format and not call the file broken.
    ASSERT_TRUE(ge::test::writeEncoded(deep, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1,
                                       ge::test::toneSamples(44100, 1, 100, 1000, 0.5)));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {text, "it is not a sound file"},
        {claims, "it claims 67108864 frames and holds none"},
        {three, "it has 3 channels; a sound plays one or two"},
        {deep, "stores no 8- or 16-bit PCM"},
    };
    for (const auto& c : cases) {
        // A new capture for each file, so the count below belongs to that file alone.
        LogCapture log;
        // Three plays and three preloads make six refusals, which together must log one line.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(kSAPlayRefused, engine()->playEffect(c.path.c_str())) << c.path;
            engine()->preloadEffect(c.path.c_str());
        }
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(1u, lines.size()) << c.path;
        EXPECT_NE(std::string::npos, lines[0].find("cannot load " + c.path + ": ")) << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find(c.reason)) << lines[0];
    }
}

// The longest effect a shipped game preloads (3 minutes of 44.1 kHz stereo,
// about 32 MB decoded) and 20 short ones load whole within one load of the
// default limits, without the share their files bring.
TEST_F(SimpleAudioEngineTest, HonestEffectsLoadWholeUnderTheDefaultLimits)
{
    const std::string longest = dir.file("long.wav");
    // Silence, made at once (a tone sample by sample takes seconds), and too
    // large to seed the decoder's fuzz run.
    std::vector<unsigned char> silence = ge::test::wavBytes(44100, 2, 16, {});
    // 180 seconds of 44,100 frames of 4 bytes, 31,752,000 bytes.
    const std::uint32_t dataBytes = 180 * 44100 * 4;
    for (int i = 0; i < 4; ++i) {
        // The size at offset 4 covers everything after the first 8 bytes, hence 36 more than the
        // data; the one at offset 40 is the data alone. Both are stored low byte first.
        silence[4 + i] = static_cast<unsigned char>((36 + dataBytes) >> (8 * i));
        silence[40 + i] = static_cast<unsigned char>(dataBytes >> (8 * i));
    }
    silence.resize(44 + dataBytes, 0);
    ASSERT_TRUE(ge::test::writeBytes(longest, silence, false));
    std::vector<std::string> short_;
    for (int i = 0; i < 20; ++i) {
        short_.push_back(dir.file("short" + std::to_string(i) + ".wav"));
        ASSERT_TRUE(ge::test::writeToneWav(short_.back(), 44100, 1, 0.5, 300.0 + 20 * i));
    }
    ge::LoadBudget::Limits limits = ge::LoadBudget::defaults();
    limits.bytesPerFileByte = 0;
    // The budget is held for the rest of the test, so the long effect and the 20 short ones all
    // count against the same limits.
    ge::LoadBudget::Use load(std::make_shared<ge::LoadBudget>(limits));
    engine()->preloadEffect(longest.c_str());
    for (const std::string& path : short_)
        engine()->preloadEffect(path.c_str());
    EXPECT_FALSE(load->spent());
    // The long file was loaded first and has id 0; the short ones follow in order as 1 to 20. The
    // sizes show that none was cut short.
    EXPECT_EQ(180 * 44100 * 4, soundEngine()->bufferSizeInBytes(0));
    for (int id = 1; id <= 20; ++id)
        EXPECT_EQ(22050 * 2, soundEngine()->bufferSizeInBytes(id)) << id;
    EXPECT_NE(kSAPlayRefused, engine()->playEffect(longest.c_str()));
}

// Both roads share one OpenAL device: it closes once both have ended, in
// either order.
TEST_F(SimpleAudioEngineTest, DeviceClosesAfterBothEnd)
{
    // Both engines are created again in the second round, which also shows that a closed device
    // can be opened anew.
    for (bool simpleFirst : {true, false}) {
        EXPECT_NE(kSAPlayRefused, engine()->playEffect(tone.c_str()));
        engine()->playBackgroundMusic(music.c_str(), true);
        EXPECT_NE(AudioEngine::INVALID_AUDIO_ID, AudioEngine::play2d(tone));
        EXPECT_TRUE(ge::host::AudioOutput::isOpen());
        if (simpleFirst)
            Facade::end();
        AudioEngine::end();
        if (!simpleFirst) {
            EXPECT_TRUE(ge::host::AudioOutput::isOpen()) << "the simple engine still plays";
            Facade::end();
        }
        // Only after the second end, whichever engine that is, may the device be closed.
        EXPECT_FALSE(ge::host::AudioOutput::isOpen()) << simpleFirst;
    }
}

// A program that plays and exits without ending either engine closes the
// device all the same (the child process starts no audio before this).
TEST_F(SimpleAudioEngineTest, DeviceClosesAtExitWithoutEnd)
{
    // This style runs the test again from its start in a new process, rather than going on in a
    // copy of this one with its threads missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit handlers run in the reverse order of their registration, so this one looks at the
    // device after those the engines add later. It leaves at once with 0 when the device is closed
    // and 3 when it is open. The first isOpen() call makes any statics it needs older than the
    // handler, so they still exist when it runs.
    EXPECT_EXIT(
        {
            ge::host::AudioOutput::isOpen();
            // Registered before the engines start, so it runs after their exit handler.
            std::atexit([] { std::_Exit(ge::host::AudioOutput::isOpen() ? 3 : 0); });
            engine()->playEffect(tone.c_str());
            engine()->playBackgroundMusic(music.c_str(), true);
            AudioEngine::play2d(tone);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Files that do not tell their length reach every load of the simple road:
// the effect loads, the music loads on its own, the cut stream is refused.
TEST_F(SimpleAudioEngineTest, FilesOfUnknownLengthPlayOrAreRefused)
{
    const std::string flac = dir.file("nototal.flac");
    ASSERT_TRUE(ge::test::writeEncoded(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                                       ge::test::toneSamples(44100, 2, 22050, 1000, 0.5)));
    std::vector<unsigned char> bytes = ge::test::readBytes(flac);
    // The total is a 36-bit number: the low half of byte 21 and the whole of bytes 22 to 25. The
    // high half of byte 21 belongs to the sample size and must be kept. A total of 0 means unknown
    // in FLAC.
    bytes[21] &= 0xF0; // no total samples in the stream info block
    std::fill(bytes.begin() + 22, bytes.begin() + 26, 0);
    ASSERT_TRUE(ge::test::writeBytes(flac, bytes));
    const std::string ogg = dir.file("cut.ogg");
    ASSERT_TRUE(ge::test::writeEncoded(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                                       ge::test::toneSamples(44100, 2, 44100, 1000, 0.5)));
    bytes = ge::test::readBytes(ogg);
    // The last fifth is cut off, and with it the final page, whose position tells how long an Ogg
    // stream is.
    bytes.resize(bytes.size() * 4 / 5);
    ASSERT_TRUE(ge::test::writeBytes(ogg, bytes));

    // Preloading the cut file gives no result to check; the play after it shows that nothing
    // usable was kept.
    engine()->preloadEffect(ogg.c_str());
    EXPECT_EQ(kSAPlayRefused, engine()->playEffect(ogg.c_str()));
    EXPECT_NE(kSAPlayRefused, engine()->playEffect(flac.c_str()));
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    engine()->stopAllEffects();
    // The file that just played as an effect is loaded here on the music's own road, which has to
    // cope with the missing total too.
    engine()->playBackgroundMusic(flac.c_str(), true);
    EXPECT_TRUE(engine()->isBackgroundMusicPlaying());
    engine()->playBackgroundMusic(ogg.c_str(), true);
    // The refused stream also takes the place of the FLAC music, which does not go on playing.
    EXPECT_FALSE(engine()->isBackgroundMusicPlaying());
}
