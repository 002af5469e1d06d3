// Applying resource updates from the update server on 127.0.0.1: a manifest
// update of 1,000 small assets (each downloaded, checked against its MD5 and
// moved into place) and a single 50 MB package (downloaded, checked, unpacked
// and moved). "MB_per_s" is the update's payload over the whole apply time;
// "peak_rss_MB" the process's peak resident size after the runs (getrusage,
// set-up included: the package is built in memory once) and
// "peak_growth_MB" how far the runs pushed it past the set-up's peak, which
// stays near 0 as long as neither road holds a package or assets in memory.
// The small-asset road is bound by the downloader, which moves its transfers
// once per frame: here a frame every ~5 ms.
//
// Two rows hold the manifest updater to its asset count. U1: a new version
// naming the same 40,000 assets as the installed one plus 1 new, applied
// whole ("seconds", well under 1). U2: a manifest of 200,000 new assets,
// from its download until its batch has had 1,000 outcomes (the server has
// none of the files, so each fails at once), in a child process of its own:
// "peak_MB" is the child's peak resident size, "growth_MB" how far past a
// child that only starts (within 300 MB: the manifest, its plan and a few
// transfers, never a task per asset).
#include <benchmark/benchmark.h>

#include "benchmarks/ChildRun.h"

#include "engine/extensions/AssetsManager.h"
#include "engine/extensions/AssetsManagerEx.h"
#include "engine/extensions/EventListenerAssetsManagerEx.h"
#include "engine/extensions/UpdateFiles.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/network/Downloader.h"
#include "engine/foundation/FileUtils.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/UpdateServer.h"

#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <cstdlib>

using namespace updatetest;
using ge::extension::EventAssetsManagerEx;

namespace {

constexpr int kAssets = 1000;
constexpr std::size_t kAssetBytes = 2048;
constexpr std::size_t kPackageBytes = 50u * 1024 * 1024;

struct Workspace {
    fs::path root;
    Workspace()
    {
        char dir[] = "/tmp/ge-bench-update-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        root = dir;
        ge::Director::getInstance()->getEventDispatcher()->setEnabled(true);
        ge::network::Downloader::setWritableRoot(root.string());
        server().command("clear");
        server().command("root " + (root / "site").string());
    }
    ~Workspace()
    {
        ge::network::Downloader::setWritableRoot("");
        fs::remove_all(root);
    }
};

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Bytes that do not compress, so the package's size is what travels.
std::string noise(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

void BM_ManifestUpdateOf1000SmallAssets(benchmark::State& state)
{
    Workspace ws;
    std::string assets;
    for (int i = 0; i < kAssets; ++i) {
        const std::string name = "a/" + std::to_string(i % 10) + "/asset" + std::to_string(i) + ".bin";
        const std::string content = noise(kAssetBytes, i + 1);
        writeFile(ws.root / "site/pkg" / name, content);
        assets += std::string(i ? "," : "") + "\"" + name + "\": {\"md5\": \"" + md5(content) +
                  "\", \"size\": " + std::to_string(kAssetBytes) + "}";
    }
    writeFile(ws.root / "site/project.manifest",
              "{\"version\": \"2\", \"packageUrl\": \"" + url("/pkg") + "\", \"assets\": {" + assets + "}}");
    writeFile(ws.root / "shipped/project.manifest",
              "{\"version\": \"1\", \"remoteManifestUrl\": \"" + url("/project.manifest") + "\"}");
    const double setupPeak = peakRssMb();
    double seconds = 0;
    int run = 0;
    for (auto _ : state) {
        const fs::path storage = ws.root / ("storage" + std::to_string(run++));
        auto* manager =
            new ge::extension::AssetsManagerEx((ws.root / "shipped/project.manifest").string(), storage.string());
        bool done = false, failed = false;
        auto* listener = ge::extension::EventListenerAssetsManagerEx::create(manager, [&](EventAssetsManagerEx* e) {
            done |= e->getEventCode() == EventAssetsManagerEx::EventCode::UPDATE_FINISHED;
            failed |= e->getEventCode() == EventAssetsManagerEx::EventCode::UPDATE_FAILED;
        });
        auto* dispatcher = ge::Director::getInstance()->getEventDispatcher();
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
        const auto start = std::chrono::steady_clock::now();
        manager->update();
        if (!ge::test::pumpUntil([&] { return done || failed; }, 300) || failed)
            state.SkipWithError("the update did not finish");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        dispatcher->removeEventListener(listener);
        manager->release();
        fs::remove_all(storage);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAssets * kAssetBytes);
    state.counters["MB_per_s"] = state.iterations() * kAssets * kAssetBytes / 1e6 / seconds;
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["peak_growth_MB"] = peakRssMb() - setupPeak;
}

void BM_PackageUpdateOf50MB(benchmark::State& state)
{
    Workspace ws;
    if (!writeZip(ws.root / "site/pkg/big.zip", {{"big/blob.bin", noise(kPackageBytes, 7)}, {"small.lua", "return 1"}}))
        state.SkipWithError("could not write the package");
    const std::string digest = ge::extension::updatefiles::md5OfFile((ws.root / "site/pkg/big.zip").string());
    const double setupPeak = peakRssMb();
    struct Delegate : ge::extension::AssetsManagerDelegateProtocol {
        bool done = false, failed = false;
        void onSuccess() override { done = true; }
        void onError(int) override { failed = true; }
    };
    double seconds = 0;
    int run = 0;
    for (auto _ : state) {
        const fs::path storage = ws.root / ("storage" + std::to_string(run++));
        fs::create_directories(storage);
        Delegate delegate;
        ge::extension::AssetsManager manager(url("/pkg/").c_str(), "", (storage.string() + "/").c_str());
        manager.setDelegate(&delegate);
        const auto start = std::chrono::steady_clock::now();
        manager.downloadPackage("big.zip", std::to_string(run), digest);
        if (!ge::test::pumpUntil([&] { return (delegate.done || delegate.failed) && !manager.isBusy(); }, 300) ||
            delegate.failed)
            state.SkipWithError("the update did not finish");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fs::remove_all(storage);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPackageBytes);
    state.counters["MB_per_s"] = state.iterations() * kPackageBytes / 1e6 / seconds;
    state.counters["peak_rss_MB"] = peakRssMb();
    state.counters["peak_growth_MB"] = peakRssMb() - setupPeak;
}

// The assets part of a manifest: count assets named after the prefix, each
// of the given bytes.
std::string assetsJson(int count, const std::string& prefix, const std::string& content)
{
    const std::string entry =
        "\": {\"md5\": \"" + md5(content) + "\", \"size\": " + std::to_string(content.size()) + "}";
    std::string json;
    for (int i = 0; i < count; ++i)
        json += std::string(i ? "," : "") + "\"" + prefix + std::to_string(i % 100) + "/" + std::to_string(i) + entry;
    return json;
}

std::string manifestJson(const std::string& version, const std::string& assets)
{
    return "{\"version\": \"" + version + "\", \"packageUrl\": \"" + url("/pkg") + "\", \"remoteManifestUrl\": \"" +
           url("/project.manifest") + "\", \"assets\": {" + assets + "}}";
}

// Runs an update of the shipped manifest until stop() holds: the seconds
// from the call to update() on, negative when that did not come in time.
double runUpdate(const Workspace& ws, const std::function<bool(EventAssetsManagerEx::EventCode)>& stop)
{
    auto* manager = new ge::extension::AssetsManagerEx((ws.root / "shipped/project.manifest").string(),
                                                       (ws.root / "storage").string());
    bool done = false;
    auto* listener = ge::extension::EventListenerAssetsManagerEx::create(
        manager, [&](EventAssetsManagerEx* e) { done |= stop(e->getEventCode()); });
    auto* dispatcher = ge::Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    const auto start = std::chrono::steady_clock::now();
    manager->update();
    const bool ended = ge::test::pumpUntil([&] { return done; }, 300);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    dispatcher->removeEventListener(listener);
    manager->release();
    fs::remove_all(ws.root / "storage");
    return ended ? seconds : -1;
}

void BM_U1_NewVersionOf40000UnchangedAssetsAnd1New(benchmark::State& state)
{
    Workspace ws;
    constexpr int kUnchanged = 40000;
    const std::string assets = assetsJson(kUnchanged, "a/", "same");
    writeFile(ws.root / "shipped/project.manifest", manifestJson("1", assets));
    writeFile(ws.root / "site/project.manifest",
              manifestJson("2", assets + ", \"new.bin\": {\"md5\": \"" + md5("new") + "\", \"size\": 3}"));
    writeFile(ws.root / "site/pkg/new.bin", "new");
    using Code = EventAssetsManagerEx::EventCode;
    for (auto _ : state) {
        bool finished = false;
        const double seconds = runUpdate(ws, [&](Code code) {
            finished |= code == Code::UPDATE_FINISHED;
            return code == Code::UPDATE_FINISHED || code == Code::UPDATE_FAILED || code == Code::MANIFEST_PARSE_FAILED;
        });
        if (seconds < 0 || !finished) {
            state.SkipWithError("the update did not finish");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["seconds"] = seconds;
    }
}

struct PlanOutcome {
    long peakKb = -1;
    double ms = 0;
    int outcomes = 0;
};

void BM_U2_ManifestOf200000NewAssets(benchmark::State& state)
{
    Workspace ws;
    constexpr int kNew = 200000, kOutcomes = 1000;
    writeFile(ws.root / "shipped/project.manifest", manifestJson("1", ""));
    writeFile(ws.root / "site/project.manifest", manifestJson("2", assetsJson(kNew, "n/", "gone")));
    state.counters["manifest_MB"] = static_cast<double>(fs::file_size(ws.root / "site/project.manifest")) / (1 << 20);
    using Code = EventAssetsManagerEx::EventCode;
    const auto run = [&](bool update) {
        return ge::bench::runInAChild<PlanOutcome>("UPDATER_LOG", 300, [&] {
            PlanOutcome outcome;
            const double seconds = !update ? 0 : runUpdate(ws, [&](Code code) {
                outcome.outcomes += code == Code::ASSET_UPDATED || code == Code::ASSET_UPDATE_FAILED;
                return outcome.outcomes >= kOutcomes || code == Code::UPDATE_FAILED ||
                       code == Code::MANIFEST_PARSE_FAILED || code == Code::MANIFEST_DOWNLOAD_FAILED;
            });
            if (seconds < 0)
                return outcome;
            outcome.ms = seconds * 1000;
            outcome.peakKb = ge::bench::peakKilobytes();
            return outcome;
        });
    };
    for (auto _ : state) {
        const PlanOutcome empty = run(false), full = run(true);
        if (empty.peakKb < 0 || full.peakKb < 0 || full.outcomes < kOutcomes) {
            state.SkipWithError("the batch did not start (a crash, a cut or over five minutes)");
            return;
        }
        state.SetIterationTime(full.ms / 1000.0);
        state.counters["peak_MB"] = static_cast<double>(full.peakKb) / 1024.0;
        state.counters["growth_MB"] = static_cast<double>(full.peakKb - empty.peakKb) / 1024.0;
        state.counters["ms"] = full.ms;
    }
}

} // namespace

BENCHMARK(BM_U1_NewVersionOf40000UnchangedAssetsAnd1New)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_U2_ManifestOf200000NewAssets)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ManifestUpdateOf1000SmallAssets)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PackageUpdateOf50MB)->Unit(benchmark::kMillisecond)->Iterations(2);
