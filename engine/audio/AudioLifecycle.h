#pragma once
// What the application's background and foreground handlers do with sound:
// the application lifecycle calls these two and nothing else of audio.

namespace ge {
namespace audio {

// Pauses the background music, every effect and every playing instance of
// the OpenAL engine.
void applicationDidEnterBackground();
// Resumes the effects and the instances paused by going to the background;
// the music resumes only when the user setting "GameMusic" is true.
void applicationWillEnterForeground();

// Ends both audio engines when the program exits without ending them, so
// that the OpenAL device is closed. Each engine calls it when it starts.
void endAtExit();

} // namespace audio
} // namespace ge
