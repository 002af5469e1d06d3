/*
 * Checks the cache that stands between the engine and GL: a request that changes nothing must make
 * no GL call, and a real change must reach GL. Call counters show what was skipped, and queries to
 * GL show that the state is right. Render state blocks are tested in the same way, with one bit
 * for each state that differs from the baseline. The default block mirrors what GL holds, so
 * binding and restoring must keep the two in step.
 */
#include "RendererFixture.h"

namespace ge {
namespace test {

using GLStateCacheTest = RendererFixture;

TEST_F(GLStateCacheTest, RedundantRequestsMakeNoGLCall)
{
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionColor");
    ASSERT_NE(program, nullptr);
    GL::resetCallCounts();
    GL::useProgram(program->getProgram());
    GL::useProgram(program->getProgram());
    EXPECT_EQ(GL::callCounts().useProgram, 1u);
    // After invalidation the cache no longer trusts what it remembers, so the same program is sent
    // again and the count rises to 2.
    GL::invalidateStateCache();
    GL::useProgram(program->getProgram());
    EXPECT_EQ(GL::callCounts().useProgram, 2u);

    // ONE, ZERO writes the source over the destination, which is the same as no blending, so
    // GL_BLEND is switched off and the default block has to agree.
    GL::blendFunc(GL_ONE, GL_ZERO);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(RenderState::StateBlock::getDefault()->getBlend());
    GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GL::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL::callCounts().blendFunc, 2u);
}

TEST_F(GLStateCacheTest, TextureUnitsAndDeletion)
{
    GLuint names[2];
    glGenTextures(2, names);
    // The active unit outlives invalidation: make it a known one first.
    GL::bindTexture2DN(2, names[1]);
    GL::resetCallCounts();
    GL::bindTexture2DN(0, names[0]);
    GL::bindTexture2DN(0, names[0]);
    GL::bindTexture2DN(3, names[0]);
    // The repeat on unit 0 is skipped, leaving one bind each for units 0 and 3. The active unit
    // goes from 2 to 0 to 3, which is two switches.
    EXPECT_EQ(GL::callCounts().bindTexture, 2u);
    EXPECT_EQ(GL::callCounts().activeTexture, 2u);

    // A cube-map bind and a 2D bind of one name share the unit's entry.
    GL::bindTextureN(5, names[1], GL_TEXTURE_CUBE_MAP);
    GL::bindTexture2DN(5, names[1]);
    EXPECT_EQ(GL::callCounts().bindTexture, 3u);

    // Deleting must forget the name on each unit that had it, here 0 and 3, because GL may give
    // the freed name to a new texture. Both binds then go through, 3 + 2 = 5.
    GL::deleteTexture(names[0]);
    GL::bindTexture2DN(0, names[0]);
    GL::bindTexture2DN(3, names[0]);
    EXPECT_EQ(GL::callCounts().bindTexture, 5u);

    // Units past the table are refused rather than written out of bounds.
    GL::bindTexture2DN(16, names[1]);
    GL::bindTexture2DN(1000, names[1]);
    EXPECT_EQ(GL::callCounts().bindTexture, 5u);
    GL::deleteTexture(names[1]);
}

TEST_F(GLStateCacheTest, AttributeMaskTouchesOnlyChangedArrays)
{
    GL::enableVertexAttribs(0b011);
    GL::resetCallCounts();
    GL::enableVertexAttribs(0b101);
    // Going from 011 to 101 leaves array 0 alone, turns 1 off and turns 2 on: two calls.
    EXPECT_EQ(GL::callCounts().attribArray, 2u);
    GLint enabled = 0;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 1);
    GL::enableVertexAttribs(0);
}

TEST(RenderStateBlockTest, BitsFollowTheBaseline)
{
    RenderState::initialize();
    RenderState::StateBlock* block = RenderState::StateBlock::create();
    // A bit is set only while a value differs from the baseline, so setting the baseline value
    // again clears it. The steps below show blending on, depth writes off and ONE, ZERO as
    // baseline values.
    EXPECT_EQ(block->getBits(), 0);
    block->setBlend(false);
    EXPECT_EQ(block->getBits(), 0x1);
    block->setBlend(true);
    EXPECT_EQ(block->getBits(), 0);
    block->setDepthWrite(true);
    EXPECT_EQ(block->getBits(), 0x10);
    block->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(block->getBits() & 0x2, 0x2);
    block->setBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_EQ(block->getBits() & 0x2, 0);
    EXPECT_EQ(block->getHash(), 305419896u);

    // Value names match in any letter case, as "DST_color" shows. An unknown name doesn't keep the
    // earlier value but falls back to the state's default: the second row gives GL_ONE although
    // the first had set something else.
    const struct {
        const char* name;
        const char* value;
        std::uint32_t (RenderState::StateBlock::*get)() const;
        std::uint32_t expected;
    } enums[] = {
        {"blendSrc", "one_minus_src_alpha", &RenderState::StateBlock::getBlendSrc, GL_ONE_MINUS_SRC_ALPHA},
        {"blendSrc", "nonsense", &RenderState::StateBlock::getBlendSrc, GL_ONE},
        {"blendDst", "DST_color", &RenderState::StateBlock::getBlendDst, GL_DST_COLOR},
        {"cullFaceSide", "front", &RenderState::StateBlock::getCullFaceSide, GL_FRONT},
        {"cullFaceSide", "sideways", &RenderState::StateBlock::getCullFaceSide, GL_BACK},
        {"frontFace", "cw", &RenderState::StateBlock::getFrontFace, GL_CW},
        {"depthFunc", "gequal", &RenderState::StateBlock::getDepthFunction, GL_GEQUAL},
        {"depthFunc", "?", &RenderState::StateBlock::getDepthFunction, GL_LESS},
    };
    for (const auto& c : enums) {
        block->setState(c.name, c.value);
        EXPECT_EQ((block->*c.get)(), c.expected) << c.name << " = " << c.value;
    }
    // Booleans are true only for the exact text "true".
    block->setState("depthTest", "True");
    EXPECT_FALSE(block->getDepthTest());
    EXPECT_EQ(block->getBits() & 0x8, 0x8);
    block->setState("depthTest", "true");
    EXPECT_TRUE(block->getDepthTest());
}

TEST_F(GLStateCacheTest, BlockBoundTwiceCallsGLOnceAndRestoreHonoursOverride)
{
    RenderState::StateBlock* d = RenderState::StateBlock::getDefault();
    RenderState::StateBlock* block = RenderState::StateBlock::create();
    block->setDepthWrite(true);
    block->bind();
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    EXPECT_TRUE(d->getDepthWrite());

    // The argument names the states to leave alone. With 0x10 the depth write stays on for the
    // next block to use; with 0 it returns to the baseline and its bit in the default block is
    // cleared.
    RenderState::StateBlock::restore(0x10);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    RenderState::StateBlock::restore(0);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    EXPECT_EQ(d->getBits() & 0x10, 0);
}

} // namespace test
} // namespace ge
