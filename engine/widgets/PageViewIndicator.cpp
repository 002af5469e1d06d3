/*
 * Draws a line of dots with one extra sprite over the selected position. setDotCount adds or
 * removes dots and layoutDots centres them around the node's origin; highlight then copies a dot's
 * position to the extra sprite. Colour, scale and texture are remembered as well as applied, so
 * dots added later match the present ones. A new layout does not move the highlight, so the caller
 * has to call highlight again afterwards.
 */
#include "engine/widgets/PageViewIndicator.h"

#include <new>

#include "engine/scene/CreateNode.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/BuiltinImages.h"

namespace ge {
namespace ui {

namespace {

constexpr std::uint8_t kDotOpacity = 76; // 0.3 of full

} // namespace

PageViewIndicator* PageViewIndicator::create()
{
    return initAndAutorelease(new (std::nothrow) PageViewIndicator(), [](PageViewIndicator* i) { return i->init(); });
}

bool PageViewIndicator::init()
{
    if (!ProtectedNode::init())
        return false;
    // Other methods use this sprite without a null check, so init fails if it cannot be made.
    _currentIndexNode = createBuiltinSprite(BuiltinImage::Circle);
    if (!_currentIndexNode)
        return false;
    // Stays hidden until setDotCount has a dot to place it on.
    _currentIndexNode->setVisible(false);
    addProtectedChild(_currentIndexNode, 1);
    return true;
}

void PageViewIndicator::setDirection(ScrollView::Direction direction)
{
    _direction = direction;
    layoutDots();
}

// Builds a dot from the stored look: the built-in circle until a texture is set, then an image
// file for type 0 or a sprite frame for type 1. Placing it is left to layoutDots.
void PageViewIndicator::addDot()
{
    Sprite* dot = nullptr;
    if (_useDefaultTexture) {
        dot = createBuiltinSprite(BuiltinImage::Circle);
    } else if (_indexNodesTexType == 0) {
        dot = Sprite::create(_indexNodesTextureFile);
    } else if (_indexNodesTexType == 1) {
        dot = Sprite::createWithSpriteFrameName(_indexNodesTextureFile);
    }
    if (!dot)
        return; // an image that does not load (or an unknown kind) gives no dot
    dot->setColor(_indexNodesColor);
    dot->setScale(_indexNodesScale);
    dot->setOpacity(kDotOpacity);
    addProtectedChild(dot);
    _indexNodes.pushBack(dot);
}

void PageViewIndicator::setDotCount(std::size_t count)
{
    // A dot that fails to load would leave the loop adding forever: one try each.
    for (std::size_t tries = _indexNodes.size(); tries < count; ++tries)
        addDot();
    const KeepAlive keep(this); // exit handlers of what goes may drop this node
    // Going from 5 dots to 3 removes the first two. The dots share one look, and the layout below
    // closes the gap.
    while (_indexNodes.size() > count) {
        Sprite* first = _indexNodes.front();
        removeProtectedChild(first, true);
        _indexNodes.erase(0);
    }
    layoutDots();
    _currentIndexNode->setVisible(!_indexNodes.empty());
}

void PageViewIndicator::highlight(std::int64_t index)
{
    // An index without a dot, such as -1 for no page, leaves the highlight where it was.
    if (index < 0 || index >= static_cast<std::int64_t>(_indexNodes.size()))
        return;
    _currentIndexNode->setPosition(_indexNodes.at(static_cast<std::size_t>(index))->getPosition());
}

void PageViewIndicator::setSelectedIndexColor(const Color3B& color)
{
    _currentIndexNode->setColor(color);
}

const Color3B& PageViewIndicator::getSelectedIndexColor() const
{
    return _currentIndexNode->getColor();
}

void PageViewIndicator::setSpaceBetweenIndexNodes(float space)
{
    if (_spaceBetweenIndexNodes == space)
        return;
    _spaceBetweenIndexNodes = space;
    layoutDots();
}

void PageViewIndicator::setIndexNodesColor(const Color3B& color)
{
    _indexNodesColor = color;
    for (Sprite* dot : _indexNodes)
        dot->setColor(color);
}

void PageViewIndicator::setIndexNodesScale(float scale)
{
    if (_indexNodesScale == scale)
        return;
    _indexNodesScale = scale;
    _currentIndexNode->setScale(scale);
    for (Sprite* dot : _indexNodes)
        dot->setScale(scale);
    layoutDots();
}

void PageViewIndicator::setIndexNodesTexture(const std::string& name, std::int32_t texType)
{
    // From here on addDot uses the stored name and type. A type other than 0 or 1 leaves the
    // present sprites unchanged and adds no new dots.
    _useDefaultTexture = false;
    _indexNodesTextureFile = name;
    _indexNodesTexType = texType;
    for (Sprite* sprite : _indexNodes) {
        if (texType == 1)
            sprite->setSpriteFrame(name);
        else if (texType == 0)
            sprite->setTexture(name);
    }
    if (texType == 1)
        _currentIndexNode->setSpriteFrame(name);
    else if (texType == 0)
        _currentIndexNode->setTexture(name);
    layoutDots();
}

// Centres the line on 0, taking the first dot's size for the whole line. Three dots 10 wide with a
// space of 5 make a total of 40, so p starts at 5 - 20 = -15 and the centres fall at -15, 0 and
// 15.
void PageViewIndicator::layoutDots()
{
    if (_indexNodes.empty())
        return;
    const Size size = _indexNodes.front()->getContentSize();
    const bool row = _direction == ScrollView::Direction::HORIZONTAL;
    const float step = row ? size.width : size.height;
    const float n = static_cast<float>(_indexNodes.size());
    const float total = step * n + _spaceBetweenIndexNodes * (n - 1);
    float p = step / 2 - total / 2;
    for (Sprite* dot : _indexNodes) {
        // A column negates p so that the first dot is at the top, y pointing up.
        dot->setPosition(row ? Vec2(p, size.height / 2) : Vec2(size.width / 2, -p));
        p += step + _spaceBetweenIndexNodes;
    }
}

} // namespace ui
} // namespace ge
