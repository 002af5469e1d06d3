#pragma once
// A command whose drawing is a callback of its owner.
#include "engine/renderer/RenderCommand.h"

#include <functional>

namespace ge {

class CustomCommand : public RenderCommand {
public:
    CustomCommand() { _type = Type::CUSTOM_COMMAND; }
    ~CustomCommand() override = default;

    void init(float globalZOrder, const Mat4& modelViewTransform, std::uint32_t flags)
    {
        RenderCommand::init(globalZOrder, modelViewTransform, flags);
    }
    void init(float globalZOrder) { _globalOrder = globalZOrder; }
    void execute() const
    {
        if (func)
            func();
    }

    std::function<void()> func;
};

} // namespace ge
