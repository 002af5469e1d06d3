/*
 * Meters a load's nodes, bytes and clones, and caps its depth, image size and embedding. A Use
 * puts its budget in this thread's s_current, a default Use made inside it joins that budget, and
 * the destructor puts the outer one back, so Uses must end in reverse order on the thread that
 * made them. A take changes the counts only when it fits what is left; otherwise a refusal marks
 * the budget spent. Defaults and audit counts are shared by all threads under a mutex each, while
 * refusal counts are kept per thread.
 */
#include "engine/foundation/LoadBudget.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace ge {

namespace {

// The budget of the load in progress on this thread; its Use holds it.
thread_local LoadBudget* s_current = nullptr;

// Refusals made on this thread, and the last one's line.
thread_local std::uint64_t s_refusals = 0;
thread_local std::string s_lastRefusal;

std::mutex s_defaultsMutex;
LoadBudget::Limits s_defaults;

std::mutex s_auditMutex;
LoadBudget::Audit s_audit;

// The member pointer picks the Audit counter to raise, and first keeps only the earliest text.
void noteAudit(std::uint64_t LoadBudget::Audit::*count, std::uint64_t amount, const std::string& what)
{
    std::lock_guard<std::mutex> lock(s_auditMutex);
    if (s_audit.first.empty())
        s_audit.first = what;
    s_audit.*count += amount;
}

std::string megabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g MB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    // Compares before adding, since a sum that wrapped would turn a very high limit into a tiny
    // one.
    return a > ~std::uint64_t{0} - b ? ~std::uint64_t{0} : a + b;
}

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b)
{
    return b != 0 && a > ~std::uint64_t{0} / b ? ~std::uint64_t{0} : a * b;
}

void recordLine(std::string line)
{
    ++s_refusals;
    s_lastRefusal = std::move(line);
    // The line is passed as an argument because a % in a file name would otherwise be read as a
    // format.
    log("%s", s_lastRefusal.c_str());
}

void record(const std::string& file, const std::string& limit)
{
    recordLine(file + ": the load passes its limit of " + limit +
               "; the rest of it is left out (ge.setLoadLimits raises the limits of the loads that follow)");
}

} // namespace

void LoadBudget::setDefaults(const Limits& limits)
{
    std::lock_guard<std::mutex> lock(s_defaultsMutex);
    s_defaults = limits;
}

LoadBudget::Limits LoadBudget::defaults()
{
    std::lock_guard<std::mutex> lock(s_defaultsMutex);
    return s_defaults;
}

std::uint64_t LoadBudget::refusals()
{
    return s_refusals;
}

std::string LoadBudget::lastRefusal()
{
    return s_lastRefusal;
}

LoadBudget::Audit LoadBudget::audit()
{
    std::lock_guard<std::mutex> lock(s_auditMutex);
    return s_audit;
}

// Copies the defaults once, so a later setDefaults leaves this budget as it was.
LoadBudget::LoadBudget() : _limits(defaults()) {}

std::shared_ptr<LoadBudget> LoadBudget::current()
{
    // shared_from_this needs a budget owned by a shared_ptr, which the _budget of its Use
    // provides.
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
    // _outer has already saved the previous pointer, so it can be overwritten here.
    s_current = _budget.get();
    ++_budget->_holders;
}

LoadBudget::Use::~Use()
{
    --_budget->_holders;
    s_current = _outer;
}

LoadBudget::Level::Level(LoadBudget& budget, const std::string& file) : _budget(budget)
{
    // The depth rises even on a refusal because the destructor lowers it regardless. With a limit
    // of 64, the 64th open level passes and the 65th is refused.
    _accepted = ++budget._depth <= budget._limits.depth;
    if (_accepted)
        budget._deepest = std::max(budget._deepest, budget._depth);
    else
        budget.refuseOnce(budget._depthLogged, file, std::to_string(budget._limits.depth) + " levels of nesting");
}

std::uint64_t LoadBudget::limit(Kind kind) const
{
    switch (kind) {
    case Kind::Nodes: return _limits.nodes;
    case Kind::Bytes:
        // With the default limits, one distinct file of 1 MB adds 128 MB to the 128 MB floor,
        // giving 256 MB.
        return saturatingAdd(_limits.bytes, saturatingMultiply(_distinctFileBytes, _limits.bytesPerFileByte));
    case Kind::Clones: return _limits.clones;
    }
    return 0;
}

std::string LoadBudget::limitText(Kind kind) const
{
    switch (kind) {
    case Kind::Nodes: return std::to_string(limit(kind)) + " nodes";
    case Kind::Bytes:
        return megabytes(limit(kind)) + " (" + megabytes(_limits.bytes) + " and " +
               std::to_string(_limits.bytesPerFileByte) + " bytes for each byte of the " +
               megabytes(_distinctFileBytes) + " of distinct files it read)";
    case Kind::Clones: return std::to_string(limit(kind)) + " cloned objects";
    }
    return "";
}

void LoadBudget::checkHeld(const std::string& file) const
{
    // Only noted for the audit; the take itself goes on as usual.
    if (_holders == 0)
        noteAudit(&Audit::outside, 1, file + ": taken outside any load");
}

bool LoadBudget::take(Kind kind, std::uint64_t count, const std::string& file)
{
    checkHeld(file);
    return takeHeld(kind, count, file);
}

bool LoadBudget::takeHeld(Kind kind, std::uint64_t count, const std::string& file)
{
    std::uint64_t& used = _used[index(kind)];
    // Comparing with what is left avoids an overflow in used + count. A count that lands exactly
    // on the limit still fits.
    if (count <= left(kind)) {
        used += count;
        return true;
    }
    refuse(kind, file);
    return false;
}

bool LoadBudget::takeFile(const std::string& file, std::uint64_t size, std::uint64_t device, std::uint64_t inode)
{
    // Once cut, the load grows no more: files read after a refusal (the
    // many small ones of a hostile layout) would otherwise buy room.
    if (!_spent && _filesRead.emplace(device, inode).second)
        _distinctFileBytes = saturatingAdd(_distinctFileBytes, size);
    // Comes after the limit has risen, so a new file's bytes can use the room they just added; a
    // repeated read adds no room and still pays.
    return take(Kind::Bytes, size, file);
}

bool LoadBudget::admitPixels(std::uint64_t pixels, const std::string& file)
{
    if (pixels <= _limits.pixels)
        return true;
    refuseOnce(_pixelsLogged, file, std::to_string(_limits.pixels) + " pixels for an image");
    return false;
}

bool LoadBudget::admitEmbedding(std::size_t open, const std::string& file)
{
    // A negative limit is treated as 0, since the cast to size_t would make it huge.
    if (open <= static_cast<std::size_t>(std::max(_limits.embedding, 0)))
        return true;
    refuseOnce(_embeddingLogged, file, std::to_string(_limits.embedding) + " files embedded in one another");
    return false;
}

void LoadBudget::refuseOnce(bool& logged, const std::string& file, const std::string& limit)
{
    _spent = true;
    // Repeats mark the load spent but write no second line and leave refusals() unchanged.
    if (!std::exchange(logged, true))
        record(file, limit);
}

bool LoadBudget::takeWithBytes(Kind kind, std::uint64_t count, std::uint64_t bytes, const std::string& file)
{
    checkHeld(file);
    // Checks both amounts before taking either, so a refusal leaves both counts alone. With
    // default limits and no file read, takeNodes(32769) fits the node count but needs 134221824
    // bytes, 4096 too many, so the byte limit is the one named.
    for (const auto& [what, amount] : {std::pair{kind, count}, std::pair{Kind::Bytes, bytes}})
        if (amount > left(what)) {
            refuse(what, file);
            return false;
        }
    takeHeld(kind, count, file);
    return takeHeld(Kind::Bytes, bytes, file);
}

void LoadBudget::refuse(Kind kind, const std::string& file)
{
    bool& logged = _logged[index(kind)];
    // The limit text is built only for the first refusal, as refuseOnce ignores it afterwards.
    refuseOnce(logged, file, logged ? std::string() : limitText(kind));
}

void LoadBudget::refuseOutright(const std::string& line)
{
    _spent = true;
    // Remembers whole lines rather than one flag, so different outright refusals are each logged
    // once per budget.
    if (_saidOutright.insert(line).second)
        recordLine(line);
}

void LoadBudget::giveBack(Kind kind, std::uint64_t count)
{
    std::uint64_t& used = _used[index(kind)];
    if (count > used)
        noteAudit(&Audit::excess, count - used, "given back beyond what the load took");
    // Stops at zero instead of wrapping: giving back 8 when 5 were taken leaves 0 and adds 3 to
    // the excess count.
    used -= std::min(count, used);
}

} // namespace ge
