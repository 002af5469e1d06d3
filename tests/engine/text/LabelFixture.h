#pragma once
// Labels drawn into the renderer fixture's small surface, with the font
// caches emptied between tests.
#include "TextTestSupport.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/scene/Node.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFNT.h"
#include "tests/engine/renderer/RendererFixture.h"

#include <cstdint>
#include <vector>

namespace ge {
namespace test {

class LabelFixture : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        Director::getInstance()->getEventDispatcher()->setEnabled(true);
    }
    void TearDown() override
    {
        drainPool();
        FontAtlasCache::purgeCachedData();
        FontFNT::purgeCachedData();
        drainPool();
        RendererFixture::TearDown();
    }

    // Draws the node alone and reads the whole surface back.
    void draw(Node* node)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit(renderer, Mat4::IDENTITY, Node::TransformDirtyFlag);
        renderer->render();
        pixels = readPixels(0, 0, kSize, kSize);
    }
    RGBA at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * kSize + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    std::vector<uint8_t> pixels;
};

} // namespace test
} // namespace ge
