#pragma once
// The platform's audio-file services on this host: one decoder over the
// packaged sound-file library (WAV, FLAC, Ogg Vorbis/Opus, MP3), used by both
// audio roads. It opens a file (or bytes in memory), tells its format and
// length, reads interleaved 16-bit PCM or the raw stored samples, and seeks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ge {
namespace host {

class AudioDecoder {
public:
    struct Format {
        double sampleRate = 0;
        int channels = 0;
        // Bits per stored sample for linear PCM data, 0 for anything else.
        int bitsPerSample = 0;
        // The stored samples are integer PCM that OpenAL takes as they are:
        // unsigned 8-bit or little-endian signed 16-bit.
        bool rawPcm = false;
    };

    // Largest sample rate accepted; sizes computed from a header's rate are
    // capped by it.
    static constexpr double kMaxSampleRate = 768000.0;

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // 0 on success, else the library's non-zero status (kCut when the load
    // in progress refused the file: its line names the file). A file with no
    // channel, no usable rate or a negative length is refused. A file opened
    // while a load runs counts against the load as a file it reads.
    long open(const std::string& path);
    // The bytes must outlive the decoder.
    long openMemory(const void* data, std::size_t size);
    static constexpr long kCut = -1;
    // Why a file could not be opened, for a log line; empty for kCut.
    static std::string describe(long status);
    void close();
    bool isOpen() const { return _file != nullptr; }

    const Format& format() const { return _format; }
    // The file's path, or "sound data" for bytes in memory: what log lines name.
    const std::string& name() const { return _name; }
    // Frames in the file, or kUnknownLength when the file does not tell
    // (a stream without a total, a cut file).
    std::int64_t length() const { return _frames; }
    static constexpr std::int64_t kUnknownLength = INT64_MAX;

    // Decodes up to `frames` frames as interleaved signed 16-bit samples;
    // returns the frames read (0 at the end or on an error).
    std::int64_t read(std::int16_t* out, std::int64_t frames);
    // Reads up to `bytes` bytes of the samples as stored; only meaningful
    // when format().rawPcm. Returns the bytes read.
    std::int64_t readRaw(void* out, std::int64_t bytes);
    // Moves to a frame; false when it is out of range or the seek fails.
    bool seek(std::int64_t frame);

private:
    struct Memory;
    // The status of an open the library refused.
    static long openFailure();
    long finishOpen();

    void* _file = nullptr;
    std::unique_ptr<Memory> _memory;
    Format _format;
    std::int64_t _frames = 0;
    std::string _name;
};

// Whole-file decoding for sound effects (the short sounds the sound engine
// keeps in OpenAL buffers): sample bytes, their OpenAL format and the rate.
// The samples grow with what the file decodes to, never to a length its
// header claims before the data is there, and each growth is taken from the
// load in progress on the thread (or from one of the decode's own).
struct DecodedAudio {
    std::vector<unsigned char> data;
    int alFormat = 0;
    int sampleRate = 0;
    // Why the file gave no sound, for the caller's one line; empty when a
    // load limit cut it (the limit's line named the file) or no file was named.
    std::string problem;
    // What `data` took from the load.
    std::uint64_t charged = 0;
};

// Largest decoded sound that is loaded whole.
constexpr std::int64_t kMaxDecodedBytes = 256ll * 1024 * 1024;

// Files named ".wav" (any case) or without an extension take the plain PCM
// route: at most two channels of unsigned 8-bit or little-endian 16-bit
// samples, stored bytes kept as they are. Every other file is converted to
// 16-bit PCM at its own rate (one or two channels). False when the file
// cannot be opened, is not acceptable, holds no samples or decodes past
// kMaxDecodedBytes or the load's limit.
bool loadAudioFileData(const std::string& path, DecodedAudio* out);
bool loadPcmWithAudioFile(AudioDecoder& decoder, DecodedAudio* out);
bool loadPcmWithExtAudioFile(AudioDecoder& decoder, DecodedAudio* out);

// Hands decoded samples to OpenAL, which keeps a copy of them: `fill` makes
// the copy (alBufferData) once the load in progress has granted its bytes;
// the decoded samples are freed after and their bytes given back, so the
// load counts the peak of both and keeps counting the copy. False, with
// nothing kept, when the load refuses the copy or `fill` fails.
bool handToOpenAL(DecodedAudio& decoded, const std::string& file, const std::function<bool()>& fill);

} // namespace host
} // namespace ge
