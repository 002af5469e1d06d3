#include "engine/platform/host/audio/AudioDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

namespace ge {
namespace host {

namespace {

constexpr int kFormatMono8 = 0x1100;
constexpr int kFormatMono16 = 0x1101;
constexpr int kFormatStereo16 = 0x1103;

SNDFILE* handle(void* file)
{
    return static_cast<SNDFILE*>(file);
}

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
        if (target < 0 || target > m->size)
            return -1;
        m->position = target;
        return target;
    }
    static sf_count_t read(void* out, sf_count_t count, void* user)
    {
        auto* m = static_cast<Memory*>(user);
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, m->size - m->position));
        if (n > 0)
            std::memcpy(out, m->data + m->position, static_cast<std::size_t>(n));
        m->position += n;
        return n;
    }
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
    if (_file)
        sf_close(handle(_file));
    _file = nullptr;
    _memory.reset();
    _format = Format();
    _frames = 0;
}

long AudioDecoder::open(const std::string& path)
{
    close();
    SF_INFO info{};
    _file = sf_open(path.c_str(), SFM_READ, &info);
    if (!_file) {
        const long status = sf_error(nullptr);
        return status != 0 ? status : static_cast<long>(SF_ERR_UNRECOGNISED_FORMAT);
    }
    return finishOpen();
}

long AudioDecoder::openMemory(const void* data, std::size_t size)
{
    close();
    _memory.reset(new (std::nothrow) Memory{static_cast<const unsigned char*>(data), static_cast<sf_count_t>(size), 0});
    if (!_memory)
        return SF_ERR_SYSTEM;
    SF_VIRTUAL_IO io{&Memory::length, &Memory::seek, &Memory::read, &Memory::write, &Memory::tell};
    SF_INFO info{};
    _file = sf_open_virtual(&io, SFM_READ, &info, _memory.get());
    if (!_file) {
        _memory.reset();
        const long status = sf_error(nullptr);
        return status != 0 ? status : static_cast<long>(SF_ERR_UNRECOGNISED_FORMAT);
    }
    return finishOpen();
}

long AudioDecoder::finishOpen()
{
    SF_INFO info{};
    sf_command(handle(_file), SFC_GET_CURRENT_SF_INFO, &info, sizeof(info));
    if (info.channels < 1 || info.samplerate < 1 || info.samplerate > kMaxSampleRate || info.frames < 0) {
        close();
        return SF_ERR_MALFORMED_FILE;
    }
    _format.sampleRate = info.samplerate;
    _format.channels = info.channels;
    _frames = info.frames;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const bool swapped = sf_command(handle(_file), SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    if (sub == SF_FORMAT_PCM_U8) {
        _format.bitsPerSample = 8;
        _format.rawPcm = true;
    } else if (sub == SF_FORMAT_PCM_16) {
        _format.bitsPerSample = 16;
        _format.rawPcm = !swapped;
    } else if (sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32) {
        _format.bitsPerSample = sub == SF_FORMAT_PCM_S8 ? 8 : sub == SF_FORMAT_PCM_24 ? 24 : 32;
    }
    return 0;
}

std::int64_t AudioDecoder::read(std::int16_t* out, std::int64_t frames)
{
    if (!_file || frames <= 0)
        return 0;
    const sf_count_t got = sf_readf_short(handle(_file), out, frames);
    return got > 0 ? got : 0;
}

std::int64_t AudioDecoder::readRaw(void* out, std::int64_t bytes)
{
    if (!_file || bytes <= 0)
        return 0;
    // Whole frames only: the library refuses partial ones.
    const std::int64_t frameBytes = std::int64_t(_format.channels) * std::max(1, _format.bitsPerSample / 8);
    bytes -= bytes % frameBytes;
    const sf_count_t got = bytes > 0 ? sf_read_raw(handle(_file), out, bytes) : 0;
    return got > 0 ? got : 0;
}

bool AudioDecoder::seek(std::int64_t frame)
{
    if (!_file || frame < 0 || frame > _frames)
        return false;
    return sf_seek(handle(_file), frame, SEEK_SET) == frame;
}

namespace {

// Reads the samples into `data` through `readBytes` (whole frames only). A
// known length is checked against the cap before anything is allocated and
// allocated at once; a length the file does not tell (or a cut file's) is
// read piece by piece until the end. False past kMaxDecodedBytes, and when a
// file of unknown length gives nothing.
template <class ReadBytes>
bool readSamples(AudioDecoder& decoder, std::int64_t frameBytes, std::vector<unsigned char>* data, std::int64_t* got,
                 ReadBytes readBytes)
{
    *got = 0;
    if (decoder.length() != AudioDecoder::kUnknownLength) {
        if (decoder.length() > kMaxDecodedBytes / frameBytes)
            return false;
        const std::int64_t bytes = decoder.length() * frameBytes;
        data->assign(static_cast<std::size_t>(bytes), 0);
        while (*got < bytes) {
            const std::int64_t n = readBytes(data->data() + *got, bytes - *got);
            if (n <= 0)
                break;
            *got += n;
        }
        return true;
    }
    const std::int64_t piece = (std::int64_t(1) << 16) * frameBytes;
    data->clear();
    for (;;) {
        data->resize(static_cast<std::size_t>(*got + piece));
        const std::int64_t n = readBytes(data->data() + *got, piece);
        if (n <= 0)
            break;
        *got += n;
        if (*got > kMaxDecodedBytes)
            return false;
    }
    data->resize(static_cast<std::size_t>(*got));
    return *got > 0;
}

} // namespace

bool loadPcmWithAudioFile(AudioDecoder& decoder, DecodedAudio* out)
{
    const AudioDecoder::Format& format = decoder.format();
    if (format.channels > 2 || !format.rawPcm)
        return false;
    const std::int64_t frameBytes = std::int64_t(format.channels) * (format.bitsPerSample / 8);
    std::int64_t got = 0;
    if (!readSamples(decoder, frameBytes, &out->data, &got,
                     [&](unsigned char* to, std::int64_t bytes) { return decoder.readRaw(to, bytes); }))
        return false;
    out->data.resize(static_cast<std::size_t>(got));
    out->alFormat = kFormatMono8 + (format.channels > 1 ? 2 : 0) + (format.bitsPerSample == 16 ? 1 : 0);
    out->sampleRate = static_cast<int>(format.sampleRate);
    return true;
}

bool loadPcmWithExtAudioFile(AudioDecoder& decoder, DecodedAudio* out)
{
    const AudioDecoder::Format& format = decoder.format();
    if (format.channels > 2)
        return false;
    const std::int64_t frameBytes = 2 * std::int64_t(format.channels);
    std::int64_t got = 0;
    // A known length keeps its full size: frames the file does not deliver stay silent.
    if (!readSamples(decoder, frameBytes, &out->data, &got, [&](unsigned char* to, std::int64_t bytes) {
            return decoder.read(reinterpret_cast<std::int16_t*>(to), bytes / frameBytes) * frameBytes;
        }))
        return false;
    out->alFormat = format.channels == 1 ? kFormatMono16 : kFormatStereo16;
    out->sampleRate = static_cast<int>(format.sampleRate);
    return true;
}

bool loadAudioFileData(const std::string& path, DecodedAudio* out)
{
    if (path.empty())
        return false;
    AudioDecoder decoder;
    if (decoder.open(path) != 0)
        return false;
    return hasWavRoute(path) ? loadPcmWithAudioFile(decoder, out) : loadPcmWithExtAudioFile(decoder, out);
}

} // namespace host
} // namespace ge
