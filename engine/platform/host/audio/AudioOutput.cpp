/*
 * Counts the uses of one process-wide OpenAL device and of the contexts on it. acquire() and
 * createContext() both go through openDevice() and newContext(); release() and destroyContext()
 * close the device again once the main context has no users and no extra context is left. Loopback
 * or default device is decided at the opening, so the choice has to be made while the device is
 * closed. This state sits in one State guarded by its mutex, while OpenAL itself keeps track of
 * which context is current, for the process or, through ContextScope, for one thread.
 */
#include "engine/platform/host/audio/AudioOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>
#include <glob.h>
#include <mutex>

namespace ge {
namespace host {

namespace {

struct State {
    std::mutex mutex;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr; // the main one
    // Above 0 exactly while context is set, for whoever holds the lock.
    int users = 0; // of the main context
    int extraContexts = 0;
    // The rate asked for at the next opening, where 0 picks the default device; loopbackOpen tells
    // what the open device is.
    int loopbackRate = 0;
    bool loopbackOpen = false;
    int rate = 0;
};

State& state()
{
    static State s;
    return s;
}

// OpenAL reads its back-end list once, before its first use: without a sound
// card (or a sound server) it mixes into its null back end instead of failing.
void chooseBackends()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A list already set in the environment wins over the search for a card.
        if (std::getenv("ALSOFT_DRIVERS"))
            return;
        glob_t found{};
        const bool card = glob("/dev/snd/pcmC*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
        globfree(&found);
        // One match such as /dev/snd/pcmC0D0p leaves OpenAL's own list alone; with no match the
        // list is cut to PulseAudio and the null back end.
        if (!card)
            setenv("ALSOFT_DRIVERS", "pulse,null", 0);
    });
}

} // namespace

bool AudioOutput::useLoopback(int sampleRate)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Refused while a device is open because newContext() reads loopbackRate for each later
    // context, whose format would then differ from the device's.
    if (s.device || sampleRate <= 0)
        return false;
    s.loopbackRate = sampleRate;
    return true;
}

void AudioOutput::useDefaultDevice()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.device)
        s.loopbackRate = 0;
}

namespace {

// Opens the device when none is open; the caller holds the lock.
bool openDevice(State& s)
{
    if (s.device)
        return true;
    chooseBackends();
    if (s.loopbackRate > 0) {
        // The loopback calls are an extension, so the address is looked up at run time; a failed
        // lookup ends like a missing device.
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        s.device = open ? open(nullptr) : nullptr;
    } else {
        s.device = alcOpenDevice(nullptr);
    }
    if (!s.device)
        return false;
    s.loopbackOpen = s.loopbackRate > 0;
    ALCint rate = 0;
    alcGetIntegerv(s.device, ALC_FREQUENCY, 1, &rate);
    // A loopback device gets its format from the context attributes, which do not exist yet here,
    // so the requested rate is reported instead of the queried one.
    s.rate = s.loopbackOpen ? s.loopbackRate : rate;
    return true;
}

ALCcontext* newContext(State& s)
{
    // Pairs of key and value ended by 0: a loopbackRate of 44100 asks for float stereo at 44100
    // Hz. render() relies on this format for the size of its output.
    const ALCint loopback[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               s.loopbackRate,
                               0};
    return alcCreateContext(s.device, s.loopbackOpen ? loopback : nullptr);
}

void closeDeviceIfUnused(State& s)
{
    if (!s.device || s.users > 0 || s.extraContexts > 0)
        return;
    alcCloseDevice(s.device);
    s.device = nullptr;
    s.loopbackOpen = false;
    s.rate = 0;
}

} // namespace

bool AudioOutput::acquire()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.users > 0) {
        ++s.users;
        return true;
    }
    if (!openDevice(s))
        return false;
    s.context = newContext(s);
    if (!s.context) {
        // users is still 0 here, so a device opened just for this attempt closes again, while one
        // that extra contexts use stays open.
        closeDeviceIfUnused(s);
        return false;
    }
    alcMakeContextCurrent(s.context);
    s.users = 1;
    return true;
}

void AudioOutput::release()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The test for 0 comes first, so an unmatched release cannot take the count below zero. With 3
    // users the count drops to 2 and nothing is destroyed.
    if (s.users == 0 || --s.users > 0)
        return;
    // A context must not be current when it is destroyed; another context that is current stays
    // so.
    if (alcGetCurrentContext() == s.context)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(s.context);
    s.context = nullptr;
    closeDeviceIfUnused(s);
}

void* AudioOutput::createContext()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!openDevice(s))
        return nullptr;
    ALCcontext* context = newContext(s);
    if (!context) {
        closeDeviceIfUnused(s);
        return nullptr;
    }
    ++s.extraContexts;
    return context;
}

void AudioOutput::destroyContext(void* context)
{
    if (!context)
        return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto* alContext = static_cast<ALCcontext*>(context);
    static auto getThreadContext =
        reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
    static auto setThreadContext =
        reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    // Detaches the context from the calling thread only, so scopes on other threads have to end
    // before this call.
    if (getThreadContext && getThreadContext() == alContext)
        setThreadContext(nullptr);
    alcDestroyContext(alContext);
    --s.extraContexts;
    closeDeviceIfUnused(s);
}

AudioOutput::ContextScope::ContextScope(void* context) : _previous(nullptr), _set(false)
{
    static auto getThreadContext =
        reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
    static auto setThreadContext =
        reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    // Without a context or the thread-context extension the scope does nothing, and AL calls
    // inside it go to whatever context is already current.
    if (!context || !getThreadContext || !setThreadContext)
        return;
    _previous = getThreadContext();
    _set = setThreadContext(static_cast<ALCcontext*>(context)) == ALC_TRUE;
}

AudioOutput::ContextScope::~ContextScope()
{
    static auto setThreadContext =
        reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    // Nested scopes unwind to the context each one found. A null _previous removes the thread's
    // own context, so the process-wide one applies again.
    if (_set)
        setThreadContext(static_cast<ALCcontext*>(_previous));
}

bool AudioOutput::isOpen()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.device != nullptr;
}

void AudioOutput::makeContextCurrent()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.context)
        alcMakeContextCurrent(s.context);
}

void AudioOutput::clearCurrentContext()
{
    alcMakeContextCurrent(nullptr);
}

bool AudioOutput::hasCurrentContext()
{
    return alcGetCurrentContext() != nullptr;
}

bool AudioOutput::isLoopback()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.loopbackOpen;
}

int AudioOutput::sampleRate()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.rate;
}

bool AudioOutput::render(float* out, int frames)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loopbackOpen || frames <= 0)
        return false;
    static auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!renderSamples)
        return false;
    // Needs room for two floats per frame, so 512 frames write 1024 floats. The lock is held
    // throughout, which keeps the device from being closed during the mix.
    renderSamples(s.device, out, frames);
    return true;
}

} // namespace host
} // namespace ge
