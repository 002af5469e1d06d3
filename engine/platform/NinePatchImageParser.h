#pragma once

#include "engine/foundation/Geometry.h"

#include <string>

namespace ge {

class Image;

// Reads the stretch markers of a nine-patch picture (".9.png"): opaque pixels
// along the top row give the horizontal stretch range, along the left column
// the vertical one. Works on a whole RGBA8888 image or on one sprite frame
// inside an atlas image, possibly stored rotated. Does not own the image.
class NinePatchImageParser {
public:
    NinePatchImageParser() = default;
    NinePatchImageParser(Image* image, const Rect& frame, bool rotated);
    virtual ~NinePatchImageParser() = default;

    static bool isNinePatchImage(const std::string& filepath);

    void setSpriteFrameInfo(Image* image, const Rect& frameRect, bool rotated);
    // Cap insets in points. Pixels outside the image count as transparent; an
    // image that is not RGBA8888 gives a zero rectangle.
    Rect parseCapInset() const;

private:
    struct Range {
        int start = 0;
        int end = 0;
    };
    Range scan(int x, int y, int dx, int dy, int length) const;
    int alphaAt(int x, int y) const;

    Image* _image = nullptr;
    Rect _imageFrame;
    bool _isRotated = false;
};

} // namespace ge
