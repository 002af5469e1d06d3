#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ge {

// Languages as the start-up and the scripts number them.
enum class LanguageType : std::int32_t {
    ENGLISH = 0,
    CHINESE,
    FRENCH,
    ITALIAN,
    GERMAN,
    SPANISH,
    DUTCH,
    RUSSIAN,
    KOREAN,
    JAPANESE,
    HUNGARIAN,
    PORTUGUESE,
    ARABIC,
    NORWEGIAN,
    POLISH,
    TURKISH,
    UKRAINIAN,
    ROMANIAN,
    BULGARIAN,
};

// The application as the engine sees it: launch, the background and
// foreground steps, and the questions about the device.
class ApplicationProtocol {
public:
    enum class Platform : std::int32_t {
        OS_IPHONE = 4,
        OS_IPAD = 5
    };

    // Destroys the script-engine registry, then the autorelease-pool manager.
    virtual ~ApplicationProtocol();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(float interval) = 0;
    virtual void initGLContextAttrs() {}
    virtual LanguageType getCurrentLanguage() = 0;
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    virtual std::string getVersion() = 0;
    virtual bool openURL(const std::string& url) = 0;

    // Other subsystems (audio) join the lifecycle here: called with true when
    // the application enters the background, false when it returns.
    using LifecycleHook = std::function<void(bool enteringBackground)>;
    static void addLifecycleHook(LifecycleHook hook);
    static void notifyLifecycle(bool enteringBackground);

private:
    static std::vector<LifecycleHook>& hooks();
};

// The number of a two-letter language code; 0 (English) for any other.
LanguageType languageFromCode(const std::string& code);

} // namespace ge
