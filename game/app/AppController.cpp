/*
 * Brings the host up and hands its lifecycle events to the engine. Launch makes the GL view,
 * starts the network monitor and the outside services, and then runs the application. The push
 * registration id arrives through a callback and stays in one string, which registrationId() hands
 * out by reference.
 */
#include "game/app/AppController.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/services/AccountPlatform.h"
#include "engine/platform/host/services/CrashReporter.h"
#include "engine/platform/host/display/DirectorCaller.h"
#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/platform/host/services/PushClient.h"
#include "game/modules/SDKManagerT.h"
#include "engine/platform/host/net/Reachability.h"
#include "engine/renderer/TextureCache.h"
#include "game/app/AppDelegate.h"
#include "game/net/WebSocketClient.h"

namespace {
// Empty until a registration succeeds; a failed one leaves it unchanged.
std::string s_registrationId;
}

bool AppController::didFinishLaunching(AppDelegate& application, const Options& options)
{
    // The attributes must be in place before createWithRect, because a GL context takes its format
    // when it is made.
    application.initGLContextAttrs();
    ge::GLViewImpl::convertAttrs();
    ge::GLViewImpl* view = ge::GLViewImpl::createWithRect(options.viewName, options.frame);
    if (!view) {
        ge::log("AppController: no GL surface could be made");
        return false;
    }
    // Must precede run(): with a view already set, applicationDidFinishLaunching does not make its
    // own.
    ge::Director::getInstance()->setOpenGLView(view);

    ge::host::Reachability* reachability = ge::host::Reachability::reachabilityForInternetConnection();
    reachability->startNotifier([](ge::host::Reachability* monitor) {
        reachabilityChanged(static_cast<int>(monitor->currentReachabilityStatus()));
    });

    const AppDelegate::Settings& settings = application.settings();
    ge::host::PushClient* push = ge::host::PushClient::getInstance();
    push->setup(settings.pushAppKey, settings.pushChannel, true);
    push->registrationID([](int code, const std::string& id) {
        if (code != 0) {
            ge::log("registrationID获取失败，code：%d", code);
        } else {
            ge::logVerbose("registrationID获取成功：%s", id.c_str());
            s_registrationId = id;
        }
        // Reached on failure too: accounts and the SDK still start, with an empty id if none has
        // ever come.
        ge::host::AccountPlatform::getInstance()->init(s_registrationId);
        SDKManagerT::initSDK();
    });
    ge::host::CrashReporter::getInstance()->start(settings.crashReporterAppId, false);

    application.run();
    // The outcome is read from didLaunch(), since nothing here looks at what run() returns.
    return application.didLaunch();
}

void AppController::applicationWillResignActive()
{
    ge::Director::getInstance()->pause();
    ge::Director::getInstance()->stopAnimation();
    ge::host::DirectorCaller::getInstance()->setAppActive(false);
}

void AppController::applicationDidBecomeActive()
{
    // Undoes applicationWillResignActive with the flag first: it is raised before the director
    // resumes, as it was lowered after the director stopped.
    ge::host::DirectorCaller::getInstance()->setAppActive(true);
    ge::Director::getInstance()->resume();
    ge::Director::getInstance()->startAnimation();
}

void AppController::applicationDidEnterBackground()
{
    // Without an application instance the event is dropped.
    if (ge::Application* application = ge::Application::getInstance())
        application->applicationDidEnterBackground();
}

void AppController::applicationWillEnterForeground()
{
    if (ge::Application* application = ge::Application::getInstance())
        application->applicationWillEnterForeground();
}

void AppController::applicationDidReceiveMemoryWarning()
{
    if (ge::TextureCache* cache = ge::Director::getInstance()->getTextureCache())
        cache->removeAllTextures();
}

void AppController::reachabilityChanged(int status)
{
    // Other statuses do nothing here, so a returning network does not reopen the connection from
    // this function.
    if (status == ge::host::Reachability::NotReachable)
        WebSocketClient::getInstance()->close();
}

const std::string& AppController::registrationId()
{
    return s_registrationId;
}
