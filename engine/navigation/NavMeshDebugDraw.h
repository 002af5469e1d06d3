#pragma once
// Collects what the navigation library's drawing routines emit (primitives of
// coloured vertices) and draws it with one render command.
#include <cstdint>
#include <vector>

#include <recastnavigation/DebugDraw.h>

#include "engine/foundation/Retained.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/RenderState.h"

namespace ge {

class GLProgram;
class Mat4;
class Renderer;

class NavMeshDebugDraw : public duDebugDraw {
public:
    // GL primitive types.
    enum : std::uint32_t {
        POINTS = 0,
        LINES = 1,
        TRIANGLES = 4
    };

    struct Vertex {
        float position[3];
        float color[4];
    };
    struct Primitive {
        std::uint32_t type;
        bool depthMask;
        // Vertex range, end exclusive; 32-bit, so large meshes do not wrap.
        std::uint32_t start;
        std::uint32_t end;
        float size;
    };

    NavMeshDebugDraw();
    ~NavMeshDebugDraw() override;
    NavMeshDebugDraw(const NavMeshDebugDraw&) = delete;
    NavMeshDebugDraw& operator=(const NavMeshDebugDraw&) = delete;

    void depthMask(bool state) override { _currentDepthMask = state; }
    void texture(bool state) override {}
    void begin(duDebugDrawPrimitives prim, float size = 1.0f) override;
    void vertex(const float* pos, unsigned int color) override;
    void vertex(const float x, const float y, const float z, unsigned int color) override;
    // Textured vertices are dropped.
    void vertex(const float* pos, unsigned int color, const float* uv) override;
    void vertex(const float x, const float y, const float z, unsigned int color, const float u, const float v) override;
    void end() override;

    void clear();
    // Queues what was drawn; `owner` (the mesh) holds this and is held for the frame.
    void draw(Renderer* renderer, Ref* owner);

    const std::vector<Vertex>& getVertices() const { return _vertices; }
    const std::vector<Primitive>& getPrimitives() const { return _primitives; }

private:
    void onDraw(const Mat4& transform, std::uint32_t flags);

    std::vector<Vertex> _vertices;
    std::vector<Primitive> _primitives;
    Primitive _building{};
    bool _isBuilding = false;
    Retained<GLProgram> _program; // a script may replace the cache's entry
    CustomCommand _command;
    RenderState::StateBlock* _stateBlock = nullptr; // retained
    bool _currentDepthMask = true;
    std::uint32_t _vbo = 0;
    bool _dirty = true;
};

} // namespace ge
