#pragma once
// The argument forms of the hand-written bindings, as manual-bindings.api
// declares them: the build writes them as data (lua_declared_forms_auto.cpp)
// beside the Lua API reference it writes from the same lines, and every call
// to a hand-written binding is checked against them. A call in one of the
// forms goes on to the binding; a call in none still reaches it, and when the
// binding refuses it, its error follows the forms, as the reference prints
// them. A test calls every form of the reference with sample values.

struct lua_State;

namespace ge::lua {

struct DeclaredForm {
    // The bare argument forms, comma-separated: "Size,Vec3,Vec3"; "..." takes
    // any number of further values.
    const char* arguments;
    // The form as the reference prints it: "(viewport: Size, ...) -> Vec3".
    const char* text;
};

struct DeclaredFunction {
    const char* owner; // a class or a table reached from the globals ("_G" for globals)
    char separator; // ':' takes a receiver (an object or the class table) first, '.' does not
    const char* name;
    bool classFunction;
    int firstForm; // into DeclaredFunctions::forms
    int formCount;
};

struct DeclaredFunctions {
    const DeclaredFunction* functions;
    int count;
    const DeclaredForm* forms;
};
DeclaredFunctions declaredFunctions();

// Puts the check in front of each declared function registered so far that
// does not have it yet; called after each set of registrations.
void checkDeclaredForms(lua_State* L);

} // namespace ge::lua
