#pragma once

#include "engine/actions/ActionInstant.h"

#include <functional>

namespace ge {

// A call-function action whose callback is a Lua handler (kind 2 of the
// action in the handler manager).
class LuaCallFunc : public CallFuncN {
public:
    using Function = std::function<void(void* action, Node* target)>;

    static LuaCallFunc* create(const Function& function);
    // Releases its handlers also when scripts never saw it (a clone).
    ~LuaCallFunc() override;
    bool initWithFunction(const Function& function);
    void execute() override;
    // A copy with its own handler id for the same Lua function; null when
    // this action has no handler.
    LuaCallFunc* clone() const override;

private:
    LuaCallFunc() = default;

    Function _functionLua;
};

} // namespace ge
