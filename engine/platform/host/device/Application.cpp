/*
 * Holds the one registered application object and answers this host's launch, frame-interval,
 * language and URL questions. run() launches the game and starts the main loop only on success,
 * while both language getters derive their answer from the environment variables read at each
 * call.
 */
#include "engine/platform/host/device/Application.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/platform/host/display/DirectorCaller.h"

#include <cstdlib>
#include <cstring>

namespace ge {

namespace {
Application* s_application = nullptr;

// The first preferred language of the environment ("zh_CN.UTF-8", "pt-BR",
// "de:en"), as its language code.
std::string environmentLanguageCode()
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string code(value);
        // "zh_CN.UTF-8" is cut to "zh" and "de:en" to "de". A value without a separator stays
        // whole, and ":en" leaves nothing, so the next variable is tried.
        code = code.substr(0, code.find_first_of(":_-.@"));
        if (!code.empty() && code != "C" && code != "POSIX")
            return code;
    }
    return "en";
}
} // namespace

Application::Application()
{
    s_application = this;
}

Application::~Application()
{
    // Destroying an older instance must not unregister a newer one that has since taken its place.
    if (s_application == this)
        s_application = nullptr;
}

Application* Application::getInstance()
{
    return s_application;
}

int Application::run()
{
    _launched = applicationDidFinishLaunching();
    if (_launched)
        host::DirectorCaller::getInstance()->startMainLoop();
    return 0;
}

void Application::setAnimationInterval(float interval)
{
    host::DirectorCaller::getInstance()->setAnimationInterval(static_cast<double>(interval));
}

LanguageType Application::getCurrentLanguage()
{
    return languageFromCode(environmentLanguageCode());
}

const char* Application::getCurrentLanguageCode()
{
    static char code[3];
    std::strncpy(code, environmentLanguageCode().c_str(), 2);
    // strncpy adds no terminator when it copies two characters.
    code[2] = '\0';
    return code;
}

bool Application::openURL(const std::string& url)
{
    log("Application: no browser to open %s", StringUtils::urlForLog(url).c_str());
    return false;
}

} // namespace ge
