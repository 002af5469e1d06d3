/*
 * Carries finished frames from GL surfaces to an X11 window through main memory. show() puts a
 * frame into a single slot, the thread in run() takes it out, read() fetches its pixels into an X
 * image and put() sends that image to the window. The slot and the reading flag are shared under
 * the mutex, and one condition variable serves both sides. While the thread runs, it alone uses
 * the X connection, the image and the pixel buffers; start() sets them up before it exists and
 * stop() frees them after joining it.
 */
#include "engine/platform/host/display/WindowPresenter.h"

#include "engine/platform/host/display/XErrorTrap.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace ge {
namespace host {

namespace {

// How one 8-bit channel lands in a pixel of the window's visual.
struct ChannelPlace {
    int shift = 0;
    int bits = 0;
    // Counts the zeros below the mask, then the ones in it: 0xF800 gives shift 11 and 5 bits. A
    // zero mask gives 0 and 0, and place() then yields 0.
    explicit ChannelPlace(unsigned long mask)
    {
        for (; mask && !(mask & 1); mask >>= 1)
            ++shift;
        for (; mask & 1; mask >>= 1)
            ++bits;
    }
    unsigned long place(unsigned char value) const
    {
        // A narrower channel keeps the value's top bits, a wider one gets zeros below: 255 becomes
        // 31 in 5 bits and 1020 in 10 bits.
        const unsigned long v = bits <= 8 ? value >> (8 - bits) : static_cast<unsigned long>(value) << (bits - 8);
        return v << shift;
    }
};

// Given in X's own constants, to be compared with an image's byte order. When they agree, a plain
// 32-bit store writes a pixel as the image expects it.
constexpr int kHostByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

} // namespace

// The X image keeps the address of this segment info, so it lives on the heap, where moving the
// owning pointer leaves it in place.
struct WindowPresenter::SharedImage {
    XShmSegmentInfo segment{};
};

WindowPresenter::~WindowPresenter()
{
    stop();
}

bool WindowPresenter::start(unsigned long window, void* eglDisplay, void* eglConfig)
{
    // Ends an earlier run first, so its thread, context and connection are not overwritten.
    stop();
    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext reader = eglCreateContext(eglDisplay, eglConfig, EGL_NO_CONTEXT, contextAttrs);
    if (reader == EGL_NO_CONTEXT)
        return false;
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        eglDestroyContext(eglDisplay, reader);
        return false;
    }
    _eglDisplay = eglDisplay;
    _reader = reader;
    _readerChecked = false;
    _display = x;
    _window = window;
    _gc = XCreateGC(x, window, 0, nullptr);
    // Pixels of 32 bits in this machine's byte order, red, green and blue
    // where BGRA bytes put them.
    const Visual* visual = DefaultVisual(x, DefaultScreen(x));
    // On a little-endian machine the bytes 11 22 33 FF (blue, green, red, alpha) form the word
    // 0xFF332211, whose red, 33, lies under the mask 0xFF0000.
    _takesBgra = DefaultDepth(x, DefaultScreen(x)) == 24 && visual->red_mask == 0xFF0000 &&
                 visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF && ImageByteOrder(x) == kHostByteOrder;
    // A local server reads the frames from shared memory: no copy through
    // its socket.
    _serverShares = XShmQueryExtension(x) == True;
    // Written without the lock, as the thread that reads it does not exist yet.
    _stopping = false;
    _thread = std::thread(&WindowPresenter::run, this);
    return true;
}

void WindowPresenter::stop()
{
    if (_thread.joinable()) {
        {
            // Set under the lock so the thread cannot test the condition, miss the change and then
            // sleep through the notification.
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _changed.notify_all();
        _thread.join();
    }
    if (_reader)
        eglDestroyContext(_eglDisplay, _reader);
    _reader = nullptr;
    auto* x = static_cast<Display*>(_display);
    if (!x)
        return;
    // Comes before the connection is closed, because detaching shared memory is a request to the
    // server.
    dropImage();
    XFreeGC(x, static_cast<GC>(_gc));
    XCloseDisplay(x);
    // The null display makes a second stop(), such as the destructor's, return early.
    _display = _gc = nullptr;
}

void WindowPresenter::show(void* surface, void* drawn, int width, int height)
{
    if (!_thread.joinable()) {
        if (drawn)
            eglDestroySync(_eglDisplay, drawn);
        return;
    }
    std::unique_lock<std::mutex> lock(_mutex);
    // An empty slot is not enough: run() empties it before reading, and the surface stays in use
    // until _reading is cleared. No frame is ever overwritten in the slot; the caller waits
    // instead.
    _changed.wait(lock, [this] { return !_handed.surface && !_reading; });
    _handed = Handoff{surface, drawn, width, height};
    lock.unlock();
    _changed.notify_all();
}

void WindowPresenter::releaseSurfaces()
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The frame may still be on its way to the window afterwards, since that step needs only the
    // image and not the surface.
    _changed.wait(lock, [this] { return !_handed.surface && !_reading; });
}

void WindowPresenter::run()
{
    for (;;) {
        std::unique_lock<std::mutex> lock(_mutex);
        // A frame handed over before the stop is still shown.
        _changed.wait(lock, [this] { return _handed.surface || _stopping; });
        if (!_handed.surface)
            return;
        // The slot is emptied and _reading set under one lock, so a waiting thread never sees both
        // clear while the surface is still needed.
        const Handoff frame = std::exchange(_handed, Handoff{});
        _reading = true;
        lock.unlock();
        const bool read = this->read(frame);
        lock.lock();
        _reading = false;
        lock.unlock();
        // Sent before put(), so the drawing thread gets its surface back while the pixels are
        // still travelling to the server.
        _changed.notify_all();
        if (read)
            put(frame.width, frame.height);
    }
}

bool WindowPresenter::read(const Handoff& frame)
{
    auto* display = static_cast<EGLDisplay>(_eglDisplay);
    // The reader's context sees none of the drawing context's work: the
    // fence says when the frame is whole.
    if (frame.drawn) {
        // Asks for no flush and sets no time limit, so the commands up to the fence must already
        // have been flushed by the thread that drew.
        eglClientWaitSync(display, frame.drawn, 0, EGL_FOREVER);
        eglDestroySync(display, frame.drawn);
    }
    if (!eglMakeCurrent(display, frame.surface, frame.surface, _reader))
        return false;
    // Extensions can be asked for only with a context current, hence on the first frame. The row
    // order set here is state of the context and holds for later frames; start() clears the flag
    // for a new reader.
    if (!std::exchange(_readerChecked, true)) {
        const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        _readsBgra = extensions && std::strstr(extensions, "GL_EXT_read_format_bgra");
        // GL's rows go bottom-up, the window's top-down.
        _readsTopDown = extensions && std::strstr(extensions, "GL_ANGLE_pack_reverse_row_order");
        if (_readsTopDown)
            glPixelStorei(GL_PACK_REVERSE_ROW_ORDER_ANGLE, GL_TRUE);
    }
    auto* image = static_cast<XImage*>(_image);
    // The image is reused while the size stays the same.
    if (!image || image->width != frame.width || image->height != frame.height) {
        makeImage(frame.width, frame.height);
        image = static_cast<XImage*>(_image);
    }
    if (image) {
        const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == kHostByteOrder;
        const bool bgra = _readsBgra && _takesBgra;
        // glReadPixels writes these rows back to back, so the image must have no padding either:
        // at width 100 a row is 400 bytes, and with lines of 416 the second row would land 16
        // bytes early.
        if (bgra && _readsTopDown && direct && static_cast<std::size_t>(image->bytes_per_line) == rowBytes) {
            // Read straight into the window's pixels.
            glReadPixels(0, 0, frame.width, frame.height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, image->data);
        } else {
            // RGBA bytes are the format that ES 2 lets every context read, so this path works
            // without the extensions.
            _glPixels.resize(rowBytes * static_cast<std::size_t>(frame.height));
            glReadPixels(0, 0, frame.width, frame.height, bgra ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE,
                         _glPixels.data());
            convert(image, bgra);
        }
    }
    // Done before run() reports the read as finished, so that another thread can make the surface
    // current. It is also reached when no image could be made.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return image != nullptr;
}

void WindowPresenter::convert(void* to, bool bgra)
{
    auto* image = static_cast<XImage*>(to);
    const int width = image->width, height = image->height;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == kHostByteOrder;
    const bool copyRows =
        bgra && direct && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    const ChannelPlace red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    // Where red and blue lie in GL's four bytes; green is the second in both orders.
    const int r = bgra ? 2 : 0, b = bgra ? 0 : 2;
    for (int y = 0; y < height; ++y) {
        // Without GL's help the rows are turned here: at height 480, image row 0 comes from GL row
        // 479.
        const int glRow = _readsTopDown ? y : height - 1 - y;
        const unsigned char* in = _glPixels.data() + static_cast<std::size_t>(glRow) * rowBytes;
        char* row = image->data + static_cast<std::size_t>(y) * image->bytes_per_line;
        if (copyRows) {
            std::memcpy(row, in, rowBytes);
            continue;
        }
        auto* out = reinterpret_cast<std::uint32_t*>(row);
        for (int i = 0; i < width; ++i, in += 4) {
            const unsigned long pixel = red.place(in[r]) | green.place(in[1]) | blue.place(in[b]);
            // The plain store fits only 32-bit pixels in this machine's byte order; XPutPixel
            // handles other sizes and orders.
            if (direct)
                out[i] = static_cast<std::uint32_t>(pixel);
            else
                XPutPixel(image, i, y, pixel);
        }
    }
}

void WindowPresenter::put(int width, int height)
{
    auto* x = static_cast<Display*>(_display);
    auto* image = static_cast<XImage*>(_image);
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    if (_shared) {
        // The last argument asks for no completion event, as the XSync below already waits for the
        // server.
        XShmPutImage(x, _window, static_cast<GC>(_gc), image, 0, 0, 0, 0, w, h, False);
        // The server has read the segment before the next frame is written.
        XSync(x, False);
        return;
    }
    // The pixels are copied into the request, so the buffer may be reused at once and a flush is
    // enough.
    XPutImage(x, _window, static_cast<GC>(_gc), image, 0, 0, 0, 0, w, h);
    XFlush(x);
}

void WindowPresenter::makeImage(int width, int height)
{
    dropImage();
    auto* x = static_cast<Display*>(_display);
    const int screen = DefaultScreen(x);
    Visual* visual = DefaultVisual(x, screen);
    const auto depth = static_cast<unsigned>(DefaultDepth(x, screen));
    if (_serverShares) {
        auto shared = std::make_unique<SharedImage>();
        XShmSegmentInfo& segment = shared->segment;
        // Made without pixels first, because the segment's size depends on the line length Xlib
        // chooses.
        XImage* image = XShmCreateImage(x, visual, depth, ZPixmap, nullptr, &segment, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height));
        if (image) {
            segment.shmid =
                shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height),
                       IPC_CREAT | 0600);
            // shmat reports failure as -1 cast to a pointer. A failed shmget is given the same
            // value, so one test covers both.
            void* address = segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment.shmid, nullptr, 0);
            if (address != reinterpret_cast<void*>(-1)) {
                segment.shmaddr = image->data = static_cast<char*>(address);
                segment.readOnly = False;
                // A server on another machine, or in another memory namespace,
                // refuses to attach it.
                XErrorTrap refused(x);
                XShmAttach(x, &segment);
                if (!refused.failed()) {
                    // Removed once both sides have let go of it.
                    shmctl(segment.shmid, IPC_RMID, nullptr);
                    _image = image;
                    _shared = std::move(shared);
                    return;
                }
                shmdt(address);
            }
            if (segment.shmid >= 0)
                shmctl(segment.shmid, IPC_RMID, nullptr);
            image->data = nullptr;
            XDestroyImage(image);
        }
        // Refused once, refused for good: the frames go through the socket.
        _serverShares = false;
    }
    // Lines are padded to 32 bits and Xlib works out their length: 5 pixels of 16 bits take 10
    // bytes, padded to 12.
    auto* image = XCreateImage(x, visual, depth, ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 32, 0);
    _image = image;
    // With no image read() returns false and run() skips the frame.
    if (!image)
        return;
    _windowPixels.resize(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height));
    image->data = _windowPixels.data();
}

void WindowPresenter::dropImage()
{
    auto* image = static_cast<XImage*>(_image);
    if (!image)
        return;
    if (_shared) {
        auto* x = static_cast<Display*>(_display);
        // The server lets go first, and the sync makes sure it has done so before this process
        // unmaps the segment.
        XShmDetach(x, &_shared->segment);
        XSync(x, False);
        shmdt(_shared->segment.shmaddr);
        _shared.reset();
    }
    image->data = nullptr; // the segment's or _windowPixels
    // XDestroyImage also frees the data it finds, which is why the pointer was cleared just
    // before.
    XDestroyImage(image);
    _image = nullptr;
}

} // namespace host
} // namespace ge
