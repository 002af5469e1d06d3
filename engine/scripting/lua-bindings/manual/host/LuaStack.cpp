#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"

#include "engine/foundation/LegacyContainers.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/WholeNumber.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/LuaBindingRegistration.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptChunk.h"
#include "engine/scripting/lua-bindings/manual/host/ScriptErrorLog.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <lua.hpp>
#include <tolua++.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

const char kLuacExtension[] = ".luac";
const char kLuaExtension[] = ".lua";

// "a.luac.old" and "a.luac" give "a"; "a.lua" gives "a".
std::string stripScriptExtension(std::string name)
{
    const size_t luac = name.rfind(kLuacExtension);
    if (luac != std::string::npos)
        return name.substr(0, luac);
    const size_t length = std::strlen(kLuaExtension);
    if (name.size() >= length && name.compare(name.size() - length, length, kLuaExtension) == 0)
        name.resize(name.size() - length);
    return name;
}

// The name a script file's chunk is loaded under: "@" and the path it was
// asked for within the game's search paths ("@src/main.lua"), so that errors
// name the file briefly whatever folder the game lies in. An absolute path
// loses the search path that holds it, if one does.
std::string chunkNameOf(std::string path)
{
    if (path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    if (path.empty() || path[0] != '/')
        return "@" + path;
    std::size_t longest = 0;
    for (const std::string& folder : ge::FileUtils::getInstance()->getSearchPaths())
        if (folder.size() > longest && folder.back() == '/' && path.compare(0, folder.size(), folder) == 0)
            longest = folder.size();
    return "@" + path.substr(longest);
}

// One text from every argument, tab-separated, through the global tostring.
std::string joinPrintArguments(lua_State* L)
{
    const int count = lua_gettop(L);
    lua_getglobal(L, "tostring");
    std::string text;
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* part = lua_tolstring(L, -1, &length);
        if (!part)
            luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1)
            text += '\t';
        text.append(part, length);
        lua_pop(L, 1);
    }
    return text;
}

// "print" builds its text (and raises its errors) like "release_print" but
// writes nothing.
int lua_print(lua_State* L)
{
    joinPrintArguments(L);
    return 0;
}

int lua_release_print(lua_State* L)
{
    const std::string text = joinPrintArguments(L);
    ge::logText("[LUA-print] %s", text.c_str());
    return 0;
}

// Message handler used when the scripts define no "__G__TRACKBACK__": the
// error and its traceback are logged instead of vanishing.
int tracebackHandler(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    luaL_traceback(L, L, message ? message : "(error object is not a string)", 1);
    return 1;
}

const char kOwnHandlerKey[] = "ge_traceback_handler";

// Uncaught script errors of every state since the program started.
int s_scriptErrorCount = 0;

} // namespace

namespace ge {

int LuaStack::getScriptErrorCount()
{
    return s_scriptErrorCount;
}

LuaStack* LuaStack::create()
{
    LuaStack* stack = new (std::nothrow) LuaStack();
    if (!stack)
        return nullptr;
    stack->init();
    stack->autorelease();
    return stack;
}

LuaStack::~LuaStack()
{
    cleanupXXTEAKeyAndSign();
    if (_state)
        lua_close(_state);
    // A new state starts afresh: its errors are its own.
    ScriptErrorLog::logRepeats();
}

bool LuaStack::init()
{
    _state = luaL_newstate();
    luaL_openlibs(_state);
    toluafix_open(_state);

    static const luaL_Reg printFunctions[] = {{"print", lua_print}, {"release_print", lua_release_print}, {}};
    lua_getglobal(_state, "_G");
    luaL_register(_state, nullptr, printFunctions);
    lua_pop(_state, 1);

    lua_pushcfunction(_state, tracebackHandler);
    lua_setfield(_state, LUA_REGISTRYINDEX, kOwnHandlerKey);

    lua_type_by_type_id.clear();
    lua::resetTypeTests();
    // Registration runs Lua code (metamethods): an error there must not
    // unwind into the caller of the engine's getInstance.
    const int status = lua_cpcall(
        _state,
        [](lua_State* L) {
            registerCoreBindings(L);
            return 0;
        },
        nullptr);
    if (status != 0) {
        ge::log("[LUA ERROR] binding registration failed: %s", lua_tostring(_state, -1));
        lua_pop(_state, 1);
    }
    addLuaLoader(ge_lua_loader);
    return true;
}

void LuaStack::addSearchPath(const char* path)
{
    lua_getglobal(_state, "package");
    lua_getfield(_state, -1, "path");
    const char* current = lua_tostring(_state, -1);
    lua_pushfstring(_state, "%s;%s/?.lua", current ? current : "", path ? path : "");
    lua_setfield(_state, -3, "path");
    lua_pop(_state, 2);
}

void LuaStack::addLuaLoader(lua_CFunction loader)
{
    if (!loader)
        return;
    lua_getglobal(_state, "package");
    lua_getfield(_state, -1, "loaders");
    const int count = static_cast<int>(lua_objlen(_state, -1));
    for (int i = count; i >= 2; --i) {
        lua_rawgeti(_state, -1, i);
        lua_rawseti(_state, -2, i + 1);
    }
    lua_pushcfunction(_state, loader);
    lua_rawseti(_state, -2, 2);
    lua_pop(_state, 2);
}

int LuaStack::reload(const char* moduleFileName)
{
    if (!moduleFileName || !*moduleFileName)
        return 1;
    lua_getglobal(_state, "package");
    lua_getfield(_state, -1, "loaded");
    lua_pushstring(_state, moduleFileName);
    lua_pushnil(_state);
    lua_rawset(_state, -3);
    lua_pop(_state, 2);
    // The name goes to require as a value, never spliced into code.
    lua_getglobal(_state, "require");
    lua_pushstring(_state, moduleFileName);
    return executeFunction(1);
}

void LuaStack::removeScriptObjectByObject(Ref* object)
{
    if (object)
        toluafix_remove_geobject_by_refid(_state, object->getScriptHandle());
}

void LuaStack::removeNativeObject(void* object, const char* typeIdName)
{
    toluafix_remove_native_object(_state, object, typeIdName);
}

void LuaStack::removeScriptHandler(int handler)
{
    toluafix_remove_function_by_refid(_state, handler);
}

int LuaStack::reallocateScriptHandler(int handler)
{
    if (!pushFunctionByHandler(handler))
        return -1;
    return toluafix_ref_function(_state, lua_gettop(_state), 0);
}

int LuaStack::executeString(const char* code)
{
    if (luaL_loadstring(_state, code ? code : "") != 0) {
        reportScriptError(lua_tostring(_state, -1));
        lua_pop(_state, 1);
        return 0;
    }
    return executeFunction(0);
}

int LuaStack::executeScriptFile(const char* filename)
{
    const std::string base = stripScriptExtension(filename ? filename : "");
    FileUtils* files = FileUtils::getInstance();
    std::string name = base;
    if (files->isFileExist(base + kLuaExtension))
        name = base + kLuaExtension;
    else if (files->isFileExist(base + kLuacExtension))
        name = base + kLuacExtension;
    const std::string fullPath = files->fullPathForFilename(name);
    const Data data = files->getDataFromFile(fullPath);
    if (data.isNull()) {
        recordFailure(("cannot read script file '" + name + "'").c_str());
        return 0;
    }
    if (luaLoadBuffer(_state, reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()),
                      chunkNameOf(name).c_str()) != 0) {
        reportScriptError(lua_tostring(_state, -1));
        lua_pop(_state, 1);
        return 0;
    }
    return executeFunction(0);
}

int LuaStack::executeGlobalFunction(const char* functionName)
{
    lua_getglobal(_state, functionName);
    if (!lua_isfunction(_state, -1)) {
        lua_pop(_state, 1);
        return 0;
    }
    return executeFunction(0);
}

void LuaStack::clean()
{
    lua_settop(_state, 0);
}

void LuaStack::pushInt(int value)
{
    lua_pushinteger(_state, value);
}

void LuaStack::pushFloat(float value)
{
    lua_pushnumber(_state, value);
}

void LuaStack::pushLong(std::int64_t value)
{
    lua_pushnumber(_state, static_cast<lua_Number>(value));
}

void LuaStack::pushBoolean(bool value)
{
    lua_pushboolean(_state, value);
}

void LuaStack::pushString(const char* value)
{
    lua_pushstring(_state, value);
}

void LuaStack::pushString(const char* value, int length)
{
    lua_pushlstring(_state, value, static_cast<size_t>(length));
}

void LuaStack::pushNil()
{
    lua_pushnil(_state);
}

void LuaStack::pushObject(Ref* object, const char* typeName)
{
    push_object_to_lua(_state, typeName, object);
}

void LuaStack::pushLuaValue(const LuaValue& value)
{
    switch (value.getType()) {
    case kLuaValueTypeInt: pushInt(value.intValue()); break;
    case kLuaValueTypeFloat: pushFloat(value.floatValue()); break;
    case kLuaValueTypeBoolean: pushBoolean(value.booleanValue()); break;
    case kLuaValueTypeString: {
        const std::string& text = value.stringValue();
        pushString(text.data(), static_cast<int>(text.size()));
        break;
    }
    case kLuaValueTypeDict: pushLuaValueDict(value.dictValue()); break;
    case kLuaValueTypeArray: pushLuaValueArray(value.arrayValue()); break;
    case kLuaValueTypeObject: pushObject(value.objectValue(), value.getObjectTypename().c_str()); break;
    }
}

void LuaStack::pushLuaValueDict(const LuaValueDict& dict)
{
    lua_newtable(_state);
    for (const auto& entry : dict) {
        lua_pushlstring(_state, entry.first.data(), entry.first.size());
        pushLuaValue(entry.second);
        lua_rawset(_state, -3);
    }
}

void LuaStack::pushLuaValueArray(const LuaValueArray& array)
{
    lua_newtable(_state);
    int index = 1;
    for (const LuaValue& value : array) {
        pushLuaValue(value);
        lua_rawseti(_state, -2, index++);
    }
}

bool LuaStack::pushFunctionByHandler(int handler)
{
    toluafix_get_function_by_refid(_state, handler);
    if (!lua_isfunction(_state, -1)) {
        lua_pop(_state, 1);
        return false;
    }
    return true;
}

void LuaStack::recordFailure(const char* message)
{
    _lastCallFailed = true;
    _lastError = message ? message : "(error object is not a string)";
}

void LuaStack::reportScriptError(const char* message)
{
    recordFailure(message);
    ++s_scriptErrorCount;
    ScriptErrorLog::report(_lastError);
}

// The function lies below the arguments on the thread L. Installs the
// scripts' handler (or the host's own, which keeps the traceback for the
// log), calls, and on an error pops the error; the handler stays below the
// results. Returns the stack index of the handler, or 0 after an error.
int LuaStack::protectedCall(lua_State* L, int argumentCount, int resultCount)
{
    const int functionIndex = lua_gettop(L) - argumentCount;
    // Each round of a handler calling into the engine and the engine calling
    // a handler again holds a stack's worth of native frames: a handler that
    // calls back into what called it (a cleanup handler cleaning its own node
    // up) would recurse until the native stack is gone.
    if (_callDepth >= kMaxCallDepth) {
        lua_settop(L, functionIndex - 1);
        reportScriptError("script handlers nested deeper than 32 levels (a handler calling back into what called "
                          "it?); this call is left out");
        return 0;
    }
    lua_getglobal(L, "__G__TRACKBACK__");
    const bool scriptHandler = lua_isfunction(L, -1);
    if (!scriptHandler) {
        lua_pop(L, 1);
        lua_getfield(L, LUA_REGISTRYINDEX, kOwnHandlerKey);
    }
    lua_insert(L, functionIndex);

    lua_State* outerThread = _callThread;
    _callThread = L;
    ++_callDepth;
    const int error = lua_pcall(L, argumentCount, resultCount, functionIndex);
    --_callDepth;
    _callThread = outerThread;
    _lastCallFailed = error != 0;
    if (error) {
        // With a script handler the scripts decide what to show; without one
        // the error would vanish, so it is logged with its traceback.
        if (scriptHandler) {
            recordFailure(lua_tostring(L, -1));
            ++s_scriptErrorCount;
        } else {
            reportScriptError(lua_tostring(L, -1));
        }
        lua_pop(L, 2);
        return 0;
    }
    return functionIndex;
}

bool LuaStack::callFunction(int argumentCount, int resultCount)
{
    if (!lua_isfunction(_state, -(argumentCount + 1))) {
        lua_pop(_state, argumentCount + 1);
        return false;
    }
    const int handlerIndex = protectedCall(_state, argumentCount, resultCount);
    if (!handlerIndex)
        return false;
    lua_remove(_state, handlerIndex);
    return true;
}

int LuaStack::callForInteger(lua_State* L, int argumentCount)
{
    if (!lua_isfunction(L, -(argumentCount + 1))) {
        lua_pop(L, argumentCount + 1);
        return 0;
    }
    const int handlerIndex = protectedCall(L, argumentCount, 1);
    if (!handlerIndex)
        return 0;
    int result = 0;
    if (lua_type(L, -1) == LUA_TBOOLEAN)
        result = lua_toboolean(L, -1);
    else if (lua_isnumber(L, -1))
        result = wholeNumber(lua_tonumber(L, -1), 0);
    lua_pop(L, 2);
    return result;
}

int LuaStack::executeFunction(int argumentCount)
{
    return callForInteger(_state, argumentCount);
}

int LuaStack::executeFunctionByHandler(int handler, int argumentCount)
{
    return executeHandlerOn(_state, handler, argumentCount);
}

int LuaStack::executeHandlerOn(lua_State* thread, int handler, int argumentCount)
{
    // The stack goes back to where it was before the arguments were pushed:
    // empty when native code calls, and a binding that runs a handler (an
    // engine call that fires events) keeps its own arguments.
    const int base = lua_gettop(thread) - argumentCount;
    int result = 0;
    toluafix_get_function_by_refid(thread, handler);
    if (lua_isfunction(thread, -1)) {
        if (argumentCount > 0)
            lua_insert(thread, -(argumentCount + 1));
        result = callForInteger(thread, argumentCount);
    }
    lua_settop(thread, base > 0 ? base : 0);
    return result;
}

int LuaStack::executeFunctionReturnArray(int handler, int argumentCount, int resultCount, __Array& resultArray)
{
    const int top = lua_gettop(_state);
    // A handler that no longer exists is a failure, not a success.
    if (!pushFunctionByHandler(handler)) {
        lua_settop(_state, top);
        return 0;
    }
    if (argumentCount > 0)
        lua_insert(_state, -(argumentCount + 1));
    const int handlerIndex = protectedCall(_state, argumentCount, resultCount);
    if (!handlerIndex || resultCount < 1) {
        lua_settop(_state, top - argumentCount > 0 ? top - argumentCount : 0);
        return 0;
    }
    for (int i = 0; i < resultCount; ++i) {
        Ref* value = nullptr;
        switch (lua_type(_state, -1)) {
        case LUA_TBOOLEAN: value = __Bool::create(lua_toboolean(_state, -1) != 0); break;
        case LUA_TNUMBER: value = __Double::create(lua_tonumber(_state, -1)); break;
        case LUA_TSTRING: value = __String::create(lua_tostring(_state, -1)); break;
        case LUA_TUSERDATA: value = static_cast<Ref*>(tolua_tousertype(_state, -1, nullptr)); break;
        default: break;
        }
        // Values without a native form (nil, tables, functions) add nothing.
        if (value)
            resultArray.addObject(value);
        lua_pop(_state, 1);
    }
    lua_settop(_state, handlerIndex - 1);
    return 1;
}

int LuaStack::executeFunction(int handler, int argumentCount, int resultCount,
                              const std::function<void(lua_State*, int)>& callback)
{
    // A handler that no longer exists is a failure; the arguments stay.
    if (!pushFunctionByHandler(handler))
        return 0;
    if (argumentCount > 0)
        lua_insert(_state, -(argumentCount + 1));
    const int handlerIndex = protectedCall(_state, argumentCount, resultCount);
    if (!handlerIndex)
        return 0;
    if (resultCount > 0 && callback)
        callback(_state, resultCount);
    lua_settop(_state, handlerIndex - 1);
    return 1;
}

bool LuaStack::handleAssert(const char* message)
{
    if (_callDepth == 0 || !_callThread)
        return false;
    // Raised on the thread of the call in progress (a coroutine has its own).
    luaL_error(_callThread, "ASSERT FAILED ON LUA EXECUTE: %s", message ? message : "unknown");
    return true;
}

void LuaStack::setXXTEAKeyAndSign(const char* key, int keyLength, const char* sign, int signLength)
{
    cleanupXXTEAKeyAndSign();
    _xxteaEnabled = false;
    if (!key || keyLength <= 0 || !sign || signLength <= 0)
        return;
    _xxteaKey.assign(key, static_cast<size_t>(keyLength));
    _xxteaSign.assign(sign, static_cast<size_t>(signLength));
    _xxteaEnabled = true;
}

void LuaStack::cleanupXXTEAKeyAndSign()
{
    _xxteaKey.clear();
    _xxteaSign.clear();
}

int LuaStack::luaLoadBuffer(lua_State* L, const char* chunk, int chunkSize, const char* chunkName)
{
    const size_t size = static_cast<size_t>(chunkSize > 0 ? chunkSize : 0);
    std::string plain;
    switch (decodeScriptChunk(chunk, size, _xxteaEnabled ? _xxteaKey : std::string(),
                              _xxteaEnabled ? _xxteaSign : std::string(), &plain)) {
    case ScriptChunkStatus::Plain: return luaL_loadbuffer(L, chunk, size, chunkName);
    case ScriptChunkStatus::Decrypted: return luaL_loadbuffer(L, plain.data(), plain.size(), chunkName);
    case ScriptChunkStatus::Corrupt: break;
    }
    // A corrupt file is an error, not an empty chunk that silently does nothing.
    const char* name = chunkName ? chunkName + (chunkName[0] == '@' ? 1 : 0) : "?";
    lua_pushfstring(L, "%s: cannot decrypt the script (corrupt file or wrong key)", name);
    return LUA_ERRSYNTAX;
}

} // namespace ge

extern "C" int ge_lua_loader(lua_State* L)
{
    std::string name = stripScriptExtension(luaL_checkstring(L, 1));
    for (char& c : name)
        if (c == '.')
            c = '/';

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const std::string searchPath = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 2);

    ge::FileUtils* files = ge::FileUtils::getInstance();
    ge::Data chunk;
    std::string chunkName;
    // What require says when nothing is found: the game's own candidates come
    // before the library's system folders (absolute entries, which it lists).
    std::string tried;
    size_t begin = 0;
    do {
        size_t end = searchPath.find(';', begin);
        if (end == std::string::npos)
            end = searchPath.size();
        std::string entry = searchPath.substr(begin, end - begin);
        if (entry.compare(0, 2, "./") == 0)
            entry.erase(0, 2);
        const size_t mark = entry.find("?.lua");
        const std::string prefix = mark == std::string::npos ? entry : entry.substr(0, mark);
        for (const char* extension : {kLuacExtension, kLuaExtension}) {
            const std::string candidate = prefix + name + extension;
            if (files->isFileExist(candidate)) {
                chunk = files->getDataFromFile(candidate);
                chunkName = candidate;
                break;
            }
            if (candidate[0] != '/')
                tried += "\n\tno file '" + candidate + "' in the game folder";
        }
        begin = end + 1;
        if (!chunkName.empty())
            break;
    } while (begin < searchPath.size());

    if (chunk.isNull()) {
        if (!chunkName.empty())
            tried += "\n\tfile '" + chunkName + "' in the game folder is empty or cannot be read";
        // Modules mostly lie beside the main script, and are then named from the game's top.
        const std::string besideMain = std::string("src/") + name + kLuaExtension;
        if (files->isFileExist(besideMain))
            tried += "\n\t" + besideMain + " is there: require \"src." + luaL_checkstring(L, 1) + "\"";
        lua_pushlstring(L, tried.data(), tried.size());
        return 1;
    }
    ge::LuaStack* stack = ge::LuaEngine::getInstance()->getLuaStack();
    stack->luaLoadBuffer(L, reinterpret_cast<const char*>(chunk.getBytes()), static_cast<int>(chunk.getSize()),
                         chunkNameOf(chunkName).c_str());
    return 1;
}
