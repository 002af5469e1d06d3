// Trees a script shapes are walked recursively by every frame and every
// removal; the engine keeps them within what the stack allows.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/DepthGuard.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "tests/engine/widgets/ImageFiles.h"
#include "tests/engine/widgets/LuaWidgetFixture.h"

using namespace ge;

namespace {

using LuaTreeShapes = LuaWidgetFixture<ImageFileFixture>;

// A script nesting nodes far deeper than any game does, the way a loop
// naturally would: each link past the depth limit is refused (the script sees
// the child left without a parent) and the loop carries on from it; the tree
// in the scene then runs frames, leaves and is freed without exhausting the
// stack.
TEST_F(LuaTreeShapes, AScriptCannotNestNodesDeeperThanTheWalksGo)
{
    constexpr int kNodes = 200000;
    constexpr int kMax = DepthGuard::kMaxDepth;
    testing::internal::CaptureStdout();
    run("local top = ge.Node:create() scene:addChild(top) local n, refused = top, 0 "
        "for i = 1, " +
        std::to_string(kNodes) +
        " do local c = ge.Node:create() n:addChild(c) "
        "  if c:getParent() ~= n then refused = refused + 1 end n = c end "
        "local levels, x = 0, top while x do levels = levels + 1 x = x:getChildren()[1] end "
        "note(levels, refused) deep = top");
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("would be deeper than"), std::string::npos);
    // Below the scene, the chain fills every level but the scene's; each
    // chain of refused nodes starts again from one level.
    const int refusals = 1 + (kNodes - (kMax - 1)) / kMax;
    EXPECT_EQ(log(), std::to_string(kMax - 1) + " " + std::to_string(refusals));
    drainPool();
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    for (int frame = 0; frame < 3; ++frame) {
        scheduler->update(0.1f);
        Director::getInstance()->drawScene();
    }
    run("deep:removeFromParent() deep = nil collectgarbage()");
    drainPool();
}

} // namespace
