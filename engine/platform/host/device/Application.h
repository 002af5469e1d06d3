#pragma once

#include "engine/platform/ApplicationProtocol.h"

namespace ge {

// The device half of the application on this host: the one instance, the
// launch, the frame driver's interval and the device questions (language
// from the environment, the phone platform).
class Application : public ApplicationProtocol {
public:
    Application();
    ~Application() override;

    // Null before construction and after destruction.
    static Application* getInstance();

    // Calls applicationDidFinishLaunching and, when it succeeds, starts the
    // frame driver. The host's main loop pumps it. Returns 0.
    int run();
    // Whether the last run launched.
    bool didLaunch() const { return _launched; }

    void setAnimationInterval(float interval) override;
    LanguageType getCurrentLanguage() override;
    // At most two letters; the same buffer on every call.
    const char* getCurrentLanguageCode() override;
    Platform getTargetPlatform() override { return Platform::OS_IPHONE; }
    std::string getVersion() override { return _version; }
    void setVersion(const std::string& version) { _version = version; }
    // No browser on this host: logs the address and answers false.
    bool openURL(const std::string& url) override;

private:
    std::string _version;
    bool _launched = false;
};

} // namespace ge
