// The skeleton nodes on a running scene: what they draw, how they colour and
// blend it, their bounds, and callbacks that release the node.
#include "engine/editor-support/skeleton/AttachmentVertices.h"
#include "engine/editor-support/skeleton/SkeletonAnimation.h"
#include "engine/editor-support/skeleton/SkeletonBatch.h"
#include "engine/editor-support/skeleton/runtime/AnimationState.h"
#include "engine/editor-support/skeleton/runtime/Attachment.h"
#include "engine/editor-support/skeleton/runtime/Skeleton.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/engine/skeleton/SkeletonFiles.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Texture2D.h"
#include "tests/support/LogCapture.h"

#include <GLES2/gl2.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace skel;

namespace {

// Loads the hero skeleton into a running GL scene and checks it at three depths: the pixels after
// a full frame, the commands and vertices queued in the shared batch, and the node's own state.
// visitOnly() fills the batch without drawing, and queued() and verticesOf() then read what was
// written. The batch is shared by the skeletons on the scene and outlives a single test, so tests
// that only visit draw a full frame afterwards to leave it empty.
class SkeletonNode : public SceneGLFixture {
protected:
    SkeletonAnimation* addHero(float x = 32, float y = 16)
    {
        // The default position matters to the pixel checks: with the node at (32, 16), the body's
        // centre 10 above it is pixel (32, 26) and the arm's centre 20 above it is pixel (32, 36).
        SkeletonAnimation* hero =
            SkeletonAnimation::createWithFile(skeleton_test::heroJson(), skeleton_test::heroAtlas());
        hero->setPosition(x, y);
        scene->addChild(hero);
        return hero;
    }

    static AttachmentVertices* verticesOf(SkeletonRenderer* node, const char* slot)
    {
        // The slot must exist and carry a region or mesh attachment; neither lookup is checked for
        // null.
        return static_cast<AttachmentVertices*>(node->getSkeleton()->findSlot(slot)->getAttachment()->rendererObject);
    }

    // The commands the shared batch filled this frame, in order.
    static std::vector<const SkeletonBatch::Command*> queued()
    {
        std::vector<const SkeletonBatch::Command*> commands;
        const SkeletonBatch* batch = SkeletonBatch::getInstance();
        int vertices = 0;
        // The list can hold more commands than this frame used, so the walk stops once the
        // vertices counted reach the batch's position. One hero fills 12 vertices, which is three
        // commands of 4; at position 0 the result is empty.
        for (const auto* c = batch->getFirstCommand(); c && vertices < batch->getPosition(); c = c->next) {
            commands.push_back(c);
            vertices += c->triangles->vertCount;
        }
        return commands;
    }

    // Visits the scene without drawing it: the batch keeps what the frame queued.
    void visitOnly()
    {
        // Drops commands left from an earlier visit, whose vertices may no longer be in the batch.
        director->getRenderer()->clean();
        scene->visit(director->getRenderer(), ge::Mat4::IDENTITY, 0);
    }
};

} // namespace

TEST_F(SkeletonNode, DrawsEachAttachmentFromItsRegion)
{
    addHero();
    frame();
    EXPECT_RGB(pixel(32, 16), 0, 0, 255); // cloth mesh on the root
    // Offset (-12, -3) from the node, near the lower left of the cloth, which spans -16..16 by
    // -4..4.
    EXPECT_RGB(pixel(20, 13), 0, 0, 255);
    EXPECT_RGB(pixel(32, 26), 255, 0, 0); // body region, turned with its bone
    EXPECT_RGB(pixel(32, 36), 0, 255, 0); // arm region, additive over the clear colour
    EXPECT_RGB(pixel(5, 50), 0, 0, 0);
    // 29 above the node, past the arm's top edge at 24.
    EXPECT_RGB(pixel(32, 45), 0, 0, 0);
}

TEST_F(SkeletonNode, AnimationMovesWhatIsDrawn)
{
    SkeletonAnimation* hero = addHero();
    ASSERT_NE(hero->setAnimation(0, "walk", false), nullptr);
    hero->update(0.5f);
    hero->update(0.5f);
    // The node is at (32, 16), so the offset (-20, 10) is looked for at pixel (12, 26).
    frame();
    // The body has turned to point down-left: the arm is at (-20, 10) from the node.
    EXPECT_RGB(pixel(12, 26), 0, 255, 0);
    // The arm's place in the setup pose must be empty now.
    EXPECT_RGB(pixel(32, 36), 0, 0, 0);
}

TEST_F(SkeletonNode, VertexColourFollowsOpacityAndPremultipliedAlpha)
{
    SkeletonAnimation* hero = addHero();
    hero->setOpacity(128);
    struct Case {
        bool premultiplied;
        ge::Color4B colour;
    };
    // With premultiplied alpha the opacity scales the colour too, 255 * 128 / 255 = 128; without
    // it the colour stays 255 and only alpha carries the opacity.
    for (const Case& c : {Case{true, {128, 128, 128, 128}}, Case{false, {255, 255, 255, 128}}}) {
        hero->setOpacityModifyRGB(c.premultiplied);
        // Vertex colours are written during the visit, so a changed flag shows only after another
        // one.
        visitOnly();
        const ge::Color4B got = verticesOf(hero, "body")->triangles->verts[0].colors;
        EXPECT_EQ(got, c.colour) << "premultiplied " << c.premultiplied << ": " << int(got.r) << "," << int(got.a);
    }
    frame();
}

TEST_F(SkeletonNode, SlotBlendModeChoosesTheBlendFunction)
{
    SkeletonAnimation* hero = addHero();
    // The commands below still follow the slot's own mode, whatever pair is stored here.
    hero->setBlendFunc({GL_ZERO, GL_ZERO}); // stored only
    EXPECT_EQ(hero->getBlendFunc(), (ge::BlendFunc{GL_ZERO, GL_ZERO}));
    struct Case {
        bool premultiplied;
        ge::BlendFunc normal;
        ge::BlendFunc additive;
    };
    // The flag changes the source factor, GL_ONE or GL_SRC_ALPHA; the additive mode differs from
    // the normal one in its GL_ONE destination.
    const Case cases[] = {
        {true, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, {GL_ONE, GL_ONE}},
        {false, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_SRC_ALPHA, GL_ONE}},
    };
    for (const Case& c : cases) {
        hero->setOpacityModifyRGB(c.premultiplied);
        visitOnly();
        const auto commands = queued();
        // cloth, body, arm; the bounding box of the marker slot queues nothing.
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(commands[1]->trianglesCommand->getBlendType(), c.normal);
        EXPECT_EQ(commands[2]->trianglesCommand->getBlendType(), c.additive);
        // Empties the batch, so the second case counts three commands again and not six.
        frame();
    }
}

TEST_F(SkeletonNode, SlotsWithoutAnAttachmentQueueNothing)
{
    SkeletonAnimation* hero = addHero();
    hero->getSkeleton()->findSlot("cloth")->setAttachment(nullptr);
    visitOnly();
    EXPECT_EQ(queued().size(), 2u);
    // Body and arm remain, two quads of 4 vertices.
    EXPECT_EQ(SkeletonBatch::getInstance()->getPosition(), 8);
    frame();
    // Drawing a whole frame returns the batch to its start.
    EXPECT_EQ(SkeletonBatch::getInstance()->getPosition(), 0);
}

TEST_F(SkeletonNode, TwoSkeletonsShareTheBatchInOneFrame)
{
    addHero(16, 16);
    addHero(48, 16);
    visitOnly();
    const auto commands = queued();
    ASSERT_EQ(commands.size(), 6u);
    const ge::V3F_C4B_T2F* buffer = SkeletonBatch::getInstance()->getBuffer();
    // The first hero's three attachments take 12 vertices, so the fourth command, the second
    // hero's cloth, begins right behind them.
    EXPECT_EQ(commands[3]->triangles->verts, buffer + 12);
    // Positions reach the renderer untransformed: the second hero's cloth is
    // still around its own origin, its node transform goes with the command.
    EXPECT_FLOAT_EQ(commands[3]->triangles->verts[0].vertices.x, -16);
    // The commands from the visit go first; the frame queues its own.
    director->getRenderer()->clean();
    frame();
    EXPECT_EQ(SkeletonBatch::getInstance()->getPosition(), 0);
    // Each body shows 10 above its own node, at x 16 and x 48, so the two transforms were kept
    // apart.
    EXPECT_RGB(pixel(16, 26), 255, 0, 0);
    EXPECT_RGB(pixel(48, 26), 255, 0, 0);
}

TEST_F(SkeletonNode, BatchGrowsMidFrameAndKeepsEveryAttachmentsVertices)
{
    ge::Renderer* renderer = director->getRenderer();
    renderer->clean();
    ge::GLProgramState* program = ge::GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    ge::V3F_C4B_T2F source[4] = {};
    unsigned short indices[6] = {0, 1, 2, 2, 3, 0};
    {
        // A private batch in its own scope: its destructor runs before the shared batch is checked
        // below.
        SkeletonBatch batch(8);
        // Three quads need 12 vertices and the batch starts with 8, so the third one makes the
        // buffer grow while two are already queued.
        for (int i = 0; i < 3; ++i) {
            // The same source array is rewritten on each pass, so the x values tell whether the
            // batch copied the vertices or merely pointed at them.
            for (auto& vertex : source)
                vertex.vertices.x = static_cast<float>(i);
            batch.queueTriangles(renderer, nullptr, 0, 0, program, ge::BlendFunc::ALPHA_PREMULTIPLIED,
                                 {source, indices, 4, 6}, ge::Mat4::IDENTITY, 0);
        }
        EXPECT_EQ(batch.getCapacity(), 12); // 8 + 8 / 2
        EXPECT_EQ(batch.getPosition(), 12);
        int i = 0;
        // After the growth each command must point into the new buffer, at 0, 4 and 8, and no
        // longer at the old storage.
        for (const auto* c = batch.getFirstCommand(); i < 3; c = c->next, ++i) {
            EXPECT_EQ(c->triangles->verts, batch.getBuffer() + i * 4);
            EXPECT_FLOAT_EQ(c->triangles->verts[3].vertices.x, static_cast<float>(i));
            // The renderer's copy of the pointer still reads the vertices.
            EXPECT_FLOAT_EQ(c->trianglesCommand->getVertices()[3].vertices.x, static_cast<float>(i));
        }
        // A need beyond half again grows to exactly the need.
        ge::V3F_C4B_T2F big[40] = {};
        // 12 vertices are in use and 40 are added. Half again of 12 is only 18, so the capacity
        // becomes 12 + 40 = 52.
        batch.queueTriangles(renderer, nullptr, 0, 0, program, ge::BlendFunc::ALPHA_PREMULTIPLIED,
                             {big, indices, 40, 6}, ge::Mat4::IDENTITY, 0);
        EXPECT_EQ(batch.getCapacity(), 52);
        // The renderer still holds commands that point into this batch, so they are dropped before
        // it is destroyed.
        renderer->clean();
    }
    // Only that batch's listener went with it: the shared batch still resets.
    SkeletonAnimation* hero = addHero();
    frame();
    visitOnly();
    // 12 and not 24: the frame before the visit left nothing behind.
    EXPECT_EQ(SkeletonBatch::getInstance()->getPosition(), 12);
    renderer->clean();
    frame();
    EXPECT_EQ(SkeletonBatch::getInstance()->getPosition(), 0);
    EXPECT_NE(hero, nullptr);
}

TEST_F(SkeletonNode, BoundingBoxCoversTheDrawnAttachments)
{
    SkeletonAnimation* hero = addHero(10, 20);
    ge::Rect box = hero->getBoundingBox();
    // cloth -16..16 x -4..4, body 6..14 high, arm 16..24 high.
    EXPECT_FLOAT_EQ(box.origin.x, 10 - 16);
    // The cloth gives the left and bottom edges and the arm the top one, so the height is 24 -
    // (-4) = 28, placed relative to the node's position.
    EXPECT_FLOAT_EQ(box.origin.y, 20 - 4);
    EXPECT_FLOAT_EQ(box.size.width, 32);
    EXPECT_FLOAT_EQ(box.size.height, 28);
    // The box follows the node's scale about its position: the left edge moves from 16 to 32 away
    // and the height doubles to 56.
    hero->setScale(2);
    box = hero->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, 10 - 32);
    EXPECT_FLOAT_EQ(box.size.height, 56);
    // With nothing to draw, the box shrinks to zero size at the node's position.
    for (Slot& slot : hero->getSkeleton()->slots)
        slot.setAttachment(nullptr);
    box = hero->getBoundingBox();
    EXPECT_EQ(box.origin, ge::Vec2(10, 20));
    EXPECT_FLOAT_EQ(box.size.width, 0);
    EXPECT_FLOAT_EQ(box.size.height, 0);
}

TEST_F(SkeletonNode, SkinsAndUnknownAnimations)
{
    SkeletonAnimation* hero = addHero();
    EXPECT_FALSE(hero->setSkin("nobody"));
    EXPECT_TRUE(hero->setSkin(""));
    EXPECT_TRUE(hero->setSkin("default"));
    hero->setAnimation(0, "walk", true);
    // Made before the failing calls, since it has to be listening when they log.
    LogCapture log;
    EXPECT_EQ(hero->setAnimation(0, "run", true), nullptr);
    EXPECT_EQ(hero->addAnimation(0, "run", true), nullptr);
    EXPECT_TRUE(log.contains("Skeleton: Animation not found: run"));
    // The refused calls leave the track as it was, with walk still playing.
    ASSERT_NE(hero->getAnimationState()->getCurrent(0), nullptr);
    EXPECT_EQ(hero->getAnimationState()->getCurrent(0)->animation, hero->findAnimation("walk"));
}

TEST_F(SkeletonNode, MissingOrBrokenFilesGiveAnEmptyNode)
{
    LogCapture log;
    const std::string broken = (skeleton_test::heroDir() / "broken.json").string();
    // The temporary stream closes at the end of the statement, so the cut-off JSON is on disk
    // before it is loaded.
    std::ofstream(broken) << "{\"bones\": [";
    // Three ways to fail: no skeleton file, no atlas, and JSON that does not parse.
    for (const auto& files : {std::pair<std::string, std::string>{"absent.json", skeleton_test::heroAtlas()},
                              {skeleton_test::heroJson(), "absent.atlas"},
                              {broken, skeleton_test::heroAtlas()}}) {
        // Creation still returns a node, only without a skeleton, so the calls below have to cope
        // with a null one.
        SkeletonAnimation* node = SkeletonAnimation::createWithFile(files.first, files.second);
        scene->addChild(node);
        EXPECT_EQ(node->getSkeleton(), nullptr);
        EXPECT_EQ(node->setAnimation(0, "walk", true), nullptr);
        EXPECT_FALSE(node->setSkin("default"));
        EXPECT_FLOAT_EQ(node->getBoundingBox().size.width, 0);
    }
    // The empty nodes stay in the scene and must get through a whole frame too.
    frame(0.1f);
    EXPECT_TRUE(log.contains("did not load"));
}

TEST_F(SkeletonNode, PlainRendererOnlyAdvancesItsClock)
{
    auto* plain = SkeletonRenderer::createWithFile(skeleton_test::heroJson(), skeleton_test::heroAtlas());
    scene->addChild(plain);
    plain->setTimeScale(2);
    // Changed by hand so that a pose made by the node would show up in the bone's world transform.
    plain->getSkeleton()->findBone("body")->rotation = 0;
    // The step is multiplied by the time scale: 0.25 * 2 = 0.5.
    plain->update(0.25f);
    frame();
    EXPECT_FLOAT_EQ(plain->getSkeleton()->time, 0.5f);
    // Not posed by the node: the world transform is still the setup one.
    EXPECT_NEAR(plain->getSkeleton()->findBone("body")->c, 1, 1e-6);
}

TEST_F(SkeletonNode, CallbacksReportStartEventCompleteAndEnd)
{
    SkeletonAnimation* hero = addHero();
    std::vector<std::string> heard;
    hero->setStartListener([&](int track) { heard.push_back("start " + std::to_string(track)); });
    hero->setEndListener([&](int track) { heard.push_back("end " + std::to_string(track)); });
    hero->setCompleteListener([&](int track, int loops) {
        heard.push_back("complete " + std::to_string(track) + " " + std::to_string(loops));
    });
    hero->setEventListener([&](int track, const skEvent* event) {
        heard.push_back("event " + std::to_string(track) + " " + event->data->name + " " +
                        std::to_string(event->intValue));
    });
    // Track 1 rather than 0, so that a callback reporting a fixed zero would be noticed.
    hero->setAnimation(1, "wave", false);
    hero->update(0.3f);
    hero->update(0.3f);
    // The finished animation stays on its track until it is cleared, and only that raises end.
    hero->clearTrack(1);
    const std::vector<std::string> expected = {"start 1", "event 1 hit 0", "complete 1 1", "end 1"};
    EXPECT_EQ(heard, expected);
}

namespace {

// Says when it is destroyed.
class Probe : public SkeletonAnimation {
public:
    // The flag is written from the destructor, so it must outlive the node.
    Probe(bool* destroyed)
        : SkeletonAnimation(skeleton_test::heroJson(), skeleton_test::heroAtlas()), _destroyed(destroyed)
    {}
    ~Probe() override { *_destroyed = true; }

private:
    bool* _destroyed;
};

} // namespace

TEST_F(SkeletonNode, CallbackThatRemovesTheNodeIsSafe)
{
    // Each callback kind in turn removes its node from the scene, the node's last owner.
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        bool destroyed = false;
        auto* probe = new Probe(&destroyed);
        scene->addChild(probe);
        // Gives up the reference from new. The scene now holds the only one, so removal destroys
        // the node while its callback is still running.
        probe->release();
        // Captures the bare pointer; a retained one would keep the node alive and defeat the
        // check.
        auto drop = [probe] { probe->removeFromParent(); };
        if (kind == 0)
            probe->setStartListener([drop](int) { drop(); });
        else if (kind == 1)
            probe->setEndListener([drop](int) { drop(); });
        else if (kind == 2)
            probe->setCompleteListener([drop](int, int) { drop(); });
        else
            probe->setEventListener([drop](int, const skEvent*) { drop(); });
        // Start fires inside setAnimation, so the node may already be gone when that returns and
        // must not be touched again.
        if (kind == 0)
            probe->setAnimation(0, "wave", false);
        else {
            probe->setAnimation(0, "wave", false);
            // The end callback needs something to follow wave, so walk is queued behind it.
            probe->addAnimation(0, "walk", false);
        }
        // The flag is tested before each update, because any step may destroy the node.
        for (int i = 0; i < 8 && !destroyed; ++i)
            probe->update(0.2f);
        EXPECT_TRUE(destroyed);
        frame();
    }
}

TEST_F(SkeletonNode, CallbackMayChangeTracksAndItsOwnListener)
{
    SkeletonAnimation* hero = addHero();
    int events = 0;
    // The callback drops its own listener and then goes on using its captures, so the running
    // function has to stay alive until it returns. It also clears the track that is being
    // advanced.
    hero->setEventListener([&](int, const skEvent*) {
        ++events;
        hero->setEventListener(nullptr); // replaces the running callback
        hero->clearTracks();
        hero->setAnimation(0, "walk", true);
    });
    hero->setAnimation(0, "wave", true);
    for (int i = 0; i < 6; ++i)
        hero->update(0.2f);
    frame();
    // Six steps of 0.2 are long enough for wave to loop, yet the event is heard once: the listener
    // and the track went with the first.
    EXPECT_EQ(events, 1);
    EXPECT_EQ(hero->getAnimationState()->getCurrent(0)->animation, hero->findAnimation("walk"));
}

TEST_F(SkeletonNode, DebugShapesDrawBonesOverTheSkeleton)
{
    SkeletonAnimation* hero = addHero();
    // The outline belongs to the slots, the point and the line to the bones, so both flags are
    // needed for the three pixels.
    hero->setDebugBonesEnabled(true);
    hero->setDebugSlotsEnabled(true);
    EXPECT_TRUE(hero->getDebugBonesEnabled());
    frame();
    // Over the red body: its blue outline, the green point of size 4 at the
    // bone's origin, and the red bone line going up from it (drawn last).
    EXPECT_RGB(pixel(27, 26), 0, 0, 255);
    EXPECT_RGB(pixel(30, 25), 0, 255, 0);
    EXPECT_RGB(pixel(32, 29), 255, 0, 0);
}

TEST_F(SkeletonNode, PageFiltersAndWrapsReachTheTexture)
{
    const std::filesystem::path dir = skeleton_test::heroDir();
    // An image under its own name, so the filter and wrap settings here stay off the texture made
    // from hero.png.
    std::filesystem::copy_file(dir / "hero.png", dir / "filters.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::string atlas = skeleton_test::readFile(dir / "hero.atlas");
    // Each length matches its search text: 8, 23 and 12 characters. The text must be present in
    // the atlas, since replace throws when find returns npos.
    atlas.replace(atlas.find("hero.png"), 8, "filters.png");
    atlas.replace(atlas.find("filter: Nearest,Nearest"), 23, "filter: Bogus,Nearest");
    atlas.replace(atlas.find("repeat: none"), 12, "repeat: y");
    std::ofstream((dir / "filters.atlas").string()) << atlas;
    auto* node = SkeletonRenderer::createWithFile(skeleton_test::heroJson(), (dir / "filters.atlas").string());
    scene->addChild(node);
    ge::Texture2D* texture = verticesOf(node, "body")->texture;
    ASSERT_NE(texture, nullptr);
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    GLint min = 0, mag = 0, s = 0, t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    // The unknown filter name falls back to linear, while the valid one beside it is kept.
    EXPECT_EQ(min, GL_LINEAR);
    EXPECT_EQ(mag, GL_NEAREST);
    // "repeat: y" wraps only vertically; the horizontal direction stays clamped.
    EXPECT_EQ(s, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(t, GL_REPEAT);
    // The bind above went straight to GL, so the engine's record of the bound texture is stale;
    // without this a later draw could skip a bind it needs.
    ge::GL::invalidateStateCache();
}

TEST_F(SkeletonNode, RegionsShareOneIndexListAndMeshesKeepTheirOwn)
{
    SkeletonAnimation* hero = addHero();
    AttachmentVertices* body = verticesOf(hero, "body");
    AttachmentVertices* arm = verticesOf(hero, "arm");
    AttachmentVertices* cloth = verticesOf(hero, "cloth");
    // Compares pointers, not contents: the two quads use the very same index array.
    EXPECT_EQ(body->triangles->indices, arm->triangles->indices);
    EXPECT_NE(cloth->triangles->indices, body->triangles->indices);
    EXPECT_EQ(cloth->triangles->vertCount, 4);
    EXPECT_EQ(cloth->triangles->indexCount, 6);
    // Texture coordinates are set at load: the arm's first corner is its region's lower left.
    EXPECT_FLOAT_EQ(arm->triangles->verts[0].texCoords.x, 0.5f);
    // The arm fills the right half of the top 8 rows of a 16 x 16 page, so its lower left corner
    // is at 8 / 16 = 0.5 both ways.
    EXPECT_FLOAT_EQ(arm->triangles->verts[0].texCoords.y, 0.5f);
}

TEST_F(SkeletonNode, BatchStartsAgainEachFrameEvenWithoutTheAfterDrawEvent)
{
    // A scene transition turns the dispatcher off: the after-draw event is not delivered.
    addHero();
    director->getEventDispatcher()->setEnabled(false);
    for (int i = 0; i < 3; ++i)
        frame();
    visitOnly();
    // Three frames and a visit queue 12 vertices each; 12 and not 48 shows that each frame began
    // from an empty batch.
    EXPECT_EQ(SkeletonBatch::getInstance()->getPosition(), 12);
    EXPECT_EQ(SkeletonBatch::getInstance()->getCapacity(), 8192);
    // Delivery is restored before the last frame, so that one ends in the usual way.
    director->getEventDispatcher()->setEnabled(true);
    director->getRenderer()->clean();
    frame();
}

TEST_F(SkeletonNode, DefaultMadeNodeWorksOnceLoadedAndInitialized)
{
    SkeletonAnimation* node = SkeletonAnimation::create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->setAnimation(0, "walk", true), nullptr); // nothing loaded yet
    ASSERT_TRUE(node->initWithFile(skeleton_test::heroJson(), skeleton_test::heroAtlas(), 2));
    // Called by hand and only after the load; setAnimation, which returned null above, works once
    // both are done.
    node->initialize();
    ASSERT_NE(node->setAnimation(0, "walk", true), nullptr);
    // Loaded at scale 2: the arm bone sits twice as far from the body.
    EXPECT_FLOAT_EQ(node->getSkeleton()->findBone("arm")->worldY, 40);
    // A second load is refused: the state keeps playing the data it has.
    EXPECT_FALSE(node->initWithFile(skeleton_test::heroJson(), skeleton_test::heroAtlas()));
    node->update(0.5f);
    // Half a second into walk the body is at 135 degrees, so the refused load disturbed neither
    // the skeleton nor the track.
    EXPECT_NEAR(node->getSkeleton()->findBone("body")->rotation, 135, 1e-3);
}

TEST_F(SkeletonNode, TrackEntryCallbacksAreCalledAndFreedWithTheEntry)
{
    SkeletonAnimation* hero = addHero();
    TrackEntry* entry = hero->setAnimation(0, "wave", false);
    ASSERT_NE(entry, nullptr);
    int started = 0, completed = 0;
    // The members stand in the order start, end, complete, event. The entry owns this record from
    // here on, so it must come from new and must not be deleted by the test.
    entry->rendererObject =
        new TrackEntryListeners{[&](int) { ++started; }, nullptr, [&](int, int loops) { completed += loops; }, nullptr};
    // The arguments are the track, the type (0 start, 1 end, 2 complete), the event and the loop
    // count.
    hero->dispatchTrackEntryEvent(0, 0, nullptr, 0);
    hero->dispatchTrackEntryEvent(0, 2, nullptr, 3);
    hero->dispatchTrackEntryEvent(0, 1, nullptr, 0); // no end callback: nothing
    hero->dispatchTrackEntryEvent(5, 0, nullptr, 0); // no entry on that track
    // Only the dispatched start counts: the record was attached after setAnimation had returned.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(completed, 3);
    hero->clearTracks(); // the entry goes, and its record with it (the leak checker sees)
    EXPECT_EQ(hero->getAnimationState()->getCurrent(0), nullptr);
}

TEST_F(SkeletonNode, MeshesBeyondFiveHundredVerticesDrawWhole)
{
    // A strip of 700 vertices: more than a fixed scratch array of 1000 floats holds.
    constexpr int kVertices = 700;
    std::string uvs, vertices, triangles;
    for (int i = 0; i < kVertices; ++i) {
        // Vertices come in pairs, a lower and an upper one per column: 698 and 699 are column 349,
        // rows 0 and 1.
        const int column = i / 2, row = i % 2;
        uvs += (i ? "," : "") + std::to_string(column / 350.0) + "," + std::to_string(row);
        vertices += (i ? "," : "") + std::to_string(column * 0.1 - 17) + "," + std::to_string(row * 8 - 4);
        // From the third vertex on, each one closes a triangle with the two before it, which makes
        // 698 triangles.
        if (i >= 2)
            triangles +=
                (i > 2 ? "," : "") + std::to_string(i - 2) + "," + std::to_string(i - 1) + "," + std::to_string(i);
    }
    // A single mesh on the root bone, textured from the cloth region, so the strip draws blue.
    const std::string json = R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"m"}],
      "skins":{"default":{"s":{"m":{"type":"mesh","path":"cloth","uvs":[)" +
                             uvs + R"(],"triangles":[)" + triangles + R"(],"vertices":[)" + vertices + "]}}}}}";
    const std::string path = (skeleton_test::heroDir() / "strip.json").string();
    std::ofstream(path) << json;
    auto* strip = SkeletonAnimation::createWithFile(path, skeleton_test::heroAtlas());
    ASSERT_NE(strip->getSkeleton(), nullptr);
    strip->setPosition(32, 32);
    scene->addChild(strip);
    visitOnly();
    ASSERT_EQ(queued().size(), 1u);
    // Points into the batch, so it has to be read before the next frame starts the batch again.
    const ge::V3F_C4B_T2F* drawn = queued()[0]->triangles->verts;
    // The integer division comes first: 699 / 2 = 349, and 349 * 0.1 - 17 = 17.9.
    EXPECT_NEAR(drawn[kVertices - 1].vertices.x, (kVertices - 1) / 2 * 0.1 - 17, 1e-3);
    EXPECT_NEAR(drawn[kVertices - 1].vertices.y, 4, 1e-3);
    director->getRenderer()->clean();
    frame();
    // 8 to the right of the node lies at column (8 + 17) / 0.1 = 250, which is vertices 500 and
    // 501, so the part past the first 500 is drawn.
    EXPECT_RGB(pixel(40, 32), 0, 0, 255);
}
