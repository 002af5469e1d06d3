#pragma once
// A mirror of the GL state every draw touches (program, blend function,
// textures per unit, active unit, vertex-array object, enabled attribute
// arrays): a request that changes nothing costs no GL call. Main thread only.
#include <cstdint>

namespace ge {

class Texture2D;

namespace GL {

constexpr int kMaxTextureUnits = 16;

void invalidateStateCache();
void deleteProgram(std::uint32_t program);
void useProgram(std::uint32_t program);
void blendFunc(std::uint32_t src, std::uint32_t dst);
void bindTexture2D(std::uint32_t name);
void bindTexture2D(Texture2D* texture);
// Units 16 and above have no entry: the request is refused with a log line.
void bindTexture2DN(std::uint32_t unit, std::uint32_t name);
void bindTextureN(std::uint32_t unit, std::uint32_t name, std::uint32_t target);
void deleteTexture(std::uint32_t name);
void bindVAO(std::uint32_t vao);
void enableVertexAttribs(std::uint32_t flags);
void markProjectionDirty();

// Extension entry points (OES_vertex_array_object, OES_mapbuffer), looked up
// once; null when the driver lacks them.
struct Extensions {
    void (*genVertexArrays)(int n, std::uint32_t* arrays) = nullptr;
    void (*bindVertexArray)(std::uint32_t array) = nullptr;
    void (*deleteVertexArrays)(int n, const std::uint32_t* arrays) = nullptr;
    void* (*mapBuffer)(std::uint32_t target, std::uint32_t access) = nullptr;
    unsigned char (*unmapBuffer)(std::uint32_t target) = nullptr;
};
const Extensions& ext();
// Whether draws may keep their attribute set-up in vertex-array objects, and
// fill buffers through a mapping (which the engine uses only with VAOs).
bool useVAO();
bool useMapBuffer();

// Counts of the GL calls that the state cache and the programs' uniform
// cache let through; tests read them to see redundant requests filtered.
struct CallCounts {
    std::uint64_t useProgram = 0;
    std::uint64_t blendFunc = 0; // glBlendFunc and the GL_BLEND switch it makes
    std::uint64_t bindTexture = 0;
    std::uint64_t activeTexture = 0;
    std::uint64_t bindVAO = 0;
    std::uint64_t attribArray = 0; // enables and disables
    std::uint64_t uniform = 0; // glUniform* through GLProgram's value cache
    std::uint64_t drawCalls = 0; // glDrawElements / glDrawArrays of the engine
};
CallCounts& callCounts();
void resetCallCounts();

} // namespace GL
} // namespace ge
