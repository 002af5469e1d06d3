/*
 * Builds sprite frames and keeps their geometry in step between points and pixels through the
 * director's content scale factor. The creators go through makeFrame, and the initialisers that
 * take points convert to pixels and hand over to those that take pixels, so setGeometry fills both
 * sets of fields in one place. The texture is either held directly or named by a file that
 * getTexture looks up on demand. The held pointer changes in holdTexture alone, which also cleans
 * up what the old texture stored for this frame.
 */
#include "engine/scene/SpriteFrame.h"

#include <cmath>
#include <limits>
#include <new>

#include "engine/foundation/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/CreateNode.h"

namespace ge {

namespace {

float contentScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

Rect scaled(const Rect& r, float f)
{
    return Rect(r.origin.x * f, r.origin.y * f, r.size.width * f, r.size.height * f);
}

template <class Init>
SpriteFrame* makeFrame(Init init)
{
    // The initialisers called here return true on every path, so their results are dropped and
    // success is reported for them.
    return initAndAutorelease(new (std::nothrow) SpriteFrame(), [&](SpriteFrame* frame) {
        init(frame);
        return true;
    });
}

} // namespace

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect)
{
    return makeFrame([&](SpriteFrame* f) { f->initWithTextureFilename(filename, rect); });
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                 const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    return makeFrame([&](SpriteFrame* f) {
        f->initWithTextureFilename(filename, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    });
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect)
{
    return makeFrame([&](SpriteFrame* f) { f->initWithTexture(texture, rect); });
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    return makeFrame([&](SpriteFrame* f) {
        f->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    });
}

SpriteFrame::SpriteFrame() = default;

SpriteFrame::~SpriteFrame()
{
    // Goes through holdTexture rather than a plain release: the cap insets are keyed by this
    // address, which a later frame could be given.
    holdTexture(nullptr);
}

void SpriteFrame::holdTexture(Texture2D* texture)
{
    // Setting the same texture again changes nothing, so the cap insets it stores for this frame
    // survive.
    if (texture == _texture)
        return;
    // Must come before the assignment, while _texture still points at the old texture and the
    // frame's reference keeps it alive.
    if (_texture)
        _texture->removeSpriteFrameCapInset(this);
    assignRetained(_texture, texture);
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect)
{
    // At a scale factor of 2, a rect of (10, 5, 40, 20) points becomes (20, 10, 80, 40) pixels.
    // The original size is then 80 x 40 with no offset, that is, an untrimmed image.
    const Rect inPixels = scaled(rect, contentScale());
    return initWithTexture(texture, inPixels, false, Vec2::ZERO, inPixels.size);
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect)
{
    const Rect inPixels = scaled(rect, contentScale());
    return initWithTextureFilename(filename, inPixels, false, Vec2::ZERO, inPixels.size);
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                  const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    // A frame initialised again lets go of the texture it held.
    holdTexture(texture);
    setGeometry(rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    // A held texture would win over the file name in getTexture, so it has to go first.
    holdTexture(nullptr);
    _textureFilename = filename;
    setGeometry(rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    return true;
}

void SpriteFrame::setGeometry(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                              const Size& originalSizeInPixels)
{
    const float f = contentScale();
    _rectInPixels = rectInPixels;
    _rect = scaled(rectInPixels, 1.0f / f);
    _offsetInPixels = offsetInPixels;
    _offset = offsetInPixels / f;
    _originalSizeInPixels = originalSizeInPixels;
    _originalSize = Size(originalSizeInPixels.width / f, originalSizeInPixels.height / f);
    _rotated = rotated;
    // NaN marks the anchor as unset, since zero is a valid anchor. Initialising a frame again
    // therefore clears an anchor set earlier, and hasAnchorPoint needs to test x only.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    _anchorPoint = Vec2(nan, nan);
}

void SpriteFrame::setRect(const Rect& rect)
{
    _rect = rect;
    _rectInPixels = scaled(rect, contentScale());
}

void SpriteFrame::setRectInPixels(const Rect& rectInPixels)
{
    _rectInPixels = rectInPixels;
    _rect = scaled(rectInPixels, 1.0f / contentScale());
}

void SpriteFrame::setOffset(const Vec2& offset)
{
    _offset = offset;
    _offsetInPixels = offset * contentScale();
}

void SpriteFrame::setOffsetInPixels(const Vec2& offsetInPixels)
{
    _offsetInPixels = offsetInPixels;
    _offset = offsetInPixels / contentScale();
}

bool SpriteFrame::hasAnchorPoint() const
{
    return !std::isnan(_anchorPoint.x);
}

Texture2D* SpriteFrame::getTexture() const
{
    if (_texture)
        return _texture;
    if (!_textureFilename.empty())
        return Director::getInstance()->getTextureCache()->addImage(_textureFilename);
    return nullptr;
}

void SpriteFrame::setTexture(Texture2D* texture)
{
    holdTexture(texture);
}

SpriteFrame* SpriteFrame::clone() const
{
    // Starts from the file name so that the copy keeps it, then adds the held texture. If that is
    // null, the copy looks its texture up by name just as this frame does.
    SpriteFrame* copy = makeFrame([&](SpriteFrame* f) {
        f->initWithTextureFilename(_textureFilename, _rectInPixels, _rotated, _offsetInPixels, _originalSizeInPixels);
    });
    if (copy) {
        copy->setTexture(_texture);
        copy->setPolygonInfo(_polygonInfo);
    }
    return copy;
}

} // namespace ge
