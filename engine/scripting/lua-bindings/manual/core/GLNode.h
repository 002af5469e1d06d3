#pragma once

#include "engine/renderer/CustomCommand.h"
#include "engine/scene/Node.h"

struct lua_State;

namespace ge {

// A node drawn by a Lua function: each visit queues one custom command, which
// calls the node's draw handler (kind 20) with the node's transform as a
// 16-number array and the visit flags.
class GLNode : public Node {
public:
    static GLNode* create();
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void onDraw(const Mat4& transform, std::uint32_t flags);

private:
    CustomCommand _renderCommand;
};

} // namespace ge

// "ge.GLNode" (create), then the "gl" table; the draw-handler functions are
// stored later by register_glnode_draw_handler.
int register_opengl_bindings(lua_State* L);
int register_glnode_draw_handler(lua_State* L);
