// Feeds arbitrary bytes to the voice decoder as a downloaded clip would reach
// it: every whole 38-byte frame is decoded into 160 samples.
#include "FuzzSupport.h"

#include "game/modules/VoiceCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start("voice_clip", {{"zeros", std::string(kVoiceFrameBytes * 2, '\0')},
                               {"ones", std::string(kVoiceFrameBytes * 3 + 5, '\xff')}});
    voiceCodecRetain();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::int16_t samples[kVoiceFrameSamples];
    for (std::size_t offset = 0; offset + kVoiceFrameBytes <= size; offset += kVoiceFrameBytes)
        voiceCodecDecodeFrame(data + offset, kVoiceFrameBytes, samples);
    return 0;
}
