// The decoder under both audio roads: formats, routes by file name, seeking,
// and files that are missing, cut short or made up.
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/host/audio/AudioDecoder.h"
#include "tests/engine/audio/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using ge::host::AudioDecoder;
using ge::host::DecodedAudio;
using ge::host::loadAudioFileData;

namespace {

std::vector<unsigned char> asBytes(const std::vector<std::int16_t>& samples)
{
    std::vector<unsigned char> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

} // namespace

TEST(AudioDecoderTest, WavRouteKeepsStoredSamplesAndFormat)
{
    ge::test::ScratchFolder dir;
    const auto stereo = ge::test::toneSamples(44100, 2, 4410, 1000, 0.5);
    const std::string path16 = dir.file("stereo.wav");
    ASSERT_TRUE(ge::test::writeWav(path16, 44100, 2, stereo));
    DecodedAudio decoded;
    ASSERT_TRUE(loadAudioFileData(path16, &decoded));
    EXPECT_EQ(0x1103, decoded.alFormat);
    EXPECT_EQ(44100, decoded.sampleRate);
    EXPECT_EQ(asBytes(stereo), decoded.data);

    const auto mono = ge::test::toneSamples(22050, 1, 1000, 440, 0.5);
    const std::string path8 = dir.file("mono8.wav");
    ASSERT_TRUE(ge::test::writeWav(path8, 22050, 1, mono, 8));
    ASSERT_TRUE(loadAudioFileData(path8, &decoded));
    EXPECT_EQ(0x1100, decoded.alFormat);
    EXPECT_EQ(22050, decoded.sampleRate);
    ASSERT_EQ(1000u, decoded.data.size());
    EXPECT_EQ(static_cast<unsigned char>((mono[10] >> 8) + 128), decoded.data[10]);
}

TEST(AudioDecoderTest, RouteFollowsTheFileName)
{
    // An 8-bit file stays 8-bit on the WAV route and is converted to 16-bit
    // on the other one, so the format tells the route taken.
    ge::test::ScratchFolder dir;
    const auto mono = ge::test::toneSamples(8000, 1, 800, 440, 0.5);
    const struct {
        const char* name;
        int format;
    } cases[] = {
        {"a.wav", 0x1100}, {"b.WAV", 0x1100}, {"noextension", 0x1100}, {"d.dir.x/e", 0x1100}, {"c.snd", 0x1101}};
    for (const auto& c : cases) {
        std::string path = dir.file(c.name);
        if (std::strchr(c.name, '/')) {
            const std::string folder = path.substr(0, path.rfind('/'));
            ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        }
        ASSERT_TRUE(ge::test::writeWav(path, 8000, 1, mono, 8)) << c.name;
        DecodedAudio decoded;
        ASSERT_TRUE(loadAudioFileData(path, &decoded)) << c.name;
        EXPECT_EQ(c.format, decoded.alFormat) << c.name;
        EXPECT_EQ(c.format == 0x1100 ? 800u : 1600u, decoded.data.size()) << c.name;
        if (std::strchr(c.name, '/')) {
            std::remove(path.c_str());
            rmdir(path.substr(0, path.rfind('/')).c_str());
        }
    }
}

TEST(AudioDecoderTest, MoreThanTwoChannelsAreRefusedOnBothRoutes)
{
    ge::test::ScratchFolder dir;
    const auto three = ge::test::toneSamples(44100, 3, 100, 1000, 0.5);
    for (const char* name : {"three.wav", "three.pcm"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(ge::test::writeWav(path, 44100, 3, three));
        DecodedAudio decoded;
        EXPECT_FALSE(loadAudioFileData(path, &decoded)) << name;
    }
}

TEST(AudioDecoderTest, MissingCutOrMadeUpFilesFailWithoutCrashing)
{
    ge::test::ScratchFolder dir;
    DecodedAudio decoded;
    EXPECT_FALSE(loadAudioFileData("", &decoded));
    EXPECT_FALSE(loadAudioFileData(dir.file("absent.wav"), &decoded));

    const auto bytes = ge::test::wavBytes(44100, 1, 16, ge::test::toneSamples(44100, 1, 1000, 1000, 0.5));
    const std::string header = dir.file("header.wav");
    ASSERT_TRUE(ge::test::writeBytes(header, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 20)));
    EXPECT_FALSE(loadAudioFileData(header, &decoded));

    const std::string noise = dir.file("noise.ogg");
    std::vector<unsigned char> junk(4096);
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<unsigned char>(i * 131 + 7);
    ASSERT_TRUE(ge::test::writeBytes(noise, junk));
    EXPECT_FALSE(loadAudioFileData(noise, &decoded));

    // Data cut short: what is there loads; a header claiming 4 GiB of data
    // allocates nothing near that.
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + 44 + 600);
    const std::string shortPath = dir.file("short.wav");
    ASSERT_TRUE(ge::test::writeBytes(shortPath, cut));
    ASSERT_TRUE(loadAudioFileData(shortPath, &decoded));
    EXPECT_LE(decoded.data.size(), 600u);
    cut[40] = cut[41] = cut[42] = 0xFF;
    cut[43] = 0xFF;
    ASSERT_TRUE(ge::test::writeBytes(shortPath, cut));
    if (loadAudioFileData(shortPath, &decoded)) {
        EXPECT_LE(decoded.data.size(), 600u);
    }
}

// Each failure says what it is: an MP3 of garbage is unreadable data, not
// a missing file (the library's MPEG reader answers with its missing-file
// code), and a folder or a missing file cannot be read.
TEST(AudioDecoderTest, FailuresAreDescribedAsWhatTheyAre)
{
    ge::test::ScratchFolder dir;
    std::vector<unsigned char> garbage(4000);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    const std::string garbageMp3 = dir.file("garbage.mp3");
    ASSERT_TRUE(ge::test::writeBytes(garbageMp3, garbage));
    const std::string textWav = dir.file("text.wav");
    ASSERT_TRUE(ge::test::writeBytes(textWav, std::vector<unsigned char>(64, 'x')));
    const std::string folder = dir.file("folder.mp3");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    const struct {
        std::string path;
        const char* said;
    } cases[] = {
        {garbageMp3, "is unreadable"},
        {textWav, "is not a sound file"},
        {dir.file("absent.mp3"), "cannot be read"},
        {folder, "cannot be read"},
    };
    for (const auto& c : cases) {
        DecodedAudio decoded;
        EXPECT_FALSE(loadAudioFileData(c.path, &decoded)) << c.path;
        EXPECT_EQ(0u, decoded.problem.find(c.said)) << c.path << ": " << decoded.problem;
        EXPECT_EQ(std::string::npos, decoded.problem.find("does not exist")) << c.path << ": " << decoded.problem;
    }
    rmdir(folder.c_str());
}

TEST(AudioDecoderTest, ReadsSeeksAndReportsTheFormat)
{
    const auto samples = ge::test::toneSamples(32000, 2, 3200, 500, 0.25);
    const auto bytes = ge::test::wavBytes(32000, 2, 16, samples);
    AudioDecoder decoder;
    ASSERT_EQ(0, decoder.openMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(32000, decoder.format().sampleRate);
    EXPECT_EQ(2, decoder.format().channels);
    EXPECT_EQ(16, decoder.format().bitsPerSample);
    EXPECT_EQ(3200, decoder.length());

    std::vector<std::int16_t> frames(200);
    ASSERT_EQ(100, decoder.read(frames.data(), 100));
    EXPECT_EQ(std::vector<std::int16_t>(samples.begin(), samples.begin() + 200), frames);
    ASSERT_TRUE(decoder.seek(3000));
    ASSERT_EQ(100, decoder.read(frames.data(), 100));
    EXPECT_EQ(std::vector<std::int16_t>(samples.begin() + 6000, samples.begin() + 6200), frames);
    EXPECT_EQ(100, decoder.read(frames.data(), 500)); // the last 100 frames
    EXPECT_EQ(0, decoder.read(frames.data(), 100));
    EXPECT_FALSE(decoder.seek(3201));
    EXPECT_FALSE(decoder.seek(-1));
    ASSERT_TRUE(decoder.seek(0));
    EXPECT_EQ(100, decoder.read(frames.data(), 100));
}

TEST(AudioDecoderTest, CompressedContainersDecodeToSixteenBitsAtTheirRate)
{
    ge::test::ScratchFolder dir;
    const auto samples = ge::test::toneSamples(44100, 2, 44100, 1000, 0.5);
    // The same samples are the same bytes on every run, as the tests' files
    // seed the fuzz run; the MP3 encoder's bytes differ (no test seeds them).
    const struct {
        const char* name;
        int format;
        bool repeatable;
    } cases[] = {{"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true},
                 {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
                 {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(ge::test::writeEncoded(path, c.format, 44100, 2, samples)) << c.name;
        DecodedAudio decoded;
        ASSERT_TRUE(loadAudioFileData(path, &decoded)) << c.name;
        EXPECT_EQ(0x1103, decoded.alFormat) << c.name;
        EXPECT_EQ(44100, decoded.sampleRate) << c.name;
        // Lossy coders pad or trim a little at the ends.
        EXPECT_NEAR(44100.0 * 4, static_cast<double>(decoded.data.size()), 44100.0 * 4 * 0.1) << c.name;
        if (c.repeatable) {
            const std::string again = dir.file(std::string("again-") + c.name);
            ASSERT_TRUE(ge::test::writeEncoded(again, c.format, 44100, 2, samples)) << c.name;
            EXPECT_EQ(ge::test::readBytes(path), ge::test::readBytes(again)) << c.name;
        }
    }
}

// Files that do not tell their length: an Ogg stream cut before its last
// page, a FLAC stream without its total (its first 131 bytes are enough).
// Their size is never taken from the length; what decodes is loaded.
TEST(AudioDecoderTest, FilesOfUnknownLengthLoadWhatTheyHold)
{
    ge::test::ScratchFolder dir;
    const auto samples = ge::test::toneSamples(44100, 2, 4410, 1000, 0.5);
    const std::string ogg = dir.file("whole.ogg");
    const std::string flac = dir.file("whole.flac");
    ASSERT_TRUE(ge::test::writeEncoded(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                                       ge::test::toneSamples(44100, 2, 44100, 1000, 0.5)));
    ASSERT_TRUE(ge::test::writeEncoded(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, samples));
    std::vector<unsigned char> oggBytes = ge::test::readBytes(ogg);
    std::vector<unsigned char> flacBytes = ge::test::readBytes(flac);
    ASSERT_GT(flacBytes.size(), 131u);
    // The total samples of the stream info block: 36 bits from byte 21.
    flacBytes[21] &= 0xF0;
    std::fill(flacBytes.begin() + 22, flacBytes.begin() + 26, 0);
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        std::size_t loads; // bytes of 16-bit samples, 0 when refused
    } cases[] = {
        {"cut.ogg", std::vector<unsigned char>(oggBytes.begin(), oggBytes.begin() + oggBytes.size() * 4 / 5), 0},
        {"nototal.flac", flacBytes, samples.size() * 2},
        {"nototal131.flac", std::vector<unsigned char>(flacBytes.begin(), flacBytes.begin() + 131), 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(ge::test::writeBytes(path, c.bytes)) << c.name;
        AudioDecoder decoder;
        ASSERT_EQ(0, decoder.open(path)) << c.name;
        EXPECT_EQ(AudioDecoder::kUnknownLength, decoder.length()) << c.name;
        DecodedAudio decoded;
        EXPECT_EQ(c.loads != 0, loadAudioFileData(path, &decoded)) << c.name;
        if (c.loads != 0) {
            EXPECT_EQ(c.loads, decoded.data.size()) << c.name;
            EXPECT_EQ(asBytes(samples), decoded.data) << c.name;
        }
        // The stored-sample route of the same bytes.
        AudioDecoder raw;
        ASSERT_EQ(0, raw.openMemory(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_FALSE(ge::host::loadPcmWithAudioFile(raw, &decoded)) << c.name;
    }
}

// A header's length is the most that is read, never what is allocated before
// the data is there: a file claiming frames it does not hold is refused with
// its reason, or keeps what it holds, and the samples grow only with that.
TEST(AudioDecoderTest, ClaimedLengthsAllocateOnlyWhatTheFileHolds)
{
    ge::test::ScratchFolder dir;
    const auto samples = ge::test::toneSamples(44100, 2, 4410, 1000, 0.5);
    const std::string tone = dir.file("tone.flac");
    ASSERT_TRUE(ge::test::writeEncoded(tone, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, samples));
    // The stream info's total samples (36 bits from byte 21) made 67,108,864.
    std::vector<unsigned char> claimsMore = ge::test::readBytes(tone);
    claimsMore[21] &= 0xF0;
    const unsigned char total[4] = {0x04, 0, 0, 0};
    std::copy(total, total + 4, claimsMore.begin() + 22);
    std::vector<unsigned char> emptyWav = ge::test::wavBytes(44100, 2, 16, {});
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        std::size_t loads; // bytes of samples, 0 when refused
        const char* problem;
    } cases[] = {
        {"claims.flac", ge::test::flacClaiming(67108864), 0, "claims 67108864 frames and holds none"},
        {"claims-more.flac", claimsMore, samples.size() * 2, ""},
        {"claims-past-the-cap.flac", ge::test::flacClaiming(67108865), 0,
         "claims 67108865 frames, past the 256 MB a sound loaded whole may take"},
        {"empty.wav", emptyWav, 0, "holds no sound"},
        {"empty.ogg", emptyWav, 0, "holds no sound"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(ge::test::writeBytes(path, c.bytes)) << c.name;
        DecodedAudio decoded;
        EXPECT_EQ(c.loads != 0, loadAudioFileData(path, &decoded)) << c.name;
        EXPECT_EQ(c.loads, decoded.data.size()) << c.name;
        EXPECT_LE(decoded.data.capacity(), std::size_t(1) << 20) << c.name;
        EXPECT_EQ(c.problem, decoded.problem) << c.name;
        if (c.loads != 0) {
            EXPECT_EQ(asBytes(samples), decoded.data) << c.name;
        }
    }
}

// Decoded samples are taken from the load as they grow; OpenAL's copy is
// taken before it is made, and the decoded samples are given back once freed.
// Past the limit the decode or the copy is refused and nothing is kept.
TEST(AudioDecoderTest, DecodesAndTheirCopyCountAgainstTheLoad)
{
    ge::test::ScratchFolder dir;
    const std::string path = dir.file("second.ogg");
    ASSERT_TRUE(ge::test::writeEncoded(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                                       ge::test::toneSamples(44100, 2, 44100, 1000, 0.5)));
    const std::uint64_t file = ge::test::readBytes(path).size();
    const std::uint64_t samples = 44100 * 4;
    ge::LoadBudget::Limits limits;
    limits.bytesPerFileByte = 0;
    const struct {
        const char* what;
        std::uint64_t limit;
        bool decodes;
        bool copied;
    } cases[] = {
        {"whole", 4 * samples, true, true},
        {"the copy refused", file + samples + samples / 2, true, false},
        {"the decode refused", file + samples / 2, false, false},
    };
    for (const auto& c : cases) {
        limits.bytes = c.limit;
        ge::LoadBudget::Use load(std::make_shared<ge::LoadBudget>(limits));
        const std::uint64_t refusals = ge::LoadBudget::refusals();
        DecodedAudio decoded;
        ASSERT_EQ(c.decodes, loadAudioFileData(path, &decoded)) << c.what;
        EXPECT_EQ(c.decodes ? file + decoded.charged : file, load->used(ge::LoadBudget::Kind::Bytes)) << c.what;
        bool filled = false;
        if (c.decodes) {
            EXPECT_EQ(samples, decoded.data.size()) << c.what;
            EXPECT_EQ(c.copied, ge::host::handToOpenAL(decoded, path, [&] { return filled = true; })) << c.what;
            EXPECT_TRUE(decoded.data.empty()) << c.what;
            EXPECT_EQ(0u, decoded.charged) << c.what;
        } else {
            EXPECT_TRUE(decoded.data.empty()) << c.what;
            EXPECT_EQ(0u, decoded.charged) << c.what;
            EXPECT_EQ("", decoded.problem) << c.what; // the limit's line names the file
        }
        EXPECT_EQ(c.copied, filled) << c.what;
        EXPECT_EQ(file + (c.copied ? samples : 0), load->used(ge::LoadBudget::Kind::Bytes)) << c.what;
        EXPECT_EQ(refusals + (c.copied ? 0 : 1), ge::LoadBudget::refusals()) << c.what;
        if (!c.copied) {
            EXPECT_NE(std::string::npos, ge::LoadBudget::lastRefusal().find(path)) << c.what;
        }
    }
}
