#pragma once
// A walk that may reach one part by several roads (an armature shown on
// several bones, level after level) enters each part once: otherwise its work
// doubles with every level that shares a part. The outermost call of the walk
// holds a Scope; walks of the same kind started inside it (a cascade handed
// on to a display) share its record, which is emptied when it ends.
#include <unordered_set>

namespace ge {

class OnceWalk {
public:
    class Scope {
    public:
        explicit Scope(OnceWalk& walk) : _walk(walk) { ++_walk._depth; }
        ~Scope()
        {
            if (--_walk._depth == 0 && !_walk._reached.empty())
                _walk._reached.clear();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        OnceWalk& _walk;
    };

    // True the first time the running walk reaches the part; true outside
    // any walk.
    bool first(const void* part) { return _depth == 0 || _reached.insert(part).second; }

private:
    int _depth = 0;
    std::unordered_set<const void*> _reached;
};

} // namespace ge
