/*
 * Declares a node whose ordinary dots live in one list while the highlight is a separate sprite
 * with its own reference. The spacing, scale, colour and texture settings are fields beside that
 * list, so they can hold values before there are dots to apply them to.
 */
#pragma once
// A row (or column) of dots, one per page, with the current page's dot
// highlighted.
#include <cstdint>
#include <string>

#include "engine/foundation/Retained.h"
#include "engine/foundation/Vector.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/widgets/ScrollView.h"

namespace ge {

class Sprite;

namespace ui {

class PageViewIndicator : public ProtectedNode {
public:
    static PageViewIndicator* create();

    bool init() override;

    void setDirection(ScrollView::Direction direction);
    void setDotCount(std::size_t count);
    // The count is read from the list itself, so there is no second counter to keep in step.
    std::size_t getDotCount() const { return _indexNodes.size(); }
    // This is a reference to the live list, not a copy: adding or removing dots changes what the
    // caller sees.
    const Vector<Sprite*>& getDots() const { return _indexNodes; }
    void highlight(std::int64_t index);
    Sprite* getHighlightDot() const { return _currentIndexNode; }
    void setSelectedIndexColor(const Color3B& color);
    const Color3B& getSelectedIndexColor() const;
    void setSpaceBetweenIndexNodes(float space);
    float getSpaceBetweenIndexNodes() const { return _spaceBetweenIndexNodes; }
    void setIndexNodesColor(const Color3B& color);
    const Color3B& getIndexNodesColor() const { return _indexNodesColor; }
    void setIndexNodesScale(float scale);
    float getIndexNodesScale() const { return _indexNodesScale; }
    void setIndexNodesTexture(const std::string& name, std::int32_t texType);

protected:
    PageViewIndicator() = default;

private:
    void addDot();
    void layoutDots();

    ScrollView::Direction _direction = ScrollView::Direction::HORIZONTAL;
    Vector<Sprite*> _indexNodes;
    Retained<Sprite> _currentIndexNode;
    float _spaceBetweenIndexNodes = 23.0f;
    float _indexNodesScale = 1.0f;
    Color3B _indexNodesColor{255, 255, 255};
    // The default texture applies until this is cleared; the two fields below start without a
    // chosen file.
    bool _useDefaultTexture = true;
    std::string _indexNodesTextureFile;
    std::int32_t _indexNodesTexType = 0;
};

} // namespace ui
} // namespace ge
