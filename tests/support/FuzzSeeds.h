#pragma once
// With GE_FUZZ_SEED_DIR set, the inputs a test feeds a reader are also kept
// there as seeds of that reader's fuzz target.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ge::test {

inline void keepAsFuzzSeed(const std::string& name, const std::string& bytes)
{
    const char* dir = std::getenv("GE_FUZZ_SEED_DIR");
    if (!dir || !*dir)
        return;
    static int count = 0;
    std::ofstream(std::string(dir) + "/" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count),
                  std::ios::binary)
        << bytes;
}

// The same in a folder of its own, <dir>/<folder>/<name>, for a fuzz target
// seeded from only some of a test program's inputs.
inline void keepAsFuzzSeedIn(const std::string& folder, const std::string& name, const std::string& bytes)
{
    const char* dir = std::getenv("GE_FUZZ_SEED_DIR");
    if (!dir || !*dir)
        return;
    const std::filesystem::path path = std::filesystem::path(dir) / folder;
    std::filesystem::create_directories(path);
    std::ofstream(path / name, std::ios::binary) << bytes;
}

} // namespace ge::test
