// Feeds arbitrary bytes to the timeline reader of studio layouts and plays
// what it builds on a small tree.
#include "FuzzSupport.h"

#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/editor-support/studio/timeline/ActionTimelineCache.h"
#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Data.h"
#include "engine/scene/Node.h"

#include <cstddef>
#include <cstdint>

// Each input is parsed into a timeline action and, when that succeeds, the action is run over a
// two-node tree built afresh. The cache entry and the pooled objects are dropped at the end
// whether or not an action came out, so that one input does not carry over into the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (fuzz::start("csb", {}), true);
    (void)started;
    fuzz::InputLoad load;
    using namespace ge::studio::timeline;
    ge::Data bytes;
    bytes.copy(data, static_cast<std::int64_t>(size));
    ActionTimelineCache* cache = ActionTimelineCache::getInstance();
    if (ActionTimeline* action = cache->createActionFromBuffer(bytes, "fuzz.csb")) {
        ge::Node* root = ge::Node::create();
        ge::Node* child = ge::Node::create();
        auto* tag = ge::studio::ComExtensionData::create();
        // Only the child gets an action tag, 7; the root is given no extension data.
        tag->setActionTag(7);
        child->addComponent(tag);
        root->addChild(child);
        action->startWithTarget(root);
        action->gotoFrameAndPlay(0, true);
        // Eight steps of 1/30 s cover about 0.27 s, however long the input's timeline is.
        for (int i = 0; i < 8; ++i)
            action->step(1.0f / 30);
    }
    cache->removeAction("fuzz.csb");
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
