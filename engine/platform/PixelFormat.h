#pragma once

#include <cstdint>

namespace ge {

// Pixel layouts of decoded images and textures; the numbers are shared with
// scripts. Texture2D::PixelFormat names this same type.
enum class PixelFormat : std::int32_t {
    NONE = -1,
    AUTO = 0,
    BGRA8888,
    RGBA8888,
    RGB888,
    RGB565,
    A8,
    I8,
    AI88,
    RGBA4444,
    RGB5A1,
    PVRTC4,
    PVRTC4A,
    PVRTC2,
    PVRTC2A,
    ETC,
    S3TC_DXT1,
    S3TC_DXT3,
    S3TC_DXT5,
    ATC_RGB,
    ATC_EXPLICIT_ALPHA,
    ATC_INTERPOLATED_ALPHA,
};

// What the image code needs to know of an uploadable format.
struct PixelFormatTraits {
    int bitsPerPixel;
    bool compressed;
    bool alpha;
};

// The traits of the 13 formats a texture can be made from; null for the others
// (NONE, AUTO, ETC, S3TC and ATC, which are decoded before upload).
const PixelFormatTraits* getPixelFormatTraits(PixelFormat format);

// One mipmap level: its bytes and their count.
struct MipmapInfo {
    unsigned char* address = nullptr;
    int len = 0;
};

} // namespace ge
