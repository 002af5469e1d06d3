#include "engine/audio/AudioCache.h"

#include "engine/audio/AudioLog.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/platform/host/audio/AudioDecoder.h"

#include <AL/al.h>

#include <climits>

namespace ge {
namespace experimental {

namespace {

const char* const kTag = "AudioCache";
const char* const kTaskSignature = "void ge::experimental::AudioCache::readDataTask(unsigned int)";
std::atomic<unsigned int> nextCacheId{1};

} // namespace

AudioCache::AudioCache() : _loadState(std::make_shared<LoadState>()), _cacheId(nextCacheId++) {}

AudioCache::~AudioCache()
{
    {
        // After this no task starts on this cache; one that runs is told to
        // stop early and waited for.
        std::unique_lock<std::mutex> lock(_loadState->mutex);
        _loadState->destroyed = true;
        _loadState->destroyedFlag = true;
        _loadState->changed.wait(lock, [this] { return !_loadState->running; });
    }
    if (_alBuffer != 0xFFFFFFFFu && alIsBuffer(_alBuffer))
        alDeleteBuffers(1, &_alBuffer);
}

std::function<void()> AudioCache::makeLoadTask()
{
    std::shared_ptr<LoadState> state = _loadState;
    AudioCache* cache = this;
    const unsigned int id = _cacheId;
    // The loading thread decodes in a load of its own, with the limits of the
    // call that queued it: a load is never shared with another thread, whose
    // counts and cuts it would mix with the caller's as both go on.
    const std::shared_ptr<LoadBudget> caller = LoadBudget::current();
    const LoadBudget::Limits limits = caller ? caller->limits() : LoadBudget::defaults();
    return [state, cache, id, limits] {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->destroyed)
                return; // the cache is gone: skipped
            state->running = true;
        }
        {
            LoadBudget::Use load(std::make_shared<LoadBudget>(limits));
            cache->readDataTask(id);
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        state->running = false;
        state->changed.notify_all();
    };
}

void AudioCache::readDataTask(unsigned int)
{
    _state = State::LOADING;
    host::AudioDecoder decoder;
    bool ok = false;
    if (!isDestroyed()) {
        const long status = decoder.open(_fileFullPath);
        if (status != 0) {
            const std::string problem = host::AudioDecoder::describe(status);
            if (!problem.empty())
                audioLog('E', kTag, 176, "%s: ExtAudioFileOpenURL FAILED, Error = %ld: %s %s\n", kTaskSignature, status,
                         _fileFullPath.c_str(), problem.c_str());
        } else if (decoder.format().channels > 2) {
            audioLog('E', kTag, 192, "%s: Unsupported Format, channel count is greater than stereo\n", kTaskSignature);
        } else {
            _channels = decoder.format().channels;
            _bytesPerFrame = 2 * static_cast<std::uint32_t>(_channels);
            _sampleRate = static_cast<std::int32_t>(decoder.format().sampleRate);
            const std::int64_t frames = decoder.length();
            if (frames > INT_MAX / _bytesPerFrame) {
                audioLog('E', kTag, 230, "%s: file too long: %lld frames\n", kTaskSignature,
                         static_cast<long long>(frames));
            } else {
                _totalBytes = frames * _bytesPerFrame;
                _alFormat = _channels > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
                _duration = static_cast<float>(static_cast<double>(static_cast<float>(frames)) / _sampleRate);
                ok = _totalBytes > kWholeFileLimit ? loadChunks(decoder) : loadWholeFile(decoder);
            }
        }
    }
    invokingPlayCallbacks(ok && !isDestroyed());
    if (_state != State::READY) {
        if (_alBuffer != 0xFFFFFFFFu && alIsBuffer(_alBuffer))
            alDeleteBuffers(1, &_alBuffer);
        _alBuffer = 0xFFFFFFFFu;
    }
    invokingLoadCallbacks();
}

// A file's line for what its decode found, unless a load limit cut it (the
// limit's line named the file).
void AudioCache::logProblem(const std::string& problem) const
{
    if (!problem.empty())
        audioLog('E', kTag, 230, "%s: %s %s\n", kTaskSignature, _fileFullPath.c_str(), problem.c_str());
}

bool AudioCache::loadChunks(host::AudioDecoder& decoder)
{
    _chunkFrames = static_cast<std::uint32_t>(_sampleRate * kChunkSeconds);
    if (_chunkFrames == 0)
        return false;
    _chunkBytes = _chunkFrames * _bytesPerFrame;
    LoadBudget::Use load;
    if (!load->take(LoadBudget::Kind::Bytes, std::uint64_t(kChunkCount) * _chunkBytes, _fileFullPath))
        return false;
    for (int i = 0; i < kChunkCount; ++i) {
        _streamChunks[i].assign(_chunkBytes / 2, 0);
        const std::int64_t frames = decoder.read(_streamChunks[i].data(), _chunkFrames);
        _streamChunkBytes[i] = static_cast<std::uint32_t>(frames * _bytesPerFrame);
    }
    if (_streamChunkBytes[0] == 0) {
        logProblem("claims " + std::to_string(decoder.length()) + " frames and holds none");
        return false;
    }
    return true;
}

bool AudioCache::loadWholeFile(host::AudioDecoder& decoder)
{
    // The samples grow with what the file holds (never to the length its
    // header claims); OpenAL here copies them (there is no buffer that plays
    // the cache's memory in place), so the cache is ready once its copy is made.
    host::DecodedAudio decoded;
    if (!host::loadPcmWithExtAudioFile(decoder, &decoded)) {
        logProblem(decoded.problem);
        return false;
    }
    if (isDestroyed())
        return false;
    _totalBytes = static_cast<std::int64_t>(decoded.data.size());
    _duration = static_cast<float>(static_cast<double>(_totalBytes / _bytesPerFrame) / _sampleRate);
    ALenum error = AL_NO_ERROR;
    const bool made = host::handToOpenAL(decoded, _fileFullPath, [&] {
        alGetError();
        alGenBuffers(1, &_alBuffer);
        error = alGetError();
        if (error == AL_NO_ERROR) {
            alBufferData(_alBuffer, _alFormat, decoded.data.data(), static_cast<ALsizei>(_totalBytes), _sampleRate);
            error = alGetError();
        }
        return error == AL_NO_ERROR;
    });
    if (error != AL_NO_ERROR)
        audioLog('E', kTag, 242, "%s: attaching audio to buffer fail: %x\n", kTaskSignature, error);
    if (made)
        _bytesDecoded = _totalBytes;
    return made;
}

void AudioCache::addPlayCallback(const std::function<void()>& callback)
{
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    switch (_state.load()) {
    case State::INITIAL:
    case State::LOADING: _playCallbacks.push_back(callback); break;
    case State::READY:
    case State::FAILED: callback(); break;
    default: audioLog('E', kTag, 357, "Invalid state: %d\n", static_cast<int>(_state.load()));
    }
}

void AudioCache::addLoadCallback(const std::function<void(bool)>& callback)
{
    switch (_state.load()) {
    case State::INITIAL:
    case State::LOADING: _loadCallbacks.push_back(callback); break;
    case State::READY: callback(true); break;
    case State::FAILED: callback(false); break;
    default: audioLog('E', kTag, 391, "Invalid state: %d\n", static_cast<int>(_state.load()));
    }
}

void AudioCache::invokingPlayCallbacks(bool ready)
{
    // The final state is set under the same mutex as addPlayCallback, so a
    // callback is either in the list run here or run at once by its adder.
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    _state = ready ? State::READY : State::FAILED;
    for (auto& callback : _playCallbacks)
        callback();
    _playCallbacks.clear();
}

void AudioCache::invokingLoadCallbacks()
{
    if (isDestroyed())
        return;
    std::shared_ptr<LoadState> state = _loadState;
    AudioCache* cache = this;
    MainThreadQueues::perform([state, cache] {
        if (state->destroyedFlag)
            return;
        // Callbacks may add callbacks or uncache this very cache: run a
        // taken-over list and stop once the cache is gone.
        std::vector<std::function<void(bool)>> callbacks;
        callbacks.swap(cache->_loadCallbacks);
        const bool ready = cache->_state == State::READY;
        for (auto& callback : callbacks) {
            callback(ready);
            if (state->destroyedFlag)
                return;
        }
    });
}

} // namespace experimental
} // namespace ge
