#include "engine/foundation/LoadBudget.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <utility>

namespace ge {

namespace {

// The budget of the load in progress on this thread; its Use holds it.
thread_local LoadBudget* s_current = nullptr;

const char* kindName(LoadBudget::Kind kind)
{
    switch (kind) {
    case LoadBudget::Kind::Nodes: return "nodes";
    case LoadBudget::Kind::Bytes: return "bytes";
    case LoadBudget::Kind::Clones: return "cloned objects";
    }
    return "";
}

} // namespace

LoadBudget::LoadBudget() : _limits(Limits()) {}

std::shared_ptr<LoadBudget> LoadBudget::current()
{
    return s_current ? s_current->shared_from_this() : nullptr;
}

std::shared_ptr<LoadBudget> LoadBudget::currentOrOwn()
{
    return s_current ? s_current->shared_from_this() : std::make_shared<LoadBudget>();
}

LoadBudget::Use::Use() : Use(currentOrOwn()) {}

LoadBudget::Use::Use(std::shared_ptr<LoadBudget> budget)
    : _budget(budget ? std::move(budget) : std::make_shared<LoadBudget>()), _outer(s_current)
{
    s_current = _budget.get();
}

LoadBudget::Use::~Use()
{
    s_current = _outer;
}

LoadBudget::Level::Level(LoadBudget& budget, const std::string& file) : _budget(budget)
{
    _accepted = ++budget._depth <= budget._limits.depth;
    if (_accepted) {
        budget._deepest = std::max(budget._deepest, budget._depth);
    } else if (!budget._depthLogged) {
        budget._depthLogged = true;
        log("%s: entries nested deeper than %d are left out", file.c_str(), budget._limits.depth);
    }
}

std::uint64_t LoadBudget::limit(Kind kind) const
{
    switch (kind) {
    case Kind::Nodes: return _limits.nodes;
    case Kind::Bytes: return _limits.bytes;
    case Kind::Clones: return _limits.clones;
    }
    return 0;
}

bool LoadBudget::take(Kind kind, std::uint64_t count, const std::string& file)
{
    std::uint64_t& used = _used[index(kind)];
    if (count <= limit(kind) - used) {
        used += count;
        return true;
    }
    refuse(kind, file);
    return false;
}

bool LoadBudget::takeWithBytes(Kind kind, std::uint64_t count, std::uint64_t bytes, const std::string& file)
{
    for (const auto& [what, amount] : {std::pair{kind, count}, std::pair{Kind::Bytes, bytes}})
        if (amount > left(what)) {
            refuse(what, file);
            return false;
        }
    take(kind, count, file);
    return take(Kind::Bytes, bytes, file);
}

void LoadBudget::refuse(Kind kind, const std::string& file)
{
    _spent = true;
    if (!std::exchange(_logged[index(kind)], true))
        log("%s: the load passes its limit of %llu %s; the rest of it is left out", file.c_str(),
            static_cast<unsigned long long>(limit(kind)), kindName(kind));
}

void LoadBudget::giveBack(Kind kind, std::uint64_t count)
{
    std::uint64_t& used = _used[index(kind)];
    used -= std::min(count, used);
}

} // namespace ge
