#pragma once
// Runs a script body in the engine's Lua state the way tests read it back.
#include <string>

namespace ge {
class LuaStack;
namespace test {

// Runs the body as a function under pcall: the value it returns as text, or
// "error: <message>". The stack is left clean.
std::string evalProtected(LuaStack* stack, const std::string& body);

} // namespace test
} // namespace ge
