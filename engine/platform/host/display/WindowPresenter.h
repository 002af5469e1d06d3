#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Shows frames read back from GL in an X11 window, on a thread of its own:
// turning the rows upright into the window's pixel format and copying them
// to the X server cost as much as a light frame, and the next frame draws
// meanwhile.

namespace ge {
namespace host {

class WindowPresenter {
public:
    WindowPresenter() = default;
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Shows frames in the window of $DISPLAY with that id, through a
    // connection of its own. False when the display cannot be opened.
    bool start(unsigned long window);
    // Waits for the frame being shown, then ends the thread; the window may
    // be destroyed after this.
    void stop();

    // Whether the window's pixels are the bytes GL reads as BGRA: such frames
    // are shown by copying their rows.
    bool takesBgra() const { return _takesBgra; }
    // The buffer for the next frame, width x height pixels of 4 bytes as GL
    // reads them (rows bottom-up), RGBA or BGRA.
    unsigned char* nextFrame(int width, int height, bool bgra);
    // Hands the frame filled through nextFrame() over; waits while the one
    // before is still waiting to be taken.
    void show();

private:
    struct Frame {
        std::vector<unsigned char> pixels;
        int width = 0;
        int height = 0;
        bool bgra = false;
    };

    void run();
    void put(const Frame& frame);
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
    bool _takesBgra = false;
    std::vector<char> _windowPixels;

    Frame _filling; // main thread
    Frame _waiting; // guarded by _mutex
    Frame _showing; // the presenting thread
    bool _hasWaiting = false;
    bool _stopping = false;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::thread _thread;
};

} // namespace host
} // namespace ge
