// The touch listener built for layers and studio input delegates: each
// callback must reach the handler method of its own event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/AutoreleasePool.h"
#include "engine/scene/TouchHandlerListener.h"

using namespace ge;

namespace {

// The struct has no engine base class, so the listener reaches these methods by name alone. Each
// one logs its own word, and a callback wired to the wrong method shows up as a wrong word in the
// list.
struct RecordingHandler {
    std::vector<std::string> calls;
    bool answer = false;

    bool onTouchBegan(Touch*, Event*)
    {
        calls.push_back("began");
        return answer;
    }
    void onTouchMoved(Touch*, Event*) { calls.push_back("moved"); }
    void onTouchEnded(Touch*, Event*) { calls.push_back("ended"); }
    void onTouchCancelled(Touch*, Event*) { calls.push_back("cancelled"); }
    void onTouchesBegan(const std::vector<Touch*>&, Event*) { calls.push_back("all began"); }
    void onTouchesMoved(const std::vector<Touch*>&, Event*) { calls.push_back("all moved"); }
    void onTouchesEnded(const std::vector<Touch*>&, Event*) { calls.push_back("all ended"); }
    void onTouchesCancelled(const std::vector<Touch*>&, Event*) { calls.push_back("all cancelled"); }
};

const std::vector<std::string> kOneByOne = {"began", "moved", "ended", "cancelled"};
const std::vector<std::string> kAllAtOnce = {"all began", "all moved", "all ended", "all cancelled"};

TEST(TouchHandlerListener, EachCallbackReachesItsOwnHandlerMethod)
{
    RecordingHandler handler;
    for (bool swallow : {false, true}) {
        SCOPED_TRACE(swallow ? "swallowing" : "passing touches on");
        handler.calls.clear();
        // The second argument picks the kind of listener: false gives one touch at a time, true
        // gives all touches in one call. The cast comes back null if the other kind was built.
        auto* single = dynamic_cast<EventListenerTouchOneByOne*>(createTouchHandlerListener(&handler, false, swallow));
        ASSERT_NE(single, nullptr);
        EXPECT_EQ(single->isSwallowTouches(), swallow);
        // Both answers are tried, so a listener that returned a constant would fail one of them.
        for (bool answer : {false, true}) {
            handler.answer = answer;
            EXPECT_EQ(single->touchBegan(nullptr, nullptr), answer); // the claim is the handler's
        }
        // The loop above logged "began" twice, and those entries must go before the sequence is
        // compared.
        handler.calls.clear();
        single->touchBegan(nullptr, nullptr);
        single->touchMoved(nullptr, nullptr);
        single->touchEnded(nullptr, nullptr);
        single->touchCancelled(nullptr, nullptr);
        EXPECT_EQ(handler.calls, kOneByOne);
    }

    handler.calls.clear();
    auto* all = dynamic_cast<EventListenerTouchAllAtOnce*>(createTouchHandlerListener(&handler, true, true));
    ASSERT_NE(all, nullptr);
    const std::vector<Touch*> none;
    all->touchesBegan(none, nullptr);
    all->touchesMoved(none, nullptr);
    all->touchesEnded(none, nullptr);
    all->touchesCancelled(none, nullptr);
    EXPECT_EQ(handler.calls, kAllAtOnce);
    // The test never releases the listeners itself; the pool is drained while the handler they
    // point to is still in scope.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace
