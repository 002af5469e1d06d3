#pragma once

namespace ge {
namespace host {

// The bits per channel, depth, stencil and multisampling a GL surface asks for.
struct GLSurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8;
    int depth = 24, stencil = 8;
    int samples = 0;
};

} // namespace host
} // namespace ge
