#include "engine/platform/NinePatchImageParser.h"

#include "engine/foundation/Director.h"
#include "engine/platform/Image.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ge;

namespace {

// An RGBA image, transparent except for the opaque pixels listed.
class Canvas {
public:
    Canvas(int width, int height) : _width(width), _height(height), _pixels(std::size_t(width) * height * 4, 0) {}
    ~Canvas()
    {
        if (_image)
            _image->release();
    }
    void mark(int x, int y) { _pixels[(std::size_t(y) * _width + x) * 4 + 3] = 255; }
    Image* image()
    {
        if (!_image) {
            _image = new Image();
            _image->initWithRawData(_pixels.data(), std::int64_t(_pixels.size()), _width, _height, 8);
        }
        return _image;
    }

private:
    int _width, _height;
    std::vector<unsigned char> _pixels;
    Image* _image = nullptr;
};

void expectRect(const Rect& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

} // namespace

TEST(NinePatch, FileNames)
{
    EXPECT_TRUE(NinePatchImageParser::isNinePatchImage("a.9.png"));
    EXPECT_TRUE(NinePatchImageParser::isNinePatchImage("ui/button.9.png"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage(".9.png"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage("a.9.PNG"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage("a.png"));
}

TEST(NinePatch, MarkersGiveCapInsetsInPoints)
{
    Canvas canvas(10, 8);
    for (int x = 3; x <= 6; ++x)
        canvas.mark(x, 0);
    for (int y = 2; y <= 4; ++y)
        canvas.mark(0, y);
    NinePatchImageParser parser(canvas.image(), Rect(0, 0, 10, 8), false);
    Director* director = Director::getInstance();
    const float scale = director->getContentScaleFactor();
    director->setContentScaleFactor(1.0f);
    expectRect(parser.parseCapInset(), 3, 2, 4, 3);
    director->setContentScaleFactor(2.0f);
    expectRect(parser.parseCapInset(), 1.5f, 1, 2, 1.5f);
    director->setContentScaleFactor(scale);
}

TEST(NinePatch, FrameInsideAnAtlasAndRotatedFrames)
{
    Director::getInstance()->setContentScaleFactor(1.0f);
    // Frame at (4, 2), 6 x 5 in the picture's own orientation.
    Canvas canvas(16, 12);
    canvas.mark(4 + 2, 2);
    canvas.mark(4 + 3, 2);
    canvas.mark(4, 2 + 1);
    NinePatchImageParser parser;
    parser.setSpriteFrameInfo(canvas.image(), Rect(4, 2, 6, 5), false);
    expectRect(parser.parseCapInset(), 2, 1, 2, 1);

    // Stored rotated: 5 wide x 6 high; vertical markers in the rightmost stored column.
    Canvas rotated(16, 12);
    rotated.mark(4 + 1, 2); // top row: h = (1, 3)
    rotated.mark(4 + 2, 2);
    rotated.mark(4 + 4, 2 + 2); // column x + 5 - 1: v = (2, 4)
    rotated.mark(4 + 4, 2 + 3);
    parser.setSpriteFrameInfo(rotated.image(), Rect(4, 2, 6, 5), true);
    // origin (v.end, frame height - h.end), size (v.end - v.start, h.end - h.start)
    expectRect(parser.parseCapInset(), 4, 2, 2, 2);
}

TEST(NinePatch, ScansStopAtTheImageEdge)
{
    Director::getInstance()->setContentScaleFactor(1.0f);
    // Markers running to the bottom and right edges of the image: the pixel
    // past the frame lies outside the image and counts as transparent.
    Canvas canvas(4, 4);
    canvas.mark(2, 0);
    canvas.mark(3, 0);
    canvas.mark(0, 3);
    NinePatchImageParser parser(canvas.image(), Rect(0, 0, 4, 4), false);
    expectRect(parser.parseCapInset(), 2, 3, 2, 1);

    // No markers: a zero rectangle.
    Canvas blank(4, 4);
    parser.setSpriteFrameInfo(blank.image(), Rect(0, 0, 4, 4), false);
    expectRect(parser.parseCapInset(), 0, 0, 0, 0);
}
