/*
 * Sets up a texture atlas for a node and queues its quads for drawing. Creation funnels into
 * initWithTexture, which makes the atlas, picks the blend function from the texture's alpha,
 * counts the items that fit and chooses the program state. Colour, opacity and the premultiply
 * flag depend on each other: _colorUnmodified holds the colour as it was set, and the scaled
 * colour is always worked out again from it.
 */
#include "engine/scene/AtlasNode.h"

#include <algorithm>
#include <new>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/CreateNode.h"

namespace ge {

AtlasNode* AtlasNode::create(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender)
{
    return initAndAutorelease(new (std::nothrow) AtlasNode(), [&](AtlasNode* node) {
        return node->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender);
    });
}

AtlasNode::~AtlasNode()
{
    if (_textureAtlas)
        _textureAtlas->release();
}

bool AtlasNode::initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender)
{
    return initWithTexture(_director->getTextureCache()->addImage(tile), tileWidth, tileHeight, itemsToRender);
}

bool AtlasNode::initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender)
{
    // The item grid divides by the item size.
    if (tileWidth <= 0 || tileHeight <= 0) {
        log("AtlasNode: items of %d x %d cannot make a grid", tileWidth, tileHeight);
        return false;
    }
    _itemWidth = tileWidth;
    _itemHeight = tileHeight;
    _colorUnmodified = Color3B::WHITE;
    // On before updateBlendFunc runs, so that getColor inside setOpacityModifyRGB returns the
    // white stored above and not the node's colour.
    _isOpacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    auto* atlas = new (std::nothrow) TextureAtlas();
    // A null texture ends here too, and the atlas just made is released before returning.
    if (!atlas || !texture || !atlas->initWithTexture(texture, itemsToRender)) {
        if (atlas)
            atlas->release();
        return false;
    }
    setTextureAtlas(atlas);
    // The node holds its own reference by now; this drops the one that came with new.
    atlas->release();

    updateBlendFunc();
    _isOpacityModifyRGB = getTexture()->hasPremultipliedAlpha();
    calculateMaxItems();
    _quadsToDraw = itemsToRender;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP", texture));
    return true;
}

void AtlasNode::calculateMaxItems()
{
    const Texture2D* texture = getTexture();
    const Size size = _ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    // The cast drops partial items: a texture 100 wide with items 32 wide gives 3 per row. Needs a
    // texture and the positive item sizes checked in initWithTexture.
    _itemsPerColumn = static_cast<int>(size.height / _itemHeight);
    _itemsPerRow = static_cast<int>(size.width / _itemWidth);
}

void AtlasNode::updateBlendFunc()
{
    if (getTexture()->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

Texture2D* AtlasNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void AtlasNode::setTexture(Texture2D* texture)
{
    if (!_textureAtlas || !texture)
        return;
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
    _isOpacityModifyRGB = texture->hasPremultipliedAlpha();
}

void AtlasNode::setTextureAtlas(TextureAtlas* textureAtlas)
{
    if (textureAtlas != _textureAtlas)
        assignRetained(_textureAtlas, textureAtlas);
}

const Color3B& AtlasNode::getColor() const
{
    return _isOpacityModifyRGB ? _colorUnmodified : Node::getColor();
}

void AtlasNode::setColor(const Color3B& color)
{
    _colorUnmodified = color;
    Color3B scaled = color;
    if (_isOpacityModifyRGB) {
        // The product is computed in int, so it does not overflow 8 bits: 200 at opacity 128 is
        // 25600 / 255, cut to 100.
        scaled.r = static_cast<std::uint8_t>(color.r * _displayedOpacity / 255);
        scaled.g = static_cast<std::uint8_t>(color.g * _displayedOpacity / 255);
        scaled.b = static_cast<std::uint8_t>(color.b * _displayedOpacity / 255);
    }
    Node::setColor(scaled);
}

void AtlasNode::setOpacity(std::uint8_t opacity)
{
    Node::setOpacity(opacity);
    // Starts from the unscaled colour; scaling the node's colour again would darken it further
    // with each change.
    if (_isOpacityModifyRGB)
        setColor(_colorUnmodified);
}

void AtlasNode::setOpacityModifyRGB(bool value)
{
    // Read before the flag changes, because getColor uses the flag to choose between the two
    // colours.
    const Color3B color = getColor();
    _isOpacityModifyRGB = value;
    setColor(color);
}

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    // Made without a texture (create() with no arguments): nothing to draw.
    if (!_textureAtlas || !_glProgramState)
        return;
    // Never more quads than the atlas holds room for.
    const std::int64_t count = std::max<std::int64_t>(0, std::min(_quadsToDraw, _textureAtlas->getCapacity()));
    // The command is a member because the renderer is handed its address; a local one would be
    // gone when draw returns.
    _quadCommand.init(_globalZOrder, getTexture(), _glProgramState, _blendFunc, _textureAtlas->getQuads(), count,
                      transform, flags);
    renderer->addCommand(&_quadCommand, this);
}

} // namespace ge
