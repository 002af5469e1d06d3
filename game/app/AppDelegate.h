#pragma once

#include "engine/platform/host/device/Application.h"

#include <string>

// The game's engine application: installs the Lua host, registers the Lua
// modules, gives the host the script key and sign, and runs the entry script.
class AppDelegate : public ge::Application {
public:
    // Per-build strings, read from "Config.plist" of the game when present.
    // Keys have no default: one written here would ship in every binary.
    // Without a script key, only plain scripts load.
    struct Settings {
        std::string scriptKey;
        std::string scriptSign = "GESCRIPT01"; // 10 bytes, the prefix of encrypted scripts
        std::string pushAppKey;
        std::string pushChannel = "pelrit_ios";
        std::string crashReporterAppId = "ge00000001";
        std::string entryScript = "src/main.lua";
        std::string gameId; // names the game's own folders for saved data; empty: the runner's choice
    };
    static Settings readSettings();

    AppDelegate() = default;
    explicit AppDelegate(Settings settings) : _settings(std::move(settings)) {}

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    const Settings& settings() const { return _settings; }
    // The Lua error and traceback of a failed start, empty otherwise.
    const std::string& launchError() const { return _launchError; }

private:
    Settings _settings;
    std::string _launchError;
};
