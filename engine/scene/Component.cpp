#include "engine/scene/Component.h"

#include <new>

#include "engine/foundation/ScriptEngine.h"
#include "engine/scene/CreateNode.h"

namespace ge {

Component::Component()
{
    ScriptEngineProtocol* engine = ScriptEngineRegistry::getInstance()->getScriptEngine();
    _scriptType = engine ? engine->getEngineKind() : kScriptEngineNone;
}

Component* Component::create()
{
    return initAndAutorelease(new (std::nothrow) Component(), [&](Component* component) { return component->init(); });
}

} // namespace ge
