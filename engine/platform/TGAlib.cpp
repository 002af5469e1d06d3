/*
 * Decodes TGA data into a malloc-owned record with red and blue swapped for pixels of three or
 * more bytes. A load reads the header, rejects unsupported types and sizes, checks that the data
 * could hold the picture, asks the charge, and only then allocates and decodes. Images marked as
 * flipped have their rows reversed at the end. The status field carries the outcome, so a record
 * that is not null may still be a failure and must be destroyed all the same.
 */
#include "engine/platform/TGAlib.h"

#include "engine/foundation/Data.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/Image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ge {

namespace {

constexpr std::int64_t kHeaderSize = 18;

// Where the pixels start: after the header, the image-ID field and the colour
// map (length x entry bytes), if the file has one.
std::int64_t pixelDataOffset(const unsigned char* buffer)
{
    // Reads header bytes up to index 7, so the header length must have been checked first. With a
    // 5-byte ID and a map of 256 entries of 24 bits, the pixels start at 18 + 5 + 256 * 3 = 791.
    std::int64_t offset = kHeaderSize + buffer[0];
    if (buffer[1] == 1) {
        const int entries = buffer[5] | (buffer[6] << 8);
        offset += std::int64_t(entries) * ((buffer[7] + 7) / 8);
    }
    return offset;
}

void swapRedBlue(unsigned char* pixel, int bytesPerPixel)
{
    if (bytesPerPixel >= 3) {
        const unsigned char b = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = b;
    }
}

// Packets of a one-byte header (top bit: run; low 7 bits: further pixels)
// followed by one pixel (run) or that many pixels (raw).
bool loadRLE(const unsigned char* buffer, std::int64_t bufSize, tImageTGA* info)
{
    const int n = info->pixelDepth / 8;
    const std::int64_t total = std::int64_t(info->width) * info->height;
    std::int64_t step = pixelDataOffset(buffer);
    unsigned char* out = info->imageData;
    std::int64_t produced = 0;
    while (produced < total) {
        if (step >= bufSize)
            return false;
        const unsigned char header = buffer[step++];
        const bool run = header & 0x80;
        // A header of 0x82 is a run of 2 + 1 = 3 pixels. The count is cut to the pixels still
        // wanted, so a last packet that is too long cannot write past the image.
        const std::int64_t count = std::min<std::int64_t>((header & 0x7F) + 1, total - produced);
        for (std::int64_t i = 0; i < count; ++i, ++produced, out += n) {
            // A run reads its pixel once, a raw packet reads one for each step; the length is
            // checked before each read.
            if (i == 0 || !run) {
                if (bufSize - step < n)
                    return false;
                std::memcpy(out, buffer + step, std::size_t(n));
                step += n;
                swapRedBlue(out, n);
            } else {
                // The previous output pixel already has its channels swapped, so repeating it
                // needs no second swap.
                std::memcpy(out, out - n, std::size_t(n));
            }
        }
    }
    return true;
}

} // namespace

bool tgaLoadHeader(const unsigned char* buffer, std::int64_t bufSize, tImageTGA* info)
{
    if (bufSize > 2)
        info->type = buffer[2];
    if (bufSize > 16) {
        // Sizes are little-endian: bytes 0x20 and 0x03 give 800. Values above 32767 turn negative
        // in the signed field and are refused by tgaLoadBuffer.
        info->width = std::int16_t(buffer[12] | (buffer[13] << 8));
        info->height = std::int16_t(buffer[14] | (buffer[15] << 8));
        info->pixelDepth = buffer[16];
    }
    if (bufSize <= 17)
        return false;
    // The bit marks rows stored top first; after the flip, they run bottom first like those of
    // other files.
    info->flipped = (buffer[17] & 0x20) ? 1 : 0;
    return true;
}

bool tgaLoadImageData(const unsigned char* buffer, std::int64_t bufSize, tImageTGA* info)
{
    const int n = info->pixelDepth / 8;
    const std::int64_t total = std::int64_t(info->width) * info->height * n;
    const std::int64_t offset = pixelDataOffset(buffer);
    // The offset is compared first, so the subtraction cannot go negative.
    if (bufSize < offset || bufSize - offset < total)
        return false;
    std::memcpy(info->imageData, buffer + offset, std::size_t(total));
    if (n >= 3) {
        for (std::int64_t i = 0; i < total; i += n)
            swapRedBlue(info->imageData + i, n);
    }
    return true;
}

// Swaps rows in pairs from the outside in through a one-row buffer; with an odd height the middle
// row stays put. If that buffer cannot be allocated, the flag stays set, which is how
// tgaLoadBuffer notices the failure.
void tgaFlipImage(tImageTGA* info)
{
    const int n = info->pixelDepth / 8;
    const std::size_t rowBytes = std::size_t(info->width) * n;
    unsigned char* row = static_cast<unsigned char*>(std::malloc(rowBytes));
    if (!row)
        return;
    for (int y = 0; y < info->height / 2; ++y) {
        unsigned char* a = info->imageData + std::size_t(y) * rowBytes;
        unsigned char* b = info->imageData + std::size_t(info->height - 1 - y) * rowBytes;
        std::memcpy(row, a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row, rowBytes);
    }
    std::free(row);
    info->flipped = 0;
}

tImageTGA* tgaLoadBuffer(const unsigned char* buffer, std::int64_t length, const TGAPixelCharge& charge)
{
    if (!buffer)
        return nullptr;
    // Zeroed memory leaves the pixel pointer null, so tgaDestroy works on a record returned early.
    auto* info = static_cast<tImageTGA*>(std::calloc(1, sizeof(tImageTGA)));
    if (!info)
        return nullptr;
    if (!tgaLoadHeader(buffer, length, info)) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    if (info->type == 1) {
        info->status = TGA_ERROR_INDEXED_COLOR;
        return info;
    }
    if (info->type != 2 && info->type != 3 && info->type != 10) {
        info->status = TGA_ERROR_COMPRESSED_FILE;
        return info;
    }
    const int n = info->pixelDepth / 8;
    const std::int64_t total = std::int64_t(info->width) * info->height * n;
    // A depth below 8 bits gives zero bytes per pixel and is refused here with empty and negative
    // sizes.
    if (info->width <= 0 || info->height <= 0 || n == 0) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    // Refuse what the data cannot hold before allocating for it: raw pixels
    // need all their bytes, and one run packet yields at most 128 pixels.
    const std::int64_t available = length - std::min(length, pixelDataOffset(buffer));
    // For run-length data this is only a coarse bound: 1 available byte allows up to (1 + 1) * 128
    // = 256 pixels, so 300 are refused. loadRLE still finds streams that end early.
    const bool tooShort =
        info->type == 10 ? (available + 1) * 128 < std::int64_t(info->width) * info->height : available < total;
    if (tooShort) {
        info->status = TGA_ERROR_READING_FILE;
        return info;
    }
    // The size limit is tested first, so the charge is never asked for an image already over it.
    // An empty charge accepts the rest.
    if (total > Image::getMaxDecodedSize() || (charge && !charge(total))) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    info->imageData = static_cast<unsigned char*>(std::calloc(1, std::size_t(total)));
    if (!info->imageData) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    const bool loaded = info->type == 10 ? loadRLE(buffer, length, info) : tgaLoadImageData(buffer, length, info);
    if (!loaded) {
        info->status = TGA_ERROR_READING_FILE;
        return info;
    }
    info->status = TGA_OK;
    if (info->flipped) {
        tgaFlipImage(info);
        if (info->flipped)
            info->status = TGA_ERROR_MEMORY;
    }
    return info;
}

tImageTGA* tgaLoad(const std::string& filename)
{
    FileUtils* fileUtils = FileUtils::getInstance();
    if (!fileUtils)
        return nullptr;
    LoadBudget::Use load; // the file and its pixels count against one load
    Data data = fileUtils->getDataFromFile(filename);
    if (data.isNull())
        return nullptr;
    std::uint64_t counted = 0;
    // The callback borrows the file data, the counter and the name by reference, which holds
    // because tgaLoadBuffer calls it before returning and does not keep it.
    return tgaLoadBuffer(data.getBytes(), data.getSize(), [&](std::int64_t bytes) {
        return Image::chargeDecoded(bytes, std::int64_t(data.getSize()), counted, filename);
    });
}

void tgaDestroy(tImageTGA* info)
{
    if (!info)
        return;
    std::free(info->imageData);
    std::free(info);
}

} // namespace ge
