#pragma once
// Small steps shared by the nodes that draw with their own GL calls from a
// render callback: attribute masks, the program with its built-in uniforms,
// and the renderer's drawn-batch and drawn-vertex counters.
#include <cstdint>

namespace ge {

class GLProgram;
class Mat4;
class Node;
class Renderer;

namespace draw {

enum : std::uint32_t {
    kAttribPosition = 1u << 0,
    kAttribColor = 1u << 1,
    kAttribTexCoord = 1u << 2,
    kAttribPosColorTex = kAttribPosition | kAttribColor | kAttribTexCoord,
};

// Makes the program current and gives it the model-view (or, without one,
// the director's current model-view) and the director's projection.
void useProgram(GLProgram* program, const Mat4* modelView);
// Adds to the director's renderer counters (nothing without a renderer).
void countDrawn(std::int64_t batches, std::int64_t vertices);
// Draws a triangle strip from client-side arrays with no vertex array or
// buffer bound: positions of positionSize floats, two-float texture
// coordinates and RGBA bytes per vertex; counts it as one batch.
void clientTexturedStrip(const void* positions, int positionSize, const void* texCoords, const void* colors,
                         std::uint32_t vertexCount);

// The inner part of a node's visit: children of negative z-order, the
// node's own draw when the visiting camera sees it, then the other children.
void visitChildrenAndSelf(Node* node, Renderer* renderer, const Mat4& transform, std::uint32_t flags);

} // namespace draw
} // namespace ge
