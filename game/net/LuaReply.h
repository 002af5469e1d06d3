#pragma once

#include "game/messages/NetData.h"

#include <vector>

namespace ge {
class LuaValue;
}

// Calls a script handler with the one table the network code answers with,
// {data = value}. Handler 0 stands for none and is not called.
void callLuaHandlerWithData(int handler, const ge::LuaValue& data);

// Decoded packets as the scripts receive them: a list of {[id] = JSON text},
// in frame and then id order.
ge::LuaValue packetListValue(const std::vector<NetData::Entry>& entries);
