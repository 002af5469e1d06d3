#pragma once

#include "engine/foundation/Ref.h"
#include "engine/scripting/lua-bindings/manual/host/LuaValue.h"

#include <cstdint>
#include <functional>
#include <string>

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace ge {

class __Array;

// The one Lua state of the program and the only road by which native code
// runs Lua: chunk and file loading (also of encrypted chunks), protected
// calls through the scripts' "__G__TRACKBACK__", value pushing, handler ids.
// Main thread only.
class LuaStack : public Ref {
public:
    static LuaStack* create();
    ~LuaStack() override;

    lua_State* getLuaState() const { return _state; }
    // Uncaught script errors since the program started, in every state: each
    // error that reached a protected call of a stack (logged with its
    // traceback, or shown by the scripts' own "__G__TRACKBACK__"), and each
    // script or component file that did not load.
    static int getScriptErrorCount();

    // Appends "<path>/?.lua" to package.path.
    virtual void addSearchPath(const char* path);
    // Inserts the loader at position 2 of package.loaders (after preload).
    virtual void addLuaLoader(lua_CFunction loader);
    // Forgets the loaded module and requires it again; 1 for an empty name.
    virtual int reload(const char* moduleFileName);

    virtual void removeScriptObjectByObject(Ref* object);
    // The same for an object that is not a Ref, bound as the class of the
    // typeid name or one derived from it.
    void removeNativeObject(void* object, const char* typeIdName);
    virtual void removeScriptHandler(int handler);
    void releaseHandler(int handler) { removeScriptHandler(handler); }
    // The handler's function under a fresh id (left on the stack); -1 when
    // the id holds none.
    virtual int reallocateScriptHandler(int handler);

    virtual int executeString(const char* code);
    // Runs "<name>.lua", else "<name>.luac", else the name as given.
    virtual int executeScriptFile(const char* filename);
    virtual int executeGlobalFunction(const char* functionName);

    // Sets the stack top to 0.
    virtual void clean();
    virtual void pushInt(int value);
    virtual void pushFloat(float value);
    virtual void pushLong(std::int64_t value);
    virtual void pushBoolean(bool value);
    virtual void pushString(const char* value);
    virtual void pushString(const char* value, int length);
    virtual void pushNil();
    virtual void pushObject(Ref* object, const char* typeName);
    virtual void pushLuaValue(const LuaValue& value);
    // A new table with every entry, keys in ascending order.
    virtual void pushLuaValueDict(const LuaValueDict& dict);
    void pushValueDict(const LuaValueDict& dict) { pushLuaValueDict(dict); }
    // A new table indexed from 1.
    virtual void pushLuaValueArray(const LuaValueArray& array);

    // Pushes the handler's function; false (nothing left pushed) when the id
    // holds none.
    virtual bool pushFunctionByHandler(int handler);
    // Calls the function below the top count values; its result as an
    // integer, 0 on a Lua error or when there is no function.
    virtual int executeFunction(int argumentCount);
    // Calls the handler with the top count values; the stack goes back to
    // below them whatever happened.
    virtual int executeFunctionByHandler(int handler, int argumentCount);
    // The same on the thread a binding runs on (a coroutine of the state has
    // a stack of its own): arguments, call and clean-up all on that thread.
    int executeHandlerOn(lua_State* thread, int handler, int argumentCount);
    // Calls the function below the top count values through the traceback
    // handler: true with its results on top, or false with nothing left and
    // the error reported.
    bool callFunction(int argumentCount, int resultCount);
    // Appends the results (last first) to the array; 1 on success, 0 on an
    // error or without a function.
    virtual int executeFunctionReturnArray(int handler, int argumentCount, int resultCount, __Array& resultArray);
    // The callback reads and pops the results; 1 on success, 0 on an error or
    // without a function.
    virtual int executeFunction(int handler, int argumentCount, int resultCount,
                                const std::function<void(lua_State*, int)>& callback);
    // Raises a Lua error inside a protected call in progress; false outside.
    virtual bool handleAssert(const char* message);

    virtual void setXXTEAKeyAndSign(const char* key, int keyLength, const char* sign, int signLength);
    virtual void cleanupXXTEAKeyAndSign();
    // Loads one chunk, decrypting it when it starts with the sign. 0 with the
    // function pushed, else the load status with the message pushed.
    int luaLoadBuffer(lua_State* L, const char* chunk, int chunkSize, const char* chunkName);

    // Whether the last protected call or file run failed, and its message
    // with the traceback.
    bool lastCallFailed() const { return _lastCallFailed; }
    const std::string& lastError() const { return _lastError; }
    // A script error raised outside a protected call (a chunk that did not
    // load): logged, counted and kept as the last error.
    void reportScriptError(const char* message);

protected:
    LuaStack() = default;
    bool init();

private:
    int protectedCall(lua_State* L, int argumentCount, int resultCount);
    int callForInteger(lua_State* L, int argumentCount);
    void recordFailure(const char* message);

    lua_State* _state = nullptr;
    static constexpr int kMaxCallDepth = 32;
    int _callDepth = 0;
    // The thread of the innermost protected call, where asserts raise.
    lua_State* _callThread = nullptr;
    bool _xxteaEnabled = false;
    std::string _xxteaKey;
    std::string _xxteaSign;
    bool _lastCallFailed = false;
    std::string _lastError;
};

} // namespace ge

// The loader in package.loaders that finds modules through the file
// utilities, ".luac" before ".lua" in each package.path entry.
extern "C" int ge_lua_loader(lua_State* L);
