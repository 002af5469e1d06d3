#include "engine/navigation/CrowdAnimation.h"

#include <recastnavigation/DetourCrowd.h>

namespace ge {

namespace {

// An explicit instantiation may name a private member; the friend function
// it defines hands the member pointer out.
struct AnimationsTag {
    using Member = dtCrowdAgentAnimation* dtCrowd::*;
    friend Member memberOf(AnimationsTag);
};

template <class Tag, typename Tag::Member M>
struct Expose {
    friend typename Tag::Member memberOf(Tag) { return M; }
};

template struct Expose<AnimationsTag, &dtCrowd::m_agentAnims>;

} // namespace

dtCrowdAgentAnimation* crowdAgentAnimation(dtCrowd* crowd, int index)
{
    if (!crowd || index < 0 || index >= crowd->getAgentCount())
        return nullptr;
    dtCrowdAgentAnimation* table = crowd->*memberOf(AnimationsTag{});
    return table ? &table[index] : nullptr;
}

} // namespace ge
