/*
 * Passes script calls on to the queue of the single NormalRequest and keeps no state of its own.
 */
#include "game/net/LuaNetWork.h"

#include "game/net/HttpUtil.h"

void LuaNetWork::sendGameData(int type, const std::string& data, const char* url, int successHandler,
                              int failureHandler)
{
    // The size travels with the pointer, so voice bytes may contain zeros; addRequest copies them
    // before it returns.
    NormalRequest::getInstance()->addRequest(successHandler, failureHandler, type,
                                             reinterpret_cast<const unsigned char*>(data.data()), url,
                                             static_cast<int>(data.size()));
}

void LuaNetWork::sendJsonData(const std::string& json, const char* url, int successHandler, int failureHandler)
{
    sendGameData(HttpUtil::kJsonType, json, url, successHandler, failureHandler);
}

void LuaNetWork::clearPacketList()
{
    NormalRequest::getInstance()->clearQueue();
}
