/*
 * Checks the configuration singleton in two states: freshly created, when the start-up keys are
 * set and GL capabilities read as off or zero, and after gatherGPUInfo, when its answers are
 * compared with what the GL driver itself reports. Both tests destroy the instance before and
 * after, so neither sees values gathered by another test. The second needs a current GL context
 * and is skipped without one.
 */
#include "engine/foundation/Configuration.h"

#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

using ge::Configuration;
using ge::Value;

namespace {

TEST(ConfigurationTest, StartUpKeysAndDefaultsBeforeGathering)
{
    Configuration::destroyInstance();
    Configuration* c = Configuration::getInstance();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Configuration::getInstance(), c);
    EXPECT_EQ(c->getValue("engine.version").asString(), "engine-3.13.1");
    EXPECT_EQ(c->getValue("engine.build_type").asString(), "RELEASE");
    EXPECT_TRUE(c->getValue("engine.compiled_with_gl_state_cache").asBool());
    // The default passed in is the opposite of the expected value, so a missing key would read as
    // true and fail.
    EXPECT_FALSE(c->getValue("engine.compiled_with_profiler", Value(true)).asBool());
    EXPECT_EQ(c->getValue("engine.fps", Value(60)).asInt(), 60) << "never written: the caller's default";
    EXPECT_TRUE(c->getValue("engine.display_fps").isNull());
    EXPECT_NE(c->getInfo().find("engine-3.13.1"), std::string::npos);

    EXPECT_FALSE(c->hasGLExtension("GL_OES_mapbuffer"));
    // Searching a string for an empty name succeeds at position 0, so a bare substring search
    // would report this one as present.
    EXPECT_FALSE(c->hasGLExtension(""));
    EXPECT_FALSE(c->supportsNPOT());
    EXPECT_FALSE(c->supportsMapBuffer());
    EXPECT_FALSE(c->supportsVertexArrayObject());
    EXPECT_EQ(c->getMaxTextureSize(), 0);
    EXPECT_EQ(c->getMaxDirLightsInShader(), 1);
    EXPECT_EQ(c->getAnimate3DQuality(), 1);
    Configuration::destroyInstance();
}

TEST(ConfigurationTest, CapabilitiesFollowTheRealExtensionString)
{
    if (!ge::test::useGLContext())
        GTEST_SKIP() << "no EGL display";
    Configuration::destroyInstance();
    Configuration* c = Configuration::getInstance();
    c->gatherGPUInfo();
    // glGetString returns null without a current context, and a std::string cannot be built from
    // null, so the skip above has to come first.
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const auto has = [&](const char* name) { return extensions.find(name) != std::string::npos; };

    EXPECT_EQ(c->supportsMapBuffer(), has("GL_OES_mapbuffer"));
    EXPECT_EQ(c->getValue("gl.supports_OES_map_buffer").asBool(), has("GL_OES_mapbuffer"));
    EXPECT_EQ(c->supportsVertexArrayObject(), has("vertex_array_object"));
    EXPECT_EQ(c->supportsPVRTC(), has("GL_IMG_texture_compression_pvrtc"));
    EXPECT_EQ(c->supportsBGRA8888(), has("GL_IMG_texture_format_BGRA888"));
    EXPECT_EQ(c->supportsOESDepth24(), has("GL_OES_depth24"));
    // This stored value follows the driver, while supportsS3TC() below stays false whatever the
    // driver offers.
    EXPECT_EQ(c->getValue("gl.supports_S3TC").asBool(), has("GL_EXT_texture_compression_s3tc"));
    EXPECT_FALSE(c->supportsETC()) << "ETC1 and S3TC are always decoded in software";
    EXPECT_FALSE(c->supportsS3TC());
    EXPECT_TRUE(c->supportsNPOT());
    EXPECT_TRUE(c->getValue("gl.supports_NPOT").asBool());

    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    EXPECT_EQ(c->getMaxTextureSize(), maxTexture);
    // Equality alone would also hold if both sides had stayed at their initial zero.
    EXPECT_GT(c->getMaxTextureSize(), 0);
    EXPECT_EQ(c->getValue("gl.max_texture_size").asInt(), maxTexture);
    EXPECT_GT(c->getValue("gl.max_texture_units").asInt(), 0);
    EXPECT_FALSE(c->getValue("gl.vendor").asString().empty());
    EXPECT_FALSE(c->getValue("gl.max_samples_allowed").isNull());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "no error left behind";
    Configuration::destroyInstance();
}

} // namespace
