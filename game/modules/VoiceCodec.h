#pragma once

#include <cstdint>

// The voice codec shared by recording and playback: one narrowband speech
// encoder, decoder and noise-suppressing preprocessor, made by the first user
// and destroyed by the last. Every function may be called from any thread.

// 20 ms of 8000 Hz mono audio, and what one such frame encodes to.
constexpr int kVoiceFrameSamples = 160;
constexpr int kVoiceFrameBytes = 38;
constexpr int kVoiceSampleRate = 8000;

int voiceCodecRetain();
void voiceCodecRelease();
// Encodes one frame (preprocessed in place) into at most room bytes; the
// bytes written, 0 while no user holds the codec.
int voiceCodecEncodeFrame(std::int16_t* samples, unsigned char* out, int room = kVoiceFrameBytes);
// Decodes one frame into kVoiceFrameSamples samples; their count, 0 while no
// user holds the codec.
int voiceCodecDecodeFrame(const unsigned char* bytes, int length, std::int16_t* samples);
// Users holding the codec (for tests).
int voiceCodecUsers();
