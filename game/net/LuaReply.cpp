#include "game/net/LuaReply.h"

#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/LuaValue.h"

void callLuaHandlerWithData(int handler, const ge::LuaValue& data)
{
    if (handler == 0)
        return;
    // The stack is left as it is: a report can come from inside a binding
    // (closing a socket reports at once), whose arguments are still on it.
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    stack->pushLuaValueDict(ge::LuaValueDict{{"data", data}});
    stack->executeFunctionByHandler(handler, 1);
}

ge::LuaValue packetListValue(const std::vector<NetData::Entry>& entries)
{
    ge::LuaValueArray list;
    for (const NetData::Entry& entry : entries)
        for (const auto& packet : entry)
            list.push_back(
                ge::LuaValue::dictValue({{std::to_string(packet.first), ge::LuaValue::stringValue(packet.second)}}));
    return ge::LuaValue::arrayValue(list);
}
