// Feeds arbitrary bytes to the audio decoder as a sound file: opening,
// reading, seeking and the whole-file loaders must neither read outside
// their buffers nor leak, whatever the header claims.
#include "engine/platform/host/audio/AudioDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using ge::host::AudioDecoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    AudioDecoder decoder;
    if (decoder.openMemory(data, size) != 0)
        return 0;
    const AudioDecoder::Format format = decoder.format();
    std::vector<std::int16_t> frames(static_cast<std::size_t>(4096) * format.channels);
    for (int i = 0; i < 64; ++i) {
        const std::int64_t got = decoder.read(frames.data(), 4096);
        if (got == 0)
            break;
    }
    decoder.seek(decoder.length() / 2);
    decoder.read(frames.data(), 4096);
    if (decoder.seek(0)) {
        std::vector<unsigned char> raw(65536);
        decoder.readRaw(raw.data(), static_cast<std::int64_t>(raw.size()));
    }
    // The whole-file loaders, whatever length the file claims: they grow
    // with what decodes, within the load of their own that each opens.
    ge::host::DecodedAudio decoded;
    AudioDecoder wav;
    if (wav.openMemory(data, size) == 0)
        ge::host::loadPcmWithAudioFile(wav, &decoded);
    AudioDecoder other;
    if (other.openMemory(data, size) == 0)
        ge::host::loadPcmWithExtAudioFile(other, &decoded);
    return 0;
}
