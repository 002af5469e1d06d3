#pragma once

#include <cstddef>
#include <cstdint>

namespace ge {

// Software decoders for compressed texture formats the GPU may lack. Pure
// functions over caller-owned buffers; safe on any thread. Each one checks
// that the input holds every block the dimensions need and refuses it
// otherwise (nothing is written then).

// PKM (ETC1 file) header: 16 bytes, big-endian 16-bit fields.
constexpr std::size_t kPKMHeaderSize = 16;
bool isValidPKMHeader(const unsigned char* header);
int getPKMWidth(const unsigned char* header);
int getPKMHeight(const unsigned char* header);

// Bytes of a level made of 4 x 4 blocks of blockBytes each (ETC1, S3TC, ATC).
std::uint64_t blockLevelSize(int width, int height, int blockBytes);

// ETC1 into 3-byte RGB or 2-byte RGB565 (low byte first) pixels, each row at
// row * stride. 0 on success; -1 for another pixel size or too little input.
int decodeETC1(const unsigned char* blocks, std::size_t length, unsigned char* out, int width, int height,
               int pixelSize, int stride);

enum class S3TCKind {
    DXT1,
    DXT3,
    DXT5
};
// Width x height RGBA8888 pixels, rows packed; false on too little input.
bool decodeS3TC(const unsigned char* blocks, std::size_t length, unsigned char* out, int width, int height,
                S3TCKind kind);

enum class ATCKind {
    RGB,
    EXPLICIT_ALPHA,
    INTERPOLATED_ALPHA
};
bool decodeATC(const unsigned char* blocks, std::size_t length, unsigned char* out, int width, int height,
               ATCKind kind);

// Bytes of PVRTC data the decoder reads for a level (block counts rounded up
// to powers of two, at least 2 each).
std::uint64_t pvrtcLevelSize(int width, int height, bool twoBitMode);
// Width x height RGBA8888 pixels; returns width * height / 2, or -1 on too
// little input.
int decodePVRTC(const unsigned char* blocks, std::size_t length, int width, int height, unsigned char* out,
                bool twoBitMode);

} // namespace ge
