/*
 * Connects Lua scripts with host services: login, device data, configuration, links and voice
 * messages. registerBridgeMethods enters the rows of kOperations in the bridge registry; a script
 * call then reaches a small lambda that reads its argument table and hands the work to a function
 * here. What must survive between calls, such as pending callbacks, the first network state, the
 * recorder and the player, sits in one BridgeState behind state(). Callbacks are held as Lua
 * function ids and must be released after use. A recording starts with beganRecord and ends with
 * sendRecord or cancelRecord.
 */
#include "game/modules/SDKManagerT.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"
#include "engine/foundation/UserDefault.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/host/services/AccountPlatform.h"
#include "engine/platform/host/device/Application.h"
#include "engine/platform/host/services/PushClient.h"
#include "engine/platform/host/net/Reachability.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBridge.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "game/modules/Recorder.h"
#include "game/modules/VoicePlay.h"
#include "game/net/WebSocketClient.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <random>

namespace {

constexpr int kVoiceCommandId = 638;
// Scripts reach the operations under this class name, so changing it breaks their calls.
const char kClassName[] = "SDKManagerT";
// Given to scripts by getSdkName: and as the last argument of the login callback.
const char kSdkName[] = "pelrit_ios";

// The two callbacks of one pending request, as Lua function ids with 0 for none. The ids are
// owned, but copying the struct takes no further reference, so only one copy may be released.
struct HandlerPair {
    int finished = 0;
    int failed = 0;

    // Zeroing the ids lets release run again without giving an id back twice.
    void release()
    {
        for (int* id : {&finished, &failed}) {
            if (*id)
                ge::LuaBridge::releaseLuaFunctionById(*id);
            *id = 0;
        }
    }
};

struct BridgeState {
    HandlerPair init;
    HandlerPair login;
    // Kept apart from the text so that getInitNetState can tell whether a state has been recorded
    // yet.
    bool hasInitNetState = false;
    std::string initNetState;
    bool configLoaded = false;
    ge::ValueMap config;
    std::unique_ptr<Recorder> recorder;
    // True while sendRecord hands out the recorder's buffer. beganRecord and cancelRecord do
    // nothing during that time, so the recorder is not destroyed under the sender.
    bool sending = false;
    std::unique_ptr<Play> player;
};

// The default voice sender, used until setVoiceSender puts another function in its place.
void sendToGameServer(const unsigned char* bytes, int length, int commandId)
{
    WebSocketClient::getInstance()->sendVoice(bytes, length, commandId);
}

SDKManagerT::VoiceSender s_voiceSender = sendToGameServer;

// Lives to the end of the process: no voice thread is stopped while the
// program's statics go.
BridgeState& state()
{
    // Allocated and not deleted, so no destructor runs for it at exit and the exit handler
    // registered in playVoice can still use it.
    static BridgeState* s = new BridgeState();
    return *s;
}

// Calls the script function with the texts as its arguments.
void callHandler(int id, std::initializer_list<std::string> arguments)
{
    ge::LuaStack* stack = ge::LuaBridge::getStack();
    // Id 0 stands for no callback. If the push yields 0, there is no function on the stack to
    // receive arguments, so none are pushed.
    if (!id || !stack || ge::LuaBridge::pushLuaFunctionById(id) == 0)
        return;
    for (const std::string& text : arguments)
        stack->pushString(text.c_str(), static_cast<int>(text.size()));
    // The count must match the strings pushed above, since they lie on the stack right after the
    // function.
    stack->executeFunction(static_cast<int>(arguments.size()));
}

// A null table reads as one without the key. The pointer leads into the map, so it holds only as
// long as the map does.
const ge::Value* entry(const ge::ValueMap* arguments, const char* key)
{
    if (!arguments)
        return nullptr;
    auto found = arguments->find(key);
    return found == arguments->end() ? nullptr : &found->second;
}

// Only an INTEGER counts as a callback id. A missing key or another type gives 0, which
// callHandler and HandlerPair::release treat as none.
int handlerId(const ge::ValueMap* arguments, const char* key)
{
    const ge::Value* value = entry(arguments, key);
    return value && value->getType() == ge::Value::Type::INTEGER ? value->asInt() : 0;
}

// Other types are not converted: an nType given as the number 1 reads as an empty string and
// matches neither branch of submitExtendData.
std::string text(const ge::ValueMap* arguments, const char* key)
{
    const ge::Value* value = entry(arguments, key);
    return value && value->getType() == ge::Value::Type::STRING ? value->asString() : std::string();
}

// Takes ownership of the ids in the table. A key that is missing leaves 0, not the id of the
// previous request.
void replacePair(HandlerPair& pair, const ge::ValueMap* arguments)
{
    // The ids of an earlier call would otherwise stay held for ever.
    pair.release();
    pair.finished = handlerId(arguments, "finishedFunc");
    pair.failed = handlerId(arguments, "failedFunc");
}

// Reports success once per registration: the release sets both ids to 0, so a later call finds
// nothing to run until the script registers again. The release comes after the call because the id
// must still be valid during it.
void initFinish()
{
    callHandler(state().init.finished, {""});
    state().init.release();
}

void showLoginWindow()
{
    ge::host::AccountPlatform* account = ge::host::AccountPlatform::getInstance();
    account->showLogin();
    // Without an account id the callbacks stay held, so a later showLoginWindow can still complete
    // the login.
    if (account->accountId().empty())
        return;
    callHandler(state().login.finished, {"", account->accountId(), "userName", kSdkName});
    state().login.release();
}

// The first non-empty value wins, whether it comes from the script or from getNetworkStatus; later
// ones are ignored.
void setInitNetState(const std::string& value)
{
    if (state().hasInitNetState || value.empty())
        return;
    state().hasInitNetState = true;
    state().initNetState = value;
}

// Besides returning the current status, this records the first connection it sees as the initial
// state, so even a plain query can settle that value.
std::string getNetworkStatus()
{
    switch (ge::host::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus()) {
    case ge::host::Reachability::ReachableViaWiFi: setInitNetState("WIFI"); return "WIFI";
    case ge::host::Reachability::ReachableViaWWAN: {
        // This host reports no radio technology.
        const std::string technology;
        ge::log("networkInfo.currentRadioAccessTechnology: %s", technology.c_str());
        // The technology is empty here, so the caller gets "INVALID", while the initial state is
        // recorded as "4G".
        const std::string generation = technology.empty() ? "INVALID" : SDKManagerT::radioGeneration(technology);
        // The initial state is the generation found, not always the fastest.
        setInitNetState(generation == "INVALID" || generation == "WAP" ? "4G" : generation);
        return generation;
    }
    // The initial state stays open, so a later call made with a connection can still set it.
    default: return "INVALID";
    }
}

std::string getVersion()
{
    ge::Application* application = ge::Application::getInstance();
    return "v" + (application ? application->getVersion() : std::string());
}

// The struct is zeroed first, so a failing uname leaves an empty name, which deviceModelName
// returns unchanged.
std::string getCurrentDeviceModel()
{
    utsname name{};
    uname(&name);
    return SDKManagerT::deviceModelName(name.machine);
}

// Gives the release string of the operating system as uname reports it.
std::string systemVersion()
{
    utsname name{};
    uname(&name);
    return name.release;
}

// A random identifier made once per installation, as the vendor id would be.
std::string deviceId()
{
    ge::UserDefault* defaults = ge::UserDefault::getInstance();
    std::string id = defaults->getStringForKey("SDKManagerTDeviceId");
    if (!id.empty())
        return id;
    std::random_device random;
    static const char kHex[] = "0123456789ABCDEF";
    // Dashes before digits 8, 12, 16 and 20, counted from 0, give groups of 8-4-4-4-12, 36
    // characters in all.
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id += '-';
        // The generator covers the full range of unsigned int, which 16 divides evenly, so the
        // remainder favours no digit.
        id += kHex[random() % 16];
    }
    defaults->setStringForKey("SDKManagerTDeviceId", id);
    return id;
}

std::string jsonEscaped(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // The escape has six characters, so with the closing zero it fills 7 of the 8 bytes.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// Builds a flat JSON object in which the values are strings, the screen size included. Collecting
// the network field calls getNetworkStatus and can thereby settle the initial network state.
std::string getDeviceInfo()
{
    // Without a view the screen is reported as 0 by 0.
    int width = 0, height = 0;
    if (ge::GLView* view = ge::Director::getInstance()->getOpenGLView()) {
        width = ge::wholeNumber(view->getFrameSize().width * view->getContentScaleFactor(), 0);
        height = ge::wholeNumber(view->getFrameSize().height * view->getContentScaleFactor(), 0);
    }
    const std::pair<const char*, std::string> fields[] = {
        {"PlatID", "1"},
        {"ClientVersion", getVersion()},
        {"DeviceId", deviceId()},
        {"TelecomOper", SDKManagerT::carrierName("", "")},
        {"SystemHardware", getCurrentDeviceModel()},
        {"Network", getNetworkStatus()},
        {"SystemSoftware", systemVersion()},
        {"ScreenWidth", std::to_string(width)},
        {"ScreenHight", std::to_string(height)},
    };
    std::string info = "{";
    // The text starts as a single brace, so a size above 1 means that a field is already there and
    // a comma is due.
    for (const auto& [key, value] : fields)
        info += std::string(info.size() > 1 ? "," : "") + "\"" + key + "\":\"" + jsonEscaped(value) + "\"";
    info += "}";
    return info;
}

std::string getConfigStringByKey(const ge::ValueMap* arguments)
{
    BridgeState& s = state();
    if (!s.configLoaded) {
        // Set before the read, so a missing file leaves the map empty for the rest of the process
        // and is not looked for again.
        s.configLoaded = true;
        ge::FileUtils* files = ge::FileUtils::getInstance();
        if (files->isFileExist("Config.plist"))
            s.config = files->getValueMapFromFile("Config.plist");
        ge::log("m_configPlist: %zu entries", s.config.size());
    }
    // The script names the key under "key" in its table.
    auto found = s.config.find(text(arguments, "key"));
    // A missing key and a value that is not a string look the same to the caller: both give an
    // empty string.
    return found != s.config.end() && found->second.getType() == ge::Value::Type::STRING ? found->second.asString()
                                                                                         : std::string();
}

void submitExtendData(const ge::ValueMap* arguments)
{
    // Compared as text below: "1" tags the push client with the zone, "2" submits the role, and
    // other types end after the log line.
    const std::string type = text(arguments, "nType");
    // The role's name and id stay out of the log.
    ge::log("信息统计: nType %s zone %s", type.c_str(), text(arguments, "zoneId").c_str());
    if (type == "1") {
        ge::host::PushClient::getInstance()->setTags(text(arguments, "zoneId"));
    } else if (type == "2") {
        // The script's texts go through jsonEscaped, so a quote in a role name cannot end its
        // string early. The level and ext fields are fixed.
        const std::string role = "{\"roleId\":\"" + jsonEscaped(text(arguments, "roleId")) + "\",\"roleName\":\"" +
                                 jsonEscaped(text(arguments, "roleName")) + "\",\"roleLevel\":\"1\",\"zoneId\":\"" +
                                 jsonEscaped(text(arguments, "zoneId")) + "\",\"zoneName\":\"" +
                                 jsonEscaped(text(arguments, "zoneName")) + "\",\"ext\":\"\"}";
        ge::host::AccountPlatform::getInstance()->submitRoleData(role);
        // The local account accepts every submission.
        const int code = 1;
        ge::log("%d", code);
        ge::log("提示: %s [取消]", SDKManagerT::submitResultMessage(code).c_str());
    }
}

// No purchase can succeed on the client's word: the stand-in always declines.
void showPay(const ge::ValueMap* arguments)
{
    ge::log("showPay: purchases are not available on this host");
    // Kept in a local pair, not in BridgeState, because the answer is given at once and both ids
    // are released before the return.
    HandlerPair pay{handlerId(arguments, "finishedFunc"), handlerId(arguments, "failedFunc")};
    callHandler(pay.failed, {"unavailable"});
    pay.release();
}

using Operation = bool (*)(const ge::ValueMap* arguments, ge::Value* result);

// One row of the table: the name scripts call, including the colon where it has one, and the
// function that answers it.
struct BridgeOperation {
    const char* name;
    Operation call;
};

// The lambdas capture nothing, so they convert to the plain function pointer of Operation. Where a
// body reads "call, true", the comma operator runs the call and then yields true. A value for the
// script goes through the result pointer, which rows without an answer leave unwritten.
const BridgeOperation kOperations[] = {
    {"registSdkInitCallback:",
     [](const ge::ValueMap* a, ge::Value*) {
         // The callback is stored and answered in the same call, so finishedFunc runs before this
         // operation returns.
         replacePair(state().init, a);
         initFinish();
         return true;
     }},
    {"initFinish", [](const ge::ValueMap*, ge::Value*) { return initFinish(), true; }},
    {"initSDKSuccess", [](const ge::ValueMap*, ge::Value*) { return initFinish(), true; }},
    {"showLogin:",
     [](const ge::ValueMap* a, ge::Value*) {
         // The pair must be in place first, since showLoginWindow may call finishedFunc before it
         // returns.
         replacePair(state().login, a);
         showLoginWindow();
         return true;
     }},
    {"showLoginWindow", [](const ge::ValueMap*, ge::Value*) { return showLoginWindow(), true; }},
    {"logout:", [](const ge::ValueMap*, ge::Value*) { return true; }},
    {"enterGameSDKSuccess", [](const ge::ValueMap*, ge::Value*) { return true; }},
    {"releaseLogoutFunc", [](const ge::ValueMap*, ge::Value*) { return true; }},
    {"releaseSdkInitFunc", [](const ge::ValueMap*, ge::Value*) { return state().init.release(), true; }},
    {"releaseLoginFunc", [](const ge::ValueMap*, ge::Value*) { return state().login.release(), true; }},
    {"getLoginSceneType:", [](const ge::ValueMap*, ge::Value* r) { return *r = ge::Value(1), true; }},
    {"getSdkName:", [](const ge::ValueMap*, ge::Value* r) { return *r = ge::Value(kSdkName), true; }},
    {"submitExtendData:", [](const ge::ValueMap* a, ge::Value*) { return submitExtendData(a), true; }},
    {"getConfigStringByKey:",
     [](const ge::ValueMap* a, ge::Value* r) { return *r = ge::Value(getConfigStringByKey(a)), true; }},
    {"getCurrentDeviceModel",
     [](const ge::ValueMap*, ge::Value* r) { return *r = ge::Value(getCurrentDeviceModel()), true; }},
    {"getCarrier",
     [](const ge::ValueMap*, ge::Value* r) { return *r = ge::Value(SDKManagerT::carrierName("", "")), true; }},
    {"getNetworkStatus", [](const ge::ValueMap*, ge::Value* r) { return *r = ge::Value(getNetworkStatus()), true; }},
    {"getInitNetState",
     [](const ge::ValueMap*, ge::Value* r) {
         // Until a state is recorded, the result is left as the caller set it.
         if (state().hasInitNetState)
             *r = ge::Value(state().initNetState);
         return true;
     }},
    {"setInitNetState:",
     [](const ge::ValueMap* a, ge::Value*) {
         // The text is the first text value of the table.
         if (a)
             for (const auto& [key, value] : *a)
                 if (value.getType() == ge::Value::Type::STRING)
                     return setInitNetState(value.asString()), true;
         return true;
     }},
    {"getVersion:", [](const ge::ValueMap*, ge::Value* r) { return *r = ge::Value(getVersion()), true; }},
    {"getPackageName:",
     [](const ge::ValueMap*, ge::Value* r) {
         // Uses the same lookup as the script's own config queries, with a table built here in
         // place of the script's.
         ge::ValueMap key{{"key", ge::Value("PackageName")}};
         return *r = ge::Value(getConfigStringByKey(&key)), true;
     }},
    {"getDeviceInfo:", [](const ge::ValueMap*, ge::Value* r) { return *r = ge::Value(getDeviceInfo()), true; }},
    {"getTestKey:", [](const ge::ValueMap*, ge::Value* r) { return *r = ge::Value("[]"), true; }},
    {"openUrl:", [](const ge::ValueMap* a, ge::Value*) { return SDKManagerT::openUrl(text(a, "url")), true; }},
    {"openHTML:",
     [](const ge::ValueMap* a, ge::Value*) {
         ge::log("openHTML: no web view on this host for %s", text(a, "path").c_str());
         return true;
     }},
    {"showPay:", [](const ge::ValueMap* a, ge::Value*) { return showPay(a), true; }},
    {"beganRecord:", [](const ge::ValueMap*, ge::Value*) { return SDKManagerT::beganRecord(), true; }},
    {"sendRecord:", [](const ge::ValueMap*, ge::Value*) { return SDKManagerT::sendRecord(), true; }},
    {"cancelRecord:", [](const ge::ValueMap*, ge::Value*) { return SDKManagerT::cancelRecord(), true; }},
};

} // namespace

// Has to run before scripts can call the operations by name.
void SDKManagerT::registerBridgeMethods()
{
    ge::LuaBridgeRegistry* registry = ge::LuaBridgeRegistry::getInstance();
    for (const BridgeOperation& operation : kOperations)
        registry->registerMethod(kClassName, operation.name, operation.call);
}

// Reads the same table as the registration, so the two lists cannot drift apart.
std::vector<std::string> SDKManagerT::operationNames()
{
    std::vector<std::string> names;
    for (const BridgeOperation& operation : kOperations)
        names.emplace_back(operation.name);
    return names;
}

void SDKManagerT::initSDK()
{
    ge::log("initSDK");
}

void SDKManagerT::beganRecord()
{
    BridgeState& s = state();
    if (s.sending)
        return;
    // Starting again discards a recording that was neither sent nor cancelled, so there is at most
    // one recorder.
    if (s.recorder) {
        s.recorder->Cleanup();
        s.recorder.reset();
    }
    s.recorder = std::make_unique<Recorder>();
    s.recorder->RecordVoice();
}

void SDKManagerT::sendRecord()
{
    BridgeState& s = state();
    if (!s.recorder)
        return;
    s.sending = true;
    // What was encoded so far goes, stopped or not; the client copies it.
    s.recorder->Stop();
    // The bytes come from the recorder, so Cleanup and reset wait until the sender has returned. A
    // sender set through setVoiceSender must copy what it needs later.
    s_voiceSender(s.recorder->getVoice(), static_cast<int>(s.recorder->getLength()), kVoiceCommandId);
    s.recorder->Cleanup();
    s.recorder.reset();
    s.sending = false;
}

// Drops the recording unsent; without a recorder, or while one is being sent, it does nothing.
void SDKManagerT::cancelRecord()
{
    BridgeState& s = state();
    if (!s.recorder || s.sending)
        return;
    s.recorder->Cleanup();
    s.recorder.reset();
}

void SDKManagerT::playVoice(const unsigned char* bytes, std::int64_t length)
{
    // The audio device is closed before the program ends (an output thread
    // left running meets the audio library's own clean-up).
    static std::once_flag atExit;
    // The exit handler is registered at the first playback and only once, however many voices
    // follow.
    std::call_once(atExit, [] { std::atexit([] { SDKManagerT::stopVoice(); }); });
    BridgeState& s = state();
    // The voice playing is cut at once.
    s.player.reset();
    // The old player is destroyed before this one is built. Assigning without the reset would
    // construct the new one first and have both alive for a moment.
    s.player = std::make_unique<Play>();
    s.player->PlayVoive(bytes, length);
}

void SDKManagerT::setVoiceSender(VoiceSender sender)
{
    // Null brings the default back, so sendRecord can call s_voiceSender without a check.
    s_voiceSender = sender ? sender : sendToGameServer;
}

// Ends recording as well as playback: a recording not yet sent is lost with its recorder. With
// neither present, nothing happens.
void SDKManagerT::stopVoice()
{
    state().player.reset();
    state().recorder.reset();
}

// Identifiers are compared whole, and several may share a name: iPad2,1 to iPad2,4 all give iPad2.
std::string SDKManagerT::deviceModelName(const std::string& machine)
{
    static const std::pair<const char*, const char*> kModels[] = {
        {"iPhone1,1", "iPhone2G"},   {"iPhone1,2", "iPhone3G"},     {"iPhone2,1", "iPhone3GS"},
        {"iPhone3,1", "iPhone4"},    {"iPhone3,2", "iPhone4"},      {"iPhone3,3", "iPhone4"},
        {"iPhone4,1", "iPhone4S"},   {"iPhone5,1", "iPhone5"},      {"iPhone5,2", "iPhone5"},
        {"iPhone5,3", "iPhone5c"},   {"iPhone5,4", "iPhone5c"},     {"iPhone6,1", "iPhone5s"},
        {"iPhone6,2", "iPhone5s"},   {"iPhone7,2", "iPhone6"},      {"iPhone7,1", "iPhone6Plus"},
        {"iPhone8,1", "iPhone6s"},   {"iPhone8,2", "iPhone6sPlus"}, {"iPhone8,3", "iPhoneSE"},
        {"iPhone8,4", "iPhoneSE"},   {"iPhone9,1", "iPhone7"},      {"iPhone9,2", "iPhone7Plus"},
        {"iPod1,1", "iPodTouch"},    {"iPod2,1", "iPodTouch2G"},    {"iPod3,1", "iPodTouch3G"},
        {"iPod4,1", "iPodTouch4G"},  {"iPod5,1", "iPodTouch5G"},    {"iPod7,1", "iPodTouch6G"},
        {"iPad1,1", "iPad"},         {"iPad2,1", "iPad2"},          {"iPad2,2", "iPad2"},
        {"iPad2,3", "iPad2"},        {"iPad2,4", "iPad2"},          {"iPad3,1", "iPad3"},
        {"iPad3,2", "iPad3"},        {"iPad3,3", "iPad3"},          {"iPad3,4", "iPad4"},
        {"iPad3,5", "iPad4"},        {"iPad3,6", "iPad4"},          {"iPad4,1", "iPadAir"},
        {"iPad4,2", "iPadAir"},      {"iPad4,3", "iPadAir"},        {"iPad5,3", "iPadAir2"},
        {"iPad5,4", "iPadAir2"},     {"iPad2,5", "iPadmini1G"},     {"iPad2,6", "iPadmini1G"},
        {"iPad2,7", "iPadmini1G"},   {"iPad4,4", "iPadmini2"},      {"iPad4,5", "iPadmini2"},
        {"iPad4,6", "iPadmini2"},    {"iPad4,7", "iPadmini3"},      {"iPad4,8", "iPadmini3"},
        {"iPad4,9", "iPadmini3"},    {"iPad5,1", "iPadmini4"},      {"iPad5,2", "iPadmini4"},
        {"i386", "iPhoneSimulator"}, {"x86_64", "iPhoneSimulator"},
    };
    for (const auto& [identifier, name] : kModels)
        if (machine == identifier)
            return name;
    // An identifier outside the table comes back as it is, so "iPhone10,1" stays "iPhone10,1".
    return machine;
}

std::string SDKManagerT::carrierName(const std::string& countryCode, const std::string& networkCode)
{
    // The calls in kOperations and getDeviceInfo pass empty codes and so end here with "Unknown".
    if (countryCode != "460")
        return "Unknown";
    // Converting to a number drops leading zeros, so "01" and "1" both give China Unicom.
    switch (std::atoi(networkCode.c_str())) {
    case 0:
    case 2:
    case 7: return "China Mobile";
    case 1:
    case 6: return "China Unicom";
    case 3:
    case 5: return "China Telecom";
    case 20: return "China Tietong";
    default: return "Unknown";
    }
}

std::string SDKManagerT::radioGeneration(const std::string& technology)
{
    static const std::pair<const char*, const char*> kGenerations[] = {
        {"GPRS", "2G"},         {"Edge", "2G"},   {"WCDMA", "3G"},        {"HSDPA", "3G"},
        {"HSUPA", "3G"},        {"CDMA1x", "3G"}, {"CDMAEVDORev0", "3G"}, {"CDMAEVDORevA", "3G"},
        {"CDMAEVDORevB", "3G"}, {"eHRPD", "3G"},  {"LTE", "4G"},
    };
    if (technology.empty())
        return "INVALID";
    // Names must match exactly, case included: "LTE" gives "4G", while "lte" falls through to
    // "WAP". An empty name was already answered with "INVALID".
    for (const auto& [name, generation] : kGenerations)
        if (technology == name)
            return generation;
    return "WAP";
}

std::string SDKManagerT::submitResultMessage(int code)
{
    switch (code) {
    case 1: return "提交成功";
    case 2: return "信息不全";
    case 0: return "服务连接失败";
    // A code without a text of its own is shown as its number, so 7 gives "7".
    default: return std::to_string(code);
    }
}

// Hands only http and https links to the application and returns its answer. A refused link or a
// missing application object gives false.
bool SDKManagerT::openUrl(const std::string& url)
{
    // Without a colon, find gives npos and the whole text becomes the scheme, so a bare "http"
    // would pass the scheme test. The separate test for npos below refuses it.
    std::string scheme = url.substr(0, url.find(':'));
    // Lower case lets "HTTPS:" match too. The lambda takes unsigned char because tolower is
    // undefined for negative values other than EOF.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    // Control bytes would forge log lines or drive the terminal.
    const bool controlBytes =
        std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
    // The byte test also covers the space, so a link containing a blank is refused, while bytes
    // from 0x80 are let through.
    if (url.find(':') == std::string::npos || (scheme != "http" && scheme != "https") || controlBytes) {
        ge::log("openUrl: refused %s", ge::StringUtils::urlForLog(url).c_str());
        return false;
    }
    ge::Application* application = ge::Application::getInstance();
    return application && application->openURL(url);
}
