#pragma once
// What the classes of the simple audio engine's platform side share: the
// reserved effect ids, the notification names and the interrupt protocol.

#include <cstdint>

// An effect id that played nothing, and one for which no source was free.
constexpr std::uint32_t kSAPlayRefused = 0x0FEEDBAB;
constexpr std::uint32_t kSANoFreeSource = 0x0FEEDFAC;

extern const char* const kSAN_AudioManagerInitialised; // "kSAN_AudioManagerInitialised"
extern const char* const kSAN_BadAlContext; // "kSAN_BadAlContext"
extern const char* const kSAN_AsynchLoadComplete; // "kSAN_AsynchLoadComplete"

// Mute and enable, passed down from the audio manager to everything that
// sounds; each setter acts only on a change.
class SAAudioInterruptProtocol {
public:
    virtual ~SAAudioInterruptProtocol() = default;
    virtual bool mute() const = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};
