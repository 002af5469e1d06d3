#pragma once
// Which ordinary children of a scrolled container a frame visits. With a clip
// set, a child whose bounds, with those of its visible descendants, lie
// wholly outside it is left out, so that a long list draws only the rows its
// view shows. A child without a size is always visited: its content may lie
// anywhere.
//
// A child left out misses the moves of the frames it sits out; until a frame
// leaves none out, every visited child is given a move, so that none comes
// back into view at a stale place.
#include <cstdint>
#include <optional>

#include "engine/foundation/Geometry.h"

namespace ge {

class Node;

class ChildCulling {
public:
    // The clip in the container's parent's space, or none to visit every child.
    void setClip(const std::optional<Rect>& clip) { _clip = clip; }

    // Starts a visit of the container's children, which are given `flags`.
    void begin(const Node& container, std::uint32_t flags);
    // Whether the child is visited in this visit, and the flags it is given.
    bool admits(const Node& child, std::uint32_t& flags);
    void end();

private:
    std::optional<Rect> _clip;
    Rect _shown; // the clip in the container's own space, for this visit
    bool _childMissedMoves = false;
    bool _movedThisVisit = false;
    bool _leftOutThisVisit = false;
};

} // namespace ge
