/*
 * Drives the renderer from queued commands to finished pixels and checks what was drawn, in how
 * many batches and which GL state is left behind. Quad tests queue through addQuad and draw
 * through render(), while tests of order and state use custom commands whose callbacks run during
 * the draw and record what they see. The renderer takes plain pointers to commands, so these have
 * to outlive the render that draws them. Later tests cover render state blocks, the state cache's
 * call counts and the resolvers behind automatic uniform bindings.
 */
#include "RendererFixture.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/scene/Node.h"

#include <memory>
#include <string>

namespace ge {
namespace test {

class RendererTest : public RendererFixture {
protected:
    // Quad commands live until the render ends.
    QuadCommand& addQuad(Texture2D* texture, const V3F_C4B_T2F_Quad& q,
                         BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED,
                         const char* key = "ShaderPositionTextureColor", float globalOrder = 0)
    {
        // The quad is stored before the command because init takes its address. Holding both
        // through unique_ptr keeps those addresses fixed when the vectors grow with later calls.
        quads.push_back(std::make_unique<V3F_C4B_T2F_Quad>(q));
        commands.push_back(std::make_unique<QuadCommand>());
        commands.back()->init(globalOrder, texture, programState(key), blend, quads.back().get(), 1, Mat4::IDENTITY, 0);
        renderer->addCommand(commands.back().get(), nullptr);
        // The reference lets a test adjust the command after it is queued but before it is drawn,
        // as BatchingByMaterial does with setSkipBatching.
        return *commands.back();
    }

    void render()
    {
        // Clearing first makes the batch and vertex counts those of this one frame.
        renderer->clearDrawStats();
        renderer->render();
    }

    std::vector<std::unique_ptr<V3F_C4B_T2F_Quad>> quads;
    std::vector<std::unique_ptr<QuadCommand>> commands;
};

TEST_F(RendererTest, TexturedQuadFillsItsPixels)
{
    addQuad(solidTexture(Color4B(255, 0, 0, 255)), quad(8, 8, 24, 24));
    render();
    const RGBA inside = pixelAt(16, 16);
    EXPECT_EQ(inside.r, 255);
    EXPECT_EQ(inside.g, 0);
    EXPECT_EQ(inside.a, 255);
    EXPECT_EQ(pixelAt(40, 40).r, 0);
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    // Vertices are counted as drawn through the indices: two triangles of 3 make 6, although the
    // quad has 4 corners.
    EXPECT_EQ(renderer->getDrawnVertices(), 6);
}

TEST_F(RendererTest, PremultipliedBlendingAndAlphaTest)
{
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Premultiplied half-transparent red over blue: (128, 0, 127).
    addQuad(solidTexture(Color4B(128, 0, 0, 128)), quad(0, 0, 32, 64));
    // Alpha test: a texel of alpha 0.25 against a threshold of 0.5 is discarded.
    GLProgram* alphaTest = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColorAlphaTest");
    // A GL uniform is written to the program in use, so the program has to be made current before
    // its threshold is set.
    alphaTest->use();
    alphaTest->setUniformLocationWith1f(alphaTest->getUniformLocation(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE), 0.5f);
    // With blending disabled, a texel that passed the test would overwrite the background with
    // green, so blue left at 255 shows that the fragment was discarded.
    addQuad(solidTexture(Color4B(0, 255, 0, 64)), quad(32, 0, 64, 64), BlendFunc::DISABLE,
            "ShaderPositionTextureColorAlphaTest");
    render();
    const RGBA blended = pixelAt(16, 16);
    EXPECT_NEAR(blended.r, 128, 1);
    EXPECT_EQ(blended.g, 0);
    EXPECT_NEAR(blended.b, 127, 1);
    const RGBA discarded = pixelAt(48, 16);
    EXPECT_EQ(discarded.g, 0);
    EXPECT_EQ(discarded.b, 255);
}

TEST_F(RendererTest, AlphaOnlyAndGreyTextures)
{
    const unsigned char a8[] = {200, 200, 200, 200};
    auto* alpha = new Texture2D();
    ASSERT_TRUE(alpha->initWithData(a8, 4, PixelFormat::A8, 2, 2, Size()));
    // Handing the texture to the fixture's list lets TearDown release it, as it does for those
    // made by solidTexture.
    textures.push_back(alpha);
    const unsigned char i8[] = {90, 90, 90, 90};
    auto* grey = new Texture2D();
    ASSERT_TRUE(grey->initWithData(i8, 4, PixelFormat::I8, 2, 2, Size()));
    textures.push_back(grey);

    // The A8 program takes colour from the vertices and alpha from the texture.
    addQuad(alpha, quad(0, 0, 32, 64, Color4B(0, 255, 0, 255)), BlendFunc::DISABLE, "ShaderPositionTextureA8Color");
    addQuad(grey, quad(32, 0, 64, 64), BlendFunc::DISABLE);
    render();
    const RGBA a = pixelAt(16, 16);
    EXPECT_EQ(a.g, 255);
    // With blending off the texture's alpha of 200 is written straight to the surface, where it
    // can be read back.
    EXPECT_NEAR(a.a, 200, 1);
    const RGBA g = pixelAt(48, 16);
    // The single grey byte is expected in red, green and blue alike.
    EXPECT_NEAR(g.r, 90, 1);
    EXPECT_NEAR(g.g, 90, 1);
    EXPECT_NEAR(g.b, 90, 1);
}

TEST_F(RendererTest, BatchingByMaterial)
{
    Texture2D* red = solidTexture(Color4B(255, 0, 0, 255));
    Texture2D* green = solidTexture(Color4B(0, 255, 0, 255));
    for (int i = 0; i < 3; ++i)
        addQuad(red, quad(i * 4.0f, 0, i * 4.0f + 4, 4));
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    // Three quads of 6 indices each, joined in one draw.
    EXPECT_EQ(renderer->getDrawnVertices(), 18);

    // The commands can be destroyed here because the frame that used them is finished; doing so
    // before render() would leave dangling pointers in the queue.
    commands.clear();
    addQuad(red, quad(0, 0, 4, 4));
    addQuad(green, quad(4, 0, 8, 4));
    addQuad(red, quad(8, 0, 12, 4));
    render();
    // Only neighbours are joined: the green quad separates the two red ones, and they are not
    // reordered to meet.
    EXPECT_EQ(renderer->getDrawnBatches(), 3);

    // A command that skips batching draws alone, and the next never joins it.
    commands.clear();
    addQuad(red, quad(0, 0, 4, 4));
    addQuad(red, quad(4, 0, 8, 4)).setSkipBatching(true);
    addQuad(red, quad(8, 0, 12, 4));
    addQuad(red, quad(12, 0, 16, 4));
    render();
    // The first quad is one batch, the skipping quad a second, and the last two share the third.
    EXPECT_EQ(renderer->getDrawnBatches(), 3);
}

TEST_F(RendererTest, FlushAtTheSharedArrayLimitAndOversizedCommandRefused)
{
    Texture2D* red = solidTexture(Color4B(255, 0, 0, 255));
    // Quad commands of 10,000 quads: 40,000 vertices each, so the second
    // does not fit beside the first and starts a new flush.
    std::vector<V3F_C4B_T2F_Quad> many(10000, quad(0, 0, 4, 4));
    QuadCommand first, second;
    first.init(0, red, programState(), BlendFunc::ALPHA_PREMULTIPLIED, many.data(), 10000, Mat4::IDENTITY, 0);
    second.init(0, red, programState(), BlendFunc::ALPHA_PREMULTIPLIED, many.data(), 10000, Mat4::IDENTITY, 0);
    renderer->addCommand(&first, nullptr);
    renderer->addCommand(&second, nullptr);
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    // Two commands of 10,000 quads at 6 indices each give 120,000, so splitting the work lost
    // nothing.
    EXPECT_EQ(renderer->getDrawnVertices(), 120000);

    // One command larger than the shared vertex array is refused, not overrun.
    std::vector<V3F_C4B_T2F> vertices(Renderer::VBO_SIZE + 3);
    std::vector<unsigned short> indices(3, 0);
    TrianglesCommand huge;
    huge.init(0, red, programState(), BlendFunc::ALPHA_PREMULTIPLIED,
              {vertices.data(), indices.data(), static_cast<int>(vertices.size()), 3}, Mat4::IDENTITY, 0);
    renderer->addCommand(&huge, nullptr);
    render();
    // The refused command adds no batch, and the render still returns normally.
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
}

TEST_F(RendererTest, QueueOrderAndGroups)
{
    std::string order;
    CustomCommand two, negative, zero;
    two.init(2);
    negative.init(-1);
    zero.init(0);
    two.func = [&] { order += "2 "; };
    negative.func = [&] { order += "-1 "; };
    zero.func = [&] { order += "0 "; };
    // Queued as 2, -1, 0 so that arrival order differs from the expected order of execution.
    renderer->addCommand(&two, nullptr);
    renderer->addCommand(&negative, nullptr);
    renderer->addCommand(&zero, nullptr);

    GroupCommand group;
    group.init(1);
    renderer->addCommand(&group, nullptr);
    // From here until popGroup, commands go to the group's own queue instead of the outer one.
    renderer->pushGroup(group.getRenderQueueID());
    CustomCommand nested;
    nested.init(0);
    nested.func = [&] { order += "nested "; };
    renderer->addCommand(&nested, nullptr);
    renderer->popGroup();
    render();
    // The nested command has order 0, but that counts only inside its group. The group stands at 1
    // in the outer queue, so its content runs after the outer 0 and before 2.
    EXPECT_EQ(order, "-1 0 nested 2 ");

    // A released id is handed out again.
    GroupCommandManager* manager = renderer->getGroupCommandManager();
    const int id = manager->getGroupID();
    manager->releaseGroupID(id);
    EXPECT_EQ(manager->getGroupID(), id);
}

TEST_F(RendererTest, GroupsCreatedWhileDrawingLeaveTheWalkedQueuesIntact)
{
    // A command that builds groups mid-frame (a node drawn for the first time)
    // adds render queues while the queue holding it is being walked.
    std::string order;
    // Declared outside the callback so that the new groups live on past the builder command and
    // through the rest of the walk.
    std::vector<std::unique_ptr<GroupCommand>> created;
    CustomCommand builder, after, outer;
    builder.init(0);
    after.init(1);
    outer.init(2);
    builder.func = [&] {
        order += "builder ";
        for (int i = 0; i < 64; ++i)
            created.push_back(std::make_unique<GroupCommand>());
    };
    after.func = [&] { order += "after "; };
    outer.func = [&] { order += "outer "; };

    GroupCommand group;
    group.init(1);
    renderer->addCommand(&group, nullptr);
    renderer->addCommand(&outer, nullptr);
    renderer->pushGroup(group.getRenderQueueID());
    renderer->addCommand(&builder, nullptr);
    renderer->addCommand(&after, nullptr);
    renderer->popGroup();
    render();
    // Two queues are being walked when the groups appear: "after" shows that the inner walk went
    // on, and "outer" that the enclosing one did.
    EXPECT_EQ(order, "builder after outer ");
}

TEST_F(RendererTest, RenderStateBlockAppliedAndRestored)
{
    RenderState::StateBlock* block = RenderState::StateBlock::create();
    block->setBlend(true);
    block->setBlendFunc(GL_ONE, GL_ONE);
    block->setCullFace(true);
    // Depth testing is switched off by the block so that its return after restore(0) can be
    // observed.
    block->setDepthTest(false);
    Texture2D* red = solidTexture(Color4B(200, 0, 0, 255));
    GLProgramState* state = programState();
    auto q = quad(0, 0, 64, 64);
    std::vector<unsigned short> indices = {0, 1, 2, 3, 2, 1};

    glClearColor(0, 0, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    CustomCommand custom;
    custom.init(0);
    custom.func = [&] {
        block->bind();
        GL::bindTexture2D(red->getName());
        state->apply(Mat4::IDENTITY);
        GL::enableVertexAttribs(0b111);
        // The vertices and indices of this draw lie in client memory. With a buffer still bound,
        // GL would take these pointers as offsets into it.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        const char* base = reinterpret_cast<const char*>(&q);
        // The attributes share a stride of 24 bytes: position at 0, colour at 12 and texture
        // coordinates at 16.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, base);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, base + 12);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, base + 16);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices.data());
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        // Restoring goes to the block defaults, not to what was set before bind(): culling ends up
        // off and depth testing on.
        RenderState::StateBlock::restore(0);
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    };
    renderer->addCommand(&custom, nullptr);
    render();
    // Additive blending: red added over the blue background.
    const RGBA p = pixelAt(32, 32);
    EXPECT_EQ(p.r, 200);
    // A clear value of 0.5 falls between 127 and 128 in an 8-bit channel, hence the tolerance of
    // 1.
    EXPECT_NEAR(p.b, 128, 1);
    // After the queue the states found before it are back.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    // The fixture had disabled depth testing before the frame, so the value switched on inside the
    // callback must not leak out of render().
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(RenderState::StateBlock::getDefault()->getBits() & 0x4, 0);
}

TEST_F(RendererTest, BlockWithBlendingOffKeepsItOffWhateverItsBlendFunction)
{
    // A pass that names a blend function but turns blending off draws opaque.
    RenderState::StateBlock* block = RenderState::StateBlock::create();
    block->setBlend(false);
    block->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    // GL and its mirror are both set to blending on, so that bind() starts from a state in which
    // they agree and has a real change to make.
    RenderState::StateBlock::getDefault()->setBlend(true);
    block->bind();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(RenderState::StateBlock::getDefault()->getBlend()) << "the mirror matches the GL";
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    // The blend function is still passed to GL although blending is off.
    EXPECT_EQ(src, GL_SRC_ALPHA);

    // Restoring brings back the baseline: blending on with ONE, ZERO, which the cache turns off.
    RenderState::StateBlock::restore(0);
    // This compares GL with the mirror instead of expecting a fixed value; what matters is that
    // the two never drift apart.
    EXPECT_EQ(glIsEnabled(GL_BLEND) != GL_FALSE, RenderState::StateBlock::getDefault()->getBlend());
}

TEST_F(RendererTest, CachesSkipRedundantCallsAcrossCommands)
{
    Texture2D* red = solidTexture(Color4B(255, 0, 0, 255));
    Texture2D* green = solidTexture(Color4B(0, 255, 0, 255));
    addQuad(red, quad(0, 0, 4, 4));
    addQuad(green, quad(4, 0, 8, 4));
    addQuad(red, quad(8, 0, 12, 4));
    render();
    // The first frame only fills the caches. Resetting the counters after it leaves just the calls
    // of the second, identical frame.
    GL::resetCallCounts();
    commands.clear();
    addQuad(red, quad(0, 0, 4, 4));
    addQuad(green, quad(4, 0, 8, 4));
    addQuad(red, quad(8, 0, 12, 4));
    render();
    // One program and one blend function throughout: neither reaches GL
    // again; only the textures alternate.
    EXPECT_EQ(GL::callCounts().useProgram, 0u);
    EXPECT_EQ(GL::callCounts().blendFunc, 0u);
    // The second frame needs red, green, red: the first is already bound, so only the changes to
    // green and back to red reach GL.
    EXPECT_EQ(GL::callCounts().bindTexture, 2u); // red is still bound from the last frame
    EXPECT_EQ(GL::callCounts().uniform, 0u);
    EXPECT_EQ(GL::callCounts().drawCalls, 3u);
}

} // namespace test
} // namespace ge

namespace ge {
namespace test {

TEST_F(RendererTest, ListStatesAndTheirRestoration)
{
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // Each flag starts as the opposite of what is expected below, so a callback that never ran
    // would fail the test.
    bool depth2D = true, blend2D = false, cull2D = true, depthOpaque = false, blendOpaque = true;
    CustomCommand flat, opaque;
    flat.func = [&] {
        depth2D = glIsEnabled(GL_DEPTH_TEST);
        blend2D = glIsEnabled(GL_BLEND);
        cull2D = glIsEnabled(GL_CULL_FACE);
    };
    opaque.set3D(true);
    opaque.setTransparent(false);
    opaque.func = [&] {
        depthOpaque = glIsEnabled(GL_DEPTH_TEST);
        blendOpaque = glIsEnabled(GL_BLEND);
    };
    renderer->addCommand(&flat, nullptr);
    renderer->addCommand(&opaque, nullptr);
    renderer->render();
    EXPECT_FALSE(depth2D);
    EXPECT_TRUE(blend2D);
    EXPECT_FALSE(cull2D);
    EXPECT_TRUE(depthOpaque);
    EXPECT_FALSE(blendOpaque);
    // Both states were enabled before the frame and the flat list turned them off, so finding them
    // on shows that the renderer put them back.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);

    // With depth testing for 2D the flat list tests depth too.
    renderer->setDepthTest(true);
    // Rendering empties the queue, so the command is queued again for the second frame.
    renderer->addCommand(&flat, nullptr);
    renderer->render();
    EXPECT_TRUE(depth2D);
    // The renderer belongs to the director and outlives this test, so the setting is put back for
    // the tests that follow.
    renderer->setDepthTest(false);
}

TEST_F(RendererTest, AutomaticBindingsReachRegisteredResolvers)
{
    std::vector<std::string> seen;
    const int first = GLProgramState::addAutoBindingResolver(
        [&](GLProgramState*, Node* node, const std::string& uniform, const std::string& binding) {
            seen.push_back(uniform + "=" + binding + (node ? "@node" : ""));
            // Returning true ends the search; with false the next resolver is asked. "HANDLED"
            // therefore stops here, and other bindings go on to the second resolver.
            return binding == "HANDLED";
        });
    const int second = GLProgramState::addAutoBindingResolver(
        [&](GLProgramState*, Node*, const std::string& uniform, const std::string&) {
            seen.push_back("second:" + uniform);
            return true;
        });
    GLProgramState* state = GLProgramState::create(GLProgramCache::getInstance()->getGLProgram("ShaderPositionColor"));
    state->setParameterAutoBinding("u_a", "HANDLED");
    EXPECT_TRUE(seen.empty()); // no node bound yet
    Node* node = Node::create();
    state->setNodeBinding(node);
    // Binding a node resolves the parameter that was set while there was none.
    EXPECT_EQ(seen, std::vector<std::string>({"u_a=HANDLED@node"}));
    state->setParameterAutoBinding("u_b", "OTHER");
    // "OTHER" is recorded by both resolvers, which brings the total to 3 entries.
    EXPECT_EQ(seen.back(), "second:u_b");
    GLProgramState* copy = state->clone();
    EXPECT_EQ(copy->getNodeBinding(), nullptr);
    // A state that outlives its node (shared, or kept by a script) binds no more.
    state->retain();
    PoolManager::getInstance()->getCurrentPool()->clear(); // frees the node
    EXPECT_EQ(state->getNodeBinding(), nullptr);
    state->setParameterAutoBinding("u_d", "HANDLED");
    // Without a node the new binding is only remembered, so the count stays at 3.
    EXPECT_EQ(seen.size(), 3u);
    Node* other = Node::create();
    state->setNodeBinding(other);
    // The new node replays the three remembered bindings: u_a and u_d end at the first resolver
    // and u_b reaches both, so 1 + 2 + 1 entries join the earlier 3.
    EXPECT_EQ(seen.size(), 7u); // u_a, u_b and u_d again, u_b and u_d each reaching the second
    // The resolvers are registered globally and capture the local list by reference, so they must
    // be removed before this test returns.
    GLProgramState::removeAutoBindingResolver(first);
    GLProgramState::removeAutoBindingResolver(second);
    state->setParameterAutoBinding("u_c", "HANDLED");
    EXPECT_EQ(seen.size(), 7u); // nothing more once both are removed
    state->release();
}

} // namespace test
} // namespace ge
