/*
 * Keeps one process-wide list of lifecycle callbacks, run in the order they were added, and maps
 * language codes to their enum numbers. Its destructor also tears down two engine singletons.
 */
#include "engine/platform/ApplicationProtocol.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/ScriptEngine.h"

namespace ge {

ApplicationProtocol::~ApplicationProtocol()
{
    ScriptEngineRegistry::destroyInstance();
    PoolManager::destroyInstance();
}

std::vector<ApplicationProtocol::LifecycleHook>& ApplicationProtocol::hooks()
{
    static std::vector<LifecycleHook> list;
    return list;
}

void ApplicationProtocol::addLifecycleHook(LifecycleHook hook)
{
    // An empty std::function would throw when called, so it never enters the list.
    if (hook)
        hooks().push_back(std::move(hook));
}

void ApplicationProtocol::notifyLifecycle(bool enteringBackground)
{
    // A copy: a hook may add another.
    const std::vector<LifecycleHook> list = hooks();
    for (const LifecycleHook& hook : list)
        hook(enteringBackground);
}

LanguageType languageFromCode(const std::string& code)
{
    // A code's position is its enum value, so this order must follow LanguageType: "de" at index 4
    // is GERMAN. The match is exact, so "DE" gives English.
    static const char* const codes[] = {"en", "zh", "fr", "it", "de", "es", "nl", "ru", "ko", "ja",
                                        "hu", "pt", "ar", "nb", "pl", "tr", "uk", "ro", "bg"};
    for (int i = 0; i < static_cast<int>(sizeof codes / sizeof codes[0]); ++i)
        if (code == codes[i])
            return static_cast<LanguageType>(i);
    return LanguageType::ENGLISH;
}

} // namespace ge
