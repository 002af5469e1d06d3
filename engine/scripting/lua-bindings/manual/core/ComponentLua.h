#pragma once

#include "engine/scene/Component.h"

#include <string>

struct lua_State;

namespace ge {

// A node component whose behaviour is a Lua file returning a table: the
// table's "onEnter", "onExit" and "update" run with the component as first
// argument. The table's keys are the component's own Lua fields (its peer
// table), so components with different scripts never share them.
class ComponentLua : public Component {
public:
    static ComponentLua* create(const std::string& scriptFileName);
    explicit ComponentLua(const std::string& scriptFileName);
    ~ComponentLua() override;

    // Pushes the "component" registry table and this component's script
    // table (nil when the script did not load); returns null.
    void* getScriptObject() const;
    // Pushes the script's table (nil when it has none) onto L, which may be
    // a coroutine of the state.
    void pushScriptTable(lua_State* L) const;
    bool isLoaded() const { return _loaded; }
    const std::string& getScriptFileName() const { return _scriptFileName; }

    void update(float delta) override;
    void onEnter() override;
    void onExit() override;

private:
    bool loadAndExecuteScript();
    void storeTable();
    // Pushes the script's function of that name; true when it is a function.
    bool pushFunction(const char* name) const;
    void callFunction(const char* name, const float* delta);

    std::string _scriptFileName;
    bool _loaded = false;
    std::string _instanceKey;
};

} // namespace ge
