#pragma once
// What one load may make: nodes, bytes (of every file read while it runs, of
// what it decodes and of what it clones), objects cloned, and how deep its
// entries nest. The first reader of a load makes the budget; every reader it
// calls, on any road, joins it through LoadBudget::Use, so entries that name
// other files many times over cannot multiply past it. The byte limit is a
// floor plus a share of the distinct files the load reads: honest content
// brings its bytes with it, a few bytes named many times do not. A request
// that would pass a limit is refused, with one log line per limit naming the
// file, the limit in MB and how to raise it; what the reader built before
// stays, and the refusal is recorded for the caller (a Lua binding raises it).
//
// The rule: whatever takes memory for a load (a decode, a build, a pool's
// growth) joins or opens one through Use and takes from it while the Use
// lives. The tests check it through audit().
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

namespace ge {

class LoadBudget : public std::enable_shared_from_this<LoadBudget> {
public:
    enum class Kind {
        Nodes,
        Bytes,
        Clones
    };
    // A count of cheap objects (nodes, pooled particles): each also counts
    // its bytes; the count bounds the time spent making them.
    static constexpr std::uint64_t kMaxNodes = 1000000;
    // What any load may build beyond its files' share: a few KB named many
    // times reach it and stop (240,000 pooled particles of a script fit).
    static constexpr std::uint64_t kMaxBytes = std::uint64_t{128} << 20;
    // Added to the byte limit for each byte of each distinct file the load
    // reads (until it first refuses something): a mostly transparent atlas
    // decodes to about 56 times its file, a tile map's CSV cell of 2 to 4
    // bytes draws a tile of about 230, a layout entry of ~60 bytes builds a
    // node of about 4 KB.
    static constexpr std::uint64_t kBytesPerFileByte = 128;
    static constexpr std::uint64_t kMaxClones = 100000;
    // The pixels of one image, as common image libraries cap them (a 9,459 x
    // 9,459 picture; 341 MB as RGBA).
    static constexpr std::uint64_t kMaxPixels = 89478485;
    // About what one node of a load holds besides its entry's bytes: a
    // widget with its layout parameter, components and draw commands takes
    // about 3 KB. Nodes count by it against the byte limit, so that the byte
    // limit bounds a load's memory whatever it builds.
    static constexpr std::uint64_t kNodeBytes = 4096;
    // Entries nest at most this deep across every file of the load: each
    // level is a few stack frames in the recursive readers.
    static constexpr int kMaxDepth = 64;
    // Files of the load that embed one another (a layout placing a layout
    // placing a layout...) are open at most this many at a time.
    static constexpr int kMaxEmbedding = 8;

    struct Limits {
        std::uint64_t nodes = kMaxNodes;
        std::uint64_t bytes = kMaxBytes;
        std::uint64_t clones = kMaxClones;
        int depth = kMaxDepth;
        std::uint64_t bytesPerFileByte = kBytesPerFileByte;
        std::uint64_t pixels = kMaxPixels;
        int embedding = kMaxEmbedding;
    };

    // The limits of the loads that start after the call (on any thread).
    static void setDefaults(const Limits& limits);
    static Limits defaults();

    // Refusals on this thread so far, and the last one's line: a caller that
    // notes the count before a load can tell whether the load was cut.
    static std::uint64_t refusals();
    static std::string lastRefusal();

    // What broke the rule, counted for the tests and fuzz targets (nothing
    // else reads it): takes from a budget no Use holds (memory made outside
    // any load, such as a pool growing after its load ended) and bytes or
    // counts given back beyond what a load took (which would let it take
    // past its limit without refusing). `first` names the first such take.
    struct Audit {
        std::uint64_t outside = 0;
        std::uint64_t excess = 0;
        std::string first;
    };
    static Audit audit();

    LoadBudget();
    explicit LoadBudget(const Limits& limits) : _limits(limits) {}
    LoadBudget(const LoadBudget&) = delete;
    LoadBudget& operator=(const LoadBudget&) = delete;

    // The budget of the load in progress on this thread; null outside one.
    static std::shared_ptr<LoadBudget> current();
    // That budget, or a new one for a load that starts here.
    static std::shared_ptr<LoadBudget> currentOrOwn();

    // Joins the load in progress on this thread, or starts one with a budget
    // of its own (or the one handed in); the outer load's comes back after.
    class Use {
    public:
        Use();
        explicit Use(std::shared_ptr<LoadBudget> budget);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        LoadBudget& operator*() const { return *_budget; }
        LoadBudget* operator->() const { return _budget.get(); }
        const std::shared_ptr<LoadBudget>& shared() const { return _budget; }

    private:
        std::shared_ptr<LoadBudget> _budget;
        // Not owned: the outer load's Use, further up this thread's stack, holds it.
        LoadBudget* _outer;
    };

    // One level of nesting; false past the depth limit, refused like any
    // other request: what lies deeper is left out, the rest of the load goes on.
    class Level {
    public:
        Level(LoadBudget& budget, const std::string& file);
        ~Level() { --_budget._depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        explicit operator bool() const { return _accepted; }

    private:
        LoadBudget& _budget;
        bool _accepted;
    };

    // Counts what the file's entries are about to make; false when the
    // count would pass its limit.
    bool take(Kind kind, std::uint64_t count, const std::string& file);
    // Counts the bytes of a file read whole. The first read of a file (by
    // its identity on disk, whatever the path names it) raises the byte limit
    // by bytesPerFileByte for each of its bytes, until the load refuses
    // something; every read takes its bytes.
    bool takeFile(const std::string& file, std::uint64_t size, std::uint64_t device, std::uint64_t inode);
    // Records a request the reader cut to fit (logged once per limit).
    void refuse(Kind kind, const std::string& file);
    // Records a refusal no limit of the load would lift (a glyph larger than
    // a texture page), logged as the line says, once per load: the caller
    // raises it like any other.
    void refuseOutright(const std::string& line);
    // An image past the pixel limit.
    bool admitPixels(std::uint64_t pixels, const std::string& file);
    // A file that would be the `open`th of the load's files embedding one
    // another; false past the embedding limit.
    bool admitEmbedding(std::size_t open, const std::string& file);
    // A cloned object counts once and by the bytes it copies.
    bool takeClone(std::uint64_t objects, std::uint64_t bytes, const std::string& file)
    {
        return takeWithBytes(Kind::Clones, objects, bytes, file);
    }
    // Nodes count once each and by kNodeBytes each.
    bool takeNodes(std::uint64_t count, const std::string& file)
    {
        return takeWithBytes(Kind::Nodes, count, count * kNodeBytes, file);
    }
    // Pooled things (particles) count as nodes and by their bytes.
    bool takePool(std::uint64_t count, std::uint64_t bytes, const std::string& file)
    {
        return takeWithBytes(Kind::Nodes, count, bytes, file);
    }
    // For what lives and goes (pooled particles): what was taken comes back.
    void giveBack(Kind kind, std::uint64_t count);

    std::uint64_t used(Kind kind) const { return _used[index(kind)]; }
    std::uint64_t limit(Kind kind) const;
    std::uint64_t left(Kind kind) const { return limit(kind) - std::min(used(kind), limit(kind)); }
    int depth() const { return _depth; }
    int deepest() const { return _deepest; }
    // Whether a request of the load has been refused.
    bool spent() const { return _spent; }
    const Limits& limits() const { return _limits; }
    // Bytes of the distinct files read, which raise the byte limit.
    std::uint64_t distinctFileBytes() const { return _distinctFileBytes; }

private:
    static constexpr std::size_t index(Kind kind) { return static_cast<std::size_t>(kind); }
    // Counts a take from a budget no Use holds (see audit()).
    void checkHeld(const std::string& file) const;
    bool takeHeld(Kind kind, std::uint64_t count, const std::string& file);
    // Takes both counts, or neither (the first limit passed is named).
    bool takeWithBytes(Kind kind, std::uint64_t count, std::uint64_t bytes, const std::string& file);
    std::string limitText(Kind kind) const;
    // Records a refusal of a limit the counts do not hold (logged once per
    // load through `logged`).
    void refuseOnce(bool& logged, const std::string& file, const std::string& limit);

    Limits _limits;
    std::uint64_t _used[3] = {0, 0, 0};
    std::uint64_t _distinctFileBytes = 0;
    // Files already read, by device and inode: kept as numbers, so what a
    // load allocates and does is the same whatever numbers a machine gives.
    std::set<std::pair<std::uint64_t, std::uint64_t>> _filesRead;
    // Refusals said through refuseOutright.
    std::unordered_set<std::string> _saidOutright;
    int _depth = 0;
    int _deepest = 0;
    bool _spent = false;
    bool _logged[3] = {false, false, false};
    bool _pixelsLogged = false;
    bool _depthLogged = false;
    bool _embeddingLogged = false;
    // The Uses holding the budget, on any thread (a loader thread's among them).
    std::atomic<int> _holders{0};
};

} // namespace ge
