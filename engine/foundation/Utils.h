#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ge {

class Node;

// The engine's version text.
const char* engineVersion();

// The smallest power of two not below x; 0 gives 0, values above 2^31 give 0.
int nextPOT(unsigned int x);

namespace utils {

using CaptureCallback = std::function<void(bool succeeded, const std::string& outputFile)>;

// Saves the frame being drawn once it has been drawn (before the swap), also
// during a scene transition. A second request while one waits for its frame
// is ignored. A relative name goes below the writable path.
void captureScreen(const CaptureCallback& afterCaptured, const std::string& filename);
// The capture itself: reads the frame buffer of the GL view, flips it and
// saves it on the I/O worker; the callback runs on the main thread.
void onCaptureScreen(const CaptureCallback& afterCaptured, const std::string& filename);

// The descendants matching the name pattern, in visiting order (not retained).
std::vector<Node*> findChildren(const Node& node, const std::string& name);

// Text to double keeping at most 7 digits after the first point (an exponent
// after the cut digits still applies); null gives 0.
double atof(const char* text);

// Wall-clock time since the epoch.
double getTimeInSeconds();
std::int64_t getTimeInMilliseconds();

} // namespace utils
} // namespace ge
