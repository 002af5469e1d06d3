/*
 * Ties the vertex layout to a shader program: the table gives each shader input its place in
 * PUParticleVertex, and the function picks a program by whether a texture loaded, then binds the
 * table to a new state.
 */
#include "engine/particle3d/PUParticleVertex.h"

#include <GLES2/gl2.h>

#include <cstddef>

#include "engine/foundation/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/TextureCache.h"

namespace ge {

namespace {

struct VertexAttribute {
    const char* name;
    GLint size;
    std::size_t offset;
};

// a_texCoord starts at u and takes two floats, so v must stay right after u.
constexpr VertexAttribute kAttributes[] = {
    {"a_position", 3, offsetof(PUParticleVertex, position)},
    {"a_texCoord", 2, offsetof(PUParticleVertex, u)},
    {"a_color", 4, offsetof(PUParticleVertex, color)},
};

} // namespace

GLProgramState* puCreateParticleProgramState(const std::string& texFile, Retained<Texture2D>& texture)
{
    // Cleared first, so an empty name or a missing cache leaves no earlier texture behind and
    // selects the colour program.
    texture = nullptr;
    if (!texFile.empty()) {
        if (TextureCache* cache = Director::getInstance()->getTextureCache())
            texture = cache->addImage(texFile);
    }
    const char* program = texture ? "Shader3DParticleTexture" : "Shader3DParticleColor";
    GLProgram* glProgram = GLProgramCache::getInstance()->getGLProgram(program);
    GLProgramState* state = glProgram ? GLProgramState::create(glProgram) : nullptr;
    if (!state)
        return nullptr;
    state->retain();
    // The pointer argument carries a byte offset, not an address, so drawing needs a bound vertex
    // buffer.
    for (const VertexAttribute& attribute : kAttributes)
        state->setVertexAttribPointer(attribute.name, attribute.size, GL_FLOAT, false, sizeof(PUParticleVertex),
                                      reinterpret_cast<void*>(attribute.offset));
    return state;
}

} // namespace ge
