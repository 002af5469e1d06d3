/*
 * Keeps one process-wide list of named callbacks, each tied to a phase and a rank, and runs a
 * phase's callbacks in rank order. The list and its mutex are built on first use, so hooks can be
 * added during static initialisation.
 */
#include "engine/foundation/DirectorHooks.h"

#include <algorithm>

namespace ge {

std::mutex& DirectorHooks::mutex()
{
    static std::mutex m;
    return m;
}

std::vector<DirectorHooks::Entry>& DirectorHooks::entries()
{
    static std::vector<Entry> list;
    return list;
}

void DirectorHooks::add(Phase phase, Rank rank, const char* name, Hook hook)
{
    std::lock_guard<std::mutex> lock(mutex());
    auto& list = entries();
    // The first add wins: a repeated name in the same phase keeps its old rank and hook.
    const bool known =
        std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.phase == phase && e.name == name; });
    if (!known)
        list.push_back(Entry{phase, rank, name, hook});
}

std::vector<DirectorHooks::Entry> DirectorHooks::ordered(Phase phase)
{
    std::vector<Entry> chosen;
    {
        std::lock_guard<std::mutex> lock(mutex());
        for (const Entry& e : entries())
            if (e.phase == phase)
                chosen.push_back(e);
    }
    // The sort is stable, so hooks of equal rank run in the order they were added.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
    return chosen;
}

void DirectorHooks::run(Phase phase)
{
    // Outside the lock: a hook may create a cache that adds hooks of its own.
    for (const Entry& e : ordered(phase))
        e.hook();
}

std::vector<std::string> DirectorHooks::names(Phase phase)
{
    std::vector<std::string> out;
    for (const Entry& e : ordered(phase))
        out.push_back(e.name);
    return out;
}

} // namespace ge
