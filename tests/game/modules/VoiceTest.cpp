// Voice messages: the shared codec, recording from a fed microphone through
// the platform bridge, the 12 s cap, and playback of clips downloaded into
// the voice cache from a local HTTP server, heard on the loopback device.
#include "engine/platform/host/audio/AudioOutput.h"
#include "engine/platform/host/audio/VoiceCapture.h"
#include "game/modules/PlayVoice.h"
#include "game/modules/Recorder.h"
#include "game/modules/SDKManagerT.h"
#include "game/modules/VoiceCodec.h"
#include "game/modules/VoicePlay.h"
#include "tests/game/modules/BindingError.h"
#include "tests/game/modules/GameLuaFixture.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/PythonServer.h"

#include <atomic>
#include <fstream>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The included file stands between the = and the semicolon, so it may hold nothing but the string
// itself.
const char* const kServerScript =
#include "tests/game/modules/VoiceServer.py.inc"
    ;

// At this rate the 4410 frames that the playback tests render are 100 ms of sound.
constexpr int kLoopbackRate = 44100;

// Writes a 440 Hz tone of amplitude 8000. The start is the index of the first sample within the
// whole tone, so calls that move it on by count join up without a jump in phase.
void sine(std::int16_t* samples, int count, int start)
{
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * (start + i) / kVoiceSampleRate));
}

// Root of the mean square. The sum is a double because one square can reach 32768 * 32768 = 2^30,
// and two of those no longer fit an int. The count must be above zero, as it divides the sum.
double rms(const std::int16_t* samples, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / count);
}

// The microphone stand-in: a sine, one frame per call, with the recorder's
// clock stepped 20 ms per frame, until the limit of frames is reached.
struct Microphone {
    // The test thread resets these values and the capture thread changes them through the feed,
    // hence the atomics. This one is the recorder's time in seconds.
    static inline std::atomic<double> clock{1000.0};
    static inline std::atomic<int> fed{0};
    static inline std::atomic<int> limit{0};
    // Counts refused requests of the current feed too, so it can pass the limit while fed cannot.
    static inline std::atomic<int> calls{0};
    // The number of the latest start. Each feed keeps the number it was made with and gives up
    // once the two differ.
    static inline std::atomic<int> generation{0};

    // The generation is raised before the counters are reset, so an older feed asked from then on
    // returns before it touches them. The new feed is installed last, when its clock and counters
    // are ready.
    static void start(double startTime, int frames)
    {
        // A capture still running from before feeds nothing more.
        const int current = ++generation;
        clock = startTime;
        fed = 0;
        calls = 0;
        limit = frames;
        Recorder::setClock([] { return clock.load(); });
        ge::host::VoiceCapture::setFeed([current](std::int16_t* samples, int count) {
            if (current != generation)
                return false;
            ++calls;
            if (fed >= limit)
                return false;
            // The samples already fed are the offset into the tone, which keeps the phase running
            // from frame to frame as long as every request has the same count.
            sine(samples, count, fed * count);
            ++fed;
            // Fifty frames make one second for the recorder, whatever time has really passed.
            clock = clock + 0.02;
            return true;
        });
    }
    // The last frame's handler has returned once the feed is asked again.
    static bool waitUntilFed()
    {
        // With a limit of 30, calls stands at 30 while the last frame is being handled and becomes
        // 31 with the refused request after it. Waiting for fed to reach the limit could end too
        // early, with that frame not yet in the recording.
        return ge::test::pumpUntil([] { return calls > limit; });
    }
};

// What the bridge sent.
struct SentClip {
    static inline std::mutex mutex;
    static inline std::vector<std::vector<unsigned char>> clips;
    static inline int commandId = 0;

    // Installed as the bridge's voice sender. The bytes are copied, so a clip stays readable
    // whatever becomes of the bridge's buffer; the id is that of the latest clip only.
    static void send(const unsigned char* bytes, int length, int id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        clips.emplace_back(bytes, bytes + length);
        commandId = id;
    }
};

// The server and the loopback device serve the whole suite, while the sender is set anew for each
// test. Every test has to give back each hold it takes on the codec, because TearDown expects a
// count of zero.
class Voice : public GameLua {
protected:
    static void SetUpTestSuite()
    {
        ge::host::AudioOutput::useLoopback(kLoopbackRate);
        GameLua::SetUpTestSuite();
        std::filesystem::create_directories(s_dir / "served");
        // Clips cached by an earlier run would skip the downloads.
        std::error_code error;
        // With an error code, a directory that does not exist yet gives an empty iteration instead
        // of an exception, so a first run removes nothing.
        for (const auto& entry : std::filesystem::directory_iterator(PlayVoice::getInstance()->voiceDirectory(), error))
            std::filesystem::remove(entry.path(), error);
        // What serve() writes into this directory later is what the downloads fetch.
        s_server = new ge::test::PythonServer(kServerScript, {(s_dir / "served").string()});
    }
    static void TearDownTestSuite()
    {
        SDKManagerT::stopVoice();
        delete s_server;
        s_server = nullptr;
        GameLua::TearDownTestSuite();
        // The feed and the clock are static and outlive the suite, so they are taken out again
        // before other tests run.
        ge::host::VoiceCapture::setFeed(nullptr);
        Recorder::setClock(nullptr);
    }
    void SetUp() override
    {
        GameLua::SetUp();
        // The list is static and would still hold the clips of the test before.
        SentClip::clips.clear();
        SDKManagerT::setVoiceSender(SentClip::send);
    }
    void TearDown() override
    {
        // A running recording and a playing clip each hold the codec, so both have to end before
        // its users are counted.
        SDKManagerT::cancelRecord();
        SDKManagerT::stopVoice();
        SDKManagerT::setVoiceSender(nullptr);
        EXPECT_EQ(voiceCodecUsers(), 0) << "every user let the codec go";
    }

    static std::string base() { return "http://127.0.0.1:" + std::to_string(s_server->port()) + "/"; }
    static void serve(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the server is asked for it.
        std::ofstream(s_dir / "served" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The server's count runs on through the suite, so a test takes it beforehand and compares the
    // difference.
    static int gets() { return std::stoi(s_server->command("gets")); }
    // Records frames of the fed sine through the bridge and returns the clip sent.
    static std::vector<unsigned char> record(int frames)
    {
        Microphone::start(1000.0, frames);
        SDKManagerT::beganRecord();
        // Sending before the last frame is handled could leave that frame out of the clip.
        EXPECT_TRUE(Microphone::waitUntilFed());
        SDKManagerT::sendRecord();
        // An empty result makes the caller's size check fail, where back() on an empty list would
        // be undefined.
        if (SentClip::clips.empty())
            return {};
        // Each clip is also a seed of the voice fuzzer when GE_FUZZ_SEED_DIR is set.
        ge::test::keepAsFuzzSeed("voice", std::string(SentClip::clips.back().begin(), SentClip::clips.back().end()));
        return SentClip::clips.back();
    }
    // Takes the given number of frames from the loopback output and returns the largest absolute
    // sample, 0 for silence. The sound is interleaved stereo, so the buffer holds two floats per
    // frame.
    static float loudestLoopbackSample(int frames)
    {
        std::vector<float> stereo(std::size_t(frames) * 2);
        ge::host::AudioOutput::render(stereo.data(), frames);
        float top = 0;
        for (float sample : stereo)
            top = std::max(top, std::fabs(sample));
        return top;
    }

    inline static ge::test::PythonServer* s_server = nullptr;
};

} // namespace

TEST_F(Voice, CodecEncodesFramesOf38BytesAndDecodesThemBack)
{
    std::int16_t frame[kVoiceFrameSamples];
    unsigned char bytes[kVoiceFrameBytes + 8];
    EXPECT_EQ(voiceCodecEncodeFrame(frame, bytes), 0) << "no user holds the codec";

    // Held twice, so that the first release below leaves one user and only the second brings the
    // count to zero.
    voiceCodecRetain();
    voiceCodecRetain();
    EXPECT_EQ(voiceCodecUsers(), 2);
    std::vector<unsigned char> clip;
    for (int i = 0; i < 50; ++i) {
        sine(frame, kVoiceFrameSamples, i * kVoiceFrameSamples);
        ASSERT_EQ(voiceCodecEncodeFrame(frame, bytes), kVoiceFrameBytes) << "frame " << i;
        clip.insert(clip.end(), bytes, bytes + kVoiceFrameBytes);
    }
    // The room given is the most written, whatever a frame needs.
    std::fill(std::begin(bytes), std::end(bytes), 0xAA);
    sine(frame, kVoiceFrameSamples, 0);
    EXPECT_LE(voiceCodecEncodeFrame(frame, bytes, 10), 10);
    // This is the first byte beyond the ten allowed; still 0xAA, it shows that the encoder stopped
    // in time.
    EXPECT_EQ(bytes[10], 0xAA);

    std::int16_t decoded[kVoiceFrameSamples];
    double loudness = 0;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(voiceCodecDecodeFrame(clip.data() + i * kVoiceFrameBytes, kVoiceFrameBytes, decoded),
                  kVoiceFrameSamples);
        // The first 25 frames, half a second, are left out so that the start of the stream does
        // not count. The division by 25 makes the sum the mean over frames 25 to 49.
        if (i >= 25)
            loudness += rms(decoded, kVoiceFrameSamples) / 25;
    }
    EXPECT_GT(loudness, 2000) << "the tone comes back (a sine of amplitude 8000 has an RMS of 5657)";
    // The RMS of a wave cannot exceed its peak, so a value above the original amplitude of 8000
    // would mean that decoding made the tone louder.
    EXPECT_LT(loudness, 8000);

    voiceCodecRelease();
    EXPECT_EQ(voiceCodecUsers(), 1);
    voiceCodecRelease();
    voiceCodecRelease();
    EXPECT_EQ(voiceCodecUsers(), 0) << "an extra release does not go below zero";
    // Without a user decoding yields no samples, just as encoding yielded no bytes at the top.
    EXPECT_EQ(voiceCodecDecodeFrame(clip.data(), kVoiceFrameBytes, decoded), 0);
}

TEST_F(Voice, RecordingThroughTheBridgeSendsWholeFrames)
{
    // At 20 ms and 38 bytes a frame, 250 frames are 5 s and 9500 bytes.
    const std::vector<unsigned char> clip = record(250);
    ASSERT_EQ(SentClip::clips.size(), 1u);
    EXPECT_EQ(SentClip::commandId, 638);
    EXPECT_EQ(clip.size(), 250u * kVoiceFrameBytes) << "5 s of voice";

    // Without a recorder there is nothing to send or drop.
    SDKManagerT::sendRecord();
    SDKManagerT::cancelRecord();
    EXPECT_EQ(SentClip::clips.size(), 1u);

    // A second start drops the first recording; a cancelled one sends nothing.
    Microphone::start(2000.0, 40);
    SDKManagerT::beganRecord();
    ASSERT_TRUE(Microphone::waitUntilFed());
    // The recording sent earlier has given its hold back, so the one user is the recording still
    // open here.
    EXPECT_EQ(voiceCodecUsers(), 1);
    // Starts over the open recording. The clip holds the 10 new frames, 380 bytes, and none of the
    // 40 before them.
    EXPECT_EQ(record(10).size(), 10u * kVoiceFrameBytes);
    Microphone::start(3000.0, 5);
    SDKManagerT::beganRecord();
    ASSERT_TRUE(Microphone::waitUntilFed());
    SDKManagerT::cancelRecord();
    // The two clips are the one of 250 frames and the one of 10.
    EXPECT_EQ(SentClip::clips.size(), 2u);
}

TEST_F(Voice, ScriptsRecordThroughTheBridge)
{
    Microphone::start(1000.0, 30);
    EXPECT_EQ(eval("return tostring(LuaObjcBridge.callStaticMethod('SDKManagerT', 'beganRecord', {}))"), "true");
    ASSERT_TRUE(Microphone::waitUntilFed());
    // The cancel comes when the recording has already been sent, and must leave that clip alone.
    run("LuaObjcBridge.callStaticMethod('SDKManagerT', 'sendRecord', {})"
        " LuaObjcBridge.callStaticMethod('SDKManagerT', 'cancelRecord', {})");
    ASSERT_EQ(SentClip::clips.size(), 1u);
    EXPECT_EQ(SentClip::clips[0].size(), 30u * kVoiceFrameBytes);
}

TEST_F(Voice, RecordingStopsItselfAtTwelveSeconds)
{
    // The start time counts in whole seconds: from 1000.5 the cap comes 11.5 s in.
    Microphone::start(1000.5, 100000);
    // The feed has 100000 frames, 2000 s of voice, so it cannot run dry first: the stop has to
    // come from the recorder.
    SDKManagerT::beganRecord();
    ASSERT_TRUE(ge::test::pumpUntil([] { return voiceCodecUsers() == 0; })) << "the recording let the codec go";
    const int fedAtStop = Microphone::fed;
    // The capture thread's end shows nowhere; a capture that ends passes
    // however short this turns out under load.
    ge::test::pumpFor(0.1);
    // One more frame is allowed, because the capture thread may be in the middle of one when the
    // count is read.
    EXPECT_LE(Microphone::fed - fedAtStop, 1) << "the capture ended";
    // A recording that stopped by itself is kept until it is sent, so the clip still arrives here.
    SDKManagerT::sendRecord();
    ASSERT_EQ(SentClip::clips.size(), 1u);
    const std::size_t frames = SentClip::clips[0].size() / kVoiceFrameBytes;
    EXPECT_EQ(SentClip::clips[0].size() % kVoiceFrameBytes, 0u);
    // 11.5 s at 0.02 s a frame are 575 frames. The clock is a sum of many rounded additions of
    // 0.02, so one frame either way is accepted.
    EXPECT_GE(frames, 574u);
    EXPECT_LE(frames, 576u);
}

TEST_F(Voice, PlaybackDecodesWholeFramesAndTheNextClipCutsTheFirst)
{
    // Encoding needs a user of the codec. This hold is released before playback starts, so that
    // the counts below are those of the player alone.
    voiceCodecRetain();
    std::vector<unsigned char> clip;
    std::int16_t frame[kVoiceFrameSamples];
    unsigned char bytes[kVoiceFrameBytes];
    for (int i = 0; i < 10; ++i) {
        sine(frame, kVoiceFrameSamples, i * kVoiceFrameSamples);
        voiceCodecEncodeFrame(frame, bytes);
        clip.insert(clip.end(), bytes, bytes + kVoiceFrameBytes);
    }
    voiceCodecRelease();
    clip.insert(clip.end(), 5, 0x11);

    Play play;
    play.PlayVoive(clip.data(), std::int64_t(clip.size()));
    // The total counts decoded bytes: a frame is 160 samples of 2 bytes, 320 in all, so ten frames
    // give 3200.
    EXPECT_EQ(play.totalSize(), 10 * 320) << "ten frames of 20 ms; the 5-byte tail is ignored";
    EXPECT_TRUE(play.isPlaying());
    EXPECT_EQ(voiceCodecUsers(), 1);
    // One byte short of a frame. Such a clip still replaces the one playing, and the player keeps
    // its hold on the codec until it is stopped.
    play.PlayVoive(clip.data(), 37);
    EXPECT_EQ(play.totalSize(), 0);
    EXPECT_FALSE(play.isPlaying()) << "nothing to hear";
    EXPECT_EQ(voiceCodecUsers(), 1) << "the first clip's hold went with it";
    play.Stop();
    EXPECT_EQ(voiceCodecUsers(), 0);
}

TEST_F(Voice, DownloadedClipPlaysAndIsCachedAfterwards)
{
    // 100 frames of 38 bytes make the 3800 bytes looked for in the log below.
    serve("clip-a", record(100));
    LogCapture log;
    const int before = gets();
    PlayVoice* voice = PlayVoice::getInstance();
    voice->downFile(base(), "clip-a");
    EXPECT_TRUE(voice->isDownloading());
    ASSERT_TRUE(ge::test::pumpUntil([&] { return log.contains("voice size is 3800"); }));
    EXPECT_FALSE(voice->isDownloading());
    EXPECT_TRUE(log.contains("voice file [clip-a] does not exist,downloading..."));
    EXPECT_TRUE(log.contains("download succeed"));
    EXPECT_TRUE(voice->isVoiceCached("clip-a"));
    EXPECT_TRUE(std::filesystem::exists(voice->voiceDirectory() + "clip-a"));
    EXPECT_GT(loudestLoopbackSample(4410), 0.02f) << "the clip is heard";

    voice->downFile(base(), "clip-a");
    // Nothing is pumped between the call and this check: a cached clip is dealt with inside
    // downFile() itself.
    EXPECT_TRUE(log.contains("voice file [clip-a] already exist"));
    EXPECT_EQ(gets(), before + 1) << "the cached clip is not fetched again";
    EXPECT_GT(loudestLoopbackSample(4410), 0.02f);
}

TEST_F(Voice, OneDownloadAtATimeAndFailuresLeaveNothingStuck)
{
    serve("slow-b", record(20));
    serve("clip-c", record(20));
    LogCapture log;
    PlayVoice* voice = PlayVoice::getInstance();
    const int before = gets();
    voice->downFile(base(), "slow-b");
    // Asked for without pumping in between, so the first download cannot have ended yet.
    voice->downFile(base(), "clip-c");
    EXPECT_TRUE(
        log.contains("voice file [clip-c] not downloaded: [slow-b] is still downloading; ask again once it has ended"));
    ASSERT_TRUE(ge::test::pumpUntil([&] { return !voice->isDownloading(); }));
    EXPECT_EQ(gets(), before + 1) << "the second request was dropped";
    EXPECT_FALSE(voice->isVoiceCached("clip-c"));

    // This name was never served. The failed download has to lower the flag just as a successful
    // one does.
    voice->downFile(base(), "missing");
    ASSERT_TRUE(ge::test::pumpUntil([&] { return !voice->isDownloading(); }));
    EXPECT_TRUE(log.contains("download Failed"));
    // An unusable URL fails at once; the flag must not block later downloads.
    voice->downFile("", "no-base");
    EXPECT_TRUE(ge::test::pumpUntil([&] { return !voice->isDownloading(); }));

    // Names come from other players: anything but one plain entry is refused.
    for (const char* name : {"../escape", "a/b", "..", ".", ""}) {
        // A refusal comes at once and never raises the flag, so it can be checked without pumping.
        voice->downFile(base(), name);
        EXPECT_FALSE(voice->isDownloading()) << name;
        EXPECT_TRUE(log.contains(std::string("voice file name [") + name + "] refused")) << name;
    }
    // The clip dropped earlier now arrives, which shows that neither the failures nor the refusals
    // block a later download.
    voice->downFile(base(), "clip-c");
    EXPECT_TRUE(ge::test::pumpUntil([&] { return voice->isVoiceCached("clip-c") && !voice->isDownloading(); }));
}

// A clip that trickles in ends at its deadline (here shortened), with
// nothing of it kept, and the clip dropped meanwhile comes when asked again.
TEST_F(Voice, ATricklingClipEndsAtItsDeadline)
{
    serve("clip-e", record(20));
    LogCapture log;
    PlayVoice* voice = PlayVoice::getInstance();
    voice->setDownloadDeadline(300);
    // A shared pointer to null still calls its deleter, so the usual deadline comes back on every
    // way out, also when an ASSERT returns early. The object is shared by the whole process, and
    // later tests would otherwise keep the 300 ms.
    const std::shared_ptr<void> restore(nullptr,
                                        [&](void*) { voice->setDownloadDeadline(PlayVoice::kDownloadDeadlineMs); });
    voice->downFile(base(), "trickle-d");
    voice->downFile(base(), "clip-e");
    ASSERT_TRUE(ge::test::pumpUntil([&] { return !voice->isDownloading(); }));
    EXPECT_TRUE(log.contains("download Failed"));
    EXPECT_FALSE(voice->isVoiceCached("trickle-d"));
    // A partial file under the temporary name would also be something kept.
    EXPECT_FALSE(voice->isVoiceCached("trickle-d.tmp"));

    voice->downFile(base(), "clip-e");
    EXPECT_TRUE(ge::test::pumpUntil([&] { return voice->isVoiceCached("clip-e") && !voice->isDownloading(); }));
    // 20 frames of 38 bytes.
    EXPECT_TRUE(log.contains("voice size is 760"));
}

TEST_F(Voice, ClipsLargerThanARecordingAreRefusedUnread)
{
    LogCapture log;
    // Cached from another player: one byte more than a recording can hold.
    PlayVoice* voice = PlayVoice::getInstance();
    // Written straight into the cache directory, so downFile() finds the file there and comes to
    // the size check without a download.
    std::ofstream(voice->voiceDirectory() + "huge-clip", std::ios::binary)
        << std::string(std::size_t(Recorder::kClipBytes) + 1, '\x5a');
    voice->downFile(base(), "huge-clip");
    EXPECT_TRUE(log.contains("refused: not a clip of at most 102400 bytes"));
    EXPECT_FALSE(log.contains("voice size is")) << "read whole before the check";

    // Handed over directly, it is not decoded either; a clip at the limit is.
    const std::vector<unsigned char> recorded = record(50);
    std::vector<unsigned char> big;
    // Adds whole clips of 50 frames, 1900 bytes each, while another one fits below the limit of
    // 102400: 53 of them, or 100700 bytes.
    while (big.size() + recorded.size() <= std::size_t(Recorder::kClipBytes))
        big.insert(big.end(), recorded.begin(), recorded.end());
    // Counted before the padding: 100700 / 38 = 2650 frames. The 0x5a bytes added next have room
    // for 44 more frames within the limit, but are expected to add nothing to the decoded size.
    const std::size_t frames = big.size() / kVoiceFrameBytes;
    big.resize(std::size_t(Recorder::kClipBytes) + 1, 0x5a);
    Play play;
    play.PlayVoive(big.data(), std::int64_t(big.size()));
    EXPECT_EQ(play.totalSize(), 0);
    EXPECT_FALSE(play.isPlaying());
    // The same buffer without its last byte is exactly at the limit. The 2650 real frames decode
    // to 2650 * 160 * 2 = 848000 bytes.
    play.PlayVoive(big.data(), Recorder::kClipBytes);
    EXPECT_EQ(play.totalSize(), std::int64_t(frames) * kVoiceFrameSamples * 2);
    play.Stop();
}

TEST_F(Voice, ScriptClass)
{
    // The name 'x/y' is refused before anything is requested, so that row needs no server; it
    // shows that the call returns its object even then.
    const struct {
        const char* body;
        const char* result;
    } cases[] = {
        {"return tolua.type(PlayVoice:getInstance())", "PlayVoice"},
        {"return PlayVoice:getInstance() == PlayVoice:getInstance()", "true"},
        {"local v = PlayVoice:getInstance() return v:downFile('http://127.0.0.1:1/', 'x/y') == v", "true"},
        {"PlayVoice:getInstance(1)",
         "error: PlayVoice:getInstance has wrong number of arguments: 1, was expecting 0\n "},
        {"PlayVoice:getInstance():downFile('a')",
         "error: PlayVoice:downFile has wrong number of arguments: 1, was expecting 2 \n"},
        {"PlayVoice:getInstance():downFile('a', {})",
         "error: invalid arguments in function 'lua_playvoice_PlayVoice_downFile'"},
        {"PlayVoice.downFile(ge.Node:create(), 'a', 'b')",
         "error: invalid 'self' in function 'lua_playvoice_PlayVoice_downFile': an object of class ge.Node where "
         "PlayVoice was wanted; call it with ':' (object:downFile(...)), not '.'"},
    };
    for (const auto& c : cases)
        if (std::string(c.result).rfind("error: ", 0) == 0)
            EXPECT_TRUE(saysBindingText(eval(c.body), c.result)) << c.body;
        else
            EXPECT_EQ(eval(c.body), c.result) << c.body;
}
