/*
 * Decodes picture files held in memory into pixels, and saves pixels as PNG or JPEG. A file load
 * resolves the name, reads the bytes, and passes them to initWithImageData, which unpacks them,
 * picks a decoder by signature and cleans up after a failure. Most decoders here set size and
 * format, then call allocateData, which checks the size cap and charges the load budget before it
 * takes memory. Two counters record the charges: _chargedLength for the pixels, and
 * _libraryCharged for working memory, which is given back once the decode ends.
 */
#include "engine/platform/Image.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/ZipUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/ResourceDecoder.h"
#include "engine/platform/TGAlib.h"
#include "engine/platform/TextureDecoders.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>

namespace ge {

namespace {

// Atomic, like the limit below, so that a setter on one thread does not race with decodes on
// others.
std::atomic<bool> s_pngPremultipliedAlphaEnabled{true};
// Four bytes for each pixel an image may have.
std::atomic<std::int64_t> s_maxDecodedSize{std::int64_t(4 * LoadBudget::kMaxPixels)};

bool isPng(const unsigned char* d, std::int64_t n)
{
    static const unsigned char signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The length is tested before the bytes, so a buffer shorter than the signature is not read
    // past its end.
    return n > 8 && std::memcmp(d, signature, 8) == 0;
}
bool isJpg(const unsigned char* d, std::int64_t n)
{
    return n > 4 && d[0] == 0xFF && d[1] == 0xD8;
}
bool isTiff(const unsigned char* d, std::int64_t n)
{
    // The number 42 follows the byte order mark as 16 bits: low byte first after "II", high byte
    // first after "MM".
    return n > 4 && ((std::memcmp(d, "II", 2) == 0 && d[2] == 42 && d[3] == 0) ||
                     (std::memcmp(d, "MM", 2) == 0 && d[2] == 0 && d[3] == 42));
}
bool isWebp(const unsigned char* d, std::int64_t n)
{
    return n > 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0;
}
bool isPvr(const unsigned char* d, std::int64_t n)
{
    // Two header layouts are accepted, one with its tag at byte 44 and one with it at byte 0; the
    // minimum of 52 bytes covers both places.
    return n >= 52 && (std::memcmp(d + 44, "PVR!", 4) == 0 || std::memcmp(d, "PVR\x03", 4) == 0);
}
bool isEtc(const unsigned char* d, std::int64_t n)
{
    return n >= 16 && isValidPKMHeader(d);
}
bool isS3TC(const unsigned char* d, std::int64_t n)
{
    return n >= 3 && std::memcmp(d, "DDS", 3) == 0;
}
bool isATITC(const unsigned char* d, std::int64_t n)
{
    // Compared from byte 1, because the KTX identifier starts with a non-letter byte before its
    // name.
    return n >= 4 && std::memcmp(d + 1, "KTX", 3) == 0;
}

// ---- PNG ----

struct PngSource {
    // Borrowed from the caller, so it must stay alive until the read struct is destroyed.
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

void pngReadCallback(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // The offset never passes the size, so the subtraction cannot wrap, whereas adding offset and
    // length could. png_error does not return: it jumps to the decoder's setjmp.
    if (length > source->size - source->offset)
        png_error(png, "pngReaderCallback failed");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// ---- JPEG ----

struct JpegErrorManager {
    // Must stay the first member: the library holds a pointer to it, and the handlers cast that
    // pointer back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    // Used by the decoder's message hook alone; writeJpeg does not install that hook and leaves
    // this unset.
    bool truncated;
};

// Replaces the library's default handler, which would end the process. The jump lands in the
// setjmp of the reader or writer that is running, so that frame must still be active.
void jpegErrorExit(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    manager->pub.format_message(cinfo, message);
    std::longjmp(manager->jump, 1);
}

// A file that ends early is only a warning to the library, which then pads
// the picture with grey; here it is a failed load.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    // Negative levels are warnings; trace messages and other warnings do not fail the load.
    if (level < 0 && manager->pub.msg_code == JWRN_JPEG_EOF)
        manager->truncated = true;
}

// What the library holds while it decodes: an image of more than one scan
// (progressive, or its components in scans of their own) keeps every
// coefficient of every component, 128 bytes for each 8 x 8 block, whole
// rows and columns of blocks per sampling unit; a single scan, a row of them.
std::uint64_t jpegCoefficientBytes(jpeg_decompress_struct& cinfo)
{
    if (!jpeg_has_multiple_scans(&cinfo))
        return 0;
    // Rounds up to a whole number of units, so 125 blocks at a sampling factor of 2 count as 126.
    // A factor below 1 is treated as 1 to keep the division valid.
    const auto roundUp = [](std::uint64_t n, int unit) {
        const std::uint64_t u = std::uint64_t(std::max(unit, 1));
        return (n + u - 1) / u * u;
    };
    std::uint64_t bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        // For a progressive 1000 x 1000 picture with halved chroma, luma takes 126 x 126 x 128 =
        // 2032128 bytes and each chroma plane 63 x 63 x 128 = 508032, in all 3048192.
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

// ---- TIFF over memory ----

struct TiffSource {
    // Borrowed from the caller; position stays at or below size, which tiffRead relies on when it
    // subtracts.
    const unsigned char* data;
    std::uint64_t size;
    std::uint64_t position;
};

tsize_t tiffRead(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto* source = static_cast<TiffSource*>(handle);
    // All or nothing: a request reaching past the end copies no bytes and leaves the position
    // alone, which the library sees as a failed read.
    if (size < 0 || std::uint64_t(size) > source->size - source->position)
        return 0;
    std::memcpy(buffer, source->data + source->position, std::size_t(size));
    source->position += std::uint64_t(size);
    return size;
}

tsize_t tiffWrite(thandle_t, tdata_t, tsize_t)
{
    return 0;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<TiffSource*>(handle);
    std::uint64_t target;
    // The offset is unsigned, so a backward seek arrives as a huge number and the addition wraps
    // to the right place: from 100, an offset of -20 gives 80. A seek to before the start wraps to
    // a huge target and is refused below.
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = source->position + offset; break;
    case SEEK_END: target = source->size + offset; break;
    default: return toff_t(-1);
    }
    // The very end is a valid position, from which only an empty read succeeds.
    if (target > source->size)
        return toff_t(-1);
    source->position = target;
    return target;
}

int tiffClose(thandle_t)
{
    // Nothing to close: the bytes belong to the caller.
    return 0;
}
toff_t tiffSize(thandle_t handle)
{
    return static_cast<TiffSource*>(handle)->size;
}
int tiffMap(thandle_t, tdata_t*, toff_t*)
{
    // Zero tells the library that the file cannot be mapped, so it goes through tiffRead and
    // tiffSeek instead.
    return 0;
}
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

// ---- saving ----

// Writes through a temporary file in the same folder and renames it over the
// target, so a failed save leaves any earlier file intact.
template <typename Writer>
bool writeFileAtomically(const std::string& path, Writer write)
{
    std::string temporary = path + ".XXXXXX";
    // The chosen name replaces the X letters in place, so the later rename and remove act on the
    // file really created.
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0)
        return false;
    // mkstemp makes the file private; a saved image is readable by all, as
    // files written directly are (umask is not read: it is process-wide).
    fchmod(fd, 0644);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        // The descriptor is still ours when fdopen fails; once it succeeds, fclose closes both.
        close(fd);
        std::remove(temporary.c_str());
        return false;
    }
    bool ok = write(file);
    // Flush and close run even after a failed write, so the file is never left open. A full disk
    // may show up only here, and it has to stop the rename.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

bool writePng(FILE* file, const unsigned char* rows, int width, int height, bool alpha)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Later libpng errors jump back here, so this one branch frees the structs for a failed info
    // allocation and for a failed write alike.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are tightly packed, with no padding: a row 100 pixels wide is 400 bytes with alpha and
    // 300 without.
    const std::size_t stride = std::size_t(width) * (alpha ? 4 : 3);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rows + std::size_t(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writeJpeg(FILE* file, const unsigned char* rows, int width, int height)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jpegErrorExit;
    // Set before the compressor is created, since creating it can already report an error through
    // the jump.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    // The input layout must be described before jpeg_set_defaults, which picks the stored colour
    // space from it.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Full quality: no quantisation loss and no chroma subsampling.
    jpeg_set_quality(&cinfo, 100, TRUE);
    // The defaults store chroma at half size, so the factors are overwritten after them and before
    // compression starts, which fixes the layout.
    for (int i = 0; i < cinfo.num_components; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The library advances next_scanline itself, so the row is worked out afresh on each turn.
        JSAMPROW row = const_cast<JSAMPROW>(rows + std::size_t(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

Image::Image() = default;

Image::~Image()
{
    releasePixels();
}

// _unpack tells what is owned: separately allocated levels or the one block in _data. The level
// count is zeroed last because releaseLevels loops over it. The load's charge is not returned
// here; initWithImageData does that for a failed decode.
void Image::releasePixels()
{
    if (_unpack)
        releaseLevels();
    else
        std::free(_data);
    _unpack = false;
    _data = nullptr;
    _dataLen = 0;
    _numberOfMipmaps = 0;
}

void Image::releaseLevels()
{
    for (int i = 0; i < _numberOfMipmaps; ++i) {
        std::free(_mipmaps[i].address);
        _mipmaps[i] = MipmapInfo();
    }
}

void Image::setPNGPremultipliedAlphaEnabled(bool enabled)
{
    s_pngPremultipliedAlphaEnabled = enabled;
}

void Image::setMaxDecodedSize(std::int64_t bytes)
{
    s_maxDecodedSize = bytes;
}
std::int64_t Image::getMaxDecodedSize()
{
    return s_maxDecodedSize;
}

// Charges the load and adds to the caller's counter only when the load agrees, so the counter
// holds exactly what can be given back. A negative length counts as zero.
bool Image::chargeDecoded(std::int64_t length, std::int64_t /*encodedLength*/, std::uint64_t& counted,
                          const std::string& file)
{
    const auto bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0));
    if (!LoadBudget::currentOrOwn()->take(LoadBudget::Kind::Bytes, bytes, file.empty() ? std::string("image") : file))
        return false;
    counted += bytes;
    return true;
}

// Tests the picture's area against the load, with negative sides taken as zero. A refusal sets
// _cut, which keeps initWithImageFileThreadSafe from logging a second, misleading line.
bool Image::admitPixels()
{
    const std::string file = _filePath.empty() ? std::string("image") : _filePath;
    const std::uint64_t pixels = std::uint64_t(std::max(_width, 0)) * std::uint64_t(std::max(_height, 0));
    if (LoadBudget::currentOrOwn()->admitPixels(pixels, file))
        return true;
    _cut = true;
    return false;
}

// Charges the library's working memory first, then the pixels, each to its own counter. If the
// second is refused the first stays counted, and initWithImageData returns it. Library sizes
// beyond the signed range are clamped, so they cannot turn negative and count as zero.
bool Image::chargePixels(std::int64_t length, std::uint64_t libraryBytes)
{
    if (!admitPixels())
        return false;
    if (chargeDecoded(std::int64_t(std::min<std::uint64_t>(libraryBytes, INT64_MAX)), 0, _libraryCharged, _filePath) &&
        chargeDecoded(length, 0, _chargedLength, _filePath))
        return true;
    _cut = true;
    return false;
}

// The one place where decoders in this file get their own pixel block. The cap and the charges
// come before malloc, so a refused picture costs no memory. Lengths that are zero, or that turned
// negative in a conversion, are refused too.
bool Image::allocateData(std::int64_t length, std::uint64_t libraryBytes)
{
    if (length <= 0 || length > getMaxDecodedSize() || !chargePixels(length, libraryBytes))
        return false;
    _data = static_cast<unsigned char*>(std::malloc(std::size_t(length)));
    if (!_data)
        return false;
    _dataLen = length;
    return true;
}

bool Image::initWithImageFile(const std::string& path)
{
    // Resolved once: the reader takes the full path as it is.
    FileUtils* fileUtils = FileUtils::getInstance();
    // Without a FileUtils instance the path is used as given.
    return initWithImageFileThreadSafe(fileUtils ? fileUtils->fullPathForLoading(path) : path);
}

bool Image::initWithImageFileThreadSafe(const std::string& fullpath)
{
    LoadBudget::Use load; // before the read: the file's bytes bring their room
    _filePath = fullpath;
    std::int64_t size = 0;
    unsigned char* bytes = ResourceDecoder::getInstance()->decodeFile(fullpath.c_str(), &size);
    // Noted now because decodeFileBytes frees the buffer; it decides which of the two messages is
    // logged.
    const bool read = bytes != nullptr;
    if (decodeFileBytes(bytes, size))
        return true;
    // An empty path is a name not found, which the lookup has logged; a
    // limit that cut the decode has named the file. Said once: a picture
    // named every frame is said the first time.
    if (!fullpath.empty() && !_cut)
        ge::logOnce(read ? "image not decoded: %s" : "image not read: %s", fullpath.c_str());
    return false;
}

// Takes ownership of the bytes and frees them whether or not they decode, so the caller must not
// touch them afterwards.
bool Image::decodeFileBytes(unsigned char* bytes, std::int64_t length)
{
    if (!bytes)
        return false;
    const bool ok = initWithImageData(bytes, length);
    delete[] bytes;
    return ok;
}

bool Image::initWithImageData(const unsigned char* data, std::int64_t dataLen)
{
    if (!data || dataLen < 1)
        return false;
    LoadBudget::Use load;
    // An image initialised again (a script may) holds its new pixels only.
    releasePixels();
    _chargedLength = 0;
    _cut = false;

    // An unpacked copy is held while the picture decodes, like the library's
    // own memory: each growth is charged before it is taken, so a few packed
    // bytes that unpack to the inflate cap stop at the load's limit.
    const ZipUtils::Growth grow = [this](std::size_t bytes) {
        // A refusal marks the image as cut and stops the unpacking through the returned value.
        _cut = !chargeDecoded(std::int64_t(std::min<std::size_t>(bytes, INT64_MAX)), 0, _libraryCharged, _filePath);
        return !_cut;
    };
    unsigned char* unpacked = nullptr;
    std::int64_t unpackedLen = 0;
    if (ZipUtils::isGEZBuffer(data, std::size_t(dataLen))) {
        unpackedLen = ZipUtils::inflateGEZBuffer(data, std::size_t(dataLen), &unpacked, grow);
    } else if (ZipUtils::isGZipBuffer(data, std::size_t(dataLen))) {
        unpackedLen = ZipUtils::inflateMemory(data, std::size_t(dataLen), &unpacked, grow);
    } else {
        // Plain data is used in place without a copy; the pointer compare near the end then tells
        // that it is the caller's and must not be freed.
        unpacked = const_cast<unsigned char*>(data);
        unpackedLen = dataLen;
    }
    if (!unpacked || unpackedLen <= 0) {
        // This cannot be the caller's data, since a non-null pointer and a length of at least 1
        // never reach this branch.
        std::free(unpacked);
        // Returns the unpacking charge and zeroes the counter in one step, so it cannot be given
        // back twice.
        load->giveBack(LoadBudget::Kind::Bytes, std::exchange(_libraryCharged, 0));
        return false;
    }

    // Tried in order; TGA has no signature, so it takes whatever none of these claims.
    static const struct {
        bool (*matches)(const unsigned char*, std::int64_t);
        Format format;
        bool (Image::*decode)(const unsigned char*, std::int64_t);
    } kDecoders[] = {
        {isPng, Format::PNG, &Image::initWithPngData},    {isJpg, Format::JPG, &Image::initWithJpgData},
        {isTiff, Format::TIFF, &Image::initWithTiffData}, {isWebp, Format::WEBP, &Image::initWithWebpData},
        {isPvr, Format::PVR, &Image::initWithPVRData},    {isEtc, Format::ETC, &Image::initWithETCData},
        {isS3TC, Format::S3TC, &Image::initWithS3TCData}, {isATITC, Format::ATITC, &Image::initWithATITCData},
    };
    bool ok = false;
    const unsigned char* d = unpacked;
    const std::int64_t n = unpackedLen;
    const auto* decoder = std::find_if(std::begin(kDecoders), std::end(kDecoders),
                                       [d, n](const auto& entry) { return entry.matches(d, n); });
    if (decoder != std::end(kDecoders)) {
        _fileType = decoder->format;
        ok = (this->*decoder->decode)(d, n);
    } else {
        _fileType = Format::UNKNOWN;
        // The TGA loader allocates the pixels itself, so it gets the charge as a callback instead
        // of going through allocateData.
        tImageTGA* tga = tgaLoadBuffer(d, n, [this](std::int64_t length) { return chargePixels(length); });
        if (tga && tga->status == TGA_OK)
            ok = initWithTGAData(tga);
        tgaDestroy(tga);
    }

    if (unpacked != data)
        std::free(unpacked);
    // A file that fails part way (a level refused, a stream cut short) keeps
    // no pixels: what they took from the load comes back, as does what the
    // decoder's library held while it ran.
    load->giveBack(LoadBudget::Kind::Bytes, _libraryCharged + (ok ? 0 : _chargedLength));
    _libraryCharged = 0;
    if (!ok) {
        _chargedLength = 0;
        // Decoders may fail with _data already allocated and leave it in place; it is freed here.
        releasePixels();
    }
    return ok;
}

bool Image::initWithPngData(const unsigned char* data, std::int64_t dataLen)
{
    if (dataLen < 8 || png_sig_cmp(const_cast<png_bytep>(data), 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Only plain data lives across setjmp: the row table is freed on both roads.
    png_bytep* volatile rows = nullptr;
    // Errors in the libpng calls below land here. The row table may still be null, which free
    // accepts; the pixel block is left to initWithImageData.
    if (setjmp(png_jmpbuf(png))) {
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    PngSource source{data, std::size_t(dataLen), 0};
    png_set_read_fn(png, &source, pngReadCallback);
    png_read_info(png, info);

    _width = int(png_get_image_width(png, info));
    _height = int(png_get_image_height(png, info));
    // Checked as soon as the header is known, before the pixel block and the row table are
    // allocated.
    if (!admitPixels()) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const png_byte bitDepth = png_get_bit_depth(png, info);
    png_byte colorType = png_get_color_type(png, info);
    // These requests turn the input into 8-bit gray or RGB, with or without alpha: palettes become
    // RGB, transparency chunks become an alpha channel, and 16-bit samples lose their low byte.
    // They must all precede png_read_update_info, which applies them to the reported layout.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Read again because the requests above change it: a palette file with transparency now
    // reports RGB with alpha.
    colorType = png_get_color_type(png, info);
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: _renderFormat = PixelFormat::I8; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: _renderFormat = PixelFormat::AI88; break;
    case PNG_COLOR_TYPE_RGB: _renderFormat = PixelFormat::RGB888; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: _renderFormat = PixelFormat::RGBA8888; break;
    default: break;
    }

    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // Computed unsigned in 64 bits and compared with the cap before it is narrowed, so an
    // oversized total cannot slip through as a small or negative length.
    const std::uint64_t total = std::uint64_t(rowBytes) * std::uint64_t(_height);
    // Refused before the library hears of it: its error line would read as
    // a damaged file.
    if (_width <= 0 || _height <= 0 || total > std::uint64_t(getMaxDecodedSize()) ||
        !allocateData(std::int64_t(total))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * std::size_t(_height)));
    // Jumps to the setjmp branch above, which frees the structs and returns false.
    if (!rows)
        png_error(png, "out of memory");
    // The library writes straight into _data through these row pointers, so no second copy of the
    // picture is needed.
    for (int y = 0; y < _height; ++y)
        rows[y] = _data + std::size_t(y) * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);

    // Only RGB with alpha is premultiplied; gray with alpha keeps its colours as stored.
    if (colorType == PNG_COLOR_TYPE_RGB_ALPHA && s_pngPremultipliedAlphaEnabled)
        premultiplyAlpha();
    return true;
}

void Image::premultiplyAlpha()
{
    for (std::int64_t i = 0; i + 3 < _dataLen; i += 4) {
        unsigned char* p = _data + i;
        // Adding 1 lets a shift replace a division by 255: alpha 255 gives 256 and leaves the
        // colour unchanged, and alpha 0 always gives 0. A colour of 200 at alpha 127 becomes 200 x
        // 128 / 256 = 100.
        const unsigned a = p[3] + 1u;
        p[0] = static_cast<unsigned char>((p[0] * a) >> 8);
        p[1] = static_cast<unsigned char>((p[1] * a) >> 8);
        p[2] = static_cast<unsigned char>((p[2] * a) >> 8);
    }
    _hasPremultipliedAlpha = true;
}

bool Image::initWithJpgData(const unsigned char* data, std::int64_t dataLen)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jpegErrorExit;
    error.pub.emit_message = jpegEmitMessage;
    // The message hook only ever sets this flag, so it has to start out false.
    error.truncated = false;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(dataLen));
    jpeg_read_header(&cinfo, TRUE);
    // Gray files stay at one byte a pixel; for others the library is asked for RGB. This must come
    // before the output dimensions are calculated, since the components per pixel depend on it.
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        _renderFormat = PixelFormat::I8;
    } else {
        cinfo.out_color_space = JCS_RGB;
        _renderFormat = PixelFormat::RGB888;
    }
    // Everything is checked at the header, before the library allocates: a
    // few hundred bytes of scan can declare a picture whose coefficients
    // alone take gigabytes.
    jpeg_calc_output_dimensions(&cinfo);
    _width = int(cinfo.output_width);
    _height = int(cinfo.output_height);
    const std::uint64_t stride = std::uint64_t(cinfo.output_width) * std::uint64_t(cinfo.output_components);
    if (!allocateData(std::int64_t(stride * cinfo.output_height), jpegCoefficientBytes(cinfo))) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // A backstop outside any load (which counts the coefficients above): past
    // it the library fails rather than allocate.
    cinfo.mem->max_memory_to_use =
        long(std::min<std::uint64_t>(std::uint64_t(LONG_MAX), 2 * std::uint64_t(getMaxDecodedSize()) + (16u << 20)));
    // The memory limit must be in place by now, because this call allocates the large arrays and,
    // for files of several scans, reads the whole input.
    jpeg_start_decompress(&cinfo);
    // A truncated file does not raise an error, so the loop watches the flag and stops instead of
    // filling the rest with padding.
    while (cinfo.output_scanline < cinfo.output_height && !error.truncated) {
        JSAMPROW row = _data + std::size_t(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Finishing with rows still unread would raise a library error, so a truncated picture goes
    // straight to destruction.
    if (!error.truncated)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return !error.truncated;
}

bool Image::initWithTiffData(const unsigned char* data, std::int64_t dataLen)
{
    TiffSource source{data, std::uint64_t(dataLen), 0};
    TIFF* tif = TIFFClientOpen("file.tif", "r", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                               tiffUnmap);
    if (!tif)
        return false;
    // Start at zero, so a file without these tags fails the size test below.
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    _renderFormat = PixelFormat::RGBA8888;
    _width = int(w);
    _height = int(h);
    // The reader holds one strip or tile at a time (a plane of each sample
    // when they are stored apart): a whole picture when it is one strip.
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint64_t block = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    // With three samples stored apart and strips of 1000000 bytes, 3000000 bytes are charged; with
    // samples interleaved, 1000000.
    const std::uint64_t libraryBytes = block * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
    // Each side must fit an int. Two such sides times 4 still fit 64 unsigned bits, and a product
    // past the signed range turns negative, which allocateData refuses.
    bool ok = w > 0 && h > 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF &&
              allocateData(std::int64_t(std::uint64_t(w) * h * 4), libraryBytes);
    // Stop at the first damaged strip, so a truncated file fails rather than
    // loading half empty.
    if (ok)
        ok = TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<std::uint32_t*>(_data), ORIENTATION_TOPLEFT, 1) != 0;
    // The library's RGBA reader delivers colours already multiplied by alpha.
    if (ok)
        _hasPremultipliedAlpha = true;
    TIFFClose(tif);
    return ok;
}

bool Image::initWithWebpData(const unsigned char* data, std::int64_t dataLen)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    if (WebPGetFeatures(data, std::size_t(dataLen), &config.input) != VP8_STATUS_OK)
        return false;
    if (config.input.width == 0 || config.input.height == 0)
        return false;
    const bool alpha = config.input.has_alpha;
    const int bytesPerPixel = alpha ? 4 : 3;
    // The lower-case rgb in MODE_rgbA means premultiplied colours, which is why the flag below
    // follows alpha.
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    _renderFormat = alpha ? PixelFormat::RGBA8888 : PixelFormat::RGB888;
    _hasPremultipliedAlpha = alpha;
    _width = config.input.width;
    _height = config.input.height;
    const std::int64_t stride = std::int64_t(_width) * bytesPerPixel;
    // A lossless picture is decoded whole into the library's own buffer of
    // four bytes a pixel first; a lossy one keeps its alpha plane whole.
    const std::uint64_t pixels = std::uint64_t(_width) * std::uint64_t(_height);
    // Format 2 is lossless. For 1000 x 1000 pixels the charge is 4000000 bytes when lossless,
    // 1000000 when lossy with alpha, and none when lossy and opaque.
    const std::uint64_t libraryBytes = config.input.format == 2 ? 4 * pixels : alpha ? pixels : 0;
    if (!allocateData(stride * _height, libraryBytes))
        return false;
    config.options.use_threads = 0;
    config.output.u.RGBA.rgba = _data;
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size = std::size_t(_dataLen);
    // Makes the library write into _data and not allocate an output buffer, so there is none to
    // free afterwards.
    config.output.is_external_memory = 1;
    if (WebPDecode(data, std::size_t(dataLen), &config) != VP8_STATUS_OK) {
        std::free(_data);
        // Cleared together with the free, so the releasePixels that follows a failed decode does
        // not free the block again.
        _data = nullptr;
        _dataLen = 0;
        return false;
    }
    return true;
}

bool Image::initWithTGAData(tImageTGA* tga)
{
    const int bpp = tga->pixelDepth;
    // Types 2 and 10 are true colour, plain and run-length packed; type 3 is plain gray. The depth
    // then picks the pixel format, and other combinations are refused before any pixels are taken
    // over.
    if (tga->type == 2 || tga->type == 10) {
        if (bpp == 32)
            _renderFormat = PixelFormat::RGBA8888;
        else if (bpp == 24)
            _renderFormat = PixelFormat::RGB888;
        else if (bpp == 16)
            _renderFormat = PixelFormat::RGB5A1;
        else
            return false;
    } else if (tga->type == 3) {
        if (bpp != 8)
            return false;
        _renderFormat = PixelFormat::I8;
    } else {
        return false;
    }
    _width = tga->width;
    _height = tga->height;
    _data = tga->imageData;
    // Ownership moves to the image, so the tgaDestroy that follows has no pixels to free.
    tga->imageData = nullptr;
    // Widened before multiplying, and divided last: 100 x 50 at 16 bits is 80000 bits, or 10000
    // bytes.
    _dataLen = std::int64_t(_width) * _height * bpp / 8;
    _fileType = Format::TGA;
    return true;
}

// Copies tightly packed pixels of four bytes each: 10 x 10 needs 400 bytes, less is refused and
// more is ignored. The image's old pixels are freed before the copy, so data must not point into
// them.
bool Image::initWithRawData(const unsigned char* data, std::int64_t dataLen, int width, int height,
                            int bitsPerComponent, bool preMulti)
{
    if (width <= 0 || height <= 0 || !data)
        return false;
    const std::int64_t length = std::int64_t(width) * height * 4;
    if (dataLen < length)
        return false;
    LoadBudget::Use load;
    releasePixels();
    _chargedLength = 0;
    _width = width;
    _height = height;
    _hasPremultipliedAlpha = preMulti;
    _renderFormat = PixelFormat::RGBA8888;
    if (!allocateData(length))
        return false;
    std::memcpy(_data, data, std::size_t(length));
    return true;
}

int Image::getBitPerPixel() const
{
    const PixelFormatTraits* traits = getPixelFormatTraits(_renderFormat);
    // A format without a traits entry counts as 0 bits, and in the two queries below as having no
    // alpha and not compressed.
    return traits ? traits->bitsPerPixel : 0;
}

bool Image::hasAlpha() const
{
    const PixelFormatTraits* traits = getPixelFormatTraits(_renderFormat);
    return traits && traits->alpha;
}

bool Image::isCompressed() const
{
    const PixelFormatTraits* traits = getPixelFormatTraits(_renderFormat);
    return traits && traits->compressed;
}

bool Image::saveToFile(const std::string& filename, bool isToRGB) const
{
    if (!_data || _width <= 0 || _height <= 0)
        return false;
    // Only these two layouts can be saved; gray, 16-bit and compressed pixels are refused.
    if (_renderFormat != PixelFormat::RGBA8888 && _renderFormat != PixelFormat::RGB888)
        return false;
    const int channels = _renderFormat == PixelFormat::RGBA8888 ? 4 : 3;
    if (_dataLen < std::int64_t(_width) * _height * channels)
        return false;
    std::string lower = filename;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The test is for ".png" anywhere in the name, in either case, so "a.PNG" and "a.png.bak" both
    // become PNG. All other names are written as JPEG, where isToRGB has no effect.
    if (lower.find(".png") != std::string::npos)
        return saveImageToPNG(filename, isToRGB);
    return saveImageToJPG(filename);
}

bool Image::saveImageToPNG(const std::string& filePath, bool isToRGB) const
{
    const bool alpha = hasAlpha();
    const bool withAlpha = alpha && !isToRGB;
    const std::size_t pixels = std::size_t(_width) * _height;
    // The pixels are taken as premultiplied and written straight, the form
    // PNG stores; 24-bit output drops the alpha byte.
    unsigned char* converted = nullptr;
    if (alpha) {
        converted = static_cast<unsigned char*>(std::malloc(pixels * (withAlpha ? 4 : 3)));
        if (!converted)
            return false;
        unsigned char* out = converted;
        for (std::size_t i = 0; i < pixels; ++i) {
            const unsigned char* p = _data + i * 4;
            if (withAlpha) {
                // Undoes the premultiplying with rounding: a stored 100 at alpha 128 gives (25500
                // + 64) / 128 = 199. The clamp handles colours larger than their alpha, and alpha
                // 0 gives black instead of dividing by zero.
                const unsigned a = p[3];
                for (int c = 0; c < 3; ++c)
                    *out++ = a ? static_cast<unsigned char>(std::min(255u, (p[c] * 255u + a / 2) / a)) : 0;
                *out++ = p[3];
            } else {
                *out++ = p[0];
                *out++ = p[1];
                *out++ = p[2];
            }
        }
    }
    // Pixels without alpha are already in the packed three-byte form the writer expects, so no
    // copy is made.
    const unsigned char* rows = converted ? converted : _data;
    const bool ok =
        writeFileAtomically(filePath, [&](FILE* file) { return writePng(file, rows, _width, _height, withAlpha); });
    std::free(converted);
    return ok;
}

bool Image::saveImageToJPG(const std::string& filePath) const
{
    const std::size_t pixels = std::size_t(_width) * _height;
    unsigned char* converted = nullptr;
    // JPEG has no alpha, so the fourth byte is dropped and the colours are copied as stored,
    // without dividing by alpha as the PNG path does.
    if (hasAlpha()) {
        converted = static_cast<unsigned char*>(std::malloc(pixels * 3));
        if (!converted)
            return false;
        for (std::size_t i = 0; i < pixels; ++i)
            std::memcpy(converted + i * 3, _data + i * 4, 3);
    }
    const unsigned char* rows = converted ? converted : _data;
    const bool ok = writeFileAtomically(filePath, [&](FILE* file) { return writeJpeg(file, rows, _width, _height); });
    std::free(converted);
    return ok;
}

} // namespace ge
