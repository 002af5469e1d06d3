/*
 * Reads the per-build settings and starts the game's Lua side on top of the director. Start-up is
 * a strict sequence: view, interrupted update, script engine, modules, key, then the entry script,
 * whose result decides whether the launch counts. The background and foreground handlers stop and
 * restart the frames, then the audio, and notify last.
 */
#include "game/app/AppDelegate.h"

#include "engine/audio/AudioLifecycle.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/UserDefault.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/LuaModuleRegister.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "game/app/CrashReporterBindings.h"
#include "game/modules/CheckAssetsManager.h"
#include "game/modules/GameLuaModules.h"

// Begins with the defaults from Settings and replaces only what the file supplies, so a missing
// file is no error. Without an "EntryScript" entry, for example, entryScript stays "src/main.lua".
AppDelegate::Settings AppDelegate::readSettings()
{
    Settings settings;
    ge::FileUtils* files = ge::FileUtils::getInstance();
    if (!files->isFileExist("Config.plist"))
        return settings;
    const ge::ValueMap config = files->getValueMapFromFile("Config.plist");
    // An entry that is absent or not a string keeps the default, while an empty string does
    // replace it.
    auto text = [&config](const char* key, std::string& field) {
        auto found = config.find(key);
        if (found != config.end() && found->second.getType() == ge::Value::Type::STRING)
            field = found->second.asString();
    };
    text("ScriptKey", settings.scriptKey);
    text("ScriptSign", settings.scriptSign);
    text("PushAppKey", settings.pushAppKey);
    text("PushChannel", settings.pushChannel);
    text("CrashReporterAppId", settings.crashReporterAppId);
    text("EntryScript", settings.entryScript);
    text("GameId", settings.gameId);
    return settings;
}

void AppDelegate::initGLContextAttrs()
{
    ge::GLView::setGLContextAttrs({8, 8, 8, 8, 24, 8});
}

bool AppDelegate::applicationDidFinishLaunching()
{
    ge::Director* director = ge::Director::getInstance();
    // A launch through AppController has set a view already; this covers a start without one.
    if (!director->getOpenGLView())
        director->setOpenGLView(ge::GLViewImpl::create("KVT"));
    director->setDisplayStats(false);
    // 0.025 seconds a frame is 40 frames a second.
    director->setAnimationInterval(0.025f);

    // Before any script reads the downloaded resources.
    CheckAssetsManager::finishInterruptedUpdate();
    // Everything from here to the entry script prepares the state it runs in: a module registered
    // after it would be missing while its top-level code runs.
    ge::LuaEngine* engine = ge::LuaEngine::getInstance();
    ge::ScriptEngineRegistry::getInstance()->setScriptEngine(engine);
    ge::LuaStack* stack = engine->getLuaStack();
    lua_State* L = stack->getLuaState();
    lua_register_engine_modules(L);
    registerGameLuaModules(L);
    // Lengths go along with the data, so a zero byte inside the key or sign does not cut it short.
    // This has to come before the first script is loaded, as that one may be encrypted.
    stack->setXXTEAKeyAndSign(_settings.scriptKey.data(), static_cast<int>(_settings.scriptKey.size()),
                              _settings.scriptSign.data(), static_cast<int>(_settings.scriptSign.size()));
    registerCrashReporterFunctions(L);

    // A restart of the director brings the game back by the same script.
    engine->setGameStart(
        [entry = _settings.entryScript] { ge::LuaEngine::getInstance()->executeScriptFile(entry.c_str()); });
    engine->executeScriptFile(_settings.entryScript.c_str());
    // A missing or failing entry script is a failed start.
    if (stack->lastCallFailed()) {
        // Kept in the delegate so that launchError() can still give the reason after this returns
        // false.
        _launchError = stack->lastError();
        return false;
    }
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    ge::Director::getInstance()->stopAnimation();
    ge::audio::applicationDidEnterBackground();
    notifyLifecycle(true);
}

void AppDelegate::applicationWillEnterForeground()
{
    ge::Director::getInstance()->startAnimation();
    // Music comes back only when the "GameMusic" setting is on.
    ge::audio::applicationWillEnterForeground();
    notifyLifecycle(false);
}
