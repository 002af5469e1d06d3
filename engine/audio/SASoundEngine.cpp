/*
 * Plays short sounds on an OpenAL context of its own: a sound id names a buffer, a group id picks
 * a source, and playSound joins the two and returns the source's OpenAL name. openAL must succeed
 * before anything loads or plays; it creates the buffers, the sources and one group holding every
 * source. Loader threads share the buffer table with callers, so loading and lookup hold
 * _mutexBufferLoad. SASoundSource takes a source out of its group by setting a lock bit and gives
 * it back on destruction. SAAudioInterruptTargetGroup stands apart and fans mute and enable out to
 * registered objects.
 */
#include "engine/audio/SASoundEngine.h"

#include "engine/audio/SABufferManager.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/audio/AudioDecoder.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "engine/platform/host/device/NotificationCenter.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

const char* const kSAN_AudioManagerInitialised = "kSAN_AudioManagerInitialised";
const char* const kSAN_BadAlContext = "kSAN_BadAlContext";
const char* const kSAN_AsynchLoadComplete = "kSAN_AsynchLoadComplete";

using ge::host::AudioOutput;

namespace {

float requestedMixerRate = 44100.0f;

// Every operation plays on the engine's own context, on whatever thread.
#define SA_ENGINE_CONTEXT(engine) AudioOutput::ContextScope contextScope((engine)->openALContext())

} // namespace

void SASoundEngine::setMixerSampleRate(float rate)
{
    requestedMixerRate = rate;
}

// ---- life

SASoundEngine::SASoundEngine()
{
    // The table must have its size before openAL runs, because openAL generates one OpenAL name
    // for each entry it finds there.
    _buffers.resize(kInitialBuffers);
    openAL();
}

SASoundEngine::~SASoundEngine()
{
    // The loader threads use this object's buffers and context, so they must finish before either
    // is torn down. A long batch therefore holds up destruction until its last file is done.
    for (auto& loader : _loaders)
        loader.join();
    if (!_context)
        return;
    {
        SA_ENGINE_CONTEXT(this);
        stopAllSounds();
        _groups.clear();
        for (auto& source : _sources) {
            if (!source.usable)
                continue;
            // OpenAL refuses to delete a buffer that is still attached to a source, so sources are
            // detached and deleted before the buffers.
            alSourcei(source.alSourceId, AL_BUFFER, 0);
            alDeleteSources(1, &source.alSourceId);
        }
        for (auto& buffer : _buffers)
            if (buffer.alBufferId != 0)
                alDeleteBuffers(1, &buffer.alBufferId);
    }
    // Runs after the inner block, so that the context scope has ended before its context is
    // destroyed.
    AudioOutput::destroyContext(_context);
}

// Creates the context, buffers, sources and default group. Once it has succeeded, further calls
// return at once; if no context could be made, _functioning stays false and loadBufferFromData
// tries again on its next call.
void SASoundEngine::openAL()
{
    if (_functioning)
        return;
    (void)requestedMixerRate; // no mixer-rate extension on this OpenAL
    _context = AudioOutput::createContext();
    if (!_context)
        return;
    {
        SA_ENGINE_CONTEXT(this);
        for (auto& buffer : _buffers) {
            // OpenAL keeps an error until it is read, so a stale one is cleared first; otherwise
            // it would mark this buffer as failed.
            alGetError();
            alGenBuffers(1, &buffer.alBufferId);
            buffer.state = alGetError() == AL_NO_ERROR ? 0 : 2;
        }
        generateSources();
        alGetError();
    }
    // Group 0 starts with the whole pool, so a caller that never defines groups can play
    // everything on group 0.
    defineSourceGroups({_sourceTotal});
    _functioning = true;
    _preMuteGain = masterGain();
    _mute = false;
    _enabled = true;
    if (_sourceTotal > 0) {
        SA_ENGINE_CONTEXT(this);
        // Probes whether a source's gain can be read back: it writes 0, then 0.7, and expects
        // exactly the same float in return. The source is left at 0.7, which does no harm because
        // playSound and soundSourceForSound set the gain themselves.
        const unsigned int first = _sources[0].alSourceId;
        alSourcef(first, AL_GAIN, 0.0f);
        alSourcef(first, AL_GAIN, 0.7f);
        float gain = 0.0f;
        alGetSourcef(first, AL_GAIN, &gain);
        _getGainWorks = gain == 0.7f;
    }
}

// Asks for up to kMaxSources sources and stops at the first failure. The usable ones therefore
// fill indices 0 to _sourceTotal - 1 without gaps, which the loops bounded by _sourceTotal rely
// on.
void SASoundEngine::generateSources()
{
    _sources.assign(kMaxSources, SourceInfo());
    _sourceTotal = 0;
    for (auto& source : _sources) {
        alGetError();
        alGenSources(1, &source.alSourceId);
        if (alGetError() != AL_NO_ERROR)
            break;
        alSourcei(source.alSourceId, AL_BUFFER, 0);
        if (alGetError() != AL_NO_ERROR)
            break;
        source.usable = true;
        ++_sourceTotal;
    }
}

// Reading the error also clears it in OpenAL, so the value must be kept from this one call; a
// second call would report the next error or none.
int SASoundEngine::readError()
{
    return static_cast<int>(alGetError());
}

// Gives 0 for an index outside the usable sources.
unsigned int SASoundEngine::sourceName(int index) const
{
    return index >= 0 && index < _sourceTotal ? _sources[static_cast<std::size_t>(index)].alSourceId : 0;
}

// ---- buffers

bool SASoundEngine::loadBuffer(int soundId, const std::string& filePath)
{
    // An empty path goes on as null data, so the id is marked failed rather than left as it was.
    const std::string path = SAUtilities::fullPathFromRelativePath(filePath);
    if (path.empty())
        return loadBufferFromData(soundId, nullptr, 0, 0, 0);
    // The decoded samples and OpenAL's copy of them count against one load.
    ge::LoadBudget::Use load;
    ge::host::DecodedAudio decoded;
    if (!ge::host::loadAudioFileData(path, &decoded)) {
        // A failed file is tried again at each play: said once.
        if (!decoded.problem.empty())
            ge::logOnce("SASoundEngine: cannot load %s: it %s", path.c_str(), decoded.problem.c_str());
        return loadBufferFromData(soundId, nullptr, 0, 0, 0);
    }
    if (ge::host::handToOpenAL(decoded, path, [&] {
            return loadBufferFromData(soundId, decoded.data.data(), decoded.alFormat,
                                      static_cast<int>(decoded.data.size()), decoded.sampleRate);
        }))
        return true;
    // Refused (by the load or OpenAL): the id fails as an undecodable file's does.
    return loadBufferFromData(soundId, nullptr, 0, 0, 0);
}

// Fills the buffer of a sound id with samples and makes it ready. Null data is the agreed way to
// mark an id failed, even one that was ready. Returns false for a refused id, null data or an
// OpenAL error; the OpenAL error from the upload is kept in _lastErrorCode.
bool SASoundEngine::loadBufferFromData(int soundId, const void* data, int format, int size, int freq)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    openAL();
    if (soundId < 0 || !_functioning)
        return false;
    if (soundId >= kMaxBuffers) {
        ge::log("SASoundEngine: sound id %d refused, ids stop below %d", soundId, kMaxBuffers);
        return false;
    }
    SA_ENGINE_CONTEXT(this);
    if (soundId >= static_cast<int>(_buffers.size())) {
        const int missing = soundId + 1 - static_cast<int>(_buffers.size());
        // Grows in whole blocks of 16. With 64 entries, id 70 misses 7, and (7 + 15) / 16 * 16
        // gives 16, so the table becomes 80. Since kInitialBuffers and kMaxBuffers are multiples
        // of 16, growth never passes kMaxBuffers.
        const int grow = (missing + 15) / 16 * 16;
        const std::size_t old = _buffers.size();
        _buffers.resize(old + static_cast<std::size_t>(grow));
        for (std::size_t i = old; i < _buffers.size(); ++i) {
            alGetError();
            alGenBuffers(1, &_buffers[i].alBufferId);
            _buffers[i].state = alGetError() == AL_NO_ERROR ? 0 : 2;
        }
    }
    BufferInfo& buffer = _buffers[static_cast<std::size_t>(soundId)];
    if (!data) {
        buffer.state = 2;
        return false;
    }
    // A ready or failed entry is unloaded first, which detaches it from sources and gives it a new
    // OpenAL name. This lets an id that failed earlier be loaded again.
    if (buffer.state != 0 && !unloadBufferLocked(soundId))
        return false;
    alGetError();
    alBufferData(buffer.alBufferId, format, data, size, freq);
    _lastErrorCode = readError();
    if (_lastErrorCode != AL_NO_ERROR) {
        buffer.state = 2;
        return false;
    }
    buffer.alFormat = format;
    buffer.sizeInBytes = size;
    buffer.frequency = freq;
    buffer.state = 1;
    return true;
}

bool SASoundEngine::unloadBuffer(int soundId)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    SA_ENGINE_CONTEXT(this);
    return unloadBufferLocked(soundId);
}

// Empties an entry and leaves it ready for another load under the same id. The caller must hold
// _mutexBufferLoad and have the engine's context in scope.
bool SASoundEngine::unloadBufferLocked(int soundId)
{
    if (soundId < 0 || soundId >= static_cast<int>(_buffers.size()))
        return false;
    BufferInfo& buffer = _buffers[static_cast<std::size_t>(soundId)];
    for (auto& source : _sources) {
        // A source that still has this buffer attached would make the delete fail, so each one is
        // stopped and detached. attachedBuffer is cleared only once OpenAL accepts the detach,
        // which keeps the record true to the source's state.
        if (source.usable && source.attachedBuffer == buffer.alBufferId && buffer.alBufferId != 0) {
            alSourceStop(source.alSourceId);
            alGetError();
            alSourcei(source.alSourceId, AL_BUFFER, 0);
            if (alGetError() == AL_NO_ERROR)
                source.attachedBuffer = 0;
        }
    }
    alGetError();
    // Deleting the name 0 is legal and does nothing, so an entry whose name could not be generated
    // earlier passes through here and gets another try below.
    alDeleteBuffers(1, &buffer.alBufferId);
    if (alGetError() != AL_NO_ERROR) {
        buffer.state = 2;
        return false;
    }
    // The id keeps its place in the table but gets a new OpenAL name, so a name copied out before
    // the unload must not be used afterwards.
    buffer.alBufferId = 0;
    alGenBuffers(1, &buffer.alBufferId);
    buffer.state = alGetError() == AL_NO_ERROR ? 0 : 2;
    return buffer.state == 0;
}

// Loads a batch on a thread of its own and posts kSAN_AsynchLoadComplete from that thread when it
// ends. A file that fails still counts towards progress and does not stop the batch. The requests
// are copied into the thread, so the caller's vector may go away.
void SASoundEngine::loadBuffersAsynchronously(const std::vector<SABufferLoadRequest>& requests)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    _asynchLoadProgress = 0.0f;
    // One thread per batch; the engine waits for them when it goes.
    _loaders.emplace_back([this, requests] {
        setAsynchLoadProgress(0.0f);
        for (const auto& request : requests) {
            loadBuffer(request.soundId, request.filePath);
            // Each file adds an equal share: with 4 requests, progress goes 0.25, 0.5, 0.75, 1. An
            // empty batch never reaches this division.
            setAsynchLoadProgress(asynchLoadProgress() + 1.0f / static_cast<float>(requests.size()));
        }
        // Sets the end value exactly, since the added shares may not sum to 1 and an empty batch
        // adds none.
        setAsynchLoadProgress(1.0f);
        ge::host::NotificationCenter::defaultCenter().post(kSAN_AsynchLoadComplete);
    });
}

float SASoundEngine::asynchLoadProgress()
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    return _asynchLoadProgress;
}

void SASoundEngine::setAsynchLoadProgress(float progress)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    _asynchLoadProgress = progress;
}

// Tells whether an id is loaded and, if info is given, copies its entry out under the lock.
// Callers work on the copy because another thread's load may resize the table and move its
// entries.
bool SASoundEngine::readyBuffer(int soundId, BufferInfo* info)
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    if (soundId < 0 || soundId >= static_cast<int>(_buffers.size()) ||
        _buffers[static_cast<std::size_t>(soundId)].state != 1)
        return false;
    if (info)
        *info = _buffers[static_cast<std::size_t>(soundId)];
    return true;
}

bool SASoundEngine::validateBufferId(int soundId)
{
    return readyBuffer(soundId, nullptr);
}

// Works out the length from the byte size, or gives -1 when the id is not ready. For 88,200 bytes
// of 16-bit stereo at 44,100 Hz, 88200 / 44100 * 0.25 is 0.5 seconds.
float SASoundEngine::bufferDurationInSeconds(int soundId)
{
    BufferInfo info;
    if (!readyBuffer(soundId, &info))
        return -1.0f;
    // The factor is one over the bytes in a sample frame: 1, 2 or 4 bytes. A format not listed
    // leaves it at 0, and so gives a length of 0.
    float factor = 0.0f;
    switch (info.alFormat) {
    case AL_FORMAT_MONO8: factor = 1.0f; break;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8: factor = 0.5f; break;
    case AL_FORMAT_STEREO16: factor = 0.25f; break;
    default: break;
    }
    return static_cast<float>(info.sizeInBytes) / static_cast<float>(info.frequency) * factor;
}

// Gives -1 when the id is not ready, so that it cannot be mistaken for an empty buffer.
int SASoundEngine::bufferSizeInBytes(int soundId)
{
    BufferInfo info;
    return readyBuffer(soundId, &info) ? info.sizeInBytes : -1;
}

int SASoundEngine::bufferFrequencyInHertz(int soundId)
{
    BufferInfo info;
    return readyBuffer(soundId, &info) ? info.frequency : -1;
}

int SASoundEngine::bufferTotal()
{
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    return static_cast<int>(_buffers.size());
}

// ---- sources and groups

void SASoundEngine::defineSourceGroups(const std::vector<int>& counts)
{
    // Sounds are stopped before the old groups go. The new groups start with their blocked and
    // protect flags off.
    if (!_groups.empty()) {
        stopAllSounds();
        _groups.clear();
    }
    int next = 0;
    // Hands out sources in index order, each to one group at most. With 32 sources, counts of 24
    // and 16 give groups of 24 and 8. A negative count, or one that comes after the pool has run
    // out, still makes an empty group, so group ids match positions in counts.
    for (int count : counts) {
        SourceGroup group;
        // A slot holds the index shifted left by one, which leaves bit 0 for the lock: source 5 is
        // slot 10 when free and 11 when locked.
        for (int i = 0; i < std::max(0, count) && next < _sourceTotal; ++i)
            group.slots.push_back((next++) << 1);
        _groups.push_back(std::move(group));
    }
}

// Picks the next source of a group in rotation, or -1 if the group is unknown, empty or has
// nothing to give. Locked slots are passed over; playing ones are too, but only when the group
// protects them. The engine's context must be in scope, because the playing state is asked of
// OpenAL.
int SASoundEngine::sourceIndexForGroup(int sourceGroupId)
{
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(_groups.size()))
        return -1;
    SourceGroup& group = _groups[static_cast<std::size_t>(sourceGroupId)];
    const int count = static_cast<int>(group.slots.size());
    if (count == 0)
        return -1;
    if (group.searchStart >= count)
        group.searchStart = 0;
    group.searchCursor = group.searchStart;
    // Goes round the slots once at most. With three slots, a start of 1 and slot 1 locked, the
    // cursor moves to slot 2 and takes it, and the next search starts at 0.
    do {
        const int slot = group.slots[static_cast<std::size_t>(group.searchCursor)];
        const int index = slot >> 1;
        bool take = (slot & 1) == 0;
        if (take && group.protectPlaying) {
            ALint state = 0;
            alGetSourcei(_sources[static_cast<std::size_t>(index)].alSourceId, AL_SOURCE_STATE, &state);
            take = state != AL_PLAYING;
        }
        if (take) {
            // The next search starts after the source just taken, so the one used longest ago
            // tends to be reused first.
            group.searchStart = group.searchCursor + 1 >= count ? 0 : group.searchCursor + 1;
            return index;
        }
        group.searchCursor = group.searchCursor + 1 >= count ? 0 : group.searchCursor + 1;
    } while (group.searchCursor != group.searchStart);
    return -1;
}

int SASoundEngine::indexOfSource(std::uint32_t sourceId) const
{
    for (int i = 0; i < _sourceTotal; ++i)
        if (_sources[static_cast<std::size_t>(i)].alSourceId == sourceId)
            return i;
    return -1;
}

// Sets or clears the lock bit of one source. It can stop at the first match because
// defineSourceGroups puts an index in one group only.
void SASoundEngine::lockSource(int sourceIndex, bool locked)
{
    for (auto& group : _groups)
        for (auto& slot : group.slots)
            if ((slot >> 1) == sourceIndex) {
                slot = locked ? (slot | 1) : (slot & ~1);
                return;
            }
}

// Posts only while the context is detached, so other OpenAL failures stay in the error codes and
// send no notification.
void SASoundEngine::postBadContextIfNeeded()
{
    if (!contextAttached())
        ge::host::NotificationCenter::defaultCenter().post(kSAN_BadAlContext);
}

// Starts a sound and returns its source's OpenAL name. kSAPlayRefused means a disabled or closed
// engine, an id that is not ready or a blocked group; kSANoFreeSource means that no source could
// be taken or started.
std::uint32_t SASoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop)
{
    BufferInfo buffer;
    if (!_enabled || !_functioning || !readyBuffer(soundId, &buffer))
        return kSAPlayRefused;
    if (sourceGroupId >= 0 && sourceGroupId < static_cast<int>(_groups.size()) &&
        _groups[static_cast<std::size_t>(sourceGroupId)].blocked)
        return kSAPlayRefused;
    // Needed before the search, which asks OpenAL for source states.
    SA_ENGINE_CONTEXT(this);
    const int index = sourceIndexForGroup(sourceGroupId);
    if (index < 0)
        return kSANoFreeSource;
    SourceInfo& source = _sources[static_cast<std::size_t>(index)];
    if (!contextAttached()) {
        // An interruption holds the context: nothing can start.
        _lastErrorCode = AL_INVALID_OPERATION;
        postBadContextIfNeeded();
        return kSANoFreeSource;
    }
    alGetError();
    ALint state = 0;
    alGetSourcei(source.alSourceId, AL_SOURCE_STATE, &state);
    // OpenAL rejects a buffer change on a playing source. In a group without protection the
    // rotation may hand back such a source, and the older sound is cut off here.
    if (state == AL_PLAYING)
        alSourceStop(source.alSourceId);
    alSourcei(source.alSourceId, AL_BUFFER, static_cast<ALint>(buffer.alBufferId));
    alSourcef(source.alSourceId, AL_PITCH, pitch);
    alSourcei(source.alSourceId, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source.alSourceId, AL_GAIN, gain);
    // Pan is the x coordinate of the source's position. OpenAL positions mono buffers only, so pan
    // does not move a stereo sound.
    alSource3f(source.alSourceId, AL_POSITION, pan, 0.0f, 0.0f);
    alGetError();
    alSourcePlay(source.alSourceId);
    _lastErrorCode = readError();
    if (_lastErrorCode == AL_NO_ERROR) {
        // Recorded so that unloadBufferLocked can find the sources it must detach.
        source.attachedBuffer = buffer.alBufferId;
        return source.alSourceId;
    }
    postBadContextIfNeeded();
    return kSANoFreeSource;
}

void SASoundEngine::stopSound(std::uint32_t sourceId)
{
    if (!_functioning)
        return;
    SA_ENGINE_CONTEXT(this);
    alSourceStop(sourceId);
    // Clears the error an unknown source name would leave behind, so that a later call does not
    // read it as its own.
    alGetError();
}

void SASoundEngine::pauseSound(std::uint32_t sourceId)
{
    if (!_functioning)
        return;
    SA_ENGINE_CONTEXT(this);
    alSourcePause(sourceId);
    alGetError();
}

// Resumes a source only if it is paused: alSourcePlay on a playing or stopped source would start
// it again from the beginning.
void SASoundEngine::resumeSound(std::uint32_t sourceId)
{
    if (!_functioning)
        return;
    SA_ENGINE_CONTEXT(this);
    ALint state = 0;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    if (alGetError() == AL_NO_ERROR && state == AL_PAUSED)
        alSourcePlay(sourceId);
    alGetError();
}

void SASoundEngine::stopAllSounds()
{
    SA_ENGINE_CONTEXT(this);
    for (int i = 0; i < _sourceTotal; ++i)
        alSourceStop(_sources[static_cast<std::size_t>(i)].alSourceId);
    alGetError();
}

void SASoundEngine::pauseAllSounds()
{
    SA_ENGINE_CONTEXT(this);
    for (int i = 0; i < _sourceTotal; ++i)
        alSourcePause(_sources[static_cast<std::size_t>(i)].alSourceId);
    alGetError();
}

// Goes through resumeSound, which checks each source and opens the context itself, so sounds that
// had finished stay silent.
void SASoundEngine::resumeAllSounds()
{
    for (int i = 0; i < _sourceTotal; ++i)
        resumeSound(_sources[static_cast<std::size_t>(i)].alSourceId);
}

void SASoundEngine::stopSourceGroup(int sourceGroupId)
{
    if (!_functioning || sourceGroupId < 0 || sourceGroupId >= static_cast<int>(_groups.size()))
        return;
    SA_ENGINE_CONTEXT(this);
    for (int slot : _groups[static_cast<std::size_t>(sourceGroupId)].slots)
        alSourceStop(_sources[static_cast<std::size_t>(slot >> 1)].alSourceId);
    alGetError();
}

// With protection on, the rotation skips playing sources, and a group whose sources are all busy
// gives kSANoFreeSource instead of cutting a sound off.
void SASoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool nonInterruptible)
{
    if (sourceGroupId >= 0 && sourceGroupId < static_cast<int>(_groups.size()))
        _groups[static_cast<std::size_t>(sourceGroupId)].protectPlaying = nonInterruptible;
}

void SASoundEngine::setSourceGroupEnabled(int sourceGroupId, bool blocked)
{
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(_groups.size()))
        return;
    _groups[static_cast<std::size_t>(sourceGroupId)].blocked = blocked;
    // Blocking also silences what the group is playing; unblocking starts nothing again.
    if (blocked)
        stopSourceGroup(sourceGroupId);
}

// Returns the flag given to setSourceGroupEnabled, so true means blocked. An unknown group gives
// false.
bool SASoundEngine::sourceGroupEnabled(int sourceGroupId)
{
    return sourceGroupId >= 0 && sourceGroupId < static_cast<int>(_groups.size()) &&
           _groups[static_cast<std::size_t>(sourceGroupId)].blocked;
}

// Takes a source from the group's rotation for the caller to control, with the sound attached and
// pitch, pan, gain and looping set to plain values. It does not start playing. Gives null when the
// engine is closed, no source is free or the buffer could not be attached.
std::shared_ptr<SASoundSource> SASoundEngine::soundSourceForSound(int soundId, int sourceGroupId)
{
    if (!_functioning)
        return nullptr;
    SA_ENGINE_CONTEXT(this);
    const int index = sourceIndexForGroup(sourceGroupId);
    if (index < 0)
        return nullptr;
    auto source = std::make_shared<SASoundSource>(_sources[static_cast<std::size_t>(index)].alSourceId, index, this);
    source->setSoundId(soundId);
    // Returning null drops the only reference, and the destructor puts the source back into the
    // rotation.
    if (source->_lastError != AL_NO_ERROR) {
        _lastErrorCode = source->_lastError;
        return nullptr;
    }
    source->setPitch(1.0f);
    source->setPan(0.0f);
    source->setGain(1.0f);
    source->setLooping(false);
    return source;
}

// ---- gain and switches

float SASoundEngine::masterGain()
{
    // While muted the listener's gain is 0, so the kept value is the one to report.
    if (_mute)
        return _preMuteGain;
    SA_ENGINE_CONTEXT(this);
    float gain = 1.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void SASoundEngine::setMasterGain(float gain)
{
    if (_mute) {
        // A gain set while muted is only stored; setMute(false) applies it.
        _preMuteGain = gain;
        return;
    }
    SA_ENGINE_CONTEXT(this);
    alListenerf(AL_GAIN, gain);
    alGetError();
}

void SASoundEngine::setMute(bool mute)
{
    if (mute == _mute)
        return;
    SA_ENGINE_CONTEXT(this);
    if (mute) {
        // Must be read before _mute is set, or masterGain would return the old kept value instead
        // of the listener's gain.
        _preMuteGain = masterGain();
        _mute = true;
        alListenerf(AL_GAIN, 0.0f);
    } else {
        _mute = false;
        alListenerf(AL_GAIN, _preMuteGain);
    }
    alGetError();
}

void SASoundEngine::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    if (!enabled)
        stopAllSounds();
}

// ---- a source under a caller's control

SASoundSource::SASoundSource(unsigned int sourceId, int sourceIndex, SASoundEngine* engine)
    : _sourceId(sourceId), _sourceIndex(sourceIndex), _engine(engine), _engineHold(engine->weak_from_this().lock())
{
    _engine->lockSource(_sourceIndex, true);
}

// _engineHold is released only after this body has run, so a held engine still exists when the
// slot is unlocked.
SASoundSource::~SASoundSource()
{
    _engine->lockSource(_sourceIndex, false);
}

int SASoundSource::readError()
{
    _lastError = static_cast<int>(alGetError());
    return _lastError;
}

// Returns false when the source is disabled or OpenAL reports an error, which lastError() then
// gives.
bool SASoundSource::play()
{
    if (!_enabled)
        return false;
    SA_ENGINE_CONTEXT(_engine);
    alGetError();
    alSourcePlay(_sourceId);
    if (readError() != AL_NO_ERROR) {
        _engine->postBadContextIfNeeded();
        return false;
    }
    return true;
}

bool SASoundSource::stop()
{
    SA_ENGINE_CONTEXT(_engine);
    alSourceStop(_sourceId);
    return readError() == AL_NO_ERROR;
}

bool SASoundSource::pause()
{
    SA_ENGINE_CONTEXT(_engine);
    alSourcePause(_sourceId);
    return readError() == AL_NO_ERROR;
}

bool SASoundSource::rewind()
{
    SA_ENGINE_CONTEXT(_engine);
    alSourceRewind(_sourceId);
    return readError() == AL_NO_ERROR;
}

bool SASoundSource::isPlaying()
{
    SA_ENGINE_CONTEXT(_engine);
    ALint state = 0;
    alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
    readError();
    return state == AL_PLAYING;
}

float SASoundSource::pitch()
{
    SA_ENGINE_CONTEXT(_engine);
    float value = 0.0f;
    alGetSourcef(_sourceId, AL_PITCH, &value);
    readError();
    return value;
}

void SASoundSource::setPitch(float pitch)
{
    SA_ENGINE_CONTEXT(_engine);
    alSourcef(_sourceId, AL_PITCH, pitch);
    readError();
}

float SASoundSource::pan()
{
    SA_ENGINE_CONTEXT(_engine);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    alGetSource3f(_sourceId, AL_POSITION, &x, &y, &z);
    readError();
    // The x coordinate is the pan, as setPan writes it.
    return x;
}

void SASoundSource::setPan(float pan)
{
    SA_ENGINE_CONTEXT(_engine);
    alSource3f(_sourceId, AL_POSITION, pan, 0.0f, 0.0f);
    readError();
}

float SASoundSource::gain()
{
    if (_mute)
        return _preMuteGain;
    SA_ENGINE_CONTEXT(_engine);
    float value = 0.0f;
    alGetSourcef(_sourceId, AL_GAIN, &value);
    readError();
    return value;
}

void SASoundSource::setGain(float gain)
{
    if (_mute) {
        _preMuteGain = gain;
        return;
    }
    SA_ENGINE_CONTEXT(_engine);
    alSourcef(_sourceId, AL_GAIN, gain);
    readError();
}

bool SASoundSource::looping()
{
    SA_ENGINE_CONTEXT(_engine);
    ALint value = 0;
    alGetSourcei(_sourceId, AL_LOOPING, &value);
    readError();
    return value != 0;
}

void SASoundSource::setLooping(bool looping)
{
    SA_ENGINE_CONTEXT(_engine);
    alSourcei(_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    readError();
}

// Attaches a sound's buffer to the source, stopping it first if it plays, since OpenAL would
// refuse the change. An id that is not ready detaches the current buffer instead. On an error the
// old sound id and attachedBuffer are kept.
void SASoundSource::setSoundId(int soundId)
{
    SASoundEngine::BufferInfo buffer;
    const unsigned int name = _engine->readyBuffer(soundId, &buffer) ? buffer.alBufferId : 0;
    SA_ENGINE_CONTEXT(_engine);
    ALint state = 0;
    alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        alSourceStop(_sourceId);
    alGetError();
    alSourcei(_sourceId, AL_BUFFER, static_cast<ALint>(name));
    if (readError() == AL_NO_ERROR) {
        _engine->_sources[static_cast<std::size_t>(_sourceIndex)].attachedBuffer = name;
        _soundId = soundId;
    }
}

float SASoundSource::durationInSeconds()
{
    return _engine->bufferDurationInSeconds(_soundId);
}

void SASoundSource::setMute(bool mute)
{
    if (mute == _mute)
        return;
    if (mute) {
        _preMuteGain = gain();
        // setGain must run before _mute is set; once muted it would store the 0 as the gain to
        // return to. Unmuting clears the flag first for the same reason.
        setGain(0.0f);
        _mute = true;
    } else {
        _mute = false;
        setGain(_preMuteGain);
    }
}

void SASoundSource::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    if (!enabled)
        stop();
}

// ---- interrupt group

void SAAudioInterruptTargetGroup::addAudioInterruptTarget(SAAudioInterruptProtocol* target)
{
    // A new target is brought to the group's present state at once, since later calls with an
    // unchanged value are not passed on. The group does not own it, so it must be removed before
    // it is destroyed.
    target->setMute(_mute);
    target->setEnabled(_enabled);
    _children.push_back(target);
}

void SAAudioInterruptTargetGroup::removeAudioInterruptTarget(SAAudioInterruptProtocol* target)
{
    // Removes every entry of this target, even if it was added twice.
    _children.erase(std::remove(_children.begin(), _children.end(), target), _children.end());
}

void SAAudioInterruptTargetGroup::setMute(bool mute)
{
    if (mute == _mute)
        return;
    _mute = mute;
    for (auto* child : _children)
        child->setMute(mute);
}

void SAAudioInterruptTargetGroup::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    for (auto* child : _children)
        child->setEnabled(enabled);
}
