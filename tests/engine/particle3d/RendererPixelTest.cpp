#include <gtest/gtest.h>

#include <functional>

#include "ParticleFixture.h"
#include "engine/particle3d/PUBeamRender.h"
#include "engine/particle3d/PUBillboardChain.h"
#include "engine/particle3d/PUParticle3DEntityRender.h"
#include "engine/particle3d/PUParticle3DModelRender.h"
#include "engine/particle3d/PURibbonTrailRender.h"
#include "tests/engine/3d/Scene3DFixture.h"

using namespace ge;

namespace {

bool isDark(test::RGBA p)
{
    return p.r < 20 && p.g < 20 && p.b < 20;
}

class ParticleRendererTest : public Scene3DFixture {
protected:
    void SetUp() override
    {
        Scene3DFixture::SetUp();
        std::srand(3);
        getRandomEngine().seed(3);
    }

    // A running technique in the scene with one emitter that emits nothing by
    // itself; particles come from forced emission.
    PUParticleSystem3D* system(PURender* render, PUEmitter** emitterOut, float size = 20.0f)
    {
        PUParticleSystem3D* technique = add3D(PUParticleSystem3D::create());
        PUPointEmitter* emitter = PUPointEmitter::create();
        emitter->setDynEmissionRate(new PUDynamicAttributeFixed(0));
        emitter->setDynAngle(new PUDynamicAttributeFixed(0));
        emitter->setDynVelocity(new PUDynamicAttributeFixed(0));
        emitter->setDynParticleAllDimensions(new PUDynamicAttributeFixed(size));
        emitter->setParticleColor(Vec4(1, 0, 0, 1));
        technique->addEmitter(emitter);
        technique->setRender(render);
        technique->startParticleSystem();
        technique->forceUpdate(0.0f); // prepares the pools
        *emitterOut = emitter;
        return technique;
    }
};

TEST_F(ParticleRendererTest, EachKindDrawsItsParticleAtItsPlace)
{
    struct Case {
        const char* name;
        std::function<PURender*()> make;
    };
    const Case cases[] = {
        {"quad", [] { return PUParticle3DQuadRender::create(); }},
        {"box", [] { return PUParticle3DBoxRender::create(); }},
        {"sphere", [] { return PUSphereRender::create(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PUEmitter* emitter = nullptr;
        PUParticleSystem3D* technique = system(c.make(), &emitter);
        frame();
        EXPECT_TRUE(isDark(pixel(32, 32))); // no particle, nothing drawn
        technique->forceEmission(emitter, 1);
        frame();
        // 20 units at distance 100 with a 60 degree view: about 11 pixels.
        EXPECT_RGB(pixel(32, 32), 255, 0, 0);
        EXPECT_TRUE(isDark(pixel(32 + 10, 32)));
        EXPECT_TRUE(isDark(pixel(32, 32 + 10)));
        technique->removeFromParent();
    }
}

TEST_F(ParticleRendererTest, QuadOriginPutsTheNamedCornerOnTheParticle)
{
    struct Case {
        PUParticle3DQuadRender::Origin origin;
        int dx, dy; // a pixel inside the quad, relative to the particle
    };
    const Case cases[] = {
        {PUParticle3DQuadRender::BOTTOM_LEFT, 5, 5},
        {PUParticle3DQuadRender::TOP_RIGHT, -5, -5},
        {PUParticle3DQuadRender::CENTER, 0, 0},
    };
    for (const Case& c : cases) {
        PUParticle3DQuadRender* render = PUParticle3DQuadRender::create();
        render->setOrigin(c.origin);
        PUEmitter* emitter = nullptr;
        PUParticleSystem3D* technique = system(render, &emitter);
        technique->forceEmission(emitter, 1);
        frame();
        EXPECT_RGB(pixel(32 + c.dx, 32 + c.dy), 255, 0, 0) << c.origin;
        if (c.dx != 0)
            EXPECT_TRUE(isDark(pixel(32 - c.dx, 32 - c.dy))) << c.origin;
        technique->removeFromParent();
    }
}

TEST_F(ParticleRendererTest, SteppedFramesMoveTheParticlesUp)
{
    PUParticleSystem3D* technique = add3D(PUParticleSystem3D::create());
    PUPointEmitter* emitter = PUPointEmitter::create();
    emitter->setDynEmissionRate(new PUDynamicAttributeFixed(10));
    emitter->setDynAngle(new PUDynamicAttributeFixed(0));
    emitter->setDynVelocity(new PUDynamicAttributeFixed(40)); // straight up, 40 units a second
    emitter->setDynParticleAllDimensions(new PUDynamicAttributeFixed(6));
    emitter->setDynTotalTimeToLive(new PUDynamicAttributeFixed(1));
    emitter->setParticleColor(Vec4(0, 1, 0, 1));
    technique->addEmitter(emitter);
    technique->setRender(PUParticle3DQuadRender::create());
    technique->startParticleSystem();
    // Stepped by hand: the director's frames take real time, drawn with a zero step.
    for (int i = 0; i < 6; ++i)
        technique->update(0.1f);
    frame();
    // A column of particles from the emitter up to 20 units (about 11 pixels) above it.
    const int rowsLit = [&] {
        int lit = 0;
        for (int y = 32; y < 64; ++y)
            lit += pixel(32, y).g > 200;
        return lit;
    }();
    EXPECT_GE(rowsLit, 8);
    EXPECT_LE(rowsLit, 16);
    EXPECT_TRUE(isDark(pixel(32, 20))); // nothing below the emitter
    // A stopped system keeps drawing until its particles expire, then stops.
    technique->stopParticleSystem();
    for (int i = 0; i < 12; ++i)
        technique->update(0.1f);
    frame();
    EXPECT_EQ(technique->getAliveParticleCount(), 0);
    EXPECT_TRUE(isDark(pixel(32, 40)));
}

TEST_F(ParticleRendererTest, QuadSettingsAndCopies)
{
    PUParticle3DQuadRender* quad = PUParticle3DQuadRender::create();
    EXPECT_TRUE(quad->getDrawState()->getCullFace());
    EXPECT_TRUE(quad->setProperty("billboard_type", "perpendicular_self"));
    EXPECT_FALSE(quad->getDrawState()->getCullFace());
    EXPECT_FALSE(quad->setProperty("billboard_type", "sideways"));
    quad->setTextureCoordsRows(2);
    quad->setTextureCoordsColumns(2);
    struct Case {
        unsigned short index;
        Vec2 lowerLeft;
    };
    for (const Case& c :
         {Case{0, Vec2(0, 0.5f)}, Case{1, Vec2(0.5f, 0.5f)}, Case{2, Vec2(0, 0)}, Case{3, Vec2(0.5f, 0)}}) {
        PUParticle3D particle;
        particle.textureCoordsCurrent = c.index;
        quad->determineUVCoords(&particle);
        EXPECT_EQ(particle.lowerLeftUV, c.lowerLeft) << c.index;
        EXPECT_EQ(particle.upperRightUV, c.lowerLeft + Vec2(0.5f, 0.5f)) << c.index;
    }
    auto* copy = static_cast<PUParticle3DQuadRender*>(quad->clone());
    EXPECT_FALSE(copy->getDrawState()->getCullFace()); // the type carries its culling
    EXPECT_EQ(copy->getTextureCoordsRows(), 2);
    EXPECT_EQ(copy->getProgramState() != nullptr, true);
    EXPECT_EQ(copy->getTexture(), nullptr); // no texture: the colour program
}

} // namespace

namespace {

using Chain = PUBillboardChain;

Chain::Element element(const Vec3& position, float width = 2.0f, float texCoord = 0.0f)
{
    return Chain::Element(position, width, texCoord, Vec4(0, 0, 1, 1), Quaternion());
}

class BillboardChainTest : public ParticleRendererTest {};

TEST_F(BillboardChainTest, RingOfElementsPerChain)
{
    Chain chain("chain", "", 3, 1);
    EXPECT_EQ(chain.getNumChainElements(0), 0u);
    chain.removeChainElement(0); // empty: nothing
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f})
        chain.addChainElement(0, element(Vec3(x, 0, 0)));
    EXPECT_EQ(chain.getNumChainElements(0), 3u);
    EXPECT_EQ(chain.getChainElement(0, 0).position.x, 4.0f); // the head
    EXPECT_EQ(chain.getChainElement(0, 2).position.x, 2.0f); // the tail; 1 fell off
    chain.removeChainElement(0);
    EXPECT_EQ(chain.getNumChainElements(0), 2u);
    chain.removeChainElement(0);
    chain.removeChainElement(0);
    EXPECT_EQ(chain.getNumChainElements(0), 0u);
    chain.addChainElement(5, element(Vec3())); // no such chain: nothing
    // Chains times elements stay within 16-bit vertex numbers.
    Chain huge("huge", "", 1000, 1000);
    EXPECT_LE(huge.getNumberOfChains() * huge.getMaxElementsPerChain(), Chain::kMaxVertexElements);
}

TEST_F(BillboardChainTest, StripsFaceTheEye)
{
    Chain chain("chain", "", 4, 1);
    chain.addChainElement(0, element(Vec3(0, 0, 0), 2.0f, 0.0f));
    Mat4 eye;
    Mat4::createTranslation(Vec3(0, 0, 10), &eye);
    chain.updateVertexBuffer(eye);
    for (const Chain::Vertex& v : chain.getVertices())
        EXPECT_EQ(v.position, Vec3()); // one element draws nothing
    chain.addChainElement(0, element(Vec3(1, 0, 0), 2.0f, 0.25f));
    chain.setTextureCoordDirection(Chain::TCD_V);
    chain.updateVertexBuffer(eye);
    chain.updateIndexBuffer();
    // Slots fill from the end: the head (1, 0, 0) is slot 2, the first element slot 3.
    const std::vector<Chain::Vertex>& v = chain.getVertices();
    EXPECT_EQ(v[4].position, Vec3(1, -1, 0));
    EXPECT_EQ(v[5].position, Vec3(1, 1, 0));
    EXPECT_EQ(v[6].position, Vec3(0, -1, 0));
    EXPECT_EQ(v[7].position, Vec3(0, 1, 0));
    EXPECT_EQ(v[4].u, 0.0f);
    EXPECT_EQ(v[5].u, 1.0f);
    EXPECT_EQ(v[5].v, 0.25f);
    const std::vector<std::uint16_t>& i = chain.getIndices();
    EXPECT_EQ(std::vector<std::uint16_t>(i.begin(), i.begin() + 6), (std::vector<std::uint16_t>{4, 5, 6, 5, 7, 6}));
}

} // namespace

namespace {

class BeamRenderTest : public ParticleRendererTest {};

TEST_F(BeamRenderTest, BeamsReachTheirParticlesAndRecycleTheirChains)
{
    PUBeamRender* beam = PUBeamRender::create();
    beam->setDeviation(0); // straight beams
    EXPECT_TRUE(beam->setProperty("use_vertex_colours", true));
    EXPECT_TRUE(beam->setProperty("jump", true)); // inner points snap to their places
    EXPECT_TRUE(beam->setProperty("number_of_segments", 2u));
    PUEmitter* emitter = nullptr;
    PUParticleSystem3D* technique = system(beam, &emitter, 4.0f);
    technique->setParticleQuota(3);
    technique->startParticleSystem(); // the quota counts from the next preparation
    technique->forceUpdate(0.0f);
    ASSERT_NE(beam->getChain(), nullptr);
    EXPECT_EQ(beam->getChain()->getNumberOfChains(), 3u);
    emitter->setLocalPosition(Vec3(0, 20, 0));
    technique->forceEmission(emitter, 1);
    auto* particle = static_cast<PUParticle3D*>(technique->getParticlePool().getActiveDataList().front());
    ASSERT_NE(particle->visualData, nullptr);
    technique->forceUpdate(0.01f);
    frame();
    // A red band from the system's origin up to the particle 20 units above.
    EXPECT_RGB(pixel(32, 34), 255, 0, 0);
    EXPECT_RGB(pixel(32, 40), 255, 0, 0);
    EXPECT_TRUE(isDark(pixel(32, 20)));
    EXPECT_TRUE(isDark(pixel(40, 36)));

    // Expiry hands the chain back; the next particle reuses it.
    Ref* data = particle->visualData;
    particle->timeToLive = 0.0f;
    technique->forceUpdate(0.1f);
    EXPECT_EQ(particle->visualData, nullptr);
    technique->forceEmission(emitter, 1);
    auto* next = static_cast<PUParticle3D*>(technique->getParticlePool().getActiveDataList().back());
    EXPECT_EQ(next->visualData, data);
    // A restart tears the chain down and leaves no particle pointing into it.
    technique->startParticleSystem();
    EXPECT_EQ(next->visualData, nullptr);
}

} // namespace

namespace {

class ModelRenderTest : public ParticleRendererTest {};

TEST_F(ModelRenderTest, OneModelPerParticleOrInvisibleWithoutAModel)
{
    const std::string obj = dir + "/square.obj";
    {
        FILE* f = std::fopen(obj.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nf 1 2 3\nf 1 3 4\n", f);
        std::fclose(f);
        files.push_back(obj);
    }
    PUParticle3DModelRender* models = PUParticle3DModelRender::create(obj);
    PUEmitter* emitter = nullptr;
    PUParticleSystem3D* technique = system(models, &emitter, 20.0f);
    technique->forceEmission(emitter, 1);
    frame();
    EXPECT_EQ(models->getModelCount(), 500u); // one per slot of the quota
    EXPECT_FALSE(isDark(pixel(32, 32)));
    EXPECT_TRUE(isDark(pixel(32 + 12, 32)));
    technique->removeFromParent();

    PUParticle3DModelRender* missing = PUParticle3DModelRender::create(dir + "/nothing.obj");
    technique = system(missing, &emitter);
    technique->forceEmission(emitter, 1);
    frame();
    EXPECT_FALSE(missing->isVisible());
    EXPECT_EQ(missing->getModelCount(), 0u);
}

} // namespace

namespace {

class RibbonTrailTest : public ParticleRendererTest {};

TEST_F(RibbonTrailTest, ChainsFollowTheirNodesAndFade)
{
    PURibbonTrail trail("trail", "", 10, 4);
    Node* a = Node::create();
    Node* b = Node::create();
    EXPECT_TRUE(trail.addNode(a));
    EXPECT_FALSE(trail.addNode(a)); // tracked already
    EXPECT_TRUE(trail.addNode(b));
    EXPECT_EQ(trail.getChainIndexForNode(a), 0u);
    EXPECT_EQ(trail.getChainIndexForNode(b), 1u);
    trail.setTrailLength(100); // element length 10
    a->setPosition3D(Vec3(25, 0, 0));
    trail.update(0.1f);
    std::vector<float> xs;
    for (std::size_t i = 0; i < trail.getNumChainElements(0); ++i)
        xs.push_back(trail.getChainElement(0, i).position.x);
    EXPECT_EQ(xs, (std::vector<float>{25, 20, 10, 0}));
    EXPECT_EQ(trail.getNumChainElements(1), 2u); // b did not move

    trail.setWidthChange(0, 2);
    trail.timeUpdate(1.0f);
    EXPECT_EQ(trail.getChainElement(0, 0).width, 10.0f); // the head keeps its width
    EXPECT_EQ(trail.getChainElement(0, 1).width, 8.0f);
    trail.timeUpdate(10.0f);
    EXPECT_EQ(trail.getChainElement(0, 3).width, 0.0f);

    trail.removeNode(a);
    EXPECT_EQ(trail.getNumChainElements(0), 0u);
    Node* c = Node::create();
    EXPECT_TRUE(trail.addNode(c));
    EXPECT_EQ(trail.getChainIndexForNode(c), 0u); // the freed chain is handed out next
}

TEST_F(RibbonTrailTest, RendererDrawsATrailPerParticle)
{
    PURibbonTrailRender* ribbons = PURibbonTrailRender::create();
    ribbons->setRandomInitialColour(false);
    ribbons->setInitialColour(Vec4(0, 1, 0, 1));
    ribbons->setColourChange(Vec4(0, 0, 0, 0));
    ribbons->setTrailWidth(4);
    ribbons->setTrailLength(60);
    PUEmitter* emitter = nullptr;
    PUParticleSystem3D* technique = system(ribbons, &emitter);
    emitter->setDynVelocity(new PUDynamicAttributeFixed(100));
    emitter->setDynParticleAllDimensions(new PUDynamicAttributeFixed(6)); // its own width goes to its ribbon
    ASSERT_NE(ribbons->getTrail(), nullptr);
    technique->forceEmission(emitter, 1);
    auto* particle = static_cast<PUParticle3D*>(technique->getParticlePool().getActiveDataList().front());
    frame(); // the particle takes its record and its node is tracked
    // The renderer moves each particle's node as it draws; the trail follows
    // the nodes in the next update.
    for (int i = 0; i < 20; ++i) {
        technique->forceUpdate(0.01f);
        frame();
    }
    // A green ribbon from the emitter up to the particle 20 units above.
    EXPECT_TRUE(pixel(32, 36).g > 200);
    EXPECT_TRUE(isDark(pixel(40, 36)));
    ASSERT_NE(particle->visualData, nullptr);
    // A restart tears the trail down; the particle keeps no record of it.
    technique->startParticleSystem();
    EXPECT_EQ(particle->visualData, nullptr);
    technique->forceUpdate(0.0f);
    EXPECT_NE(ribbons->getTrail(), nullptr);

    // Without a parent node there is nowhere to hang the trail's nodes.
    PUParticleSystem3D* orphan = PUParticleSystem3D::create();
    PURibbonTrailRender* lonely = PURibbonTrailRender::create();
    orphan->addEmitter(PUPointEmitter::create());
    orphan->setRender(lonely);
    orphan->startParticleSystem();
    orphan->forceUpdate(0.1f);
    EXPECT_EQ(lonely->getTrail(), nullptr);
    orphan->draw(nullptr, Mat4(), 0);
}

// A renderer replaced while it holds records may outlive its system: it
// gives everything back at the replacement and never reaches the system again.
TEST_F(RibbonTrailTest, ReplacedRendererOutlivesItsSystem)
{
    for (bool beam : {false, true}) {
        SCOPED_TRACE(beam ? "beam" : "ribbon trail");
        PURender* old = beam ? static_cast<PURender*>(PUBeamRender::create()) : PURibbonTrailRender::create();
        old->retain();
        PUEmitter* emitter = nullptr;
        PUParticleSystem3D* technique = system(old, &emitter);
        technique->forceEmission(emitter, 2);
        technique->forceUpdate(0.01f);
        frame(); // records are handed out as the particles are drawn
        auto* particle = static_cast<PUParticle3D*>(technique->getParticlePool().getActiveDataList().front());
        ASSERT_NE(particle->visualData, nullptr);

        technique->setRender(PUParticle3DQuadRender::create());
        EXPECT_EQ(particle->visualData, nullptr);
        EXPECT_EQ(old->getParticleSystem(), nullptr);
        technique->forceEmission(emitter, 1); // no listener left behind
        technique->forceUpdate(0.01f);
        frame();
        technique->removeFromParent();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
        old->release(); // after its system is gone
    }
}

} // namespace
