/*
 * Decodes sounds through libsndfile, either piece by piece with read and seek or whole for an
 * OpenAL buffer. AudioDecoder opens a path or bytes in memory, and finishOpen turns the library's
 * description into a Format and a frame count. For whole sounds, loadAudioFileData picks by file
 * name between keeping the stored bytes and converting to 16 bits. Both routes fill the buffer
 * through readSamples, which charges its growth to the current load, and handToOpenAL settles that
 * charge once the samples are copied.
 */
#include "engine/platform/host/audio/AudioDecoder.h"

#include "engine/foundation/LoadBudget.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

namespace ge {
namespace host {

namespace {

// The values of AL_FORMAT_MONO8, AL_FORMAT_MONO16 and AL_FORMAT_STEREO16. The stereo 8-bit value,
// 0x1102, arises only from the sum in loadPcmWithAudioFile.
constexpr int kFormatMono8 = 0x1100;
constexpr int kFormatMono16 = 0x1101;
constexpr int kFormatStereo16 = 0x1103;

SNDFILE* handle(void* file)
{
    return static_cast<SNDFILE*>(file);
}

// Decides by name alone. A dot before the last slash belongs to a directory, so "a.b/click" counts
// as having no extension and takes the WAV route, as do "click." and "CLICK.WAV"; "click.ogg" does
// not.
bool hasWavRoute(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return true;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "wav" || ext.empty();
}

} // namespace

// Bytes in memory seen through the library's virtual I/O.
struct AudioDecoder::Memory {
    const unsigned char* data;
    sf_count_t size;
    sf_count_t position;

    static sf_count_t length(void* user) { return static_cast<Memory*>(user)->size; }
    static sf_count_t seek(sf_count_t offset, int whence, void* user)
    {
        auto* m = static_cast<Memory*>(user);
        sf_count_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
        const sf_count_t target = base + offset;
        // The end itself is a valid position, where read returns 0. Refusing anything outside
        // keeps position between 0 and size, which read relies on for its pointer.
        if (target < 0 || target > m->size)
            return -1;
        m->position = target;
        return target;
    }
    static sf_count_t read(void* out, sf_count_t count, void* user)
    {
        auto* m = static_cast<Memory*>(user);
        // Cuts the request to what is left: with size 10 and position 8, asking for 4 bytes gives
        // 2.
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, m->size - m->position));
        if (n > 0)
            std::memcpy(out, m->data + m->position, static_cast<std::size_t>(n));
        m->position += n;
        return n;
    }
    // The library's table has a slot for writing; files are opened here for reading only.
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* user) { return static_cast<Memory*>(user)->position; }
};

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder()
{
    close();
}

void AudioDecoder::close()
{
    // The library's handle goes first, because it holds a pointer to the Memory record released
    // below. Both open methods start with this call, so one decoder can be used for several files
    // in turn.
    if (_file)
        sf_close(handle(_file));
    _file = nullptr;
    _memory.reset();
    _format = Format();
    _frames = 0;
    _name.clear();
}

long AudioDecoder::open(const std::string& path)
{
    close();
    struct stat file {};
    // Directories, devices and pipes are refused here as well as missing files.
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return SF_ERR_SYSTEM;
    // Counted as a picture's file is: its bytes raise the load's limit by
    // their share, so that a long honest sound brings its room with it.
    const std::shared_ptr<LoadBudget> load = LoadBudget::current();
    if (load && !load->takeFile(path, static_cast<std::uint64_t>(file.st_size), static_cast<std::uint64_t>(file.st_dev),
                                static_cast<std::uint64_t>(file.st_ino)))
        return kCut;
    SF_INFO info{};
    _file = sf_open(path.c_str(), SFM_READ, &info);
    if (!_file)
        return openFailure();
    _name = path;
    return finishOpen();
}

long AudioDecoder::openMemory(const void* data, std::size_t size)
{
    close();
    // Only the pointer is kept, not a copy of the bytes. The record lives on the heap because the
    // library keeps its address for every callback until sf_close.
    _memory.reset(new (std::nothrow) Memory{static_cast<const unsigned char*>(data), static_cast<sf_count_t>(size), 0});
    if (!_memory)
        return SF_ERR_SYSTEM;
    SF_VIRTUAL_IO io{&Memory::length, &Memory::seek, &Memory::read, &Memory::write, &Memory::tell};
    SF_INFO info{};
    _file = sf_open_virtual(&io, SFM_READ, &info, _memory.get());
    if (!_file) {
        _memory.reset();
        return openFailure();
    }
    _name = "sound data";
    return finishOpen();
}

long AudioDecoder::openFailure()
{
    // The library's code for a missing file, which its MPEG reader also gives
    // for data it cannot read: the data is there (the file was found, or is
    // in memory), so it is unreadable data.
    constexpr long kLibraryNoFile = 7;
    // A failed open leaves no handle, so the error is asked for with null, which gives the
    // library's last open error.
    const long status = sf_error(nullptr);
    // Zero would tell the caller that the open succeeded.
    if (status == 0)
        return SF_ERR_UNRECOGNISED_FORMAT;
    return status == kLibraryNoFile ? static_cast<long>(SF_ERR_MALFORMED_FILE) : status;
}

// Returns the rest of a sentence that has the file as its subject, with the library's own text in
// brackets for statuses other than the two tested first.
std::string AudioDecoder::describe(long status)
{
    if (status == kCut)
        return std::string();
    if (status == SF_ERR_SYSTEM)
        return "cannot be read";
    const std::string library = sf_error_number(static_cast<int>(status));
    const char* what = status == SF_ERR_UNRECOGNISED_FORMAT ? "is not a sound file ("
                       : status == SF_ERR_MALFORMED_FILE    ? "is unreadable: its data does not decode ("
                                                            : "is not a sound this engine plays (";
    return what + library + ")";
}

long AudioDecoder::finishOpen()
{
    SF_INFO info{};
    // Asks the handle again, since each open method's info is local to it.
    sf_command(handle(_file), SFC_GET_CURRENT_SF_INFO, &info, sizeof(info));
    // The library's mark for an unknown length is the largest 64-bit value, the same as
    // kUnknownLength, so it passes these tests and is stored as it is.
    if (info.channels < 1 || info.samplerate < 1 || info.samplerate > kMaxSampleRate || info.frames < 0) {
        close();
        return SF_ERR_MALFORMED_FILE;
    }
    _format.sampleRate = info.samplerate;
    _format.channels = info.channels;
    _frames = info.frames;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // True when the file's byte order differs from the processor's. On a little-endian machine,
    // big-endian 16-bit samples are therefore not raw PCM and have to go through read, which
    // converts them.
    const bool swapped = sf_command(handle(_file), SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    if (sub == SF_FORMAT_PCM_U8) {
        _format.bitsPerSample = 8;
        _format.rawPcm = true;
    } else if (sub == SF_FORMAT_PCM_16) {
        _format.bitsPerSample = 16;
        _format.rawPcm = !swapped;
    } else if (sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32) {
        // These get their true size but leave rawPcm false, since OpenAL's basic formats take none
        // of them. Compressed and floating-point data keep 0 bits.
        _format.bitsPerSample = sub == SF_FORMAT_PCM_S8 ? 8 : sub == SF_FORMAT_PCM_24 ? 24 : 32;
    }
    return 0;
}

std::int64_t AudioDecoder::read(std::int16_t* out, std::int64_t frames)
{
    if (!_file || frames <= 0)
        return 0;
    // The count is in frames, so the buffer must hold frames times channels samples: 100 stereo
    // frames need 200.
    const sf_count_t got = sf_readf_short(handle(_file), out, frames);
    return got > 0 ? got : 0;
}

std::int64_t AudioDecoder::readRaw(void* out, std::int64_t bytes)
{
    if (!_file || bytes <= 0)
        return 0;
    // Whole frames only: the library refuses partial ones.
    const std::int64_t frameBytes = std::int64_t(_format.channels) * std::max(1, _format.bitsPerSample / 8);
    // With 16-bit stereo a frame is 4 bytes, so a request for 10 bytes becomes 8. The max above
    // keeps the divisor from being zero when the format has no bit size.
    bytes -= bytes % frameBytes;
    const sf_count_t got = bytes > 0 ? sf_read_raw(handle(_file), out, bytes) : 0;
    return got > 0 ? got : 0;
}

bool AudioDecoder::seek(std::int64_t frame)
{
    // A frame equal to the length is allowed: it is the end, where the next read returns 0.
    if (!_file || frame < 0 || frame > _frames)
        return false;
    return sf_seek(handle(_file), frame, SEEK_SET) == frame;
}

namespace {

std::string framesText(std::int64_t frames)
{
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

// Reads the samples into `out->data` through `readBytes` (whole frames only),
// growing with what is decoded: a length the header tells is the most that
// is read, never what is allocated before the data is there, and reading
// stops at the file's real end. Each growth is taken from the load. False
// past kMaxDecodedBytes, past the load's limit, or when nothing decodes.
template <class ReadBytes>
bool readSamples(AudioDecoder& decoder, std::int64_t frameBytes, DecodedAudio* out, ReadBytes readBytes)
{
    std::vector<unsigned char>& data = out->data;
    // Swapping with an empty vector frees the memory, which clear would not; the capacity must
    // start at zero because growth is charged by capacity.
    std::vector<unsigned char>().swap(data);
    out->charged = 0;
    out->problem.clear();
    const bool known = decoder.length() != AudioDecoder::kUnknownLength;
    // Dividing the cap avoids overflow in length times frame size. With 4-byte frames the limit is
    // 268435456 / 4 = 67108864 frames; one more is refused before anything is read.
    if (known && decoder.length() > kMaxDecodedBytes / frameBytes) {
        out->problem = "claims " + framesText(decoder.length()) + ", past the " +
                       std::to_string(kMaxDecodedBytes >> 20) + " MB a sound loaded whole may take";
        return false;
    }
    // One frame past the cap tells a file of unknown length that is too long.
    const std::int64_t most = known ? decoder.length() * frameBytes : kMaxDecodedBytes + frameBytes;
    const std::int64_t piece = (std::int64_t(1) << 16) * frameBytes;
    LoadBudget::Use load;
    // A failed decode keeps nothing, and gives back what it took.
    const auto fail = [&](std::string problem) {
        out->problem = std::move(problem);
        std::vector<unsigned char>().swap(data);
        load->giveBack(LoadBudget::Kind::Bytes, out->charged);
        out->charged = 0;
        return false;
    };
    std::int64_t got = 0;
    while (got < most) {
        const std::int64_t want = std::min(piece, most - got);
        const auto capacity = static_cast<std::int64_t>(data.capacity());
        if (got + want > capacity) {
            // The capacity doubles but never exceeds the most that may be read. With 4-byte frames
            // a piece is 262144 bytes, and the capacity goes 262144, 524288, 1048576 and so on.
            // The load is asked before reserve, so a refused growth allocates nothing.
            const std::int64_t grown = std::min(std::max(2 * capacity, got + want), most);
            if (!load->take(LoadBudget::Kind::Bytes, static_cast<std::uint64_t>(grown - capacity), decoder.name()))
                return fail(std::string());
            out->charged += static_cast<std::uint64_t>(grown - capacity);
            data.reserve(static_cast<std::size_t>(grown));
        }
        data.resize(static_cast<std::size_t>(got + want));
        // Fewer bytes than asked for is not an error: the next read continues at got, and the
        // resize after the loop drops the unfilled tail.
        const std::int64_t n = readBytes(data.data() + got, want);
        if (n <= 0)
            break;
        got += n;
    }
    data.resize(static_cast<std::size_t>(got));
    // Only a file of unknown length can get here, by filling the one extra frame; a known length
    // was checked at the start.
    if (got > kMaxDecodedBytes)
        return fail("decodes past the " + std::to_string(kMaxDecodedBytes >> 20) + " MB a sound loaded whole may take");
    // Tells a header that promised frames from a file that is simply empty.
    if (got == 0)
        return fail(known && decoder.length() > 0 ? "claims " + framesText(decoder.length()) + " and holds none"
                                                  : std::string("holds no sound"));
    return true;
}

bool acceptsChannels(const AudioDecoder& decoder, DecodedAudio* out)
{
    if (decoder.format().channels <= 2)
        return true;
    out->problem = "has " + std::to_string(decoder.format().channels) + " channels; a sound plays one or two";
    return false;
}

} // namespace

bool loadPcmWithAudioFile(AudioDecoder& decoder, DecodedAudio* out)
{
    const AudioDecoder::Format& format = decoder.format();
    if (!acceptsChannels(decoder, out))
        return false;
    if (!format.rawPcm) {
        out->problem = "stores no 8- or 16-bit PCM, which a .wav file (or one without an extension) must";
        return false;
    }
    // With rawPcm set the sample size is 8 or 16 bits, so a frame has at least one byte and the
    // division in readSamples is sound.
    const std::int64_t frameBytes = std::int64_t(format.channels) * (format.bitsPerSample / 8);
    if (!readSamples(decoder, frameBytes, out,
                     [&](unsigned char* to, std::int64_t bytes) { return decoder.readRaw(to, bytes); }))
        return false;
    // Stereo adds 2 and 16-bit samples add 1: 16-bit stereo gives 0x1100 + 2 + 1 = 0x1103, 8-bit
    // mono stays 0x1100.
    out->alFormat = kFormatMono8 + (format.channels > 1 ? 2 : 0) + (format.bitsPerSample == 16 ? 1 : 0);
    out->sampleRate = static_cast<int>(format.sampleRate);
    return true;
}

bool loadPcmWithExtAudioFile(AudioDecoder& decoder, DecodedAudio* out)
{
    const AudioDecoder::Format& format = decoder.format();
    if (!acceptsChannels(decoder, out))
        return false;
    const std::int64_t frameBytes = 2 * std::int64_t(format.channels);
    // The decoder counts frames while readSamples counts bytes, so the size is converted both
    // ways. The division leaves no remainder, because both the piece and the total are whole
    // multiples of a frame.
    if (!readSamples(decoder, frameBytes, out, [&](unsigned char* to, std::int64_t bytes) {
            return decoder.read(reinterpret_cast<std::int16_t*>(to), bytes / frameBytes) * frameBytes;
        }))
        return false;
    out->alFormat = format.channels == 1 ? kFormatMono16 : kFormatStereo16;
    out->sampleRate = static_cast<int>(format.sampleRate);
    return true;
}

bool loadAudioFileData(const std::string& path, DecodedAudio* out)
{
    // An empty path fails without setting a problem, so the caller has nothing to log.
    if (path.empty())
        return false;
    AudioDecoder decoder;
    const long status = decoder.open(path);
    if (status != 0) {
        out->problem = AudioDecoder::describe(status);
        return false;
    }
    return hasWavRoute(path) ? loadPcmWithAudioFile(decoder, out) : loadPcmWithExtAudioFile(decoder, out);
}

bool handToOpenAL(DecodedAudio& decoded, const std::string& file, const std::function<bool()>& fill)
{
    LoadBudget::Use load;
    const std::uint64_t copy = decoded.data.size();
    // The copy is charged while the decoded samples are still counted, so a 10 MB sound needs room
    // for 20 MB for a moment and keeps 10 afterwards. If fill fails, the copy's share goes back at
    // once.
    bool ok = load->take(LoadBudget::Kind::Bytes, copy, file);
    if (ok && !fill()) {
        load->giveBack(LoadBudget::Kind::Bytes, copy);
        ok = false;
    }
    std::vector<unsigned char>().swap(decoded.data);
    // Gives back what was charged, not the data's size: the buffer may have grown beyond the
    // samples it ended up holding. This runs on failure too, so the decoded samples are gone
    // either way.
    load->giveBack(LoadBudget::Kind::Bytes, decoded.charged);
    decoded.charged = 0;
    return ok;
}

} // namespace host
} // namespace ge
