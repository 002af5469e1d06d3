/*
 * Decodes a whole sound file into one OpenAL buffer and plays it from one source on a private
 * context. create() builds both, queueLoops() lays out the repeats, and the playback calls act on
 * the source inside a ContextScope. The owner has to keep calling pollFinished(), because that is
 * where a natural end is noticed and the queue made ready for the next start.
 */
#include "engine/platform/host/audio/MusicPlayerHost.h"

#include "engine/foundation/LoadBudget.h"
#include "engine/platform/host/audio/AudioDecoder.h"
#include "engine/platform/host/audio/AudioOutput.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ge {
namespace host {

namespace {

// Endless or repeated play queues the buffer this many times at most; a
// larger count plays this many.
constexpr std::int64_t kMaxQueuedRepeats = 64;

} // namespace

std::unique_ptr<MusicPlayerHost> MusicPlayerHost::create(const std::string& path, std::string* problem)
{
    if (path.empty())
        return nullptr;
    // The decoded music and OpenAL's copy of it count against one load.
    LoadBudget::Use load;
    DecodedAudio decoded;
    AudioDecoder decoder;
    const long status = decoder.open(path);
    if (status != 0 || !loadPcmWithExtAudioFile(decoder, &decoded)) {
        *problem = status != 0 ? AudioDecoder::describe(status) : decoded.problem;
        return nullptr;
    }
    // From here on an early return destroys the player, and its destructor gives back the context,
    // source and buffer made so far.
    std::unique_ptr<MusicPlayerHost> player(new MusicPlayerHost());
    player->_context = AudioOutput::createContext();
    if (!player->_context) {
        *problem = "cannot be played: there is no audio device";
        return nullptr;
    }
    AudioOutput::ContextScope scope(player->_context);
    alGetError();
    alGenSources(1, &player->_source);
    alGenBuffers(1, &player->_buffer);
    // A 16-bit stereo frame takes 4 bytes, so 176400 bytes at 44100 Hz are 44100 frames, or 1.0
    // second.
    const int frameBytes = decoded.alFormat == AL_FORMAT_STEREO16 ? 4 : 2;
    player->_duration = static_cast<double>(decoded.data.size() / frameBytes) / decoded.sampleRate;
    const std::uint64_t refusals = LoadBudget::refusals();
    if (!handToOpenAL(decoded, path, [&] {
            alBufferData(player->_buffer, decoded.alFormat, decoded.data.data(),
                         static_cast<ALsizei>(decoded.data.size()), decoded.sampleRate);
            return alGetError() == AL_NO_ERROR;
        })) {
        // An unchanged refusal count means the load limit did not stop the hand-over, so OpenAL
        // did; otherwise the problem text is left untouched.
        if (LoadBudget::refusals() == refusals)
            *problem = "was refused by the audio library";
        return nullptr;
    }
    // Places the source relative to the listener, so at its default position it is heard without
    // distance or direction.
    alSourcei(player->_source, AL_SOURCE_RELATIVE, AL_TRUE);
    player->queueLoops();
    return player;
}

MusicPlayerHost::~MusicPlayerHost()
{
    if (!_context)
        return;
    {
        AudioOutput::ContextScope scope(_context);
        alSourceStop(_source);
        // OpenAL refuses to delete a buffer that a source still holds, so it is detached first.
        // The scope ends before the context is destroyed.
        alSourcei(_source, AL_BUFFER, 0);
        alDeleteSources(1, &_source);
        alDeleteBuffers(1, &_buffer);
        alGetError();
    }
    AudioOutput::destroyContext(_context);
}

void MusicPlayerHost::queueLoops()
{
    // Only a stopped or new source takes a new queue.
    alSourcei(_source, AL_BUFFER, 0);
    alGetError();
    if (_loops < 0) {
        alSourcei(_source, AL_BUFFER, static_cast<ALint>(_buffer));
        alSourcei(_source, AL_LOOPING, AL_TRUE);
        return;
    }
    alSourcei(_source, AL_LOOPING, AL_FALSE);
    // The first pass is not a repeat, hence the 1: loops of 0 queue one entry, 3 queue four, and
    // 1000 are cut to 64 and queue 65. The entries share one buffer, so repeats cost no sample
    // memory.
    const std::int64_t count = std::min(_loops, kMaxQueuedRepeats) + 1;
    std::vector<ALuint> queue(static_cast<std::size_t>(count), _buffer);
    alSourceQueueBuffers(_source, static_cast<ALsizei>(queue.size()), queue.data());
}

bool MusicPlayerHost::play()
{
    AudioOutput::ContextScope scope(_context);
    alGetError();
    alSourcef(_source, AL_GAIN, _volume);
    // A paused source goes on from where it was; a new or rewound one starts at the beginning.
    alSourcePlay(_source);
    _started = alGetError() == AL_NO_ERROR;
    return _started;
}

void MusicPlayerHost::pause()
{
    AudioOutput::ContextScope scope(_context);
    alSourcePause(_source);
    alGetError();
}

void MusicPlayerHost::stop()
{
    // Pausing keeps the position, which a real stop would lose. With _started cleared,
    // pollFinished() does not take this for a natural end.
    pause();
    _started = false;
}

bool MusicPlayerHost::isPlaying()
{
    AudioOutput::ContextScope scope(_context);
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

double MusicPlayerHost::currentTime()
{
    AudioOutput::ContextScope scope(_context);
    float seconds = 0;
    alGetSourcef(_source, AL_SEC_OFFSET, &seconds);
    alGetError();
    // The offset runs over the whole queue, so it is folded into one pass: 23 seconds into a 10
    // second sound gives 3.
    return _duration > 0 ? std::fmod(static_cast<double>(seconds), _duration) : 0.0;
}

void MusicPlayerHost::setCurrentTime(double seconds)
{
    AudioOutput::ContextScope scope(_context);
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    // A source that ran out has used up its queue, so it is laid out again before the offset is
    // set; the offset then applies at the next play.
    if (state == AL_STOPPED || state == AL_INITIAL) {
        alSourceRewind(_source);
        queueLoops();
    }
    alSourcef(_source, AL_SEC_OFFSET, static_cast<float>(seconds));
    alGetError();
}

void MusicPlayerHost::setVolume(float volume)
{
    _volume = volume;
    AudioOutput::ContextScope scope(_context);
    alSourcef(_source, AL_GAIN, volume);
    alGetError();
}

void MusicPlayerHost::setNumberOfLoops(std::int64_t loops)
{
    if (loops == _loops)
        return;
    _loops = loops;
    AudioOutput::ContextScope scope(_context);
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) {
        // Takes effect at once only for endless play; counts apply to the next start.
        alSourcei(_source, AL_LOOPING, loops < 0 ? AL_TRUE : AL_FALSE);
        alGetError();
        return;
    }
    // An idle source can take the new queue right away.
    queueLoops();
}

bool MusicPlayerHost::pollFinished()
{
    if (!_started)
        return false;
    AudioOutput::ContextScope scope(_context);
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    // pause() and stop() leave the source paused, so the stopped state means that the queue ran
    // out.
    if (state != AL_STOPPED)
        return false;
    _started = false;
    // Rewinding returns the source to its initial state, from which play() starts at the beginning
    // with all repeats queued again.
    alSourceRewind(_source);
    queueLoops();
    return true;
}

} // namespace host
} // namespace ge
