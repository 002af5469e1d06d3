/*
 * Places a bone's sprite in armature space and hands its quad to the renderer. The skin data gives
 * a rest transform, which is multiplied under the bone's matrix and kept as the node's own
 * transform; updateTransform turns that into four corners, and draw submits them as they stand.
 * After a bone moves, updateArmatureTransform must therefore run before updateTransform, and both
 * before draw. World transforms go through the bone's armature when there is one.
 */
#include "engine/editor-support/studio/armature/Skin.h"

#include "engine/editor-support/studio/armature/Armature.h"
#include "engine/editor-support/studio/armature/Bone.h"
#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Director.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/scene/SpriteFrameCache.h"

#include <new>
#include <utility>

namespace ge::studio {

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

// Shared by the create functions: a skin whose init fails is deleted and null is returned, so
// callers get either an autoreleased, initialised skin or nothing.
template <class Init>
Skin* makeSkin(Init init)
{
    auto* skin = new (std::nothrow) Skin();
    if (skin && init(skin)) {
        skin->autorelease();
        return skin;
    }
    delete skin;
    return nullptr;
}

} // namespace

Skin* Skin::create()
{
    return makeSkin([](Skin* skin) { return skin->init(); });
}

Skin* Skin::create(const std::string& fileName)
{
    return makeSkin([&fileName](Skin* skin) { return skin->initWithFile(fileName); });
}

Skin* Skin::createWithSpriteFrameName(const std::string& frameName)
{
    return makeSkin([&frameName](Skin* skin) { return skin->initWithSpriteFrameName(frameName); });
}

bool Skin::initWithSpriteFrameName(const std::string& frameName)
{
    // Recorded before the lookup, so getDisplayName gives the requested name even when the frame
    // is not found.
    _displayName = frameName;
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameForUse(frameName);
    return frame && initWithSpriteFrame(frame);
}

bool Skin::initWithFile(const std::string& fileName)
{
    const bool done = Sprite::initWithFile(fileName);
    _displayName = fileName;
    return done;
}

void Skin::setSkinData(const BaseData& data)
{
    _skinData.copy(&data);
    setScaleX(data.scaleX);
    setScaleY(data.scaleY);
    setRotationSkewX(data.skewX * kRadiansToDegrees);
    // Skew y changes sign as well as unit: 0.5 radians becomes about -28.65 degrees, while the
    // same skew x becomes +28.65.
    setRotationSkewY(data.skewY * -kRadiansToDegrees);
    setPosition(data.x, data.y);
    // Must be read between the setters above and the call below: the setters make the node rebuild
    // its matrix from the new values, and updateArmatureTransform then replaces that matrix with
    // the combined one.
    _skinTransform = Node::getNodeToParentTransform();
    updateArmatureTransform();
}

// Does not move the skin: the new bone's matrix counts from the next updateArmatureTransform, and
// a null bone leaves the rest transform alone.
void Skin::setBone(Bone* bone)
{
    _bone = bone;
    if (bone && bone->getArmature())
        _armature = bone->getArmature();
}

void Skin::updateArmatureTransform()
{
    // Cached as the node's own until a property of the skin changes it.
    setNodeToParentTransform(_bone ? TransformConcat(_bone->getNodeToArmatureTransform(), _skinTransform)
                                   : _skinTransform);
}

void Skin::updateTransform()
{
    if (!_visible) {
        // A hidden skin collapses to a single point, so its quad covers no pixels.
        _quad.bl.vertices = _quad.br.vertices = _quad.tl.vertices = _quad.tr.vertices = Vec3(0, 0, 0);
    } else {
        const float* m = getNodeToParentTransform().m;
        float x1 = _offsetPosition.x;
        float y1 = _offsetPosition.y;
        float x2 = x1 + _rect.size.width;
        float y2 = y1 + _rect.size.height;
        // Flipping swaps the edges, not the texture coordinates: with edges at 0 and 10, a flipped
        // skin puts its left corners at 10 and its right ones at 0.
        if (_flippedX)
            std::swap(x1, x2);
        if (_flippedY)
            std::swap(y1, y2);
        const auto corner = [m, this](float x, float y) {
            return Vec3(x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13], _positionZ);
        };
        _quad.bl.vertices = corner(x1, y1);
        _quad.br.vertices = corner(x2, y1);
        _quad.tl.vertices = corner(x1, y2);
        _quad.tr.vertices = corner(x2, y2);
    }
    // Only while the atlas has room for one more quad.
    if (_textureAtlas && _textureAtlas->getTotalQuads() < _textureAtlas->getCapacity())
        _textureAtlas->updateQuad(_quad, _textureAtlas->getTotalQuads());
}

void Skin::draw(Renderer* renderer, const Mat4& /*transform*/, std::uint32_t flags)
{
    if (!_texture)
        return;
    // The quad is in armature space: drawn under the armature's model-view.
    const Mat4& modelView = _director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    // A plain 2D quad joins the renderer's shared quad store, so the skins of
    // many armatures draw in a few calls.
    if (!(flags & RenderCommand::kRenderAs3DFlag) && TrianglesCommand::batchesWith(_glProgramState)) {
        renderer->addQuad({_texture->getName(), _texture->getAlphaTextureName(), _glProgramState,
                           _glProgramState ? _glProgramState->getGLProgram() : nullptr, _blendFunc},
                          _globalZOrder, _quad, modelView);
        return;
    }
    // A skin flagged as 3D, or with a program state that cannot batch, is drawn by its own
    // command.
    _quadCommand.init(_globalZOrder, _texture, _glProgramState, _blendFunc, &_quad, 1, modelView, flags);
    renderer->addCommand(&_quadCommand, this);
}

Mat4 Skin::getNodeToWorldTransform() const
{
    Armature* armature = _bone ? _bone->getArmature() : nullptr;
    if (!armature)
        return Sprite::getNodeToWorldTransform();
    return TransformConcat(armature->getNodeToWorldTransform(), getNodeToParentTransform());
}

Mat4 Skin::getNodeToWorldTransformAR() const
{
    // Only the translation changes: the anchor is carried through the matrix and stored as its
    // origin. With a pure shift of (100, 20) and an anchor at (5, 5), the origin becomes (105,
    // 25).
    Mat4 transform = getNodeToParentTransform();
    const Vec2 anchor = PointApplyTransform(_anchorPointInPoints, transform);
    transform.m[12] = anchor.x;
    transform.m[13] = anchor.y;
    Armature* armature = _bone ? _bone->getArmature() : nullptr;
    return armature ? TransformConcat(armature->getNodeToWorldTransform(), transform) : transform;
}

} // namespace ge::studio
