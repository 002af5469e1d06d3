#pragma once
// Sound files the audio tests write for themselves: WAV files of generated
// tones, and files in other containers through the packaged sound-file
// library's encoders.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/FuzzSeeds.h"

namespace ge {
namespace test {

// Interleaved 16-bit samples of a sine tone at `amplitude` (0..1) on every channel.
inline std::vector<std::int16_t> toneSamples(int rate, int channels, std::int64_t frames, double hz, double amplitude)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames * channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(i * channels + c)] = static_cast<std::int16_t>(std::lround(v * 32767.0));
    }
    return samples;
}

inline void putLE(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A canonical PCM WAV file image: 8-bit samples are given as 16-bit and
// stored unsigned.
inline std::vector<unsigned char> wavBytes(int rate, int channels, int bits, const std::vector<std::int16_t>& samples)
{
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * (bits / 8));
    std::vector<unsigned char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    putLE(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(out, 16, 4);
    putLE(out, 1, 2);
    putLE(out, static_cast<std::uint32_t>(channels), 2);
    putLE(out, static_cast<std::uint32_t>(rate), 4);
    putLE(out, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    putLE(out, static_cast<std::uint32_t>(channels * bits / 8), 2);
    putLE(out, static_cast<std::uint32_t>(bits), 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLE(out, dataBytes, 4);
    for (std::int16_t s : samples) {
        if (bits == 8)
            out.push_back(static_cast<unsigned char>((s >> 8) + 128));
        else
            putLE(out, static_cast<std::uint16_t>(s), 2);
    }
    return out;
}

// A FLAC file of 42 bytes: its stream info claims `frames` frames of 16-bit
// samples and no audio frame follows.
inline std::vector<unsigned char> flacClaiming(std::uint64_t frames, int channels = 2, int rate = 44100)
{
    std::vector<unsigned char> out = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34, 0x10, 0, 0x10, 0, 0, 0, 0, 0, 0, 0};
    const std::uint64_t packed = std::uint64_t(rate) << 44 | std::uint64_t(channels - 1) << 41 |
                                 std::uint64_t(15) << 36 | (frames & 0xFFFFFFFFFull);
    for (int i = 7; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(packed >> (8 * i)));
    out.resize(42, 0); // the samples' digest, unknown
    return out;
}

// With GE_FUZZ_SEED_DIR set, every file a test writes is also kept there as
// a seed of the decoder's fuzz target.
inline void offerSeed(const std::string& path, const std::vector<unsigned char>& bytes)
{
    ge::test::keepAsFuzzSeed(path.substr(path.rfind('/') + 1), std::string(bytes.begin(), bytes.end()));
}

inline bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes, bool seed = true)
{
    if (seed)
        offerSeed(path, bytes);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline std::vector<unsigned char> readBytes(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char block[4096];
        std::size_t n = 0;
        while ((n = std::fread(block, 1, sizeof(block), f)) > 0)
            bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
    }
    return bytes;
}

inline bool writeWav(const std::string& path, int rate, int channels, const std::vector<std::int16_t>& samples,
                     int bits = 16)
{
    return writeBytes(path, wavBytes(rate, channels, bits, samples));
}

// A tone WAV file of `seconds` (16-bit).
inline bool writeToneWav(const std::string& path, int rate, int channels, double seconds, double hz = 1000.0,
                         double amplitude = 0.5)
{
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
    return writeWav(path, rate, channels, toneSamples(rate, channels, frames, hz, amplitude));
}

// The library gives each Ogg stream it writes a serial number drawn from the
// clock; every page gets serial 1 instead (and its checksum again), so a test
// writes the same bytes on every run.
inline void fixOggSerials(std::vector<unsigned char>& bytes)
{
    constexpr std::size_t kHeader = 27;
    for (std::size_t page = 0; page + kHeader <= bytes.size();) {
        if (std::string(bytes.begin() + page, bytes.begin() + page + 4) != "OggS")
            return;
        const std::size_t segments = bytes[page + 26];
        std::size_t size = kHeader + segments;
        if (page + size > bytes.size())
            return;
        for (std::size_t i = 0; i < segments; ++i)
            size += bytes[page + kHeader + i];
        if (page + size > bytes.size())
            return;
        const unsigned char serial[4] = {1, 0, 0, 0};
        std::copy(serial, serial + 4, bytes.begin() + page + 14);
        std::fill(bytes.begin() + page + 22, bytes.begin() + page + 26, 0);
        std::uint32_t crc = 0;
        for (std::size_t i = page; i < page + size; ++i) {
            crc ^= std::uint32_t(bytes[i]) << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
        for (int i = 0; i < 4; ++i)
            bytes[page + 22 + i] = static_cast<unsigned char>(crc >> (8 * i));
        page += size;
    }
}

// Encodes samples with the sound-file library (e.g. SF_FORMAT_OGG | SF_FORMAT_VORBIS
// or SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III); false when it cannot.
inline bool writeEncoded(const std::string& path, int format, int rate, int channels,
                         const std::vector<std::int16_t>& samples)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // In pieces: the Vorbis encoder does not take very long writes at once.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    bool ok = true;
    for (sf_count_t done = 0; ok && done < frames;) {
        const sf_count_t piece = std::min<sf_count_t>(4096, frames - done);
        ok = sf_writef_short(file, samples.data() + done * channels, piece) == piece;
        done += piece;
    }
    if (sf_close(file) != 0 || !ok)
        return false;
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG)
        return true;
    std::vector<unsigned char> bytes = readBytes(path);
    fixOggSerials(bytes);
    return writeBytes(path, bytes, false);
}

} // namespace test
} // namespace ge
