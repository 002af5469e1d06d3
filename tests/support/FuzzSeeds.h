#pragma once
// With GE_FUZZ_SEED_DIR set, the inputs a test feeds a reader are also kept
// there as seeds of that reader's fuzz target. Every run of the tests must
// write the same seeds, for the fuzz run that starts from them to be the same.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace ge::test {

// A test whose inputs name its own scratch folder (a path that differs from
// run to run) holds one of these while it reads them: they are not kept.
class NoFuzzSeeds {
public:
    NoFuzzSeeds() { ++held(); }
    ~NoFuzzSeeds() { --held(); }
    NoFuzzSeeds(const NoFuzzSeeds&) = delete;
    NoFuzzSeeds& operator=(const NoFuzzSeeds&) = delete;
    static int& held()
    {
        static int count = 0;
        return count;
    }
};

// A name made of the bytes, so a seed written twice is kept once.
inline std::string fuzzSeedName(const std::string& bytes)
{
    return std::to_string(std::hash<std::string>()(bytes));
}

// Keeps the bytes as <dir>/<folder>/<name>; a folder of its own is for a
// fuzz target seeded from only some of a test program's inputs.
inline void keepAsFuzzSeedIn(const std::string& folder, const std::string& name, const std::string& bytes)
{
    const char* dir = std::getenv("GE_FUZZ_SEED_DIR");
    if (!dir || !*dir || NoFuzzSeeds::held() > 0)
        return;
    const std::filesystem::path path = std::filesystem::path(dir) / folder;
    std::filesystem::create_directories(path);
    std::ofstream(path / name, std::ios::binary) << bytes;
}

// Keeps the bytes as <dir>/<name>-<a name made of them>.
inline void keepAsFuzzSeed(const std::string& name, const std::string& bytes)
{
    keepAsFuzzSeedIn("", name + "-" + fuzzSeedName(bytes), bytes);
}

} // namespace ge::test
