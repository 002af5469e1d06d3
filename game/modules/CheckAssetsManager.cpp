/*
 * Checks for, downloads and unpacks a resource package on behalf of Lua scripts. The Lua functions
 * further down check their arguments and pass them to one shared object, which hands the work to
 * an AssetsManager and serves as its delegate. Notifications come back through the on... methods
 * to callHandler, which runs the matching Lua function by its id. checkVersion has to come before
 * download, since it stores the handler ids and creates the updater. The object owns those ids and
 * gives them back to the Lua stack when they are replaced or when it is deleted.
 */
#include "game/modules/CheckAssetsManager.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/LuaValue.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "game/modules/GameLuaClass.h"

#include <lua.hpp>
#include <tolua++.h>

#include <algorithm>
#include <filesystem>
#include <typeinfo>

namespace {

CheckAssetsManager* s_instance = nullptr;

ge::LuaStack* luaStack()
{
    return ge::LuaEngine::getInstance()->getLuaStack();
}

} // namespace

CheckAssetsManager* CheckAssetsManager::getInstance()
{
    if (!s_instance)
        s_instance = new CheckAssetsManager();
    return s_instance;
}

CheckAssetsManager* CheckAssetsManager::peekInstance()
{
    // Does not create the object, so a caller can find out whether there is one at all.
    return s_instance;
}

void CheckAssetsManager::finishInterruptedUpdate()
{
    // Needs no instance, so it can run before the first getInstance(). The folder must stay the
    // same one the constructor picks, here with its closing slash.
    ge::extension::AssetsManager::finishInterruptedCommit(ge::FileUtils::getInstance()->getWritablePath() +
                                                          "DownloadResDir/");
}

void CheckAssetsManager::release()
{
    // Whichever object it is called on, the process-wide one goes.
    CheckAssetsManager* instance = s_instance;
    // Cleared before the delete, so that peekInstance() cannot hand out an object that is being
    // destroyed.
    s_instance = nullptr;
    // This is normally the object the method runs on, so no member may be touched after this line.
    delete instance;
}

// The folder is kept without a closing slash; the code that needs one (updater, search path,
// unpack check) adds it.
CheckAssetsManager::CheckAssetsManager()
    : _downloadDir(ge::FileUtils::getInstance()->getWritablePath() + "DownloadResDir")
{}

CheckAssetsManager::~CheckAssetsManager()
{
    // An unpack still running finds no updater when it ends (see AssetsManager).
    _updater.reset();
    // The updater has this object as its delegate, so it goes first and the ids it reports through
    // go after it.
    releaseHandlers();
}

void CheckAssetsManager::releaseHandlers()
{
    // Ids of 0 or below stand for no handler and are not given back. Setting the fields to -1
    // keeps a second call from releasing the same id again.
    for (int* handler : {&_successHandler, &_errorHandler, &_progressHandler, &_unzipHandler, &_versionHandler}) {
        if (*handler > 0)
            luaStack()->releaseHandler(*handler);
        *handler = -1;
    }
}

void CheckAssetsManager::checkVersion(const std::string& packageUrl, const std::string& versionFileName,
                                      int errorHandler, int progressHandler, int successHandler, int unzipHandler,
                                      int versionHandler)
{
    // Refused before anything is stored, so the earlier handlers and addresses stay in force. An
    // id of 0 does pass, and callHandler later skips that notification.
    if (errorHandler == -1 || progressHandler == -1 || successHandler == -1 || unzipHandler == -1 ||
        versionHandler == -1)
        return;
    // The earlier handlers would otherwise stay referenced for ever.
    const int handlers[] = {errorHandler, progressHandler, successHandler, unzipHandler, versionHandler};
    // An old id that is passed in again must survive, or the new field would hold a released
    // function. With 3 to 7 stored and 7 to 11 arriving, 3 to 6 are released and 7 is kept.
    for (int* old : {&_successHandler, &_errorHandler, &_progressHandler, &_unzipHandler, &_versionHandler})
        if (*old > 0 && std::find(std::begin(handlers), std::end(handlers), *old) == std::end(handlers))
            luaStack()->releaseHandler(*old);
    _errorHandler = errorHandler;
    _progressHandler = progressHandler;
    _successHandler = successHandler;
    _unzipHandler = unzipHandler;
    _versionHandler = versionHandler;
    _packageUrl = packageUrl;
    _versionFileName = versionFileName;

    // Plain joining: packageUrl has to bring its own closing slash. "res/" and "version" give
    // "res/version", but "res" would give "resversion".
    const std::string versionUrl = packageUrl + versionFileName;
    if (!_updater) {
        _updater.reset(
            new ge::extension::AssetsManager(packageUrl.c_str(), versionUrl.c_str(), (_downloadDir + "/").c_str()));
        _updater->setDelegate(this);
    } else {
        // The latest addresses count, not the first ones.
        _updater->setPackageUrl(packageUrl.c_str());
        _updater->setVersionFileUrl(versionUrl.c_str());
    }
    // Comes after the handlers are stored, so a notification sent from within this call already
    // reaches the new ones.
    _updater->checkUpdate();
}

void CheckAssetsManager::download(const std::string& packagePath, const std::string& versionCode,
                                  const std::string& md5)
{
    // The folder and search path are prepared even when there is no updater yet; in that case
    // nothing is downloaded.
    prepareDownloadDirectory();
    if (_updater)
        _updater->downloadPackage(packagePath, versionCode, md5);
}

void CheckAssetsManager::prepareDownloadDirectory()
{
    const std::string path = _downloadDir + "/";
    std::error_code error;
    // Makes one level only, so the writable path itself must exist. A folder already there is no
    // error, and with the error code a failure does not throw.
    std::filesystem::create_directory(_downloadDir, error);
    auto* files = ge::FileUtils::getInstance();
    std::vector<std::string> paths = files->getSearchPaths();
    // Once, at the front: repeated downloads must not grow the list.
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    // The front place lets a downloaded file win over one of the same name in a later path.
    // Entries are compared as exact text, slash included: A, path, B becomes path, A, B.
    paths.insert(paths.begin(), path);
    files->setSearchPaths(paths);
}

void CheckAssetsManager::cleanDownLoadRes()
{
    // The unpack thread works in the folder until it has moved the package in.
    if (ge::extension::AssetsManager::isUnpacking(_downloadDir + "/")) {
        ge::log("CheckAssetsManager: an update is being applied; the downloaded resources stay");
        return;
    }
    std::error_code error;
    // Links inside are removed, never followed.
    std::filesystem::remove_all(_downloadDir, error);
    // Remembered lookups may still point at files just deleted, so they are dropped before
    // anything is loaded again.
    ge::FileUtils::getInstance()->purgeCachedEntries();
    // The folder itself went with its contents; later downloads and the search path need it back.
    prepareDownloadDirectory();
}

// Runs one handler with either no argument or a table of one entry. Text, when given, takes the
// place of the number: key "code" with number 2 and no text arrives in Lua as {code = 2}.
void CheckAssetsManager::callHandler(int handler, const char* key, int number, const std::string* text)
{
    if (handler <= 0)
        return;
    ge::LuaStack* stack = luaStack();
    // Cleared before and after the call, so that neither leftovers nor the handler's results mix
    // with other uses of the stack.
    stack->clean();
    int arguments = 0;
    if (key) {
        ge::LuaValueDict dict;
        dict[key] = text ? ge::LuaValue::stringValue(*text) : ge::LuaValue::intValue(number);
        stack->pushValueDict(dict);
        arguments = 1;
    }
    stack->executeFunctionByHandler(handler, arguments);
    stack->clean();
}

void CheckAssetsManager::onError(int errorCode)
{
    callHandler(_errorHandler, "code", errorCode, nullptr);
}

void CheckAssetsManager::onProgress(int percent)
{
    callHandler(_progressHandler, "percent", percent, nullptr);
}

void CheckAssetsManager::onSuccess()
{
    // A null key means the script's function is called without arguments.
    callHandler(_successHandler, nullptr, 0, nullptr);
}

void CheckAssetsManager::onVersionContent(const std::string& content)
{
    // The 0 is ignored because text is given.
    callHandler(_versionHandler, "json", 0, &content);
}

void CheckAssetsManager::onUncompressProgress(int percent)
{
    callHandler(_unzipHandler, "percent", percent, nullptr);
}

namespace {

int argumentCount(lua_State* L)
{
    // Slot 1 holds the receiver, so Class:f(a, b) has three values on the stack and counts as 2.
    return lua_gettop(L) - 1;
}

// The instance functions act on the one object whatever the receiver is, so
// a wrong receiver can never be taken for it.
int returnReceiver(lua_State* L)
{
    // Drops the arguments and leaves the receiver as the one result, which lets scripts chain
    // calls.
    lua_settop(L, 1);
    return 1;
}

int checkVersion(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 7)
        return ge::lua::wrongArgumentCount(L, "CheckAssetsManager:checkVersion", argc, 7);
    int handlers[5];
    // Slots 2 and 3 are the two strings, so the five functions sit in slots 4 to 8, in the order
    // error, progress, success, unzip, version.
    for (int i = 0; i < 5; ++i)
        handlers[i] = toluafix_ref_function(L, 4 + i, 0);
    std::string packageUrl, versionFile;
    if (!lua_to_std_string(L, 2, &packageUrl) || !lua_to_std_string(L, 3, &versionFile)) {
        // The functions were referenced above but no object owns them yet, so they are given back
        // here before the error is reported.
        for (int handler : handlers)
            if (handler > 0)
                luaStack()->releaseHandler(handler);
        return ge::lua::invalidArguments(L, "lua_checkassetsmanager_CheckAssetsManager_checkVersion");
    }
    CheckAssetsManager::getInstance()->checkVersion(packageUrl, versionFile, handlers[0], handlers[1], handlers[2],
                                                    handlers[3], handlers[4]);
    return returnReceiver(L);
}

int download(lua_State* L)
{
    const int argc = argumentCount(L);
    // The digest is optional; when it is left out, md5 stays empty.
    if (argc != 2 && argc != 3)
        return ge::lua::wrongArgumentCount(L, "CheckAssetsManager:download", argc, 2);
    std::string path, version, md5;
    if (!lua_to_std_string(L, 2, &path) || !lua_to_std_string(L, 3, &version) ||
        (argc == 3 && !lua_to_std_string(L, 4, &md5)))
        return ge::lua::invalidArguments(L, "lua_checkassetsmanager_CheckAssetsManager_download");
    CheckAssetsManager::getInstance()->download(path, version, md5);
    return returnReceiver(L);
}

int cleanDownLoadRes(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "CheckAssetsManager:cleanDownLoadRes", argc, 0);
    CheckAssetsManager::getInstance()->cleanDownLoadRes();
    return returnReceiver(L);
}

int release(lua_State* L)
{
    const int argc = argumentCount(L);
    if (argc != 0)
        return ge::lua::wrongArgumentCount(L, "CheckAssetsManager:release", argc, 0);
    // Peeking avoids making an object just to delete it, so releasing twice does nothing the
    // second time.
    if (CheckAssetsManager* instance = CheckAssetsManager::peekInstance())
        instance->release();
    return returnReceiver(L);
}

int getInstance(lua_State* L)
{
    // Accepts both the colon and the dot form of the call; the count leaves the class table out.
    const int argc = classFunctionArguments(L, "CheckAssetsManager", "getInstance");
    if (argc != 0)
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ",
                          "CheckAssetsManager:getInstance", argc, 0);
    push_object_to_lua(L, "CheckAssetsManager", CheckAssetsManager::getInstance());
    return 1;
}

} // namespace

int lua_checkassetsmanager_register(lua_State* L)
{
    // The empty last entry has a null name, which ends the loop below.
    static const luaL_Reg functions[] = {{"checkVersion", checkVersion},         {"download", download},
                                         {"cleanDownLoadRes", cleanDownLoadRes}, {"release", release},
                                         {"getInstance", getInstance},           {}};
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    // Both types are declared before the class that links them as derived and base.
    tolua_usertype(L, "ge.AssetsManagerDelegateProtocol");
    tolua_usertype(L, "CheckAssetsManager");
    // No collector: Lua never deletes the object.
    tolua_cclass(L, "CheckAssetsManager", "CheckAssetsManager", "ge.AssetsManagerDelegateProtocol", nullptr);
    tolua_beginmodule(L, "CheckAssetsManager");
    for (const luaL_Reg* f = functions; f->name; ++f)
        tolua_function(L, f->name, f->func);
    tolua_endmodule(L);
    tolua_endmodule(L);
    // Ties the C++ run-time type name to the Lua class name.
    lua_type_by_type_id[typeid(CheckAssetsManager).name()] = "CheckAssetsManager";
    lua_type_by_class_name["CheckAssetsManager"] = "CheckAssetsManager";
    return 1;
}
