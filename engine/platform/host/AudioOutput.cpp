/*
 * Shares one OpenAL device and context among all its users, counted in a single State behind a
 * mutex. The first acquire opens either the default device or a loopback device, which sends
 * nothing to a sound card and mixes only when render asks for frames. Later calls only raise the
 * count, and the release that brings it to zero closes everything. The kind of device can change
 * only while nobody holds the output.
 */
#include "engine/platform/host/AudioOutput.h"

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
    ALCcontext* context = nullptr;
    int users = 0;
    // The rate useLoopback asked for; 0 selects the default device. It survives release, so the
    // next opening acquire uses loopback again.
    int loopbackRate = 0;
    // Whether the device now open is a loopback one, as opposed to loopbackRate, which is only the
    // request.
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
        if (std::getenv("ALSOFT_DRIVERS"))
            return;
        glob_t found{};
        const bool card = glob("/dev/snd/pcmC*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
        globfree(&found);
        if (!card)
            setenv("ALSOFT_DRIVERS", "pulse,null", 0);
    });
}

} // namespace

bool AudioOutput::useLoopback(int sampleRate)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.users > 0 || sampleRate <= 0)
        return false;
    s.loopbackRate = sampleRate;
    return true;
}

void AudioOutput::useDefaultDevice()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.users == 0)
        s.loopbackRate = 0;
}

bool AudioOutput::acquire()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.users > 0) {
        ++s.users;
        return true;
    }
    // Must come before the first OpenAL call below, or the library would already have read the
    // variable.
    chooseBackends();
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    if (s.loopbackRate > 0) {
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        device = open ? open(nullptr) : nullptr;
        // A loopback context has to be told its sample layout. Stereo floats mean that render
        // fills two values per frame: 512 frames need room for 1024 floats.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY,
                                     s.loopbackRate,
                                     0};
        context = device ? alcCreateContext(device, attributes) : nullptr;
    } else {
        device = alcOpenDevice(nullptr);
        context = device ? alcCreateContext(device, nullptr) : nullptr;
    }
    // A device without a context is closed again and the state stays untouched, so a later acquire
    // starts afresh.
    if (!context) {
        if (device)
            alcCloseDevice(device);
        return false;
    }
    alcMakeContextCurrent(context);
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    s.device = device;
    s.context = context;
    s.loopbackOpen = s.loopbackRate > 0;
    s.rate = s.loopbackOpen ? s.loopbackRate : rate;
    s.users = 1;
    return true;
}

void AudioOutput::release()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A release without a matching acquire stops at the first test, so the count never goes below
    // zero. The last user unbinds the context, destroys it and then closes the device, because
    // OpenAL refuses to close a device that still has contexts.
    if (s.users == 0 || --s.users > 0)
        return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s.context);
    alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
    s.loopbackOpen = false;
    s.rate = 0;
}

bool AudioOutput::isOpen()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.users > 0;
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
    // Looked up once, on the first call that finds a loopback device open.
    static auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!renderSamples)
        return false;
    renderSamples(s.device, out, frames);
    return true;
}

} // namespace host
} // namespace ge
