// The studio's scene components: typed attributes over a JSON file, the
// controller's per-frame update and input listeners, the render component's
// node kinds, and the audio component on the loopback device.
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/editor-support/studio/components/ComAttribute.h"
#include "engine/editor-support/studio/components/ComAudio.h"
#include "engine/editor-support/studio/components/ComController.h"
#include "engine/editor-support/studio/scene-reader/ComRender.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/audio/AudioOutput.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/ArmatureAnimation.h"
#include "engine/widgets/Widget.h"
#include "tests/engine/editor-support/studio/ArmatureFixtures.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/engine/audio/AudioRender.h"
#include "tests/engine/editor-support/studio/SceneFixtures.h"
#include "tests/engine/scene/SpriteFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace ge;
using namespace ge::studio;
using ge::test::ComponentEntryFixture;
using ge::test::SearchPathFolder;

namespace {

// A component entry of a scene file; members keep the binary positions:
// 1 class, 2 name, 3 (attribute) or 4 (others) file data, 5 loop.
std::string entry(const std::string& className, const std::string& path, int resourceType = 0,
                  const std::string& extra = "")
{
    // The "pad" member moves fileData from index 3 to index 4, where the binary form of these
    // components looks for it. Text in extra goes in right after fileData, so it has to begin with
    // a comma, and its first member takes index 5.
    return R"({"id": 0, "classname": ")" + className + R"(", "name": "piece", "pad": 0, "fileData": {"path": ")" +
           path + R"(", "plistFile": "", "resourceType": )" + std::to_string(resourceType) + "}" + extra + "}";
}

std::string attributeEntry(const std::string& path, int resourceType = 0)
{
    // There is no "pad" here, so fileData stays at index 3, the place used for attribute entries.
    return R"({"id": 0, "classname": "GEComAttribute", "name": "stats", "fileData": {"path": ")" + path +
           R"(", "plistFile": "", "resourceType": )" + std::to_string(resourceType) + "}}";
}

// Drops the pool's references at once. No main loop runs in these tests, so autoreleased objects
// would otherwise stay alive past the point where a test expects them gone.
void clearPool()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

// --------------------------------------------------------------- ComAttribute

TEST(ComAttribute, SetValuesComeFirstThenTheFileThenTheDefault)
{
    // The folder is this test's own; file() gives the full path of a name inside it.
    SearchPathFolder dir("com-attribute");
    dir.write("stats.json", R"({"hp": 30, "speed": 2.5, "alive": true, "title": "hero", "count": "seven"})");
    ComAttribute* attribute = ComAttribute::create();
    ASSERT_TRUE(attribute->parse(dir.file("stats.json")));

    // Nothing has been set yet, so the value comes from the file: 30, not the default 9.
    EXPECT_EQ(30, attribute->getInt("hp", 9));
    EXPECT_FLOAT_EQ(2.5f, attribute->getFloat("speed"));
    EXPECT_TRUE(attribute->getBool("alive"));
    EXPECT_EQ("hero", attribute->getString("title"));
    // Found in the file but of another kind: the accessor's own zero, not the caller's default.
    EXPECT_EQ(0, attribute->getInt("count", 9));
    // A member that is not a text gives the caller's default.
    EXPECT_EQ("none", attribute->getString("hp", "none"));
    // Found nowhere: the caller's default.
    EXPECT_EQ(4, attribute->getInt("missing", 4));
    EXPECT_EQ("dflt", attribute->getString("missing", "dflt"));

    // From here on the set values hide the file's, so "hp" reads 7 although the file still says
    // 30.
    attribute->setInt("hp", 7);
    attribute->setString("title", "villain");
    attribute->setBool("alive", false);
    attribute->setFloat("speed", 0.5f);
    // No default is given here, so a value that went missing could not pass as 7.
    EXPECT_EQ(7, attribute->getInt("hp"));
    EXPECT_EQ("villain", attribute->getString("title"));
    EXPECT_FALSE(attribute->getBool("alive", true));
    EXPECT_FLOAT_EQ(0.5f, attribute->getFloat("speed"));
    // Set values convert to the kind asked for.
    EXPECT_EQ("7", attribute->getString("hp"));

    // A file that does not parse leaves the set values in place.
    dir.write("broken.json", R"({"hp": )");
    // Both a damaged file and an absent one are reported as false. "hp" still reads 7 afterwards,
    // because a failed parse does not touch what was set by hand.
    EXPECT_FALSE(attribute->parse(dir.file("broken.json")));
    EXPECT_FALSE(attribute->parse(dir.file("absent.json")));
    EXPECT_EQ(7, attribute->getInt("hp"));
    clearPool();
}

// An entry can arrive as JSON or as binary nodes. Both roads must accept and refuse the same
// entries, so the cases run through each and share one expected result.
TEST(ComAttribute, ReadsItsFileFromSceneEntriesOnBothRoads)
{
    SearchPathFolder dir("com-attribute-entry");
    dir.write("stats.json", R"({"hp": 30})");
    // Only a plain file (resource type 0) with a relative name inside the search path is read. The
    // absolute name is refused although it points at the very file that the first case reads.
    struct Case {
        const char* what;
        std::string json;
        bool read;
    } cases[] = {
        {"a plain file", attributeEntry("stats.json"), true},
        {"a sprite-sheet resource", attributeEntry("stats.json", 1), false},
        {"a missing file", attributeEntry("absent.json"), false},
        {"a name that climbs out", attributeEntry("../stats.json"), false},
        {"an absolute name", attributeEntry(dir.file("stats.json")), false},
        {"no file data", R"({"id": 0, "classname": "GEComAttribute", "name": "stats"})", false},
    };
    for (Case& c : cases) {
        // One fixture offers the same entry in both forms, so the two passes differ only in the
        // road taken.
        ComponentEntryFixture fixture(c.json);
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (binary ? " (binary)" : " (json)"));
            ComponentSourceData data = binary ? fixture.binary() : fixture.json();
            ComAttribute* attribute = ComAttribute::create();
            EXPECT_EQ(c.read, attribute->readEditorData(&data));
            // The value 30 is in stats.json and not in the entry, so reading it proves that the
            // file was opened and parsed, not merely named.
            if (c.read) {
                EXPECT_EQ("stats", attribute->getName());
                EXPECT_EQ(30, attribute->getInt("hp"));
            }
        }
    }
    // Without a name the component takes its class name (the JSON road can leave it out).
    ComponentEntryFixture unnamed(R"({"classname": "GEComAttribute", "fileData": {"path": "stats.json",
                                     "resourceType": 0}})");
    // Binary members are found by position, so leaving out "id" and "name" would shift the others;
    // this case is therefore run as JSON only.
    ComponentSourceData data = unnamed.json();
    ComAttribute* attribute = ComAttribute::create();
    EXPECT_TRUE(attribute->readEditorData(&data));
    EXPECT_EQ("GEComAttribute", attribute->getName());
    // A null source is answered with false instead of being followed.
    EXPECT_FALSE(attribute->readEditorData(nullptr));
    clearPool();
}

// --------------------------------------------------------------- ComController

namespace {

// Counts the calls that reach a controller, so the tests can tell whether its owner and its
// listeners are still connected.
class WatchingController : public ComController {
public:
    // The pool owns the single reference from new, so a test that needs the controller beyond the
    // next clearPool() has to retain it or hand it to a node.
    static WatchingController* create()
    {
        auto* controller = new WatchingController();
        controller->init();
        controller->autorelease();
        return controller;
    }
    void update(float delta) override
    {
        ++updates;
        elapsed += delta;
    }
    void onKeyPressed(EventKeyboard::KeyCode, Event*) override
    {
        ++keys;
        // Nothing may touch a member after the release, since the object can already be gone; that
        // is why the counting comes first and this is the last step.
        if (releaseOnKey)
            release(); // the last reference: the controller dies inside its own callback
    }

    int updates = 0;
    float elapsed = 0.0f;
    int keys = 0;
    bool releaseOnKey = false;
};

} // namespace

TEST(ComController, ItsOwnerUpdatesItEveryFrameWhileRunning)
{
    Node* node = Node::create();
    node->retain();
    // No scene is running, so the node is entered by hand; it counts as running before the
    // component joins it.
    node->onEnter();
    WatchingController* controller = WatchingController::create();
    ASSERT_TRUE(node->addComponent(controller));
    EXPECT_EQ("GEComController", controller->getName());
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    // The scheduler is stepped by hand, which makes the times exact: 0.25 + 0.5 = 0.75 over two
    // updates.
    scheduler->update(0.25f);
    scheduler->update(0.5f);
    EXPECT_EQ(2, controller->updates);
    EXPECT_FLOAT_EQ(0.75f, controller->elapsed);
    node->onExit();
    // This step comes after the exit and must not reach the controller, so the count stays at 2.
    scheduler->update(0.5f);
    EXPECT_EQ(2, controller->updates);
    // Balances the retain above, and the pool's own reference goes with clearPool().
    node->release();
    clearPool();
}

TEST(InputDelegate, TouchListenerFollowsModeAndPriorityAndExistsOnlyWhileOn)
{
    ComController* controller = ComController::create();
    // Keeps the controller alive by a reference of the test's own until the release at the end.
    controller->retain();
    EXPECT_EQ(nullptr, controller->getTouchListener());
    // The mode is set while touch is still off, so it is merely remembered; the listener is built
    // when touch is turned on. Mode 1 gives the one-by-one kind, which swallows touches, and -1 is
    // the priority when none was set.
    controller->setTouchMode(1);
    controller->setTouchEnabled(true);
    auto* single = dynamic_cast<EventListenerTouchOneByOne*>(controller->getTouchListener());
    ASSERT_NE(nullptr, single);
    EXPECT_TRUE(single->isSwallowTouches());
    EXPECT_EQ(-1, single->getFixedPriority());

    controller->setTouchMode(0); // rebuilt as a listener of all touches
    // Changing the mode replaces the listener, so the pointer in "single" must not be used from
    // here on.
    auto* all = dynamic_cast<EventListenerTouchAllAtOnce*>(controller->getTouchListener());
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(-1, all->getFixedPriority());
    controller->setTouchPriority(5);
    ASSERT_NE(nullptr, controller->getTouchListener());
    // The listener is asked for again instead of read through "all", so the check holds whether
    // the priority change kept it or built another.
    EXPECT_EQ(5, controller->getTouchListener()->getFixedPriority());

    controller->setTouchEnabled(false);
    EXPECT_EQ(nullptr, controller->getTouchListener());
    controller->setTouchPriority(2); // off: nothing is built
    EXPECT_EQ(nullptr, controller->getTouchListener());

    // The accelerometer has a listener and a priority of its own: it is still -1 although the
    // touch priority was changed to 5 and then 2.
    controller->setAccelerometerEnabled(true);
    ASSERT_NE(nullptr, controller->getAccelerometerListener());
    EXPECT_EQ(-1, controller->getAccelerometerListener()->getFixedPriority());
    controller->setAccelerometerEnabled(false);
    EXPECT_EQ(nullptr, controller->getAccelerometerListener());
    controller->release();
    clearPool();
}

TEST(InputDelegate, KeysArriveWhileTheKeypadIsOnAndNotAfterTheControllerDies)
{
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // The dispatcher is shared through the Director, so it is switched on here in case it was left
    // off; a disabled one would deliver nothing.
    dispatcher->setEnabled(true);
    EventKeyboard press(EventKeyboard::KeyCode::KEY_NONE, true);
    WatchingController* controller = WatchingController::create();
    controller->retain();
    controller->setKeypadEnabled(true);
    dispatcher->dispatchEvent(&press);
    EXPECT_EQ(1, controller->keys);
    controller->setKeypadEnabled(false);
    // The keypad is off, so the second press must not be counted.
    dispatcher->dispatchEvent(&press);
    EXPECT_EQ(1, controller->keys);
    controller->setKeypadEnabled(true);
    controller->setTouchEnabled(true);
    // The pool's reference goes first, which leaves the test's retain as the last one. The release
    // on the next line then destroys the controller while its keypad and touch are still on.
    clearPool();
    controller->release(); // its listeners leave with it
    // There is no counter left to check, as the controller is gone. The dispatch itself is the
    // test: a listener left behind would call into freed memory.
    dispatcher->dispatchEvent(&press);

    // A controller whose own key callback destroys it.
    WatchingController* dying = WatchingController::create();
    // The retain has to come before the pool is cleared, or the controller would die right here.
    // Afterwards one reference remains, so the release inside the callback is the final one.
    dying->retain();
    clearPool();
    dying->setKeypadEnabled(true);
    dying->releaseOnKey = true;
    // The controller is destroyed in the middle of this dispatch, so the dispatcher must get
    // through the rest of it without the listener's target.
    dispatcher->dispatchEvent(&press);
    dispatcher->dispatchEvent(&press); // its listener went with it
}

// --------------------------------------------------------------- ComRender

namespace {

// Gives each test a folder with a real 2 x 2 picture, hero.png, and a hero.jpg that holds plain
// text.
class ComRenderTest : public ge::test::SpriteFixture {
protected:
    void SetUp() override
    {
        SpriteFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be noticed here
        // before images are made.
        if (IsSkipped())
            return;
        Image* image = new Image();
        // Four pixels of four bytes each: 2 * 2 * 4 = 16.
        const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        ASSERT_TRUE(image->initWithRawData(pixels, sizeof pixels, 2, 2, 8, false));
        ASSERT_TRUE(image->saveToFile(dir.file("hero.png"), false));
        // The image came from new and never entered the pool, so it is released by hand.
        image->release();
        dir.write("hero.jpg", "not an image");
    }

    // A member, so that the folder exists before SetUp writes to it and lasts until the test is
    // over.
    SearchPathFolder dir{"com-render"};
};

} // namespace

TEST_F(ComRenderTest, MakesTheNodeTheEntryNamesOrNothing)
{
    // The class, the resource type and the file have to fit together: type 0 names a plain file,
    // type 1 a frame of a sheet, and 3 is neither. A png is right for a sprite but refused for a
    // tile map, and a sheet frame is refused for a class that is not a sprite.
    struct Case {
        const char* what;
        std::string json;
        bool read;
    } cases[] = {
        {"a sprite from a png", entry("GESprite", "hero.png"), true},
        {"a sprite from another kind of file", entry("GESprite", "hero.jpg"), false},
        {"a sprite-sheet frame that no sheet holds",
         R"({"id": 0, "classname": "GESprite", "name": "piece", "pad": 0, "fileData": {"path": "hero.png",
             "plistFile": "sheet.plist", "resourceType": 1}})",
         false},
        {"a sheet frame for a kind that is not a sprite",
         R"({"id": 0, "classname": "GETMXTiledMap", "name": "piece", "pad": 0, "fileData": {"path": "a.tmx",
             "plistFile": "sheet.plist", "resourceType": 1}})",
         false},
        {"a tile map from a png", entry("GETMXTiledMap", "hero.png"), false},
        {"an unknown resource type", entry("GESprite", "hero.png", 3), false},
        {"an unknown class", entry("GEMystery", "hero.png"), false},
        {"a name that climbs out", entry("GESprite", "../hero.png"), false},
        {"no file", entry("GESprite", ""), false},
    };
    for (Case& c : cases) {
        ComponentEntryFixture fixture(c.json);
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (binary ? " (binary)" : " (json)"));
            ComponentSourceData data = binary ? fixture.binary() : fixture.json();
            ComRender* render = ComRender::create();
            EXPECT_EQ(c.read, render->readEditorData(&data));
            // Result and node must agree: a refused entry may not leave a node behind, and an
            // accepted one may not lack it.
            EXPECT_EQ(c.read, render->getNode() != nullptr);
            if (c.read) {
                // The one accepted case is a sprite, so this cast can be asked of any entry that
                // was read.
                EXPECT_NE(nullptr, dynamic_cast<Sprite*>(render->getNode()));
                EXPECT_EQ("piece", render->getName());
            }
        }
    }
}

// A sheet frame is named by the full path of the entry's path; the sheet's
// image is the plist's own path with ".png" for ".plist".
TEST_F(ComRenderTest, SheetFramesAndParticlesComeFromTheirFiles)
{
    // Writing a small text file makes the "ui" folder, which has to be there before the image is
    // saved into it.
    dir.write("ui/readme.txt", "the sheet's folder");
    Image* image = new Image();
    // The picture is 4 x 1, again 16 bytes, so that its width tells it from hero.png, which is 2
    // wide.
    const unsigned char pixels[16] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    ASSERT_TRUE(image->initWithRawData(pixels, sizeof pixels, 4, 1, 8, false));
    ASSERT_TRUE(image->saveToFile(dir.file("ui/a.png"), false));
    image->release();
    const std::string frameName = dir.file("hero.png");
    // The metadata holds a format and no texture name, so the image can only be found from the
    // plist's own path: ui/a.plist leads to ui/a.png. The frame's key is the full path in
    // frameName, since that is the name the component looks up.
    dir.write("ui/a.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key>"
                            "<dict><key>" +
                                frameName +
                                "</key><dict><key>frame</key><string>{{0,0},{2,2}}</string>"
                                "<key>sourceSize</key><string>{2,2}</string></dict></dict><key>metadata</key><dict>"
                                "<key>format</key><integer>2</integer></dict></dict></plist>");
    ComponentEntryFixture sheet(R"({"id": 0, "classname": "GESprite", "name": "piece", "pad": 0,
        "fileData": {"path": "hero.png", "plistFile": "ui/a.plist", "resourceType": 1}})");
    ComponentSourceData data = sheet.json();
    ComRender* render = ComRender::create();
    ASSERT_TRUE(render->readEditorData(&data));
    auto* sprite = dynamic_cast<Sprite*>(render->getNode());
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(4, sprite->getTexture()->getPixelsWide()); // ui/a.png (4 x 1), not hero.png (2 x 2)
    // The frame cache is a singleton and outlives the test, so the frames are taken out before
    // another test can find them.
    SpriteFrameCache::getInstance()->removeSpriteFrames();

    // Particles sit at the owner's origin, wherever their file puts the source.
    ValueMap particles;
    // The source is put at (30, 40), away from the origin, so that the position check below would
    // fail if the file's value were kept.
    particles["maxParticles"] = Value(5);
    particles["duration"] = Value(-1.0f);
    particles["emitterType"] = Value(0);
    particles["sourcePositionx"] = Value(30.0f);
    particles["sourcePositiony"] = Value(40.0f);
    particles["particleLifespan"] = Value(1.0f);
    // Written as a plist by the engine itself, so the particle loader reads it like any other
    // particle file.
    ASSERT_TRUE(FileUtils::getInstance()->writeToFile(particles, dir.file("fire.plist")));
    ComponentEntryFixture fire(entry("GEParticleSystemQuad", "fire.plist"));
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "json");
        ComponentSourceData fireData = binary ? fire.binary() : fire.json();
        ComRender* emitter = ComRender::create();
        ASSERT_TRUE(emitter->readEditorData(&fireData));
        ASSERT_NE(nullptr, dynamic_cast<ParticleSystemQuad*>(emitter->getNode()));
        EXPECT_EQ(Vec2::ZERO, emitter->getNode()->getPosition());
    }
}

// An armature export (JSON in any letter case, or its binary form) gives its
// first armature, playing the entry's selected movement; a studio layout
// gives its widget tree.
TEST_F(ComRenderTest, ArmaturesAndLayoutsComeFromTheirFiles)
{
    // Both files come from the same JSON text, one as it is and one converted to binary, so the
    // same armature and movement are expected of them.
    dir.write("hero.ExportJson", ge::test::kHeroJson);
    dir.write("hero.csb", ge::test::BinaryJsonFromJson::convert(ge::test::kHeroJson));
    // The entry carries "loop" although nothing here checks it. It fills index 5, so that
    // "selectedactionname" lands at index 6, where a binary entry is searched for it.
    for (const char* file : {"hero.ExportJson", "hero.csb"}) {
        // The selected movement is the seventh member of a binary entry.
        ComponentEntryFixture fixture(entry("GEArmature", file, 0, R"(, "loop": 0, "selectedactionname": "walk")"));
        // The form of the entry and the form of the armature file are independent, so all four
        // pairings are tried.
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(file) + (binary ? " (binary entry)" : " (json entry)"));
            ComponentSourceData data = binary ? fixture.binary() : fixture.json();
            ComRender* render = ComRender::create();
            ASSERT_TRUE(render->readEditorData(&data));
            auto* armature = dynamic_cast<Armature*>(render->getNode());
            ASSERT_NE(nullptr, armature);
            EXPECT_EQ("hero", armature->getName());
            // The movement is already current when the read returns, so the caller need not start
            // it.
            EXPECT_EQ("walk", armature->getAnimation()->getCurrentMovementID());
        }
    }

    dir.write("panel.json", R"({"version":"1.6.0.0","widgetTree":{"classname":"Panel","options":{"name":"panel"}}})");
    // The widget's name, "panel", comes from the layout's options and not from the entry, whose
    // own name is "piece".
    ComponentEntryFixture layout(entry("GUIComponent", "panel.json"));
    ComponentSourceData layoutData = layout.json();
    ComRender* panel = ComRender::create();
    ASSERT_TRUE(panel->readEditorData(&layoutData));
    ASSERT_NE(nullptr, dynamic_cast<ui::Widget*>(panel->getNode()));
    EXPECT_EQ("panel", panel->getNode()->getName());

    // Files that do not hold what the kind needs give no node.
    dir.write("broken.json", "{\"armature_data\": [");
    // This one is valid JSON, but its armature has no name, so there is nothing to build it under.
    // broken.json, in contrast, ends in the middle of an array and fails in the parser.
    dir.write("nameless.json", R"({"armature_data": [{"bone_data": []}]})");
    // A null "logged" means that the test asks nothing of the log for that case, not that the log
    // must be empty.
    const struct {
        const char* kind;
        const char* file;
        const char* logged;
    } refused[] = {
        {"GEArmature", "broken.json", "read json file["},
        {"GEArmature", "nameless.json", nullptr},
        {"GEArmature", "hero.png", nullptr},
        {"GUIComponent", "hero.png", nullptr},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.kind) + " " + r.file);
        ComponentEntryFixture fixture(entry(r.kind, r.file));
        ComponentSourceData data = fixture.json();
        // Set up before the read, since it has to be listening when the message is written.
        LogCapture log;
        ComRender* render = ComRender::create();
        EXPECT_FALSE(render->readEditorData(&data));
        EXPECT_EQ(nullptr, render->getNode());
        if (r.logged)
            EXPECT_TRUE(log.contains(r.logged));
    }
}

TEST_F(ComRenderTest, TheNodeJoinsTheOwnerOnlyWhenItHasNoParentYet)
{
    Sprite* sprite = Sprite::create(dir.file("hero.png"));
    ASSERT_NE(nullptr, sprite);
    ComRender* render = ComRender::create(sprite, "look");
    EXPECT_EQ("look", render->getName());
    // Joining an owner is what puts the node into the scene: the sprite has no parent yet, so it
    // becomes a child of the component's owner.
    root->addComponent(render);
    EXPECT_EQ(root, sprite->getParent());

    Node* elsewhere = Node::create();
    // This sprite is already a child of another node before its component joins an owner. It has
    // to stay where it is, as a node can have one parent only.
    Sprite* placed = Sprite::create(dir.file("hero.png"));
    elsewhere->addChild(placed);
    Node* owner = Node::create();
    owner->addComponent(ComRender::create(placed, "placed"));
    EXPECT_EQ(elsewhere, placed->getParent());

    // Replacing the node lets go of the old one.
    sprite->retain();
    // The retain just above keeps the sprite alive while its count is read. The count must then
    // fall by exactly one, the reference that the component held.
    const unsigned before = sprite->getReferenceCount();
    render->setNode(nullptr);
    EXPECT_EQ(before - 1, sprite->getReferenceCount());
    sprite->release();
}

// The owner holds its components: a render node that holds the owner (the
// owner itself, or a node above it) would close a loop nothing frees. It is
// let go when the component joins such an owner, and refused once there.
TEST_F(ComRenderTest, ARenderNodeThatHoldsTheOwnerIsNotKept)
{
    // The loop can close directly, when the component holds its own owner, or through a parent:
    // top holds owner, owner holds the component, and the component would hold top.
    for (const bool above : {false, true}) {
        SCOPED_TRACE(above ? "a node above the owner" : "the owner itself");
        Node* top = Node::create();
        Node* owner = Node::create();
        top->addChild(owner);
        Node* looping = above ? top : owner;
        // A weak handle does not count as a reference, so it can show later whether the node was
        // freed without keeping it alive itself.
        const WeakHandle<Node> gone(top);
        LogCapture log;
        ComRender* render = ComRender::create(looping, "loop");
        // A component without an owner cannot close a loop yet, so the node is accepted at this
        // stage.
        EXPECT_EQ(looping, render->getNode());
        owner->addComponent(render);
        EXPECT_EQ(nullptr, render->getNode());
        EXPECT_TRUE(log.contains("ComRender: a render node that holds the component's new owner is let go"));
        // The owner is known by now, so the same node is turned away at once, with a message
        // different from the one given on joining.
        render->setNode(looping);
        EXPECT_EQ(nullptr, render->getNode());
        EXPECT_TRUE(log.contains("ComRender: a render node that holds the component's owner is refused"));
        // An unrelated node is still taken, so the earlier refusals have not left the component
        // unusable.
        Node* shown = Node::create();
        render->setNode(shown);
        EXPECT_EQ(shown, render->getNode());
        // The pool held the last outside references. If the component had kept top, the references
        // between the nodes would hold its count above zero and the handle would still find it.
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(nullptr, gone.get());
    }
}

// --------------------------------------------------------------- ComAudio

namespace {

using Facade = simpleaudio::SimpleAudioEngine;

// Plays through a loopback device, so a test can render the mixed sound itself and judge by its
// peak what is playing: 0 means silence.
class ComAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device is chosen before anything plays, so no sound goes to the machine's real
        // output.
        ASSERT_TRUE(host::AudioOutput::useLoopback(ge::test::kLoopbackRate));
        ASSERT_TRUE(ge::test::writeToneWav(dir.file("tone.wav"), 44100, 1, 1.0));
        ASSERT_TRUE(ge::test::writeToneWav(dir.file("music.wav"), 44100, 2, 2.0, 250.0, 0.2));
    }
    void TearDown() override
    {
        // The order matters: components waiting in the pool go while the audio engines still
        // exist, then the facade and the engine are shut down, and last the default device is put
        // back for other tests.
        clearPool();
        Facade::end();
        experimental::AudioEngine::end();
        host::AudioOutput::useDefaultDevice();
    }

    SearchPathFolder dir{"com-audio"};
};

} // namespace

TEST_F(ComAudioTest, StopEndsExactlyTheEffectThatStartPlayed)
{
    ComAudio* audio = ComAudio::create();
    EXPECT_EQ("GEComAudio", audio->getName());
    audio->setFile(dir.file("tone.wav").c_str());
    // A looping tone does not run out by itself, so silence after stop() can only come from the
    // stop.
    audio->setLoop(true);
    audio->start();
    EXPECT_GT(ge::test::renderPeak(), 0.2f);
    audio->stop();
    EXPECT_EQ(0.0f, ge::test::renderPeak());

    // The same file is started outside the component. stop() therefore has to go by the playing
    // effect it started and not by the file name, or this one would fall silent too.
    const unsigned other = Facade::getInstance()->playEffect(dir.file("tone.wav").c_str(), true);
    audio->start();
    audio->stop();
    EXPECT_GT(ge::test::renderPeak(), 0.2f); // the other effect plays on
    Facade::getInstance()->stopEffect(other);
    // With the other effect stopped there is silence, which shows that the component's own effect
    // had indeed ended.
    EXPECT_EQ(0.0f, ge::test::renderPeak());
}

TEST_F(ComAudioTest, BackgroundAudioLoopsFromTheSceneUntilItsOwnerExits)
{
    // Here "loop" does matter: it sits at index 5, after the padded fileData, and its 1 has to
    // turn up in isLoop() on both roads.
    ComponentEntryFixture fixture(
        R"({"id": 0, "classname": "GEBackgroundAudio", "name": "bgm", "pad": 0,
            "fileData": {"path": "music.wav", "plistFile": "", "resourceType": 0}, "loop": 1})");
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "json");
        ComponentSourceData data = binary ? fixture.binary() : fixture.json();
        Node* node = Node::create();
        // Held by the test, so the node is still there when the checks after its exit are made.
        node->retain();
        node->onEnter();
        ComAudio* audio = ComAudio::create();
        // Reading the entry starts the music by itself; it already plays before the component has
        // joined a node.
        ASSERT_TRUE(audio->readEditorData(&data));
        EXPECT_EQ("bgm", audio->getName());
        EXPECT_TRUE(audio->isLoop());
        EXPECT_EQ(dir.file("music.wav"), audio->getFile());
        EXPECT_TRUE(audio->isBackgroundMusicPlaying());
        node->addComponent(audio);
        // This effect is started through the facade and does not belong to the component, so its
        // silence after the exit shows that all effects are stopped, not just the component's own.
        Facade::getInstance()->playEffect(dir.file("tone.wav").c_str(), true);
        EXPECT_GT(ge::test::renderPeak(), 0.1f);

        // Exit silences everything: the music and every effect.
        node->onExit();
        // Two checks are needed: the first covers the music alone, the second the whole mix with
        // the effect in it.
        EXPECT_FALSE(audio->isBackgroundMusicPlaying());
        EXPECT_EQ(0.0f, ge::test::renderPeak());
        node->release();
    }
}

TEST_F(ComAudioTest, EntriesThatLoadNothingAreAcceptedOnlyFromBinaryScenes)
{
    // The roads differ on purpose in two rows, so each has its own expected result. For an empty
    // path or an unknown class, the binary road returns true although there is nothing to play,
    // while the JSON road returns false. A sheet resource, a name that climbs out and missing file
    // data are refused on both.
    struct Case {
        const char* what;
        std::string json;
        bool jsonRead;
        bool binaryRead;
    } cases[] = {
        {"an effect", entry("GEComAudio", "tone.wav"), true, true},
        {"an empty path", entry("GEComAudio", ""), false, true},
        {"an unknown class", entry("GEMystery", "tone.wav"), false, true},
        {"a sprite-sheet resource", entry("GEComAudio", "tone.wav", 1), false, false},
        {"a name that climbs out", entry("GEComAudio", "../tone.wav"), false, false},
        {"no file data", R"({"id": 0, "classname": "GEComAudio"})", false, false},
    };
    for (Case& c : cases) {
        ComponentEntryFixture fixture(c.json);
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (binary ? " (binary)" : " (json)"));
            ComponentSourceData data = binary ? fixture.binary() : fixture.json();
            ComAudio* audio = ComAudio::create();
            // The result alone does not tell a caller from a binary scene that a sound was loaded,
            // as those two rows show.
            EXPECT_EQ(binary ? c.binaryRead : c.jsonRead, audio->readEditorData(&data));
        }
    }
    ComponentEntryFixture effect(entry("GEComAudio", "tone.wav"));
    ComponentSourceData data = effect.json();
    ComAudio* audio = ComAudio::create();
    // An effect differs from background music here: reading its entry sets the file but starts
    // nothing, so the rendered peak stays at 0 until start() is called.
    ASSERT_TRUE(audio->readEditorData(&data));
    EXPECT_EQ(dir.file("tone.wav"), audio->getFile()); // preloaded, not played
    // The entry has no "loop" member, and its absence reads as not looping.
    EXPECT_FALSE(audio->isLoop());
    EXPECT_EQ(0.0f, ge::test::renderPeak());
}
