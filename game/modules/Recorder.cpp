#include "game/modules/Recorder.h"

#include "engine/platform/host/audio/VoiceCapture.h"
#include "game/modules/VoiceCodec.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>

namespace {

double systemClock()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Read on the capture thread; a test may turn it while a capture runs.
std::atomic<Recorder::Clock> s_clock{systemClock};

} // namespace

void Recorder::setClock(Clock clock)
{
    s_clock = clock ? clock : systemClock;
}

Recorder::Recorder() = default;

Recorder::~Recorder()
{
    Cleanup();
}

void Recorder::RecordVoice()
{
    voiceCodecRetain();
    _recordTime = static_cast<std::uint64_t>(s_clock.load()());
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _dataLength = 0;
        _audioBuffer.reset(new (std::nothrow) unsigned char[kClipBytes]);
        _isRecording = true;
    }
    SetAudioFormat();
}

void Recorder::SetAudioFormat()
{
    auto queue = std::make_unique<ge::host::VoiceCapture>();
    ge::host::VoiceCapture* started = queue.get();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _audioQueue = std::move(queue);
    }
    // Without an input device nothing is captured and the clip stays empty.
    started->start(kVoiceSampleRate, kVoiceFrameSamples,
                   [this](std::int16_t* samples, int count) { onFrame(samples, count); });
}

void Recorder::onFrame(std::int16_t* samples, int count)
{
    if (s_clock.load()() - double(_recordTime) >= kMaxSeconds) {
        Stop();
        return;
    }
    if (count < kVoiceFrameSamples)
        return;
    setBuffer(samples);
}

void Recorder::setBuffer(std::int16_t* samples)
{
    // Under the lock: the main thread must not free the clip meanwhile.
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_isRecording || !_audioBuffer)
        return;
    unsigned char frame[kVoiceFrameBytes];
    const int written = voiceCodecEncodeFrame(samples, frame, kVoiceFrameBytes);
    if (written > 0 && _dataLength + written <= kClipBytes) {
        std::memcpy(_audioBuffer.get() + _dataLength, frame, std::size_t(written));
        _dataLength += written;
    }
}

void Recorder::Stop()
{
    ge::host::VoiceCapture* queue = nullptr;
    {
        // The test and the clearing are one step for both threads.
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_isRecording)
            return;
        _isRecording = false;
        queue = _audioQueue.get();
    }
    // The queue outlives this call: Cleanup waits for its thread.
    if (queue)
        queue->stop();
    voiceCodecRelease();
}

void Recorder::Cleanup()
{
    Stop();
    std::unique_ptr<ge::host::VoiceCapture> queue;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        queue = std::move(_audioQueue);
    }
    // Waits for the capture thread, so no frame touches the clip after this.
    queue.reset();
    std::lock_guard<std::mutex> lock(_mutex);
    _audioBuffer.reset();
    _dataLength = 0;
}

std::int64_t Recorder::getLength() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _dataLength;
}

bool Recorder::isRecording() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _isRecording;
}
