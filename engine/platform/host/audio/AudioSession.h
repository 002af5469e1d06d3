#pragma once
// The platform audio session on this host: a category, an active flag and
// interruptions, all in process. Nothing else plays on a Linux host, so the
// "other audio" and activation failures are settings a host (or a test) makes.

#include <string>

namespace ge {
namespace host {

class AudioSessionDelegate {
public:
    virtual ~AudioSessionDelegate() = default;
    virtual void beginInterruption() = 0;
    virtual void endInterruption() = 0;
};

class AudioSession {
public:
    static const char* const kInterruptionNotification; // "AVAudioSessionInterruptionNotification"
    static const char* const kInterruptionTypeKey; // "AVAudioSessionInterruptionTypeKey"
    static const char* const kDidBecomeActiveNotification; // "UIApplicationDidBecomeActiveNotification"
    static const char* const kCategoryAmbient;
    static const char* const kCategorySoloAmbient;
    static const char* const kCategoryPlayback;
    static const char* const kCategoryPlayAndRecord;

    static AudioSession& shared();

    bool setCategory(const std::string& category);
    const std::string& category() const { return _category; }
    // Fails (and changes nothing) while failing activations are pending.
    bool setActive(bool active);
    bool isActive() const { return _active; }
    bool isOtherAudioPlaying() const { return _otherAudioPlaying; }
    const std::string& route() const { return _route; }
    void setDelegate(AudioSessionDelegate* delegate) { _delegate = delegate; }
    AudioSessionDelegate* delegate() const { return _delegate; }

    // ---- host settings and events
    void setOtherAudioPlaying(bool playing) { _otherAudioPlaying = playing; }
    void setRoute(const std::string& route) { _route = route; }
    void failNextActivations(int count) { _failingActivations = count; }
    // An interruption begins or ends: the delegate is told, then the
    // interruption notification is posted (type 1 began, 0 ended).
    void beginInterruption();
    void endInterruption();
    // The application became active: posted to the default centre.
    void postDidBecomeActive();

private:
    std::string _category = kCategorySoloAmbient;
    std::string _route = "Speaker";
    bool _active = false;
    bool _otherAudioPlaying = false;
    int _failingActivations = 0;
    AudioSessionDelegate* _delegate = nullptr;
};

} // namespace host
} // namespace ge
