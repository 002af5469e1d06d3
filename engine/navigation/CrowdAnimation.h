#pragma once
// The crowd keeps each agent's off-mesh traversal (link end points, whether
// the crowd animates it) in a table it does not expose; this reaches one
// entry of it without changing the library.
class dtCrowd;
struct dtCrowdAgentAnimation;

namespace ge {

// The traversal record of the crowd agent at index, or null for a missing
// crowd or an index outside the crowd.
dtCrowdAgentAnimation* crowdAgentAnimation(dtCrowd* crowd, int index);

} // namespace ge
