#pragma once

#include <string>

// The scripts' entry to the HTTP request queue (Lua class "LuaNetWork").
class LuaNetWork {
public:
    // type: a command id, 638 for voice bytes; data: the JSON text or the bytes.
    static void sendGameData(int type, const std::string& data, const char* url, int successHandler,
                             int failureHandler);
    static void sendJsonData(const std::string& json, const char* url, int successHandler, int failureHandler);
    static void clearPacketList();
};
