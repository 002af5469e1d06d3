// PNG and JPEG decode throughput (MB/s of decoded pixels) through ge::Image,
// beside libpng and libjpeg decoding the same file directly; the ratio is the
// loader's own overhead (detection, checks, premultiplication).
#include "engine/platform/Image.h"

#include "tests/engine/platform/ImageFixtures.h"

#include <benchmark/benchmark.h>

#include <csetjmp>

namespace {

using imagefixtures::Bytes;

constexpr int kSize = 1024;

// A photo-like picture: smooth gradients with some noise, so both codecs work
// at realistic ratios.
Bytes makePixels(int channels)
{
    Bytes pixels(std::size_t(kSize) * kSize * channels);
    std::uint32_t x = 2463534242u;
    for (int y = 0; y < kSize; ++y) {
        for (int i = 0; i < kSize; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            unsigned char* p = &pixels[(std::size_t(y) * kSize + i) * channels];
            // The cast wraps near the right edge: at i = 1023 with noise 7 the sum is 255 + 7 =
            // 262, stored as 6. The blue channel has no noise and peaks at 2046 / 8 = 255.
            p[0] = static_cast<unsigned char>(i / 4 + (x & 7));
            p[1] = static_cast<unsigned char>(y / 4 + ((x >> 3) & 7));
            p[2] = static_cast<unsigned char>((i + y) / 8);
            // Alpha runs from 128 to 255 and repeats every 128 columns, so most pixels are
            // translucent and premultiplication has real work to do.
            if (channels == 4)
                p[3] = static_cast<unsigned char>(128 + (i % 128));
        }
    }
    return pixels;
}

// Encoded once, on the first call. Callers fetch it as an argument before their timing loop
// starts, so encoding is never measured.
const Bytes& pngFile()
{
    static const Bytes file = imagefixtures::makePng(kSize, kSize, PNG_COLOR_TYPE_RGB_ALPHA, 8, makePixels(4));
    return file;
}

const Bytes& jpegFile()
{
    static const Bytes file = imagefixtures::makeJpeg(kSize, kSize, 3, makePixels(3), 90);
    return file;
}

void decodeThroughImage(benchmark::State& state, const Bytes& file)
{
    std::int64_t decoded = 0;
    for (auto _ : state) {
        // Construction and release are inside the timed loop, so their cost counts as part of the
        // loader's time.
        auto* image = new ge::Image();
        if (!image->initWithImageData(file.data(), std::int64_t(file.size())))
            state.SkipWithError("decode failed");
        decoded = image->getDataLen();
        benchmark::DoNotOptimize(image->getData());
        image->release();
    }
    // Throughput counts decoded bytes, not file bytes. Every iteration decodes the same file, so
    // the last length stands for all of them.
    state.SetBytesProcessed(state.iterations() * decoded);
    state.counters["file_KB"] = double(file.size()) / 1024.0;
}

struct PngSource {
    const Bytes* file;
    std::size_t offset;
};

// libpng pulls the file through this callback in pieces; the offset carries the position from one
// call to the next, so the PngSource must outlive all reading.
void readPng(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    std::memcpy(out, source->file->data() + source->offset, length);
    source->offset += length;
}

bool decodePngDirect(const Bytes& file, Bytes& pixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no custom error handlers given above, libpng reports a fatal error by jumping back
    // here, where setjmp then returns nonzero.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    PngSource source{&file, 0};
    png_set_read_fn(png, &source, readPng);
    png_read_info(png, info);
    // No transformations are requested, so rows keep the stored RGBA layout: 1024 * 4 = 4096 bytes
    // each, 4 MiB in all.
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    pixels.resize(rowBytes * height);
    // The row pointers aim into pixels, so they are taken only after the resize; a later one could
    // move the buffer.
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool decodeJpegDirect(const Bytes& file, Bytes& pixels)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_decompress, which can already report
    // errors.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header fills in default output settings, so the override belongs after it and
    // before jpeg_start_decompress, which fixes the output size and component count.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * cinfo.output_components;
    pixels.resize(stride * cinfo.output_height);
    // jpeg_read_scanlines advances output_scanline itself, which both moves the row pointer and
    // ends the loop.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

template <bool (*Decode)(const Bytes&, Bytes&)>
void decodeDirect(benchmark::State& state, const Bytes& file)
{
    Bytes pixels;
    for (auto _ : state) {
        if (!Decode(file, pixels))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
        // The loader allocates a fresh buffer per image; so does this.
        Bytes().swap(pixels);
    }
    // The swap left pixels empty, so one more decode, outside the timed loop, recovers the output
    // size for the byte count.
    Decode(file, pixels);
    state.SetBytesProcessed(state.iterations() * std::int64_t(pixels.size()));
    state.counters["file_KB"] = double(file.size()) / 1024.0;
}

void BM_PngThroughImage(benchmark::State& state)
{
    decodeThroughImage(state, pngFile());
}
void BM_PngLibpngDirect(benchmark::State& state)
{
    decodeDirect<decodePngDirect>(state, pngFile());
}
void BM_JpegThroughImage(benchmark::State& state)
{
    decodeThroughImage(state, jpegFile());
}
void BM_JpegLibjpegDirect(benchmark::State& state)
{
    decodeDirect<decodeJpegDirect>(state, jpegFile());
}

} // namespace

BENCHMARK(BM_PngThroughImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegThroughImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpegDirect)->Unit(benchmark::kMillisecond);
