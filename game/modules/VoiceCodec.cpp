/*
 * Keeps one process-wide Speex narrowband codec that lives as long as somebody holds it.
 * voiceCodecRetain builds it for the first user and voiceCodecRelease tears it down with the last,
 * so each retain needs one release. Between them, the encode and decode calls work on one frame at
 * a time under the same mutex, and return 0 when nobody holds the codec.
 */
#include "game/modules/VoiceCodec.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <mutex>

namespace {

struct Codec {
    int users = 0;
    void* encoder = nullptr;
    void* decoder = nullptr;
    SpeexBits encodeBits;
    SpeexBits decodeBits;
    int encoderFrameSize = 0;
    int decoderFrameSize = 0;
    SpeexPreprocessState* preprocessor = nullptr;
};

// The count and the create and destroy steps, and every use between them,
// are one critical section: recording and playback threads share the codec.
std::mutex s_mutex;
Codec s_codec;

} // namespace

int voiceCodecRetain()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (++s_codec.users > 1)
        return 0;
    speex_bits_init(&s_codec.encodeBits);
    speex_bits_init(&s_codec.decodeBits);
    s_codec.encoder = speex_encoder_init(&speex_nb_mode);
    s_codec.decoder = speex_decoder_init(&speex_nb_mode);
    // Quality 8 is 15 kbit/s in narrowband: 300 bits per 20 ms frame, or 37.5 bytes, written as
    // 38. VoicePlay cuts clips by that size, so a change of quality has to change kVoiceFrameBytes
    // too.
    int quality = 8;
    speex_encoder_ctl(s_codec.encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(s_codec.encoder, SPEEX_GET_FRAME_SIZE, &s_codec.encoderFrameSize);
    speex_decoder_ctl(s_codec.decoder, SPEEX_GET_FRAME_SIZE, &s_codec.decoderFrameSize);
    s_codec.preprocessor = speex_preprocess_state_init(kVoiceFrameSamples, kVoiceSampleRate);
    int denoise = 1, suppress = -10;
    speex_preprocess_ctl(s_codec.preprocessor, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
    speex_preprocess_ctl(s_codec.preprocessor, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
    return 0;
}

void voiceCodecRelease()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // A release without a holder leaves the count at 0 instead of taking it negative.
    if (s_codec.users <= 0 || --s_codec.users > 0)
        return;
    speex_bits_destroy(&s_codec.encodeBits);
    speex_bits_destroy(&s_codec.decodeBits);
    speex_decoder_destroy(s_codec.decoder);
    speex_encoder_destroy(s_codec.encoder);
    speex_preprocess_state_destroy(s_codec.preprocessor);
    s_codec = Codec();
}

int voiceCodecEncodeFrame(std::int16_t* samples, unsigned char* out, int room)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_codec.users <= 0 || !samples || !out || room <= 0)
        return 0;
    speex_preprocess_run(s_codec.preprocessor, samples);
    // Without the reset the bits of the previous frame would be written again in front of this
    // one.
    speex_bits_reset(&s_codec.encodeBits);
    speex_encode_int(s_codec.encoder, samples, &s_codec.encodeBits);
    // Never more than the caller's room, whatever the frame size allows.
    return speex_bits_write(&s_codec.encodeBits, reinterpret_cast<char*>(out), room);
}

int voiceCodecDecodeFrame(const unsigned char* bytes, int length, std::int16_t* samples)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_codec.users <= 0 || !bytes || length <= 0 || !samples)
        return 0;
    speex_bits_read_from(&s_codec.decodeBits, const_cast<char*>(reinterpret_cast<const char*>(bytes)), length);
    // Speex reports an ended or corrupt stream as nonzero; the caller then gets a count of 0.
    if (speex_decode_int(s_codec.decoder, &s_codec.decodeBits, samples) != 0)
        return 0;
    return s_codec.decoderFrameSize;
}

int voiceCodecUsers()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_codec.users;
}
