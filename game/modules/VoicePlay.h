#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ge {
namespace host {
class PcmOutputQueue;
}
} // namespace ge

// Plays one voice clip: the whole clip is decoded to PCM first, then streamed
// to the audio output, whose own thread takes the buffers.
class Play {
public:
    static constexpr std::size_t kBufferBytes = 4096;
    static constexpr int kBufferCount = 6;

    Play();
    ~Play();
    Play(const Play&) = delete;
    Play& operator=(const Play&) = delete;

    // Decodes floor(length / 38) frames (a shorter tail is ignored) and starts;
    // a clip longer than a recording (Recorder::kClipBytes) plays nothing.
    void PlayVoive(const unsigned char* bytes, std::int64_t length);
    // Stops at once, waits for the output thread, frees the PCM and lets the
    // codec go.
    void Stop();
    void Cleanup() { Stop(); }

    std::int64_t totalSize() const { return _totalSize; }
    bool isPlaying() const;

private:
    void SetAudioFormat();
    // On the output thread: the next piece of PCM.
    std::size_t FillBuffer(unsigned char* data, std::size_t capacity);

    std::unique_ptr<ge::host::PcmOutputQueue> _audioQueue;
    std::vector<unsigned char> _audioBuffer;
    std::int64_t _totalSize = 0;
    std::int64_t _offset = 0;
    bool _holdsCodec = false;
};
