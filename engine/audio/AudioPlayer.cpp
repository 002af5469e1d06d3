/*
 * Starts, refills and stops one sound on a borrowed OpenAL source. A start either attaches the
 * cache's single buffer or queues three stream buffers and launches a thread that decodes further
 * chunks until the file ends or the player is destroyed. Start and destroy may run on different
 * threads: _refillMutex orders the destroyed flag against the start, and _playMutex lets destroy
 * wait for a start under way. A finished player is not deleted here; its flags tell the back end
 * to do so.
 */
#include "engine/audio/AudioPlayer.h"

#include "engine/audio/AudioCache.h"
#include "engine/audio/AudioLog.h"
#include "engine/platform/host/audio/AudioDecoder.h"

#include <AL/al.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace ge {
namespace experimental {

namespace {

const char* const kTag = "AudioPlayer";
const char* const kPlaySignature = "bool ge::experimental::AudioPlayer::play2d()";
const char* const kRotateSignature = "void ge::experimental::AudioPlayer::rotateBufferThread(int)";
std::atomic<unsigned int> nextPlayerId{1};

} // namespace

AudioPlayer::AudioPlayer() : _playerId(nextPlayerId++) {}

AudioPlayer::~AudioPlayer()
{
    destroy();
    endRefillThread();
    // The buffers are off the source by now; OpenAL refuses to delete one that is still attached.
    if (_streaming)
        alDeleteBuffers(kBufferCount, _streamBuffers);
}

bool AudioPlayer::play2d()
{
    std::lock_guard<std::mutex> playLock(_playMutex);
    auto fail = [this] {
        _removeRequested = true;
        return false;
    };
    if (!_cache || _cache->getState() != AudioCache::State::READY) {
        audioLog('E', kTag, 157, "alBuffer isn't ready for play!");
        return fail();
    }
    // The source may carry the settings of an earlier player, so each one used here is set anew.
    alSourcei(_alSource, AL_BUFFER, 0);
    alSourcef(_alSource, AL_PITCH, 1.0f);
    alSourcef(_alSource, AL_GAIN, _volume);
    alSourcei(_alSource, AL_LOOPING, AL_FALSE);
    alGetError();
    if (_cache->isStreamed()) {
        alGenBuffers(kBufferCount, _streamBuffers);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audioLog('E', kTag, 188, "%s:alGenBuffers error code:%x\n", kPlaySignature, error);
            return fail();
        }
        for (int i = 0; i < kBufferCount; ++i)
            alBufferData(_streamBuffers[i], _cache->_alFormat, _cache->_streamChunks[i].data(),
                         static_cast<ALsizei>(_cache->_streamChunkBytes[i]), _cache->_sampleRate);
        // Set only once the buffers exist, since the destructor deletes them by this flag.
        _streaming = true;
    } else if (_loop) {
        alSourcei(_alSource, AL_LOOPING, AL_TRUE);
    }
    {
        // Destroy sets its flag under this mutex, so it either comes first and nothing starts, or
        // comes later and finds a thread to join and a source to stop.
        std::lock_guard<std::mutex> refillLock(_refillMutex);
        if (_destroyed)
            return fail(); // a destroy came first
        if (_streaming) {
            alSourceQueueBuffers(_alSource, kBufferCount, _streamBuffers);
            // Decoding goes on after the three queued chunks: with 4410 frames per chunk, at frame
            // 13230.
            _refillThread = std::thread(&AudioPlayer::rotateBufferThread, this,
                                        static_cast<int>(kBufferCount * _cache->_chunkFrames));
        } else {
            alSourcei(_alSource, AL_BUFFER, static_cast<ALint>(_cache->_alBuffer));
        }
        alSourcePlay(_alSource);
    }
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audioLog('E', kTag, 217, "%s:alSourcePlay error code:%x\n", kPlaySignature, error);
        return fail();
    }
    // Set last, so update cannot take a source that has not started for an ended one.
    _ready = true;
    return true;
}

void AudioPlayer::rotateBufferThread(int offsetFrame)
{
    host::AudioDecoder decoder;
    const long status = decoder.open(_cache->getFileFullPath());
    if (status != 0) {
        audioLog('E', kTag, 251, "%s: ExtAudioFileOpenURL FAILED, Error = %ld\n", kRotateSignature, status);
    } else {
        const std::uint32_t chunkFrames = _cache->_chunkFrames;
        const int channels = _cache->_channels;
        const double rate = decoder.format().sampleRate;
        const float duration = _cache->getDuration();
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(chunkFrames) * channels);
        if (offsetFrame != 0)
            decoder.seek(offsetFrame);
        bool atEnd = false;
        while (!_destroyed && !atEnd) {
            ALint state = 0;
            alGetSourcei(_alSource, AL_SOURCE_STATE, &state);
            // A source that played every queued buffer before they came back
            // (a stall of the thread) has stopped: refill it and start it again.
            const bool starved = state == AL_STOPPED;
            if (state == AL_PLAYING || starved) {
                ALint processed = 0;
                alGetSourcei(_alSource, AL_BUFFERS_PROCESSED, &processed);
                bool refilled = false;
                while (processed-- > 0) {
                    // The exchange takes the request and clears it in one step. A seek to 2.5 s at
                    // 44100 Hz goes to frame 110250.
                    if (_seekPending.exchange(false)) {
                        decoder.seek(static_cast<std::int32_t>(_streamTime * rate));
                    } else {
                        // Each refill counts as 0.1 s. With a duration of 3.25 s, 3.2 becomes 3.3,
                        // which turns into 0 when looping and 3.25 otherwise.
                        float time = _streamTime + 0.1f;
                        if (time > duration)
                            time = _loop ? 0.0f : duration;
                        _streamTime = time;
                    }
                    std::int64_t frames = decoder.read(chunk.data(), chunkFrames);
                    if (frames == 0) {
                        if (_loop) {
                            decoder.seek(0);
                            frames = decoder.read(chunk.data(), chunkFrames);
                        } else {
                            // Ends the refills and makes setLoop and setTime refuse, while the
                            // buffers still queued play out.
                            _destroyed = true;
                            atEnd = true;
                            break;
                        }
                    }
                    ALuint buffer = 0;
                    alSourceUnqueueBuffers(_alSource, 1, &buffer);
                    // Sized by the frames read, as the last chunk of a file may be short.
                    alBufferData(buffer, _cache->_alFormat, chunk.data(),
                                 static_cast<ALsizei>(frames * _cache->_bytesPerFrame), _cache->_sampleRate);
                    alSourceQueueBuffers(_alSource, 1, &buffer);
                    refilled = true;
                }
                if (starved && refilled) {
                    // Not after a destroy (the end of the file only ends the refills).
                    std::lock_guard<std::mutex> lock(_refillMutex);
                    if (atEnd || !_destroyed)
                        alSourcePlay(_alSource);
                }
            }
            std::unique_lock<std::mutex> lock(_refillMutex);
            // Checked under the mutex that destroy and the notify also take, so a wake-up cannot
            // slip in between the check and the wait.
            if (_destroyed)
                break;
            _refillWake.wait_for(lock, std::chrono::milliseconds(75));
        }
    }
    // Also reached when the file cannot be opened; without it update would never count the stopped
    // stream as ended.
    _refillThreadExited = true;
}

bool AudioPlayer::setLoop(bool loop)
{
    if (_destroyed)
        return false;
    _loop = loop;
    return true;
}

bool AudioPlayer::setTime(float seconds)
{
    // Accepts 0 up to, but not including, the duration: for a 3 s sound 2.9 passes and 3.0 does
    // not.
    if (_destroyed || std::isnan(seconds) || seconds < 0.0f || !(seconds < _cache->getDuration()))
        return false;
    _streamTime = seconds;
    // Raised after the time is stored, so the thread that sees it reads the new position.
    _seekPending = true;
    return true;
}

// Set _destroyed before calling this, or the join waits until the stream ends by itself.
// Whole-file players and threads already joined return at once.
void AudioPlayer::endRefillThread()
{
    if (!_refillThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(_refillMutex);
        _refillWake.notify_one();
    }
    _refillThread.join();
}

void AudioPlayer::destroy()
{
    if (_destroyCalled)
        return;
    _destroyCalled = true;
    {
        std::lock_guard<std::mutex> refillLock(_refillMutex);
        _destroyed = true;
    }
    // Waits for a play2d that is running, whose start then either saw the
    // flag or is stopped below.
    {
        // Taken after _refillMutex is released: play2d locks the two in the opposite order, and
        // holding both here could deadlock.
        std::lock_guard<std::mutex> playLock(_playMutex);
    }
    endRefillThread();
    // Stopped first, because OpenAL rejects a buffer change on a playing source; setting buffer 0
    // then also empties a stream's queue.
    alSourceStop(_alSource);
    alSourcei(_alSource, AL_BUFFER, 0);
    _removeRequested = true;
    _ready = false;
}

} // namespace experimental
} // namespace ge
