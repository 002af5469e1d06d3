#pragma once

#include "engine/foundation/Ref.h"
#include "engine/platform/PixelFormat.h"

#include <cstdint>
#include <string>

namespace ge {

struct tImageTGA;

// The decoded pixels of one image file (PNG, JPEG, TIFF, WebP, TGA, and the
// compressed texture containers PVR, PKM, DDS and KTX), possibly packed as
// gzip or GEZ and possibly scrambled. Files are untrusted: every size is
// checked against the data and against getMaxDecodedSize(); a bad file makes
// the init operation return false, never crash. Filled once, then read-only.
class Image : public Ref {
public:
    enum class Format : std::int32_t {
        JPG,
        PNG,
        TIFF,
        WEBP,
        PVR,
        ETC,
        S3TC,
        ATITC,
        TGA,
        RAW_DATA,
        UNKNOWN
    };

    static constexpr int MIPMAP_MAX = 16;

    // What the GPU takes directly; by default the configuration's answers.
    struct TextureSupport {
        bool npot, pvrtc, etc, s3tc, atitc, bgra8888;
    };

    Image();
    ~Image() override;

    // Every init decodes inside the load in progress on its thread, or one
    // of its own with the same limits: the file read, the pixels and what
    // the decoder's library holds count against it.

    // Resolves the name for the stored path, then reads it through the
    // resource descrambler.
    bool initWithImageFile(const std::string& path);
    // The same for a full path, without resolution (any thread).
    bool initWithImageFileThreadSafe(const std::string& fullpath);
    bool initWithImageData(const unsigned char* data, std::int64_t dataLen);
    // Width x height RGBA8888 pixels copied from data; false when dataLen
    // holds fewer than width x height x 4 bytes. bitsPerComponent is unused.
    bool initWithRawData(const unsigned char* data, std::int64_t dataLen, int width, int height, int bitsPerComponent,
                         bool preMulti = false);

    unsigned char* getData() const { return _data; }
    std::int64_t getDataLen() const { return _dataLen; }
    Format getFileType() const { return _fileType; }
    PixelFormat getRenderFormat() const { return _renderFormat; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    const MipmapInfo* getMipmaps() const { return _mipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }

    // From the pixel-format table; 0 / false for formats outside it.
    int getBitPerPixel() const;
    bool hasAlpha() const;
    bool isCompressed() const;

    // PNG when the lower-cased path contains ".png", JPEG otherwise. RGBA8888
    // and RGB888 images only; true when the whole file was written.
    bool saveToFile(const std::string& filename, bool isToRGB = true) const;

    static void setPNGPremultipliedAlphaEnabled(bool enabled);
    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);

    // Cap on the bytes any one decoded image (all levels) may take: 256 MiB by
    // default, so hostile dimensions cannot exhaust memory.
    static void setMaxDecodedSize(std::int64_t bytes);
    static std::int64_t getMaxDecodedSize();

    // Counts `length` more decoded bytes of one image against the load in
    // progress on this thread (a reader outside one, one of its own), once: they become the
    // texture that stays. The file's own read raised the load's limit (a
    // picture of real content brings its room), so the encoded length no
    // longer counts. `counted` carries the image's decoded bytes so far.
    // False when the load refuses.
    static bool chargeDecoded(std::int64_t length, std::int64_t encodedLength, std::uint64_t& counted,
                              const std::string& file);

    // Replaces the configuration's answers (tests, tools); null restores them.
    static void setTextureSupportOverride(const TextureSupport* support);

protected:
    // The readers of each container, reached through initWithImageData,
    // which holds the load they take from.
    bool initWithPngData(const unsigned char* data, std::int64_t dataLen);
    bool initWithJpgData(const unsigned char* data, std::int64_t dataLen);
    bool initWithTiffData(const unsigned char* data, std::int64_t dataLen);
    bool initWithWebpData(const unsigned char* data, std::int64_t dataLen);
    bool initWithTGAData(tImageTGA* tgaData);
    bool initWithPVRData(const unsigned char* data, std::int64_t dataLen);
    bool initWithPVRv2Data(const unsigned char* data, std::int64_t dataLen);
    bool initWithPVRv3Data(const unsigned char* data, std::int64_t dataLen);
    bool initWithETCData(const unsigned char* data, std::int64_t dataLen);
    bool initWithS3TCData(const unsigned char* data, std::int64_t dataLen);
    bool initWithATITCData(const unsigned char* data, std::int64_t dataLen);

    bool saveImageToPNG(const std::string& filePath, bool isToRGB) const;
    bool saveImageToJPG(const std::string& filePath) const;

private:
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool decodeFileBytes(unsigned char* bytes, std::int64_t length);
    // Allocates the pixel buffer of a single-level image, before the
    // decoder's library allocates anything of its own; false when the size
    // is not positive, exceeds the cap, the image has more pixels than the
    // load's limits allow, its bytes or the library's pass the load's byte
    // limit, or the allocation fails.
    bool allocateData(std::int64_t length, std::uint64_t libraryBytes = 0);
    // An image of more pixels than the limits allow is refused (before its
    // decoder's library allocates or complains), with a line naming it.
    bool admitPixels();
    // chargeDecoded for a buffer of this image, before it is allocated,
    // once its size is known, after admitPixels. `libraryBytes` is what the
    // decoder's library holds while it decodes: charged too, and given back
    // when the decode ends.
    bool chargePixels(std::int64_t length, std::uint64_t libraryBytes = 0);
    void premultiplyAlpha();
    static TextureSupport textureSupport();
    // Level cutting shared by both PVR versions: takes over the payload copy
    // (kept as data, or released once every level is decoded).
    bool cutPVRLevels(unsigned char* payload, std::int64_t limit, int levelCount, int pvrKind, int bitsPerPixel);
    // DDS and KTX levels decoded into one RGBA8888 buffer; decodeLevel is
    // called as (encoded, encoded length, out, width, height).
    template <typename DecodeLevel>
    bool decodeLevelsToRGBA(const unsigned char* payload, std::int64_t payloadLen, int levelCount, int blockBytes,
                            std::int64_t levelGap, DecodeLevel decodeLevel);
    void releaseLevels();
    // Frees the pixels (or levels) an earlier init decoded.
    void releasePixels();

    unsigned char* _data = nullptr;
    std::int64_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    bool _unpack = false;
    Format _fileType = Format::UNKNOWN;
    PixelFormat _renderFormat = PixelFormat::NONE;
    MipmapInfo _mipmaps[MIPMAP_MAX];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = false;
    std::string _filePath;
    // The decoded bytes counted so far; see chargeDecoded.
    std::uint64_t _chargedLength = 0;
    // What the decoder's library holds, counted while it decodes.
    std::uint64_t _libraryCharged = 0;
    // Whether a limit refused the last decode (and named the file).
    bool _cut = false;
};

} // namespace ge
