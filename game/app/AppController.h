#pragma once

#include "engine/foundation/Geometry.h"

#include <string>

class AppDelegate;

// The launch and the lifecycle of this host, as the platform's application
// delegate drives them: the GL view, the outside services, the engine
// application, and the active/background transitions mapped onto the
// director.
class AppController {
public:
    struct Options {
        ge::Rect frame{0, 0, 960, 640};
        std::string viewName = "ge client";
    };

    // False when no GL view could be made or the engine application did not
    // launch (its error is in the delegate).
    static bool didFinishLaunching(AppDelegate& application, const Options& options);

    static void applicationWillResignActive();
    static void applicationDidBecomeActive();
    static void applicationDidEnterBackground();
    static void applicationWillEnterForeground();
    static void applicationDidReceiveMemoryWarning();
    // The monitor reports no network: the game's connection is closed.
    static void reachabilityChanged(int status);
    static const std::string& registrationId();
};
