/*
 * Finds the stretchable area of a nine-patch picture from the alpha of its marker pixels.
 * parseCapInset runs scan along the frame's top row and down one side column, with alphaAt
 * supplying each pixel, and turns the two ranges into a rectangle divided by the content scale
 * factor. The image pointer is borrowed, so it must stay alive until parseCapInset has run.
 */
#include "engine/platform/NinePatchImageParser.h"

#include "engine/foundation/Director.h"
#include "engine/platform/Image.h"

namespace ge {

NinePatchImageParser::NinePatchImageParser(Image* image, const Rect& frame, bool rotated)
    : _image(image), _imageFrame(frame), _isRotated(rotated)
{}

bool NinePatchImageParser::isNinePatchImage(const std::string& filepath)
{
    static const std::string suffix = ".9.png";
    // The strict size test keeps the subtraction below from wrapping and refuses a name that is
    // nothing but the suffix.
    return filepath.size() > suffix.size() &&
           filepath.compare(filepath.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void NinePatchImageParser::setSpriteFrameInfo(Image* image, const Rect& frameRect, bool rotated)
{
    _image = image;
    _imageFrame = frameRect;
    _isRotated = rotated;
}

int NinePatchImageParser::alphaAt(int x, int y) const
{
    const int width = _image->getWidth(), height = _image->getHeight();
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    const std::int64_t offset = (std::int64_t(y) * width + x) * 4 + 3;
    return offset < _image->getDataLen() ? _image->getData()[offset] : 0;
}

// Walks length + 1 pixels (the last one just past the frame); start is the
// last change to non-zero alpha before the first change to zero, which is end.
NinePatchImageParser::Range NinePatchImageParser::scan(int x, int y, int dx, int dy, int length) const
{
    Range range;
    // Starting from the first pixel's own alpha means i = 0 is no change, so a marker that begins
    // there keeps start 0.
    int previous = alphaAt(x, y);
    for (int i = 0; i <= length; ++i, x += dx, y += dy) {
        const int alpha = alphaAt(x, y);
        if (alpha != previous) {
            if (alpha == 0) {
                // With pixels 3 to 6 opaque, start is 3 and end is 7, a length of 4.
                range.end = i;
                return range;
            }
            range.start = i;
        }
        previous = alpha;
    }
    range.end = 0;
    return range;
}

Rect NinePatchImageParser::parseCapInset() const
{
    if (!_image || !_image->getData() || _image->getRenderFormat() != PixelFormat::RGBA8888)
        return Rect();
    const int x = int(_imageFrame.origin.x), y = int(_imageFrame.origin.y);
    const int frameWidth = int(_imageFrame.size.width), frameHeight = int(_imageFrame.size.height);
    const Range h = scan(x, y, 1, 0, _isRotated ? frameHeight : frameWidth);
    // A rotated frame is stored with its sides swapped: 30 x 20 occupies 20 x 30 pixels, so this
    // walks 30 pixels down column x + 19.
    const Range v = scan(_isRotated ? x + frameHeight - 1 : x, y, 0, 1, _isRotated ? frameWidth : frameHeight);

    Rect inset = _isRotated ? Rect(float(v.end), _imageFrame.size.height - float(h.end), float(v.end - v.start),
                                   float(h.end - h.start))
                            : Rect(float(h.start), float(v.start), float(h.end - h.start), float(v.end - v.start));
    const float scale = Director::getInstance()->getContentScaleFactor();
    inset.origin.x /= scale;
    inset.origin.y /= scale;
    inset.size.width /= scale;
    inset.size.height /= scale;
    return inset;
}

} // namespace ge
