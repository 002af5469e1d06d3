#pragma once
// Small single-colour PNG files written to a temporary folder for the image
// widgets' tests.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/platform/Image.h"

class ImageFileFixture : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        dir = std::filesystem::temp_directory_path() / ("widget-images-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        WidgetFixture::TearDown();
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    // A file of one opaque colour, by its full path.
    std::string image(int w, int h, unsigned char r, unsigned char g, unsigned char b, const std::string& name)
    {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
            pixels[i + 3] = 255;
        }
        auto* img = new ge::Image();
        EXPECT_TRUE(img->initWithRawData(pixels.data(), static_cast<std::int64_t>(pixels.size()), w, h, 8));
        const std::string path = (dir / name).string();
        EXPECT_TRUE(img->saveToFile(path, false));
        img->release();
        return path;
    }
    std::string missing() const { return (dir / "missing.png").string(); }

    std::filesystem::path dir;
};

// Whether a pixel is a shade of grey that is neither black nor white.
inline ::testing::AssertionResult isGrey(ge::test::RGBA p)
{
    if (p.r == p.g && p.g == p.b && p.r > 20 && p.r < 235)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(p.r) << ", " << int(p.g) << ", " << int(p.b)
                                         << ") is not grey";
}
