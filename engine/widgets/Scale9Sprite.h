/*
 * Declares a node that takes its image from a file, a sprite frame, a frame name or a ready
 * sprite, and keeps the settings that shape the slices. Insets, flips, state and rendering type
 * are stored here, next to the vertex and index buffers, the triangles command and a dirty flag
 * for the geometry. Since the image sprite is not a child, the usual walk over children does not
 * reach it, which is why size, anchor, scale, shader, colour, opacity and camera mask have
 * overrides here.
 */
#pragma once
// One image drawn stretched without distorting its borders: cap insets cut it
// into a 3 x 3 grid whose corners keep their size, whose edges stretch along
// one axis and whose centre stretches along both. The node builds the 16
// vertices itself and draws them with one triangles command; the image
// sprite it holds (never a child) carries texture, frame and shader state.
#include <cstdint>
#include <string>

#include "engine/renderer/RenderTypes.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

namespace ge {

class Sprite;
class SpriteFrame;

namespace ui {

class Scale9Sprite : public Node, public BlendProtocol {
public:
    enum class State : std::int32_t {
        NORMAL = 0,
        GRAY = 1
    };
    enum class RenderingType : std::int32_t {
        QUAD = 0,
        NINE_SLICE = 1
    };

    static Scale9Sprite* create();
    // The order of the arguments picks the meaning of the rectangle: after the file name it is the
    // part of the image to use, before it the cap insets. Swapping them still compiles and selects
    // the other overload.
    static Scale9Sprite* create(const std::string& file, const Rect& rect, const Rect& capInsets);
    static Scale9Sprite* create(const std::string& file, const Rect& rect);
    static Scale9Sprite* create(const Rect& capInsets, const std::string& file);
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name);
    Scale9Sprite* resizableSpriteWithCapInsets(const Rect& capInsets) const;

    Scale9Sprite();
    ~Scale9Sprite() override;

    bool init() override;
    virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithFile(const std::string& file, const Rect& rect);
    virtual bool initWithFile(const Rect& capInsets, const std::string& file);
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    virtual bool initWithSpriteFrameName(const std::string& name);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                      const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize, const Rect& capInsets);
    // The default argument comes from the static type of the call, so an override that declares
    // another default is not honoured through a Scale9Sprite pointer.
    virtual void setSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);

    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    void setCapInsets(const Rect& capInsets);
    // Reads the stored rectangle, while the four single insets below are read from floats of their
    // own. Code that changes one form has to keep the other in step, or the getters would
    // disagree.
    const Rect& getCapInsets() const { return _capInsetsInternal; }
    void setInsetLeft(float value);
    float getInsetLeft() const { return _insetLeft; }
    void setInsetTop(float value);
    float getInsetTop() const { return _insetTop; }
    void setInsetRight(float value);
    float getInsetRight() const { return _insetRight; }
    void setInsetBottom(float value);
    float getInsetBottom() const { return _insetBottom; }

    // Goes through the virtual setContentSize(), so both names take the same path and an override
    // sees either call.
    void setPreferredSize(const Size& size) { setContentSize(size); }
    const Size& getPreferredSize() const { return _preferredSize; }
    const Size& getOriginalSize() const { return _originalSize; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setRenderingType(RenderingType type);
    RenderingType getRenderingType() const { return _renderingType; }
    void setState(State state);
    State getState() const { return _brightState; }
    Sprite* getSprite() const { return _scale9Image; }
    void resetRender();

    virtual void setFlippedX(bool flipped);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flipped);
    virtual bool isFlippedY() const { return _flippedY; }
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    // Reports the x factor only: after setScale(2, 3) it answers as getScaleX() does and tells
    // nothing of the 3.
    float getScale() const override { return getScaleX(); }

    void setGlobalZOrder(float globalZOrder) override;
    void setAnchorPoint(const Vec2& anchor) override;
    void setContentSize(const Size& size) override;
    void setGLProgram(GLProgram* program) override;
    void setGLProgramState(GLProgramState* state) override;
    using Node::draw;
    // The using declaration above keeps Node's other draw() overloads callable on this class;
    // without it this override would hide them. The same holds for visit() below.
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    using Node::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;
    void updateDisplayedOpacity(std::uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

    // The built geometry, for inspection: vertex positions and texture
    // coordinates of the current slices (empty before the first build).
    const TrianglesCommand::Triangles& getSliceTriangles() const { return _sliceTriangles; }

protected:
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

private:
    void applyTextureBlendFunc(Texture2D* texture);
    void releaseSliceBuffers();
    void placeUnslicedImage();
    void applyInsets();
    void rebuildSliceGeometry();

    Rect _spriteRect;
    bool _spriteFrameRotated = false;
    Rect _capInsetsInternal;
    Sprite* _scale9Image = nullptr; // retained
    bool _scale9Enabled = true;
    // Suits images with straight alpha. Pixels already multiplied by their alpha would be
    // multiplied a second time under this function and come out too dark at soft edges.
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    Size _originalSize;
    Vec2 _offset;
    Size _preferredSize;
    float _insetLeft = 0.0f;
    float _insetTop = 0.0f;
    float _insetRight = 0.0f;
    float _insetBottom = 0.0f;
    bool _flippedX = false;
    bool _flippedY = false;
    bool _isPatch9 = false;
    State _brightState = State::NORMAL;
    Vec2 _nonSliceSpriteAnchor{0.5f, 0.5f};
    // A full grid has 4 x 4 = 16 corner points and 9 cells; two triangles a cell take 54 indices,
    // far inside the range of unsigned short. Both pointers are null until a build fills them.
    V3F_C4B_T2F* _sliceVertices = nullptr;
    unsigned short* _sliceIndices = nullptr;
    TrianglesCommand::Triangles _sliceTriangles;
    bool _sliceSpriteDirty = false;
    // With _scale9Enabled also true by default, a new sprite starts out set for slicing.
    RenderingType _renderingType = RenderingType::NINE_SLICE;
    bool _insideBounds = true;
    TrianglesCommand _trianglesCommand;
};

} // namespace ui
} // namespace ge
