// Arbitrary bytes as a studio scene file, on both roads (JSON text and binary
// JSON), with the triggers built natively and handed to a script engine.
#include "FuzzSupport.h"

#include "engine/editor-support/studio/scene-reader/SceneReader.h"
#include "engine/editor-support/studio/scene-reader/TriggerMng.h"
#include "engine/foundation/ScriptEngine.h"
#include "tests/engine/editor-support/studio/SceneFixtures.h"
#include "tests/engine/scene/ScriptEngineStub.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Each input is read four times: as text and as binary, first with no script engine set by this
// target and then with a stub installed. The scene reader, trigger manager and engine registry are
// singletons, so what one round leaves in them has to be undone before the next. This scene is the
// seed for both formats.
const char* const kScene = R"({"classname": "GENode", "name": "root", "objecttag": 1, "p3": 0, "p4": 0, "p5": 0,
  "p6": 0, "p7": 0, "p8": 0, "p9": 0, "p10": 0,
  "gameobjects": [{"name": "hero", "classname": "GENode", "objecttag": 2, "x": 3, "p4": 0, "p5": 0, "p6": 0,
    "p7": 0, "p8": 0, "p9": 0, "p10": 0, "p11": 0, "gameobjects": [],
    "components": [{"id": 0, "classname": "GEComAttribute", "name": "a",
                    "fileData": {"path": "a.json", "plistFile": "", "resourceType": 0}},
                   {"id": 0, "classname": "GEComController", "name": "c"}]}],
  "p12": 0,
  "Triggers": [{"id": 1, "conditions": [{"classname": "C", "dataitems": [{"key": "k", "value": 2.5}]}],
                "actions": [], "events": [{"id": 3}]}],
  "p14": 0, "components": [{"id": 0, "classname": "GEComController", "name": "c"}]})";

void readBoth(const std::string& bytes)
{
    ge::studio::SceneReader* reader = ge::studio::SceneReader::getInstance();
    reader->createNodeWithSceneText(bytes);
    reader->createNodeWithSceneBinary(bytes.data(), bytes.size());
    // Triggers collect in a singleton; without this, those of one round would still be there in
    // the next.
    ge::studio::TriggerMng::getInstance()->removeAll();
    fuzz::releaseAutoreleased();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A static initialiser runs only on the first call, so it stands in for a separate startup
    // hook. The comma expression discards the result of the call and yields true.
    static const bool started =
        (fuzz::startWithDirector("scene-reader", {{"json", kScene}, {"binary", ge::test::binaryJson(kScene)}}), true);
    (void)started;
    fuzz::InputLoad load;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readBoth(bytes);
    // Again with a script engine: the triggers become JSON text for it.
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(new ScriptEngineStub());
    readBoth(bytes);
    // Takes the stub out again, so that the next input's first round runs without it.
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(nullptr);
    return 0;
}
