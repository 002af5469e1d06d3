// Name resolution (first lookup through every search path and resolution
// order, then from the full-path cache) and property-list reading of a sprite
// sheet of 500 frames.
#include "engine/foundation/Value.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/PropertyList.h"
#include "engine/platform/host/device/FileUtilsHost.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A scratch folder with a single file, set up as the bundle of the shared FileUtils instance; the
// folder goes when the benchmark returns.
struct Bundle {
    fs::path root;
    ge::FileUtilsHost* fu;
    Bundle()
    {
        // The process id keeps two runs at the same time out of each other's folder.
        root = fs::temp_directory_path() / ("ge-bench-files-" + std::to_string(::getpid()));
        fs::create_directories(root / "res/hd");
        std::ofstream(root / "res/hd/a.png") << "x";
        fu = static_cast<ge::FileUtilsHost*>(ge::FileUtils::getInstance());
        fu->setBundleRoot(root.string());
        // Four paths times two resolutions make eight candidates, and only the last pair, res with
        // hd, holds a.png, so an uncached lookup has to try them all.
        fu->setSearchPaths({"dl1", "dl2", "dl3", "res"});
        fu->setSearchResolutionsOrder({"xhd", "hd"});
    }
    ~Bundle() { fs::remove_all(root); }
};

void BM_FullPathUncached(benchmark::State& state)
{
    Bundle b;
    for (auto _ : state) {
        // Emptied before every lookup, and timed with it.
        b.fu->purgeCachedEntries();
        benchmark::DoNotOptimize(b.fu->fullPathForFilename("a.png"));
    }
}
BENCHMARK(BM_FullPathUncached);

void BM_FullPathCached(benchmark::State& state)
{
    Bundle b;
    // Fills the cache, so that no timed lookup goes to the disk search.
    b.fu->fullPathForFilename("a.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(b.fu->fullPathForFilename("a.png"));
}
BENCHMARK(BM_FullPathCached);

std::string spriteSheetXML()
{
    ge::ValueMap frames;
    for (int i = 0; i < 500; ++i) {
        ge::ValueMap f;
        // Frame 7 becomes "{{7,0},{32,32}}", a position and a size in the text form sprite sheets
        // use.
        f["frame"] = ge::Value("{{" + std::to_string(i) + ",0},{32,32}}");
        f["offset"] = ge::Value("{0,0}");
        f["rotated"] = ge::Value(i % 2 == 0);
        f["sourceSize"] = ge::Value("{32,32}");
        // The map is moved from here, and a new one starts with the next frame.
        frames["frame_" + std::to_string(i) + ".png"] = ge::Value(std::move(f));
    }
    ge::ValueMap sheet{{"frames", ge::Value(std::move(frames))}};
    std::string text;
    ge::PropertyList::writeXML(ge::Value(std::move(sheet)), &text);
    return text;
}

void BM_PropertyListXML(benchmark::State& state)
{
    const std::string text = spriteSheetXML();
    for (auto _ : state) {
        // A new value for each parse, so freeing the parsed tree is timed as well.
        ge::Value v;
        benchmark::DoNotOptimize(ge::PropertyList::parse(text.data(), text.size(), &v));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PropertyListXML);

} // namespace
