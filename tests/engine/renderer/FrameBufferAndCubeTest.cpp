/*
 * Runs the default frame buffer and cube textures against a live GL context and reads the results
 * back from GL. The frame buffer test follows one object from creation with its view, through a
 * clear, to the release that ends it. The cube tests write six small PNG files into a fresh
 * directory before each test and delete them afterwards, so loading and reloading go through real
 * files.
 */
#include "RendererFixture.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/renderer/FrameBuffer.h"
#include "engine/renderer/TextureCube.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace ge {
namespace test {

using FrameBufferTest = RendererFixture;

TEST_F(FrameBufferTest, DefaultFrameBufferClearsToItsValues)
{
    EXPECT_EQ(experimental::FrameBuffer::getDefaultFrameBuffer(nullptr), nullptr);

    GLViewImpl* view = GLViewImpl::createWithRect("fbo", Rect(0, 0, 16, 16));
    if (!view)
        GTEST_SKIP() << "no GL view";
    experimental::FrameBuffer* fbo = experimental::FrameBuffer::getDefaultFrameBuffer(view);
    ASSERT_NE(fbo, nullptr);
    // This reference keeps the frame buffer alive while the pool is cleared below, so the test
    // itself holds the last one.
    fbo->retain();
    EXPECT_TRUE(fbo->isDefaultFBO());
    EXPECT_EQ(experimental::FrameBuffer::getDefaultFrameBuffer(view), fbo);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLint>(fbo->getFBO()), bound);

    fbo->setClearColor(Color4F(0.2f, 0.4f, 0.6f, 1.0f));
    glDepthMask(GL_FALSE);
    experimental::FrameBuffer::clearAllFBOs();
    const RGBA p = pixelAt(2, 2);
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(p.r, 51, 1);
    EXPECT_NEAR(p.g, 102, 1);
    EXPECT_NEAR(p.b, 153, 1);
    GLint after = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
    EXPECT_EQ(after, bound);
    // The view and the frame buffer are autoreleased: once the frame's pool
    // lets go, the last holder's release ends the default frame buffer.
    PoolManager::getInstance()->getCurrentPool()->clear();
    fbo->release();
    EXPECT_EQ(experimental::FrameBuffer::getDefaultFrameBuffer(nullptr), nullptr);
}

class TextureCubeTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        if (IsSkipped())
            return;
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/ge_cube_XXXXXX";
        dir = mkdtemp(pattern);
        for (int i = 0; i < 6; ++i) {
            // Every byte of face i is 40 * i, so face 3 is filled with 120 and no two faces are
            // alike.
            std::vector<unsigned char> pixels(8 * 8 * 4, static_cast<unsigned char>(40 * i));
            Image* image = new Image();
            ASSERT_TRUE(image->initWithRawData(pixels.data(), pixels.size(), 8, 8, 8));
            ASSERT_TRUE(image->saveToFile(face(i), false));
            image->release();
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 6; ++i)
            std::remove(face(i).c_str());
        // rmdir removes only an empty directory, so the faces have to go first.
        rmdir(dir.c_str());
        RendererFixture::TearDown();
    }
    std::string face(int i) const { return dir + "/face" + std::to_string(i) + ".png"; }
    std::string dir;
};

TEST_F(TextureCubeTest, SixFacesMakeOneCubeMapAndMissingFacesFail)
{
    TextureCube* cube = TextureCube::create(face(0), face(1), face(2), face(3), face(4), face(5));
    ASSERT_NE(cube, nullptr);
    EXPECT_NE(cube->getName(), 0u);
    EXPECT_TRUE(glIsTexture(cube->getName()));
    cube->setTexParameters({GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(bound, 0);

    // The old name is read before the reload, because afterwards the cube reports only its new
    // one.
    const std::uint32_t before = cube->getName();
    EXPECT_TRUE(cube->reloadTexture());
    EXPECT_NE(cube->getName(), before);
    EXPECT_FALSE(glIsTexture(before));

    EXPECT_EQ(TextureCube::create(face(0), face(1), dir + "/missing.png", face(3), face(4), face(5)), nullptr);
}

} // namespace test
} // namespace ge
