/*
 * Checks how a 2D particle system is built from a dictionary, how it emits, ages and draws, and
 * how a batch node keeps the quads of several systems in one shared atlas. The usual case sets a
 * few properties, steps the system by hand with update, then compares counts, atlas positions,
 * quad corners or pixels with values worked out from rate, life and speed. Systems are left to the
 * autorelease pool, so a test that drains it early must retain what it still needs. Tests that
 * depend on chance call std::srand before any particle is made, which keeps their draws
 * repeatable.
 */
#include "tests/engine/text/TextTestSupport.h"

#include "engine/foundation/FileUtils.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/particle2d/ParticleBatchNode.h"
#include "engine/particle2d/ParticleExamples.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "tests/engine/renderer/RendererFixture.h"

#include <cstdlib>

namespace ge {
namespace test {

namespace {

// Builds a complete definition that loads without error, so a test can change one key and know
// that any difference comes from that key. Each call returns a fresh map, and callers may edit it
// freely.
ValueMap gravityDictionary(int maxParticles = 20)
{
    ValueMap d;
    d["maxParticles"] = Value(maxParticles);
    d["angle"] = Value(90.0f);
    d["duration"] = Value(-1.0f);
    // This pair of blend factors is what DictionaryReadsBothModes expects isBlendAdditive to
    // accept.
    d["blendFuncSource"] = Value(770);
    d["blendFuncDestination"] = Value(1);
    d["startColorRed"] = Value(1.0f);
    d["startColorAlpha"] = Value(1.0f);
    d["finishColorAlpha"] = Value(1.0f);
    d["startParticleSize"] = Value(8.0f);
    d["finishParticleSize"] = Value(-1.0f);
    d["sourcePositionx"] = Value(30.0f);
    d["sourcePositiony"] = Value(40.0f);
    d["emitterType"] = Value(0);
    d["gravityx"] = Value(0.0f);
    d["gravityy"] = Value(-10.0f);
    d["speed"] = Value(50.0f);
    // The emission rate has no key of its own: it follows from the count and this lifespan, 20 / 2
    // = 10 particles a second by default.
    d["particleLifespan"] = Value(2.0f);
    return d;
}

class ParticleTest : public RendererFixture {
protected:
    void TearDown() override
    {
        // The pool goes first, so that the systems and textures it releases are destroyed while
        // the fixture's renderer is still set up.
        drainPool();
        RendererFixture::TearDown();
    }
};

} // namespace

// The same base definition is read once as gravity mode and once as radius mode, and only the keys
// belonging to the second mode are added for the second read.
TEST_F(ParticleTest, DictionaryReadsBothModes)
{
    ValueMap gravity = gravityDictionary();
    ParticleSystemQuad* system = ParticleSystemQuad::create(gravity);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getTotalParticles(), 20);
    EXPECT_FLOAT_EQ(system->getEmissionRate(), 10);
    EXPECT_EQ(system->getPosition(), Vec2(30, 40)); // the node moves, not the source
    EXPECT_EQ(system->getSourcePosition(), Vec2::ZERO);
    EXPECT_TRUE(system->isBlendAdditive());
    EXPECT_EQ(system->getGravity(), Vec2(0, -10));
    EXPECT_EQ(system->getTexture(), nullptr);

    ValueMap radius = gravityDictionary();
    radius["emitterType"] = Value(1);
    radius["configName"] = Value("designed");
    // Given as text on purpose: a number may arrive as a string, and together with configName it
    // loses its fraction, so 12.7 is read as 12.
    radius["maxRadius"] = Value("12.7");
    radius["minRadius"] = Value(-1.0f);
    radius["rotatePerSecond"] = Value(90.0f);
    system = ParticleSystemQuad::create(radius);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getEmitterMode(), ParticleSystem::Mode::RADIUS);
    EXPECT_FLOAT_EQ(system->getStartRadius(), 12); // integer reading with a config name
    EXPECT_FLOAT_EQ(system->getEndRadius(), -1);
    // The definition has no key for this variance, and a missing key reads as 0.
    EXPECT_FLOAT_EQ(system->getEndRadiusVar(), 0);
}

TEST_F(ParticleTest, BadDefinitionsFail)
{
    struct Case {
        const char* key;
        Value value;
    };
    // Each row spoils one key of a good definition. The accepted emitter types elsewhere in these
    // tests are 0 and 1, so 2 is the first one past them; the counts lie just outside 0 to
    // MAX_PARTICLES. The image rows fail at successive stages: text that does not decode, data
    // that unpacks to something other than an image, and data that unpacks to 32 MiB of one letter
    // from a small input.
    const Case cases[] = {
        {"emitterType", Value(2)},
        {"maxParticles", Value(-1)},
        {"maxParticles", Value(ParticleSystem::MAX_PARTICLES + 1)},
        {"textureImageData", Value("not base64 of a gzip stream")},
        {"textureImageData", Value(base64(deflated("not an image", 31)))},
        {"textureImageData", Value(base64(deflated(std::string(32u << 20, 'x'), 31)))},
    };
    for (const Case& c : cases) {
        ValueMap d = gravityDictionary();
        d[c.key] = c.value;
        EXPECT_EQ(ParticleSystemQuad::create(d), nullptr) << c.key;
    }
    EXPECT_EQ(ParticleSystemQuad::create("/no/such/particles.plist"), nullptr);
    // A negative count makes creation itself fail, so the caller gets null and not an empty
    // system.
    EXPECT_EQ(ParticleSystemQuad::createWithTotalParticles(-5), nullptr);
}

TEST_F(ParticleTest, EmbeddedTextureAndFileTexture)
{
    const std::string dir = freshFolder("particles");
    writeSolidPng(dir + "spot.png", 4, 4, Color4B(255, 255, 255, 255));
    ValueMap d = gravityDictionary();
    // The named file does not exist, so a texture on the finished system can only have come from
    // the embedded data below.
    d["textureFileName"] = Value("missing.png");
    d["textureImageData"] = Value(base64(deflated(readFile(dir + "spot.png"), 31)));
    d["yCoordFlipped"] = Value(-1);
    // Seeds are written only when this variable is set; an ordinary run skips the block, and the
    // checks after it do not depend on it.
    if (std::getenv("GE_FUZZ_SEED_DIR")) {
        ValueMap radius = gravityDictionary();
        radius["emitterType"] = Value(1);
        // Both definitions go through the same seed.plist, which works because each is read back
        // before the next one overwrites it.
        for (auto* seed : {&d, &radius}) {
            const std::string path = dir + "seed.plist";
            FileUtils::getInstance()->writeValueMapToFile(*seed, path);
            keepAsFuzzSeedIn("particles", seed == &d ? "embedded" : "radius", readFile(path));
        }
    }
    ParticleSystemQuad* embedded = ParticleSystemQuad::create(d);
    ASSERT_NE(embedded, nullptr);
    ASSERT_NE(embedded->getTexture(), nullptr);
    // Four pixels wide, like spot.png, which shows that the image survived packing and unpacking.
    EXPECT_EQ(embedded->getTexture()->getPixelsWide(), 4);

    ValueMap fromFile = gravityDictionary();
    fromFile["textureFileName"] = Value("spot.png");
    ParticleSystemQuad* file = ParticleSystemQuad::create(fromFile);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getTexture(), nullptr); // no folder given: not found
    // The same system is initialised a second time, now with the folder that the relative name is
    // looked up in, and this time the texture is found.
    ASSERT_TRUE(file->initWithDictionary(fromFile, dir));
    EXPECT_NE(file->getTexture(), nullptr);
    // A texture named outside the definition's folder is not loaded.
    ValueMap outside = gravityDictionary();
    // The folder path ends in a slash, so parent_path only strips that slash and filename then
    // yields the folder's own name. Seen from the folder, the result climbs out and comes back to
    // the same spot.png.
    outside["textureFileName"] =
        Value("../" + std::filesystem::path(dir).parent_path().filename().string() + "/spot.png");
    ParticleSystemQuad* refused = ParticleSystemQuad::create(outside);
    // A texture file that is not loaded does not fail the definition, unlike bad embedded data:
    // the system exists, just without a texture.
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->getTexture(), nullptr);
}

// Follows one system through its whole run at 10 particles a second, that is one every 0.1 s, each
// living 1 s. The step sizes are chosen so that no count falls on an exact multiple of the
// interval.
TEST_F(ParticleTest, EmissionDurationAndRemoval)
{
    std::srand(7);
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(100);
    system->setLife(1);
    system->setEmissionRate(10);
    system->setDuration(0.5f);
    system->update(0.25f);
    // 0.25 s holds two whole intervals; the remaining 0.05 s is carried into the next step.
    EXPECT_EQ(system->getParticleCount(), 2);
    system->update(0.3f); // passes the duration: still emits, then stops
    // The carried 0.05 s plus 0.3 s gives three more particles, 2 + 3 = 5. The elapsed time is now
    // 0.55 s, past the 0.5 s duration.
    EXPECT_EQ(system->getParticleCount(), 5);
    EXPECT_FALSE(system->isActive());
    system->update(0.5f);
    // A particle ages by the whole step in which it was emitted. The first two have reached 0.25 +
    // 0.3 + 0.5 = 1.05 s and are gone, while the other three stand at 0.8 s.
    EXPECT_EQ(system->getParticleCount(), 3); // the first two died
    system->update(1.0f);
    EXPECT_EQ(system->getParticleCount(), 0);

    // A zero rate never emits and never times out; added particles still live.
    system->resetSystem();
    system->setEmissionRate(0);
    system->update(5);
    EXPECT_TRUE(system->isActive());
    // Adding by hand does not go through the emission rate, so it works while the rate is 0.
    system->addParticles(3);
    EXPECT_EQ(system->getParticleCount(), 3);
    // Adding is bounded by the arrays, whatever the caller asks.
    system->addParticles(1 << 30);
    // Three were alive, so only 97 of the requested particles fit in the 100 slots.
    EXPECT_EQ(system->getParticleCount(), 100);
    // A negative count of any size empties the list at most; the live count does not go below 0.
    system->addParticles(-(1 << 30));
    EXPECT_EQ(system->getParticleCount(), 0);
    // Paused: the accumulator's time is dropped.
    system->setEmissionRate(10);
    system->pauseEmissions();
    system->update(0.5f);
    EXPECT_EQ(system->getParticleCount(), 0);
    system->resumeEmissions();
    // 0.05 s is half an interval, so nothing is due. Had the paused 0.5 s been kept, five
    // particles would appear here.
    system->update(0.05f);
    EXPECT_EQ(system->getParticleCount(), 0);
}

TEST_F(ParticleTest, MotionRules)
{
    std::srand(3);
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(4);
    system->setLife(10);
    system->setSpeed(10);
    system->setAngle(0);
    system->setStartSize(4);
    // With this marker the end size follows the start size, so the quad keeps its width of 4 for
    // the particle's whole life.
    system->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    system->setPositionType(ParticleSystem::PositionType::GROUPED);
    system->addParticles(1);
    system->update(1);
    // The centre is the mean of the left and right corners: after 1 s at speed 10 the edges lie
    // near 8 and 12, giving 10 for the centre and 4 for the width.
    const V3F_C4B_T2F_Quad& q = system->getQuads()[0];
    // Moved 10 to the right, size kept at 4, an axis-aligned square.
    EXPECT_NEAR((q.tl.vertices.x + q.tr.vertices.x) / 2, 10, 1e-3);
    EXPECT_NEAR(q.tr.vertices.x - q.tl.vertices.x, 4, 1e-3);
    EXPECT_NEAR(q.tl.vertices.y - q.bl.vertices.y, 4, 1e-3);

    // A particle drawn with no life goes before it moves.
    ParticleSystemQuad* instant = ParticleSystemQuad::createWithTotalParticles(4);
    instant->setLife(0);
    instant->addParticles(2);
    instant->update(0.1f);
    EXPECT_EQ(instant->getParticleCount(), 0);

    // Lowering the total below the live count shortens the list.
    ParticleSystemQuad* shrink = ParticleSystemQuad::createWithTotalParticles(10);
    // A long life keeps age out of the picture, so a lower count later on can only come from the
    // new total.
    shrink->setLife(100);
    shrink->setEmissionRate(1000);
    shrink->update(1);
    // A rate of 1000 for one second asks for far more than the ten slots, and emission stops at
    // the total.
    EXPECT_EQ(shrink->getParticleCount(), 10);
    shrink->setTotalParticles(4);
    // Setting the total does not touch the live particles by itself; the next update cuts the list
    // down.
    EXPECT_EQ(shrink->getParticleCount(), 10);
    shrink->update(0.001f);
    EXPECT_LE(shrink->getParticleCount(), 4);
}

// Each batched system owns a run of consecutive quads in the atlas, as long as its total, and the
// runs lie in z order without gaps. Adding, reordering and removing children must therefore move
// the other systems' start indices as well.
TEST_F(ParticleTest, BatchRangesFollowZOrderAndRemoval)
{
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(solidTexture(Color4B(255, 255, 255, 255)), 4);
    ASSERT_NE(batch, nullptr);
    ParticleSystemQuad* a = ParticleSystemQuad::createWithTotalParticles(3);
    ParticleSystemQuad* b = ParticleSystemQuad::createWithTotalParticles(5);
    ParticleSystemQuad* c = ParticleSystemQuad::createWithTotalParticles(2);
    batch->addChild(a, 2);
    batch->addChild(b, 1);
    batch->addChild(c, 3);
    EXPECT_EQ(batch->getChildren().at(0), b);
    // Sorted by z the order is b, a, c with totals 5, 3 and 2, so the runs start at 0, 5 and 8 and
    // end at 10. The batch was created for 4 quads and had to grow.
    EXPECT_EQ(b->getAtlasIndex(), 0);
    EXPECT_EQ(a->getAtlasIndex(), 5);
    EXPECT_EQ(c->getAtlasIndex(), 8);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 10);
    EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 10);
    // Once batched, a system has no quads of its own; they live in the batch's atlas.
    EXPECT_EQ(a->getQuads(), nullptr);

    batch->reorderChild(b, 5);
    // With b moved to the end, a takes 0 to 2, c takes 3 and 4, and b takes 5 to 9.
    EXPECT_EQ(a->getAtlasIndex(), 0);
    EXPECT_EQ(c->getAtlasIndex(), 3);
    EXPECT_EQ(b->getAtlasIndex(), 5);

    // A batched system cannot grow into its neighbour's range.
    a->setTotalParticles(50);
    EXPECT_EQ(a->getTotalParticles(), 3);

    batch->removeChild(a, true);
    // The three quads of a are closed up: c moves from 3 to 0 and b from 5 to 2, leaving 2 + 5 = 7
    // in use.
    EXPECT_EQ(c->getAtlasIndex(), 0);
    EXPECT_EQ(b->getAtlasIndex(), 2);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 7);
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);

    // Only particle systems join a batch.
    batch->addChild(Node::create(), 0, 0);
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    batch->insertChild(nullptr, 0);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
}

// The batch draws its atlas whole, so slots of dead particles must be flattened or their last
// picture would remain on screen.
TEST_F(ParticleTest, BatchedParticlesThatDieLeaveNoQuadBehind)
{
    std::srand(11);
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(solidTexture(Color4B(255, 255, 255, 255)), 8);
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(8);
    system->setStartSize(4);
    system->setLife(1);
    system->setSpeed(20);
    batch->addChild(system, 0, 0);
    system->addParticles(6);
    system->update(0.1f);
    const V3F_C4B_T2F_Quad* quads = batch->getTextureAtlas()->getQuads();
    // The sixth particle's quad must have been written first; otherwise the check after the deaths
    // would also hold for slots that were never filled.
    EXPECT_NE(quads[5].tr.vertices.x, 0);
    system->update(2.0f); // every particle dies at once
    EXPECT_EQ(system->getParticleCount(), 0);
    // Equal left and right corners and equal top and bottom corners mean a quad with no area,
    // which draws nothing.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(quads[i].tl.vertices.x, quads[i].tr.vertices.x) << i;
        EXPECT_EQ(quads[i].tl.vertices.y, quads[i].bl.vertices.y) << i;
    }
}

TEST_F(ParticleTest, SystemThatOutlivesItsBatchRunsOnItsOwn)
{
    std::srand(12);
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(solidTexture(Color4B(255, 255, 255, 255)), 8);
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(8);
    system->setLife(1);
    // This extra reference must be taken before the pool is drained, and the release at the end
    // balances it. Without it the system would go together with its batch.
    system->retain(); // held elsewhere, as a script would
    batch->addChild(system, 0, 0);
    system->addParticles(4);
    drainPool(); // the batch goes, its child stays
    // The departing batch has to clear both back pointers, since the system would otherwise follow
    // them into freed memory when its particles die.
    EXPECT_EQ(system->getBatchNode(), nullptr);
    EXPECT_EQ(system->getParent(), nullptr);
    system->update(2.0f); // the particles die: nothing left to tell
    EXPECT_EQ(system->getParticleCount(), 0);
    system->release();
}

TEST_F(ParticleTest, SteppedFramesDrawTheSameStandaloneAndBatched)
{
    Texture2D* white = solidTexture(Color4B(255, 255, 255, 255));
    // Renders one run and returns its pixels. Clearing the target and reseeding at the start gives
    // both runs an empty picture and the same random angles, so the way of drawing is the only
    // difference.
    auto run = [&](bool batched) {
        glClear(GL_COLOR_BUFFER_BIT);
        std::srand(1234);
        ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(60);
        system->setTexture(white);
        system->setPosition(32, 16);
        system->setDuration(ParticleSystem::DURATION_INFINITY);
        system->setLife(3);
        // One particle falls due per 1/30 s frame. Forty frames last about 1.33 s, so neither the
        // 60 slots nor the 3 s life is reached.
        system->setEmissionRate(30);
        system->setAngle(90);
        system->setAngleVar(40);
        system->setSpeed(15);
        system->setStartSize(3);
        system->setEndSize(-1);
        system->setStartColor(Color4F(1, 0.5f, 0.25f, 1));
        system->setEndColor(Color4F(1, 0.5f, 0.25f, 1));
        system->setPositionType(ParticleSystem::PositionType::GROUPED);
        // A batched system is drawn through its batch, so the batch is visited in its place.
        Node* root = system;
        if (batched) {
            ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(white, 60);
            batch->addChild(system, 0, 0);
            root = batch;
        }
        for (int frame = 0; frame < 40; ++frame)
            system->update(1.0f / 30);
        root->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
        return readPixels(0, 0, kSize, kSize);
    };
    const std::vector<uint8_t> standalone = run(false);
    const std::vector<uint8_t> batched = run(true);
    int lit = 0;
    // Pixels are four bytes each, so this step looks at the red byte of every pixel.
    for (std::size_t i = 0; i < standalone.size(); i += 4)
        lit += standalone[i] > 0;
    // Two black pictures would compare equal, so the first must show something for the last check
    // to mean anything.
    EXPECT_GT(lit, 20);
    // Nothing is drawn below the emitter: the particles rise.
    EXPECT_EQ(pixelAt(32, 2).r, 0);
    EXPECT_EQ(standalone, batched);
}

} // namespace test
} // namespace ge

namespace ge {
namespace test {

// Presets fill in their own values at creation, and the derived ones must agree: for fire, 100
// particles over a life of 3 give a rate of 100 / 3.
TEST_F(ParticleTest, PresetsShareTheSpotAndFollowTheirRows)
{
    ParticleFire* fire = ParticleFire::createWithTotalParticles(100);
    ASSERT_NE(fire, nullptr);
    EXPECT_FLOAT_EQ(fire->getEmissionRate(), 100.0f / 3);
    EXPECT_TRUE(fire->isBlendAdditive());
    EXPECT_EQ(fire->getPosVar(), Vec2(40, 20));
    ParticleSmoke* smoke = ParticleSmoke::create();
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->getTotalParticles(), 200);
    EXPECT_EQ(smoke->getTexture(), fire->getTexture()); // one texture for all
    EXPECT_NE(smoke->getTexture(), nullptr);
    ParticleSun* sun = ParticleSun::create();
    EXPECT_TRUE(sun->isBlendAdditive());
    EXPECT_FALSE(sun->isOpacityModifyRGB()); // additive was set before the texture arrived
    ParticleSnow* snow = ParticleSnow::create();
    EXPECT_FLOAT_EQ(snow->getEmissionRate(), 10);
    // A variance reaches to both sides of the source, so half the window's width spreads the snow
    // over a full width.
    EXPECT_EQ(snow->getPosVar().x, Director::getInstance()->getWinSize().width / 2);

    std::srand(5);
    ParticleExplosion* explosion = ParticleExplosion::create();
    explosion->update(0.05f);
    EXPECT_TRUE(explosion->isActive());
    // The steps add up to 0.11 s, so the burst's duration must lie between 0.05 and 0.11 s.
    explosion->update(0.06f);
    EXPECT_FALSE(explosion->isActive());
    EXPECT_GT(explosion->getParticleCount(), 600);

    // The spot: opaque white centre, transparent border.
    Texture2D* spot = particleSpotTexture();
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->getPixelsWide(), 32);
    ParticleMeteor* meteor = ParticleMeteor::create();
    // These overrides remove the preset's motion and spread, leaving one white particle of size 32
    // centred on (32, 32), which covers 16 to 48 on both axes.
    meteor->setPosition(32, 32);
    meteor->setPosVar(Vec2::ZERO);
    meteor->setStartSize(32);
    meteor->setStartSizeVar(0);
    meteor->setSpeed(0);
    meteor->setSpeedVar(0);
    meteor->setGravity(Vec2::ZERO);
    meteor->setStartColor(Color4F(1, 1, 1, 1));
    meteor->setStartColorVar(Color4F(0, 0, 0, 0));
    meteor->setEndColor(Color4F(1, 1, 1, 1));
    meteor->setBlendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED);
    meteor->setPositionType(ParticleSystem::PositionType::GROUPED);
    meteor->addParticles(1);
    // A step of zero time neither ages nor moves the particle and lets no others fall due.
    meteor->update(0);
    meteor->visit(renderer, Mat4::IDENTITY, 0);
    renderer->render();
    EXPECT_GT(pixelAt(32, 32).r, 200);
    // 15 pixels above the centre is still inside the quad but close to its edge at 48, where the
    // spot has nearly faded; 63 lies outside the quad.
    EXPECT_LT(pixelAt(33, 47).r, 40);
    EXPECT_EQ(pixelAt(33, 63).r, 0);
}

} // namespace test
} // namespace ge

namespace ge {
namespace test {

TEST_F(ParticleTest, DisplayFrameTakesTheWholeTextureOnce)
{
    Texture2D* red = solidTexture(Color4B(255, 0, 0, 255), 4);
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(2);
    system->setTextureWithRect(red, Rect(0, 0, 2, 2));
    // The rectangle is 2 wide on a texture of 4, so the right edge lies at 2 / 4 = 0.5.
    const float right = system->getQuads()[0].tr.texCoords.x;
    EXPECT_FLOAT_EQ(right, 0.5f);
    // The same texture: nothing changes, not even the coordinates.
    system->setDisplayFrame(SpriteFrame::createWithTexture(red, Rect(0, 0, 1, 1)));
    EXPECT_FLOAT_EQ(system->getQuads()[0].tr.texCoords.x, 0.5f);
    Texture2D* green = solidTexture(Color4B(0, 255, 0, 255), 4);
    system->setDisplayFrame(SpriteFrame::createWithTexture(green, Rect(0, 0, 1, 1)));
    EXPECT_EQ(system->getTexture(), green);
    // A new texture is taken whole: the frame's 1 by 1 rectangle would have given 0.25.
    EXPECT_FLOAT_EQ(system->getQuads()[0].tr.texCoords.x, 1.0f);
}

} // namespace test
} // namespace ge
