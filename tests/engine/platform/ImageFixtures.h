/*
 * Makes image files in memory for the loader tests. PNG, JPEG, TIFF and WebP go through their own
 * encoders, while PVR, DDS, KTX, TGA and PKM are put together byte by byte. The container builders
 * write the sizes and counts they are given without comparing them with the payload, which is how
 * tests get files that contradict themselves. Small append helpers fix the byte order, and the
 * gzip and GEZ wrappers can go around any result. Loaded then feeds the bytes to an image and owns
 * that image for the length of a scope, and the fixture lists at the end combine these pieces.
 */
#pragma once

// Small image files made in memory with the same libraries the loader uses,
// and helpers to build container bytes by hand.

#include "engine/platform/Image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <png.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

namespace imagefixtures {

using Bytes = std::vector<unsigned char>;

// Low byte first; bits above the sixteenth are dropped without notice.
inline void appendLE16(Bytes& b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void appendLE32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}
// The low half goes first, so that all eight bytes are in little-endian order.
inline void appendLE64(Bytes& b, std::uint64_t v)
{
    appendLE32(b, std::uint32_t(v));
    appendLE32(b, std::uint32_t(v >> 32));
}
inline void appendBE32(Bytes& b, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back((v >> (8 * i)) & 0xFF);
}
// The two vectors must be different objects, since inserting a vector's own range into itself is
// undefined.
inline void append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// libpng hands over its output in pieces. The io pointer is the vector that makePng registered,
// and each piece is added at its end.
inline void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Does nothing but has to be passed: given a null flush function, libpng falls back on its own,
// which treats the io pointer as a FILE.
inline void pngFlush(png_structp) {}

// Rows of samples as libpng takes them for the colour type and depth given.
inline Bytes makePng(int width, int height, int colorType, int bitDepth, const Bytes& rows,
                     const std::vector<png_color>& palette = {}, const Bytes& transparency = {})
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, which ends in an empty result. The vector is
    // declared before this point, so it is still destroyed normally on that path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and the transparency have to be set before png_write_info, which writes their
    // chunks ahead of the pixels.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    // The row length comes from the data, so packed depths need no special case: 120 bytes over 5
    // rows gives 24. The height must not be zero, and the rows must all be equally long.
    const std::size_t stride = rows.size() / height;
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rows.data() + y * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// `scans`, when given, is the encoder's scan script (progressive when a
// scan holds part of the coefficients).
inline Bytes makeJpeg(int width, int height, int components, const Bytes& pixels, int quality = 100,
                      bool progressive = false, const std::vector<jpeg_scan_info>& scans = {})
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. The standard handler ends the process on a fatal error, so there is no failure
    // result to check.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and may replace it as the file grows. Pointer and size are
    // final only after jpeg_finish_compress, and the caller frees the buffer.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also overwrite
    // other settings, so quality and scans come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    if (!scans.empty()) {
        // The encoder keeps only a pointer to the script, so the caller's vector must live until
        // compression ends. A script given here replaces the one set by progressive.
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The offset of a JPEG's frame header (SOF0 or SOF2).
inline std::size_t frameHeader(const Bytes& jpeg)
{
    // The bound leaves room for the height and width, which end 8 bytes after the marker.
    // Returning 0 for not found is unambiguous, since a JPEG starts with a different marker.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
            return i;
    return 0;
}

// A progressive JPEG of a single scan, the DC coefficients of every
// component, declaring width x height: a file of a few hundred bytes whose
// decoder would keep 128 bytes for every 8 x 8 block of the picture.
inline Bytes dcOnlyJpeg(int components, int width, int height)
{
    // Zeroed fields limit the scan to coefficient 0, the DC term. A scan that leaves out the
    // others makes libjpeg write a progressive file.
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c)
        dc.component_index[c] = c;
    // Only a 16 x 16 picture is really encoded; the size asked for is patched into the header
    // afterwards.
    Bytes jpeg = makeJpeg(16, 16, components, Bytes(16 * 16 * std::size_t(components), 0x80), 100, false, {dc});
    const std::size_t sof = frameHeader(jpeg);
    if (sof == 0 || jpeg[sof + 1] != 0xC2)
        return {};
    // Height lies 5 bytes after the marker and width 7, both high byte first, so 300 is written as
    // 0x01 0x2C. Values above 65535 do not fit.
    for (const auto& [at, value] : {std::pair{sof + 5, height}, std::pair{sof + 7, width}}) {
        jpeg[at] = static_cast<unsigned char>(value >> 8);
        jpeg[at + 1] = static_cast<unsigned char>(value & 0xFF);
    }
    return jpeg;
}

// Gives an empty result both for an empty file and for one that cannot be opened, so callers
// cannot tell the two apart.
inline Bytes readWholeFile(const std::string& path)
{
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    unsigned char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return out;
}

inline bool writeWholeFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed first, even after a short write, and a failure to flush buffered data on
    // closing counts as a failed write.
    return std::fclose(f) == 0 && ok;
}

// An RGBA TIFF in one strip, written through a scratch file.
inline Bytes makeTiff(int width, int height, const Bytes& rgba, const std::string& scratch)
{
    TIFF* tif = TIFFOpen(scratch.c_str(), "w");
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Declares the fourth sample as alpha that has not been multiplied into the colours, so a
    // reader may treat the RGB values as they stand.
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tif, const_cast<unsigned char*>(rgba.data() + y * width * 4), y, 0);
    // Closing writes the directory that describes the strip, so the file can be read back only
    // after this.
    TIFFClose(tif);
    Bytes out = readWholeFile(scratch);
    unlink(scratch.c_str());
    return out;
}

inline Bytes makeWebp(int width, int height, const Bytes& pixels, bool alpha)
{
    uint8_t* output = nullptr;
    // The last argument but one is the row length in bytes, 4 or 3 per pixel. Lossless encoding
    // keeps visible pixels exact, but with default settings the colours under fully transparent
    // pixels may change. On failure the size is 0 and the result is empty.
    const std::size_t size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &output)
                                   : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &output);
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

inline Bytes gzipBytes(const Bytes& in)
{
    z_stream zs{};
    // A window size of 31 means the largest window, 15, plus 16 to ask for a gzip header and
    // trailer instead of the zlib ones.
    deflateInit2(&zs, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case, which lets a single deflate call with Z_FINISH complete
    // the stream.
    Bytes out(deflateBound(&zs, in.size()) + 32);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A plain GEZ container around a zlib stream.
inline Bytes gezBytes(const Bytes& in)
{
    // Goes in as the capacity of the buffer and comes back as the length used, which the resize
    // below relies on.
    uLongf size = compressBound(uLong(in.size()));
    Bytes z(size);
    compress(z.data(), &size, in.data(), uLong(in.size()));
    z.resize(size);
    Bytes out = {'G', 'E', 'Z', '!', 0, 0, 0, 0, 0, 0, 0, 0};
    appendBE32(out, std::uint32_t(in.size()));
    append(out, z);
    return out;
}

inline std::string makeTempDir()
{
    // Must be a writable array, because mkdtemp replaces the X characters in place. The caller
    // removes the directory; an empty string means it could not be made.
    char pattern[] = "/tmp/ge-image-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

// Container files built by hand (little-endian headers as the formats define).

inline Bytes pvr2(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::uint32_t dataLength,
                  const Bytes& payload)
{
    Bytes b;
    // The header's own length: thirteen fields of 4 bytes. Height comes before width, here and in
    // pvr3.
    appendLE32(b, 52);
    appendLE32(b, height);
    appendLE32(b, width);
    appendLE32(b, 0); // mipmap count (not used)
    appendLE32(b, format); // flags: format in the low byte
    appendLE32(b, dataLength);
    for (int i = 0; i < 5; ++i)
        appendLE32(b, 0); // bpp and masks
    b.insert(b.end(), {'P', 'V', 'R', '!'});
    appendLE32(b, 1);
    append(b, payload);
    return b;
}

inline Bytes pvr3(std::uint32_t width, std::uint32_t height, std::uint64_t format, std::uint32_t levels,
                  std::uint32_t flags, const Bytes& payload, std::uint32_t metadata = 0)
{
    Bytes b = {'P', 'V', 'R', 3};
    appendLE32(b, flags);
    appendLE64(b, format);
    appendLE32(b, 0);
    appendLE32(b, 0);
    appendLE32(b, height);
    appendLE32(b, width);
    appendLE32(b, 1);
    appendLE32(b, 1);
    appendLE32(b, 1);
    appendLE32(b, levels);
    appendLE32(b, metadata);
    // The length just written and the bytes added here agree. A test that wants them to differ has
    // to patch the finished file.
    b.insert(b.end(), metadata, 0x77);
    append(b, payload);
    return b;
}

inline Bytes dds(std::uint32_t width, std::uint32_t height, std::uint32_t levels, const char* fourCC,
                 const Bytes& payload)
{
    // The 4-byte magic and a header of 124 bytes. The offsets given to put count from the start of
    // the file, magic included.
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    auto put = [&](int offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[offset + i] = (v >> (8 * i)) & 0xFF;
    };
    put(4, 124);
    put(12, height);
    put(16, width);
    put(28, levels);
    std::memcpy(b.data() + 84, fourCC, 4);
    append(b, payload);
    return b;
}

// KTX with every level preceded by its 4-byte size.
inline Bytes ktx(std::uint32_t width, std::uint32_t height, std::uint32_t internalFormat,
                 const std::vector<Bytes>& levels, std::uint32_t keyValueLength = 0)
{
    Bytes b = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    // With the 12-byte identifier these thirteen words make a 64-byte header. The level count
    // comes from the vector, so an empty entry still counts as a level, one of zero bytes.
    for (std::uint32_t v : {0x04030201u, 0u, 1u, 0u, internalFormat, 0x1908u, width, height, 0u, 0u, 1u,
                            std::uint32_t(levels.size()), keyValueLength})
        appendLE32(b, v);
    b.insert(b.end(), keyValueLength, 0);
    for (const Bytes& level : levels) {
        appendLE32(b, std::uint32_t(level.size()));
        append(b, level);
    }
    return b;
}

// Two 16-bit colours, then two index bits for each of the 16 pixels, 8 bytes in all. With index 0
// throughout, the block is flat in the first colour.
inline Bytes dxt1Block(unsigned c0, unsigned c1, std::uint32_t indices)
{
    Bytes b;
    appendLE16(b, c0);
    appendLE16(b, c1);
    appendLE32(b, indices);
    return b;
}

inline Bytes repeat(const Bytes& block, int times)
{
    Bytes b;
    for (int i = 0; i < times; ++i)
        append(b, block);
    return b;
}

// Bytes loaded into a fresh image (none without them); the image is released
// at the end of the scope.
struct Loaded {
    // The object holds the reference it gets from new and gives it up in the destructor. Copying
    // is deleted because two copies would release the same image twice.
    ge::Image* image = new ge::Image();
    bool ok = false;
    Loaded() = default;
    explicit Loaded(const Bytes& bytes) { ok = image->initWithImageData(bytes.data(), std::int64_t(bytes.size())); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded() { image->release(); }
    ge::Image* operator->() const { return image; }
};

struct Fixture {
    const char* name;
    Bytes file;
};

// A flat picture of side x side pixels (side a multiple of 4) in each
// container that makes or copies pixels of its own (DDS, KTX, PVR, RLE TGA),
// gzip-packed: a file of a few hundred bytes to a few kilobytes that makes
// megabytes of pixels.
inline std::vector<Fixture> packedContainerFixtures(std::uint32_t side)
{
    // Side 256 gives 64 * 64 = 4096 blocks. The division drops any remainder, hence the multiple
    // of 4.
    const int blocks = int((side / 4) * (side / 4));
    const Bytes red = dxt1Block(0xF800, 0xF800, 0);
    // A uniform opaque-red PVRTC word.
    const Bytes redWord = {0, 0, 0, 0, 0x00, 0xFC, 0x00, 0x80};
    Bytes tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    appendLE16(tga, side);
    appendLE16(tga, side);
    tga.insert(tga.end(), {32, 0});
    // A packet covers at most 128 pixels and stores its length minus one below the top bit. Side
    // 256 takes 512 packets of 5 bytes. Runs ignore row ends, so at a side of 100 they cross from
    // one row into the next.
    for (std::uint64_t left = std::uint64_t(side) * side; left > 0;) {
        const unsigned run = unsigned(left < 128 ? left : 128);
        tga.insert(tga.end(), {static_cast<unsigned char>(0x80 | (run - 1)), 0, 0, 255, 255});
        left -= run;
    }
    return {
        {"DDS", gzipBytes(dds(side, side, 1, "DXT1", repeat(red, blocks)))},
        {"KTX", gzipBytes(ktx(side, side, 0x8C92, {repeat(red, blocks)}))},
        {"PVR", gzipBytes(pvr3(side, side, 2, 1, 0, repeat(redWord, blocks)))},
        {"TGA", gzipBytes(tga)},
    };
}

// One small file of every format and container the loader reads.
inline std::vector<Fixture> hostileInputFixtures()
{
    Bytes rgba;
    for (int i = 0; i < 6 * 5; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 9), uint8_t(i * 5), uint8_t(255 - i), uint8_t(i * 8)});
    Bytes rgb;
    for (int i = 0; i < 16 * 8; ++i)
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3)});
    const std::string scratch = makeTempDir() + "/scratch.tif";
    Bytes tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0};
    // Eight pixels for a 4 x 2 picture, one packet of each kind: 0x83 repeats a single pixel four
    // times, and 0x03 is followed by four separate ones.
    tga.insert(tga.end(), {0x83, 1, 2, 3, 0x03, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    const Bytes block = dxt1Block(0xF800, 0x001F, 0x1B1B1B1B);
    Bytes pkm = {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 8, 0, 4, 0, 7, 0, 3};
    append(pkm, repeat({0x87, 0x10, 0x22, 0x02, 1, 2, 3, 4}, 2));
    // The block counts match the levels declared: 2 + 1 for the 8 x 4 files with two levels, 4 + 1
    // for DDS.
    std::vector<Fixture> list = {
        {"PNG", makePng(6, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba)},
        {"JPEG", makeJpeg(16, 8, 3, rgb, 80)},
        {"WebP", makeWebp(6, 5, rgba, true)},
        {"TIFF", makeTiff(6, 5, rgba, scratch)},
        {"TGA", tga},
        {"PVR2", pvr2(8, 8, 0x19, 64, repeat(block, 8))},
        {"PVR3", pvr3(8, 4, 6, 2, 0, repeat(block, 3), 4)},
        {"PKM", pkm},
        {"DDS", dds(8, 8, 2, "DXT1", repeat(block, 5))},
        {"KTX", ktx(8, 4, 0x8C92, {repeat(block, 2), block})},
    };
    // Works only on an empty directory, which it is by now, because makeTiff removes its scratch
    // file after reading it back.
    rmdir(scratch.substr(0, scratch.rfind('/')).c_str());
    return list;
}

} // namespace imagefixtures
