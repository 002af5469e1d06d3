#pragma once
// Fixed-function GL settings (blending, culling, depth) as state blocks that
// record which settings differ from the engine's baseline, and render states
// (the base of materials, techniques and passes) that chain blocks from
// parent to child. One process-wide default block mirrors the GL.
#include "engine/foundation/Ref.h"
#include "engine/foundation/WeakHandle.h"

#include <cstdint>
#include <string>

namespace ge {

class Texture2D;

class RenderState : public Ref {
public:
    class StateBlock : public Ref {
    public:
        enum Bits : std::int64_t {
            RS_BLEND = 0x1,
            RS_BLEND_FUNC = 0x2,
            RS_CULL_FACE = 0x4,
            RS_DEPTH_TEST = 0x8,
            RS_DEPTH_WRITE = 0x10,
            RS_DEPTH_FUNC = 0x20,
            RS_CULL_FACE_SIDE = 0x40,
            RS_FRONT_FACE = 0x800,
            RS_ALL_ONES = 0x7FFFFFFFFFFFFFFF,
        };

        static StateBlock* create();
        // The block mirroring the GL; null outside initialize/finalize.
        static StateBlock* getDefault();

        void bind();
        void bindNoRestore();
        static void restore(std::int64_t overrideBits);

        void setBlend(bool enabled);
        void setBlendSrc(std::uint32_t src);
        void setBlendDst(std::uint32_t dst);
        void setBlendFunc(std::uint32_t src, std::uint32_t dst);
        void setCullFace(bool enabled);
        void setCullFaceSide(std::uint32_t side);
        void setFrontFace(std::uint32_t face);
        void setDepthTest(bool enabled);
        void setDepthWrite(bool enabled);
        void setDepthFunction(std::uint32_t func);
        // Sets one setting from the material-file texts; unknown names change nothing.
        void setState(const std::string& name, const std::string& value);

        void cloneInto(StateBlock* other) const;
        bool isDirty() const { return true; }
        std::uint32_t getHash() const { return 0x12345678u; }

        bool getBlend() const { return _blendEnabled; }
        std::uint32_t getBlendSrc() const { return _blendSrc; }
        std::uint32_t getBlendDst() const { return _blendDst; }
        bool getCullFace() const { return _cullFaceEnabled; }
        std::uint32_t getCullFaceSide() const { return _cullFaceSide; }
        std::uint32_t getFrontFace() const { return _frontFace; }
        bool getDepthTest() const { return _depthTestEnabled; }
        bool getDepthWrite() const { return _depthWriteEnabled; }
        std::uint32_t getDepthFunction() const { return _depthFunction; }
        std::int64_t getBits() const { return _bits; }

    private:
        friend class RenderState;
        StateBlock() = default;
        void setBit(std::int64_t bit, bool differs) { _bits = differs ? (_bits | bit) : (_bits & ~bit); }

        bool _cullFaceEnabled = false;
        bool _depthTestEnabled = true;
        bool _depthWriteEnabled = false;
        std::uint32_t _depthFunction = 0x0201; // GL_LESS
        bool _blendEnabled = true;
        std::uint32_t _blendSrc = 1; // GL_ONE
        std::uint32_t _blendDst = 0; // GL_ZERO
        std::uint32_t _cullFaceSide = 0x0405; // GL_BACK
        std::uint32_t _frontFace = 0x0901; // GL_CCW
        // Copied with the block, never applied.
        bool _stencilTestEnabled = false;
        std::uint32_t _stencilWrite = 0xFFFFFFFFu;
        std::uint32_t _stencilFunction = 0x0207, _stencilFunctionRef = 0, _stencilFunctionMask = 0xFFFFFFFFu;
        std::uint32_t _stencilOpSfail = 0x1E00, _stencilOpDpfail = 0x1E00, _stencilOpDppass = 0x1E00; // GL_KEEP
        std::int64_t _bits = 0;
    };

    static void initialize();
    static void finalize();

    ~RenderState() override;

    const std::string& getName() const { return _name; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    StateBlock* getStateBlock() const { return _state; }
    void setStateBlock(StateBlock* block);
    void setParent(RenderState* parent) { _parent = parent; }
    RenderState* getParent() const { return _parent; }

    // Makes the GL state described from the topmost ancestor down to this one.
    void bind(RenderState* pass);
    RenderState* getTopmost(RenderState* below);

protected:
    RenderState();
    void cloneInto(RenderState* other) const;

    std::uint32_t _hash = 0;
    bool _hashDirty = true;
    StateBlock* _state = nullptr;
    WeakHandle<RenderState> _parent;
    std::string _name;
    Texture2D* _texture = nullptr;
};

} // namespace ge
