#pragma once
// A stream of 16-bit mono PCM to the audio output of this host: a few buffers
// of fixed size go round between a fill function and an OpenAL source on a
// context of its own. Played buffers are refilled on the queue's own thread.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ge {
namespace host {

class PcmOutputQueue {
public:
    // Writes at most capacity bytes into data; 0 asks the queue to stop once
    // what is queued has played.
    using Fill = std::function<std::size_t(unsigned char* data, std::size_t capacity)>;

    // Null without an audio device.
    static std::unique_ptr<PcmOutputQueue> create(int sampleRate, std::size_t bufferBytes, int bufferCount, Fill fill);
    // Stops at once and waits for the queue's thread before it returns.
    ~PcmOutputQueue();
    PcmOutputQueue(const PcmOutputQueue&) = delete;
    PcmOutputQueue& operator=(const PcmOutputQueue&) = delete;

    // Fills every buffer once and starts playing and refilling.
    void start();
    // False once everything queued has played after the fill ran dry.
    bool isPlaying() const;

private:
    PcmOutputQueue() = default;
    // Fills and queues one buffer; false when the fill gave nothing.
    bool fillBuffer(unsigned int buffer);
    void run();

    void* _context = nullptr;
    unsigned int _source = 0;
    std::vector<unsigned int> _buffers;
    std::vector<unsigned char> _scratch;
    int _sampleRate = 0;
    Fill _fill;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _drained{false};
    std::mutex _alMutex;
};

} // namespace host
} // namespace ge
