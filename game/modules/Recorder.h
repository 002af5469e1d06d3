#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace ge {
namespace host {
class VoiceCapture;
}
} // namespace ge

// Records one voice message of at most 12 seconds from the microphone and
// encodes it frame by frame as it comes. Frames arrive on the capture's own
// thread; Stop may run there (the time limit) and on the main thread at once.
class Recorder {
public:
    static constexpr double kMaxSeconds = 12.0;
    static constexpr int kClipBytes = 102400;

    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void RecordVoice();
    // Ends the capture and lets the codec go, once per recording.
    void Stop();
    // Stops, waits until no frame is being encoded, then frees the clip.
    void Cleanup();

    const unsigned char* getVoice() const { return _audioBuffer.get(); }
    std::int64_t getLength() const;
    bool isRecording() const;

    // Seconds since 1970; tests step it instead of waiting.
    using Clock = double (*)();
    static void setClock(Clock clock);

private:
    void SetAudioFormat();
    void onFrame(std::int16_t* samples, int count);
    void setBuffer(std::int16_t* samples);

    std::unique_ptr<ge::host::VoiceCapture> _audioQueue;
    std::unique_ptr<unsigned char[]> _audioBuffer;
    std::int64_t _dataLength = 0;
    bool _isRecording = false;
    std::uint64_t _recordTime = 0;
    mutable std::mutex _mutex;
};
