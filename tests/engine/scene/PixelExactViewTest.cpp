#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/Image.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "tests/support/GLTestContext.h"

#include "SceneFixture.h"

using namespace ge;

namespace {

// A 120 x 120 view drawn off-screen: the square of view points 20..100 reads
// the same either way up, so its pixels check the flip as well.
class PixelExactViewTest : public SceneFixture {
protected:
    static constexpr int kSize = 120;
    PixelExactViewTest() : SceneFixture(Size(kSize, kSize)) {}

    void SetUp() override
    {
        SceneFixture::SetUp();
        view = GLViewImpl::createWithRect("pixels", Rect(0, 0, kSize, kSize));
        if (!view)
            GTEST_SKIP() << "no EGL display";
        director->setOpenGLView(view);
        director->setClearColor(Color4F(0, 0, 0, 1));
    }

    GLViewImpl* view = nullptr;
};

} // namespace

// Under either projection, a sprite whose edges lie on whole view points
// covers whole pixels: the square 20..100 fills pixels 20..99 on both axes at
// full colour, and not one pixel around it is touched.
TEST_F(PixelExactViewTest, ASpriteAtWholePointsCoversWholePixels)
{
    const std::vector<Color4B> white(80 * 80, Color4B(255, 255, 255, 255));
    auto* image = new Image();
    ASSERT_TRUE(image->initWithRawData(reinterpret_cast<const unsigned char*>(white.data()),
                                       static_cast<std::int64_t>(white.size() * 4), 80, 80, 8, false));
    Texture2D* texture = director->getTextureCache()->addImage(image, "square");
    image->release();
    for (auto projection : {Director::Projection::_3D, Director::Projection::_2D}) {
        const std::string name = projection == Director::Projection::_3D ? "3D" : "2D";
        director->setProjection(projection);
        Scene* scene = runScene();
        Sprite* square = Sprite::createWithTexture(texture);
        square->setAnchorPoint(Vec2::ZERO);
        square->setPosition(20, 20);
        scene->addChild(square);
        director->drawScene();
        const std::vector<uint8_t> pixels = test::readPixels(0, 0, kSize, kSize);
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const int want = x >= 20 && x <= 99 && y >= 20 && y <= 99 ? 255 : 0;
                const uint8_t* p = &pixels[(y * kSize + x) * 4];
                if ((p[0] != want || p[1] != want || p[2] != want) && wrong++ < 8)
                    ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << int(p[0]) << ", wanted "
                                  << want;
            }
        EXPECT_EQ(wrong, 0) << name;
    }
}
