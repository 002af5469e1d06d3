// The platform bridge seen from scripts: operations called by name through
// LuaObjcBridge, handlers called back and let go, the host's stand-in
// answers, and the pure tables behind device, carrier and network names.
#include "engine/platform/host/net/Reachability.h"
#include "engine/foundation/StringUtils.h"
#include "game/modules/SDKManagerT.h"
#include "tests/game/modules/GameLuaFixture.h"
#include "tests/support/LogCapture.h"

#include <json/json.h>

#include <memory>

namespace {

class Bridge : public GameLua {
protected:
    static void SetUpTestSuite()
    {
        GameLua::SetUpTestSuite();
        // Read on first use, so written before any test asks.
        write("Config.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Channel</key><string>test-channel</string></dict></plist>)");
    }

    void SetUp() override
    {
        GameLua::SetUp();
        run("calls = {} function note(...) calls[#calls + 1] = table.concat({...}, ',') .. '/' .. select('#', ...) end "
            "function call(name, args) local ok, r = LuaObjcBridge.callStaticMethod('SDKManagerT', name, args) "
            "return tostring(ok) .. ' ' .. tostring(r) end");
    }
    std::string calls() { return eval("return table.concat(calls, '|')"); }
};

} // namespace

TEST_F(Bridge, HandlersAreCalledBackAndLetGo)
{
    // The finished handler runs inside the call, with one empty string.
    EXPECT_EQ(
        eval("return call('registSdkInitCallback', {finishedFunc = note, failedFunc = function() note('failed') end})"
             " .. ' ' .. table.concat(calls, '|')"),
        "true nil /1");
    run("calls = {}");
    EXPECT_EQ(eval("return call('initFinish')"), "true nil");
    EXPECT_EQ(calls(), "") << "both ids were let go";

    // A second login request replaces the first pair.
    run("call('showLogin', {finishedFunc = function() note('first') end}) calls = {}"
        " call('showLogin', {finishedFunc = note})");
    EXPECT_EQ(calls(), ",local-player,userName,pelrit_ios/4");
    run("calls = {} call('showLoginWindow')");
    EXPECT_EQ(calls(), "") << "the login pair went after its use";

    // No purchase is granted on the client's word.
    run("calls = {} call('showPay', {finishedFunc = function() note('paid') end, failedFunc = note})");
    EXPECT_EQ(calls(), "unavailable/1");
}

TEST_F(Bridge, AnswersOfTheHost)
{
    const struct {
        const char* body;
        const char* result;
    } cases[] = {
        {"return call('getLoginSceneType', {})", "true 1"},
        {"return call('getSdkName', {})", "true pelrit_ios"},
        {"return call('getTestKey', {})", "true []"},
        {"return call('getCarrier')", "true Unknown"},
        {"return call('getConfigStringByKey', {key = 'Channel'})", "true test-channel"},
        {"return call('getConfigStringByKey', {key = 'Missing'})", "true "},
        {"return call('getConfigStringByKey', {})", "true "},
        {"return call('logout', {})", "true nil"},
        {"return call('enterGameSDKSuccess')", "true nil"},
        {"return call('getCarrier', {})", "false -5"},
        {"return call('noSuchOperation')", "false -5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.body), c.result) << c.body;
}

TEST_F(Bridge, NetworkStateIsTheFirstFoundAndDeviceInfoIsJson)
{
    ge::host::Reachability* reachability = ge::host::Reachability::reachabilityForInternetConnection();
    reachability->setStatus(ge::host::Reachability::NotReachable);
    EXPECT_EQ(eval("return call('getNetworkStatus')"), "true INVALID");
    EXPECT_EQ(eval("return call('getInitNetState')"), "true nil");
    reachability->setStatus(ge::host::Reachability::ReachableViaWWAN);
    EXPECT_EQ(eval("return call('getNetworkStatus')"), "true INVALID") << "no radio technology on this host";
    EXPECT_EQ(eval("return call('getInitNetState')"), "true 4G");
    reachability->setStatus(ge::host::Reachability::ReachableViaWiFi);
    EXPECT_EQ(eval("return call('getNetworkStatus')"), "true WIFI");
    EXPECT_EQ(eval("return call('getInitNetState')"), "true 4G") << "kept from the first network found";
    run("call('setInitNetState', {'3G'})");
    EXPECT_EQ(eval("return call('getInitNetState')"), "true 4G");

    const std::string info = eval("local ok, info = LuaObjcBridge.callStaticMethod('SDKManagerT', 'getDeviceInfo', {})"
                                  " return info");
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(info.data(), info.data() + info.size(), &root, &errors)) << info;
    EXPECT_EQ(root.getMemberNames(),
              (std::vector<std::string>{"ClientVersion", "DeviceId", "Network", "PlatID", "ScreenHight", "ScreenWidth",
                                        "SystemHardware", "SystemSoftware", "TelecomOper"}));
    EXPECT_EQ(root["PlatID"].asString(), "1");
    EXPECT_EQ(root["Network"].asString(), "WIFI");
    EXPECT_EQ(root["TelecomOper"].asString(), "Unknown");
    EXPECT_EQ(root["DeviceId"].asString().size(), 36u);
    // Captured once the first call has made the director, whose console takes the log's lines.
    LogCapture log;
    EXPECT_EQ(eval("local ok, info = LuaObjcBridge.callStaticMethod('SDKManagerT', 'getDeviceInfo', {}) return info"),
              info)
        << "the device id is kept";
    // The answer is the script's to show: the log keeps the device id out.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("DeviceId"), std::string::npos) << line;
    reachability->setStatus(ge::host::Reachability::NotReachable);
}

TEST_F(Bridge, OnlyWebAddressesAreOpenedAndRoleDataIsSubmitted)
{
    LogCapture log;
    const std::pair<const char*, const char*> refused[] = {
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"sms:123", "sms:123"},
        {"no scheme", "no scheme"},
        {"http://a b", "http://a b"},
        {"https://x\r\nHost: y", "https://x\\r\\nHost: y"},
        {"http://x/\x1b[2J\x1b]0;title\x07", "http://x/\\x1b[2J\\x1b]0;title\\x07"},
        {"http://x/\x7f", "http://x/\\x7f"},
        {"http://user:secret@x/\t", "http://x/\\t"},
    };
    for (const auto& [url, shown] : refused) {
        EXPECT_FALSE(SDKManagerT::openUrl(url)) << url;
        EXPECT_TRUE(log.contains(std::string("openUrl: refused ") + shown)) << url;
    }
    run("call('openUrl', {url = 'HTTPS://example.com/page'})");
    EXPECT_FALSE(log.contains("openUrl: refused HTTPS://example.com/page"));
    // An address that is opened is logged (by the host) without its credentials.
    const std::pair<const char*, const char*> shown[] = {
        {"https://user:secret@example.com/path?q=a@b", "https://example.com/path?q=a@b"},
        {"http://token@h", "http://h"},
        {"http://h/a@b", "http://h/a@b"},
        {"http://h?x=@", "http://h?x=@"},
    };
    for (const auto& [url, logged] : shown)
        EXPECT_EQ(ge::StringUtils::urlForLog(url), logged) << url;

    run("call('submitExtendData', {nType = '2', zoneId = '7', roleId = 'r\"1', roleName = 'n', zoneName = 'z'})");
    EXPECT_TRUE(log.contains("AccountPlatform: role data of"));
    EXPECT_TRUE(log.contains("提示: 提交成功"));
    EXPECT_FALSE(log.contains("r\"1")) << "the role stays out of the log";
}

TEST(BridgeTables, NamesFromPlatformCodes)
{
    const std::pair<const char*, const char*> models[] = {
        {"iPhone7,2", "iPhone6"},   {"iPhone3,3", "iPhone4"},      {"iPad2,5", "iPadmini1G"},    {"iPad2,4", "iPad2"},
        {"iPod7,1", "iPodTouch6G"}, {"x86_64", "iPhoneSimulator"}, {"iPhone99,1", "iPhone99,1"}, {"", ""},
    };
    for (const auto& [machine, name] : models)
        EXPECT_EQ(SDKManagerT::deviceModelName(machine), name) << machine;

    const struct {
        const char* country;
        const char* network;
        const char* name;
    } carriers[] = {
        {"460", "00", "China Mobile"},         {"460", "07", "China Mobile"},  {"460", "01", "China Unicom"},
        {"460", "05", "China Telecom"},        {"460", "20", "China Tietong"}, {"460", "11", "Unknown"},
        {"460", "", "China Mobile"},           {"310", "01", "Unknown"},       {"", "", "Unknown"},
        {"SIM Not Inserted", "01", "Unknown"},
    };
    for (const auto& c : carriers)
        EXPECT_EQ(SDKManagerT::carrierName(c.country, c.network), c.name) << c.country << " " << c.network;

    const std::pair<const char*, const char*> radios[] = {
        {"GPRS", "2G"}, {"Edge", "2G"}, {"WCDMA", "3G"}, {"eHRPD", "3G"}, {"LTE", "4G"}, {"NR", "WAP"}, {"", "INVALID"},
    };
    for (const auto& [technology, generation] : radios)
        EXPECT_EQ(SDKManagerT::radioGeneration(technology), generation) << technology;

    const std::pair<int, const char*> results[] = {{1, "提交成功"}, {2, "信息不全"}, {0, "服务连接失败"}, {-7, "-7"}};
    for (const auto& [code, message] : results)
        EXPECT_EQ(SDKManagerT::submitResultMessage(code), message) << code;
}
