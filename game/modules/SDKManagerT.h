#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The platform bridge: class operations scripts call by name through
// LuaObjcBridge.callStaticMethod("SDKManagerT", ...) for what only the
// platform can tell or do (account, push tags, device facts, URLs, voice).
// On this host the account and push services are local stand-ins.
class SDKManagerT {
public:
    // Makes the operations reachable from scripts.
    static void registerBridgeMethods();
    // Their names as registered ("getDeviceInfo:" takes a table).
    static std::vector<std::string> operationNames();

    // Called by the application at start-up.
    static void initSDK();

    // Voice: recording (Recorder) and playback (Play).
    static void beganRecord();
    static void sendRecord();
    static void cancelRecord();
    static void playVoice(const unsigned char* bytes, std::int64_t length);
    // Drops the current recorder and player (end of the program, tests).
    static void stopVoice();
    // Where a sent recording goes: the game's WebSocket client unless a test
    // takes the clip itself.
    using VoiceSender = void (*)(const unsigned char* bytes, int length, int commandId);
    static void setVoiceSender(VoiceSender sender);

    // Pure mappings, for the operations and their tests.
    static std::string deviceModelName(const std::string& machine);
    static std::string carrierName(const std::string& countryCode, const std::string& networkCode);
    static std::string radioGeneration(const std::string& technology);
    static std::string submitResultMessage(int code);
    // Only http and https URLs reach the application's opener.
    static bool openUrl(const std::string& url);
};
