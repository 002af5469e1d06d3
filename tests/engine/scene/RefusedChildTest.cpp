#include "SpriteFixture.h"

#include <functional>

#include "engine/renderer/TextureAtlas.h"
#include "engine/scene/ParallaxNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/particle2d/ParticleBatchNode.h"
#include "engine/particle2d/ParticleSystemQuad.h"

namespace ge {
namespace test {

namespace {

using RefusedChildTest = SpriteFixture;

// A container kind, the node it is asked to adopt, the way it is asked, and
// what the container would keep of the node had it taken it anyway.
struct Case {
    const char* what;
    std::function<Node*()> container;
    std::function<Node*()> child;
    std::function<void(Node* container, Node* child)> add;
    std::function<void(Node* container, Node* child)> expectNoTrace;
};

void expectNoSpriteInAtlas(Node* container, Node* child)
{
    auto* batch = static_cast<SpriteBatchNode*>(container);
    EXPECT_TRUE(batch->getDescendants().empty());
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_EQ(static_cast<Sprite*>(child)->getBatchNode(), nullptr);
}

void expectNoParallaxRecord(Node* container, Node*)
{
    EXPECT_TRUE(static_cast<ParallaxNode*>(container)->getParallaxArray().empty());
}

} // namespace

// A node that already has a parent is refused by every container: it stays
// where it was, unmoved, and the container keeps nothing of it, so freeing
// the node later and then visiting or destroying the container is safe.
TEST_F(RefusedChildTest, ContainersKeepNoTraceOfANodeTheyRefused)
{
    Texture2D* texture = quadrants();
    auto batch = [texture]() -> Node* { return SpriteBatchNode::createWithTexture(texture, 0); };
    auto sprite = [texture]() -> Node* { return Sprite::createWithTexture(texture); };
    auto parallax = []() -> Node* { return ParallaxNode::create(); };
    auto particles = [texture]() -> Node* { return ParticleBatchNode::createWithTexture(texture, 4); };
    const BlendFunc additive{GL_SRC_ALPHA, GL_ONE};
    auto system = [additive]() -> Node* {
        ParticleSystemQuad* quad = ParticleSystemQuad::createWithTotalParticles(3);
        quad->setBlendFunc(additive); // the first system to join a batch gives it its blending
        return quad;
    };
    const Case cases[] = {
        {"sprite batch, by tag", batch, sprite, [](Node* c, Node* n) { c->addChild(n, 0, 1); }, expectNoSpriteInAtlas},
        {"sprite batch, by name", batch, sprite, [](Node* c, Node* n) { c->addChild(n, 0, "n"); },
         expectNoSpriteInAtlas},
        {"sprite batch, without a quad", batch, sprite,
         [](Node* c, Node* n) {
             static_cast<SpriteBatchNode*>(c)->addSpriteWithoutQuad(static_cast<Sprite*>(n), 0, 1);
         },
         expectNoSpriteInAtlas},
        {"parallax", parallax, []() -> Node* { return Node::create(); },
         [](Node* c, Node* n) { static_cast<ParallaxNode*>(c)->addChild(n, 0, Vec2(0.5f, 0.5f), Vec2(7, 7)); },
         expectNoParallaxRecord},
        {"particle batch", particles, system, [](Node* c, Node* n) { c->addChild(n, 0, 1); },
         [additive](Node* c, Node* n) {
             auto* batch = static_cast<ParticleBatchNode*>(c);
             EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
             EXPECT_EQ(static_cast<ParticleSystem*>(n)->getBatchNode(), nullptr);
             EXPECT_FALSE(batch->getBlendFunc() == additive);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* container = c.container();
        ASSERT_NE(container, nullptr);
        root->addChild(container);
        Node* elsewhere = Node::create();
        root->addChild(elsewhere);
        Node* child = c.child();
        child->setPosition(3, 4);
        elsewhere->addChild(child);

        c.add(container, child);
        EXPECT_EQ(child->getParent(), elsewhere);
        EXPECT_EQ(child->getPosition(), Vec2(3, 4));
        EXPECT_EQ(container->getChildrenCount(), 0u);
        c.expectNoTrace(container, child);

        // The node goes with its real parent; the container lives on, is
        // drawn, then goes too.
        elsewhere->removeFromParent();
        PoolManager::getInstance()->getCurrentPool()->clear();
        render();
        container->removeFromParent();
    }
}

// A container asked to adopt itself refuses, and does not move itself either.
TEST_F(RefusedChildTest, AParallaxNodeDoesNotAdoptOrMoveItself)
{
    ParallaxNode* parallax = ParallaxNode::create();
    root->addChild(parallax);
    parallax->setPosition(10, 20);
    parallax->addChild(parallax, 0, Vec2(0, 0), Vec2(1, 1));
    EXPECT_EQ(parallax->getParent(), root);
    EXPECT_EQ(parallax->getPosition(), Vec2(10, 20));
    EXPECT_TRUE(parallax->getParallaxArray().empty());
    render();
}

} // namespace test
} // namespace ge
