/*
 * Looks up the storage size, compression flag and alpha flag of a pixel format. The entries are
 * function-local constants, so a returned pointer stays valid between calls and must not be freed.
 */
#include "engine/platform/PixelFormat.h"

namespace ge {

const PixelFormatTraits* getPixelFormatTraits(PixelFormat format)
{
    static const PixelFormatTraits bgra8888{32, false, true};
    static const PixelFormatTraits rgba8888{32, false, true};
    static const PixelFormatTraits rgba4444{16, false, true};
    static const PixelFormatTraits rgb5a1{16, false, true};
    static const PixelFormatTraits rgb565{16, false, false};
    static const PixelFormatTraits rgb888{24, false, false};
    static const PixelFormatTraits a8{8, false, false};
    static const PixelFormatTraits i8{8, false, false};
    static const PixelFormatTraits ai88{16, false, true};
    // Sizes are kept in bits because these formats use less than a byte per pixel: 64 x 64 pixels
    // at 4 bits come to 2048 bytes.
    static const PixelFormatTraits pvrtc4{4, true, false};
    static const PixelFormatTraits pvrtc4a{4, true, true};
    static const PixelFormatTraits pvrtc2{2, true, false};
    static const PixelFormatTraits pvrtc2a{2, true, true};
    switch (format) {
    case PixelFormat::BGRA8888: return &bgra8888;
    case PixelFormat::RGBA8888: return &rgba8888;
    case PixelFormat::RGBA4444: return &rgba4444;
    case PixelFormat::RGB5A1: return &rgb5a1;
    case PixelFormat::RGB565: return &rgb565;
    case PixelFormat::RGB888: return &rgb888;
    case PixelFormat::A8: return &a8;
    case PixelFormat::I8: return &i8;
    case PixelFormat::AI88: return &ai88;
    case PixelFormat::PVRTC4: return &pvrtc4;
    case PixelFormat::PVRTC4A: return &pvrtc4a;
    case PixelFormat::PVRTC2: return &pvrtc2;
    case PixelFormat::PVRTC2A: return &pvrtc2a;
    // A number outside the enumeration, cast from a script's value, also ends here, so callers
    // have to test for null.
    default: return nullptr;
    }
}

} // namespace ge
