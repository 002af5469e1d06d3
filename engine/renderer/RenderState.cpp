/*
 * Applies blending, culling and depth settings with as few GL calls as it can, by comparing each
 * block with one default block that mirrors the GL. A set bit means that a setting differs from
 * the baseline: blending on with ONE, ZERO; culling off, BACK, CCW; depth test on, depth writes
 * off, LESS. Applying a block first restores marked settings the block does not override, then
 * sets those that differ from the mirror. RenderState does the same for a whole parent chain, with
 * children applied after their parents. Code that changes these settings directly in the GL must
 * update the default block too, or later comparisons go wrong.
 */
#include "engine/renderer/RenderState.h"

#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Texture2D.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cctype>
#include <new>

namespace ge {

namespace {

// Created by initialize and released by finalize. While it is null, binding and restoring blocks
// do nothing.
RenderState::StateBlock* s_defaultBlock = nullptr;

std::string upper(std::string text)
{
    // The unsigned char parameter matters: toupper is undefined for negative values, which plain
    // char can give for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

struct NamedEnum {
    const char* name;
    GLenum value;
};

// Ignores the case of the value, since the table names are upper case: "one" finds ONE. An
// unmatched text gives the fallback.
GLenum lookup(const NamedEnum* table, std::size_t count, const std::string& value, GLenum fallback)
{
    const std::string key = upper(value);
    for (std::size_t i = 0; i < count; ++i)
        if (key == table[i].name)
            return table[i].value;
    return fallback;
}

const NamedEnum kBlendFactors[] = {
    {"ZERO", GL_ZERO},
    {"ONE", GL_ONE},
    {"SRC_COLOR", GL_SRC_COLOR},
    {"ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR},
    {"DST_COLOR", GL_DST_COLOR},
    {"ONE_MINUS_DST_COLOR", GL_ONE_MINUS_DST_COLOR},
    {"SRC_ALPHA", GL_SRC_ALPHA},
    {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
    {"DST_ALPHA", GL_DST_ALPHA},
    {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA},
    {"CONSTANT_ALPHA", GL_CONSTANT_ALPHA},
    {"ONE_MINUS_CONSTANT_ALPHA", GL_ONE_MINUS_CONSTANT_ALPHA},
    {"SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE},
};
const NamedEnum kCullSides[] = {{"BACK", GL_BACK}, {"FRONT", GL_FRONT}, {"FRONT_AND_BACK", GL_FRONT_AND_BACK}};
const NamedEnum kFrontFaces[] = {{"CCW", GL_CCW}, {"CW", GL_CW}};
const NamedEnum kDepthFuncs[] = {
    {"NEVER", GL_NEVER},     {"LESS", GL_LESS},         {"EQUAL", GL_EQUAL},   {"LEQUAL", GL_LEQUAL},
    {"GREATER", GL_GREATER}, {"NOTEQUAL", GL_NOTEQUAL}, {"GEQUAL", GL_GEQUAL}, {"ALWAYS", GL_ALWAYS},
};

// Takes the table length from the array type, so entries can be added without keeping a count.
template <std::size_t N>
GLenum lookup(const NamedEnum (&table)[N], const std::string& value, GLenum fallback)
{
    return lookup(table, N, value, fallback);
}

void enable(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

} // namespace

// ---------------------------------------------------------------- StateBlock

RenderState::StateBlock* RenderState::StateBlock::create()
{
    // The block is autoreleased, so a caller that keeps it must retain it.
    auto* block = new (std::nothrow) StateBlock();
    if (block)
        block->autorelease();
    return block;
}

RenderState::StateBlock* RenderState::StateBlock::getDefault()
{
    return s_defaultBlock;
}

void RenderState::StateBlock::setBlend(bool enabled)
{
    _blendEnabled = enabled;
    // Blending is on in the baseline, so the bit marks it being off.
    setBit(RS_BLEND, !enabled);
}

void RenderState::StateBlock::setBlendSrc(std::uint32_t src)
{
    // Passes the other factor along because the bit depends on the pair. From ONE, ZERO, setting
    // the source to SRC_ALPHA gives SRC_ALPHA, ZERO and sets RS_BLEND_FUNC; setting it back to ONE
    // clears the bit.
    setBlendFunc(src, _blendDst);
}

void RenderState::StateBlock::setBlendDst(std::uint32_t dst)
{
    setBlendFunc(_blendSrc, dst);
}

void RenderState::StateBlock::setBlendFunc(std::uint32_t src, std::uint32_t dst)
{
    _blendSrc = src;
    _blendDst = dst;
    setBit(RS_BLEND_FUNC, !(src == GL_ONE && dst == GL_ZERO));
}

void RenderState::StateBlock::setCullFace(bool enabled)
{
    _cullFaceEnabled = enabled;
    // Culling is off in the baseline, so here the bit follows the switch directly, the reverse of
    // blend and depth test.
    setBit(RS_CULL_FACE, enabled);
}

void RenderState::StateBlock::setCullFaceSide(std::uint32_t side)
{
    _cullFaceSide = side;
    setBit(RS_CULL_FACE_SIDE, side != GL_BACK);
}

void RenderState::StateBlock::setFrontFace(std::uint32_t face)
{
    _frontFace = face;
    setBit(RS_FRONT_FACE, face != GL_CCW);
}

void RenderState::StateBlock::setDepthTest(bool enabled)
{
    _depthTestEnabled = enabled;
    setBit(RS_DEPTH_TEST, !enabled);
}

void RenderState::StateBlock::setDepthWrite(bool enabled)
{
    _depthWriteEnabled = enabled;
    // The baseline has depth writes off: a block that was never told to write depth has no bit
    // here, and binding it turns writes off if an earlier block had them on.
    setBit(RS_DEPTH_WRITE, enabled);
}

void RenderState::StateBlock::setDepthFunction(std::uint32_t func)
{
    _depthFunction = func;
    setBit(RS_DEPTH_FUNC, func != GL_LESS);
}

// Switches are on only for the exact text "true"; "True" or "1" turns them off. Enum texts may be
// in either case, and an unknown one falls back to a fixed value, which is ONE for both blend
// factors.
void RenderState::StateBlock::setState(const std::string& name, const std::string& value)
{
    if (name == "blend")
        setBlend(value == "true");
    else if (name == "blendSrc")
        setBlendSrc(lookup(kBlendFactors, value, GL_ONE));
    else if (name == "blendDst")
        setBlendDst(lookup(kBlendFactors, value, GL_ONE));
    else if (name == "cullFace")
        setCullFace(value == "true");
    else if (name == "cullFaceSide")
        setCullFaceSide(lookup(kCullSides, value, GL_BACK));
    else if (name == "frontFace")
        setFrontFace(lookup(kFrontFaces, value, GL_CCW));
    else if (name == "depthTest")
        setDepthTest(value == "true");
    else if (name == "depthWrite")
        setDepthWrite(value == "true");
    else if (name == "depthFunc")
        setDepthFunction(lookup(kDepthFuncs, value, GL_LESS));
}

void RenderState::StateBlock::bind()
{
    // Must come first. With bits 0x5 (blend, cull) marked in the default block and 0x4 (cull) in
    // this one, the restore resets blending and leaves culling to the next call, which avoids
    // switching it off and on again.
    restore(_bits);
    bindNoRestore();
}

// Applies this block over whatever is in force, leaving settings without a bit alone. That lets
// RenderState::bind stack several blocks. Each value sent to the GL is copied to the default block
// at once, so binding the same block again makes no GL calls.
void RenderState::StateBlock::bindNoRestore()
{
    StateBlock* d = s_defaultBlock;
    if (!d)
        return;
    // The function first: setting it through the cache turns blending on (or
    // off for ONE, ZERO), and this block's own blend switch has the last word.
    if ((_bits & RS_BLEND_FUNC) && (_blendSrc != d->_blendSrc || _blendDst != d->_blendDst)) {
        GL::blendFunc(_blendSrc, _blendDst);
        d->_blendSrc = _blendSrc;
        d->_blendDst = _blendDst;
    }
    if ((_bits & RS_BLEND) && _blendEnabled != d->_blendEnabled) {
        enable(GL_BLEND, _blendEnabled);
        d->_blendEnabled = _blendEnabled;
    }
    if ((_bits & RS_CULL_FACE) && _cullFaceEnabled != d->_cullFaceEnabled) {
        enable(GL_CULL_FACE, _cullFaceEnabled);
        d->_cullFaceEnabled = _cullFaceEnabled;
    }
    if ((_bits & RS_CULL_FACE_SIDE) && _cullFaceSide != d->_cullFaceSide) {
        glCullFace(_cullFaceSide);
        d->_cullFaceSide = _cullFaceSide;
    }
    if ((_bits & RS_FRONT_FACE) && _frontFace != d->_frontFace) {
        glFrontFace(_frontFace);
        d->_frontFace = _frontFace;
    }
    if ((_bits & RS_DEPTH_TEST) && _depthTestEnabled != d->_depthTestEnabled) {
        enable(GL_DEPTH_TEST, _depthTestEnabled);
        d->_depthTestEnabled = _depthTestEnabled;
    }
    if ((_bits & RS_DEPTH_WRITE) && _depthWriteEnabled != d->_depthWriteEnabled) {
        glDepthMask(_depthWriteEnabled ? GL_TRUE : GL_FALSE);
        d->_depthWriteEnabled = _depthWriteEnabled;
    }
    if ((_bits & RS_DEPTH_FUNC) && _depthFunction != d->_depthFunction) {
        glDepthFunc(_depthFunction);
        d->_depthFunction = _depthFunction;
    }
    // Adds the bits even where the values already matched, so that a later restore knows which
    // settings to reset.
    d->_bits |= _bits;
}

// Returns to the baseline each setting that is marked in the default block and absent from
// overrideBits. Passing 0 resets everything marked; passing RS_ALL_ONES resets nothing.
void RenderState::StateBlock::restore(std::int64_t overrideBits)
{
    StateBlock* d = s_defaultBlock;
    // True when each marked bit is overridden, which includes the case of nothing marked.
    if (!d || (d->_bits & overrideBits) == d->_bits)
        return;
    auto due = [&](std::int64_t bit) { return (d->_bits & bit) && !(overrideBits & bit); };
    // Handled ahead of the blend function, so a blend mark left in d by the blendFunc call below
    // is not cleared in the same pass.
    if (due(RS_BLEND)) {
        glEnable(GL_BLEND);
        d->_blendEnabled = true;
        d->_bits &= ~RS_BLEND;
    }
    if (due(RS_BLEND_FUNC)) {
        // The cache may turn blending off and mark that in d again.
        d->_bits &= ~RS_BLEND_FUNC;
        d->_blendSrc = GL_ONE;
        d->_blendDst = GL_ZERO;
        GL::blendFunc(GL_ONE, GL_ZERO);
    }
    if (due(RS_CULL_FACE)) {
        glDisable(GL_CULL_FACE);
        d->_cullFaceEnabled = false;
        d->_bits &= ~RS_CULL_FACE;
    }
    if (due(RS_CULL_FACE_SIDE)) {
        glCullFace(GL_BACK);
        d->_cullFaceSide = GL_BACK;
        d->_bits &= ~RS_CULL_FACE_SIDE;
    }
    if (due(RS_FRONT_FACE)) {
        glFrontFace(GL_CCW);
        d->_frontFace = GL_CCW;
        d->_bits &= ~RS_FRONT_FACE;
    }
    if (due(RS_DEPTH_TEST)) {
        glEnable(GL_DEPTH_TEST);
        d->_depthTestEnabled = true;
        d->_bits &= ~RS_DEPTH_TEST;
    }
    if (due(RS_DEPTH_WRITE)) {
        glDepthMask(GL_FALSE);
        d->_depthWriteEnabled = false;
        d->_bits &= ~RS_DEPTH_WRITE;
    }
    if (due(RS_DEPTH_FUNC)) {
        glDepthFunc(GL_LESS);
        d->_depthFunction = GL_LESS;
        d->_bits &= ~RS_DEPTH_FUNC;
    }
}

// Overwrites the values together with the bits. The two belong together: a value without its bit
// would not be applied by bindNoRestore. No GL call is made and other must not be null.
void RenderState::StateBlock::cloneInto(StateBlock* other) const
{
    other->_cullFaceEnabled = _cullFaceEnabled;
    other->_depthTestEnabled = _depthTestEnabled;
    other->_depthWriteEnabled = _depthWriteEnabled;
    other->_depthFunction = _depthFunction;
    other->_blendEnabled = _blendEnabled;
    other->_blendSrc = _blendSrc;
    other->_blendDst = _blendDst;
    other->_cullFaceSide = _cullFaceSide;
    other->_frontFace = _frontFace;
    other->_stencilTestEnabled = _stencilTestEnabled;
    other->_stencilWrite = _stencilWrite;
    other->_stencilFunction = _stencilFunction;
    other->_stencilFunctionRef = _stencilFunctionRef;
    other->_stencilFunctionMask = _stencilFunctionMask;
    other->_stencilOpSfail = _stencilOpSfail;
    other->_stencilOpDpfail = _stencilOpDpfail;
    other->_stencilOpDppass = _stencilOpDppass;
    other->_bits = _bits;
}

// ---------------------------------------------------------------- RenderState

void RenderState::initialize()
{
    // Repeated calls keep the existing block and the state it has tracked.
    if (!s_defaultBlock)
        s_defaultBlock = new (std::nothrow) StateBlock();
}

void RenderState::finalize()
{
    if (s_defaultBlock)
        s_defaultBlock->release();
    // Cleared so that getDefault returns null and a later initialize makes a fresh block with
    // baseline values.
    s_defaultBlock = nullptr;
}

RenderState::RenderState()
{
    // Each render state begins with a block of its own, not autoreleased; the destructor releases
    // whichever block is held by then.
    _state = new (std::nothrow) StateBlock();
}

RenderState::~RenderState()
{
    if (_state)
        _state->release();
    if (_texture)
        _texture->release();
}

void RenderState::setTexture(Texture2D* texture)
{
    if (texture == _texture)
        return;
    assignRetained(_texture, texture);
}

void RenderState::setStateBlock(StateBlock* block)
{
    // Null is accepted by the code that reads the field: bind and cloneInto both skip a missing
    // block.
    assignRetained(_state, block);
}

// Finds the ancestor directly beneath the given one, or the root for null, which lets a chain
// linked only upwards be walked downwards. With a parent M, its child T and T's child P, calls on
// P give M for null, T for M, P for T, and null for P, which ends the walk.
RenderState* RenderState::getTopmost(RenderState* below)
{
    RenderState* rs = this;
    if (rs == below)
        return nullptr;
    while (rs) {
        if (rs->_parent == below || rs->_parent == nullptr)
            return rs;
        rs = rs->_parent;
    }
    return nullptr;
}

void RenderState::bind(RenderState* pass)
{
    // Only this object's own texture is bound; those of its parents are not looked at.
    if (_texture)
        GL::bindTexture2D(_texture->getName());

    // Gathers the bits of the whole chain before restoring, so a setting that a parent or child
    // will set is not reset first. A parent with depth write (0x10) and a child with culling (0x4)
    // give 0x14.
    std::int64_t overrideBits = 0;
    for (RenderState* rs = this; rs; rs = rs->_parent)
        if (rs->_state)
            overrideBits |= rs->_state->_bits;
    StateBlock::restore(overrideBits);

    RenderState* rs = nullptr;
    // Goes from the root down to this object, so where two blocks set the same thing the child's
    // value wins. Calling bind on each block instead would reset the parents' settings at every
    // step.
    while ((rs = getTopmost(rs)))
        if (rs->_state)
            rs->_state->bindNoRestore();
}

void RenderState::cloneInto(RenderState* other) const
{
    // Copies the contents into the block other already has, so later changes to one do not reach
    // the other. If either side lacks a block, other's is left as it was.
    if (_state && other->_state)
        _state->cloneInto(other->_state);
    other->_name = _name;
    // The texture is shared, not duplicated; going through the setter swaps the references
    // properly.
    other->setTexture(_texture);
    // The copy points at the same parent as the source, so a caller cloning a whole tree has to
    // set the new parent itself.
    other->_parent = _parent;
}

} // namespace ge
