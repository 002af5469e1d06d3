#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ge {

enum {
    TGA_OK = 0,
    TGA_ERROR_FILE_OPEN = 1,
    TGA_ERROR_READING_FILE = 2,
    TGA_ERROR_INDEXED_COLOR = 3,
    TGA_ERROR_MEMORY = 4,
    TGA_ERROR_COMPRESSED_FILE = 5,
};

// A TGA image as read: true colour (types 2 and 10) or grey (type 3). The
// record and its pixels come from malloc; release them with tgaDestroy.
struct tImageTGA {
    int status;
    unsigned char type;
    unsigned char pixelDepth;
    std::int16_t width;
    std::int16_t height;
    unsigned char* imageData;
    int flipped;
};

// Reads the header (18 bytes); false when the data ends before it.
bool tgaLoadHeader(const unsigned char* buffer, std::int64_t bufSize, tImageTGA* info);
// Copies the uncompressed pixels (types 2 and 3); false when the data is short.
bool tgaLoadImageData(const unsigned char* buffer, std::int64_t bufSize, tImageTGA* info);
// Reverses the row order and clears the flipped flag.
void tgaFlipImage(tImageTGA* info);

// Asked for the bytes of the pixels before they are made; false refuses them.
using TGAPixelCharge = std::function<bool(std::int64_t bytes)>;

// Null for null bytes; otherwise a record whose status tells the outcome.
// Pixels start after the image-ID field and any colour map. A run-length
// stream that ends before the last pixel gives TGA_ERROR_READING_FILE; pixels
// the charge refuses give TGA_ERROR_MEMORY.
tImageTGA* tgaLoadBuffer(const unsigned char* buffer, std::int64_t length, const TGAPixelCharge& charge = nullptr);
// Whole file through the file utilities; null when it cannot be read. Its
// pixels count against the load in progress as an image's do.
tImageTGA* tgaLoad(const std::string& filename);
void tgaDestroy(tImageTGA* info);

} // namespace ge
