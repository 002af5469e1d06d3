/*
 * Draws into small EGL surfaces and reads pixels back to show that a context works, that contexts
 * living side by side do not disturb each other, and that a view can change its surface size while
 * its GL objects survive. Each test first makes the shared test context current, since GL calls
 * need one, and stops at once if that fails. A context or view bound later in a test takes over,
 * and the pixel reads then see its surface.
 */
#include "engine/platform/host/display/EGLSurfaceContext.h"
#include "engine/platform/host/display/EGLView.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <cmath>
#include <string>

namespace {

TEST(EGLSurfaceContext, ClearColourReadsBack)
{
    ASSERT_TRUE(ge::test::useGLContext(32, 16));
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    auto p = ge::test::pixelAt(31, 15);
    EXPECT_EQ(p.r, 255);
    // 0.5 falls at 127.5 in an 8-bit channel, so both 127 and 128 are right.
    EXPECT_NEAR(p.g, 128, 1);
    EXPECT_EQ(p.b, 0);
    EXPECT_EQ(p.a, 255);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))).find("OpenGL ES"), std::string::npos);
}

TEST(EGLSurfaceContext, HasDepthAndStencil)
{
    ASSERT_TRUE(ge::test::useGLContext(32, 16));
    GLint depth = 0, stencil = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
}

TEST(EGLSurfaceContext, TeardownAndFailuresLeaveOtherContextsAlone)
{
    ASSERT_TRUE(ge::test::useGLContext(8, 8));
    ge::host::EGLSurfaceContext first;
    ge::host::EGLSurfaceContext second;
    ASSERT_TRUE(first.create(8, 8));
    ASSERT_TRUE(second.create(8, 8));
    // create() binds the context it made, so the second has displaced the first before the first
    // is destroyed.
    ASSERT_TRUE(second.isCurrent());
    first.destroy();
    EXPECT_TRUE(second.isCurrent()) << "a context's teardown releases only its own binding";

    // A failed creation keeps the display every other context shares.
    ge::host::GLSurfaceAttributes impossible;
    impossible.samples = 4096;
    ge::host::EGLSurfaceContext failed;
    EXPECT_FALSE(failed.create(8, 8, impossible));
    // The failed attempt need not leave the second context bound, just usable, so it is bound
    // again before drawing.
    EXPECT_TRUE(second.makeCurrent());
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(ge::test::pixelAt(4, 4).g, 255);
}

TEST(EGLView, ContentScaleResizesTheSurfaceInTheSameContext)
{
    ASSERT_TRUE(ge::test::useGLContext(8, 8));
    auto view = ge::host::EGLView::create(ge::Rect(0, 0, 32, 16), ge::host::EGLView::kColorFormatRGBA8);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->makeCurrent());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char red[4] = {255, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);

    view->setContentScaleFactor(2.0f);
    EXPECT_FLOAT_EQ(view->surfaceSize().width, 64);
    EXPECT_FLOAT_EQ(view->surfaceSize().height, 32);
    // Still current, and what the context held is still there.
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    // A texture name counts only once it has been bound in the context, so a context made anew
    // would answer false.
    EXPECT_TRUE(glIsTexture(texture));
    glViewport(0, 0, 64, 32);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // This pixel lies outside the old 32 by 16 surface.
    EXPECT_EQ(ge::test::pixelAt(63, 31).b, 255);
    glDeleteTextures(1, &texture);
}

// A scale that is not a number, not finite or too large for any surface
// leaves the view as it was.
TEST(EGLView, AScaleNoSurfaceCanTakeLeavesTheViewAsItWas)
{
    ASSERT_TRUE(ge::test::useGLContext(8, 8));
    auto view = ge::host::EGLView::create(ge::Rect(0, 0, 32, 16), ge::host::EGLView::kColorFormatRGBA8);
    ASSERT_NE(view, nullptr);
    // 3e38 is still a finite float, but times 32 it overflows to infinity; 1e9 gives 3.2e10
    // pixels, past a 32-bit int.
    for (float scale : {std::nanf(""), HUGE_VALF, -HUGE_VALF, 0.0f, -2.0f, 1e9f, 3e38f}) {
        view->setContentScaleFactor(scale);
        EXPECT_FLOAT_EQ(view->contentScaleFactor(), 1.0f) << scale;
        EXPECT_EQ(view->getWidth(), 32) << scale;
        EXPECT_FLOAT_EQ(view->surfaceSize().height, 16) << scale;
    }
    // Nor is a view made larger than the driver draws.
    for (float side : {1e5f, 1e9f, 3e38f})
        EXPECT_EQ(ge::host::EGLView::create(ge::Rect(0, 0, side, 16), ge::host::EGLView::kColorFormatRGBA8), nullptr)
            << side;
}

} // namespace
