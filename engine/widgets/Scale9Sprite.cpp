#include "engine/widgets/Scale9Sprite.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

namespace ge {
namespace ui {

namespace {

bool isZero(const Rect& r)
{
    return r.equals(Rect::ZERO);
}

template <class Init>
Scale9Sprite* make(Init init)
{
    return createNode<Scale9Sprite>(init);
}

} // namespace

// ---------------------------------------------------------------- creation

Scale9Sprite* Scale9Sprite::create()
{
    return make([](Scale9Sprite* s) { return s->init(); });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect, const Rect& capInsets)
{
    return make([&](Scale9Sprite* s) { return s->initWithFile(file, rect, capInsets); });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect)
{
    return make([&](Scale9Sprite* s) { return s->initWithFile(file, rect); });
}

Scale9Sprite* Scale9Sprite::create(const Rect& capInsets, const std::string& file)
{
    return make([&](Scale9Sprite* s) { return s->initWithFile(capInsets, file); });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file)
{
    return make([&](Scale9Sprite* s) { return s->initWithFile(file); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    return make([&](Scale9Sprite* s) { return s->initWithSpriteFrame(frame, capInsets); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    return make([&](Scale9Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets)
{
    return make([&](Scale9Sprite* s) { return s->initWithSpriteFrameName(name, capInsets); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name)
{
    Scale9Sprite* sprite = make([&](Scale9Sprite* s) { return s->initWithSpriteFrameName(name); });
    if (!sprite)
        log("Could not allocate Scale9Sprite()");
    return sprite;
}

Scale9Sprite* Scale9Sprite::resizableSpriteWithCapInsets(const Rect& capInsets) const
{
    // A sprite of its own: each node keeps its slice geometry, colour and
    // program on the image sprite.
    Sprite* image = _scale9Image ? Sprite::createWithSpriteFrame(_scale9Image->getSpriteFrame()) : nullptr;
    return make([&](Scale9Sprite* s) {
        return s->init(image, _spriteRect, _spriteFrameRotated, Vec2::ZERO, _originalSize, capInsets);
    });
}

Scale9Sprite::Scale9Sprite()
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scale9Sprite::~Scale9Sprite()
{
    releaseSliceBuffers();
    if (_scale9Image)
        _scale9Image->release();
}

bool Scale9Sprite::init()
{
    return init(nullptr, Rect::ZERO, Rect::ZERO);
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets)
{
    // A missing image fails here: the null sprite below would give an empty,
    // "successful" sprite.
    Sprite* sprite = file.empty() ? nullptr : Sprite::create(file);
    if (!sprite) {
        logOnce("Scale9Sprite::initWithFile: cannot load the image \"%s\"", file.c_str());
        return false;
    }
    return init(sprite, rect, capInsets);
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect)
{
    return initWithFile(file, rect, Rect::ZERO);
}

bool Scale9Sprite::initWithFile(const Rect& capInsets, const std::string& file)
{
    return initWithFile(file, Rect::ZERO, capInsets);
}

bool Scale9Sprite::initWithFile(const std::string& file)
{
    return initWithFile(file, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    if (!frame || !frame->getTexture())
        return false;
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    if (!sprite)
        return false;
    return init(sprite, frame->getRect(), frame->isRotated(), frame->getOffset(), frame->getOriginalSize(), capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame)
{
    return initWithSpriteFrame(frame, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name, const Rect& capInsets)
{
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    SpriteFrame* frame = cache ? cache->getSpriteFrameForUse(name) : nullptr;
    if (!frame)
        return false;
    return initWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name)
{
    return initWithSpriteFrameName(name, Rect::ZERO);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, const Rect& capInsets)
{
    return init(sprite, rect, false, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    return init(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                        const Rect& capInsets)
{
    if (!sprite)
        return true;
    Rect insets = capInsets;
    if (Texture2D* texture = sprite->getTexture(); texture && texture->isContain9PatchInfo()) {
        SpriteFrame* frame = sprite->getSpriteFrame();
        const Rect recorded = texture->getSpriteFrameCapInset(frame);
        if (!isZero(recorded)) {
            _isPatch9 = true;
            if (isZero(insets))
                insets = recorded;
        }
    }
    return updateWithSprite(sprite, rect, rotated, offset, originalSize, insets);
}

// ---------------------------------------------------------------- image

void Scale9Sprite::applyTextureBlendFunc(Texture2D* texture)
{
    if (texture && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    return updateWithSprite(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& originalSize, const Rect& capInsets)
{
    releaseSliceBuffers();
    if (sprite) {
        applyTextureBlendFunc(sprite->getTexture());
        SpriteFrame* frame = sprite->getSpriteFrame();
        if (!frame)
            return false;
        if (_scale9Image) {
            if (_scale9Image != sprite)
                _scale9Image->setSpriteFrame(frame);
        } else {
            _scale9Image = sprite;
            _scale9Image->retain();
        }
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
        if (_scale9Image) {
            _scale9Image->release();
            _scale9Image = nullptr;
        }
    }
    if (!_scale9Image)
        return false;

    Rect actualRect = rect;
    Size actualSize = originalSize;
    if (isZero(actualRect)) {
        const Size textureSize = _scale9Image->getTexture() ? _scale9Image->getTexture()->getContentSize() : Size();
        actualRect = Rect(0, 0, textureSize.width, textureSize.height);
    }
    if (actualSize.equals(Size::ZERO))
        actualSize = actualRect.size;

    _spriteRect = actualRect;
    _spriteFrameRotated = rotated;
    _originalSize = actualSize;
    _preferredSize = actualSize;
    _offset = offset;
    _capInsetsInternal = capInsets;

    if (_scale9Enabled) {
        _scale9Image->setAnchorPoint(Vec2::ZERO);
        _scale9Image->setPosition(Vec2::ZERO);
        _sliceSpriteDirty = true;
    }
    _scale9Image->setBlendFunc(_blendFunc);
    if (_glProgramState)
        _scale9Image->setGLProgramState(_glProgramState);
    else
        setState(_brightState);

    Size size = _originalSize;
    if (_isPatch9) {
        size.width -= 2;
        size.height -= 2;
    }
    setContentSize(size);
    return true;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    if (!frame)
        return;
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    updateWithSprite(sprite, frame->getRect(), frame->isRotated(), frame->getOffset(), frame->getOriginalSize(),
                     capInsets);
    _insetLeft = capInsets.origin.x;
    _insetTop = capInsets.origin.y;
    _insetRight = _originalSize.width - _insetLeft - capInsets.size.width;
    _insetBottom = _originalSize.height - _insetTop - capInsets.size.height;
}

void Scale9Sprite::resetRender()
{
    releaseSliceBuffers();
    if (_scale9Image) {
        _scale9Image->release();
        _scale9Image = nullptr;
    }
}

void Scale9Sprite::setState(State state)
{
    Texture2D* texture = _scale9Image ? _scale9Image->getTexture() : nullptr;
    GLProgramState* programState = nullptr;
    if (_scale9Image) {
        switch (state) {
        case State::NORMAL:
            programState = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP", texture);
            break;
        case State::GRAY:
            programState = GLProgramState::getOrCreateWithGLProgramName("ShaderUIGrayScale", texture);
            break;
        default: break;
        }
    }
    setGLProgramState(programState);
    _brightState = state;
}

void Scale9Sprite::setBlendFunc(const BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
    if (_scale9Image)
        _scale9Image->setBlendFunc(blendFunc);
}

// ---------------------------------------------------------------- insets and modes

void Scale9Sprite::setCapInsets(const Rect& capInsets)
{
    const Size contentSize = _contentSize;
    updateWithSprite(_scale9Image, _spriteRect, _spriteFrameRotated, _offset, _originalSize, capInsets);
    _insetLeft = capInsets.origin.x;
    _insetTop = capInsets.origin.y;
    _insetRight = _originalSize.width - _insetLeft - capInsets.size.width;
    _insetBottom = _originalSize.height - _insetTop - capInsets.size.height;
    setContentSize(contentSize);
}

void Scale9Sprite::applyInsets()
{
    setCapInsets(Rect(_insetLeft, _insetTop, _originalSize.width - _insetLeft - _insetRight,
                      _originalSize.height - _insetTop - _insetBottom));
}

void Scale9Sprite::setInsetLeft(float value)
{
    _insetLeft = value;
    applyInsets();
}

void Scale9Sprite::setInsetTop(float value)
{
    _insetTop = value;
    applyInsets();
}

void Scale9Sprite::setInsetRight(float value)
{
    _insetRight = value;
    applyInsets();
}

void Scale9Sprite::setInsetBottom(float value)
{
    _insetBottom = value;
    applyInsets();
}

void Scale9Sprite::setScale9Enabled(bool enabled)
{
    if (_scale9Enabled == enabled)
        return;
    _scale9Enabled = enabled;
    releaseSliceBuffers();
    markTransformChanged();
    if (_scale9Image) {
        if (enabled) {
            updateWithSprite(_scale9Image, _spriteRect, _spriteFrameRotated, Vec2::ZERO, _originalSize,
                             _capInsetsInternal);
        } else {
            // A plain rectangle again: the sprite's own quad.
            PolygonInfo quad;
            quad.setQuad(const_cast<V3F_C4B_T2F_Quad*>(&_scale9Image->getQuad()));
            _scale9Image->setPolygonInfo(quad);
        }
    }
    placeUnslicedImage();
}

void Scale9Sprite::setRenderingType(RenderingType type)
{
    if (_renderingType == type)
        return;
    _renderingType = type;
    _sliceSpriteDirty = true;
}

void Scale9Sprite::placeUnslicedImage()
{
    if (!_scale9Image || _scale9Enabled)
        return;
    _scale9Image->setAnchorPoint(_nonSliceSpriteAnchor);
    _scale9Image->setPosition(
        Vec2(_contentSize.width * _nonSliceSpriteAnchor.x, _contentSize.height * _nonSliceSpriteAnchor.y));
}

void Scale9Sprite::setAnchorPoint(const Vec2& anchor)
{
    Node::setAnchorPoint(anchor);
    if (!_scale9Enabled && _scale9Image) {
        _nonSliceSpriteAnchor = anchor;
        _scale9Image->setAnchorPoint(anchor);
        placeUnslicedImage();
    }
}

void Scale9Sprite::setContentSize(const Size& size)
{
    if (std::fabs(_contentSize.width - size.width) <= 1.1920929e-7f &&
        std::fabs(_contentSize.height - size.height) <= 1.1920929e-7f)
        return;
    Node::setContentSize(size);
    _preferredSize = size;
    _sliceSpriteDirty = true;
    placeUnslicedImage();
}

// ---------------------------------------------------------------- geometry

void Scale9Sprite::releaseSliceBuffers()
{
    delete[] _sliceVertices;
    delete[] _sliceIndices;
    _sliceVertices = nullptr;
    _sliceIndices = nullptr;
    _sliceTriangles = TrianglesCommand::Triangles();
}

void Scale9Sprite::rebuildSliceGeometry()
{
    if (!_scale9Enabled || !_scale9Image || !_scale9Image->getTexture())
        return;
    if (_renderingType == RenderingType::QUAD) {
        _insetTop = 0;
        applyInsets();
        _insetBottom = 0;
        applyInsets();
        _insetLeft = 0;
        applyInsets();
        _insetRight = 0;
        applyInsets();
    }
    const float csf = Director::getInstance()->getContentScaleFactor();
    const bool quad = _renderingType == RenderingType::QUAD;
    Rect capInsets(_capInsetsInternal.origin.x * csf, _capInsetsInternal.origin.y * csf,
                   _capInsetsInternal.size.width * csf, _capInsetsInternal.size.height * csf);
    const Rect textureRect(_spriteRect.origin.x * csf, _spriteRect.origin.y * csf, _spriteRect.size.width * csf,
                           _spriteRect.size.height * csf);
    Size originalSize(_originalSize.width * csf, _originalSize.height * csf);
    const Vec2 offset(_offset.x * csf, _offset.y * csf);

    // Trim margins: the blank borders that trimming removed, in pixels.
    const float L = offset.x + (originalSize.width - textureRect.size.width) / 2;
    const float B = offset.y + (originalSize.height - textureRect.size.height) / 2;
    const float R = (originalSize.width - textureRect.size.width) - L;
    const float T = (originalSize.height - textureRect.size.height) - B;
    if (_isPatch9) {
        originalSize.width -= 2;
        originalSize.height -= 2;
    }
    if (isZero(capInsets))
        capInsets =
            Rect(originalSize.width / 3, originalSize.height / 3, originalSize.width / 3, originalSize.height / 3);
    const float cx = capInsets.origin.x, cy = capInsets.origin.y;
    const float cw = capInsets.size.width, ch = capInsets.size.height;
    const float OW = originalSize.width, OH = originalSize.height;

    // Texture coordinates.
    Texture2D* texture = _scale9Image->getTexture();
    const float W = static_cast<float>(texture->getPixelsWide()), H = static_cast<float>(texture->getPixelsHigh());
    float a, b, c, d, e, f;
    if (!_spriteFrameRotated) {
        a = cx - L;
        b = OW - (cx + cw) - R;
        c = cy - T;
        d = OH - (cy + ch) - B;
        e = cw;
        f = ch;
    } else {
        a = OH - ch - cy - B;
        b = cy - T;
        c = cx - L;
        d = OW - cx - cw - R;
        e = ch;
        f = cw;
    }
    if (a < 0)
        e += a;
    if (b < 0)
        e += b;
    if (c < 0)
        f += c;
    if (d < 0)
        f += d;
    float tx = textureRect.origin.x, ty = textureRect.origin.y;
    float tw = textureRect.size.width, th = textureRect.size.height;
    if (_isPatch9) {
        tx += 1.3f;
        ty += 1.3f;
        tw -= 2;
        th -= 2;
    }
    const float cPos = std::max(c, 0.0f);
    Vec2 uv[4];
    uv[0].x = tx / W;
    uv[1].x = (tx + std::max(a, 0.0f)) / W;
    uv[2].x = (tx + std::max(a, 0.0f) + e) / W;
    uv[3].x = (tx + (_spriteFrameRotated ? th : tw)) / W;
    if (!_spriteFrameRotated) {
        uv[0].y = (ty + th) / H;
        uv[1].y = (ty + cPos + f) / H;
        uv[2].y = (ty + cPos) / H;
        uv[3].y = ty / H;
    } else {
        uv[0].y = ty / H;
        uv[1].y = (ty + cPos) / H;
        uv[2].y = (ty + cPos + f) / H;
        uv[3].y = (ty + tw) / H;
    }
    if (quad)
        uv[1] = uv[3];

    // Vertex positions, in points.
    const float l = L / csf, t = T / csf, r = R / csf, bm = B / csf;
    const Size P = _preferredSize;
    Vec2 pos[4];
    if (quad) {
        const float hs = P.width / (OW / csf), vs = P.height / (OH / csf);
        pos[0] = Vec2(l * hs, bm * vs);
        pos[1] = Vec2(P.width - r * hs, P.height - t * vs);
    } else {
        const float left = cx / csf, right = (OW - cx - cw) / csf, centreW = cw / csf;
        const float top = cy / csf, bottom = (OH - cy - ch) / csf, centreH = ch / csf;
        float sw = P.width - left - right, sh = P.height - top - bottom;
        const float hs = sw / centreW, vs = sh / centreH;
        float leftV = left - l, rightV = right - r, topV = top - t, bottomV = bottom - bm;
        float x0 = l, y0 = bm;
        if (leftV < 0) {
            x0 = l - leftV * (hs - 1);
            sw += leftV * hs;
            leftV = 0;
        }
        if (rightV < 0)
            sw += rightV * hs;
        if (topV < 0)
            sh += topV * vs;
        if (bottomV < 0) {
            y0 = bm - bottomV * (vs - 1);
            sh += bottomV * vs;
            bottomV = 0;
        }
        const float rightP = std::max(rightV, 0.0f), topP = std::max(topV, 0.0f);
        float x1, x2, x3, y1, y2, y3;
        if (sw < 0) {
            const float k = P.width / (rightP + leftV);
            x1 = x0 + leftV * k;
            x2 = x1;
            x3 = x1 + rightP * k;
        } else {
            x1 = x0 + leftV;
            x2 = x1 + sw;
            x3 = x2 + rightP;
        }
        if (sh < 0) {
            const float k = P.height / (topP + bottomV);
            y1 = y0 + bottomV * k;
            y2 = y1;
            y3 = y1 + topP * k;
        } else {
            y1 = y0 + bottomV;
            y2 = y1 + sh;
            y3 = y2 + topP;
        }
        pos[0] = Vec2(x0, y0);
        pos[1] = Vec2(x1, y1);
        pos[2] = Vec2(x2, y2);
        pos[3] = Vec2(x3, y3);
    }

    // Triangles.
    const int n = quad ? 2 : 4;
    releaseSliceBuffers();
    _sliceVertices = new (std::nothrow) V3F_C4B_T2F[n * n]();
    _sliceIndices = new (std::nothrow) unsigned short[(n - 1) * (n - 1) * 6];
    if (!_sliceVertices || !_sliceIndices) {
        releaseSliceBuffers(); // nothing to draw rather than a partial build
        return;
    }
    Color4B color(_scale9Image->getDisplayedColor(), _scale9Image->getDisplayedOpacity());
    if (_scale9Image->isOpacityModifyRGB()) {
        const float k = color.a / 255.0f;
        color.r = static_cast<std::uint8_t>(color.r * k);
        color.g = static_cast<std::uint8_t>(color.g * k);
        color.b = static_cast<std::uint8_t>(color.b * k);
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            V3F_C4B_T2F& v = _sliceVertices[i * n + j];
            v.vertices = Vec3(pos[j].x, pos[i].y, 0);
            v.colors = color;
            v.texCoords = _spriteFrameRotated ? Vec2(uv[i].x, uv[j].y) : Vec2(uv[j].x, uv[i].y);
        }
    }
    int k = 0;
    if (quad) {
        const unsigned short order[6] = {0, 1, 2, 3, 2, 1};
        for (unsigned short index : order)
            _sliceIndices[k++] = index;
    } else {
        const unsigned short order[6] = {4, 0, 5, 1, 5, 0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (unsigned short index : order)
                    _sliceIndices[k++] = static_cast<unsigned short>(index + i * 4 + j);
    }
    _sliceTriangles.verts = _sliceVertices;
    _sliceTriangles.indices = _sliceIndices;
    _sliceTriangles.vertCount = n * n;
    _sliceTriangles.indexCount = (n - 1) * (n - 1) * 6;

    PolygonInfo polygon = _scale9Image->getPolygonInfo();
    polygon.setTriangles(_sliceTriangles);
    _scale9Image->setPolygonInfo(polygon);
}

// ---------------------------------------------------------------- drawing

void Scale9Sprite::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    if (_scale9Enabled && _sliceSpriteDirty) {
        rebuildSliceGeometry();
        _sliceSpriteDirty = false;
    }
    const std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    sortAllChildren();
    std::size_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (child->getLocalZOrder() >= 0)
            break;
        child->visit(renderer, _modelViewTransform, flags);
    }
    if (!_scale9Enabled && _scale9Image && _scale9Image->getLocalZOrder() < 0)
        _scale9Image->visit(renderer, _modelViewTransform, flags);
    if (isVisibleToVisitingCamera())
        draw(renderer, _modelViewTransform, flags);
    if (!_scale9Enabled && _scale9Image && _scale9Image->getLocalZOrder() >= 0)
        _scale9Image->visit(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i)
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void Scale9Sprite::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    if (!_scale9Image || !_scale9Enabled)
        return;
    const Camera* visiting = Camera::getVisitingCamera();
    const Camera* defaultCamera = Camera::getDefaultCamera();
    if (visiting != defaultCamera || (flags & TransformDirtyFlag) || (visiting && visiting->isViewProjectionUpdated()))
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    if (!_insideBounds)
        return;
    const PolygonInfo& polygon = _scale9Image->getPolygonInfo();
    if (polygon.triangles.vertCount == 0 || polygon.triangles.indexCount == 0)
        return;
    _trianglesCommand.init(_scale9Image->getGlobalZOrder(), _scale9Image->getTexture(),
                           _scale9Image->getGLProgramState(), _scale9Image->getBlendFunc(), polygon.triangles,
                           transform, flags);
    renderer->addCommand(&_trianglesCommand, this);
}

// ---------------------------------------------------------------- flips, scale, forwarding

void Scale9Sprite::setFlippedX(bool flipped)
{
    const float scale = getScaleX();
    _flippedX = flipped;
    setScaleX(scale);
}

void Scale9Sprite::setFlippedY(bool flipped)
{
    const float scale = getScaleY();
    _flippedY = flipped;
    setScaleY(scale);
}

void Scale9Sprite::setScaleX(float scaleX)
{
    Node::setScaleX(_flippedX ? -scaleX : scaleX);
}

float Scale9Sprite::getScaleX() const
{
    return _flippedX ? -Node::getScaleX() : Node::getScaleX();
}

void Scale9Sprite::setScaleY(float scaleY)
{
    Node::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Scale9Sprite::getScaleY() const
{
    return _flippedY ? -Node::getScaleY() : Node::getScaleY();
}

void Scale9Sprite::setScale(float scale)
{
    setScaleX(scale);
    setScaleY(scale);
    Node::setScaleZ(scale);
}

void Scale9Sprite::setScale(float scaleX, float scaleY)
{
    setScaleX(scaleX);
    setScaleY(scaleY);
}

void Scale9Sprite::setGlobalZOrder(float globalZOrder)
{
    Node::setGlobalZOrder(globalZOrder);
    if (_scale9Image)
        _scale9Image->setGlobalZOrder(globalZOrder);
}

void Scale9Sprite::setGLProgram(GLProgram* program)
{
    Node::setGLProgram(program);
    if (_scale9Image)
        _scale9Image->setGLProgram(program);
}

void Scale9Sprite::setGLProgramState(GLProgramState* state)
{
    Node::setGLProgramState(state);
    if (_scale9Image)
        _scale9Image->setGLProgramState(state);
}

void Scale9Sprite::setCameraMask(unsigned short mask, bool applyChildren)
{
    Node::setCameraMask(mask, applyChildren);
    if (_scale9Image)
        _scale9Image->setCameraMask(mask, applyChildren);
}

void Scale9Sprite::updateDisplayedColor(const Color3B& parentColor)
{
    const DepthGuard depth("colour cascade");
    if (!depth)
        return;
    _displayedColor.r = static_cast<std::uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<std::uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<std::uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_scale9Image)
        _scale9Image->updateDisplayedColor(_displayedColor);
    if (_cascadeColorEnabled) {
        for (Node* child : _children)
            child->updateDisplayedColor(_displayedColor);
    }
    _sliceSpriteDirty = true; // the vertex colours follow
}

void Scale9Sprite::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    const DepthGuard depth("opacity cascade");
    if (!depth)
        return;
    _displayedOpacity = static_cast<std::uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_scale9Image)
        _scale9Image->updateDisplayedOpacity(_displayedOpacity);
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children)
            child->updateDisplayedOpacity(_displayedOpacity);
    }
    _sliceSpriteDirty = true;
}

void Scale9Sprite::disableCascadeColor()
{
    for (Node* child : _children)
        child->updateDisplayedColor(Color3B::WHITE);
    if (_scale9Image)
        _scale9Image->updateDisplayedColor(Color3B::WHITE);
}

void Scale9Sprite::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
    for (Node* child : _children)
        child->updateDisplayedOpacity(255);
}

} // namespace ui
} // namespace ge
