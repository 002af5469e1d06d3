#pragma once

#include <string>
#include <unordered_map>

struct lua_State;

namespace ge {
class Ref;
}

struct tolua_Error;

// Run-time type name of a class ("N2ge4NodeE") -> its Lua class ("ge.Node").
// Filled by every class registration; an object is pushed under the most
// derived class found here.
extern std::unordered_map<std::string, std::string> lua_type_by_type_id;
// Plain class name ("Node") -> Lua class, for the cast of old type names.
extern std::unordered_map<std::string, std::string> lua_type_by_class_name;

// How to recognise an object of a bound class derived from ge::Ref, for
// objects whose own class is not bound (a local subclass made by native
// code): they are pushed under the deepest bound class they belong to.
// depth counts the bound classes above it. Registrations replace earlier
// ones of the same Lua class.
using toluafix_class_test = bool (*)(const ge::Ref* object);
void toluafix_add_class_test(const char* luaName, int depth, toluafix_class_test test);
// The Lua class an object is pushed under: its run-time type's, else the
// deepest bound class registered in this state that it belongs to and that
// derives from the fallback, else the fallback.
std::string toluafix_class_of(lua_State* L, const ge::Ref* object, const char* fallback);

// Registry tables that let native code keep Lua functions as integer handler
// ids ("toluafix_refid_function_mapping") and engine objects by id, and the
// root table that pins the userdata of live engine objects. Also opens
// tolua++ with the host's collection (below) as the garbage collection of
// every class registered afterwards.
void toluafix_open(lua_State* L);

// Deletes an object that Lua owns (made by a class's "new", or taken over
// with tolua.takeownership).
using toluafix_collector = void (*)(void* object);
// The collector of a class. Collectors are kept on the native side, where no
// script can reach and call them: only the collection of an owned object
// runs one, once, and then detaches the userdata so that later calls see a
// null object. A class without a collector is never deleted by Lua.
void toluafix_set_collector(const char* type, toluafix_collector collector);

// The Lua class of the object held by the userdata at index: for an engine
// object the most derived registered class of its run-time type, otherwise
// the class it was pushed as. Empty for other values and destroyed objects.
std::string toluafix_object_class(lua_State* L, int index);
// Whether the Lua class type is base or derives from it.
bool toluafix_is_same_or_derived(lua_State* L, const char* type, const char* base);

// Pushes an engine object as typed userdata and records it by id on its first
// push; the userdata stays pinned (with the Lua fields stored on it) while
// the object lives. Returns 0, or -1 after pushing nil for a null object or
// one being destroyed.
int toluafix_push_ref_object(lua_State* L, int refid, int* luaId, ge::Ref* object, const char* typeName);
// Detaches the userdata of a dying object: scripts that still hold it see a
// null object. 0 on success; -1, -2 or -3 when there was nothing to detach.
int toluafix_remove_geobject_by_refid(lua_State* L, int refid);
// The same for a dying object that is not reference counted, bound as the
// class registered for the typeid name or one derived from it (they share
// one cache of userdata). 0 on success; negative when there was nothing to
// detach.
int toluafix_remove_native_object(lua_State* L, void* address, const char* typeIdName);

// Stores the function at the absolute stack index under a new handler id and
// returns it; 0 (and no id used up) when the value is not a function.
int toluafix_ref_function(lua_State* L, int index, int def);
// Pushes the handler id's function, or nil.
void toluafix_get_function_by_refid(lua_State* L, int refid);
void toluafix_remove_function_by_refid(lua_State* L, int refid);
// Argument check for a function argument, filling tolua++'s error record.
int toluafix_is_function(lua_State* L, int index, const char* typeName, int def, tolua_Error* err);

// Pushes a plain user type (not reference counted) and pins it in the root
// table, as the engine-object push does.
void toluafix_pushusertype_and_addtoroot(lua_State* L, void* value, const char* type);
// Unpins and detaches the userdata of an address; nothing when none.
void toluafix_remove_from_root(lua_State* L, void* value);
