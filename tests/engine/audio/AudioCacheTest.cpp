// The cache of the OpenAL road loaded on the test thread: the whole-file and
// streamed forms, failures, and destruction around its loading task.
#include "engine/audio/AudioCache.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/engine/audio/AudioRender.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using ge::experimental::AudioCache;

namespace {

class AudioCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ge::host::AudioOutput::useLoopback(ge::test::kLoopbackRate));
        ASSERT_TRUE(ge::host::AudioOutput::acquire());
    }
    void TearDown() override
    {
        ge::host::AudioOutput::release();
        ge::host::AudioOutput::useDefaultDevice();
    }

    std::unique_ptr<AudioCache> load(const std::string& path)
    {
        std::unique_ptr<AudioCache> cache(new AudioCache());
        cache->setFileFullPath(path);
        cache->makeLoadTask()();
        return cache;
    }

    std::string silentStereo(const char* name, std::int64_t frames)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(ge::test::writeWav(path, 44100, 2, std::vector<std::int16_t>(frames * 2, 0)));
        return path;
    }

    ge::test::ScratchFolder dir;
};

} // namespace

TEST_F(AudioCacheTest, OneMebibyteOfPcmIsLoadedWholeAndOneFrameMoreIsStreamed)
{
    // Stereo 16-bit: 4 bytes per frame, 262,144 frames make 1,048,576 bytes.
    auto whole = load(silentStereo("whole.wav", 262144));
    EXPECT_EQ(AudioCache::State::READY, whole->getState());
    EXPECT_FALSE(whole->isStreamed());
    EXPECT_EQ(1048576, whole->getTotalBytes());

    auto streamed = load(silentStereo("streamed.wav", 262145));
    EXPECT_EQ(AudioCache::State::READY, streamed->getState());
    EXPECT_TRUE(streamed->isStreamed());
    EXPECT_EQ(4410u, streamed->getChunkFrames());
    EXPECT_EQ(17640u, streamed->getChunkBytes());
    EXPECT_NEAR(262145.0 / 44100.0, streamed->getDuration(), 1e-4);
}

TEST_F(AudioCacheTest, FailuresEndInFailedWithTheirLine)
{
    const std::string three = dir.file("three.wav");
    ASSERT_TRUE(ge::test::writeWav(three, 44100, 3, ge::test::toneSamples(44100, 3, 100, 1000, 0.5)));
    const std::string slow = dir.file("slow.wav");
    ASSERT_TRUE(ge::test::writeWav(slow, 5, 1, std::vector<std::int16_t>(524289, 0))); // streamed, no whole chunk
    const std::string junk = dir.file("junk.wav");
    ASSERT_TRUE(ge::test::writeBytes(junk, std::vector<unsigned char>(64, 'x')));
    // Claiming frames and holding none: 800 KB loaded whole, 256 MB streamed.
    const std::string claimsWhole = dir.file("claims-whole.flac");
    ASSERT_TRUE(ge::test::writeBytes(claimsWhole, ge::test::flacClaiming(200000)));
    const std::string claimsStreamed = dir.file("claims-streamed.flac");
    ASSERT_TRUE(ge::test::writeBytes(claimsStreamed, ge::test::flacClaiming(67108864)));
    const struct {
        std::string path;
        const char* line;
        std::string names; // what the line also says
    } cases[] = {
        {three, "E/AudioCache (192): ", ""},
        {slow, nullptr, ""},
        {junk, "E/AudioCache (176): ", junk + " is not a sound file"},
        {dir.file("missing.wav"), "E/AudioCache (176): ", dir.file("missing.wav") + " cannot be read"},
        {claimsWhole, "E/AudioCache (230): ", claimsWhole + " claims 200000 frames and holds none"},
        {claimsStreamed, "E/AudioCache (230): ", claimsStreamed + " claims 67108864 frames and holds none"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        auto cache = load(c.path);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(AudioCache::State::FAILED, cache->getState()) << c.path;
        if (c.line) {
            EXPECT_EQ(0u, out.find(c.line)) << out;
            EXPECT_NE(std::string::npos, out.find(c.names)) << out;
        }
        // Callbacks added afterwards run at once, play callbacks included.
        int played = 0;
        bool loaded = true;
        cache->addPlayCallback([&] { ++played; });
        cache->addLoadCallback([&](bool ok) { loaded = ok; });
        EXPECT_EQ(1, played);
        EXPECT_FALSE(loaded);
    }
}

TEST_F(AudioCacheTest, CallbacksWaitForTheLoadAndRunOnTheirThreads)
{
    std::unique_ptr<AudioCache> cache(new AudioCache());
    cache->setFileFullPath(silentStereo("tone.wav", 4410));
    int played = 0;
    bool loaded = false;
    cache->addPlayCallback([&] { ++played; });
    cache->addLoadCallback([&](bool ok) { loaded = ok; });
    EXPECT_EQ(0, played);
    auto task = cache->makeLoadTask();
    std::thread loader(task);
    loader.join();
    EXPECT_EQ(1, played);
    EXPECT_FALSE(loaded); // not before the main thread runs its queue
    ASSERT_TRUE(ge::test::pumpUntil([&] { return loaded; }));
}

// A sound queued inside a load decodes on the loading thread in a load of its
// own, with that load's limits, while the caller's load goes on beside it:
// neither takes from the other, and each cut is counted and said on the
// thread that made it.
TEST_F(AudioCacheTest, TheLoadingThreadDecodesInALoadOfItsOwnWithTheCallersLimits)
{
    using ge::LoadBudget;
    // 512 KB of samples, decoded whole.
    const std::string sound = silentStereo("sound.wav", 131072);
    const struct {
        std::uint64_t limit;
        AudioCache::State state;
    } cases[] = {
        {3 << 20, AudioCache::State::READY}, // fits a load of its own, not the 0.5 MB the caller left
        {256 << 10, AudioCache::State::FAILED}, // past the caller's limits in a load of its own
    };
    for (const auto& c : cases) {
        LoadBudget::Limits limits;
        limits.bytes = c.limit;
        limits.bytesPerFileByte = 0;
        LoadBudget::Use caller(std::make_shared<LoadBudget>(limits));
        const std::uint64_t before = c.limit > (512 << 10) ? c.limit - (512 << 10) : 0;
        ASSERT_TRUE(caller->take(LoadBudget::Kind::Bytes, before, "scene.json"));
        const std::uint64_t refusals = LoadBudget::refusals();
        const LogCapture log;
        std::unique_ptr<AudioCache> cache(new AudioCache());
        cache->setFileFullPath(sound);
        std::thread loader(cache->makeLoadTask());
        EXPECT_FALSE(caller->take(LoadBudget::Kind::Bytes, 1 << 20, "picture.png"));
        loader.join();
        EXPECT_EQ(c.state, cache->getState()) << c.limit;
        EXPECT_EQ(before, caller->used(LoadBudget::Kind::Bytes)) << c.limit;
        // The caller's cut is counted here, named, whatever the loader cut.
        EXPECT_EQ(refusals + 1, LoadBudget::refusals()) << c.limit;
        EXPECT_EQ(0u, LoadBudget::lastRefusal().find("picture.png: the load passes its limit of ")) << c.limit;
        // The loader's cut is said where it was made.
        EXPECT_EQ(c.state == AudioCache::State::FAILED, log.contains(sound + ": the load passes its limit of 0.25 MB"))
            << c.limit;
    }
}

TEST_F(AudioCacheTest, DestroyedBeforeItsTaskRunsOrWithItsTaskDropped)
{
    // The task outlives the cache: it only notes that the cache is gone.
    std::function<void()> task;
    {
        std::unique_ptr<AudioCache> cache(new AudioCache());
        cache->setFileFullPath(silentStereo("a.wav", 100));
        task = cache->makeLoadTask();
        bool loaded = false;
        cache->addLoadCallback([&](bool ok) { loaded = ok; });
    }
    task();
    // A cache whose task never runs is destroyed without waiting.
    std::unique_ptr<AudioCache> dropped(new AudioCache());
    auto never = dropped->makeLoadTask();
    dropped.reset();
    SUCCEED();
}

TEST_F(AudioCacheTest, DestroyingACacheWhileItLoadsStopsTheLoadEarly)
{
    // 20 s of PCM is streamed, so make it whole-file sized but slow to
    // decode: an Ogg file just under the limit.
    const std::string path = dir.file("long.ogg");
    ASSERT_TRUE(ge::test::writeEncoded(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                                       ge::test::toneSamples(44100, 2, 262000, 300, 0.5)));
    for (int round = 0; round < 5; ++round) {
        std::unique_ptr<AudioCache> cache(new AudioCache());
        cache->setFileFullPath(path);
        std::thread loader(cache->makeLoadTask());
        cache.reset(); // waits for a running task, which stops early
        loader.join();
    }
    SUCCEED();
}
