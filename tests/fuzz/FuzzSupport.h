#pragma once

// What the fuzz targets share: quiet logs, seeds written at start-up, and
// inputs handed over as files.

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

using Seeds = std::vector<std::pair<std::string, std::string>>;

inline void dropLine(const char*, std::size_t, void*) {}

// Silences the readers' log lines, and, when GE_FUZZ_SEED_DIR names a folder,
// writes the target's seeds there (before libFuzzer reads its corpus folders,
// so that folder can be one of them).
inline void start(const char* target, const Seeds& seeds)
{
    std::freopen("/dev/null", "w", stdout);
    ge::setLogSink(&dropLine, nullptr);
    const char* dir = std::getenv("GE_FUZZ_SEED_DIR");
    if (!dir)
        return;
    for (const auto& [name, bytes] : seeds) {
        const std::string path = std::string(dir) + "/" + target + "-" + name;
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
}

// start() for readers that need the director's services (file utilities,
// caches) up before the first input.
inline void startWithDirector(const char* target, const Seeds& seeds = {})
{
    start(target, seeds);
    ge::Director::getInstance();
}

// One input is one load: a budget handed in as the first reader of a load
// hands it on, small enough that no input spends the run (the files it reads
// add nothing to it). Once the input is done, no count is past its limit and
// every level of nesting was left.
class InputLoad {
public:
    InputLoad() : _load(std::make_shared<ge::LoadBudget>(ge::LoadBudget::Limits{20000, 16u << 20, 20000, 64, 0})) {}
    ~InputLoad()
    {
        using Kind = ge::LoadBudget::Kind;
        for (Kind kind : {Kind::Nodes, Kind::Bytes, Kind::Clones})
            if (_load->used(kind) > _load->limit(kind))
                std::abort();
        if (_load->depth() != 0)
            std::abort();
    }
    InputLoad(const InputLoad&) = delete;
    InputLoad& operator=(const InputLoad&) = delete;

private:
    ge::LoadBudget::Use _load;
};

// Lets go of what one input left in the autorelease pool.
inline void releaseAutoreleased()
{
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

// Writes the input as the named file of a scratch folder that is first on
// the search paths (removed at exit); the name to load. Inputs reach the
// loaders games call, by file name.
inline std::string asFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    static const ge::test::ScratchFolder folder("fuzz-input");
    static const bool searched = (ge::FileUtils::getInstance()->addSearchPath(folder.path(), true), true);
    (void)searched;
    folder.write(name, std::string(reinterpret_cast<const char*>(data), size));
    return name;
}

template <class Bytes>
std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace fuzz
