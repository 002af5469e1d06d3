// Settings kept through UserDefault: a game clearing 5,000 saved keys one by
// one, then the frame's end that writes the store.
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/UserDefault.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void BM_DeleteSettingsOneByOne(benchmark::State& state)
{
    // The process id gives benchmark processes running side by side separate folders.
    const fs::path root = fs::temp_directory_path() / ("ge-bench-settings-" + std::to_string(::getpid()));
    fs::create_directories(root / "caches");
    ::setenv("GE_CACHES_PATH", (root / "caches").c_str(), 1);
    ge::FileUtils::getInstance()->setWritablePath(root.string() + "/");
    ge::UserDefault* defaults = ge::UserDefault::getInstance();
    std::vector<std::string> keys;
    for (int i = 0; i < state.range(0); ++i)
        keys.push_back("level-" + std::to_string(i));
    for (auto _ : state) {
        // The timed part deletes every key, so each iteration must put them back first. Flushing
        // while the timer is paused keeps the cost of writing the refill out of the result; only
        // the deletions and the save after them are measured.
        state.PauseTiming();
        for (std::size_t i = 0; i < keys.size(); ++i)
            defaults->setIntegerForKey(keys[i].c_str(), static_cast<int>(i));
        defaults->flush();
        state.ResumeTiming();
        for (const std::string& key : keys)
            defaults->deleteValueForKey(key.c_str());
        ge::UserDefault::saveChanges(std::chrono::steady_clock::now());
    }
    // The store is destroyed before its folder is removed and the path reset, so a later
    // getInstance() does not return an object set up for the scratch folder.
    ge::UserDefault::destroyInstance();
    ge::FileUtils::getInstance()->setWritablePath("");
    fs::remove_all(root);
}
BENCHMARK(BM_DeleteSettingsOneByOne)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
