#pragma once
// The sink of the 3D physics library's debug drawing: collects coloured line
// vertices while the world's debug pass runs and draws them as GL lines with
// one custom command.
#include <LinearMath/btIDebugDraw.h>

#include <cstdint>
#include <vector>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Retained.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/RenderTypes.h"

namespace ge {

class GLProgram;
class Renderer;

class Physics3DDebugDrawer : public btIDebugDraw {
public:
    struct LineVertex {
        float position[3];
        float color[4];
    };
    static_assert(sizeof(LineVertex) == 28, "tightly packed GPU vertex");

    Physics3DDebugDrawer();
    ~Physics3DDebugDrawer() override;
    Physics3DDebugDrawer(const Physics3DDebugDrawer&) = delete;
    Physics3DDebugDrawer& operator=(const Physics3DDebugDrawer&) = delete;

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawContactPoint(const btVector3& PointOnB, const btVector3& normalOnB, btScalar distance, int lifeTime,
                          const btVector3& color) override;
    // Arcs of limits a script set to huge or non-finite angles are skipped:
    // the library counts their steps with an int cast.
    void drawArc(const btVector3& center, const btVector3& normal, const btVector3& axis, btScalar radiusA,
                 btScalar radiusB, btScalar minAngle, btScalar maxAngle, const btVector3& color, bool drawSect,
                 btScalar stepDegrees = btScalar(10.f)) override;
    void reportErrorWarning(const char* warningString) override {}
    void draw3dText(const btVector3& location, const char* textString) override {}
    void setDebugMode(int debugMode) override { _debugMode = debugMode; }
    int getDebugMode() const override { return _debugMode; }

    void clear() { _vertices.clear(); }
    // Queues what was drawn; `owner` (the world) holds this and is held for the frame.
    void draw(Renderer* renderer, Ref* owner);
    int getVertexCount() const { return static_cast<int>(_vertices.size()); }
    int getCapacity() const { return static_cast<int>(_vertices.capacity()); }
    const std::vector<LineVertex>& getVertices() const { return _vertices; }

private:
    void init();
    void reserveVertices(int count);
    void onDraw(const Mat4& transform, std::uint32_t flags);
    void pointAttributes();

    std::uint32_t _vao = 0;
    std::uint32_t _vbo = 0;
    std::vector<LineVertex> _vertices;
    BlendFunc _blendFunc = BlendFunc::DISABLE;
    CustomCommand _customCommand;
    Retained<GLProgram> _program; // a script may replace the cache's entry
    bool _dirty = true;
    int _debugMode = DBG_DrawWireframe | DBG_DrawConstraints | DBG_DrawConstraintLimits;
};

} // namespace ge
