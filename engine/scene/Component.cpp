/*
 * Builds components: the constructor records the script engine's kind, or kScriptEngineNone
 * without an engine, and create returns an autoreleased object, or null when allocation or init
 * fails.
 */
#include "engine/scene/Component.h"

#include <new>

#include "engine/foundation/ScriptEngine.h"

namespace ge {

Component::Component()
{
    ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine();
    _scriptType = engine ? engine->getEngineKind() : kScriptEngineNone;
}

Component* Component::create()
{
    auto* component = new (std::nothrow) Component();
    if (!component)
        return nullptr;
    if (!component->init()) {
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

} // namespace ge
