#pragma once

#include <functional>
#include <string>
#include <vector>

// Lua handlers for the senders' reports. handler(name) makes a handler id
// whose calls are recorded as "name:data", a table of packets written as
// "id=json;id=json" (line feeds shown as \n).
namespace luareports {
int handler(const std::string& name);
// As handler(name), and each report (as recorded) is also handed to hook,
// inside the handler call.
int hookedHandler(const std::string& name, std::function<void(const std::string& report)> hook);
std::vector<std::string> take();
// True while the handler id still names a Lua function.
bool isRegistered(int handler);
} // namespace luareports
