#pragma once

namespace ge {

class LuaStack;

// The process-wide script engine and its Lua stack.
class LuaEngine {
public:
    static LuaEngine* getInstance();
    LuaStack* getLuaStack() const { return _stack; }

private:
    LuaEngine();

    LuaStack* _stack;
};

} // namespace ge
