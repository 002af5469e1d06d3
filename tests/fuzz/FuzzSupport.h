#pragma once

// What the fuzz targets share: quiet logs, and seeds written at start-up.

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"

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

// Lets go of what one input left in the autorelease pool.
inline void releaseAutoreleased()
{
    ge::PoolManager::getInstance()->getCurrentPool()->clear();
}

template <class Bytes>
std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace fuzz
