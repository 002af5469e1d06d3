// Scene triggers: handed to an installed script engine as JSON text, or built
// natively from registered condition and action classes that custom events
// fire, including actions that remove their trigger, the scene or the
// manager while their own event is being dispatched.
#include "engine/editor-support/studio/scene-reader/SceneReader.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/scene-reader/TriggerBase.h"
#include "engine/editor-support/studio/scene-reader/TriggerMng.h"
#include "engine/editor-support/studio/scene-reader/TriggerObj.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/scene/Node.h"
#include "tests/engine/editor-support/studio/SceneFixtures.h"
#include "tests/engine/scene/ScriptEngineStub.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace ge;
using namespace ge::studio;

namespace {

// What the conditions and actions did, in order: "c" or "a" followed by the id. heard() reads and
// empties it.
std::vector<std::string> g_heard;
// Holds one reference taken in load(). Whoever releases it, TearDown() or a RemoveScene action,
// also sets it to null so that the reference is not dropped twice.
Node* g_scene = nullptr;

// The integer data item of a condition or action entry, on either road.
int item(const rapidjson::Value& entry, const char* key, int otherwise)
{
    // RapidJSON's operator[] asserts on a missing member, so the type and the member are tested
    // before the list is read.
    if (!entry.IsObject() || !entry.HasMember("dataitems") || !entry["dataitems"].IsArray())
        return otherwise;
    // A key whose value is not an int is passed over, and the search ends in the fallback.
    for (const rapidjson::Value& item : entry["dataitems"].GetArray())
        if (item.HasMember("key") && std::strcmp(item["key"].GetString(), key) == 0 && item["value"].IsInt())
            return item["value"].GetInt();
    return otherwise;
}

// Binary counterpart of the overload above. A data item is a node with exactly two children, the
// key first and the value second, found by position and not by name. Values arrive as text, so the
// number goes through atoi.
int item(StudioBinLoader* loader, stExpBinNode* dataItems, const char* key, int otherwise)
{
    stExpBinNode* items = dataItems->getChildArray(loader);
    // The null test comes first because an empty list may have no child array to index.
    for (int i = 0; items && i < dataItems->getChildNum(); ++i) {
        stExpBinNode* members = items[i].getChildArray(loader);
        if (members && items[i].getChildNum() == 2 && std::strcmp(members[0].getValue(loader), key) == 0)
            return std::atoi(members[1].getValue(loader));
    }
    return otherwise;
}

// Answers detect() with a result fixed by its data, and logs that it was asked. Having both
// serialize() overloads lets the same scene text drive the JSON and the binary road.
class TestCondition : public BaseTriggerCondition {
public:
    static Ref* createInstance()
    {
        auto* condition = new TestCondition();
        // The pool takes over the reference from new, so a caller that wants to keep the object
        // past the next pool clear has to retain it.
        condition->autorelease();
        return condition;
    }
    bool detect() override
    {
        // Logged before answering, so a condition that fails shows up as well. This is how the
        // tests see where the evaluation stopped.
        g_heard.push_back("c" + std::to_string(_id));
        return _result;
    }
    void serialize(const rapidjson::Value& value) override
    {
        _id = item(value, "id", 0);
        // Without a "result" item the condition holds.
        _result = item(value, "result", 1) != 0;
    }
    void serialize(StudioBinLoader* loader, stExpBinNode* node) override
    {
        _id = item(loader, node, "id", 0);
        _result = item(loader, node, "result", 1) != 0;
    }

private:
    int _id = 0;
    bool _result = true;
};

// Records itself, then does what its "mode" says.
class TestAction : public BaseTriggerAction {
public:
    // action() writes these as plain integers and serialize() reads them back. Record is 0 and is
    // also the fallback for an entry without a mode.
    enum Mode {
        Record,
        RemoveOwnTrigger,
        RemoveScene,
        RemoveAllTriggers,
        DestroyManager
    };

    static Ref* createInstance()
    {
        auto* action = new TestAction();
        action->autorelease();
        return action;
    }
    // The removing modes may drop the last reference to this very action. For that reason the id
    // is logged first, _trigger is read before the call that removes it, and no member is touched
    // after the switch.
    void done() override
    {
        g_heard.push_back("a" + std::to_string(_id));
        switch (_mode) {
        case RemoveOwnTrigger: TriggerMng::getInstance()->removeTriggerObj(static_cast<std::uint32_t>(_trigger)); break;
        case RemoveScene:
            // Already null when the same action runs for a second event, as in the scene case
            // below, where the trigger goes on working after the scene has gone.
            if (g_scene) {
                // release() gives up one reference and the node may have other holders, so the
                // children are detached explicitly.
                g_scene->removeAllChildren();
                g_scene->release();
                g_scene = nullptr;
            }
            break;
        case RemoveAllTriggers: TriggerMng::getInstance()->removeAll(); break;
        case DestroyManager: TriggerMng::destroyInstance(); break;
        default: break;
        }
    }
    void serialize(const rapidjson::Value& value) override
    {
        _id = item(value, "id", 0);
        _mode = item(value, "mode", Record);
        _trigger = item(value, "trigger", 0);
    }
    void serialize(StudioBinLoader* loader, stExpBinNode* node) override
    {
        _id = item(loader, node, "id", 0);
        _mode = item(loader, node, "mode", Record);
        _trigger = item(loader, node, "trigger", 0);
    }

private:
    int _id = 0;
    int _mode = Record;
    int _trigger = 0;
};

// Registered during static initialisation, before a test runs. The names must match the
// "classname" strings that condition() and action() write; "UnknownAction" is deliberately given
// no entry.
const ObjectFactory::TypeEntry conditionType("TestCondition", &TestCondition::createInstance);
const ObjectFactory::TypeEntry actionType("TestAction", &TestAction::createInstance);

// Gives one JSON object without a trailing comma; callers join several with ",". condition(2, 1)
// has id 2 and holds, condition(1, 0) has id 1 and fails.
std::string condition(int id, int result)
{
    return R"({"classname": "TestCondition", "dataitems": [{"key": "id", "value": )" + std::to_string(id) +
           R"(}, {"key": "result", "value": )" + std::to_string(result) + "}]}";
}

// The trigger argument matters to RemoveOwnTrigger alone, which passes it to the manager as the id
// to remove.
std::string action(int id, int mode = TestAction::Record, int trigger = 0)
{
    return R"({"classname": "TestAction", "dataitems": [{"key": "id", "value": )" + std::to_string(id) +
           R"(}, {"key": "mode", "value": )" + std::to_string(mode) + R"(}, {"key": "trigger", "value": )" +
           std::to_string(trigger) + "}]}";
}

// The last three arguments are the insides of JSON arrays, already joined with commas. An empty
// string gives an empty list, which for conditions means that the actions run unconditionally.
std::string trigger(int id, const std::string& conditions, const std::string& actions, const std::string& events)
{
    return R"({"id": )" + std::to_string(id) + R"(, "conditions": [)" + conditions + R"(], "actions": [)" + actions +
           R"(], "events": [)" + events + "]}";
}

// A scene whose triggers sit at the root's member 13 for the binary road.
std::string scene(const std::string& triggers)
{
    // Counted from zero: classname is 0, p1 to p10 are 1 to 10, gameobjects is 11, p12 is 12 and
    // Triggers is 13. The p members are there to hold the places, so removing one would shift the
    // list away from where the binary road looks.
    return R"({"classname": "GENode", "p1": 0, "p2": 0, "p3": 0, "p4": 0, "p5": 0, "p6": 0, "p7": 0, "p8": 0,)"
           R"( "p9": 0, "p10": 0, "gameobjects": [], "p12": 0, "Triggers": [)" +
           triggers + "]}";
}

// The parameter picks the road: true loads the scene as binary JSON, false as text. The
// expectations are the same for both.
class Triggers : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        g_heard.clear();
        // The dispatcher is reached through the Director singleton and outlives a single test, so
        // its state is set here and not assumed.
        Director::getInstance()->getEventDispatcher()->setEnabled(true);
    }
    // Also called by hand between the cases of one test, followed by SetUp(). It therefore has to
    // cope with a scene that an action has already released, hence the null test. The pool is
    // cleared last, after the scene and the reader have let go of their objects.
    void TearDown() override
    {
        if (g_scene)
            g_scene->release();
        g_scene = nullptr;
        SceneReader::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Loads the scene under a retained parent, as the game would show it.
    void load(const std::string& json)
    {
        const bool binary = GetParam();
        SceneReader* reader = SceneReader::getInstance();
        Node* root = nullptr;
        if (binary) {
            const std::string image = ge::test::binaryJson(json);
            ge::test::keepAsFuzzSeed("scene-binary", image);
            root = reader->createNodeWithSceneBinary(image.data(), image.size());
        } else {
            ge::test::keepAsFuzzSeed("scene-json", json);
            root = reader->createNodeWithSceneText(json);
        }
        // A failure returns from load() alone and leaves g_scene null; the calling test goes on.
        ASSERT_NE(nullptr, root);
        g_scene = Node::create();
        // The tests clear the autorelease pool while the scene is still in use, so it needs a
        // reference of its own.
        g_scene->retain();
        g_scene->addChild(root);
    }

    // An event is named by its number in decimal: fire(100) dispatches "100" and fire(-1)
    // dispatches "-1".
    static void fire(int event)
    {
        Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(std::to_string(event));
    }
    // Joins the entries with single spaces and then empties the log, so each call reports what
    // happened since the previous one. Calling it twice in a row gives an empty string the second
    // time.
    static std::string heard()
    {
        std::string text;
        for (const std::string& entry : g_heard)
            text += (text.empty() ? "" : " ") + entry;
        g_heard.clear();
        return text;
    }
};

} // namespace

TEST_P(Triggers, EventsRunTheConditionsUntilOneHoldsThenTheActions)
{
    // Trigger 1 has a failing, a holding and another failing condition, and an unknown action
    // between two known ones. Trigger 2 has a single failing condition. The last entry repeats id
    // 1 with action 9, which must never be heard.
    load(scene(trigger(1, condition(1, 0) + "," + condition(2, 1) + "," + condition(3, 0),
                       action(1) + R"(, {"classname": "UnknownAction"}, )" + action(2),
                       R"({"id": 100}, {"id": -1}, {"id": 101})") +
               "," + trigger(2, condition(4, 0), action(3), R"({"id": 100})") + "," +
               trigger(1, "", action(9), R"({"id": 100})")));
    TriggerMng* manager = TriggerMng::getInstance();
    // The second trigger with id 1 is dropped; the unknown action is left out.
    ASSERT_EQ(2u, manager->getTriggerCount());
    TriggerObj* first = manager->getTriggerObj(1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(3u, first->getConditionCount());
    EXPECT_EQ(2u, first->getActionCount());
    EXPECT_EQ(2u, first->getListenerCount()); // the negative event number listens to nothing

    // Trigger 1 asks c1, which fails, then c2, which holds, so c3 is not asked and both actions
    // run. Trigger 2 then asks c4, which fails, so a3 stays silent.
    fire(100);
    EXPECT_EQ("c1 c2 a1 a2 c4", heard());
    // Trigger 1 alone listens to 101, so c4 is missing this time.
    fire(101);
    EXPECT_EQ("c1 c2 a1 a2", heard());
    fire(-1);
    fire(7);
    EXPECT_EQ("", heard());

    // Disabled: detect holds, the actions do not run.
    first->setEnabled(false);
    // A disabled trigger answers true without asking its conditions: had it asked them, the
    // heard() below would return "c1 c2" and not an empty string.
    EXPECT_TRUE(first->detect());
    fire(101);
    EXPECT_EQ("", heard());
}

TEST_P(Triggers, AnActionMayRemoveItsTriggerTheSceneOrTheManagerDuringItsOwnEvent)
{
    // heardFirst is the log of the first event. Removing the own trigger skips its second action
    // but lets trigger 2 act, "a1 a3". Removing all triggers or the manager also silences trigger
    // 2, which was waiting for the same event. Removing the scene stops nothing.
    struct Case {
        const char* what;
        int mode;
        const char* heardFirst;
    } cases[] = {
        {"its own trigger", TestAction::RemoveOwnTrigger, "a1 a3"},
        {"every trigger", TestAction::RemoveAllTriggers, "a1"},
        {"the manager", TestAction::DestroyManager, "a1"},
        {"the scene", TestAction::RemoveScene, "a1 a2 a3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Trigger 1 acts first (same priority, registered first); trigger 2
        // listens to the same event.
        load(scene(trigger(1, "", action(1, c.mode, 1) + "," + action(2), R"({"id": 5})") + "," +
                   trigger(2, "", action(3), R"({"id": 5})")));
        fire(5);
        EXPECT_EQ(c.heardFirst, heard());
        // Drops the references the pool still holds, so that the second event runs after objects
        // kept alive by the pool alone are gone.
        PoolManager::getInstance()->getCurrentPool()->clear();
        // Checks the lasting effect: what was removed during the first event must stay silent in
        // the second, and what was left must still answer.
        fire(5);
        if (c.mode == TestAction::RemoveScene)
            EXPECT_EQ("a1 a2 a3", heard()); // the triggers outlive the scene
        else if (c.mode == TestAction::RemoveOwnTrigger)
            EXPECT_EQ("a3", heard());
        else
            EXPECT_EQ("", heard());
        // The cases share one test body, so the fixture is reset by hand to give the next one a
        // new scene and an empty log. The framework's own TearDown() then runs after a last
        // SetUp() with no scene loaded.
        TearDown();
        SetUp();
    }
}

// Names the two runs Json for false and Binary for true in the test output.
INSTANTIATE_TEST_SUITE_P(Roads, Triggers, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Json"; });

// --------------------------------------------------------------- scripts

namespace {

// Stands in for a script engine and keeps what it is given, so the tests can count the calls and
// compare the text.
class ConfigurationWatcher : public ScriptEngineStub {
public:
    bool passConfiguration(std::int32_t kind, const char* text) override
    {
        // The text is stored as a std::string, a copy that stays readable after the caller's
        // buffer has gone.
        calls.emplace_back(kind, text);
        return true;
    }
    std::vector<std::pair<int, std::string>> calls;
};

class ScriptTriggers : public ::testing::Test {
protected:
    // The engine has to be registered before a scene is read, because its presence decides whether
    // the triggers go to the scripts or are built natively.
    void SetUp() override
    {
        watcher = new ConfigurationWatcher();
        ScriptEngineRegistry::getInstance()->setScriptEngine(watcher);
    }
    // The reader and the pooled nodes go while the watcher is still registered. The fixture never
    // deletes the watcher itself and must not use the pointer once the registry has been reset.
    void TearDown() override
    {
        SceneReader::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
        ScriptEngineRegistry::getInstance()->setScriptEngine(nullptr);
    }

    ConfigurationWatcher* watcher = nullptr;
};

} // namespace

TEST_F(ScriptTriggers, AJsonSceneHandsItsTriggersOverInOneCall)
{
    // Two triggers, yet a single call is expected, whose text is one JSON array holding both.
    const std::string triggers =
        trigger(1, condition(1, 1), action(1), R"({"id": 3})") + "," + trigger(2, "", action(2), R"({"id": 4})");
    ASSERT_NE(nullptr, SceneReader::getInstance()->createNodeWithSceneText(scene(triggers)));
    ASSERT_EQ(1u, watcher->calls.size());
    EXPECT_EQ(TriggerMng::kStudioConfiguration, watcher->calls[0].first);
    rapidjson::Document expected;
    expected.Parse(("[" + triggers + "]").c_str());
    rapidjson::Document got;
    got.Parse(watcher->calls[0].second.c_str());
    // Comparing parsed documents ignores whitespace and the order of object members, which is why
    // compactness is checked separately.
    EXPECT_EQ(expected, got);
    // No name or value in these triggers contains a space, so a space found here could come from
    // formatting alone.
    EXPECT_EQ(std::string::npos, watcher->calls[0].second.find(' ')); // compact
    // With a script engine installed the native manager builds nothing from the same scene.
    EXPECT_EQ(0u, TriggerMng::getInstance()->getTriggerCount());

    // No triggers, or none at all: the scripts are not called.
    watcher->calls.clear();
    // The first scene has an empty Triggers list, the second has no such member.
    SceneReader::getInstance()->createNodeWithSceneText(scene(""));
    SceneReader::getInstance()->createNodeWithSceneText(R"({"classname": "GENode"})");
    EXPECT_TRUE(watcher->calls.empty());
}

// Writing JSON text recurses: a trigger list nested deeper than any real one
// is left out rather than written.
TEST_F(ScriptTriggers, TriggersNestedTooDeepAreLeftOut)
{
    // The brackets balance, so this is valid JSON and the scene can still be parsed. The depth
    // matters when the triggers are written back out as text.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    Director::getInstance(); // installs its log sink before ours
    LogCapture log;
    // The node must still be returned: the triggers are dropped, not the scene that contains them.
    ASSERT_NE(nullptr, SceneReader::getInstance()->createNodeWithSceneText(
                           scene(R"({"id": 1, "actions": [{"classname": "A", "dataitems": [{"key": "k", "value": )" +
                                 deep + "}]}]}")));
    EXPECT_TRUE(watcher->calls.empty());
    EXPECT_TRUE(log.contains("nest too deep"));
}

TEST_F(ScriptTriggers, ABinarySceneIsTurnedIntoTheSameJson)
{
    // The three data items are an integer, a fraction and a string that looks like a number, to
    // show that the types survive the binary form. "extra" and the event without an id are there
    // to be left out.
    const std::string triggers =
        R"({"id": 7, "conditions": [{"classname": "Near", "dataitems": [{"key": "count", "value": 3},)"
        R"( {"key": "ratio", "value": 2.5}, {"key": "label", "value": "7"}]}],)"
        R"( "actions": [{"classname": "Say", "dataitems": []}], "extra": 1,)"
        R"( "events": [{"id": 1}, {"id": 2}, {"other": 3}]})";
    const std::string image = ge::test::binaryJson(scene(triggers));
    ge::test::keepAsFuzzSeed("scene-binary", image);
    ASSERT_NE(nullptr, SceneReader::getInstance()->createNodeWithSceneBinary(image.data(), image.size()));
    ASSERT_EQ(1u, watcher->calls.size());
    rapidjson::Document got;
    got.Parse(watcher->calls[0].second.c_str());
    rapidjson::Document expected;
    // The input without "extra" and without the {"other": 3} event.
    expected.Parse(R"([{"id": 7, "conditions": [{"classname": "Near", "dataitems": [{"key": "count", "value": 3},
        {"key": "ratio", "value": 2.5}, {"key": "label", "value": "7"}]}],
        "actions": [{"classname": "Say", "dataitems": []}], "events": [{"id": 1}, {"id": 2}]}])");
    EXPECT_EQ(expected, got) << watcher->calls[0].second;
    // RapidJSON compares an int with a double by value, so 3 and 3.0 count as equal above. The
    // type has to be asked for separately.
    EXPECT_TRUE(got[0]["conditions"][0]["dataitems"][0]["value"].IsInt());
    EXPECT_TRUE(got[0]["conditions"][0]["dataitems"][1]["value"].IsDouble());
    EXPECT_TRUE(got[0]["conditions"][0]["dataitems"][2]["value"].IsString());
}
