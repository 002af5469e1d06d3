// Answers that do not end, with a length announced and without, for every
// file the game downloads: a manifest's asset, a manifest, the start-up
// package and a voice clip. Each download ends in an error before its file
// holds more than the most it may have, the script (or the log, for a clip)
// hears of it with a line naming the URL and that bound, and nothing of it
// stays on disk.
#include "engine/extensions/AssetsManagerEx.h"
#include "engine/extensions/EventListenerAssetsManagerEx.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/network/Downloader.h"
#include "engine/platform/host/net/ArrivalCount.h"
#include "game/modules/CheckAssetsManager.h"
#include "game/modules/PlayVoice.h"
#include "game/modules/Recorder.h"
#include "tests/game/modules/GameLuaFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/PythonServer.h"
#include "tests/support/UpdateServer.h"
#include "tests/support/WritableScratch.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

using namespace updatetest;
using ge::extension::AssetsManagerEx;
using ge::extension::EventAssetsManagerEx;
using ge::extension::EventListenerAssetsManagerEx;
using ge::network::Downloader;
using ge::network::DownloaderHints;
using Code = EventAssetsManagerEx::EventCode;

namespace {

enum class Target {
    ASSET,
    MANIFEST,
    PACKAGE,
    CLIP
};

const char* nameOf(Target target)
{
    switch (target) {
    case Target::ASSET: return "manifest asset";
    case Target::MANIFEST: return "manifest";
    case Target::PACKAGE: return "package";
    default: return "voice clip";
    }
}

// Where on the server each download comes from.
std::string pathOf(Target target)
{
    switch (target) {
    case Target::ASSET: return "/pkg/big.bin";
    case Target::MANIFEST: return "/project.manifest";
    case Target::PACKAGE: return "/res/pkg.zip";
    default: return "/voice/endless-clip";
    }
}

// A download under way: where its partial file grows, the most that file
// may hold, and the file it would become.
struct Download {
    fs::path partial;
    std::int64_t bound = 0;
    fs::path destination;
};

class EndlessDownloads : public GameLua {
protected:
    // Lowered from their defaults (512 MiB and 64 MiB), so that the bounds a
    // download has when its size is unknown are reached in a moment.
    static constexpr std::int64_t kUnknownSizeBound = 48 * 1024;
    static constexpr std::int64_t kReadWholeBound = 40 * 1024;

    void SetUp() override
    {
        GameLua::SetUp();
        // The voice cache stays under the writable path the program began with.
        voice = PlayVoice::getInstance();
        savedHints = Downloader::getDefaultHints();
        DownloaderHints hints = savedHints;
        hints.maxFileTaskBytes = kUnknownSizeBound;
        hints.maxDataTaskBytes = kReadWholeBound;
        Downloader::setDefaultHints(hints);
        scratch = std::make_unique<ge::test::WritableScratch>("endless");
        root = scratch->path();
        ge::Director::getInstance()->getEventDispatcher()->setEnabled(true);
        server().command("clear");
        server().command("root " + (root / "site").string());
        run("cjson = require('cjson') seen = {}"
            " function onError(t) seen[#seen + 1] = 'error ' .. t.code end"
            " function onVersion(t) CheckAssetsManager:getInstance():download(cjson.decode(t.json).package, '2') end");
    }
    void TearDown() override
    {
        dropUpdater();
        if (CheckAssetsManager* instance = CheckAssetsManager::peekInstance())
            instance->release();
        Downloader::setDefaultHints(savedHints);
        Downloader::setWritableRoot("");
        server().command("clear");
        scratch.reset();
    }

    Download start(Target target)
    {
        // Downloads stay inside the folder their files go to.
        Downloader::setWritableRoot(target == Target::CLIP ? scratch->savedWritablePath() : root.string());
        const fs::path storage = root / "storage";
        switch (target) {
        case Target::ASSET:
        case Target::MANIFEST: {
            const std::string common =
                "\"packageUrl\": \"" + url("/pkg/") + "\", \"remoteManifestUrl\": \"" + url("/project.manifest") + "\"";
            writeFile(root / "shipped/project.manifest", "{\"version\": \"1\", " + common + ", \"assets\": {}}");
            writeFile(root / "site/project.manifest",
                      "{\"version\": \"2\", " + common +
                          ", \"assets\": {\"big.bin\": {\"path\": \"big.bin\", \"md5\": \"00\", \"size\": 100}}}");
            updater = new AssetsManagerEx((root / "shipped/project.manifest").string(), storage.string());
            listener = EventListenerAssetsManagerEx::create(updater, [this](EventAssetsManagerEx* e) {
                if (e->getEventCode() == Code::ASSET_UPDATE_FAILED ||
                    e->getEventCode() == Code::MANIFEST_DOWNLOAD_FAILED)
                    failures.push_back(e->getMessage());
            });
            ge::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
            updater->update();
            if (target == Target::ASSET)
                return {storage / "update-staging/big.bin.tmp", 100, storage / "update-staging/big.bin"};
            return {storage / "project.manifest.temp.tmp", kReadWholeBound, storage / "project.manifest.temp"};
        }
        case Target::PACKAGE: {
            writeFile(root / "site/res/version.json", "{\"package\": \"pkg.zip\"}");
            run("CheckAssetsManager:getInstance():checkVersion('" + url("/res/") +
                "', 'version.json', onError, function() end, function() end, function() end, onVersion)");
            const fs::path package = root / "DownloadResDir/update-temp-package.zip";
            return {package.string() + ".tmp", kUnknownSizeBound, package};
        }
        default: {
            const fs::path clip = voice->voiceDirectory() + "endless-clip";
            fs::remove(clip);
            voice->downFile(url("/voice/"), "endless-clip");
            return {clip.string() + ".tmp", Recorder::kClipBytes, clip};
        }
        }
    }

    // The script heard of the failure (a clip's only goes to the log).
    bool failed(Target target, const std::string& line, const LogCapture& log)
    {
        switch (target) {
        case Target::ASSET:
        case Target::MANIFEST: return std::find(failures.begin(), failures.end(), line) != failures.end();
        case Target::PACKAGE: return eval("return seen[1]") == "error 1" && log.contains(line);
        default: return !voice->isDownloading() && log.contains("download Failed") && log.contains(line);
        }
    }

    void dropUpdater()
    {
        if (listener)
            ge::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        listener = nullptr;
        if (updater)
            updater->release();
        updater = nullptr;
        failures.clear();
        // The end of a frame: an updater kept for its last event goes now.
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    PlayVoice* voice = nullptr;
    DownloaderHints savedHints;
    std::unique_ptr<ge::test::WritableScratch> scratch;
    fs::path root;
    AssetsManagerEx* updater = nullptr;
    EventListenerAssetsManagerEx* listener = nullptr;
    std::vector<std::string> failures;
};

} // namespace

TEST_F(EndlessDownloads, EachStopsAtItsBoundWithALineNamingIt)
{
    for (Target target : {Target::ASSET, Target::MANIFEST, Target::PACKAGE, Target::CLIP}) {
        // The server's two shapes: a length of 1 TiB, or none.
        for (const char* shape : {"length", "none"}) {
            SCOPED_TRACE(std::string(nameOf(target)) + (shape[0] == 'l' ? ", a length of 1 TiB" : ", no length"));
            LogCapture log;
            run("seen = {}");
            // The rule first: the download may start at once.
            server().command("rule " + pathOf(target) + " endless " + shape + " -1");
            const Download download = start(target);
            const std::string line = "Downloader: the answer to " + url(pathOf(target)) + " is larger than " +
                                     std::to_string(download.bound) + " bytes";
            std::uintmax_t most = 0;
            EXPECT_TRUE(ge::test::pumpUntil(
                [&] {
                    std::error_code missing;
                    const std::uintmax_t size = fs::file_size(download.partial, missing);
                    if (!missing)
                        most = std::max(most, size);
                    return failed(target, line, log);
                },
                60))
                << line;
            EXPECT_LE(most, static_cast<std::uintmax_t>(download.bound));
            EXPECT_FALSE(fs::exists(download.partial));
            EXPECT_FALSE(fs::exists(download.destination));
            dropUpdater();
            if (CheckAssetsManager* instance = CheckAssetsManager::peekInstance())
                instance->release();
            server().command("clear");
            fs::remove_all(root / "storage");
        }
    }
}

// A redirect whose body never ends, chunked or announced as 10^12 bytes: the
// transfer library reads it to reuse the connection and hands none of it
// over, so only the count at the socket sees it. Every download ends at that
// bound with a line naming the URL and the bound, its script or the log
// hears of it, and the server got out the bound, what the library reads
// between two counts and what the kernels held.
TEST_F(EndlessDownloads, BehindARedirectsEndlessBodyEachStopsAtTheSocketsBound)
{
    // What the transfer library reads between two of its progress calls.
    const std::int64_t betweenCounts = 2 << 20;
    for (Target target : {Target::ASSET, Target::MANIFEST, Target::PACKAGE, Target::CLIP}) {
        for (const char* shape : {"redirect-chunked", "redirect-length"}) {
            SCOPED_TRACE(std::string(nameOf(target)) + ", " + shape);
            LogCapture log;
            run("seen = {}");
            server().command("clear");
            server().command("rule " + pathOf(target) + " endless " + shape + " -1");
            const Download download = start(target);
            const std::string reason = "more than " + std::to_string(ge::host::ArrivalCount::boundFor(download.bound)) +
                                       " bytes arrived on the connection for the answer (its headers, framing and "
                                       "redirects counted)";
            EXPECT_TRUE(ge::test::pumpUntil([&] { return failed(target, reason, log); }, 60)) << reason;
            EXPECT_TRUE(log.contains("Downloader: " + url(pathOf(target)) + " failed (-3, 63): " + reason));
            EXPECT_FALSE(fs::exists(download.partial));
            EXPECT_FALSE(fs::exists(download.destination));
            std::int64_t sent = -1;
            EXPECT_TRUE(ge::test::pumpUntil([&] {
                for (const std::string& entry : requests())
                    if (entry.rfind("sent " + pathOf(target) + " ", 0) == 0)
                        sent = std::stoll(entry.substr(6 + pathOf(target).size()));
                return sent >= 0;
            }));
            EXPECT_LE(sent,
                      ge::host::ArrivalCount::boundFor(download.bound) + betweenCounts + ge::test::kernelBuffers());
            std::printf("%s behind a %s: %lld bytes got out\n", nameOf(target), shape, static_cast<long long>(sent));
            dropUpdater();
            if (CheckAssetsManager* instance = CheckAssetsManager::peekInstance())
                instance->release();
            fs::remove_all(root / "storage");
        }
    }
}
