#pragma once
// One GL 2D texture and what the engine knows of it: format, size, filtering,
// premultiplied alpha, an optional alpha companion texture and nine-patch
// cap insets. Converts pixel data between uncompressed formats on the CPU.
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Ref.h"
#include "engine/platform/PixelFormat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace ge {

class GLProgram;
class Image;
struct FontDefinition;

class Texture2D : public Ref {
public:
    using PixelFormat = ge::PixelFormat;

    struct PixelFormatInfo {
        std::uint32_t internalFormat;
        std::uint32_t format;
        std::uint32_t type;
        int bpp;
        bool compressed;
        bool alpha;
    };
    using PixelFormatInfoMap = std::map<PixelFormat, const PixelFormatInfo>;

    struct TexParams {
        std::uint32_t minFilter;
        std::uint32_t magFilter;
        std::uint32_t wrapS;
        std::uint32_t wrapT;
    };

    Texture2D();
    ~Texture2D() override;
    virtual std::string getDescription() const;

    // False (nothing stored) when the format is not uploadable, an
    // uncompressed level holds fewer bytes than its size needs (a null level
    // leaves the pixels undefined), or GL refuses a level.
    bool initWithMipmaps(const MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                         int pixelsHigh);
    bool initWithData(const void* data, std::int64_t dataLen, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    bool initWithImage(Image* image);
    // Answers whether the upload succeeded.
    bool initWithImage(Image* image, PixelFormat format);
    // Text drawn by the platform; false for empty text, an unknown vertical
    // alignment or a text that cannot be drawn.
    bool initWithString(const char* text, const FontDefinition& textDefinition);
    // The platform alignment code of a definition's alignments, or -1.
    static int alignmentCodeFor(int horizontal, int vertical);
    // False, with nothing sent to GL, for a rectangle outside the texture or
    // data shorter than the rectangle; the first form takes the data's length
    // to be what the rectangle needs.
    bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);
    bool updateWithData(const void* data, std::int64_t dataLen, int offsetX, int offsetY, int width, int height);
    void releaseGLTexture();

    void generateMipmap();
    void setTexParameters(const TexParams& params);
    void setAliasTexParameters();
    void setAntiAliasTexParameters();

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    std::uint32_t getName() const { return _name; }
    const Size& getContentSizeInPixels() const { return _contentSize; }
    Size getContentSize() const;
    float getMaxS() const { return _maxS; }
    void setMaxS(float maxS) { _maxS = maxS; }
    float getMaxT() const { return _maxT; }
    void setMaxT(float maxT) { _maxT = maxT; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasMipmaps() const { return _hasMipmaps; }
    GLProgram* getGLProgram() const { return _shaderProgram; }
    void setGLProgram(GLProgram* program);
    const std::string& getPath() const { return _filePath; }

    void setAlphaTexture(Texture2D* alphaTexture);
    std::uint32_t getAlphaTextureName() const { return _alphaTexture ? _alphaTexture->_name : 0; }

    // Nine-patch cap insets; a null frame stands for the whole texture.
    void addSpriteFrameCapInset(const void* spriteFrame, const Rect& capInsets);
    bool isContain9PatchInfo() const { return _ninePatchInfo != nullptr; }
    Rect getSpriteFrameCapInset(const void* spriteFrame) const;
    void removeSpriteFrameCapInset(const void* spriteFrame);

    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();
    const char* getStringForFormat() const;
    static unsigned getBitsPerPixelForFormat(PixelFormat format);
    unsigned getBitsPerPixelForFormat() const { return getBitsPerPixelForFormat(_pixelFormat); }
    static const PixelFormatInfoMap& pixelFormatTable();
    // Converts; *outData is the input itself when no conversion applies (then
    // the source format is answered), else a new[] buffer the caller deletes.
    static PixelFormat convertDataToFormat(const unsigned char* data, std::int64_t dataLen, PixelFormat originFormat,
                                           PixelFormat format, unsigned char** outData, std::int64_t* outDataLen);
    // The unpack alignment of one uncompressed level of that width.
    static int unpackAlignmentFor(int width, int bitsPerPixel);
    // The bytes GL reads for one uncompressed level (or rectangle) of that size.
    static std::int64_t bytesForLevel(int width, int height, int bitsPerPixel);

    void drawAtPoint(const Vec2& point);
    void drawInRect(const Rect& rect);

protected:
    // Takes a GL texture made elsewhere (cube maps), deleting the one held before.
    void adoptGLName(std::uint32_t name);

private:
    struct NinePatchInfo {
        Rect capInsetSize;
        std::unordered_map<const void*, Rect> capInsetMap;
    };
    void setFilters(std::uint32_t minFilter, std::uint32_t magFilter);
    void drawQuad(const float* vertices, const float* coordinates);

    PixelFormat _pixelFormat = PixelFormat::AUTO;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    std::uint32_t _name = 0;
    float _maxS = 0.0f;
    float _maxT = 0.0f;
    Size _contentSize;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    GLProgram* _shaderProgram = nullptr;
    bool _antialiasEnabled = true;
    std::unique_ptr<NinePatchInfo> _ninePatchInfo;
    std::string _filePath;
    Texture2D* _alphaTexture = nullptr;
    bool _servesAsAlpha = false;
};

} // namespace ge
