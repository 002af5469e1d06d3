#include "SpriteFixture.h"

#include <functional>

#include "engine/renderer/TextureAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"

namespace ge {
namespace test {

namespace {

class SpriteBatchNodeTest : public SpriteFixture {
protected:
    void SetUp() override
    {
        SpriteFixture::SetUp();
        if (IsSkipped())
            return;
        batch = SpriteBatchNode::createWithTexture(quadrants(), 0);
        root->addChild(batch);
    }

    Sprite* sprite(const std::string& name)
    {
        Sprite* s = Sprite::createWithTexture(quadrants());
        s->setName(name);
        return s;
    }

    // The names of the descendants in atlas order, checking that each one's
    // index is its position.
    std::string atlasOrder()
    {
        std::string names;
        const auto& list = batch->getDescendants();
        for (std::size_t i = 0; i < list.size(); ++i) {
            names += list[i]->getName();
            if (list[i]->getAtlasIndex() != static_cast<std::int64_t>(i))
                names += "!";
        }
        EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), static_cast<std::int64_t>(list.size()));
        return names;
    }

    SpriteBatchNode* batch = nullptr;
};

} // namespace

TEST_F(SpriteBatchNodeTest, AtlasGrowsByAThird)
{
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    for (int i = 0; i < 30; ++i)
        batch->addChild(sprite("s"));
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 30);
    EXPECT_EQ(batch->getDescription(), "<SpriteBatchNode | tag = -1>");
    EXPECT_EQ(SpriteBatchNode::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(SpriteBatchNode::create("no/such.png"), nullptr);
}

// The last step stops at the atlas's bound instead of passing it and being
// refused: every quad up to the bound is taken.
TEST_F(SpriteBatchNodeTest, AtlasGrowsUpToItsBound)
{
    batch->getTextureAtlas()->setMostQuads(35);
    for (int i = 0; i < 36; ++i)
        batch->addChild(sprite("s"));
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 35);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 35);
}

// Each case builds a tree under the batch node, changes it, visits (which
// renumbers the atlas) and reads the atlas order.
TEST_F(SpriteBatchNodeTest, AtlasIndexBookkeeping)
{
    struct Case {
        const char* what;
        std::function<void(SpriteBatchNode*, std::function<Sprite*(const char*)>)> build;
        const char* before; // right after building, before a visit
        const char* after; // after the visit
    };
    const Case cases[] = {
        {"append in order",
         [](SpriteBatchNode* b, auto make) {
             b->addChild(make("a"));
             b->addChild(make("b"));
             b->addChild(make("c"));
         },
         "abc", "abc"},
        {"z-order sorts siblings",
         [](SpriteBatchNode* b, auto make) {
             b->addChild(make("a"), 2);
             b->addChild(make("b"), 1);
             b->addChild(make("c"), 1);
         },
         "abc", "bca"},
        {"children around their parent",
         [](SpriteBatchNode* b, auto make) {
             Sprite* p = make("p");
             p->addChild(make("n"), -1);
             p->addChild(make("q"), 1);
             b->addChild(p);
         },
         "pnq", "npq"},
        {"child added to a batched sprite",
         [](SpriteBatchNode* b, auto make) {
             Sprite* p = make("p");
             b->addChild(p);
             b->addChild(make("x"));
             p->addChild(make("n"), -1);
         },
         "pxn", "npx"},
        {"remove the middle one",
         [](SpriteBatchNode* b, auto make) {
             b->addChild(make("a"));
             Sprite* mid = make("b");
             b->addChild(mid);
             b->addChild(make("c"));
             b->removeChild(mid, true);
         },
         "ac", "ac"},
        {"remove a sprite with children",
         [](SpriteBatchNode* b, auto make) {
             Sprite* p = make("p");
             p->addChild(make("n"), -1);
             b->addChild(make("a"));
             b->addChild(p);
             b->addChild(make("z"));
             b->removeChild(p, true);
         },
         "az", "az"},
        {"reorder",
         [](SpriteBatchNode* b, auto make) {
             Sprite* first = make("a");
             b->addChild(first);
             b->addChild(make("b"));
             b->addChild(make("c"));
             b->reorderChild(first, 5);
         },
         "abc", "bca"},
        {"reorder inside a sprite",
         [](SpriteBatchNode* b, auto make) {
             Sprite* p = make("p");
             Sprite* q = make("q");
             p->addChild(q, 1);
             b->addChild(p);
             p->reorderChild(q, -1);
         },
         "pq", "qp"},
        {"remove all",
         [](SpriteBatchNode* b, auto make) {
             b->addChild(make("a"));
             b->addChild(make("b"));
             b->removeAllChildrenWithCleanup(true);
         },
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        batch->removeAllChildrenWithCleanup(true);
        c.build(batch, [this](const char* name) { return sprite(name); });
        EXPECT_EQ(atlasOrder(), c.before);
        render();
        EXPECT_EQ(atlasOrder(), c.after);
        for (Sprite* s : batch->getDescendants())
            EXPECT_EQ(s->getBatchNode(), batch);
    }
}

// A batched sprite that changes its own z-order after the batch settled
// its order moves in the atlas at the next visit, as it would unbatched.
TEST_F(SpriteBatchNodeTest, ASpritesOwnZOrderReachesTheDrawOrder)
{
    struct Case {
        const char* what;
        // Builds the tree and returns the sprite that moves.
        std::function<Sprite*(SpriteBatchNode*, std::function<Sprite*(const char*)>)> build;
        int z;
        const char* settled;
        const char* moved;
    };
    const Case cases[] = {
        {"a child of the batch",
         [](SpriteBatchNode* b, auto make) {
             Sprite* first = make("a");
             b->addChild(first);
             b->addChild(make("b"));
             b->addChild(make("c"));
             return first;
         },
         5, "abc", "bca"},
        {"a child of the batch, below zero",
         [](SpriteBatchNode* b, auto make) {
             b->addChild(make("a"));
             b->addChild(make("b"));
             Sprite* last = make("c");
             b->addChild(last);
             return last;
         },
         -1, "abc", "cab"},
        {"a child of a batched sprite",
         [](SpriteBatchNode* b, auto make) {
             Sprite* p = make("p");
             Sprite* q = make("q");
             p->addChild(q, 1);
             b->addChild(p);
             return q;
         },
         -1, "pq", "qp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        batch->removeAllChildrenWithCleanup(true);
        Sprite* moving = c.build(batch, [this](const char* name) { return sprite(name); });
        render();
        EXPECT_EQ(atlasOrder(), c.settled);
        moving->setLocalZOrder(c.z);
        render();
        EXPECT_EQ(atlasOrder(), c.moved);
        EXPECT_EQ(moving->getLocalZOrder(), c.z);
    }
}

TEST_F(SpriteBatchNodeTest, RemovedSpritesDrawThemselvesAgain)
{
    Sprite* a = sprite("a");
    Sprite* b = sprite("b");
    Sprite* c = sprite("c");
    for (Sprite* s : {a, b, c})
        batch->addChild(s);
    EXPECT_EQ(c->getAtlasIndex(), 2);
    b->retain();
    batch->removeChild(b, true);
    EXPECT_EQ(c->getAtlasIndex(), 1);
    EXPECT_EQ(b->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
    EXPECT_EQ(b->getBatchNode(), nullptr);
    EXPECT_EQ(b->getTextureAtlas(), nullptr);

    // Back in standalone mode, it draws at its own place.
    b->setScale(16);
    b->setPosition(32, 32);
    root->addChild(b);
    b->release();
    render();
    EXPECT_PIXEL(24, 40, kRed);

    // A batch with no quads queues nothing; reordering to the same z changes nothing.
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(a->getBatchNode(), nullptr);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    root->removeChild(b, true);
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
}

TEST_F(SpriteBatchNodeTest, DrawsAllItsSpritesInOneCall)
{
    // Four sprites, one per quadrant colour, each 16 x 16, laid out in a row.
    const Rect rects[] = {Rect(0, 0, 1, 1), Rect(1, 0, 1, 1), Rect(0, 1, 1, 1), Rect(1, 1, 1, 1)};
    const Color4B colours[] = {kRed, kGreen, kBlue, kWhite};
    std::vector<Sprite*> sprites;
    for (int i = 0; i < 4; ++i) {
        Sprite* s = Sprite::createWithTexture(quadrants(), rects[i]);
        s->setAnchorPoint(Vec2(0, 0));
        s->setScale(16);
        s->setPosition(i * 16.0f, 0);
        batch->addChild(s);
        sprites.push_back(s);
    }
    render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_PIXEL(i * 16 + 8, 8, colours[i]);

    // Moving, flipping and hiding reach the atlas; a hidden parent hides its children.
    sprites[0]->setPosition(0, 32);
    sprites[1]->setFlippedX(true);
    sprites[2]->setVisible(false);
    Sprite* child = Sprite::createWithTexture(quadrants(), Rect(0, 0, 1, 1));
    child->setAnchorPoint(Vec2(0, 0));
    child->setPosition(0, 1);
    sprites[3]->addChild(child);
    render();
    EXPECT_PIXEL(8, 40, kRed);
    EXPECT_PIXEL(8, 8, kClear);
    EXPECT_PIXEL(40, 8, kClear);
    EXPECT_PIXEL(56, 24, kRed); // the child, one unit above its parent
    sprites[3]->setVisible(false);
    render();
    EXPECT_PIXEL(56, 24, kClear);
    EXPECT_EQ(child->getQuad().tl.vertices, Vec3(0, 0, 0));

    // Colour changes are written straight into the atlas.
    sprites[0]->setColor(Color3B(0, 0, 0));
    render();
    EXPECT_PIXEL(8, 40, Color4B(0, 0, 0, 255));
}

TEST_F(SpriteBatchNodeTest, SpritesOutlivingTheirBatchDrawThemselves)
{
    Sprite* survivor = Sprite::createWithTexture(quadrants());
    survivor->retain();
    batch->addChild(survivor);
    // Only sprites join a batch, at any depth.
    survivor->addChild(Node::create());
    EXPECT_EQ(survivor->getChildrenCount(), 0u);
    batch->addChild(Node::create());
    EXPECT_EQ(batch->getChildrenCount(), 1u);

    root->removeChild(batch, true);
    PoolManager::getInstance()->getCurrentPool()->clear(); // the batch goes
    EXPECT_EQ(survivor->getBatchNode(), nullptr);
    EXPECT_EQ(survivor->getTextureAtlas(), nullptr);
    survivor->setScale(16);
    survivor->setPosition(32, 32);
    root->addChild(survivor);
    survivor->release();
    render();
    EXPECT_PIXEL(24, 40, kRed);
}

TEST_F(SpriteBatchNodeTest, ASpriteAddedWhileTheBatchEmptiesStaysBatched)
{
    root->onEnter(); // leaving children hear onExit only in a running tree
    Sprite* leaving = sprite("a");
    Sprite* newcomer = sprite("n");
    newcomer->retain();
    batch->addChild(leaving);
    leaving->setOnExitCallback([&] { batch->addChild(newcomer); });
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch->getChildren().getIndex(newcomer), 0);
    EXPECT_EQ(newcomer->getBatchNode(), batch);
    EXPECT_EQ(atlasOrder(), "n");

    // Unbatched when the batch goes, it no longer writes to the batch's atlas.
    root->removeChild(batch, true);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(newcomer->getBatchNode(), nullptr);
    newcomer->setColor(Color3B(0, 0, 0));
    newcomer->release();
    root->onExit();
}

TEST_F(SpriteBatchNodeTest, TransformSettersMarkDirtyOnce)
{
    Sprite* s = sprite("s");
    Sprite* child = sprite("c");
    s->addChild(child);
    batch->addChild(s);
    render();
    EXPECT_FALSE(s->isDirty());
    EXPECT_FALSE(child->isDirty());
    s->setPosition(3, 4);
    EXPECT_TRUE(s->isDirty());
    EXPECT_TRUE(child->isDirty());
    s->setDirty(false);
    s->setPosition(5, 6); // already recursively dirty: not marked again
    EXPECT_FALSE(s->isDirty());

    // A batched sprite keeps its texture.
    Texture2D* before = s->getTexture();
    s->setTexture(texture("other", 2, 2, std::vector<Color4B>(4, kWhite)));
    EXPECT_EQ(s->getTexture(), before);
}

} // namespace test
} // namespace ge
