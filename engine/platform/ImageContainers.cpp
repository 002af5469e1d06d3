// Compressed texture containers: PVR (versions 2 and 3), PKM, DDS and KTX.
// Declared sizes are checked against the data: a level the data does not hold
// or a level table longer than the image keeps fails the load. Every buffer a
// container fills counts against the load in progress, as allocateData's do.
#include "engine/platform/Image.h"

#include "engine/foundation/Configuration.h"
#include "engine/platform/TextureDecoders.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace ge {

namespace {

// initWithPVRv2Data copies this default into the image; initWithPVRv3Data takes the answer from
// the file's own flag word instead.
std::atomic<bool> s_pvrHaveAlphaPremultiplied{false};
// Holds the caller's pointer, not a copy, so the struct must outlive each load that may read it.
// Null means ask the Configuration.
std::atomic<const Image::TextureSupport*> s_supportOverride{nullptr};

// Dimensions beyond this are refused before any size is computed.
constexpr std::uint32_t kMaxDimension = 1u << 24;

// Built byte by byte, so p needs no alignment and the host's byte order does not matter: 01 02 00
// 00 gives 513. The cast before each shift keeps a top byte of 0x80 or more out of signed
// overflow. The caller must have checked that 4 bytes are there.
std::uint32_t readLE32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint64_t readLE64(const unsigned char* p)
{
    return readLE32(p) | (std::uint64_t(readLE32(p + 4)) << 32);
}

bool isPowerOfTwo(std::uint32_t v)
{
    // v & (v - 1) clears the lowest set bit, so it is zero for 8 (8 & 7) but 4 for 6 (6 & 5). Zero
    // passes that test too, hence the separate check.
    return v && !(v & (v - 1));
}
bool validDimensions(std::uint32_t w, std::uint32_t h)
{
    // With both sides at most 2^24, width x height x 4 is at most 2^50, so the 64-bit size sums in
    // the level loops cannot overflow, and each side fits the int members.
    return w && h && w <= kMaxDimension && h <= kMaxDimension;
}

// Tells cutPVRLevels how the bytes in the file are laid out, whatever format the device ends up
// with. kPlain covers uncompressed pixels, treated as blocks of one pixel.
enum PVRKind {
    kPVRTC2,
    kPVRTC4,
    kETC1,
    kPlain
};

// PVR version 2: format byte -> pixel format (0x14, RGB555, is not supported).
PixelFormat pvr2Format(std::uint32_t code)
{
    switch (code) {
    case 0x10: return PixelFormat::RGBA4444;
    case 0x11: return PixelFormat::RGB5A1;
    case 0x12: return PixelFormat::RGBA8888;
    case 0x13: return PixelFormat::RGB565;
    case 0x15: return PixelFormat::RGB888;
    case 0x16: return PixelFormat::I8;
    case 0x17: return PixelFormat::AI88;
    case 0x18: return PixelFormat::PVRTC2A;
    case 0x19: return PixelFormat::PVRTC4A;
    case 0x1A: return PixelFormat::BGRA8888;
    case 0x1B: return PixelFormat::A8;
    default: return PixelFormat::NONE;
    }
}

// A code outside the list gives NONE, which initWithPVRv3Data refuses before it reads the
// dimensions.
PixelFormat pvr3Format(std::uint64_t code)
{
    switch (code) {
    case 0x0808080861726762ULL: return PixelFormat::BGRA8888;
    case 0x0808080861626772ULL: return PixelFormat::RGBA8888;
    case 0x0404040461626772ULL: return PixelFormat::RGBA4444;
    case 0x0105050561626772ULL: return PixelFormat::RGB5A1;
    case 0x0005060500626772ULL: return PixelFormat::RGB565;
    case 0x0008080800626772ULL: return PixelFormat::RGB888;
    case 0x0000000800000061ULL: return PixelFormat::A8;
    case 0x000000080000006CULL: return PixelFormat::I8;
    case 0x000008080000616CULL: return PixelFormat::AI88;
    case 0: return PixelFormat::PVRTC2;
    case 1: return PixelFormat::PVRTC2A;
    case 2: return PixelFormat::PVRTC4;
    case 3: return PixelFormat::PVRTC4A;
    case 6: return PixelFormat::ETC;
    default: return PixelFormat::NONE;
    }
}

PVRKind kindOf(PixelFormat format)
{
    switch (format) {
    case PixelFormat::PVRTC2:
    case PixelFormat::PVRTC2A: return kPVRTC2;
    case PixelFormat::PVRTC4:
    case PixelFormat::PVRTC4A: return kPVRTC4;
    case PixelFormat::ETC: return kETC1;
    default: return kPlain;
    }
}

// What the device takes: PVRTC and ETC fall back to plain pixels without support.
PixelFormat deviceFormat(PixelFormat format, const Image::TextureSupport& support)
{
    // Other formats, NONE included, pass through unchanged. BGRA8888 has no fallback here, so both
    // PVR readers refuse it themselves when the device lacks it. The formats chosen must match
    // what cutPVRLevels writes: 4 bytes a pixel for PVRTC, 3 for ETC1.
    const PVRKind kind = kindOf(format);
    if ((kind == kPVRTC2 || kind == kPVRTC4) && !support.pvrtc)
        return PixelFormat::RGBA8888;
    if (kind == kETC1 && !support.etc)
        return PixelFormat::RGB888;
    return format;
}

} // namespace

void Image::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied)
{
    s_pvrHaveAlphaPremultiplied = haveAlphaPremultiplied;
}

void Image::setTextureSupportOverride(const TextureSupport* support)
{
    // Set this between loads: a PVR reader and cutPVRLevels each ask textureSupport(), and
    // different answers would make _renderFormat disagree with the bytes of the levels.
    s_supportOverride = support;
}

Image::TextureSupport Image::textureSupport()
{
    // One load serves both the null test and the copy, so a concurrent reset to null cannot slip
    // in between them.
    if (const TextureSupport* support = s_supportOverride.load())
        return *support;
    const Configuration* conf = Configuration::getInstance();
    // With no configuration nothing is supported: PVRTC, ETC and ATC are decoded to plain pixels,
    // and BGRA8888 files and version 2 files with sides that are not powers of two are refused.
    if (!conf)
        return TextureSupport{false, false, false, false, false, false};
    return TextureSupport{conf->supportsNPOT(), conf->supportsPVRTC(), conf->supportsETC(),
                          conf->supportsS3TC(), conf->supportsATITC(), conf->supportsBGRA8888()};
}

bool Image::initWithPVRData(const unsigned char* data, std::int64_t dataLen)
{
    // The versions carry their marks in different places, byte 44 for version 2 and byte 0 for
    // version 3, so each reader can turn down the other's files by itself.
    return initWithPVRv2Data(data, dataLen) || initWithPVRv3Data(data, dataLen);
}

bool Image::initWithPVRv2Data(const unsigned char* data, std::int64_t dataLen)
{
    // The length test must come first: it covers the mark and every header field read below, up to
    // byte 51.
    if (dataLen < 52 || std::memcmp(data + 44, "PVR!", 4) != 0)
        return false;
    _hasPremultipliedAlpha = s_pvrHaveAlphaPremultiplied;
    const std::uint32_t code = readLE32(data + 16) & 0xFF;
    const std::uint32_t height = readLE32(data + 4), width = readLE32(data + 8);
    const std::uint32_t declaredLength = readLE32(data + 20);
    const TextureSupport support = textureSupport();
    // This applies to version 2 only; the version 3 reader accepts such sides whatever the
    // support.
    if (!support.npot && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
        return false;
    const PixelFormat format = deviceFormat(pvr2Format(code), support);
    const PixelFormatTraits* traits = getPixelFormatTraits(format);
    if (!traits || (code == 0x1A && !support.bgra8888))
        return false;
    // dataLen is at least 52 here, so the subtraction cannot go negative and turn into a huge
    // unsigned limit.
    if (!validDimensions(width, height) || declaredLength > std::uint64_t(dataLen - 52))
        return false;
    _renderFormat = format;
    _width = int(width);
    _height = int(height);
    // The whole rest of the file is charged and copied, even when declaredLength is smaller,
    // because the copy may stay as the image's data. The dimensions are set first, as the charge
    // relies on the pixel check.
    if (!chargePixels(dataLen - 52))
        return false;
    // malloc(0) may return null, which would look like a failed allocation, so at least one byte
    // is requested.
    auto* payload = static_cast<unsigned char*>(std::malloc(std::size_t(std::max<std::int64_t>(dataLen - 52, 1))));
    if (!payload)
        return false;
    std::memcpy(payload, data + 52, std::size_t(dataLen - 52));
    _dataLen = dataLen - 52;
    // Taken from the file's code, not from format: after a fallback format is already RGBA8888,
    // and the compressed blocks would be cut as plain pixels.
    const int kind = code == 0x18 ? kPVRTC2 : (code == 0x19 ? kPVRTC4 : kPlain);
    // Version 2 is cut without a level count: -1 makes cutPVRLevels go on until declaredLength is
    // used up. The payload belongs to that call from here on, also when it fails.
    return cutPVRLevels(payload, declaredLength, -1, kind, traits->bitsPerPixel);
}

bool Image::initWithPVRv3Data(const unsigned char* data, std::int64_t dataLen)
{
    if (dataLen < 52 || std::memcmp(data, "PVR\x03", 4) != 0)
        return false;
    const std::uint64_t code = readLE64(data + 8);
    const TextureSupport support = textureSupport();
    const PixelFormat tableFormat = pvr3Format(code);
    if (tableFormat == PixelFormat::NONE || (tableFormat == PixelFormat::BGRA8888 && !support.bgra8888))
        return false;
    const PixelFormat format = deviceFormat(tableFormat, support);
    const PixelFormatTraits* traits = getPixelFormatTraits(format);
    if (!traits)
        return false;
    if (readLE32(data + 4) & 2)
        _hasPremultipliedAlpha = true;
    const std::uint32_t height = readLE32(data + 24), width = readLE32(data + 28);
    const std::uint32_t levels = readLE32(data + 44), metadataLength = readLE32(data + 48);
    // levels is bounded before the cast to int, and metadataLength before it is subtracted, so
    // payloadLength cannot be negative.
    if (!validDimensions(width, height) || levels < 1 || levels > std::uint32_t(MIPMAP_MAX) ||
        metadataLength > std::uint64_t(dataLen - 52))
        return false;
    _renderFormat = format;
    _width = int(width);
    _height = int(height);
    const std::int64_t payloadLength = dataLen - 52 - metadataLength;
    if (!chargePixels(payloadLength))
        return false;
    auto* payload = static_cast<unsigned char*>(std::malloc(std::size_t(std::max<std::int64_t>(payloadLength, 1))));
    if (!payload)
        return false;
    std::memcpy(payload, data + 52 + metadataLength, std::size_t(payloadLength));
    _dataLen = payloadLength;
    // The kind comes from tableFormat, the layout in the file, while bitsPerPixel comes from the
    // device format. The two can differ only for PVRTC and ETC, where cutPVRLevels ignores
    // bitsPerPixel.
    return cutPVRLevels(payload, payloadLength, int(levels), kindOf(tableFormat), traits->bitsPerPixel);
}

// Walks the payload level by level, halving the sides down to 1. Levels are either recorded as
// pointers into the payload or decoded into a buffer each. `limit` is how many payload bytes may
// be used; a negative levelCount means cut until they run out. An 8 x 8 RGBA8888 chain takes 256 +
// 64 + 16 + 4 = 340 bytes, so a limit of 340 gives four levels, while 342 fails on a fifth level
// with 2 of its 4 bytes.
bool Image::cutPVRLevels(unsigned char* payload, std::int64_t limit, int levelCount, int pvrKind, int bitsPerPixel)
{
    const TextureSupport support = textureSupport();
    const bool pvrtc = pvrKind == kPVRTC2 || pvrKind == kPVRTC4;
    const bool decode = (pvrtc && !support.pvrtc) || (pvrKind == kETC1 && !support.etc);
    const int blockWidth = pvrKind == kPVRTC2 ? 8 : (pvrKind == kPlain ? 1 : 4);
    const int blockHeight = pvrKind == kPlain ? 1 : 4;
    const int depth = pvrKind == kPVRTC2 ? 2 : (pvrKind == kPlain ? bitsPerPixel : 4);
    const int outPixelBytes = pvrKind == kETC1 ? 3 : 4;

    bool ok = true;
    std::int64_t offset = 0, decodedTotal = 0;
    std::uint32_t w = std::uint32_t(_width), h = std::uint32_t(_height);
    _numberOfMipmaps = 0;
    while (ok && (levelCount < 0 ? offset < limit : _numberOfMipmaps < levelCount)) {
        // Guards the write into _mipmaps and keeps limit - offset positive below. It fails a file
        // with data left after 16 levels, and one whose payload ends before its declared level
        // count.
        if (_numberOfMipmaps == MIPMAP_MAX || offset >= limit) {
            ok = false;
            break;
        }
        // PVRTC needs at least 2 x 2 blocks per level; ETC1 and plain levels take
        // their true size, so the small levels of a full chain stay aligned.
        const std::uint64_t blocksX =
            pvrtc ? std::max<std::uint32_t>(2, w / blockWidth) : (std::uint64_t(w) + blockWidth - 1) / blockWidth;
        const std::uint64_t blocksY =
            pvrtc ? std::max<std::uint32_t>(2, h / blockHeight) : (std::uint64_t(h) + blockHeight - 1) / blockHeight;
        // A block is 8 bytes for both PVRTC kinds and ETC1 (8 x 4 x 2 / 8 or 4 x 4 x 4 / 8), and
        // one pixel for plain data, 2 bytes at 16 bits. A 4 x 4 level of 2-bit PVRTC is raised to
        // 2 x 2 blocks, 32 bytes; a 2 x 2 ETC1 level rounds up to one block, 8 bytes.
        const std::uint64_t size = blocksX * blocksY * (std::uint64_t(blockWidth) * blockHeight * depth / 8);
        // Clipping to what is left makes a short level show up as levelLen < size. The upper bound
        // is there because the record keeps its length in an int.
        const std::int64_t levelLen = std::int64_t(std::min<std::uint64_t>(size, std::uint64_t(limit - offset)));
        // Decoded or read by the GPU, every byte of a level must be there.
        if (std::uint64_t(levelLen) < size || levelLen > 0x7FFFFFFF) {
            ok = false;
            break;
        }
        const unsigned char* level = payload + offset;
        MipmapInfo& record = _mipmaps[_numberOfMipmaps];
        if (decode) {
            const std::int64_t outLen = std::int64_t(w) * h * outPixelBytes;
            decodedTotal += outLen;
            // The cap applies to the sum of the levels so far, not to each one alone. Both it and
            // the load's limit are asked before the allocation, and a refusal leaves out null,
            // which ends the loop as a failure.
            auto* out = decodedTotal <= getMaxDecodedSize() && chargePixels(outLen)
                            ? static_cast<unsigned char*>(std::malloc(std::size_t(outLen)))
                            : nullptr;
            // The decoders report differently: decodeETC1 succeeds with 0, decodePVRTC with any
            // result that is not negative.
            ok = out && (pvrKind == kETC1
                             ? decodeETC1(level, std::size_t(levelLen), out, int(w), int(h), 3, int(w) * 3) == 0
                             : decodePVRTC(level, std::size_t(levelLen), int(w), int(h), out, pvrKind == kPVRTC2) >= 0);
            if (!ok) {
                // This buffer is not in _mipmaps yet, so the cleanup after the loop would miss it.
                std::free(out);
                break;
            }
            record.address = out;
            record.len = int(outLen);
            _unpack = true;
        } else {
            record.address = payload + offset;
            record.len = int(levelLen);
        }
        ++_numberOfMipmaps;
        offset += levelLen;
        w = std::max<std::uint32_t>(1, w >> 1);
        h = std::max<std::uint32_t>(1, h >> 1);
    }

    // No levels at all, as with a declared length of 0, counts as failure too. Decoded buffers
    // must be released before the records are cleared, since the records hold the only pointers to
    // them. Undecoded records point into the payload and are cleared because it is freed here.
    if (!ok || _numberOfMipmaps == 0) {
        if (_unpack)
            releaseLevels();
        for (MipmapInfo& level : _mipmaps)
            level = MipmapInfo();
        _unpack = false;
        _numberOfMipmaps = 0;
        std::free(payload);
        _dataLen = 0;
        return false;
    }
    // After decoding, _data is an alias of level 0's buffer and _dataLen covers that level alone;
    // the other levels are reached through _mipmaps. Without decoding, _data owns the payload, the
    // records point into it, and _dataLen stays as the caller set it.
    if (_unpack) {
        std::free(payload);
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].len;
    } else {
        _data = payload;
    }
    return true;
}

bool Image::initWithETCData(const unsigned char* data, std::int64_t dataLen)
{
    if (dataLen < std::int64_t(kPKMHeaderSize) || !isValidPKMHeader(data))
        return false;
    _width = getPKMWidth(data);
    _height = getPKMHeight(data);
    if (_width == 0 || _height == 0)
        return false;
    // Without ETC support (always here) the blocks are decoded to RGB888.
    _renderFormat = PixelFormat::RGB888;
    // Three bytes a pixel, rows without padding: 100 x 50 takes 15000 bytes. The _width * 3 stride
    // given to the decoder has to agree with this.
    if (!allocateData(std::int64_t(_width) * _height * 3))
        return false;
    if (decodeETC1(data + kPKMHeaderSize, std::size_t(dataLen) - kPKMHeaderSize, _data, _width, _height, 3,
                   _width * 3) != 0) {
        // Clearing the pointer along with the free keeps a later release from freeing the pixels
        // twice.
        std::free(_data);
        _data = nullptr;
        _dataLen = 0;
        return false;
    }
    return true;
}

// Runs in two passes: the first adds up encoded and decoded sizes without touching the payload,
// the second decodes into one buffer with the levels back to back. `levelGap` is the number of
// bytes between two levels, which are skipped and not read. The levels are pointers into _data and
// must not be freed one by one.
template <typename DecodeLevel>
bool Image::decodeLevelsToRGBA(const unsigned char* payload, std::int64_t payloadLen, int levelCount, int blockBytes,
                               std::int64_t levelGap, DecodeLevel decodeLevel)
{
    // Every level's blocks must be in the payload before any pixel is made for them.
    std::int64_t total = 0;
    std::uint64_t encodedTotal = 0;
    std::uint32_t w = std::uint32_t(_width), h = std::uint32_t(_height);
    for (int i = 0; i < levelCount; ++i) {
        total += std::int64_t(w) * h * 4;
        // The gap counts only from the second level on, because the payload starts at level 0's
        // bytes and nothing need follow the last level.
        encodedTotal += blockLevelSize(int(w), int(h), blockBytes) + std::uint64_t(i ? levelGap : 0);
        w = std::max<std::uint32_t>(1, w >> 1);
        h = std::max<std::uint32_t>(1, h >> 1);
    }
    // Nothing is charged or allocated until both the cap and the payload length have been met.
    if (total > getMaxDecodedSize() || encodedTotal > std::uint64_t(std::max<std::int64_t>(payloadLen, 0)) ||
        !chargePixels(total))
        return false;
    _data = static_cast<unsigned char*>(std::calloc(1, std::size_t(total)));
    if (!_data)
        return false;
    _dataLen = total;
    _renderFormat = PixelFormat::RGBA8888;

    std::int64_t encodedOffset = 0, decodedOffset = 0;
    w = std::uint32_t(_width);
    h = std::uint32_t(_height);
    for (int i = 0; i < levelCount; ++i) {
        const std::uint64_t encodedSize = blockLevelSize(int(w), int(h), blockBytes);
        // The offset is compared first: the gap added after a level can carry it past the end, and
        // the negative difference would become a huge unsigned number.
        if (encodedOffset > payloadLen || encodedSize > std::uint64_t(payloadLen - encodedOffset))
            return false;
        const std::int64_t decodedSize = std::int64_t(w) * h * 4;
        decodeLevel(payload + encodedOffset, std::size_t(encodedSize), _data + decodedOffset, int(w), int(h));
        _mipmaps[i].address = _data + decodedOffset;
        _mipmaps[i].len = int(decodedSize);
        // Raised level by level, so the count covers only records already filled in.
        _numberOfMipmaps = i + 1;
        decodedOffset += decodedSize;
        encodedOffset += std::int64_t(encodedSize) + levelGap;
        w = std::max<std::uint32_t>(1, w >> 1);
        h = std::max<std::uint32_t>(1, h >> 1);
    }
    return true;
}

bool Image::initWithS3TCData(const unsigned char* data, std::int64_t dataLen)
{
    // The header takes 128 bytes, and the fields read below all lie inside it.
    if (dataLen < 128)
        return false;
    const std::uint32_t height = readLE32(data + 12), width = readLE32(data + 16);
    // A count of 0 is read as a single level.
    const std::uint32_t levels = std::max<std::uint32_t>(1, readLE32(data + 28));
    if (!validDimensions(width, height) || levels > std::uint32_t(MIPMAP_MAX))
        return false;
    _width = int(width);
    _height = int(height);
    const char* code = reinterpret_cast<const char*>(data + 84);
    const bool dxt1 = std::memcmp(code, "DXT1", 4) == 0;
    const bool dxt3 = std::memcmp(code, "DXT3", 4) == 0;
    const bool dxt5 = std::memcmp(code, "DXT5", 4) == 0;
    // DXT1 blocks take 8 bytes, the others 16, and levels follow each other without a gap. The
    // result is RGBA8888 whatever the device supports; the s3tc answer is not consulted here.
    return decodeLevelsToRGBA(data + 128, dataLen - 128, int(levels), dxt1 ? 8 : 16, 0,
                              [&](const unsigned char* in, std::size_t len, unsigned char* out, int w, int h) {
                                  if (dxt1 || dxt3 || dxt5)
                                      decodeS3TC(in, len, out, w, h,
                                                 dxt1 ? S3TCKind::DXT1 : (dxt3 ? S3TCKind::DXT3 : S3TCKind::DXT5));
                              });
}

bool Image::initWithATITCData(const unsigned char* data, std::int64_t dataLen)
{
    if (dataLen < 64)
        return false;
    const std::uint32_t internalFormat = readLE32(data + 28);
    const std::uint32_t width = readLE32(data + 36), height = readLE32(data + 40);
    const std::uint32_t levels = std::max<std::uint32_t>(1, readLE32(data + 56));
    const std::uint32_t keyValueLength = readLE32(data + 60);
    // The sum is made in 64 bits, so a length near 2^32 cannot wrap to a small one. The extra 4
    // bytes are level 0's size field, which makes payloadLen below zero or more.
    if (!validDimensions(width, height) || levels > std::uint32_t(MIPMAP_MAX) ||
        std::uint64_t(keyValueLength) + 4 > std::uint64_t(dataLen - 64))
        return false;
    _width = int(width);
    _height = int(height);
    struct ATCFormat {
        std::uint32_t internalFormat;
        int blockBytes;
        PixelFormat format;
        ATCKind kind;
    };
    // blockBytes drives the size of each level, format is used when the blocks are kept, and kind
    // when they are decoded.
    static const ATCFormat formats[] = {
        {0x8C92, 8, PixelFormat::ATC_RGB, ATCKind::RGB},
        {0x8C93, 16, PixelFormat::ATC_EXPLICIT_ALPHA, ATCKind::EXPLICIT_ALPHA},
        {0x87EE, 16, PixelFormat::ATC_INTERPOLATED_ALPHA, ATCKind::INTERPOLATED_ALPHA},
    };
    // Any other internal format has no blocks to decode or upload: its pixels
    // would be made from no data at all, so the file is refused.
    const ATCFormat* found = std::find_if(std::begin(formats), std::end(formats), [internalFormat](const ATCFormat& f) {
        return f.internalFormat == internalFormat;
    });
    if (found == std::end(formats))
        return false;
    const ATCFormat& atc = *found;
    const int blockBytes = atc.blockBytes;
    // Each level is preceded by its 4-byte size; the payload starts at level 0's bytes.
    const unsigned char* payload = data + 64 + keyValueLength + 4;
    const std::int64_t payloadLen = dataLen - 64 - keyValueLength - 4;

    if (!textureSupport().atitc) {
        // The gap of 4 steps over the size field in front of each later level. Those stored sizes
        // are not read; sizes come from the dimensions.
        return decodeLevelsToRGBA(payload, payloadLen, int(levels), blockBytes, 4,
                                  [&](const unsigned char* in, std::size_t len, unsigned char* out, int w, int h) {
                                      decodeATC(in, len, out, w, h, atc.kind);
                                  });
    }

    // Kept compressed: the levels are cut from one copy of the payload.
    if (!chargePixels(payloadLen))
        return false;
    _data = static_cast<unsigned char*>(std::malloc(std::size_t(std::max<std::int64_t>(payloadLen, 1))));
    if (!_data)
        return false;
    std::memcpy(_data, payload, std::size_t(payloadLen));
    _dataLen = payloadLen;
    _renderFormat = atc.format;
    std::int64_t encodedOffset = 0;
    std::uint32_t w = width, h = height;
    for (std::uint32_t i = 0; i < levels; ++i) {
        const std::uint64_t size = blockLevelSize(int(w), int(h), blockBytes);
        // Same order of tests as in decodeLevelsToRGBA: the offset may already be past the end. If
        // level 0 takes 32 bytes, level 1 starts at 36, so a 34-byte payload stops at the first
        // test.
        if (encodedOffset > payloadLen || size > std::uint64_t(payloadLen - encodedOffset)) {
            _numberOfMipmaps = 0;
            return false;
        }
        _mipmaps[i].address = _data + encodedOffset;
        _mipmaps[i].len = int(size);
        encodedOffset += std::int64_t(size) + 4;
        w = std::max<std::uint32_t>(1, w >> 1);
        h = std::max<std::uint32_t>(1, h >> 1);
    }
    // Set only once every level has been found in the payload, so a file cut short reports no
    // levels.
    _numberOfMipmaps = int(levels);
    return true;
}

} // namespace ge
