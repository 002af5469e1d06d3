#pragma once
// The OpenAL device and context of this process, shared by both audio roads
// and opened by whichever needs it first. Headless by default: where the
// machine has no sound card OpenAL mixes into its null back end; tests switch
// to a loopback device and pull the mixed samples themselves.

namespace ge {
namespace host {

class AudioOutput {
public:
    // Makes the next opening a loopback device of float stereo at the rate;
    // nothing is mixed until render() asks for it. Only while closed.
    static bool useLoopback(int sampleRate);
    // Back to the default device for the next opening. Only while closed.
    static void useDefaultDevice();

    // Opens the device and its main context on the first call and makes the
    // context current; later calls share them. False without a device.
    static bool acquire();
    // The last release destroys the main context; the device closes when no
    // context is left.
    static void release();
    static bool isOpen();

    // A context of its own on the shared device (opened when needed), with
    // its own listener and sources, mixed with every other context. Its user
    // makes it current on the calling thread with ContextScope. Null without
    // a device.
    static void* createContext();
    static void destroyContext(void* context);

    // Makes a context current for the calling thread while it lives.
    class ContextScope {
    public:
        explicit ContextScope(void* context);
        ~ContextScope();
        ContextScope(const ContextScope&) = delete;
        ContextScope& operator=(const ContextScope&) = delete;

    private:
        void* _previous;
        bool _set;
    };

    // The context, to make it current again after an interruption.
    static void makeContextCurrent();
    static void clearCurrentContext();
    static bool hasCurrentContext();

    static bool isLoopback();
    static int sampleRate();
    // Loopback only: mixes `frames` stereo frames (interleaved floats) of
    // everything playing; false when no loopback device is open.
    static bool render(float* out, int frames);
};

} // namespace host
} // namespace ge
