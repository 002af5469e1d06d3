/*
 * Streams PCM by passing buffers round between a fill function and one OpenAL source. start()
 * fills and queues them on the caller's thread, then run() refills the played ones on the queue's
 * own thread until the fill gives nothing or the destructor sets _stopping. The fill therefore has
 * to work on both threads, though not at the same time, since the thread starts after the first
 * round.
 */
#include "engine/platform/host/audio/PcmOutputQueue.h"

#include "engine/platform/host/audio/AudioOutput.h"

#include <AL/al.h>

#include <chrono>

namespace ge {
namespace host {

std::unique_ptr<PcmOutputQueue> PcmOutputQueue::create(int sampleRate, std::size_t bufferBytes, int bufferCount,
                                                       Fill fill)
{
    if (sampleRate <= 0 || bufferBytes == 0 || bufferCount <= 0 || !fill)
        return nullptr;
    std::unique_ptr<PcmOutputQueue> queue(new PcmOutputQueue());
    queue->_context = AudioOutput::createContext();
    if (!queue->_context)
        return nullptr;
    queue->_sampleRate = sampleRate;
    queue->_fill = std::move(fill);
    queue->_scratch.resize(bufferBytes);
    queue->_buffers.resize(std::size_t(bufferCount));
    AudioOutput::ContextScope scope(queue->_context);
    alGetError();
    alGenSources(1, &queue->_source);
    alGenBuffers(bufferCount, queue->_buffers.data());
    alSourcei(queue->_source, AL_SOURCE_RELATIVE, AL_TRUE);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    return queue;
}

PcmOutputQueue::~PcmOutputQueue()
{
    // The flag is set before the join, which lasts until a running fill and the short sleep in
    // run() are over. Only then may the source and the context go, as the thread uses both.
    _stopping = true;
    if (_thread.joinable())
        _thread.join();
    if (!_context)
        return;
    {
        AudioOutput::ContextScope scope(_context);
        if (_source) {
            alSourceStop(_source);
            alSourcei(_source, AL_BUFFER, 0);
            alDeleteSources(1, &_source);
        }
        if (!_buffers.empty())
            alDeleteBuffers(ALsizei(_buffers.size()), _buffers.data());
        alGetError();
    }
    AudioOutput::destroyContext(_context);
}

bool PcmOutputQueue::fillBuffer(unsigned int buffer)
{
    // Clears the lowest bit to keep whole 2-byte samples: 1025 bytes become 1024, and a single
    // byte becomes 0 and counts as dry.
    const std::size_t bytes = _fill(_scratch.data(), _scratch.size()) & ~std::size_t(1);
    if (bytes == 0)
        return false;
    alBufferData(buffer, AL_FORMAT_MONO16, _scratch.data(), ALsizei(bytes), _sampleRate);
    alSourceQueueBuffers(_source, 1, &buffer);
    return true;
}

void PcmOutputQueue::start()
{
    // The thread stays joinable after run() returns, so a queue that has drained does not start
    // again.
    if (_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(_alMutex);
        AudioOutput::ContextScope scope(_context);
        // In the loop fillBuffer() stands before the ||, so it runs for every buffer even after
        // one has succeeded.
        bool any = false;
        for (unsigned int buffer : _buffers)
            any = fillBuffer(buffer) || any;
        if (any)
            alSourcePlay(_source);
        alGetError();
        _drained = !any;
    }
    if (!_drained)
        _thread = std::thread(&PcmOutputQueue::run, this);
}

bool PcmOutputQueue::isPlaying() const
{
    return !_drained;
}

void PcmOutputQueue::run()
{
    AudioOutput::ContextScope scope(_context);
    bool dry = false;
    while (!_stopping) {
        {
            std::lock_guard<std::mutex> lock(_alMutex);
            ALint processed = 0, queued = 0, state = 0;
            alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
            for (; processed > 0; --processed) {
                ALuint buffer = 0;
                alSourceUnqueueBuffers(_source, 1, &buffer);
                // Once the fill has run dry it is not called again; played buffers are just taken
                // off until the queue is empty.
                if (!dry)
                    dry = !fillBuffer(buffer);
            }
            alGetSourcei(_source, AL_BUFFERS_QUEUED, &queued);
            alGetSourcei(_source, AL_SOURCE_STATE, &state);
            // A source that ran out before a refill came is started again.
            if (queued > 0 && state != AL_PLAYING && !dry)
                alSourcePlay(_source);
            alGetError();
            if (dry && (queued == 0 || state != AL_PLAYING)) {
                _drained = true;
                return;
            }
        }
        // The buffers together have to outlast this pause: at 16000 Hz 320 bytes are only 10
        // milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace host
} // namespace ge
