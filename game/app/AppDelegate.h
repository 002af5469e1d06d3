#pragma once

#include "engine/platform/host/Application.h"

#include <string>

// The game's engine application: installs the Lua host, registers the Lua
// modules, gives the host the script key and sign, and runs the entry script.
class AppDelegate : public ge::Application {
public:
    // Per-build strings, read from "Config.plist" of the game when present;
    // the defaults are the build's own.
    struct Settings {
        std::string scriptKey = "gE2k6s"; // 6 bytes
        std::string scriptSign = "GESCRIPT01"; // 10 bytes, the prefix of encrypted scripts
        std::string pushAppKey = "0123456789abcdef01234567";
        std::string pushChannel = "pelrit_ios";
        std::string crashReporterAppId = "ge00000001";
        std::string entryScript = "src/main.lua";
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
