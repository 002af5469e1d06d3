// Widget classes that scripts define for the older widget layouts: a class
// name, a Lua function that makes the widget and a Lua function that takes
// the entry's custom properties (as JSON text).
#include "engine/scripting/lua-bindings/manual/studio/LuaCustomGUIReader.h"

#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBasicConversions.h"
#include "engine/scripting/lua-bindings/manual/host/LuaEngine.h"
#include "engine/scripting/lua-bindings/manual/host/LuaStack.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "engine/widgets/Widget.h"

#include <lua.hpp>
#include <tolua++.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <new>
#include <typeinfo>
#include <string>

namespace ge::studio {

// Ties one widget class name to two Lua function references, which it owns until it is destroyed.
// The layout reader calls in from two sides: createInstance makes the widget, then
// applyCustomProperties hands its custom data to the script.
class CustomGUIReader : public Ref {
public:
    // Registers the class with the object factory and the layout reader. The
    // layout reader keeps the reader until the class is registered again or
    // the layout reader ends; the factory's creator makes nothing after that.
    static CustomGUIReader* create(const std::string& className, int createFunction, int propertyFunction)
    {
        auto* reader = new (std::nothrow) CustomGUIReader();
        if (!reader)
            return nullptr;
        // The autorelease pool holds the first reference, so the object lives through the
        // registration below, where the layout reader takes its own hold.
        reader->autorelease();
        reader->_className = className;
        reader->_createFunction = createFunction;
        reader->_propertyFunction = propertyFunction;
        // The creator gets only a weak handle, so the factory entry does not keep the reader alive
        // and returns null once it is gone. The property callback gets the reader back as its
        // object argument, which is why the static_cast to CustomGUIReader holds.
        GUIReader::getInstance()->registerCustomWidgetReader(
            className,
            [weak = WeakHandle<CustomGUIReader>(reader)]() -> Ref* {
                CustomGUIReader* alive = weak.get();
                return alive ? alive->createInstance() : nullptr;
            },
            reader,
            [](Ref* object, const std::string& name, ui::Widget* widget, const rapidjson::Value& custom) {
                static_cast<CustomGUIReader*>(object)->applyCustomProperties(name, widget, custom);
            });
        return reader;
    }

    // Gives both Lua references back to the stack. Ids of 0 are skipped, and each id is cleared
    // after its release.
    ~CustomGUIReader() override
    {
        LuaStack* stack = LuaEngine::getInstance()->getLuaStack();
        for (int* handler : {&_createFunction, &_propertyFunction}) {
            if (*handler)
                stack->removeScriptHandler(*handler);
            *handler = 0;
        }
    }

    // The widget the script's function returns; null for anything else.
    Ref* createInstance()
    {
        Ref* made = nullptr;
        // Calls the function with no arguments and one expected result, which the callback reads
        // while it is still on the stack. If the callback does not run, or finds another kind of
        // value, made stays null.
        LuaEngine::getInstance()->getLuaStack()->executeFunction(_createFunction, 0, 1, [&made](lua_State* L, int) {
            // tolua's type test wants an absolute index; the stack
            // clears the result afterwards.
            const int top = lua_gettop(L);
            tolua_Error error;
            // Two tests are needed: tolua confirms that the value is a ge.Ref, and the
            // dynamic_cast then turns any Ref that is not a widget into null.
            if (tolua_isusertype(L, top, "ge.Ref", 0, &error))
                made = dynamic_cast<ui::Widget*>(static_cast<Ref*>(tolua_tousertype(L, top, nullptr)));
        });
        return made;
    }

    void applyCustomProperties(const std::string& className, ui::Widget* widget, const rapidjson::Value& custom)
    {
        // An id of 0 means there is no property function, so the JSON text is not built.
        if (!_propertyFunction)
            return;
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        custom.Accept(writer);
        LuaStack* stack = LuaEngine::getInstance()->getLuaStack();
        lua_State* L = stack->getLuaState();
        // The push order is the script function's parameter order: class name, widget, JSON text.
        // The 3 passed below must match these pushes. Strings go with their lengths, so embedded
        // zero bytes survive.
        lua_pushlstring(L, className.data(), className.size());
        push_object_to_lua(L, "ge.Ref", widget);
        lua_pushlstring(L, text.GetString(), text.GetSize());
        stack->executeFunctionByHandler(_propertyFunction, 3);
    }

private:
    CustomGUIReader() = default;

    std::string _className;
    int _createFunction = 0;
    int _propertyFunction = 0;
};

} // namespace ge::studio

namespace {

int customGUIReaderCreate(lua_State* L)
{
    // Leaves out the class table at index 1, so the name and the two functions sit at 2, 3 and 4.
    const int argc = lua_gettop(L) - 1;
    tolua_Error error;
    if (argc != 3 || !tolua_isstring(L, 2, 0, &error))
        return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d", "ges.CustomGUIReader:create",
                          argc, 3);
    // Both values are checked before either is referenced, so a refused call leaves no function
    // reference behind.
    if (!lua_isfunction(L, 3) || !lua_isfunction(L, 4))
        return luaL_error(L, "ges.CustomGUIReader:create expects a class name and two functions");
    // Copies the text, so the name no longer depends on the Lua value.
    const std::string className = lua_tostring(L, 2);
    const int createFunction = toluafix_ref_function(L, 3, 0);
    const int propertyFunction = toluafix_ref_function(L, 4, 0);
    auto* reader = ge::studio::CustomGUIReader::create(className, createFunction, propertyFunction);
    push_object_to_lua(L, "ges.CustomGUIReader", reader);
    return 1;
}

} // namespace

int lua_register_custom_gui_reader(lua_State* L)
{
    // Opens the global table, then "ges", then the class, and closes them in reverse; each
    // tolua_beginmodule needs its own tolua_endmodule to keep the stack level. The class names
    // ge.Ref as its base, which is what lets scripts treat a reader as a Ref.
    tolua_open(L);
    tolua_usertype(L, "ges.CustomGUIReader");
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "ges", 0);
    tolua_beginmodule(L, "ges");
    tolua_cclass(L, "CustomGUIReader", "ges.CustomGUIReader", "ge.Ref", nullptr);
    tolua_beginmodule(L, "CustomGUIReader");
    tolua_function(L, "create", customGUIReaderCreate);
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    // Links the C++ type and the short class name to the Lua class name.
    lua_type_by_type_id[typeid(ge::studio::CustomGUIReader).name()] = "ges.CustomGUIReader";
    lua_type_by_class_name["CustomGUIReader"] = "ges.CustomGUIReader";
    return 1;
}
