// The engine application's lifecycle on this host: languages, the background
// and foreground steps and their hooks, the active/inactive mapping onto the
// director, and the reachability monitor closing the game's connection.
#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/device/Application.h"
#include "engine/platform/host/services/CrashReporter.h"
#include "engine/platform/host/display/DirectorCaller.h"
#include "engine/platform/host/services/PushClient.h"
#include "engine/platform/host/net/Reachability.h"
#include "game/app/AppController.h"
#include "game/app/AppDelegate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each parameter pairs a LANGUAGE value with the number expected from getCurrentLanguage. The
// value is set after the application exists, so the language has to be read at the call and not in
// the constructor.
class Language : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(Language, FirstPreferredLanguageGivesTheNumber)
{
    AppDelegate application;
    ::setenv("LANGUAGE", GetParam().first, 1);
    EXPECT_EQ(static_cast<int>(application.getCurrentLanguage()), GetParam().second) << GetParam().first;
    EXPECT_LE(std::string(application.getCurrentLanguageCode()).size(), 2u);
    // On plain char pointers EXPECT_EQ compares addresses, not text, so two calls must hand out
    // the same buffer. A caller that wants to keep the code should copy it.
    EXPECT_EQ(application.getCurrentLanguageCode(), application.getCurrentLanguageCode()) << "one buffer";
    ::unsetenv("LANGUAGE");
}

INSTANTIATE_TEST_SUITE_P(Codes, Language,
                         ::testing::Values(std::make_pair("zh_CN.UTF-8", 1), std::make_pair("pt-BR", 11),
                                           std::make_pair("sv", 0), std::make_pair("de:en", 4),
                                           std::make_pair("bg_BG", 18)));

TEST(AppLifecycle, BackgroundAndForegroundReachTheDirectorAndTheHooks)
{
    AppDelegate application;
    EXPECT_EQ(ge::Application::getInstance(), &application);
    // Hooks stay for the process; this one hears only while the test runs.
    auto heard = std::make_shared<std::vector<bool>>();
    // The hook holds only a weak pointer because it outlives this test. Once heard is gone, lock()
    // gives null and later background changes in other tests are ignored; a captured reference to
    // the local list would dangle instead.
    ge::ApplicationProtocol::addLifecycleHook([weak = std::weak_ptr<std::vector<bool>>(heard)](bool background) {
        if (auto list = weak.lock())
            list->push_back(background);
    });

    ge::Director* director = ge::Director::getInstance();
    // The four calls go in the order of a real trip to the background and back. Resigning active
    // pauses the director, and only becoming active at the end is checked to resume it.
    AppController::applicationWillResignActive();
    EXPECT_TRUE(director->isPaused());
    EXPECT_FALSE(ge::host::DirectorCaller::getInstance()->isAppActive());
    AppController::applicationDidEnterBackground();
    AppController::applicationWillEnterForeground();
    AppController::applicationDidBecomeActive();
    EXPECT_FALSE(director->isPaused());
    EXPECT_TRUE(ge::host::DirectorCaller::getInstance()->isAppActive());
    // One true for entering the background and one false for coming back: the resign and become
    // active steps must not call the hooks, or the list would be longer.
    EXPECT_EQ(*heard, std::vector<bool>({true, false}));
    EXPECT_EQ(application.getTargetPlatform(), ge::ApplicationProtocol::Platform::OS_IPHONE);
    EXPECT_FALSE(application.openURL("https://example.invalid/")) << "no browser here";
}

TEST(AppLifecycle, OutsideServicesKeepTheirIdsAndNoKeysInTheLog)
{
    std::string first, second;
    // The callback writes to a local string that is checked a few lines below without any wait, so
    // the test relies on registrationID calling back before it returns.
    ge::host::PushClient::getInstance()->registrationID([&first](int code, const std::string& id) { first = id; });
    ge::host::PushClient::getInstance()->registrationID([&second](int code, const std::string& id) { second = id; });
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second) << "the registration id is made once and kept";

    ge::host::CrashReporter* reporter = ge::host::CrashReporter::getInstance();
    reporter->setUserId("42");
    reporter->setUserValue("zone", "3");
    reporter->removeUserValue("zone");
    // The reporter is one shared instance that may already hold reports from elsewhere in the
    // process, so the test compares with the count taken here and not with 1.
    const int before = reporter->reportCount();
    reporter->reportException("LuaError", "boom", "stack traceback");
    EXPECT_EQ(reporter->reportCount(), before + 1);
    EXPECT_TRUE(reporter->userValues().empty());

    testing::internal::CaptureStdout();
    ge::host::PushClient::getInstance()->setup("secret-app-key-0123456789", "pelrit_ios", true);
    // Reading the captured text also ends the capture. The search uses the key without its digits,
    // so a line that prints only the start of the key fails too.
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("secret-app-key"), std::string::npos);
}

TEST(AppLifecycle, LosingTheNetworkClosesTheGameConnection)
{
    ge::host::Reachability* monitor = ge::host::Reachability::reachabilityForInternetConnection();
    std::vector<int> statuses;
    // The callback records the status and then passes it to the controller, the step that closes
    // the connection. It refers to the local statuses list, so stopNotifier must run before the
    // test returns.
    monitor->startNotifier([&statuses](ge::host::Reachability* m) {
        statuses.push_back(m->currentReachabilityStatus());
        AppController::reachabilityChanged(m->currentReachabilityStatus());
    });
    monitor->setStatus(ge::host::Reachability::ReachableViaWiFi);
    monitor->setStatus(ge::host::Reachability::NotReachable);
    monitor->setStatus(ge::host::Reachability::NotReachable);
    EXPECT_EQ(statuses.back(), ge::host::Reachability::NotReachable);
    // Three calls can give two reports at most. If the monitor starts as not reachable, WiFi and
    // the first loss are reported; if it starts on WiFi, only the loss is. The repeated loss adds
    // nothing in either case.
    EXPECT_LE(statuses.size(), 2u) << "only changes are reported";
    monitor->stopNotifier();
}

TEST(AppLifecycle, SettingsComeFromTheGamesConfigAndKeysHaveNoDefault)
{
    const AppDelegate::Settings defaults = AppDelegate::readSettings();
    EXPECT_TRUE(defaults.scriptKey.empty());
    EXPECT_TRUE(defaults.pushAppKey.empty());
    EXPECT_EQ(defaults.scriptSign.size(), 10u);
    EXPECT_EQ(defaults.pushChannel, "pelrit_ios");
    EXPECT_EQ(defaults.entryScript, "src/main.lua");

    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/ge-config-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = std::string(dir) + "/";
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before readSettings looks for it.
    std::ofstream(folder + "Config.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<plist version=\"1.0\"><dict>\n"
                                              "<key>ScriptKey</key><string>k3y</string>\n"
                                              "<key>PushAppKey</key><string>push</string>\n"
                                              "<key>EntryScript</key><integer>7</integer>\n"
                                              "</dict></plist>\n";
    ge::FileUtils* files = ge::FileUtils::getInstance();
    // The search paths belong to the shared FileUtils. They are saved here and put back before the
    // values are checked, so later tests don't look in a folder that has been removed.
    const std::vector<std::string> searchPaths = files->getSearchPaths();
    files->addSearchPath(folder, true);
    const AppDelegate::Settings configured = AppDelegate::readSettings();
    files->setSearchPaths(searchPaths);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(configured.scriptKey, "k3y");
    EXPECT_EQ(configured.pushAppKey, "push");
    EXPECT_EQ(configured.entryScript, "src/main.lua") << "a value of the wrong type is left alone";
}

} // namespace
