#pragma once
// A script engine that runs nothing and answers every event with 0: tests
// derive from it and override what they watch.
#include <cstdint>

#include "engine/foundation/ScriptEngine.h"

class ScriptEngineStub : public ge::ScriptEngineProtocol {
public:
    std::int32_t getEngineKind() override { return ge::kScriptEngineLua; }
    void dropObjectBinding(ge::Ref*) override {}
    void releaseHandler(std::int32_t) override {}
    std::int32_t duplicateHandler(std::int32_t handler) override { return handler; }
    std::int32_t runScriptText(const char*) override { return 0; }
    std::int32_t runScriptFile(const char*) override { return 0; }
    std::int32_t runGlobalFunction(const char*) override { return 0; }
    std::int32_t sendScriptEvent(ge::ScriptEvent*) override { return 0; }
    void setInScriptCall(bool) override {}
    bool isInScriptCall() override { return false; }
};
