/*
 * Runs one capture loop on its own thread and hands its frames to a handler, taking samples from
 * the OpenAL capture device or from an injected feed. start() picks the source and passes it to
 * run(), which owns the device from then on and closes it when stop() ends the loop.
 */
#include "engine/platform/host/audio/VoiceCapture.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace ge {
namespace host {

namespace {

std::mutex s_feedMutex;
VoiceCapture::Feed s_feed;

} // namespace

void VoiceCapture::setFeed(Feed feed)
{
    std::lock_guard<std::mutex> lock(s_feedMutex);
    s_feed = std::move(feed);
}

VoiceCapture::~VoiceCapture()
{
    stop();
    if (_thread.joinable()) {
        if (_thread.get_id() == std::this_thread::get_id())
            _thread.detach();
        else
            _thread.join();
    }
}

bool VoiceCapture::start(int sampleRate, int frameSamples, FrameHandler handler)
{
    // stop() leaves the thread joinable, so an object that has captured once refuses a second
    // start.
    if (_thread.joinable() || frameSamples <= 0 || !handler)
        return false;
    Feed feed;
    {
        std::lock_guard<std::mutex> lock(s_feedMutex);
        // Works on a copy, so a later setFeed() does not touch a running capture.
        feed = s_feed;
    }
    ALCdevice* device = nullptr;
    if (!feed) {
        // Half a second of room on the device.
        device = alcCaptureOpenDevice(nullptr, ALCuint(sampleRate), AL_FORMAT_MONO16, ALCsizei(sampleRate / 2));
        if (!device)
            return false;
        alcCaptureStart(device);
    }
    _handler = std::move(handler);
    _stopping = false;
    _thread = std::thread(&VoiceCapture::run, this, device, std::move(feed), frameSamples);
    return true;
}

void VoiceCapture::stop()
{
    _stopping = true;
}

void VoiceCapture::run(void* handle, Feed feed, int frameSamples)
{
    auto* device = static_cast<ALCdevice*>(handle);
    std::vector<std::int16_t> frame(std::size_t(frameSamples), 0);
    bool fed = true;
    while (!_stopping) {
        int count = 0;
        if (feed) {
            // After its first false the feed is not asked again, and the handler gets counts of 0
            // until stop().
            if (fed)
                fed = feed(frame.data(), frameSamples);
            count = fed ? frameSamples : 0;
        } else {
            ALCint available = 0;
            alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
            // Takes whole frames only: with 500 samples waiting and frames of 320, one frame is
            // read and 180 samples stay for a later turn.
            if (available >= frameSamples) {
                alcCaptureSamples(device, frame.data(), frameSamples);
                count = frameSamples;
            }
        }
        // An idle turn reaches the handler too: its time limit still runs.
        _handler(frame.data(), count);
        if (count == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (device) {
        alcCaptureStop(device);
        alcCaptureCloseDevice(device);
    }
}

} // namespace host
} // namespace ge
