#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Shows frames drawn into pbuffers in an X11 window, on a thread of its own:
// it reads each frame back through a GL context of its own, once the frame's
// drawing is done, and puts it into the window, while the drawing thread
// goes on with the next frame.

namespace ge {
namespace host {

class WindowPresenter {
public:
    WindowPresenter() = default;
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Shows frames in the window of $DISPLAY with that id, through a
    // connection of its own, reading them with a context made on the EGL
    // display with the config of the surfaces it will be handed. False when
    // the display cannot be opened or the context made.
    bool start(unsigned long window, void* eglDisplay, void* eglConfig);
    // Waits for the frame being shown, then ends the thread; the window and
    // the surfaces may be destroyed after this.
    void stop();

    // Hands a surface (an EGLSurface of width x height, not current on any
    // thread) over to be shown; its drawing is done once the fence (an
    // EGLSync, destroyed here; null when it is done already) is signalled.
    // Waits while a surface handed before is still being read.
    void show(void* surface, void* drawn, int width, int height);
    // Waits until no surface handed over is still being read: each may then
    // be drawn into, or destroyed.
    void releaseSurfaces();

private:
    struct Handoff {
        void* surface = nullptr;
        void* drawn = nullptr;
        int width = 0;
        int height = 0;
    };

    void run();
    // Reads the frame into the image, upright in the window's pixel format.
    bool read(const Handoff& frame);
    // The rows read into _glPixels, turned into the image's (an XImage).
    void convert(void* image, bool bgra);
    void put(int width, int height);
    // The image frames are put through: in memory shared with a local
    // server when it takes that, else in _windowPixels.
    void makeImage(int width, int height);
    void dropImage();

    // A segment of shared memory the server reads the image from.
    struct SharedImage;
    std::unique_ptr<SharedImage> _shared;
    bool _serverShares = false;

    void* _display = nullptr; // the thread's own X connection (Display*)
    void* _gc = nullptr; // its graphics context (GC)
    void* _image = nullptr; // the XImage of the last size shown, over _windowPixels
    unsigned long _window = 0;
    bool _takesBgra = false; // the window's pixels are the bytes GL reads as BGRA
    std::vector<char> _windowPixels;

    void* _eglDisplay = nullptr;
    void* _reader = nullptr; // the thread's GL context (EGLContext)
    // What the reader's GL can do, known once it is first current.
    bool _readerChecked = false;
    bool _readsBgra = false;
    bool _readsTopDown = false;
    std::vector<unsigned char> _glPixels; // rows as GL reads them, to be converted

    Handoff _handed; // guarded by _mutex; surface null when none
    bool _reading = false; // guarded by _mutex: a surface is current on the thread
    bool _stopping = false;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::thread _thread;
};

} // namespace host
} // namespace ge
