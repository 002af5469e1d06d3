/*
 * Creates, fills and draws 2D OpenGL ES textures from raw pixels, mipmap chains, images and
 * rendered text. The initialisers end in initWithMipmaps, which checks sizes, replaces the GL
 * texture and then records its size and format; images and text may first pass through
 * convertDataToFormat. Later calls work on that state: updateWithData checks its rectangle against
 * the recorded size, and the filter setters use the recorded mipmap flag. One format table drives
 * uploads, size checks and updates, and one default pixel format is shared by all textures.
 * Methods that reach GL need a current context.
 */
#include "engine/renderer/Texture2D.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/platform/Device.h"
#include "engine/platform/FontDefinition.h"
#include "engine/platform/Image.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace ge {

namespace {

// Shared by all textures and read at the moment of initialisation, so a change affects later loads
// and leaves existing textures as they are. AUTO means no conversion.
PixelFormat s_defaultAlphaPixelFormat = PixelFormat::AUTO;
// Fills the format and type columns of compressed rows; glCompressedTexImage2D takes neither, so
// the upload does not read them.
constexpr GLenum kNone = 0xFFFFFFFFu;

// Indexed by the enum value minus 2, so the order must follow PixelFormat: value 2 gives the first
// name and value 20 the last.
const char* const kFormatNames[] = {
    "RGBA8888",
    "RGB888",
    "RGB565",
    "A8",
    "I8",
    "AI88",
    "RGBA4444",
    "RGB5A1",
    "PVRTC4",
    "PVRTC4A",
    "PVRTC2",
    "PVRTC2A",
    "ETC",
    "S3TC_DXT1",
    "S3TC_DXT3",
    "S3TC_DXT5",
    "ATC_RGB",
    "ATC_EXPLICIT_ALPHA",
    "ATC_INTERPOLATED_ALPHA",
};

// One pixel read from a source format.
struct Pixel {
    // Channels run from 0 to 255. l is the grey value, worked out on reading so that writePixel
    // needs no knowledge of how the source stored it.
    unsigned r, g, b, a, l;
};

// The weights add up to 1000 and the 500 rounds to nearest, so grey input keeps its value: white
// gives 255500 / 1000 = 255, and pure red gives 76745 / 1000 = 76.
unsigned luminance(unsigned r, unsigned g, unsigned b)
{
    return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

// Widens a source pixel to full channels. Sources without alpha become opaque, and grey ones
// repeat their value in r, g and b. The default branch reads four bytes, so it must only be
// reached for RGBA8888; convertDataToFormat admits no other format there.
Pixel readPixel(PixelFormat format, const unsigned char* p)
{
    switch (format) {
    case PixelFormat::I8: return {p[0], p[0], p[0], 255, p[0]};
    case PixelFormat::AI88: return {p[0], p[0], p[0], p[1], p[0]};
    case PixelFormat::RGB888: return {p[0], p[1], p[2], 255, luminance(p[0], p[1], p[2])};
    default: return {p[0], p[1], p[2], p[3], luminance(p[0], p[1], p[2])};
    }
}

// Stores the word in the machine's own byte order, which is how GL reads its packed 16-bit types.
// The memcpy allows an output address of any alignment.
void writeWord(unsigned char* out, unsigned value)
{
    const std::uint16_t word = static_cast<std::uint16_t>(value);
    std::memcpy(out, &word, 2);
}

// Returns 0 for formats that are not handled pixel by pixel. convertDataToFormat divides by the
// source size, so a newly admitted source format needs its size here first.
int bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::A8:
    case PixelFormat::I8: return 1;
    case PixelFormat::AI88:
    case PixelFormat::RGB565:
    case PixelFormat::RGBA4444:
    case PixelFormat::RGB5A1: return 2;
    case PixelFormat::RGB888: return 3;
    case PixelFormat::RGBA8888: return 4;
    default: return 0;
    }
}

// Which targets each convertible source has.
bool convertible(PixelFormat from, PixelFormat to)
{
    // The caller has already limited the source to I8, AI88, RGB888 or RGBA8888, so only the
    // target decides, apart from the exclusions below. I8 to A8 is refused, which leaves such data
    // as I8.
    switch (to) {
    case PixelFormat::RGBA8888:
    case PixelFormat::RGB888:
    case PixelFormat::RGB565:
    case PixelFormat::RGBA4444:
    case PixelFormat::RGB5A1: return true;
    case PixelFormat::AI88: return from != PixelFormat::AI88;
    case PixelFormat::A8: return from != PixelFormat::I8;
    case PixelFormat::I8: return from != PixelFormat::I8;
    default: return false;
    }
}

// Narrowing drops low bits without rounding. For r, g, b, a of 255, 128, 0, 64, RGB565 gives
// 0xFC00 and RGBA4444 gives 0xF804. RGB5A1 keeps only the top alpha bit, so 127 becomes
// transparent and 128 opaque.
void writePixel(PixelFormat from, PixelFormat to, const Pixel& px, unsigned char* out)
{
    switch (to) {
    case PixelFormat::RGBA8888: out[0] = px.r, out[1] = px.g, out[2] = px.b, out[3] = px.a; break;
    case PixelFormat::RGB888: out[0] = px.r, out[1] = px.g, out[2] = px.b; break;
    case PixelFormat::RGB565: writeWord(out, (px.r >> 3) << 11 | (px.g >> 2) << 5 | (px.b >> 3)); break;
    case PixelFormat::RGBA4444:
        writeWord(out, (px.r >> 4) << 12 | (px.g >> 4) << 8 | (px.b >> 4) << 4 | (px.a >> 4));
        break;
    case PixelFormat::RGB5A1:
        writeWord(out, (px.r >> 3) << 11 | (px.g >> 3) << 6 | (px.b >> 3) << 1 | (px.a >> 7));
        break;
    case PixelFormat::A8:
        // An opaque RGB source has no alpha: its luminance serves.
        out[0] = from == PixelFormat::RGB888 ? px.l : px.a;
        break;
    case PixelFormat::I8: out[0] = px.l; break;
    case PixelFormat::AI88: out[0] = px.l, out[1] = px.a; break;
    default: break;
    }
}

} // namespace

// Built on the first call and constant afterwards. A format without a row here is refused by
// initWithMipmaps and updateWithData, and counts as 0 bits per pixel, even if kFormatNames has a
// name for it.
const Texture2D::PixelFormatInfoMap& Texture2D::pixelFormatTable()
{
    static const PixelFormatInfoMap table = {
        {PixelFormat::BGRA8888, {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 32, false, true}},
        {PixelFormat::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
        {PixelFormat::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
        {PixelFormat::RGB5A1, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
        {PixelFormat::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
        {PixelFormat::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
        {PixelFormat::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
        {PixelFormat::I8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
        {PixelFormat::AI88, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
        {PixelFormat::PVRTC4, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kNone, kNone, 4, true, false}},
        {PixelFormat::PVRTC4A, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kNone, kNone, 4, true, true}},
        {PixelFormat::PVRTC2, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, kNone, kNone, 2, true, false}},
        {PixelFormat::PVRTC2A, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kNone, kNone, 2, true, true}},
    };
    return table;
}

Texture2D::Texture2D() = default;

// Drops the references held on the companion texture and the program. The GL name is deleted only
// if there is one, since releaseGLTexture may have given it up already.
Texture2D::~Texture2D()
{
    if (_alphaTexture)
        _alphaTexture->release();
    if (_shaderProgram)
        _shaderProgram->release();
    if (_name)
        GL::deleteTexture(_name);
}

std::string Texture2D::getDescription() const
{
    char text[160];
    std::snprintf(text, sizeof text, "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>",
                  _name, static_cast<long>(_pixelsWide), static_cast<long>(_pixelsHigh), _maxS, _maxT);
    return text;
}

// For example, 5 x 3 pixels of 24 bits need 15 * 3 = 45 bytes. A non-positive argument gives 0, so
// callers that must refuse empty sizes check for them separately.
std::int64_t Texture2D::bytesForLevel(int width, int height, int bitsPerPixel)
{
    // Rows are tight: the unpack alignment chosen below divides the row length.
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return 0;
    // Any int width and depth fit a row; a size past the int64 range stops
    // at its end, which no buffer holds.
    const std::int64_t row = static_cast<std::int64_t>(width) * bitsPerPixel / 8;
    // Dividing the limit by the height tests for overflow without causing one; the height is known
    // to be positive here.
    if (row > std::numeric_limits<std::int64_t>::max() / height)
        return std::numeric_limits<std::int64_t>::max();
    return row * height;
}

// Picks the largest alignment GL allows that divides the row length, so GL expects no padding
// between rows. Three RGB888 pixels make 9 bytes and give 1; five RGB565 pixels make 10 bytes and
// give 2. The unsigned product may wrap, but the bits that decide the answer survive that.
int Texture2D::unpackAlignmentFor(int width, int bitsPerPixel)
{
    const unsigned bytesPerRow = static_cast<unsigned>(width) * static_cast<unsigned>(bitsPerPixel) / 8;
    if (bytesPerRow % 8 == 0)
        return 8;
    if (bytesPerRow % 4 == 0)
        return 4;
    if (bytesPerRow % 2 == 0)
        return 2;
    return 1;
}

// Arguments and level sizes are checked before the old texture is deleted, so a refusal at that
// stage leaves the current texture usable. The recorded size and format change only after all
// levels have been accepted.
bool Texture2D::initWithMipmaps(const MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                                int pixelsHigh)
{
    if (mipmapsNum < 1 || !mipmaps)
        return false;
    const auto& table = pixelFormatTable();
    auto it = table.find(pixelFormat);
    if (it == table.end())
        return false;
    const PixelFormatInfo& info = it->second;
    // GL reads a whole uncompressed level from the address; compressed levels carry their length to GL.
    if (!info.compressed) {
        int width = pixelsWide;
        int height = pixelsHigh;
        for (int i = 0; i < mipmapsNum; ++i) {
            const std::int64_t needed = bytesForLevel(width, height, info.bpp);
            // A null address passes on purpose: glTexImage2D then allocates the level without
            // filling it, and updateWithData can supply the pixels later.
            if (mipmaps[i].address && mipmaps[i].len < needed) {
                log("Texture2D: level %d (%d x %d) holds %d bytes of the %lld it needs; not uploaded", i, width, height,
                    mipmaps[i].len, static_cast<long long>(needed));
                return false;
            }
            // Each level halves the one before, rounding down but not below 1: 5 x 3, then 2 x 1,
            // then 1 x 1. The upload loop must step the same way, or the sizes checked here would
            // not be those GL reads.
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
    }
    const Configuration* config = Configuration::getInstance();
    if (info.compressed && !config->supportsPVRTC() && !config->supportsETC() && !config->supportsS3TC() &&
        !config->supportsATITC())
        return false;

    // One setting serves the whole chain, and a row length that suits level 0 may not suit the
    // next: six RGB888 pixels make 18 bytes, but three make 9. With several levels the alignment
    // is therefore 1.
    glPixelStorei(GL_UNPACK_ALIGNMENT,
                  (mipmapsNum == 1 && !info.compressed) ? unpackAlignmentFor(pixelsWide, info.bpp) : 1);

    // glGenTextures overwrites _name, so the old texture has to be deleted first or its name would
    // be lost.
    if (_name)
        GL::deleteTexture(_name);
    glGenTextures(1, &_name);
    GL::bindTexture2D(_name);

    // A mipmap filter on a texture with a single level makes it incomplete, and GL would sample it
    // as black.
    if (mipmapsNum == 1)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
    else
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        _antialiasEnabled ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
    // OpenGL ES 2.0 can sample sizes that are not powers of two only with clamped edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Takes out an error recorded up to this point, so that the check after the first upload is
    // not misled by it. It is logged but does not stop the upload.
    GLenum error = glGetError();
    if (error)
        log("OpenGL error 0x%04X in %s %s %d", error, __FILE__, "initWithMipmaps", __LINE__);

    int width = pixelsWide;
    int height = pixelsHigh;
    for (int i = 0; i < mipmapsNum; ++i) {
        if (info.compressed)
            glCompressedTexImage2D(GL_TEXTURE_2D, i, info.internalFormat, width, height, 0, mipmaps[i].len,
                                   mipmaps[i].address);
        else
            glTexImage2D(GL_TEXTURE_2D, i, info.internalFormat, width, height, 0, info.format, info.type,
                         mipmaps[i].address);
        error = glGetError();
        if (error) {
            log("Texture2D: level %d (%d x %d, %s) was refused: GL error 0x%04X", i, width, height,
                kFormatNames[static_cast<int>(pixelFormat) - 2 >= 0 ? static_cast<int>(pixelFormat) - 2 : 0], error);
            return false;
        }
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }

    _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _pixelFormat = pixelFormat;
    _maxS = _maxT = 1.0f;
    // Raw data says nothing about premultiplication, so the flag is cleared. Callers that know
    // better, such as initWithImage and initWithString, must set it after this method returns.
    _hasPremultipliedAlpha = false;
    _hasMipmaps = mipmapsNum > 1;
    if (GLProgramCache* cache = GLProgramCache::getInstance())
        setGLProgram(cache->getGLProgram("ShaderPositionTexture"));
    return true;
}

// Treats the buffer as a chain of one level. The unnamed Size is ignored; the content size comes
// from the pixel size.
bool Texture2D::initWithData(const void* data, std::int64_t dataLen, PixelFormat pixelFormat, int pixelsWide,
                             int pixelsHigh, const Size&)
{
    MipmapInfo level;
    level.address = static_cast<unsigned char*>(const_cast<void*>(data));
    // The level length is an int, so a longer buffer is capped instead of wrapping to a negative
    // number. A negative length becomes 0 and fails the size check unless the address is null.
    level.len = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(dataLen, 0), INT32_MAX));
    return initWithMipmaps(&level, 1, pixelFormat, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithImage(Image* image)
{
    return initWithImage(image, s_defaultAlphaPixelFormat);
}

// Only plain images with one level are converted to the wanted format. Mipmapped and compressed
// ones are uploaded in the format they already have, whatever was asked for.
bool Texture2D::initWithImage(Image* image, PixelFormat format)
{
    if (!image)
        return false;
    _filePath = image->getFilePath();
    const int maxSize = Configuration::getInstance()->getMaxTextureSize();
    // A limit of zero or less switches this check off.
    if (maxSize > 0 && (image->getWidth() > maxSize || image->getHeight() > maxSize)) {
        log("Texture2D: image \"%s\" (%d x %d) exceeds the maximum texture size %d", _filePath.c_str(),
            image->getWidth(), image->getHeight(), maxSize);
        return false;
    }
    const PixelFormat renderFormat = image->getRenderFormat();
    const PixelFormat wanted = (format == PixelFormat::NONE || format == PixelFormat::AUTO) ? renderFormat : format;
    bool uploaded;
    if (image->getNumberOfMipmaps() > 1) {
        uploaded = initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), renderFormat, image->getWidth(),
                                   image->getHeight());
    } else if (image->isCompressed()) {
        uploaded = initWithData(image->getData(), image->getDataLen(), renderFormat, image->getWidth(),
                                image->getHeight(), Size());
    } else {
        unsigned char* converted = nullptr;
        std::int64_t convertedLen = 0;
        const PixelFormat out =
            convertDataToFormat(image->getData(), image->getDataLen(), renderFormat, wanted, &converted, &convertedLen);
        uploaded = initWithData(converted, convertedLen, out, image->getWidth(), image->getHeight(), Size());
        // convertDataToFormat hands back the input pointer when it converts nothing. That memory
        // belongs to the image, so only a different pointer is freed.
        if (converted != image->getData())
            delete[] converted;
    }
    // Has to follow the upload, because initWithMipmaps clears the flag.
    _hasPremultipliedAlpha = image->hasPremultipliedAlpha();
    return uploaded;
}

// The high digit holds the vertical place and the low digit the horizontal one, with 3 for centre.
// Vertical 1 and horizontal 2 give 0x33 - 1 = 0x32. A horizontal value other than 0 or 2 counts as
// centred, while an unknown vertical value gives -1, which initWithString refuses.
int Texture2D::alignmentCodeFor(int horizontal, int vertical)
{
    int code;
    switch (vertical) {
    case 0: code = 0x13; break; // top
    case 1: code = 0x33; break; // centre
    case 2: code = 0x23; break; // bottom
    default: return -1;
    }
    if (horizontal == 0)
        code -= 2; // left
    else if (horizontal == 2)
        code -= 1; // right
    return code;
}

bool Texture2D::initWithString(const char* text, const FontDefinition& textDefinition)
{
    if (!text || !*text)
        return false;
    const int align = alignmentCodeFor(textDefinition._alignment, textDefinition._vertAlignment);
    if (align < 0)
        return false;
    // The scaling below works on a copy, so the caller's definition keeps its unscaled sizes and
    // can be used again.
    FontDefinition definition = textDefinition;
    const float scale = Director::hasInstance() ? Director::getInstance()->getContentScaleFactor() : 1.0f;
    definition._fontSize = wholeNumber(static_cast<float>(definition._fontSize) * scale, 0);
    definition._dimensions.width *= scale;
    definition._dimensions.height *= scale;
    definition._stroke._strokeSize *= scale;
    definition._shadow._shadowEnabled = false;

    int width = 0, height = 0;
    bool premultiplied = false;
    Data bitmap = Device::getTextureDataForText(text, definition, static_cast<Device::TextAlign>(align), width, height,
                                                premultiplied);
    if (bitmap.isNull())
        return false;
    PixelFormat format = PixelFormat::RGBA8888;
    unsigned char* pixels = bitmap.getBytes();
    // The product is computed in 64 bits, as width * height * 4 could overflow an int. A bitmap
    // smaller than its stated dimensions is refused before anything reads it.
    std::int64_t length = static_cast<std::int64_t>(width) * height * 4;
    if (length > bitmap.getSize())
        return false;
    const PixelFormat wanted = s_defaultAlphaPixelFormat;
    if (wanted != PixelFormat::AUTO && wanted != PixelFormat::RGBA8888)
        format = convertDataToFormat(bitmap.getBytes(), length, PixelFormat::RGBA8888, wanted, &pixels, &length);
    const bool ok = initWithData(pixels, length, format, width, height, Size());
    // Unconverted pixels still point into bitmap, which frees them itself; only a converted buffer
    // is freed here.
    if (pixels != bitmap.getBytes())
        delete[] pixels;
    _hasPremultipliedAlpha = premultiplied;
    return ok;
}

// On success *outData is a new array that the caller must delete[]. When nothing is converted, be
// it an equal format, AUTO, an unsupported pair or failed allocation, it is the input pointer and
// the source format is returned. Callers must therefore use the returned format and compare
// pointers before freeing.
PixelFormat Texture2D::convertDataToFormat(const unsigned char* data, std::int64_t dataLen, PixelFormat originFormat,
                                           PixelFormat format, unsigned char** outData, std::int64_t* outDataLen)
{
    const bool sourceConvertible = originFormat == PixelFormat::I8 || originFormat == PixelFormat::AI88 ||
                                   originFormat == PixelFormat::RGB888 || originFormat == PixelFormat::RGBA8888;
    if (format == originFormat || format == PixelFormat::AUTO || !sourceConvertible ||
        !convertible(originFormat, format)) {
        *outData = const_cast<unsigned char*>(data);
        *outDataLen = dataLen;
        return originFormat;
    }
    const int inSize = bytesPerPixel(originFormat);
    const int outSize = bytesPerPixel(format);
    // Whole pixels only: 10 bytes of RGB888 give 3 pixels and the last byte is dropped, so an
    // RGB565 result has 6 bytes.
    const std::int64_t pixels = dataLen / inSize;
    *outDataLen = pixels * outSize;
    *outData = new (std::nothrow) unsigned char[static_cast<std::size_t>(*outDataLen)];
    if (!*outData) {
        *outData = const_cast<unsigned char*>(data);
        *outDataLen = dataLen;
        return originFormat;
    }
    for (std::int64_t i = 0; i < pixels; ++i)
        writePixel(originFormat, format, readPixel(originFormat, data + i * inSize), *outData + i * outSize);
    return format;
}

// Derives the length from the rectangle, so the size check in the other overload cannot catch a
// short buffer. The caller must make sure that data covers width x height pixels in the texture's
// format.
bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height)
{
    auto it = pixelFormatTable().find(_pixelFormat);
    const int bpp = it == pixelFormatTable().end() ? 0 : static_cast<int>(it->second.bpp);
    return updateWithData(data, bytesForLevel(width, height, bpp), offsetX, offsetY, width, height);
}

// Replaces part of level 0 only; smaller mipmap levels keep their old content until generateMipmap
// is called. Compressed textures are refused, since the table has no format and type for them.
bool Texture2D::updateWithData(const void* data, std::int64_t dataLen, int offsetX, int offsetY, int width, int height)
{
    if (!_name)
        return false;
    auto it = pixelFormatTable().find(_pixelFormat);
    if (it == pixelFormatTable().end() || it->second.compressed)
        return false;
    const std::int64_t needed = bytesForLevel(width, height, it->second.bpp);
    // Subtracting the size from the texture's extent avoids the overflow that offset + size could
    // cause. A 16 pixel wide update of a 64 pixel wide texture may start at 48 at most. The size
    // is tested as positive first, which keeps the subtraction in range.
    if (!data || dataLen < needed || width <= 0 || height <= 0 || offsetX < 0 || offsetY < 0 ||
        offsetX > _pixelsWide - width || offsetY > _pixelsHigh - height) {
        log("Texture2D: a %d x %d update at (%d, %d) of %lld bytes does not fit the texture or its data; not "
            "uploaded",
            width, height, offsetX, offsetY, static_cast<long long>(dataLen));
        return false;
    }
    GL::bindTexture2DN(0, _name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentFor(width, it->second.bpp));
    glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, it->second.format, it->second.type, data);
    return true;
}

// Takes over the name, which this object will delete later. Passing the name already held must not
// delete it, hence the comparison. Size and format stay as recorded, so the adopted texture has to
// match them for updateWithData to work.
void Texture2D::adoptGLName(std::uint32_t name)
{
    if (_name && _name != name)
        GL::deleteTexture(_name);
    _name = name;
}

void Texture2D::releaseGLTexture()
{
    if (_name)
        GL::deleteTexture(_name);
    // Zero marks the texture as gone: the destructor then deletes nothing, and updateWithData and
    // setFilters return early.
    _name = 0;
}

void Texture2D::generateMipmap()
{
    GL::bindTexture2D(_name);
    glGenerateMipmap(GL_TEXTURE_2D);
    // From now on the alias setters choose mipmap filters. The minifying filter in force is not
    // changed here, so the new levels are used only once a mipmap filter is set.
    _hasMipmaps = true;
}

// Sets the GL state directly and leaves _antialiasEnabled alone, so a later setAliasTexParameters
// or setAntiAliasTexParameters still goes by the old flag.
void Texture2D::setTexParameters(const TexParams& params)
{
    GL::bindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, params.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, params.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, params.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, params.wrapT);
}

void Texture2D::setFilters(std::uint32_t minFilter, std::uint32_t magFilter)
{
    if (!_name)
        return;
    GL::bindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

void Texture2D::setAliasTexParameters()
{
    if (!_antialiasEnabled)
        return;
    // The flag is kept even when setFilters finds no GL texture, because initWithMipmaps reads it
    // when it creates one.
    _antialiasEnabled = false;
    setFilters(_hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST, GL_NEAREST);
}

void Texture2D::setAntiAliasTexParameters()
{
    if (_antialiasEnabled)
        return;
    _antialiasEnabled = true;
    setFilters(_hasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR, GL_LINEAR);
}

// Converts pixels to content units: 200 pixels at a scale factor of 2 give 100. Without a director
// the pixel size is returned unchanged.
Size Texture2D::getContentSize() const
{
    const float scale = Director::hasInstance() ? Director::getInstance()->getContentScaleFactor() : 1.0f;
    return Size(_contentSize.width / scale, _contentSize.height / scale);
}

void Texture2D::setGLProgram(GLProgram* program)
{
    assignRetained(_shaderProgram, program);
}

// Null is ignored, so this cannot be used to detach a companion.
void Texture2D::setAlphaTexture(Texture2D* alphaTexture)
{
    if (!alphaTexture)
        return;
    // Only one level is ever drawn (unit 1). Refusing a texture that serves as
    // an alpha companion or has one of its own keeps every link one level
    // deep: no texture can hold itself, and no chain of them is freed by a
    // recursion as deep as a script cares to make it.
    if (alphaTexture == this || _servesAsAlpha || alphaTexture->_alphaTexture) {
        log("Texture2D: an alpha texture is one plain texture; one that has or is an alpha texture is refused");
        return;
    }
    assignRetained(_alphaTexture, alphaTexture);
    // Marks the companion so that it cannot be given an alpha texture of its own later. The mark
    // stays when this texture moves on to another companion.
    alphaTexture->_servesAsAlpha = true;
    _hasPremultipliedAlpha = true;
}

// A null frame sets the inset for the whole texture, which also answers for frames without an
// entry. Frames serve only as address keys, so an entry should be removed before its frame goes
// away, or a new frame at the same address would inherit it.
void Texture2D::addSpriteFrameCapInset(const void* spriteFrame, const Rect& capInsets)
{
    if (!_ninePatchInfo)
        _ninePatchInfo.reset(new NinePatchInfo());
    if (!spriteFrame)
        _ninePatchInfo->capInsetSize = capInsets;
    else
        _ninePatchInfo->capInsetMap[spriteFrame] = capInsets;
}

Rect Texture2D::getSpriteFrameCapInset(const void* spriteFrame) const
{
    if (!_ninePatchInfo)
        return Rect();
    if (spriteFrame) {
        auto it = _ninePatchInfo->capInsetMap.find(spriteFrame);
        if (it != _ninePatchInfo->capInsetMap.end())
            return it->second;
    }
    return _ninePatchInfo->capInsetSize;
}

void Texture2D::removeSpriteFrameCapInset(const void* spriteFrame)
{
    if (_ninePatchInfo)
        _ninePatchInfo->capInsetMap.erase(spriteFrame);
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format)
{
    s_defaultAlphaPixelFormat = format;
}

PixelFormat Texture2D::getDefaultAlphaPixelFormat()
{
    return s_defaultAlphaPixelFormat;
}

// Gives null for a format outside the named range, so callers must test the result before printing
// it.
const char* Texture2D::getStringForFormat() const
{
    const int value = static_cast<int>(_pixelFormat);
    return value >= 2 && value <= 20 ? kFormatNames[value - 2] : nullptr;
}

unsigned Texture2D::getBitsPerPixelForFormat(PixelFormat format)
{
    auto it = pixelFormatTable().find(format);
    return it == pixelFormatTable().end() ? 0 : static_cast<unsigned>(it->second.bpp);
}

// Both arrays hold four x, y pairs in strip order. GL reads them during glDrawArrays, so they need
// to live only until this call returns.
void Texture2D::drawQuad(const float* vertices, const float* coordinates)
{
    if (!_shaderProgram)
        return;
    GL::enableVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION | 1u << GLProgram::VERTEX_ATTRIB_TEX_COORD);
    _shaderProgram->use();
    _shaderProgram->setUniformsForBuiltins();
    GL::bindTexture2D(_name);
    // With a buffer bound, GL would take the pointers below as offsets into it; unbinding makes it
    // read the caller's arrays.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void Texture2D::drawAtPoint(const Vec2& point)
{
    // Corners run bottom left, bottom right, top left, top right, as in the vertices. The first
    // row of pixel data sits at t = 0 and is the top of the picture, so the bottom corners take
    // _maxT.
    const float coordinates[] = {0.0f, _maxT, _maxS, _maxT, 0.0f, 0.0f, _maxS, 0.0f};
    // Uses the pixel size and not getContentSize, so the content scale factor does not alter the
    // drawn size.
    const float w = _pixelsWide * _maxS, h = _pixelsHigh * _maxT;
    const float vertices[] = {point.x, point.y, point.x + w, point.y, point.x, point.y + h, point.x + w, point.y + h};
    drawQuad(vertices, coordinates);
}

// Stretches the texture to the rectangle, whatever its proportions, with the same corner order as
// drawAtPoint.
void Texture2D::drawInRect(const Rect& rect)
{
    const float coordinates[] = {0.0f, _maxT, _maxS, _maxT, 0.0f, 0.0f, _maxS, 0.0f};
    const float x0 = rect.origin.x, y0 = rect.origin.y;
    const float x1 = x0 + rect.size.width, y1 = y0 + rect.size.height;
    const float vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    drawQuad(vertices, coordinates);
}

} // namespace ge
