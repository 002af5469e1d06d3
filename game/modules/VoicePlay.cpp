/*
 * Plays one voice clip by decoding all of it into _audioBuffer and then letting the output queue
 * pull the PCM through FillBuffer on its own thread. PlayVoive first stops what was playing, then
 * takes a hold on the codec that lasts until Stop. The buffer, its size and the offset are set
 * before the queue starts, since FillBuffer uses them without a lock.
 */
#include "game/modules/VoicePlay.h"

#include "engine/foundation/Log.h"
#include "engine/platform/host/audio/PcmOutputQueue.h"
#include "game/modules/Recorder.h"
#include "game/modules/VoiceCodec.h"

#include <algorithm>
#include <cstring>

Play::Play() = default;

Play::~Play()
{
    Stop();
}

void Play::PlayVoive(const unsigned char* bytes, std::int64_t length)
{
    Stop();
    voiceCodecRetain();
    _holdsCodec = true;
    // Clips come from other players: one longer than a recording can be is
    // not decoded at all (it would hold the main thread and the memory).
    if (length > Recorder::kClipBytes) {
        ge::log("voice clip of %lld bytes refused (at most %d)", static_cast<long long>(length), Recorder::kClipBytes);
        length = 0;
    }
    // A length of 100 gives 2 frames and drops 24 bytes; 2 frames take 2 * 160 * 2 = 640 bytes of
    // PCM.
    const std::int64_t frames = bytes && length > 0 ? length / kVoiceFrameBytes : 0;
    _audioBuffer.assign(std::size_t(frames) * kVoiceFrameSamples * 2, 0);
    std::size_t written = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        std::int16_t samples[kVoiceFrameSamples];
        const int count = voiceCodecDecodeFrame(bytes + i * kVoiceFrameBytes, kVoiceFrameBytes, samples);
        // A frame that fails to decode has count 0 and adds nothing, so the next one closes the
        // gap.
        std::memcpy(_audioBuffer.data() + written, samples, std::size_t(count) * 2);
        written += std::size_t(count) * 2;
    }
    _totalSize = std::int64_t(written);
    _offset = 0;
    SetAudioFormat();
    if (_audioQueue)
        _audioQueue->start();
}

void Play::SetAudioFormat()
{
    _audioQueue = ge::host::PcmOutputQueue::create(
        kVoiceSampleRate, kBufferBytes, kBufferCount,
        [this](unsigned char* data, std::size_t capacity) { return FillBuffer(data, capacity); });
}

std::size_t Play::FillBuffer(unsigned char* data, std::size_t capacity)
{
    if (_offset >= _totalSize)
        return 0;
    const std::size_t count = std::min(capacity, std::size_t(_totalSize - _offset));
    std::memcpy(data, _audioBuffer.data() + _offset, count);
    _offset += std::int64_t(count);
    return count;
}

void Play::Stop()
{
    // The output thread is gone before the PCM it reads.
    _audioQueue.reset();
    _audioBuffer.clear();
    _audioBuffer.shrink_to_fit();
    // The flag lets Stop run repeatedly, as from PlayVoive and the destructor, with one release
    // per retain.
    if (_holdsCodec) {
        _holdsCodec = false;
        voiceCodecRelease();
    }
}

bool Play::isPlaying() const
{
    return _audioQueue && _audioQueue->isPlaying();
}
