#include "engine/renderer/ScreenCapture.h"

#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Retained.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/platform/GLView.h"
#include "engine/platform/Image.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <new>
#include <vector>

namespace ge {
namespace utils {

namespace {

struct CaptureRequest {
    CaptureCallback callback;
    std::string filename;
};

// The request waiting for its frame. The director's after-draw task owns it:
// a reset that drops the task ends the wait, and the next request is taken.
std::weak_ptr<CaptureRequest> s_pendingCapture;
std::atomic<bool> s_captureRunning{false};
std::atomic<bool> s_saveSucceeded{false};

} // namespace

void captureScreen(const CaptureCallback& afterCaptured, const std::string& filename)
{
    if (!s_pendingCapture.expired())
        return;
    // Not an after-draw listener: a transition disables the event dispatcher,
    // and the capture would wait until it ends, then save a later frame.
    auto request = std::make_shared<CaptureRequest>(CaptureRequest{afterCaptured, filename});
    s_pendingCapture = request;
    Director::getInstance()->runAfterNextDraw([request] {
        // Over before the capture, whose completion may ask for the next one.
        s_pendingCapture.reset();
        onCaptureScreen(request->callback, request->filename);
    });
}

void onCaptureScreen(const CaptureCallback& afterCaptured, const std::string& filename)
{
    if (s_captureRunning) {
        if (afterCaptured)
            afterCaptured(false, filename);
        return;
    }
    GLView* glview = Director::getInstance()->getOpenGLView();
    // A script sets the frame size to any float; what is read back is the
    // part of the frame the surface holds.
    const Size frame = glview ? glview->getFrameSize() : Size::ZERO;
    const Size surface = glview ? glview->getSurfaceSize() : Size::ZERO;
    const int width = std::min(wholeNumber(frame.width, 0), wholeNumber(surface.width, 0));
    const int height = std::min(wholeNumber(frame.height, 0), wholeNumber(surface.height, 0));
    if (width <= 0 || height <= 0) {
        if (afterCaptured)
            afterCaptured(false, "");
        return;
    }
    s_captureRunning = true;

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> pixels(rowBytes * static_cast<std::size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom to top; the image starts at the top of the screen.
    std::vector<unsigned char> flipped(pixels.size());
    for (int row = 0; row < height; ++row)
        std::memcpy(&flipped[static_cast<std::size_t>(row) * rowBytes],
                    &pixels[static_cast<std::size_t>(height - 1 - row) * rowBytes], rowBytes);

    auto* image = new (std::nothrow) Image();
    if (!image ||
        !image->initWithRawData(flipped.data(), static_cast<std::int64_t>(flipped.size()), width, height, 8, false)) {
        if (image)
            image->release();
        s_captureRunning = false;
        if (afterCaptured)
            afterCaptured(false, "");
        return;
    }

    // The completion owns the image: it runs, or is dropped with its task, on
    // the main thread, which alone may count references. The task, which runs
    // before it, only reads the pixels.
    Retained<Image> owned(image);
    image->release();
    FileUtils* files = FileUtils::getInstance();
    const std::string outputFile = files->isAbsolutePath(filename) ? filename : files->getWritablePath() + filename;
    AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_IO,
        [afterCaptured, outputFile, owned = std::move(owned)](void*) {
            // Over before the callback, which may start the next capture.
            s_captureRunning = false;
            if (afterCaptured)
                afterCaptured(s_saveSucceeded, outputFile);
        },
        nullptr, [image, outputFile] { s_saveSucceeded = image->saveToFile(outputFile, true); });
}

} // namespace utils
} // namespace ge
