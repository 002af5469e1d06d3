#include "RendererFixture.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/renderer/CustomCommand.h"

#include <string>

namespace ge {
namespace test {

// Quads queued with addQuad: moved into the renderer's quad store as they
// arrive and drawn as runs of one material.
class QuadRunTest : public RendererFixture {
protected:
    // A material as a sprite keeps it: texture, program state and blend.
    QuadMaterial material(Texture2D* texture, GLProgramState* state = programState())
    {
        return {texture->getName(), texture->getAlphaTextureName(), state, state->getGLProgram(),
                BlendFunc::ALPHA_PREMULTIPLIED};
    }

    void add(const QuadMaterial& m, const V3F_C4B_T2F_Quad& q, float globalOrder = 0, const Mat4& mv = Mat4::IDENTITY)
    {
        renderer->addQuad(m, globalOrder, q, mv);
    }

    void render()
    {
        renderer->clearDrawStats();
        renderer->render();
    }
};

TEST_F(QuadRunTest, NeighboursOfOneMaterialShareADrawAndOthersOpenRuns)
{
    const QuadMaterial red = material(solidTexture(Color4B(255, 0, 0, 255)));
    const QuadMaterial green = material(solidTexture(Color4B(0, 255, 0, 255)));
    Mat4 moved;
    Mat4::createTranslation(32, 0, 0, &moved);
    add(red, quad(0, 0, 16, 16));
    add(red, quad(0, 16, 16, 32));
    add(red, quad(0, 0, 16, 16), 0, moved); // the matrix moves the quad to 32..48
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 18);
    EXPECT_EQ(pixelAt(8, 8).r, 255);
    EXPECT_EQ(pixelAt(8, 24).r, 255);
    EXPECT_EQ(pixelAt(40, 8).r, 255);
    EXPECT_EQ(pixelAt(24, 8).r, 0);

    // Alternating materials: every quad opens a run of its own.
    add(red, quad(0, 0, 8, 8));
    add(green, quad(8, 0, 16, 8));
    add(red, quad(16, 0, 24, 8));
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 3);
    EXPECT_EQ(pixelAt(12, 4).g, 255);
    EXPECT_EQ(pixelAt(20, 4).r, 255);
}

TEST_F(QuadRunTest, AnyPartOfTheMaterialThatDiffersOpensARun)
{
    Texture2D* red = solidTexture(Color4B(255, 0, 0, 255));
    Texture2D* alpha = solidTexture(Color4B(0, 0, 0, 255));
    GLProgram* other = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColorAlphaTest_NoMV");
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* part;
        void (*change)(QuadMaterial&, Texture2D* alpha, GLProgram* other);
    };
    const Case cases[] = {
        {"texture", [](QuadMaterial& m, Texture2D* a, GLProgram*) { m.textureID = a->getName(); }},
        {"alpha texture", [](QuadMaterial& m, Texture2D* a, GLProgram*) { m.alphaTextureID = a->getName(); }},
        {"program", [](QuadMaterial& m, Texture2D*, GLProgram* p) { m.glProgram = p; }},
        {"blend", [](QuadMaterial& m, Texture2D*, GLProgram*) { m.blend = BlendFunc::ADDITIVE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        QuadMaterial changed = material(red);
        c.change(changed, alpha, other);
        add(material(red), quad(0, 0, 8, 8));
        add(changed, quad(8, 0, 16, 8));
        render();
        EXPECT_EQ(renderer->getDrawnBatches(), 2);
    }
    // Another program state of the same program, with no uniforms, shares the draw.
    add(material(red), quad(0, 0, 8, 8));
    add(material(red, GLProgramState::create(programState()->getGLProgram())), quad(8, 0, 16, 8));
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
}

TEST_F(QuadRunTest, ARunStopsAtTheIndexLimitAndTheRestIsDrawn)
{
    const QuadMaterial red = material(solidTexture(Color4B(255, 0, 0, 255)));
    for (int i = 0; i < QuadRunCommand::kMaxQuads; ++i)
        add(red, quad(0, 0, 1, 1));
    add(red, quad(40, 40, 48, 48)); // the first quad past the limit
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(pixelAt(44, 44).r, 255);
}

TEST_F(QuadRunTest, OtherCommandsAndGroupsKeepTheirPlaceBetweenRuns)
{
    Texture2D* white = solidTexture(Color4B(255, 255, 255, 255));
    const QuadMaterial plain = material(white);
    std::string order;
    CustomCommand between;
    between.init(0);
    between.func = [&] { order += "custom(" + std::to_string(renderer->getDrawnBatches()) + ") "; };

    add(plain, quad(0, 0, 32, 32, Color4B(255, 0, 0, 255)));
    renderer->addCommand(&between, nullptr);
    // Same material after the custom command: a new run, drawn after it.
    add(plain, quad(16, 16, 48, 48, Color4B(0, 255, 0, 255)));
    GroupCommand group;
    group.init(0);
    renderer->addCommand(&group, nullptr);
    renderer->pushGroup(group.getRenderQueueID());
    add(plain, quad(24, 24, 56, 56, Color4B(0, 0, 255, 255)));
    renderer->popGroup();
    add(plain, quad(40, 40, 64, 64, Color4B(255, 255, 0, 255)));
    render();

    EXPECT_EQ(order, "custom(1) ");
    EXPECT_EQ(renderer->getDrawnBatches(), 4);
    const RGBA red = pixelAt(8, 8), green = pixelAt(20, 20), blue = pixelAt(30, 30), yellow = pixelAt(50, 50);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(green.g, 255);
    EXPECT_EQ(green.r, 0);
    EXPECT_EQ(blue.b, 255);
    EXPECT_EQ(blue.g, 0);
    EXPECT_EQ(yellow.r, 255);
    EXPECT_EQ(yellow.g, 255);
    EXPECT_EQ(yellow.b, 0);
}

TEST_F(QuadRunTest, GlobalOrderSortsRunsAndTiesKeepArrivalOrder)
{
    const QuadMaterial plain = material(solidTexture(Color4B(255, 255, 255, 255)));
    // Three overlapping quads: two of order 3 (red then green), then one of order 1.
    add(plain, quad(0, 0, 32, 32, Color4B(255, 0, 0, 255)), 3);
    add(plain, quad(0, 0, 32, 32, Color4B(0, 255, 0, 255)), 3);
    add(plain, quad(0, 0, 64, 64, Color4B(0, 0, 255, 255)), 1);
    // And with other commands: the ties of one order stay in arrival order.
    std::string order;
    CustomCommand first, second;
    first.init(-2);
    second.init(-2);
    first.func = [&] { order += "first "; };
    second.func = [&] { order += "second "; };
    renderer->addCommand(&first, nullptr);
    renderer->addCommand(&second, nullptr);
    render();

    EXPECT_EQ(order, "first second ");
    const RGBA top = pixelAt(16, 16), below = pixelAt(48, 48);
    EXPECT_EQ(top.g, 255);
    EXPECT_EQ(top.r, 0);
    EXPECT_EQ(below.b, 255);
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
}

TEST_F(QuadRunTest, TheRunKeepsItsProgramStateAliveUntilDrawn)
{
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor");
    GLProgramState* state = GLProgramState::create(program); // held only by the pool
    const QuadMaterial own = material(solidTexture(Color4B(255, 0, 0, 255)), state);
    add(own, quad(0, 0, 16, 16));
    PoolManager::getInstance()->getCurrentPool()->clear(); // its last holder lets go before the frame is drawn
    render();
    EXPECT_EQ(pixelAt(8, 8).r, 255);
}

TEST_F(QuadRunTest, QuadsQueuedWhileDrawingAreSentAndDrawnToo)
{
    const QuadMaterial red = material(solidTexture(Color4B(255, 0, 0, 255)));
    const QuadMaterial green = material(solidTexture(Color4B(0, 255, 0, 255)));
    add(red, quad(0, 0, 16, 16), -2); // drawn first: the store goes to GL with one quad
    CustomCommand queuing;
    queuing.init(-1);
    queuing.func = [&] {
        add(red, quad(16, 0, 32, 16), -2); // the red run was drawn: this one opens its own
        add(green, quad(32, 0, 48, 16));
    };
    renderer->addCommand(&queuing, nullptr);
    render();
    EXPECT_EQ(pixelAt(8, 8).r, 255);
    EXPECT_EQ(pixelAt(24, 8).r, 255);
    EXPECT_EQ(pixelAt(40, 8).g, 255);
    EXPECT_EQ(renderer->getDrawnBatches(), 3);
}

TEST_F(QuadRunTest, CleaningDropsQueuedQuadsAndTheOpenRun)
{
    const QuadMaterial red = material(solidTexture(Color4B(255, 0, 0, 255)));
    add(red, quad(0, 0, 16, 16));
    renderer->clean();
    add(red, quad(32, 32, 48, 48));
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 6);
    EXPECT_EQ(pixelAt(8, 8).r, 0);
    EXPECT_EQ(pixelAt(40, 40).r, 255);
}

} // namespace test
} // namespace ge
