#pragma once

#include <cstdint>

namespace ge {

// Anti-aliased Euclidean distance transform of an 8-neighbour vector
// propagation (edtaa3): uses the grey level of edge pixels and the local
// gradient to place the outline with sub-pixel accuracy. All images are
// row-major w x h arrays owned by the caller; nothing is allocated.

// Normalised gradients of edge pixels (0 < coverage < 1) off the border; other
// pixels keep the values passed in.
void computeEdgeGradient(const double* coverage, int w, int h, double* gx, double* gy);
// Distance from a pixel's centre to the edge inside it.
double estimateEdgeDistance(double gx, double gy, double a);
// Distance of a pixel whose nearest edge pixel is the one at candidate - (offsetX, offsetY),
// reached through (newOffsetX, newOffsetY).
double antialiasedDistance(const double* coverage, const double* gx, const double* gy, int w, int candidate,
                           int offsetX, int offsetY, int newOffsetX, int newOffsetY);
// Fills distance (1000000 where no edge was reached) and the offsets to the
// nearest edge pixel.
void antialiasedDistanceTransform(const double* coverage, const double* gx, const double* gy, int w, int h,
                                  std::int16_t* offsetX, std::int16_t* offsetY, double* distance);

} // namespace ge
