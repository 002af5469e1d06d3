// The shake action: jitter within the strength around the start position,
// the node put back when it stops, and the scripts' class "Shake".
#include "engine/actions/ActionManager.h"
#include "engine/scene/Node.h"
#include "game/modules/Shake.h"
#include "tests/game/modules/BindingError.h"
#include "tests/game/modules/GameLuaFixture.h"

#include <cstdlib>

namespace {

// Runs each shake under an action manager of its own that is stepped by hand, so only the test
// decides how far a shake has got. The node starts at (100, 50), and the checks measure against
// that point.
class ShakeAction : public GameLua {
protected:
    void SetUp() override
    {
        GameLua::SetUp();
        node = ge::Node::create();
        // The fixture keeps its own reference for the whole test; TearDown gives it back.
        node->retain();
        node->setPosition(100, 50);
    }
    void TearDown() override
    {
        // The actions go first, while the node they act on is still held.
        manager->removeAllActions();
        manager->release();
        node->release();
    }

    // Steps the manager until the action is done, checking every position.
    template <class Check>
    void runToEnd(Shake* shake, Check check)
    {
        manager->addAction(shake, node, false);
        // Twenty steps of 0.1 s cover 2 s, twice the longest shake given to this method, so a
        // shake that never ends cannot hang the test.
        for (int i = 0; i < 20 && manager->getNumberOfRunningActionsInTarget(node) > 0; ++i) {
            manager->update(0.1f);
            // The step that ends the action also puts the node back, so the check sees positions
            // from a running shake only and callers test the final position themselves.
            if (manager->getNumberOfRunningActionsInTarget(node) > 0)
                check(node->getPosition());
        }
    }

    ge::ActionManager* manager = new ge::ActionManager();
    ge::Node* node = nullptr;
};

} // namespace

TEST_F(ShakeAction, JittersWithinTheStrengthAndPutsTheNodeBack)
{
    std::srand(7);
    // The range checks alone would pass for a node that never moves, so at least one step has to
    // leave x = 100.
    bool movedOnX = false;
    runToEnd(Shake::create(1.0f, 10.0f, 0.0f), [&](const ge::Vec2& p) {
        EXPECT_GE(p.x, 90.0f);
        EXPECT_LE(p.x, 110.0f);
        EXPECT_EQ(p.y, 50.0f);
        movedOnX = movedOnX || p.x != 100.0f;
    });
    EXPECT_TRUE(movedOnX);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0);
    EXPECT_EQ(node->getPosition(), ge::Vec2(100, 50)) << "back exactly at the start";
}

TEST_F(ShakeAction, ReverseAndCloneKeepTheRange)
{
    Shake* shake = Shake::create(0.5f, 3.0f, 4.0f);
    // Reversing negates both strengths and keeps the duration. The jitter goes both ways from the
    // start, so the range stays 3 on x and 4 on y.
    Shake* reversed = shake->reverse();
    Shake* copy = shake->clone();
    EXPECT_EQ(reversed->getStrengthX(), -3.0f);
    EXPECT_EQ(reversed->getStrengthY(), -4.0f);
    EXPECT_EQ(reversed->getDuration(), 0.5f);
    EXPECT_EQ(copy->getStrengthX(), 3.0f);
    EXPECT_EQ(copy->getStrengthY(), 4.0f);
    runToEnd(reversed, [](const ge::Vec2& p) {
        EXPECT_LE(std::abs(p.x - 100.0f), 3.0f);
        EXPECT_LE(std::abs(p.y - 50.0f), 4.0f);
    });
    EXPECT_EQ(node->getPosition(), ge::Vec2(100, 50));
}

TEST_F(ShakeAction, StoppingEarlyRestoresAndAnUnstartedShakeIsHarmless)
{
    // Two steps of 0.1 s are far from the end of a 5 s shake, so the node cannot be back because
    // the time ran out.
    Shake* shake = Shake::create(5.0f, 20.0f);
    manager->addAction(shake, node, false);
    manager->update(0.1f);
    manager->update(0.1f);
    EXPECT_NE(node->getPosition(), ge::Vec2(100, 50));
    shake->stop();
    manager->removeAction(shake);
    EXPECT_EQ(node->getPosition(), ge::Vec2(100, 50));

    // Never given to a manager, this one has no node to move, and both calls have to cope with
    // that.
    Shake* idle = Shake::create(1.0f, 1.0f);
    idle->update(0.5f);
    idle->stop();
}

TEST_F(ShakeAction, ScriptClass)
{
    run("node = ge.Node:create() node:setPosition(5, 6)");
    // The rows share one Lua state and their order matters: one row moves the node to (9, 9) under
    // a running shake and stops it, and the row after it reads back 5,6, the position set before
    // the table.
    const struct {
        const char* body;
        const char* result;
    } cases[] = {
        {"local s = Shake:create(1, 2) return tolua.type(s) .. ' ' .. s:getDuration()", "Shake 1"},
        {"local s = Shake:create(1, 2, 3):reverse() return tolua.type(s)", "Shake"},
        {"return tolua.type(Shake:new())", "Shake"},
        {"local s = Shake:new() return tostring(s:initWithDuration(2, 1, 1)) .. ' ' .. s:getDuration()", "true 2"},
        {"local s = Shake:create(1, 2) node:runAction(s) node:setPosition(9, 9) return s:stop() == s", "true"},
        {"local x, y = node:getPosition() return x .. ',' .. y", "5,6"},
        {"Shake:create(1)", "error: Shake:create has wrong number of arguments: 1, was expecting 2 \n"},
        {"Shake:create(1, 2, 3, 4)", "error: Shake:create has wrong number of arguments: 4, was expecting 2 \n"},
        {"Shake:create(1, 'x')", "error: Shake:create has wrong number of arguments: 2, was expecting 2 \n"},
        {"Shake:new(1)", "error: Shake:Shake has wrong number of arguments: 1, was expecting 0 \n"},
        {"Shake:new():initWithDuration(1, 'x', 2)",
         "error: invalid arguments in function 'lua_shake_Shake_initWithDuration'"},
        {"Shake:new():initWithDuration(1)",
         "error: Shake:initWithDuration has wrong number of arguments: 1, was expecting 3 \n"},
        {"Shake.stop(node)", "error: invalid 'self' in function 'lua_shake_Shake_stop': an object of class ge.Node "
                             "where Shake was wanted; call it with ':' (object:stop(...)), not '.'"},
        {"Shake:new():stop(1)", "error: Shake:stop has wrong number of arguments: 1, was expecting 0 \n"},
    };
    for (const auto& c : cases)
        if (std::string(c.result).rfind("error: ", 0) == 0)
            EXPECT_TRUE(saysBindingText(eval(c.body), c.result)) << c.body;
        else
            EXPECT_EQ(eval(c.body), c.result) << c.body;
    run("node:stopAllActions() node = nil");
}
