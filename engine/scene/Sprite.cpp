/*
 * Shows a textured rectangle or triangle mesh, drawn either alone or through a batch node that
 * shares one texture atlas. Setting a rectangle or a frame leads to setTextureRect, which works
 * out texture coordinates and offset and passes the quad to the polygon info. A sprite drawn alone
 * keeps its corners in its own space, and draw hands them to the renderer with the transform. A
 * batched sprite is marked dirty instead, and updateTransform later writes its corners, moved into
 * batch space, to the atlas. The transform setters and the child methods keep those marks and the
 * batch up to date.
 */
#include "engine/scene/Sprite.h"

#include <cstdio>
#include <new>

#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/platform/Image.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

namespace ge {

const char* const Sprite::WHITE_TEXTURE_KEY = "/ge_2x2_white_image";

namespace {

// Pixels per point. Sprite rectangles are in points and are multiplied by this before they are
// compared with a texture's pixel size.
float contentScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

// Finds the white texture in the cache or makes it on first use. The result is null without a
// cache or when the image cannot be made.
Texture2D* whiteTexture()
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    if (!cache)
        return nullptr;
    if (Texture2D* texture = cache->getTextureForKey(Sprite::WHITE_TEXTURE_KEY))
        return texture;
    // 2 x 2 pixels of 4 bytes make 16 bytes, all 255: opaque white.
    unsigned char pixels[16];
    for (unsigned char& byte : pixels)
        byte = 255;
    auto* image = new (std::nothrow) Image();
    if (!image)
        return nullptr;
    Texture2D* texture = nullptr;
    if (image->initWithRawData(pixels, sizeof pixels, 2, 2, 8, false))
        texture = cache->addImage(image, Sprite::WHITE_TEXTURE_KEY);
    image->release();
    return texture;
}

} // namespace

// --- creation

template <class Init>
Sprite* Sprite::createWith(Init init)
{
    auto* sprite = new (std::nothrow) Sprite();
    if (!sprite)
        return nullptr;
    // A sprite whose init fails is deleted directly. That is possible only because autorelease
    // comes later: once in the pool, it would be released a second time.
    if (!init(sprite)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::create()
{
    return createWith([](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& filename)
{
    return createWith([&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect)
{
    return createWith([&](Sprite* s) { return s->initWithFile(filename, rect); });
}

Sprite* Sprite::create(const PolygonInfo& info)
{
    return createWith([&](Sprite* s) { return s->initWithPolygon(info); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    return createWith([&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    return createWith([&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame)
{
    if (!spriteFrame)
        return nullptr;
    return createWith([&](Sprite* s) { return s->initWithSpriteFrame(spriteFrame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName)
{
    return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameForUse(spriteFrameName));
}

Sprite::Sprite()
{
    _drawReadsMatrixStack = false;
}

Sprite::~Sprite()
{
    if (_spriteFrame)
        _spriteFrame->release();
    if (_texture)
        _texture->release();
}

// --- initialisers

bool Sprite::init()
{
    // With no texture given, setTexture uses the white one, and the zero rectangle leaves the
    // sprite without any area until a size is set.
    initWithTexture(nullptr, Rect::ZERO);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture)
{
    const Rect rect = texture ? Rect(Vec2::ZERO, texture->getContentSize()) : Rect::ZERO;
    return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect)
{
    return initWithTexture(texture, rect, false);
}

// The other initialisers all end up here, so this is where a sprite gets its starting state.
bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    const bool result = Node::init();
    if (result) {
        // Cleared before the texture and rectangle are set: with a batch node, setTexture would
        // not store the texture and setTextureRect would not fill in the positions.
        _batchNode = nullptr;
        _recursiveDirty = false;
        setDirty(false);
        _opacityModifyRGB = true;
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        _flippedX = _flippedY = false;
        setAnchorPoint(Vec2(0.5f, 0.5f));
        _offsetPosition = Vec2::ZERO;
        _quad = V3F_C4B_T2F_Quad{};
        for (V3F_C4B_T2F* v : {&_quad.tl, &_quad.bl, &_quad.tr, &_quad.br})
            v->colors = Color4B(255, 255, 255, 255);
        setTexture(texture);
        setTextureRect(rect, rotated, rect.size);
        setBatchNode(nullptr);
    }
    // Has to follow setBatchNode, which has just cleared both flags.
    _recursiveDirty = true;
    setDirty(true);
    return result;
}

bool Sprite::initWithFile(const std::string& filename)
{
    if (filename.empty())
        return false;
    _fileName = filename;
    // 0 says that the name is an image file; initWithSpriteFrameName stores 1 for the name of a
    // sprite frame.
    _fileType = 0;
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename);
    if (!texture)
        return false;
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect)
{
    if (filename.empty())
        return false;
    _fileName = filename;
    _fileType = 0;
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename);
    if (!texture)
        return false;
    return initWithTexture(texture, rect);
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName)
{
    if (spriteFrameName.empty())
        return false;
    _fileName = spriteFrameName;
    _fileType = 1;
    return initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameForUse(spriteFrameName));
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame)
{
    if (!spriteFrame)
        return false;
    // This first setup takes only the texture and rectangle. setSpriteFrame then adds offset,
    // rotation and untrimmed size: a frame trimmed from 50 x 50 to 40 x 30 is first 40 x 30 in
    // size, then 50 x 50.
    const bool result = initWithTexture(spriteFrame->getTexture(), spriteFrame->getRect());
    setSpriteFrame(spriteFrame);
    return result;
}

bool Sprite::initWithPolygon(const PolygonInfo& info)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(info.filename);
    if (!texture || !initWithTexture(texture))
        return false;
    // The mesh goes in after initWithTexture, which has put a plain quad in the same place.
    _polyInfo = info;
    polygonChanged();
    const float f = contentScale();
    // The info's rectangle is in pixels and the content size in points: 200 pixels at a scale of 2
    // become 100 points.
    setContentSize(Size(info.rect.size.width / f, info.rect.size.height / f));
    return true;
}

std::string Sprite::getDescription() const
{
    // A batched sprite is drawn from the atlas's texture, which may differ from its own, because
    // setTexture leaves that one alone while batched.
    const Texture2D* texture = _batchNode && _textureAtlas ? _textureAtlas->getTexture() : _texture;
    char text[96];
    std::snprintf(text, sizeof text, "<Sprite | Tag = %d, TextureID = %d>", _tag,
                  texture ? static_cast<int>(texture->getName()) : 0);
    return text;
}

// --- texture, rectangle, frame

void Sprite::setTexture(const std::string& filename)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename);
    setTexture(texture);
    // The offset of an earlier trimmed frame does not belong to the new picture. It must be
    // cleared before setTextureRect, which reads it. If the file cannot be loaded, the sprite ends
    // up with the white texture and an empty rectangle.
    _unflippedOffsetPositionFromCorner = Vec2::ZERO;
    setTextureRect(texture ? Rect(Vec2::ZERO, texture->getContentSize()) : Rect::ZERO);
}

void Sprite::setTexture(Texture2D* texture)
{
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP", texture));
    if (!texture)
        texture = whiteTexture();
    // While batched, the atlas supplies the texture, so the sprite's own stays as it is. Setting
    // the same texture again does not touch the blend function.
    if (!_batchNode && _texture != texture) {
        assignRetained(_texture, texture);
        updateBlendFunc();
    }
}

void Sprite::setTextureRect(const Rect& rect)
{
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    _rectRotated = rotated;
    // The content size is that of the untrimmed picture, while the rectangle is the part really
    // drawn. Anchor and layout therefore stay steady when frames are trimmed differently.
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);

    Vec2 relativeOffset = _unflippedOffsetPositionFromCorner;
    if (_flippedX)
        relativeOffset.x = -relativeOffset.x;
    if (_flippedY)
        relativeOffset.y = -relativeOffset.y;
    // The stored offset runs from the centre of the full picture to the centre of the trimmed one;
    // adding half the spare room gives the lower left corner. For a size of 100 x 80, a rectangle
    // of 60 x 40 and an offset of (5, -10), the corner is (5 + 20, -10 + 20) = (25, 10). Flipped
    // in x it is (-5 + 20, 10) = (15, 10).
    _offsetPosition.x = relativeOffset.x + (_contentSize.width - _rect.size.width) / 2;
    _offsetPosition.y = relativeOffset.y + (_contentSize.height - _rect.size.height) / 2;

    // Batched corners need the transform into batch space, so they wait for updateTransform;
    // otherwise local positions are enough and are set now.
    if (_batchNode)
        setDirty(true);
    else
        setQuadPositions();
    // This replaces any mesh set before with the plain quad, so a caller with a polygon of its own
    // must set it after this method.
    _polyInfo.setQuad(&_quad);
    polygonChanged();
}

void Sprite::setQuadPositions()
{
    const float x1 = _offsetPosition.x;
    const float y1 = _offsetPosition.y;
    const float x2 = x1 + _rect.size.width;
    const float y2 = y1 + _rect.size.height;
    _quad.bl.vertices = Vec3(x1, y1, 0.0f);
    _quad.br.vertices = Vec3(x2, y1, 0.0f);
    _quad.tl.vertices = Vec3(x1, y2, 0.0f);
    _quad.tr.vertices = Vec3(x2, y2, 0.0f);
}

void Sprite::setTextureCoords(const Rect& rectInPoints)
{
    // The coordinates are fractions of the texture that is really drawn, which is the atlas's when
    // batched.
    Texture2D* texture = _batchNode && _textureAtlas ? _textureAtlas->getTexture() : _texture;
    if (!texture)
        return;
    const float f = contentScale();
    // Points become pixels here and then fractions of the texture. At a scale of 2, x = 50 and
    // width 100 in a texture 400 pixels wide give left = 100 / 400 = 0.25 and right = 300 / 400 =
    // 0.75.
    const Rect rect(rectInPoints.origin.x * f, rectInPoints.origin.y * f, rectInPoints.size.width * f,
                    rectInPoints.size.height * f);
    const float atlasWidth = static_cast<float>(texture->getPixelsWide());
    const float atlasHeight = static_cast<float>(texture->getPixelsHigh());

    float left, right, top, bottom;
    if (_rectRotated) {
        // A rotated frame lies in the texture turned a quarter clockwise, so its height runs
        // across and its width runs down: a 60 x 20 frame covers 20 across and 60 down. Flipping
        // in x therefore swaps top and bottom, and flipping in y swaps left and right.
        left = rect.origin.x / atlasWidth;
        right = (rect.origin.x + rect.size.height) / atlasWidth;
        top = rect.origin.y / atlasHeight;
        bottom = (rect.origin.y + rect.size.width) / atlasHeight;
        if (_flippedX)
            std::swap(top, bottom);
        if (_flippedY)
            std::swap(left, right);
        _quad.bl.texCoords = Vec2(left, top);
        _quad.br.texCoords = Vec2(left, bottom);
        _quad.tl.texCoords = Vec2(right, top);
        _quad.tr.texCoords = Vec2(right, bottom);
    } else {
        left = rect.origin.x / atlasWidth;
        right = (rect.origin.x + rect.size.width) / atlasWidth;
        top = rect.origin.y / atlasHeight;
        bottom = (rect.origin.y + rect.size.height) / atlasHeight;
        if (_flippedX)
            std::swap(left, right);
        if (_flippedY)
            std::swap(top, bottom);
        // Top is the smaller value, as the rectangle is measured downwards in the texture, while
        // the sprite's own y goes up.
        _quad.bl.texCoords = Vec2(left, bottom);
        _quad.br.texCoords = Vec2(right, bottom);
        _quad.tl.texCoords = Vec2(left, top);
        _quad.tr.texCoords = Vec2(right, top);
    }
}

void Sprite::setSpriteFrame(const std::string& spriteFrameName)
{
    if (spriteFrameName.empty())
        return;
    setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameForUse(spriteFrameName));
}

void Sprite::setSpriteFrame(SpriteFrame* spriteFrame)
{
    // An unknown frame name arrives here as null: the sprite keeps what it shows.
    if (!spriteFrame)
        return;
    if (spriteFrame != _spriteFrame)
        assignRetained(_spriteFrame, spriteFrame);
    // Stored before setTextureRect, which works out the quad's position from it.
    _unflippedOffsetPositionFromCorner = spriteFrame->getOffset();
    Texture2D* texture = spriteFrame->getTexture();
    // Skipped for an unchanged texture, because setTexture also picks the program state anew.
    // Stepping through frames of one texture thus keeps a program state set on the sprite.
    if (texture != _texture)
        setTexture(texture);
    _rectRotated = spriteFrame->isRotated();
    setTextureRect(spriteFrame->getRect(), _rectRotated, spriteFrame->getOriginalSize());
    // Comes after setTextureRect, which has just put the plain quad into the polygon info.
    if (spriteFrame->hasPolygonInfo()) {
        _polyInfo = spriteFrame->getPolygonInfo();
        polygonChanged();
    }
    if (spriteFrame->hasAnchorPoint())
        setAnchorPoint(spriteFrame->getAnchorPoint());
}

void Sprite::setDisplayFrameWithAnimationName(const std::string& animationName, std::ptrdiff_t frameIndex)
{
    if (animationName.empty())
        return;
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (!animation) {
        log("Sprite: no animation named '%s'", animationName.c_str());
        return;
    }
    const Vector<AnimationFrame*>& frames = animation->getFrames();
    // Valid indices run from 0 to the size minus 1, so three frames take 0, 1 and 2. Any other
    // index is logged and the sprite keeps its picture.
    if (frameIndex < 0 || static_cast<std::size_t>(frameIndex) >= frames.size()) {
        log("Sprite: animation '%s' has no frame %td", animationName.c_str(), frameIndex);
        return;
    }
    setSpriteFrame(frames.at(static_cast<std::size_t>(frameIndex))->getSpriteFrame());
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const
{
    if (!frame)
        return false;
    // Frames are compared by content, not by address: another frame object with the same
    // rectangle, texture name and offset counts as displayed. A missing texture counts as name 0.
    const Texture2D* frameTexture = frame->getTexture();
    const std::uint32_t frameName = frameTexture ? frameTexture->getName() : 0;
    const std::uint32_t ownName = _texture ? _texture->getName() : 0;
    return frame->getRect().equals(_rect) && frameName == ownName &&
           frame->getOffset().equals(_unflippedOffsetPositionFromCorner);
}

SpriteFrame* Sprite::getSpriteFrame() const
{
    if (_spriteFrame)
        return _spriteFrame;
    // With no frame set, one is made on each call from what the sprite shows now. Points are
    // turned back into pixels: a width of 50 at a scale of 2 becomes 100.
    const float f = contentScale();
    const Rect rectInPixels(_rect.origin.x * f, _rect.origin.y * f, _rect.size.width * f, _rect.size.height * f);
    return SpriteFrame::createWithTexture(_texture, rectInPixels, _rectRotated, _unflippedOffsetPositionFromCorner * f,
                                          Size(_contentSize.width * f, _contentSize.height * f));
}

void Sprite::setPolygonInfo(const PolygonInfo& info)
{
    _polyInfo = info;
    polygonChanged();
}

// --- appearance

void Sprite::flipGeometry(bool x)
{
    // Mirrors the mesh inside the content box: at a width of 100, an edge at x = 25 moves to 75
    // and one at 85 to 15. The texture coordinates stay with their vertices, so the picture turns
    // too. When setTextureRect rebuilds the quad, it gets the same view by mirroring the offset
    // and swapping the coordinates.
    V3F_C4B_T2F* verts = _polyInfo.triangles.verts;
    for (int i = 0; i < _polyInfo.triangles.vertCount; ++i) {
        if (x)
            verts[i].vertices.x = _contentSize.width - verts[i].vertices.x;
        else
            verts[i].vertices.y = _contentSize.height - verts[i].vertices.y;
    }
    if (_textureAtlas)
        setDirty(true);
}

void Sprite::setFlippedX(bool flippedX)
{
    // The early return matters: flipping the vertices a second time would undo the first flip.
    if (_flippedX == flippedX)
        return;
    _flippedX = flippedX;
    flipGeometry(true);
}

void Sprite::setFlippedY(bool flippedY)
{
    if (_flippedY == flippedY)
        return;
    _flippedY = flippedY;
    flipGeometry(false);
}

void Sprite::updateBlendFunc()
{
    // The blend function and the colour rule must change together. Premultiplied texels already
    // contain their alpha, so the tint has to be scaled by the opacity as well; for other textures
    // the blend does that.
    if (!_texture || !_texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    } else {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    }
}

void Sprite::setOpacityModifyRGB(bool modify)
{
    if (_opacityModifyRGB != modify) {
        _opacityModifyRGB = modify;
        updateColor();
    }
}

void Sprite::updateColor()
{
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_opacityModifyRGB) {
        // Red 200 at opacity 128 becomes 200 * 128 / 255 = 100.4, cut to 100; the alpha itself
        // stays 128.
        const float alpha = _displayedOpacity / 255.0f;
        color.r = static_cast<std::uint8_t>(color.r * alpha);
        color.g = static_cast<std::uint8_t>(color.g * alpha);
        color.b = static_cast<std::uint8_t>(color.b * alpha);
    }
    V3F_C4B_T2F* verts = _polyInfo.triangles.verts;
    for (int i = 0; i < _polyInfo.triangles.vertCount; ++i)
        verts[i].colors = color;
    if (_batchNode) {
        // With a slot in the atlas the new colours are written at once; without one, the dirty
        // mark leaves them to updateTransform.
        if (_atlasIndex != INDEX_NOT_INITIALIZED)
            _textureAtlas->updateQuad(_quad, _atlasIndex);
        else
            setDirty(true);
    }
}

// --- batching

void Sprite::setBatchNode(SpriteBatchNode* batchNode)
{
    _batchNode = batchNode;
    if (batchNode) {
        _transformToBatch = Mat4::IDENTITY;
        _textureAtlas = batchNode->getTextureAtlas();
        return;
    }
    // Leaving a batch gives up the slot and the atlas. The corners may still be in batch space
    // from updateTransform, so they are set back to local positions at the end.
    _atlasIndex = INDEX_NOT_INITIALIZED;
    _textureAtlas = nullptr;
    _recursiveDirty = false;
    setDirty(false);
    setQuadPositions();
}

void Sprite::setDirtyRecursively(bool value)
{
    // The value applies to this sprite alone. Sprites below it are marked dirty in any case, since
    // their place in the batch is built on its matrix.
    _recursiveDirty = value;
    setDirty(value);
    for (Node* child : _children)
        if (auto* sprite = dynamic_cast<Sprite*>(child))
            sprite->setDirtyRecursively(true);
}

void Sprite::setReorderChildDirtyRecursively()
{
    // A flag already set ends the climb, as the ancestors are taken to be flagged too. Otherwise
    // it goes up sprite by sprite and stops at the batch node.
    if (_reorderChildDirty)
        return;
    _reorderChildDirty = true;
    if (_parent && _parent != _batchNode)
        if (auto* sprite = dynamic_cast<Sprite*>(_parent))
            sprite->setReorderChildDirtyRecursively();
}

void Sprite::updateTransform()
{
    if (_dirty) {
        // A script may call this on a sprite whose parent is no sprite.
        auto* parentSprite = _parent != _batchNode ? dynamic_cast<Sprite*>(_parent) : nullptr;
        if (!_visible || (parentSprite && parentSprite->_shouldBeHidden)) {
            // A hidden sprite keeps its slot in the atlas, so its four corners are drawn together
            // into one point that covers nothing. The flag passes the hiding on to its child
            // sprites.
            _quad.br.vertices = _quad.tl.vertices = _quad.tr.vertices = _quad.bl.vertices = Vec3(0, 0, 0);
            _shouldBeHidden = true;
        } else {
            _shouldBeHidden = false;
            // The parent's matrix must be up to date here, so parents have to be updated before
            // their children.
            if (parentSprite)
                _transformToBatch = parentSprite->_transformToBatch * getNodeToParentTransform();
            else
                _transformToBatch = getNodeToParentTransform();
            const float* m = _transformToBatch.m;
            const float x1 = _offsetPosition.x;
            const float y1 = _offsetPosition.y;
            const float x2 = x1 + _rect.size.width;
            const float y2 = y1 + _rect.size.height;
            auto corner = [&](float px, float py) {
                // The usual 2D product with a matrix stored by columns: scaled by 2 and moved by
                // (10, 20), the corner (5, 5) lands on (20, 30). Depth is the sprite's own z, not
                // a transformed one.
                return Vec3(px * m[0] + py * m[4] + m[12], px * m[1] + py * m[5] + m[13], _positionZ);
            };
            _quad.bl.vertices = corner(x1, y1);
            _quad.br.vertices = corner(x2, y1);
            _quad.tr.vertices = corner(x2, y2);
            _quad.tl.vertices = corner(x1, y2);
            // Done again here because a flip or a new atlas changes the coordinates without
            // setTextureRect being called.
            setTextureCoords(_rect);
        }
        if (_textureAtlas)
            _textureAtlas->updateQuad(_quad, _atlasIndex);
        _recursiveDirty = false;
        setDirty(false);
    }
    // Comes last, so that children reached from here find this sprite's new matrix and hidden
    // flag.
    Node::updateTransform();
}

// --- transform setters

void Sprite::markSubtreeDirty()
{
    _recursiveDirty = true;
    setDirty(true);
    if (!_children.empty())
        setDirtyRecursively(true);
}

void Sprite::setScaleX(float scaleX)
{
    // The setters in this group share one order: Node stores the value first, then the sprite is
    // marked. A batched quad holds corners already transformed, so without the mark the atlas
    // would go on showing the old place.
    Node::setScaleX(scaleX);
    markTransformDirty();
}

void Sprite::setScaleY(float scaleY)
{
    Node::setScaleY(scaleY);
    markTransformDirty();
}

void Sprite::setScale(float scale)
{
    Node::setScale(scale);
    markTransformDirty();
}

void Sprite::setScale(float scaleX, float scaleY)
{
    Node::setScale(scaleX, scaleY);
    markTransformDirty();
}

void Sprite::setPosition(const Vec2& position)
{
    Node::setPosition(position);
    markTransformDirty();
}

void Sprite::setPosition(float x, float y)
{
    Node::setPosition(x, y);
    markTransformDirty();
}

void Sprite::setPositionZ(float positionZ)
{
    Node::setPositionZ(positionZ);
    markTransformDirty();
}

void Sprite::setSkewX(float skewX)
{
    Node::setSkewX(skewX);
    markTransformDirty();
}

void Sprite::setSkewY(float skewY)
{
    Node::setSkewY(skewY);
    markTransformDirty();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint)
{
    Node::setAnchorPoint(anchorPoint);
    markTransformDirty();
}

void Sprite::setVisible(bool visible)
{
    // Visibility counts as a transform change, because updateTransform hides a batched sprite by
    // collapsing its corners.
    Node::setVisible(visible);
    markTransformDirty();
}

void Sprite::setRotation(float rotation)
{
    Node::setRotation(rotation);
    markTransformDirty();
}

void Sprite::setRotationSkewX(float rotationX)
{
    Node::setRotationSkewX(rotationX);
    markTransformDirty();
}

void Sprite::setRotationSkewY(float rotationY)
{
    Node::setRotationSkewY(rotationY);
    markTransformDirty();
}

// --- children

bool Sprite::acceptChild(Node* child)
{
    if (!child)
        return false;
    if (!_batchNode)
        return true;
    auto* sprite = dynamic_cast<Sprite*>(child);
    // The parent is tested before the child enters the batch, so a refused child has changed
    // nothing; addChild then leaves it out of the tree too.
    if (!sprite || child->getParent()) {
        log("Sprite: a batched sprite takes only sprites without a parent as children");
        return false;
    }
    // The child joins the batch before Node links it to this parent. The reorder flag then asks
    // for a new sort of the sprites up to the batch node.
    _batchNode->appendChild(sprite);
    if (!_reorderChildDirty)
        setReorderChildDirtyRecursively();
    return true;
}

void Sprite::addChild(Node* child, int localZOrder, int tag)
{
    if (acceptChild(child))
        Node::addChild(child, localZOrder, tag);
}

void Sprite::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (acceptChild(child))
        Node::addChild(child, localZOrder, name);
}

void Sprite::reorderChild(Node* child, int localZOrder)
{
    // The flag is still clear only for the first change since the last sort, so the batch is told
    // once, however many children move.
    if (_batchNode && !_reorderChildDirty) {
        setReorderChildDirtyRecursively();
        _batchNode->reorderBatch(true);
    }
    Node::reorderChild(child, localZOrder);
}

void Sprite::doRemoveChild(Node* child, bool cleanup)
{
    // The child leaves the atlas before Node lets go of it, as that may destroy it.
    if (_batchNode)
        if (auto* sprite = dynamic_cast<Sprite*>(child))
            _batchNode->removeSpriteFromAtlas(sprite);
    Node::doRemoveChild(child, cleanup);
}

void Sprite::doRemoveAllChildren(bool cleanup)
{
    if (_batchNode) {
        for (Node* child : _children)
            if (auto* sprite = dynamic_cast<Sprite*>(child))
                _batchNode->removeSpriteFromAtlas(sprite);
    }
    Node::doRemoveAllChildren(cleanup);
}

void Sprite::sortAllChildren()
{
    if (!_reorderChildDirty)
        return;
    Node::sortAllChildren();
    // The batch draws the whole subtree as one run of quads, so the order below each child has to
    // be settled now as well.
    if (_batchNode)
        for (Node* child : _children)
            child->sortAllChildren();
    _reorderChildDirty = false;
}

// --- drawing

void Sprite::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    if (!_texture)
        return;
    // The last answer holds only for an unmoved sprite seen again by the default camera, itself unmoved.
    const Camera* visiting = Camera::getVisitingCamera();
    if ((flags & TransformDirtyFlag) || visiting != Camera::getDefaultCamera() ||
        (visiting && visiting->isViewProjectionUpdated()))
        _insideBounds = renderer->isContentVisible(transform, _contentSize);
    if (!_insideBounds)
        return;
    // A plain quad in 2D goes straight into the renderer's quad store, its
    // material read from the shared texture and program: the sprite's own
    // command, a cache line further, stays untouched. A program state with
    // uniforms of its own is drawn a command each.
    if (_drawsQuad && !(flags & RenderCommand::kRenderAs3DFlag) && TrianglesCommand::batchesWith(_glProgramState)) {
        // The texture names, program, blend function and corners are all passed in the call, so no
        // command of this sprite is needed.
        renderer->addQuad({_texture->getName(), _texture->getAlphaTextureName(), _glProgramState,
                           _glProgramState ? _glProgramState->getGLProgram() : nullptr, _blendFunc},
                          _globalZOrder, _quad, transform);
        return;
    }
    // The renderer is given the address of this member, so the sprite and its command must last
    // until the queue is drawn. With a GL view, Scene::render draws the queue at the end of each
    // camera's pass, before the next pass fills the command again.
    _trianglesCommand.init(_globalZOrder, _texture, _glProgramState, _blendFunc, _polyInfo.triangles, transform, flags);
    renderer->addCommand(&_trianglesCommand, this);
}

} // namespace ge
