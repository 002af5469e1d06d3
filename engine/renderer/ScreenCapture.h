#pragma once

#include <functional>
#include <string>

namespace ge {
namespace utils {

using CaptureCallback = std::function<void(bool succeeded, const std::string& outputFile)>;

// Saves the frame being drawn once it has been drawn (before the swap), also
// during a scene transition. A second request while one waits for its frame
// is ignored. A relative name goes below the writable path.
void captureScreen(const CaptureCallback& afterCaptured, const std::string& filename);
// The capture itself: reads the frame buffer of the GL view, flips it and
// saves it on the I/O worker; the callback runs on the main thread.
void onCaptureScreen(const CaptureCallback& afterCaptured, const std::string& filename);

} // namespace utils
} // namespace ge
