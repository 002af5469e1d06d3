/*
 * Runs grid effects on a node that shows a 64 x 64 picture and checks them by rendered pixels, by
 * the vertices and tiles of the installed grid, or by which grid object stays in place. The common
 * path is runTo(): it attaches an action, lets the shared ActionManager step it to a given
 * progress and renders a frame, after which a test reads grid->getGrid(). The manager steps its
 * running actions together, so several tests stop one effect before they start the next. The grid
 * is cast with static_cast, so the cast has to match the kind of effect that installed it.
 */
#include "tests/engine/scene/SceneGLFixture.h"

#include "engine/actions/ActionGrid3D.h"
#include "engine/actions/ActionAppearance.h"
#include "engine/actions/ActionManager.h"
#include "engine/actions/ActionTiledGrid.h"
#include "engine/foundation/Log.h"
#include "engine/scene/Layer.h"
#include "engine/scene/NodeGrid.h"

#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

using namespace ge;

namespace {

// A node grid over the whole 64 x 64 window showing the given picture.
class GridActionTest : public SceneGLFixture {
protected:
    // The base set-up may skip the test. Then grid stays null, but googletest does not run the
    // body of a test whose SetUp() skipped, so the bodies need no check of their own.
    void SetUp() override
    {
        SceneGLFixture::SetUp();
        if (IsSkipped())
            return;
        grid = NodeGrid::create();
        scene->addChild(grid);
    }

    // Two colour bands: a left and right half, or a bottom and top half.
    void showHalves(const Color4B& first, const Color4B& second, bool leftRight)
    {
        Node* picture = Node::create();
        LayerColor* a = LayerColor::create(first, leftRight ? 32 : 64, leftRight ? 64 : 32);
        LayerColor* b = LayerColor::create(second, leftRight ? 32 : 64, leftRight ? 64 : 32);
        // The second layer starts at 32, where the first ends, so the border runs through the
        // middle of the window.
        b->setPosition(leftRight ? 32 : 0, leftRight ? 0 : 32);
        picture->addChild(a);
        picture->addChild(b);
        grid->setTarget(picture);
    }

    // Starts the action on the grid node and steps it to the given progress.
    void runTo(FiniteTimeAction* action, float progress, Node* target = nullptr)
    {
        (target ? target : grid)->runAction(action);
        ActionManager* manager = director->getActionManager();
        // The zero-length step puts the action at progress 0 before time is added, so the second
        // step counts in full: half of a 2 s action is a step of 1 s. With progress 0 this is the
        // only step. Both steps also advance whatever else the manager is running.
        manager->update(0.0f);
        if (progress > 0.0f)
            manager->update(action->getDuration() * progress);
        frame();
    }

    NodeGrid* grid = nullptr;
};

TEST_F(GridActionTest, FlipX3DHalfWaySqueezesThePictureToTheMiddle)
{
    showHalves(Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255), true);
    runTo(FlipX3D::create(2), 0.5f);
    // The edges stand at 64 * (1 - cos 45°) = 18.7 and 45.3.
    EXPECT_RGB(pixel(10, 32), 0, 0, 0);
    // The colours still meet in the middle, so x = 24 lies in the red part between 18.7 and 32,
    // and x = 40 in the green part between 32 and 45.3. The samples at 10 and 54 fall outside both
    // edges.
    EXPECT_RGB(pixel(24, 32), 255, 0, 0);
    EXPECT_RGB(pixel(40, 32), 0, 255, 0);
    EXPECT_RGB(pixel(54, 32), 0, 0, 0);
    ASSERT_NE(grid->getGrid(), nullptr);
    EXPECT_TRUE(grid->getGrid()->isActive());
}

TEST_F(GridActionTest, SplitColsHalfWayMovesEvenColumnsDownAndOddUp)
{
    showHalves(Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255), false);
    runTo(SplitCols::create(1, 2), 0.5f);
    // Half way each column has moved by 32 of the 64. In column 0, moved down, y = 10 shows what
    // stood at 42, which is green, and y = 50 would show 82, beyond the picture. In column 1,
    // moved up, y = 50 shows 18, which is red, and y = 10 would show -22.
    EXPECT_RGB(pixel(10, 10), 0, 255, 0);
    EXPECT_RGB(pixel(10, 50), 0, 0, 0);
    EXPECT_RGB(pixel(50, 50), 255, 0, 0);
    EXPECT_RGB(pixel(50, 10), 0, 0, 0);
}

TEST_F(GridActionTest, TurnOffTilesFollowsItsSeedEverywhere)
{
    showHalves(Color4B(255, 0, 0, 255), Color4B(255, 0, 0, 255), true);
    auto offTiles = [&](int seed) {
        TurnOffTiles* action = TurnOffTiles::create(1, Size(4, 4), seed);
        runTo(action, 0.5f);
        std::vector<int> off;
        auto* tiled = static_cast<TiledGrid3D*>(grid->getGrid());
        for (int i = 0; i < 16; ++i) {
            // Index i runs up the columns: i / 4 is the column and i % 4 the row, so tile 6 is
            // column 1, row 2.
            const TileQuad q = tiled->getTile(Vec2(float(i / 4), float(i % 4)));
            // A tile that is off has its corners collapsed to zero. The top right corner is the
            // one to ask: even for tile 0 it stands at (16, 16) while the tile is on, whereas the
            // bottom left one is at the origin anyway.
            if (q.tr.x == 0 && q.tr.y == 0)
                off.push_back(i);
        }
        // The action is only half done here. Left running, it would be stepped along with the one
        // the next call starts.
        grid->stopAllActions();
        return off;
    };
    const std::vector<int> first = offTiles(7);
    // Progress 0.5 of 16 tiles turns off 8.
    EXPECT_EQ(first.size(), 8u);
    EXPECT_EQ(offTiles(7), first);
    EXPECT_NE(offTiles(8), first);
    // The generator is a fixed algorithm (MT19937): seed 7 turns off these
    // tiles on every machine (worked out with a separate implementation of it).
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3, 6, 8, 9, 12}));
}

TEST_F(GridActionTest, ReuseAndStopGridDecideWhatTheNextEffectInstalls)
{
    runTo(Waves3D::create(1, Size(4, 4), 1, 10), 1);
    GridBase* first = grid->getGrid();
    ASSERT_NE(first, nullptr);

    // ReuseGrid only sets a count on the installed grid. Each effect that then takes the grid over
    // uses up one: the ripple of the same size brings it from 2 to 1, while the 2 x 2 waves are
    // refused and leave it at 1.
    grid->runAction(ReuseGrid::create(2));
    director->getActionManager()->update(0);
    EXPECT_EQ(first->getReuseGrid(), 2);
    runTo(Ripple3D::create(1, Size(4, 4), Vec2(32, 32), 20, 1, 5), 1);
    EXPECT_EQ(grid->getGrid(), first) << "same size: the grid goes on";
    EXPECT_EQ(first->getReuseGrid(), 1);
    runTo(Waves3D::create(1, Size(2, 2), 1, 10), 1);
    EXPECT_EQ(grid->getGrid(), first) << "another size installs nothing while reuse is asked";
    EXPECT_EQ(first->getReuseGrid(), 1);

    grid->runAction(StopGrid::create());
    director->getActionManager()->update(0);
    EXPECT_FALSE(first->isActive());
    EXPECT_EQ(grid->getGrid(), first);
    grid->runAction(ReuseGrid::create(3));
    director->getActionManager()->update(0);
    EXPECT_EQ(first->getReuseGrid(), 1) << "an inactive grid is not reused";
    // The count left over from above is cleared, so that no reuse is asked for when Liquid starts
    // and it installs an active 3 x 3 grid of its own.
    first->setReuseGrid(0);
    runTo(Liquid::create(1, Size(3, 3), 1, 4), 1);
    EXPECT_NE(grid->getGrid(), first);
    EXPECT_TRUE(grid->getGrid()->isActive());
}

// A kept grid of another size is refused once, with one line, and left as
// it was: the effect does not address cells the grid does not have.
TEST_F(GridActionTest, AReusedGridOfAnotherSizeIsRefusedWithOneLine)
{
    // One effect for each kind of grid, vertex mesh and separate tiles. The size is left open
    // because each case is made twice, first to install the grid and then to clash with it.
    const struct {
        const char* name;
        std::function<FiniteTimeAction*(const Size&)> make;
    } cases[] = {
        {"3D", [](const Size& size) { return Waves3D::create(1, size, 1, 10); }},
        {"tiled", [](const Size& size) { return ShakyTiles3D::create(1, size, 3, false); }},
    };
    for (const auto& c : cases) {
        // Drops the grid of the case before, so the 2 x 2 effect installs a fresh one.
        grid->setGrid(nullptr);
        runTo(c.make(Size(2, 2)), 1);
        GridBase* kept = grid->getGrid();
        ASSERT_NE(kept, nullptr) << c.name;
        grid->runAction(ReuseGrid::create(1));
        director->getActionManager()->update(0);

        std::vector<std::string> lines;
        // The sink receives the address of lines as its user pointer. It has to be taken out again
        // before lines goes out of scope, and also before the ASSERT below, which can leave the
        // test early.
        setLogSink([](const char* line, std::size_t length,
                      void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(line, length); },
                   &lines);
        runTo(c.make(Size(4, 4)), 0.3f);
        // Together the steps reach 0.3 + 5 * 0.1 = 0.8 of the 1 s effect. It is still running
        // then, so a message written on each step would show up as more than one line.
        for (int i = 0; i < 5; ++i) {
            director->getActionManager()->update(0.1f);
            frame();
        }
        setLogSink(nullptr, nullptr);
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << (lines.empty() ? "" : lines.back());
        // The message has to name the size of the kept grid, not just the 4 x 4 that was asked
        // for.
        EXPECT_NE(lines[0].find("2 x 2"), std::string::npos) << lines[0];
        EXPECT_EQ(grid->getGrid(), kept) << c.name;
        EXPECT_EQ(kept->getReuseGrid(), 1) << c.name;
        kept->setReuseGrid(0);
    }
}

TEST_F(GridActionTest, EffectsOnOtherNodesOrDegenerateGridsDoNothingHarmful)
{
    Node* plain = Node::create();
    scene->addChild(plain);
    // The plain node has no grid to work on. For this run and the ones without an expectation, the
    // check is that they return at all.
    runTo(Shaky3D::create(1, Size(2, 2), 3, true), 0.5f, plain);
    runTo(StopGrid::create(), 0, plain);
    // A height of 0.5 is less than one whole tile, which tests the tile counting and the shuffle
    // at their lower limit.
    runTo(ShuffleTiles::create(1, Size(2, 0.5f), 3), 0.5f);
    runTo(TurnOffTiles::create(1, Size(2, 0.5f)), 0.5f);
    runTo(Shaky3D::create(1, Size(2, 2), 0, true), 0.5f);
    auto* mesh = static_cast<Grid3D*>(grid->getGrid());
    EXPECT_EQ(mesh->getVertex(Vec2(1, 1)).x, mesh->getOriginalVertex(Vec2(1, 1)).x) << "a range of 0 shakes nothing";
    runTo(ShakyTiles3D::create(1, Size(2, 2), 0, false), 0.5f);
    runTo(ShatteredTiles3D::create(1, Size(2, 2), 0, true), 0.5f);
    SUCCEED();
}

TEST_F(GridActionTest, ThreeDEffectsMoveTheVerticesTheirRulesSay)
{
    auto mesh = [&] { return static_cast<Grid3D*>(grid->getGrid()); };
    const float pi = 3.1415927f;

    runTo(Waves3D::create(1, Size(4, 4), 2, 10), 0);
    for (const Vec2& p : {Vec2(1, 1), Vec2(3, 2)}) {
        const Vec3 o = mesh()->getOriginalVertex(p);
        // Vertex (1, 1) of a 4 x 4 grid over 64 stands at (16, 16), so its z rises by sin(0.32) *
        // 10 = 3.15.
        EXPECT_NEAR(mesh()->getVertex(p).z, o.z + std::sin((o.x + o.y) * 0.01f) * 10, 1e-4f) << "waves at t = 0";
    }
    grid->stopAllActions();

    runTo(Ripple3D::create(1, Size(4, 4), Vec2(0, 0), 20, 1, 5), 0.25f);
    // The corner (64, 64) is about 90.5 away from the ripple's centre at the origin, far beyond
    // the radius of 20.
    const Vec3 far = mesh()->getOriginalVertex(Vec2(4, 4));
    EXPECT_EQ(mesh()->getVertex(Vec2(4, 4)).z, far.z) << "beyond the radius nothing moves";
    grid->stopAllActions();

    Lens3D* lens = Lens3D::create(1, Size(4, 4), Vec2(32, 32), 30);
    runTo(lens, 0.5f);
    EXPECT_EQ(mesh()->getVertex(Vec2(2, 2)).z, 0.0f) << "the vertex at the lens centre keeps its z";
    // Vertex (1, 2) stands at (16, 32), 16 away from the lens centre and so within the radius of
    // 30.
    const float lensed = mesh()->getVertex(Vec2(1, 2)).z;
    EXPECT_GT(lensed, 0.0f);
    // The lens computes its vertices again only after its position has changed. Setting the effect
    // alone, or the position it already has, leaves the old z in place.
    lens->setLensEffect(2);
    director->getActionManager()->update(0.1f);
    EXPECT_EQ(mesh()->getVertex(Vec2(1, 2)).z, lensed) << "a new effect waits for a new position";
    lens->setPosition(Vec2(32, 32));
    director->getActionManager()->update(0.1f);
    EXPECT_EQ(mesh()->getVertex(Vec2(1, 2)).z, lensed) << "the same position changes nothing";
    // This moves the centre onto vertex (1, 2) itself, so its z can no longer be the lensed one.
    lens->setPosition(Vec2(16, 32));
    director->getActionManager()->update(0.1f);
    EXPECT_NE(mesh()->getVertex(Vec2(1, 2)).z, lensed);
    grid->stopAllActions();

    runTo(Liquid::create(1, Size(4, 4), 1, 8), 0.3f);
    for (const Vec2& p : {Vec2(0, 2), Vec2(4, 1), Vec2(2, 0), Vec2(3, 4)})
        EXPECT_EQ(mesh()->getVertex(p), mesh()->getOriginalVertex(p)) << "liquid keeps the border";
    EXPECT_NE(mesh()->getVertex(Vec2(2, 2)), mesh()->getOriginalVertex(Vec2(2, 2)));
    grid->stopAllActions();

    runTo(Waves::create(1, Size(4, 4), 1, 6, true, true), 0.2f);
    const Vec3 o = mesh()->getOriginalVertex(Vec2(1, 3));
    // The phase is 0.2 * pi * 2 = 1.257. Vertex (1, 3) stands at (16, 48), so x becomes 16 +
    // sin(0.48 + 1.257) * 6 = 21.92. The sine for y takes that 21.92, not 16, which changes y by
    // about 0.04, well above the tolerance.
    const float phase = ((0.2f * pi) * 1) * 2;
    const float x = o.x + std::sin(o.y * 0.01f + phase) * 6;
    EXPECT_NEAR(mesh()->getVertex(Vec2(1, 3)).x, x, 1e-3f);
    EXPECT_NEAR(mesh()->getVertex(Vec2(1, 3)).y, o.y + std::sin(x * 0.01f + phase) * 6, 1e-3f)
        << "y follows the displaced x";
    grid->stopAllActions();

    runTo(FlipX3D::create(1), 1);
    // The float nearest to pi lies slightly above it, so its sine is about -8.7e-8 instead of 0.
    EXPECT_EQ(mesh()->getVertex(Vec2(0, 0)).z, mesh()->getOriginalVertex(Vec2(0, 0)).z + 1)
        << "sin pi is slightly negative in single precision: the floor gives 1";
    grid->stopAllActions();

    for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) {
        runTo(PageTurn3D::create(1, Size(4, 4)), t);
        for (const Vec2& p : {Vec2(0, 0), Vec2(2, 3), Vec2(4, 4)})
            EXPECT_GE(mesh()->getVertex(p).z, 0.5f) << "page turn at " << t;
        EXPECT_TRUE(mesh()->getNeedDepthTestForBlit());
        grid->stopAllActions();
    }
}

TEST_F(GridActionTest, TiledEffectsFollowTheirSweeps)
{
    FadeOutTRTiles* tr = FadeOutTRTiles::create(1, Size(4, 4));
    EXPECT_EQ(tr->testFunc(Size(2, 3), 0), 1.0f) << "every tile is on at t = 0";
    EXPECT_EQ(tr->testFunc(Size(0, 0), 0.1f), 0.0f) << "the bottom-left tile goes at once";
    FadeOutDownTiles* down = FadeOutDownTiles::create(1, Size(4, 4));
    // With H = 4 the limit is (1 - 0.97) * 4 = 0.12, still above 0.1. At t = 1 it is 0 and the row
    // goes.
    EXPECT_GE(down->testFunc(Size(2, 0), 0.97f), 1.0f) << "the bottom row stays while (1 - t) H >= 0.1";
    EXPECT_EQ(down->testFunc(Size(2, 0), 1), 0.0f);

    runTo(TurnOffTiles::create(1, Size(3, 3), 5), 0);
    auto* tiled = static_cast<TiledGrid3D*>(grid->getGrid());
    // In column 0 the bottom left x is 0 even for a tile that is on, so there the top right corner
    // decides.
    auto isOff = [&](int x, int y) {
        const TileQuad q = tiled->getTile(Vec2(float(x), float(y)));
        return q.tr.x == 0 && q.tr.y == 0 && q.bl.x == 0;
    };
    int off = 0;
    for (int i = 0; i < 9; ++i)
        off += isOff(i / 3, i % 3) ? 1 : 0;
    EXPECT_EQ(off, 0);
    director->getActionManager()->update(1);
    off = 0;
    for (int i = 0; i < 9; ++i)
        off += isOff(i / 3, i % 3) ? 1 : 0;
    EXPECT_EQ(off, 9);
    grid->stopAllActions();

    ShuffleTiles* single = ShuffleTiles::create(1, Size(1, 1), 3);
    runTo(single, 0);
    // A single tile can only be shuffled onto its own place, so its delta is zero.
    EXPECT_TRUE(single->getDelta(Size(0, 0)).equals(Size(0, 0)));
}

TEST_F(GridActionTest, ReversesAreTimeReversedClones)
{
    Waves3D* waves = Waves3D::create(1, Size(2, 2), 2, 5);
    waves->setAmplitudeRate(0.5f);
    ActionInterval* reversed = waves->reverse();
    ASSERT_NE(reversed, nullptr);
    // typeid needs the dereferenced object to give the dynamic type; on the pointer it would give
    // ActionInterval* whatever reverse() returned.
    EXPECT_EQ(typeid(*reversed), typeid(ReverseTime));
    // A clone starts with the default amplitude rate of 1 and does not take over the 0.5 set on
    // its source.
    EXPECT_FLOAT_EQ(waves->clone()->getAmplitudeRate(), 1);
    EXPECT_EQ(FlipX3D::create(1)->initWithSize(Size(2, 1), 1), false);
}

} // namespace
