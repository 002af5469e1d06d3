#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "engine/platform/host/display/GLViewImpl.h"
#include "engine/scene/Scene.h"
#include "engine/text/LabelStatsDisplay.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/GLTestContext.h"

using namespace ge;

namespace {

constexpr int kSize = 128;

// A running scene on a headless view, black background, nothing in it: any
// lit pixel comes from the statistics.
class StatsDisplayTest : public SceneFixture {
protected:
    StatsDisplayTest() : SceneFixture(Size(kSize, kSize)) {}

    void SetUp() override
    {
        // Other tests here draw through a director bound to a bare GL
        // context; this one needs a director that owns its view from the start.
        if (Director::hasInstance()) {
            Director::getInstance()->end();
            Director::getInstance()->mainLoop();
        }
        SceneFixture::SetUp();
        view = GLViewImpl::createWithRect("stats", Rect(0, 0, kSize, kSize));
        if (!view)
            GTEST_SKIP() << "no EGL display";
        director->setOpenGLView(view);
        director->setProjection(Director::Projection::_2D);
        director->setClearColor(Color4F(0, 0, 0, 1));
        runScene();
    }
    void TearDown() override
    {
        director->setDisplayStats(false);
        SceneFixture::TearDown();
    }

    // Lit pixels in the bottom-left quarter of the frame just drawn.
    int litInCorner() const
    {
        const std::vector<unsigned char> pixels = test::readPixels(0, 0, kSize / 2, kSize / 2);
        int lit = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 60;
        return lit;
    }

    GLViewImpl* view = nullptr;
};

} // namespace

TEST_F(StatsDisplayTest, TheDirectorShowsItsStatisticsWithLabelsByDefault)
{
    EXPECT_NE(dynamic_cast<LabelStatsDisplay*>(director->getStatsDisplay()), nullptr);

    director->drawScene();
    EXPECT_EQ(litInCorner(), 0);

    director->setDisplayStats(true);
    director->drawScene();
    director->drawScene();
    EXPECT_GT(litInCorner(), 40);
    // Three lines stacked from the origin: the frame rate at the bottom and
    // the vertices on top, so both the lowest and the highest rows are lit.
    const std::vector<unsigned char> bottom = test::readPixels(0, 0, kSize / 2, 18);
    const std::vector<unsigned char> top = test::readPixels(0, 44, kSize / 2, 18);
    auto anyLit = [](const std::vector<unsigned char>& p) {
        for (std::size_t i = 0; i < p.size(); i += 4)
            if (p[i] + p[i + 1] + p[i + 2] > 60)
                return true;
        return false;
    };
    EXPECT_TRUE(anyLit(bottom));
    EXPECT_TRUE(anyLit(top));

    director->setDisplayStats(false);
    director->drawScene();
    EXPECT_EQ(litInCorner(), 0);
}

TEST_F(StatsDisplayTest, ReplacingTheDisplayDropsTheLabels)
{
    director->setDisplayStats(true);
    director->drawScene();
    ASSERT_GT(litInCorner(), 0);
    // The base display shows nothing, even with the statistics on.
    director->setStatsDisplay(nullptr);
    director->drawScene();
    EXPECT_EQ(litInCorner(), 0);
}
