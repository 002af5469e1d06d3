#pragma once
// Microphone input of this host: 16-bit mono frames captured through the
// OpenAL capture device and handed, one fixed-size frame at a time, to a
// function on the capture's own thread. Tests replace the microphone with a
// feed of recorded samples.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace ge {
namespace host {

class VoiceCapture {
public:
    // Gets each frame; a count of 0 means nothing was captured this time.
    using FrameHandler = std::function<void(std::int16_t* samples, int count)>;
    // Fills one frame; false once the recording it plays back has ended.
    using Feed = std::function<bool(std::int16_t* samples, int count)>;

    // Replaces the microphone for the captures started afterwards; an empty
    // feed gives the microphone back.
    static void setFeed(Feed feed);

    VoiceCapture() = default;
    // Stops and waits for the capture thread.
    ~VoiceCapture();
    VoiceCapture(const VoiceCapture&) = delete;
    VoiceCapture& operator=(const VoiceCapture&) = delete;

    // False when no input device opens; the handler then never runs.
    bool start(int sampleRate, int frameSamples, FrameHandler handler);
    // Asks the thread to end; safe from the handler. Frames stop coming once
    // the handler in progress (if any) returns.
    void stop();

private:
    void run(void* device, Feed feed, int frameSamples);

    std::thread _thread;
    std::atomic<bool> _stopping{false};
    FrameHandler _handler;
};

} // namespace host
} // namespace ge
