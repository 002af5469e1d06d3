#include "engine/platform/host/EGLSurfaceContext.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(EGLSurfaceContext, ClearColourReadsBack)
{
    ASSERT_TRUE(ge::test::useGLContext(32, 16));
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    auto p = ge::test::pixelAt(31, 15);
    EXPECT_EQ(p.r, 255);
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

} // namespace
