/*
 * Filters GL calls by comparing each request with the last value recorded here; a request that
 * differs is recorded, counted and passed on. The record is only as good as its coverage: code
 * that changes the same state by calling GL directly leaves it out of step until
 * invalidateStateCache is called. Deleting a program or texture also clears its record, and blend
 * changes are copied to the default render-state block.
 */
#include "engine/renderer/GLStateCache.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/display/GLProcAddress.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Texture2D.h"

#include <GLES2/gl2.h>

namespace ge {
namespace GL {

namespace {

// Means that the current value is unknown. Zero could not serve, because 0 is a real request (no
// program, no texture) that has to get through.
constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;

std::uint32_t s_currentProgram = kInvalid;
std::uint32_t s_blendSrc = kInvalid;
std::uint32_t s_blendDst = kInvalid;
// One entry per unit, sixteen in all. If kMaxTextureUnits grows, this list must grow too: entries
// left out would start at 0, which reads as "texture 0 is bound" instead of unknown.
std::uint32_t s_boundTextures[kMaxTextureUnits] = {kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid,
                                                   kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid,
                                                   kInvalid, kInvalid, kInvalid, kInvalid};
// Holds the GL enum, GL_TEXTURE0 plus the unit, not the bare unit number.
std::uint32_t s_activeTexture = kInvalid;
std::uint32_t s_vao = 0;
// Bit i is set while attribute array i is enabled.
std::uint32_t s_attributeFlags = 0;
CallCounts s_counts;

} // namespace

bool useVAO()
{
    // The pointers are tested as well as the reported support because bindVAO calls through them
    // with no check of its own.
    return Configuration::getInstance()->supportsVertexArrayObject() && ext().genVertexArrays && ext().bindVertexArray;
}

bool useMapBuffer()
{
    return useVAO() && Configuration::getInstance()->supportsMapBuffer() && ext().mapBuffer;
}

CallCounts& callCounts()
{
    return s_counts;
}
void resetCallCounts()
{
    s_counts = CallCounts();
}

const Extensions& ext()
{
    // The lookup runs once, on the first call, and its result is kept for the rest of the run, so
    // an entry point found null then stays null.
    static const Extensions extensions = [] {
        Extensions e;
        e.genVertexArrays = reinterpret_cast<decltype(e.genVertexArrays)>(host::glProcAddress("glGenVertexArraysOES"));
        e.bindVertexArray = reinterpret_cast<decltype(e.bindVertexArray)>(host::glProcAddress("glBindVertexArrayOES"));
        e.deleteVertexArrays =
            reinterpret_cast<decltype(e.deleteVertexArrays)>(host::glProcAddress("glDeleteVertexArraysOES"));
        e.mapBuffer = reinterpret_cast<decltype(e.mapBuffer)>(host::glProcAddress("glMapBufferOES"));
        e.unmapBuffer = reinterpret_cast<decltype(e.unmapBuffer)>(host::glProcAddress("glUnmapBufferOES"));
        return e;
    }();
    return extensions;
}

void invalidateStateCache()
{
    if (Director::hasInstance())
        Director::getInstance()->resetMatrixStack();
    // Zero is a definite state, not "unknown": from here on the cache takes every array to be
    // disabled, and the next enableVertexAttribs only issues enables.
    s_attributeFlags = 0;
    s_currentProgram = kInvalid;
    for (auto& texture : s_boundTextures)
        texture = kInvalid;
    s_blendSrc = kInvalid;
    s_blendDst = kInvalid;
    s_vao = 0;
}

void deleteProgram(std::uint32_t program)
{
    // GL may give a deleted name to a new program. With the old record in place, useProgram would
    // take that program for the current one and skip the call.
    if (program == s_currentProgram)
        s_currentProgram = kInvalid;
    glDeleteProgram(program);
}

void useProgram(std::uint32_t program)
{
    if (program == s_currentProgram)
        return;
    s_currentProgram = program;
    ++s_counts.useProgram;
    glUseProgram(program);
}

void blendFunc(std::uint32_t src, std::uint32_t dst)
{
    if (src == s_blendSrc && dst == s_blendDst)
        return;
    s_blendSrc = src;
    s_blendDst = dst;
    ++s_counts.blendFunc;
    RenderState::StateBlock* block = RenderState::StateBlock::getDefault();
    // With these factors the result is source * 1 + destination * 0, the plain source colour, so
    // blending is switched off instead.
    if (src == GL_ONE && dst == GL_ZERO) {
        glDisable(GL_BLEND);
        if (block)
            block->setBlend(false);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(src, dst);
        if (block) {
            block->setBlend(true);
            block->setBlendFunc(src, dst);
        }
    }
}

void bindTexture2D(std::uint32_t name)
{
    bindTexture2DN(0, name);
}

void bindTexture2D(Texture2D* texture)
{
    bindTexture2DN(0, texture->getName());
    const std::uint32_t alpha = texture->getAlphaTextureName();
    // Zero means no separate alpha texture; unit 1 then keeps whatever was bound to it.
    if (alpha)
        bindTexture2DN(1, alpha);
}

void bindTexture2DN(std::uint32_t unit, std::uint32_t name)
{
    bindTextureN(unit, name, GL_TEXTURE_2D);
}

void bindTextureN(std::uint32_t unit, std::uint32_t name, std::uint32_t target)
{
    if (unit >= static_cast<std::uint32_t>(kMaxTextureUnits)) {
        log("GL: texture unit %u is beyond the %d units the engine tracks; not bound", unit, kMaxTextureUnits);
        return;
    }
    // On a match the active unit is not changed either, so callers cannot assume afterwards that
    // this unit is the active one.
    if (s_boundTextures[unit] == name)
        return;
    s_boundTextures[unit] = name;
    if (s_activeTexture != GL_TEXTURE0 + unit) {
        s_activeTexture = GL_TEXTURE0 + unit;
        ++s_counts.activeTexture;
        glActiveTexture(GL_TEXTURE0 + unit);
    }
    ++s_counts.bindTexture;
    glBindTexture(target, name);
}

void deleteTexture(std::uint32_t name)
{
    // The same name may be bound to several units, so the whole table is searched. A leftover
    // entry would hide the first bind of a new texture that gets this name.
    for (auto& texture : s_boundTextures)
        if (texture == name)
            texture = kInvalid;
    glDeleteTextures(1, &name);
}

void bindVAO(std::uint32_t vao)
{
    if (!useVAO() || s_vao == vao)
        return;
    s_vao = vao;
    ++s_counts.bindVAO;
    ext().bindVertexArray(vao);
}

void enableVertexAttribs(std::uint32_t flags)
{
    // Enabled arrays belong to the bound vertex-array object, and s_attributeFlags describes
    // object 0 only, so that one has to be bound before comparing.
    bindVAO(0);
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t bit = 1u << i;
        // Only differing bits cost a call: going from 0011 to 0110 disables array 0, leaves array
        // 1 alone and enables array 2.
        if ((flags & bit) == (s_attributeFlags & bit))
            continue;
        ++s_counts.attribArray;
        if (flags & bit)
            glEnableVertexAttribArray(i);
        else
            glDisableVertexAttribArray(i);
    }
    s_attributeFlags = flags;
}

void markProjectionDirty() {}

} // namespace GL
} // namespace ge
