#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct lua_State;

namespace ge {

// Ties native objects to their Lua handlers: per object, a list of (kind,
// handler id) pairs in registration order. The kinds are shared with the
// scripts. Main thread only.
class ScriptHandlerMgr {
public:
    enum class HandlerType : std::int32_t {
        NODE = 0,
        MENU_CLICKED,
        CALLFUNC,
        SCHEDULE,
        TOUCHES,
        KEYPAD,
        ACCELEROMETER,
        CONTROL_EVENT_BEGIN = 7,
        CONTROL_EVENT_END = 15,
        WEBSOCKET_OPEN,
        WEBSOCKET_MESSAGE,
        WEBSOCKET_CLOSE,
        WEBSOCKET_ERROR,
        GL_NODE_DRAW,
        SCROLLVIEW_SCROLL,
        SCROLLVIEW_ZOOM,
        TABLECELL_TOUCHED,
        TABLECELL_HIGHLIGHT,
        TABLECELL_UNHIGHLIGHT,
        TABLECELL_WILL_RECYCLE,
        TABLECELL_SIZE_FOR_INDEX,
        TABLECELL_AT_INDEX,
        TABLEVIEW_NUMBER_OF_CELLS,
        XMLHTTPREQUEST_READY_STATE_CHANGE,
        ASSETSMANAGER_PROGRESS,
        ASSETSMANAGER_SUCCESS,
        ASSETSMANAGER_ERROR,
        STUDIO_EVENT_LISTENER,
        ARMATURE_EVENT,
        EVENT_ACC,
        EVENT_CUSTOM,
        EVENT_KEYBOARD_PRESSED,
        EVENT_KEYBOARD_RELEASED,
        EVENT_TOUCH_BEGAN,
        EVENT_TOUCH_MOVED,
        EVENT_TOUCH_ENDED,
        EVENT_TOUCH_CANCELLED,
        EVENT_TOUCHES_BEGAN,
        EVENT_TOUCHES_MOVED,
        EVENT_TOUCHES_ENDED,
        EVENT_TOUCHES_CANCELLED,
        EVENT_MOUSE_DOWN,
        EVENT_MOUSE_UP,
        EVENT_MOUSE_MOVE,
        EVENT_MOUSE_SCROLL,
        EVENT_RESERVED_52, // nothing registers this kind; it keeps the numbering
        EVENT_PHYSICS_CONTACT_BEGIN,
        EVENT_PHYSICS_CONTACT_PRESOLVE,
        EVENT_PHYSICS_CONTACT_POSTSOLVE,
        EVENT_PHYSICS_CONTACT_SEPARATE,
        EVENT_FOCUS,
        EVENT_SKELETON_ANIMATION_START = 64,
        EVENT_SKELETON_ANIMATION_END,
        EVENT_SKELETON_ANIMATION_COMPLETE,
        EVENT_SKELETON_ANIMATION_EVENT,
        EVENT_CUSTOM_BEGIN = 10000,
    };

    static ScriptHandlerMgr* getInstance();
    virtual ~ScriptHandlerMgr() = default;

    // Releases a handler already registered under the kind first.
    void registerScriptHandler(void* object, int handler, HandlerType kind);
    void unregisterScriptHandler(void* object, HandlerType kind);
    void removeObjectAllHandlers(void* object);
    // 0 when none.
    int getObjectHandler(void* object, HandlerType kind) const;
    // Registers under the object's next custom kind (10000 and up) and
    // returns that kind.
    HandlerType addCustomHandler(void* object, int handler);

private:
    using Pairs = std::vector<std::pair<HandlerType, int>>;
    std::map<void*, Pairs> _mapObjectHandlers;
};

} // namespace ge

// Registers the global Lua class "ScriptHandlerMgr".
int tolua_script_handler_mgr_open(lua_State* L);
