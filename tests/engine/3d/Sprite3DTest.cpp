// 3D sprites in a running scene on the headless GL view: a textured cube lit
// and unlit, the skinned strip at two times of its animation, the cache of
// loaded models, asynchronous loading, and the render settings.
#include "engine/3d/AttachNode.h"
#include "engine/3d/Animate3D.h"
#include "engine/3d/Animation3D.h"
#include "engine/3d/Mesh.h"
#include "engine/3d/MeshVertexData.h"
#include "engine/3d/Skeleton3D.h"
#include "engine/3d/Sprite3D.h"
#include "engine/3d/Sprite3DCache.h"
#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/Material.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/Light.h"
#include "tests/engine/3d/ModelFixtures.h"
#include "tests/engine/scene/SceneGLFixture.h"
#include "tests/support/DirectorEnd.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainThreadPump.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace ge;
using namespace model_fixtures;

namespace {

class Sprite3DTest : public SceneGLFixture {
protected:
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        if (IsSkipped())
            return;
        dir = freshFolder("sprite");
        writeSolidPng(dir + "cube.png", 255, 0, 0);
        writeSolidPng(dir + "strip.png", 0, 255, 0);
        writeFile(dir + "cube.c3b", cubeC3b());
        writeFile(dir + "cube.c3t", cubeC3t());
        writeFile(dir + "cube.obj", cubeObj());
        writeFile(dir + "cube.mtl", cubeMtl());
        writeFile(dir + "strip.c3b", stripC3b());
        Sprite3DCache::getInstance()->removeAllSprite3DData();
    }

    void TearDown() override
    {
        Sprite3DCache::getInstance()->removeAllSprite3DData();
        SceneGLFixture::TearDown();
    }

    // The cube 24 pixels wide, its front face toward the viewer, in the middle.
    Sprite3D* addCube(const std::string& file)
    {
        Sprite3D* sprite = Sprite3D::create(dir + file);
        if (sprite) {
            sprite->setScale(24);
            sprite->setPosition3D(Vec3(32, 32, 0));
            scene->addChild(sprite);
        }
        return sprite;
    }

    std::string dir;
};

} // namespace

TEST_F(Sprite3DTest, TexturedCubeLitAndUnlit)
{
    for (const char* file : {"cube.c3b", "cube.c3t", "cube.obj"}) {
        SCOPED_TRACE(file);
        Sprite3D* cube = addCube(file);
        ASSERT_NE(cube, nullptr);
        ASSERT_EQ(cube->getMeshCount(), 1u);
        frame();
        // Unlit: the texture as it is; outside the cube nothing.
        EXPECT_RGB(pixel(32, 32), 255, 0, 0);
        EXPECT_RGB(pixel(4, 4), 0, 0, 0);

        // A light straight on, then one at 60 degrees: the face darkens to half.
        DirectionLight* light = DirectionLight::create(Vec3(0, 0, -1), Color3B(255, 255, 255));
        scene->addChild(light);
        frame();
        EXPECT_RGB(pixel(32, 32), 255, 0, 0);
        light->setDirection(Vec3(std::sqrt(3.0f), 0, -1));
        frame();
        EXPECT_TRUE(rgbIs(pixel(32, 32), 128, 0, 0, 6));
        // A light whose flag the sprite's mask leaves out does not light it.
        cube->setLightMask(2);
        frame();
        EXPECT_RGB(pixel(32, 32), 255, 0, 0);
        light->removeFromParent();
        cube->removeFromParent();
    }
}

// A program of nothing leaves a mesh pass without its buffers: the pass is
// skipped rather than drawn with whatever buffers the last draw left (the
// driver read indices from address zero).
TEST_F(Sprite3DTest, ASpriteWithoutAProgramDrawsNothing)
{
    for (const char* file : {"cube.c3b", "cube.obj"}) {
        SCOPED_TRACE(file);
        Sprite3D* cube = addCube(file);
        ASSERT_NE(cube, nullptr);
        cube->setGLProgram(nullptr);
        frame();
        EXPECT_RGB(pixel(32, 32), 0, 0, 0);
        cube->removeFromParent();
    }
}

TEST_F(Sprite3DTest, SkinnedStripAtTwoTimesOfItsAnimation)
{
    Sprite3D* strip = Sprite3D::create(dir + "strip.c3b");
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->getMeshCount(), 1u);
    ASSERT_NE(strip->getMesh()->getSkin(), nullptr);
    ASSERT_EQ(strip->getSkeleton()->getBoneCount(), 2u);
    strip->setScale(16);
    strip->setPosition3D(Vec3(32, 8, 0));
    scene->addChild(strip);
    Animation3D* clip = Animation3D::create(dir + "strip.c3b", "bend");
    ASSERT_NE(clip, nullptr);
    Animate3D* bend = Animate3D::create(clip);
    bend->setQuality(Animate3D::Quality::HIGH);
    strip->runAction(bend);
    EXPECT_TRUE(strip->isForceDepthWrite());

    frame(0.0f); // the action's first tick: time 0, upright
    EXPECT_RGB(pixel(32, 36), 0, 255, 0);
    EXPECT_RGB(pixel(20, 24), 0, 0, 0);
    frame(0.5f); // half-way: an eighth turn, the top left of the middle
    EXPECT_RGB(pixel(26, 36), 0, 255, 0);
    frame(0.6f); // the end: the top quarter-turned to the left
    EXPECT_RGB(pixel(32, 36), 0, 0, 0);
    EXPECT_RGB(pixel(20, 24), 0, 255, 0);
    // The lower half follows the root, which does not move.
    EXPECT_RGB(pixel(32, 12), 0, 255, 0);
}

TEST_F(Sprite3DTest, SecondSpriteOfAPathIsBuiltFromTheCache)
{
    Sprite3D* first = Sprite3D::create(dir + "cube.c3b");
    ASSERT_NE(first, nullptr);
    Sprite3DCache::Entry* data = Sprite3DCache::getInstance()->getSprite3DData(dir + "cube.c3b");
    ASSERT_NE(data, nullptr);
    // The file is gone: only the cache can build the second one.
    writeFile(dir + "cube.c3b", "");
    Sprite3D* second = Sprite3D::create(dir + "cube.c3b");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getMesh()->getMeshIndexData(), first->getMesh()->getMeshIndexData());
    EXPECT_NE(second->getMesh()->getMaterial(), first->getMesh()->getMaterial());
    // Another spelling of the path is another record, and needs the file.
    EXPECT_EQ(Sprite3D::create(dir + "./cube.c3b"), nullptr);
    Sprite3DCache::getInstance()->removeSprite3DData("absent");
    Sprite3DCache::getInstance()->removeAllSprite3DData();
    EXPECT_EQ(Sprite3D::create(dir + "cube.c3b"), nullptr);
    // Sprites already built keep drawing after their record went.
    second->setScale(24);
    second->setPosition3D(Vec3(32, 32, 0));
    scene->addChild(second);
    frame();
    EXPECT_RGB(pixel(32, 32), 255, 0, 0);
}

// A layout naming one model many times reads the file once and builds the
// rest from the cache: each sprite still counts what it makes against the
// load, and the sprite that passes the budget is not made.
TEST_F(Sprite3DTest, SpritesBuiltFromTheCacheCountAgainstTheLoad)
{
    auto budget = std::make_shared<LoadBudget>(LoadBudget::Limits{10, 1u << 20, 10, 64});
    LogCapture log;
    int made = 0;
    {
        LoadBudget::Use load(budget);
        for (int i = 0; i < 20; ++i)
            made += Sprite3D::create(dir + "cube.c3b") ? 1 : 0;
    }
    EXPECT_EQ(made, 5); // a sprite and its mesh each
    EXPECT_EQ(budget->used(LoadBudget::Kind::Nodes), 10u);
    EXPECT_TRUE(log.contains("cube.c3b: the load passes its limit of 10 nodes"));
    // Another load has a budget of its own.
    EXPECT_NE(Sprite3D::create(dir + "cube.c3b"), nullptr);
}

TEST_F(Sprite3DTest, AsynchronousCreation)
{
    std::vector<Sprite3D*> built;
    const auto collect = [&](Sprite3D* sprite, void* user) {
        EXPECT_EQ(user, &built);
        sprite->retain();
        built.push_back(sprite);
    };
    Sprite3D::createAsync(dir + "cube.c3t", collect, &built);
    Sprite3D::createAsync(dir + "cube.c3t", collect, &built);
    Sprite3D::createAsync(dir + "cube.bad", collect, &built);
    // A name found through the search path is resolved before the worker reads it.
    FileUtils* files = FileUtils::getInstance();
    const std::vector<std::string> searchPaths = files->getSearchPaths();
    files->addSearchPath(dir, true);
    Sprite3D::createAsync("cube.obj", collect, &built);
    Sprite3D::createAsync("missing.obj", collect, &built);
    files->setSearchPaths(searchPaths);
    EXPECT_TRUE(built.empty());
    ASSERT_TRUE(test::pumpUntil([&] { return built.size() == 5; }));
    EXPECT_EQ(built[0]->getMeshCount(), 1u);
    EXPECT_EQ(built[1]->getMeshCount(), 1u);
    EXPECT_EQ(built[2]->getMeshCount(), 0u);
    EXPECT_EQ(built[3]->getMeshCount(), 1u);
    EXPECT_EQ(built[4]->getMeshCount(), 0u);
    ASSERT_NE(Sprite3DCache::getInstance()->getSprite3DData(dir + "cube.c3t"), nullptr);
    // Cached now: the callback runs before createAsync returns, texture applied.
    Sprite3D::createAsync(dir + "cube.c3t", dir + "strip.png", collect, &built);
    ASSERT_EQ(built.size(), 6u);
    EXPECT_EQ(built[5]->getMeshCount(), 1u);
    for (Sprite3D* sprite : built)
        sprite->release();
}

// A completion dropped unrun (its queue stopped before the load began) lets
// go of the sprite it was to hand over, and of the callback the sprite kept.
TEST_F(Sprite3DTest, AnAsynchronousCreationDroppedUnrunLetsGoOfItsSprite)
{
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    // The worker may still be leaving its wait when the test ends: it owns
    // what it touches.
    std::promise<void> gate;
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> running = started->get_future();
    pool->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr, [started, opened = gate.get_future().share()] {
        started->set_value();
        opened.wait();
    });
    running.wait();
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> held = token;
    bool called = false;
    Sprite3D::createAsync(
        dir + "never-loaded.c3t", [token, &called](Sprite3D*, void*) { called = true; }, nullptr);
    token.reset();
    EXPECT_FALSE(held.expired());
    pool->stopTasks(AsyncTaskPool::TaskType::TASK_IO);
    gate.set_value();
    EXPECT_TRUE(held.expired());
    Director::getInstance()->getScheduler()->runQueuedFunctions();
    EXPECT_FALSE(called);
}

// A director a script holds, restarted after its end, goes while a model
// waits to load: the completion and the sprite it owns go with the pool the
// director stops, on the main thread. The task ahead runs until the director
// has gone or a second has passed: with the pool stopped by the director, the
// second.
TEST_F(Sprite3DTest, AnAsynchronousCreationOutlivingItsDirectorGoesOnTheMainThread)
{
    director = test::restartAfterItsEnd();

    std::thread::id destroyedOn;
    bool called = false;
    std::promise<void> started, directorGone;
    std::future<void> gone = directorGone.get_future();
    AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr, [&] {
        started.set_value();
        gone.wait_for(std::chrono::seconds(1));
    });
    started.get_future().wait();
    {
        // Held by the sprite's callback alone: it goes with the sprite.
        const std::shared_ptr<int> token(new int(0), [&destroyedOn](int* p) {
            destroyedOn = std::this_thread::get_id();
            delete p;
        });
        Sprite3D::createAsync(
            dir + "cube.c3t", [token, &called](Sprite3D*, void*) { called = true; }, nullptr);
    }
    director->release();
    ASSERT_FALSE(Director::hasInstance());
    directorGone.set_value();
    AsyncTaskPool::destroyInstance();
    director = Director::getInstance(); // for the fixture's end
    director->getScheduler()->runQueuedFunctions();
    EXPECT_FALSE(called);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

TEST_F(Sprite3DTest, TransparencyBoxesAndAttachNodes)
{
    Sprite3D* cube = addCube("cube.c3b");
    ASSERT_NE(cube, nullptr);
    Mesh* mesh = cube->getMesh();
    cube->setOpacity(128);
    cube->setGlobalZOrder(5);
    frame();
    EXPECT_TRUE(mesh->getMeshCommand().isTransparent());
    EXPECT_FLOAT_EQ(mesh->getMeshCommand().getGlobalOrder(), 0.0f);
    EXPECT_TRUE(mesh->getMaterial()->getStateBlock()->getBlend());
    EXPECT_TRUE(mesh->getMaterial()->getStateBlock()->getDepthWrite());

    // The world box follows the node and its visible meshes.
    AABB box = cube->getAABB();
    EXPECT_NEAR(box._min.x, 20, 1e-3);
    EXPECT_NEAR(box._max.x, 44, 1e-3);
    cube->setPositionX(42);
    EXPECT_NEAR(cube->getAABB()._min.x, 30, 1e-3);
    mesh->setVisible(false);
    const Rect hidden = cube->getBoundingBox();
    EXPECT_FLOAT_EQ(hidden.origin.x, 99999);
    EXPECT_FLOAT_EQ(hidden.size.width, -199998);

    // A model without a skeleton has no bones to attach to; the strip has.
    EXPECT_EQ(cube->getAttachNode("root"), nullptr);
    Sprite3D* strip = Sprite3D::create(dir + "strip.c3b");
    ASSERT_NE(strip, nullptr);
    AttachNode* tip = strip->getAttachNode("tip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(strip->getAttachNode("tip"), tip);
    EXPECT_NEAR(tip->getNodeToWorldTransform().m[13], 1.0f, 1e-5);
    // A node taken away by other means is made afresh, not handed out dangling.
    tip->removeFromParent();
    AttachNode* again = strip->getAttachNode("tip");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getParent(), strip);
    strip->removeAttachNode("tip");
    EXPECT_EQ(again->getParent(), nullptr);
    // Loading another model replaces meshes and attach nodes.
    strip->getAttachNode("root");
    ASSERT_TRUE(strip->initWithFile(dir + "cube.c3b"));
    EXPECT_EQ(strip->getMeshCount(), 1u);
    EXPECT_TRUE(strip->getChildren().empty());
}

TEST_F(Sprite3DTest, AMeshOutlivingItsSpriteCallsNothingBack)
{
    Sprite3D* sprite = Sprite3D::create(dir + "cube.c3b");
    ASSERT_NE(sprite, nullptr);
    sprite->retain();
    Mesh* mesh = sprite->getMesh();
    mesh->retain();
    // Hiding a mesh marks its sprite's box for a new computation...
    const AABB box = sprite->getAABB();
    mesh->setVisible(false);
    EXPECT_NE(sprite->getAABB()._min.x, box._min.x);
    mesh->setVisible(true);
    // ...but once the sprite is gone (or holds another model) the mesh has no sprite to tell.
    ASSERT_TRUE(sprite->initWithFile(dir + "strip.c3b"));
    mesh->setVisible(false);
    sprite->release();
    mesh->setVisible(true);
    mesh->release();
}

TEST_F(Sprite3DTest, FailedLoadsGiveNull)
{
    writeFile(dir + "junk.c3b", "C3B");
    for (const char* file : {"missing.c3b", "junk.c3b", "cube.png", "nothing"})
        EXPECT_EQ(Sprite3D::create(dir + file), nullptr) << file;
    // Capital letters in the extension load like the lower-case form.
    writeFile(dir + "UPPER.C3B", cubeC3b());
    EXPECT_NE(Sprite3D::create(dir + "UPPER.C3B"), nullptr);
}

// What a script may keep of a sprite outlives it safely: a mesh made on one
// of its parts reads no vertex data once the data is gone, and an attach node
// hung elsewhere keeps the bone it follows.
TEST_F(Sprite3DTest, BorrowedPartsAndAttachNodesOutliveTheirSprite)
{
    Sprite3D* strip = Sprite3D::create(dir + "strip.c3b");
    ASSERT_NE(strip, nullptr);
    scene->addChild(strip);
    Mesh* borrowed = Mesh::create("borrowed", strip->getMesh()->getMeshIndexData());
    ASSERT_NE(borrowed, nullptr);
    borrowed->retain();
    EXPECT_EQ(borrowed->getMeshVertexAttribCount(), 4u);
    EXPECT_EQ(borrowed->getVertexSizeInBytes(), 52);
    AttachNode* tip = strip->getAttachNode("tip");
    ASSERT_NE(tip, nullptr);
    tip->retain();
    WeakHandle<Bone3D> bone = strip->getSkeleton()->getBoneByName("tip");
    strip->removeChild(tip, true);
    Node* holder = Node::create();
    scene->addChild(holder);
    holder->addChild(tip);

    scene->removeChild(strip, true);
    Sprite3DCache::getInstance()->removeAllSprite3DData();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(borrowed->getMeshIndexData()->getMeshVertexData(), nullptr);
    EXPECT_EQ(borrowed->getMeshVertexAttribCount(), 0u);
    EXPECT_EQ(borrowed->getMeshVertexAttribute(0), nullptr);
    EXPECT_EQ(borrowed->getVertexSizeInBytes(), 0);
    ASSERT_NE(bone.get(), nullptr);
    EXPECT_NEAR(tip->getNodeToParentTransform().m[13], 1.0f, 1e-5);
    frame();
    holder->removeChild(tip, true);
    tip->release();
    borrowed->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(bone.get(), nullptr); // the last holder of the bone let it go
}

// Loading another model into an animated sprite: the action drives the new
// skeleton's bones of the same names and lets the old ones go.
TEST_F(Sprite3DTest, AnAnimationFollowsTheSpritesNewModel)
{
    writeFile(dir + "chain.c3b", chainC3b({"root", "tip", "end"}));
    Sprite3D* strip = Sprite3D::create(dir + "strip.c3b");
    ASSERT_NE(strip, nullptr);
    scene->addChild(strip);
    Animate3D* bend = Animate3D::create(Animation3D::create(dir + "strip.c3b", "bend"));
    bend->setQuality(Animate3D::Quality::HIGH);
    strip->runAction(bend);
    WeakHandle<Bone3D> oldTip = strip->getSkeleton()->getBoneByName("tip");
    bend->step(0.0f);
    bend->step(0.5f);

    ASSERT_TRUE(strip->initWithFile(dir + "chain.c3b"));
    PoolManager::getInstance()->getCurrentPool()->clear();
    bend->step(0.5f); // the end: a quarter turn
    Skeleton3D* skeleton = strip->getSkeleton();
    skeleton->updateBoneMatrix();
    EXPECT_NEAR(skeleton->getBoneByName("tip")->getWorldTransform().m[0], 0.0f, 1e-5);
    EXPECT_NEAR(skeleton->getBoneByName("tip")->getWorldTransform().m[1], 1.0f, 1e-5);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(oldTip.get(), nullptr);
}
