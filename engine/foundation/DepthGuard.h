#pragma once
// Every recursive walk whose shape a script decides (what a node holds, colour
// and opacity cascades, marking listeners dirty, converting script tables to
// values) holds one of these per level. A cycle that slipped past the checks,
// or a tree deep enough to exhaust the stack, then stops the walk with a log
// line instead of overflowing. All guards on a thread share one count, as all
// such walks share that thread's stack (a cascade may run inside a visit).

namespace ge {

class DepthGuard {
public:
    // Deeper than any tree a game builds; shallow enough for the stack of a
    // sanitized build with every walk nested in another.
    static constexpr int kMaxDepth = 512;

    // `walk` names the walk in the log line of a refusal.
    explicit DepthGuard(const char* walk);
    ~DepthGuard();
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

    // False past the limit: the walk must go no deeper from this level.
    explicit operator bool() const { return _entered; }

private:
    bool _entered;
};

} // namespace ge
