// The manifest updater end to end against the update server: every road of
// its state machine, and the promise that an update that fails or is cut
// short leaves the previous version loadable.
#include "engine/extensions/AssetsManagerEx.h"
#include "engine/extensions/EventListenerAssetsManagerEx.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/network/Downloader.h"
#include "engine/foundation/FileUtils.h"
#include "tests/engine/extensions/UpdateFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <map>

using namespace updatetest;
using ge::extension::AssetsManagerEx;
using ge::extension::EventAssetsManagerEx;
using ge::extension::EventListenerAssetsManagerEx;
using Code = EventAssetsManagerEx::EventCode;
using State = AssetsManagerEx::State;

namespace {

// An event copied by value inside the listener, so a test can look back over a whole run after the
// pump has returned.
struct Seen {
    Code code;
    std::string assetId;
    std::string message;
    // Filled from getCURLECode(), but the values compared against it are the DownloadTask codes
    // and AssetsManagerEx::CHECK_FAILED.
    int errorCode;
    float percentByFile;
    float percent;
};

// Built by aggregate initialisation, so the field order matters: {"owned", false,
// "../../escaped.txt"} sets content, compressed and path in turn.
struct Asset {
    std::string content;
    bool compressed = false;
    std::string path; // defaults to the key
};

// A test first writes files with publish(), then calls make(), because the updater's constructor
// already reads them, then starts a run and waits on the events gathered in seen. Calling make()
// again over the same storage folder plays a restart of the game. seen survives that restart, so a
// test clears it between runs.
class ManagerExTest : public UpdateTest {
protected:
    // Holds the one reference that comes from new; drop() gives it back.
    AssetsManagerEx* manager = nullptr;
    EventListenerAssetsManagerEx* listener = nullptr;
    // Grows in order of arrival until a test clears it. has(), find() and waitFor() look at
    // everything in it, old events included.
    std::vector<Seen> seen;

    void TearDown() override
    {
        // The updater and its listener go first, while the base fixture is still up.
        drop();
        UpdateTest::TearDown();
    }

    // The remote manifest text for the assets (size and MD5 of their bytes).
    std::string manifestJson(const std::string& version, const std::map<std::string, Asset>& assets,
                             bool withDigests = true)
    {
        // The text is pasted together without escaping, so keys, paths and versions must not hold
        // quotes or backslashes. The three URLs lead to the test server; a test that wants another
        // address replaces it in the returned string.
        std::string json = "{\"version\": \"" + version + "\", \"packageUrl\": \"" + url("/pkg") +
                           "\", \"remoteManifestUrl\": \"" + url("/project.manifest") + "\", \"remoteVersionUrl\": \"" +
                           url("/version.manifest") + "\", \"searchPaths\": [\"scripts\"], \"assets\": {";
        bool first = true;
        // The map iterates in key order, so the same assets give the same text.
        for (const auto& [key, asset] : assets) {
            json += std::string(first ? "" : ",") + "\"" + key + "\": {\"path\": \"" +
                    (asset.path.empty() ? key : asset.path) + "\"";
            if (withDigests)
                json += ", \"md5\": \"" + md5(asset.content) + "\", \"size\": " + std::to_string(asset.content.size());
            else
                json += ", \"md5\": \"v" + version + "\"";
            json += std::string(", \"compressed\": ") + (asset.compressed ? "true" : "false") + "}";
            first = false;
        }
        // The last character closes the root object. Tests that add a member to the root insert it
        // at size() - 1, just before that brace.
        return json + "}}";
    }

    // Version 1 shipped with the game, version 2 on the server.
    void publish(const std::map<std::string, Asset>& shipped, const std::map<std::string, Asset>& remote,
                 const std::string& remoteVersion = "2")
    {
        // Shipped assets exist as manifest entries alone; their bytes are written nowhere. A test
        // that needs a copy from an earlier update puts it in the storage folder itself.
        writeFile(root / "shipped/project.manifest", manifestJson("1", shipped));
        writeFile(site / "project.manifest", manifestJson(remoteVersion, remote));
        // Kept apart from the manifest, so a test can overwrite one and leave the other: the
        // updater asks for this small file first and for the manifest afterwards.
        writeFile(site / "version.manifest", "{\"version\": \"" + remoteVersion + "\"}");
        // Files from an earlier publish() stay in the package folder; those with the same path are
        // overwritten.
        for (const auto& [key, asset] : remote)
            writeFile(site / "pkg" / (asset.path.empty() ? key : asset.path), asset.content);
    }

    void make()
    {
        drop();
        // The constructor chooses between the shipped and the stored manifest and finishes a
        // commit that was cut short, all before the listener below exists. What it does shows in
        // the local manifest and the storage folder, not in seen.
        manager = new AssetsManagerEx((root / "shipped/project.manifest").string(), storage.string());
        listener = EventListenerAssetsManagerEx::create(manager, [this](EventAssetsManagerEx* e) {
            seen.push_back({e->getEventCode(), e->getAssetId(), e->getMessage(), e->getCURLECode(),
                            e->getPercentByFile(), e->getPercent()});
        });
        ge::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    }
    void drop()
    {
        // The listener leaves before the updater is released, so nothing sent from then on lands
        // in seen.
        if (listener)
            ge::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        // Both pointers are nulled because drop() runs repeatedly: from test bodies, from make()
        // and from TearDown().
        listener = nullptr;
        if (manager)
            manager->release();
        manager = nullptr;
        // The end of a frame: an updater kept for its last event goes now.
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    bool has(Code code) const
    {
        for (const Seen& s : seen)
            if (s.code == code)
                return true;
        return false;
    }
    // Gives the first match, as a pointer into seen. It dangles after seen.clear() and may dangle
    // once another event is added, so use it before pumping again.
    const Seen* find(Code code) const
    {
        for (const Seen& s : seen)
            if (s.code == code)
                return &s;
        return nullptr;
    }
    // Pumps until one of the codes arrives.
    bool waitFor(std::initializer_list<Code> codes, double seconds = 20)
    {
        // An event from before the call also counts, so a second run needs seen.clear() first or
        // the wait ends on the old event. Callers list the failure codes next to the success code:
        // a failed run then ends the wait at once instead of using up the timeout.
        return ge::test::pumpUntil(
            [&] {
                for (Code c : codes)
                    if (has(c))
                        return true;
                return false;
            },
            seconds);
    }
    std::string live(const std::string& name) const { return readFile(storage / name); }
};

// Against kRemote, a.txt is unchanged, scripts/b.lua differs, new.txt is added and gone.txt is
// removed, which makes two downloads and one deletion.
const std::map<std::string, Asset> kShipped = {
    {"a.txt", {"a1"}}, {"scripts/b.lua", {"return 1"}}, {"gone.txt", {"old"}}};
// new.txt is large enough to be cut in the middle: the tests drop it at 50000 bytes or cap files
// at 100000.
const std::map<std::string, Asset> kRemote = {
    {"a.txt", {"a1"}},
    {"scripts/b.lua", {"return 2"}},
    {"new.txt", {std::string(200000, 'n')}},
};

} // namespace

TEST_F(ManagerExTest, SameVersionIsUpToDateWithoutFetchingTheManifest)
{
    publish(kShipped, kShipped, "1");
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::ALREADY_UP_TO_DATE}));
    EXPECT_EQ(manager->getState(), static_cast<int>(State::UP_TO_DATE));
    // Equal versions are settled by the version file alone, so the larger manifest is not
    // requested.
    EXPECT_EQ(requestsOf("/project.manifest"), 0);
    seen.clear();
    // No pumping here: once the state is UP_TO_DATE the answer is sent inside the call.
    manager->checkUpdate();
    EXPECT_TRUE(has(Code::ALREADY_UP_TO_DATE));
}

TEST_F(ManagerExTest, UpdateAppliesTheDifferenceAndNewScriptsLoad)
{
    publish(kShipped, kRemote);
    // gone.txt is in the shipped manifest but not in the remote one, so applying the update has to
    // delete this copy.
    writeFile(storage / "gone.txt", "stale copy from an earlier update");
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    ASSERT_TRUE(has(Code::UPDATE_FINISHED));

    // Only what changed was fetched; the unchanged asset was not.
    EXPECT_EQ(requestsOf("/pkg/a.txt"), 0);
    // Counts requests, not results: a second fetch of the same file would fail here even if the
    // update succeeded.
    EXPECT_EQ(requestsOf("/pkg/new.txt"), 1);
    int newVersionFound = 0;
    std::vector<float> byFile;
    for (const Seen& s : seen) {
        newVersionFound += s.code == Code::NEW_VERSION_FOUND;
        // Progress by file count carries neither an asset id nor a message, which tells it from
        // the start message and from progress by bytes. With two files it reads 50 after the first
        // and 100 after the second.
        if (s.code == Code::UPDATE_PROGRESS && s.assetId.empty() && s.message.empty())
            byFile.push_back(s.percentByFile);
    }
    EXPECT_EQ(newVersionFound, 2); // after the version file and after the manifest
    EXPECT_EQ(byFile, (std::vector<float>{50.f, 100.f}));
    // Progress by bytes names the asset reporting, once per whole percent at most.
    std::vector<float> byBytes;
    for (const Seen& s : seen)
        if (s.code == Code::UPDATE_PROGRESS && (s.assetId == "new.txt" || s.assetId == "scripts/b.lua"))
            byBytes.push_back(s.percent);
    // The whole part must grow between neighbours: 12.7 then 13.1 passes, while 12.2 then 12.9
    // would be two reports within one percent.
    for (std::size_t i = 0; i < byBytes.size(); ++i) {
        EXPECT_TRUE(byBytes[i] > 0 && byBytes[i] <= 100) << byBytes[i];
        if (i > 0)
            EXPECT_GE(static_cast<int>(byBytes[i]), static_cast<int>(byBytes[i - 1]) + 1);
    }
    // Used for the failure output alone: it shows which progress message came first when the
    // expected one is absent.
    const Seen* start = find(Code::UPDATE_PROGRESS);
    bool sawStart = false;
    for (const Seen& s : seen)
        sawStart |= s.message == "Start to update 2 files from remote package.";
    EXPECT_TRUE(sawStart) << (start ? start->message : "");

    EXPECT_EQ(live("scripts/b.lua"), "return 2");
    EXPECT_EQ(live("new.txt"), kRemote.at("new.txt").content);
    EXPECT_FALSE(fs::exists(storage / "gone.txt"));
    // The staging folder holds checked files until the whole batch is in; a finished update leaves
    // none behind.
    EXPECT_FALSE(fs::exists(storage / "update-staging"));
    EXPECT_EQ(manager->getState(), static_cast<int>(State::UP_TO_DATE));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "2");

    // The storage folder and its search path lead: the new script is found there.
    auto* files = ge::FileUtils::getInstance();
    // The manifest's "scripts" entry becomes storage + "/scripts/" at the front of the list, so a
    // downloaded script is found ahead of one with the same name further down.
    EXPECT_EQ(files->getSearchPaths().front(), storage.string() + "/scripts/");
    EXPECT_EQ(files->fullPathForFilename("b.lua"), storage.string() + "/scripts/b.lua");

    // A fresh start picks the downloaded version.
    seen.clear();
    make();
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "2");
}

TEST_F(ManagerExTest, NewVersionWithoutChangedAssetsFinishesWithoutDownloads)
{
    // Same assets under versions 1 and 2: the version differs while the list of files to fetch is
    // empty.
    publish(kShipped, kShipped);
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    EXPECT_TRUE(has(Code::UPDATE_FINISHED));
    // Progress may come from the version file and the manifest, whose ids start with '@'. An empty
    // id fails too, since its [0] is the terminating zero.
    for (const Seen& s : seen)
        EXPECT_TRUE(s.code != Code::UPDATE_PROGRESS || s.assetId[0] == '@') << s.message;
    EXPECT_EQ(requests().size(), 2u); // the version file and the manifest
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "2");
    // The new manifest is stored although no asset was fetched; otherwise the next start would be
    // back at version 1.
    EXPECT_TRUE(fs::exists(storage / "project.manifest"));
}

TEST_F(ManagerExTest, ShippedVersionNewerThanTheDownloadedOneWipesTheStorage)
{
    // Compared by parts: a shipped 1.10 beats a downloaded 1.9, not the reverse.
    const struct {
        // As plain text "1.9" sorts after "1.10", because '9' is greater than '1', so a string
        // comparison would get the first two rows backwards. The last row shows that equal
        // versions keep the storage.
        const char* cached;
        const char* shipped;
        bool wiped;
    } cases[] = {{"1.9", "1.10", true}, {"1.10", "1.9", false}, {"1.10", "1.10", false}};
    for (const auto& c : cases) {
        // Each row starts from an empty folder, so a wipe or a leftover of the row before cannot
        // decide this one.
        fs::remove_all(storage);
        writeFile(storage / "project.manifest", "{\"version\": \"" + std::string(c.cached) + "\"}");
        writeFile(storage / "asset.txt", "downloaded");
        writeFile(root / "shipped/project.manifest", "{\"version\": \"" + std::string(c.shipped) + "\"}");
        drop();
        // Built without make() because no events are looked at. Storing it in manager still lets
        // drop() release it.
        manager = new AssetsManagerEx((root / "shipped/project.manifest").string(), storage.string());
        EXPECT_EQ(!fs::exists(storage / "asset.txt"), c.wiped) << c.cached << " " << c.shipped;
        EXPECT_EQ(manager->getLocalManifest()->getVersion(), c.wiped ? c.shipped : c.cached);
    }
}

TEST_F(ManagerExTest, DroppedTransferFailsTheBatchAndTheRetryResumesIt)
{
    publish(kShipped, kRemote);
    // The rule hits one request, so the retry further down gets the whole file.
    server().command("rule /pkg/new.txt drop 50000 1");
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    ASSERT_TRUE(has(Code::UPDATE_FAILED));
    const Seen* failed = find(Code::ASSET_UPDATE_FAILED);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->assetId, "new.txt");
    EXPECT_EQ(failed->errorCode, ge::network::DownloadTask::TRANSFER_FAILED);
    // INCOMPLETE is the state from which downloadFailedAssets() can go on with the batch.
    EXPECT_EQ(manager->getState(), static_cast<int>(State::INCOMPLETE));

    // Nothing of version 2 is live yet.
    EXPECT_FALSE(fs::exists(storage / "scripts/b.lua"));
    EXPECT_FALSE(fs::exists(storage / "project.manifest"));
    // The local manifest changes when the batch is complete, so a partly downloaded version 2
    // still counts as version 1.
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1");

    seen.clear();
    manager->downloadFailedAssets();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    ASSERT_TRUE(has(Code::UPDATE_FINISHED));
    // Counts both runs: the script that arrived the first time is kept in staging and not
    // requested again.
    EXPECT_EQ(requestsOf("/pkg/scripts/b.lua"), 1);
    EXPECT_EQ(live("new.txt"), kRemote.at("new.txt").content);
}

TEST_F(ManagerExTest, WrongBytesAreRefusedAndANewRunFetchesOnlyThem)
{
    publish(kShipped, kRemote);
    // The transfer itself succeeds; it is the check against the manifest's size and MD5 that turns
    // the file down, hence CHECK_FAILED rather than a transfer error.
    server().command("rule /pkg/scripts/b.lua corrupt 0 1");
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    const Seen* failed = find(Code::ASSET_UPDATE_FAILED);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->assetId, "scripts/b.lua");
    EXPECT_EQ(failed->errorCode, AssetsManagerEx::CHECK_FAILED);
    EXPECT_FALSE(fs::exists(storage / "scripts/b.lua"));

    // The game restarts: the recorded state resumes with the one missing file.
    seen.clear();
    // A new updater has no memory of the run, so whatever it resumes from must come from the
    // storage folder.
    make();
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1");
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    ASSERT_TRUE(has(Code::UPDATE_FINISHED));
    // The count in the message shows that new.txt, which passed its check in the first run, is not
    // among the files left.
    bool resumed = false;
    for (const Seen& s : seen)
        resumed |= s.message == "Resuming from previous unfinished update, 1 files remains to be finished.";
    EXPECT_TRUE(resumed);
    // One request over both runs.
    EXPECT_EQ(requestsOf("/pkg/new.txt"), 1);
    EXPECT_EQ(live("scripts/b.lua"), "return 2");
}

TEST_F(ManagerExTest, UpdaterReleasedMidBatchLeavesTheOldVersionAndTheNextRunResumes)
{
    publish(kShipped, kRemote);
    // Holding back new.txt leaves time for scripts/b.lua to finish, so the updater can be dropped
    // while the batch is still open.
    server().command("rule /pkg/new.txt stall 3 1");
    make();
    manager->update();
    // Waits for the first finished asset, not for the end of the batch. The asset is checked by
    // then but must not be live yet, as the two checks after drop() show.
    ASSERT_TRUE(ge::test::pumpUntil([&] {
        for (const Seen& s : seen)
            if (s.code == Code::ASSET_UPDATED)
                return true;
        return false;
    }));
    drop(); // the game is closed between two files
    EXPECT_FALSE(fs::exists(storage / "scripts/b.lua"));
    EXPECT_FALSE(fs::exists(storage / "project.manifest"));

    seen.clear();
    make();
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1");
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    ASSERT_TRUE(has(Code::UPDATE_FINISHED));
    EXPECT_EQ(requestsOf("/pkg/scripts/b.lua"), 1); // checked file kept from the first run
    EXPECT_EQ(live("new.txt"), kRemote.at("new.txt").content);
}

TEST_F(ManagerExTest, CompressedAssetsAreUnpackedAndBadArchivesRetried)
{
    // The archive has a folder entry as well as a file, so unpacking has to handle both kinds.
    ASSERT_TRUE(writeZip(root / "good.zip", {{"pack/", ""}, {"pack/x.lua", "return 'x'"}}));
    std::map<std::string, Asset> remote = kShipped;
    remote["pack.zip"] = {readFile(root / "good.zip"), true};
    publish(kShipped, remote);
    // The first copy served is not an archive at all (its digest matches it).
    writeFile(site / "project.manifest", manifestJson("2", {{"a.txt", {"a1"}},
                                                            {"scripts/b.lua", {"return 1"}},
                                                            {"gone.txt", {"old"}},
                                                            {"pack.zip", {"not a zip", true}}}));
    // The manifest above announces the size and MD5 of this very text, so the file passes its
    // check and the failure comes from unpacking.
    writeFile(site / "pkg/pack.zip", "not a zip");
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::DECOMPRESS_FAILED, Code::UPDATE_FAILED}));
    const Seen* bad = find(Code::DECOMPRESS_FAILED);
    ASSERT_NE(bad, nullptr);
    // rfind with position 0 matches at the start or not at all: a test for a prefix. The rest of
    // the message is left open.
    EXPECT_EQ(bad->message.rfind("Unable to decompress file ", 0), 0u);
    EXPECT_EQ(manager->getState(), static_cast<int>(State::INCOMPLETE));
    EXPECT_FALSE(fs::exists(storage / "project.manifest"));

    // The retry fetches the archive again; the server now has a good one.
    writeFile(site / "pkg/pack.zip", "not a zip"); // same digest as announced
    seen.clear();
    manager->downloadFailedAssets();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::DECOMPRESS_FAILED, Code::UPDATE_FAILED}));
    EXPECT_TRUE(has(Code::DECOMPRESS_FAILED));
    // A file that passed its check but would not unpack is not kept as done: the retry requests it
    // again, which makes two requests.
    EXPECT_EQ(requestsOf("/pkg/pack.zip"), 2);

    // With a good archive published, a new run applies it and drops the zip.
    seen.clear();
    drop();
    // Removes the recorded state and staged files of the failed run, so the next run starts from
    // the shipped version instead of resuming.
    fs::remove_all(storage);
    // Puts back both the real archive and a manifest with its digest; the version stays 2.
    publish(kShipped, remote);
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::DECOMPRESS_FAILED, Code::UPDATE_FAILED}));
    ASSERT_TRUE(has(Code::UPDATE_FINISHED));
    EXPECT_EQ(live("pack/x.lua"), "return 'x'");
    EXPECT_FALSE(fs::exists(storage / "pack.zip"));
}

TEST_F(ManagerExTest, ErrorEventsCarryTheirCodes)
{
    // No shipped manifest at all (the listener comes too late for the
    // constructor's own report).
    make();
    // Without a local manifest there is nothing to request, so the error is sent inside the call
    // and no pumping is needed.
    manager->update();
    EXPECT_TRUE(has(Code::NO_LOCAL_MANIFEST));
    seen.clear();
    manager->downloadFailedAssets();
    EXPECT_TRUE(has(Code::NO_LOCAL_MANIFEST));

    // The manifest answers 404; then it is malformed.
    publish(kShipped, kRemote);
    // The version file still answers, so the run gets past the version check and fails at the
    // manifest.
    server().command("rule /project.manifest status 404 1");
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::MANIFEST_DOWNLOAD_FAILED, Code::MANIFEST_PARSE_FAILED}));
    const Seen* failed = find(Code::MANIFEST_DOWNLOAD_FAILED);
    ASSERT_NE(failed, nullptr);
    // The updater's own downloads report under ids starting with '@', which keeps them apart from
    // asset keys.
    EXPECT_EQ(failed->assetId, "@manifest");
    EXPECT_EQ(failed->errorCode, ge::network::DownloadTask::TRANSFER_FAILED);
    // Back at UNCHECKED, the same updater can be told to update again, as the next two runs do
    // without make().
    EXPECT_EQ(manager->getState(), static_cast<int>(State::UNCHECKED));

    // Valid JSON up to the point where it breaks off, so the download succeeds and the parser is
    // what refuses it.
    writeFile(site / "project.manifest", "{\"version\": \"2\", \"assets\": ");
    seen.clear();
    manager->update();
    ASSERT_TRUE(waitFor({Code::MANIFEST_DOWNLOAD_FAILED, Code::MANIFEST_PARSE_FAILED}));
    EXPECT_TRUE(has(Code::MANIFEST_PARSE_FAILED));
    EXPECT_EQ(manager->getState(), static_cast<int>(State::UNCHECKED));
    EXPECT_FALSE(fs::exists(storage / "project.manifest"));

    // A version file that cannot be fetched is skipped: the manifest decides.
    publish(kShipped, kRemote);
    server().command("rule /version.manifest status 503 -1");
    seen.clear();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED, Code::MANIFEST_DOWNLOAD_FAILED}));
    EXPECT_TRUE(has(Code::UPDATE_FINISHED));
    // One request for each of the three runs that had a local manifest: the 404, the malformed
    // manifest and this one. The first updater asked for nothing.
    EXPECT_EQ(requestsOf("/version.manifest"), 3);
}

TEST_F(ManagerExTest, AssetPathsLeavingTheStorageAreRefused)
{
    std::map<std::string, Asset> remote = kShipped;
    // One path climbs out with "..", the other is absolute; the two need separate handling, as
    // joining an absolute path to a folder drops the folder.
    remote["evil"] = {"owned", false, "../../escaped.txt"};
    remote["evil2"] = {"owned", false, "/tmp/ge-update-absolute.txt"};
    // Published with no assets because publish() would itself write to these paths below the
    // package folder and end up outside it. The manifest is then replaced by one that lists them.
    publish(kShipped, {});
    writeFile(site / "project.manifest", manifestJson("2", remote));
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    EXPECT_TRUE(has(Code::UPDATE_FAILED));
    int refused = 0;
    // BAD_ARGUMENTS tells a refusal from a failed transfer: a plain 404 for these files would end
    // as TRANSFER_FAILED.
    for (const Seen& s : seen)
        refused += s.code == Code::ASSET_UPDATE_FAILED && s.errorCode == ge::network::DownloadTask::BAD_ARGUMENTS;
    EXPECT_EQ(refused, 2);
    EXPECT_FALSE(fs::exists(root.parent_path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists("/tmp/ge-update-absolute.txt"));

    // A package URL naming local files fetches nothing.
    writeFile(root / "local/secret.txt", "local file");
    // The size and MD5 match the local file, so the content check would let it through; refusing
    // the address is what has to stop it.
    std::string json = manifestJson("3", {{"secret.txt", {"local file"}}});
    // The first occurrence of this URL is the packageUrl member. The manifest and version
    // addresses stay on the server.
    json.replace(json.find(url("/pkg")), url("/pkg").size(), "file://" + (root / "local").string());
    writeFile(site / "project.manifest", json);
    writeFile(site / "version.manifest", "{\"version\": \"3\"}");
    seen.clear();
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    const Seen* refusedUrl = find(Code::ASSET_UPDATE_FAILED);
    ASSERT_NE(refusedUrl, nullptr);
    EXPECT_EQ(refusedUrl->errorCode, ge::network::DownloadTask::BAD_ARGUMENTS);
    EXPECT_FALSE(fs::exists(storage / "secret.txt"));
    // Not even staged, so a later run cannot take it for a checked download.
    EXPECT_FALSE(fs::exists(storage / "update-staging/secret.txt"));
}

TEST_F(ManagerExTest, FullDiskFailsTheAssetAndLeavesTheOldVersion)
{
    publish(kShipped, kRemote);
    make();
    {
        // The limit covers the run alone and ends with the block, also when the assertion returns
        // early. The manifests and the script fit under 100000 bytes; new.txt does not.
        ge::test::FileSizeLimit limit(100000); // new.txt is 200000 bytes
        manager->update();
        ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    }
    EXPECT_TRUE(has(Code::UPDATE_FAILED));
    const Seen* failed = find(Code::ASSET_UPDATE_FAILED);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->assetId, "new.txt");
    EXPECT_FALSE(fs::exists(storage / "project.manifest"));
    // The script fitted under the limit, yet it is not live: one failed asset holds back the whole
    // batch.
    EXPECT_FALSE(fs::exists(storage / "scripts/b.lua"));
}

TEST_F(ManagerExTest, ACommitCutShortIsFinishedAtTheNextStart)
{
    publish(kShipped, kRemote);
    // What a run killed half-way through moving its checked files leaves.
    writeFile(storage / "project.manifest.commit", readFile(site / "project.manifest"));
    writeFile(storage / "update-staging/new.txt", kRemote.at("new.txt").content);
    writeFile(storage / "scripts/b.lua", "return 2");
    writeFile(storage / "gone.txt", "stale");
    make();
    // No update() and no pumping: the constructor alone finishes the commit from what is on disk.
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "2");
    EXPECT_EQ(live("new.txt"), kRemote.at("new.txt").content);
    EXPECT_FALSE(fs::exists(storage / "gone.txt"));
    EXPECT_FALSE(fs::exists(storage / "project.manifest.commit"));
    EXPECT_FALSE(fs::exists(storage / "update-staging"));
}

TEST_F(ManagerExTest, ListenersHearOnlyTheirOwnUpdater)
{
    publish(kShipped, kShipped, "1");
    make();
    // Same shipped manifest but a storage folder of its own, so the two updaters differ in their
    // storage.
    auto* other = new AssetsManagerEx((root / "shipped/project.manifest").string(), (root / "other").string());
    EXPECT_NE(other->getEventName(), manager->getEventName());
    // The other updater's own listener hears its answer in the same dispatch
    // as any listener it wrongly reaches.
    bool otherDone = false;
    auto* dispatcher = ge::Director::getInstance()->getEventDispatcher();
    auto* own = EventListenerAssetsManagerEx::create(other, [&](EventAssetsManagerEx* e) {
        otherDone = otherDone || e->getEventCode() == Code::ALREADY_UP_TO_DATE;
    });
    dispatcher->addEventListenerWithFixedPriority(own, 1);
    other->update();
    ASSERT_TRUE(ge::test::pumpUntil([&] { return otherDone; }));
    EXPECT_FALSE(has(Code::ALREADY_UP_TO_DATE));
    // Removed before the test returns, as its lambda refers to the local otherDone.
    dispatcher->removeEventListener(own);
    other->release();

    // A listener without a callable is refused by the dispatcher.
    auto* empty = EventListenerAssetsManagerEx::create(manager, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->checkAvailable());
}

namespace {

// Tells when it is destroyed.
class WatchedManager : public AssetsManagerEx {
public:
    WatchedManager(const std::string& manifest, const std::string& storage, bool& destroyed)
        : AssetsManagerEx(manifest, storage), _destroyed(destroyed)
    {}
    ~WatchedManager() override { _destroyed = true; }

private:
    bool& _destroyed;
};

} // namespace

TEST_F(ManagerExTest, AListenerMayReleaseTheUpdaterOnTheEventThatEndsItsRequest)
{
    // Each row ends a different kind of request: the version check, the manifest download and the
    // download of an asset.
    const struct {
        Code code;
        const char* rule;
        bool checkOnly;
    } cases[] = {
        {Code::NEW_VERSION_FOUND, nullptr, true},
        {Code::MANIFEST_DOWNLOAD_FAILED, "rule /project.manifest status 404 1", false},
        {Code::ASSET_UPDATED, nullptr, false},
    };
    for (const auto& c : cases) {
        drop();
        fs::remove_all(storage);
        server().command("clear");
        server().command("root " + site.string());
        publish(kShipped, kRemote);
        if (c.rule)
            server().command(c.rule);
        bool destroyed = false, fired = false, destroyedInListener = false;
        auto* watched = new WatchedManager((root / "shipped/project.manifest").string(), storage.string(), destroyed);
        auto* dispatcher = ge::Director::getInstance()->getEventDispatcher();
        // Declared before it is assigned because the lambda captures it by reference and needs its
        // final value to remove itself.
        EventListenerAssetsManagerEx* own = nullptr;
        own = EventListenerAssetsManagerEx::create(watched, [&](EventAssetsManagerEx* e) {
            // The guard on fired keeps a second matching event from releasing the updater twice.
            if (fired || e->getEventCode() != c.code)
                return;
            // The script's pattern: stop listening and let the updater go.
            fired = true;
            dispatcher->removeEventListener(own);
            watched->release();
            // Read right after release(): true would mean the destructor ran while the updater's
            // code that sent this event was still on the stack.
            destroyedInListener = destroyed;
        });
        dispatcher->addEventListenerWithFixedPriority(own, 1);
        if (c.checkOnly)
            watched->checkUpdate();
        else
            watched->update();
        ASSERT_TRUE(ge::test::pumpUntil([&] { return fired; })) << static_cast<int>(c.code);
        EXPECT_FALSE(destroyedInListener)
            << "the updater went while its own code still ran, code " << static_cast<int>(c.code);
        // Goes at the end of the frame in which its last work ends.
        EXPECT_TRUE(ge::test::pumpUntil([&] {
            ge::PoolManager::getInstance()->getCurrentPool()->clear();
            return destroyed;
        })) << "kept past the end of its work, code "
            << static_cast<int>(c.code);
    }
}

TEST_F(ManagerExTest, ADeeplyNestedRemoteManifestIsRefusedAndTheOldVersionStays)
{
    publish(kShipped, kRemote);
    // Loads with an iterative parser, but writing it back would recurse
    // once per level.
    std::string json = manifestJson("2", kRemote);
    // Inserted before the root's closing brace, so the text stays valid JSON with 300000 nested
    // arrays; depth is the one thing wrong with it.
    json.insert(json.size() - 1, ", \"deep\": " + std::string(300000, '[') + std::string(300000, ']'));
    writeFile(site / "project.manifest", json);
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED, Code::MANIFEST_PARSE_FAILED}));
    EXPECT_TRUE(has(Code::MANIFEST_PARSE_FAILED));
    // No commit was begun, so the next start finds nothing to finish and stays at version 1.
    EXPECT_FALSE(fs::exists(storage / "project.manifest.commit"));
    make();
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1");
}

TEST_F(ManagerExTest, PathsTurningBetweenFileAndFolderAreReplaced)
{
    // Version 1 (already downloaded) has a folder "a" and a file "d";
    // version 2 has a file "a" and a folder "d".
    const std::map<std::string, Asset> v1 = {{"a/b.txt", {"b1"}}, {"d", {"d1"}}};
    const std::map<std::string, Asset> v2 = {{"a", {"file a"}}, {"d/e.txt", {"e2"}}, {"c.txt", {"c2"}}};
    publish(v1, v2);
    // These copies are in the way: the folder "a" must be gone before the file "a" can take its
    // place, and the file "d" before "d/e.txt" can be created.
    writeFile(storage / "a/b.txt", "b1");
    writeFile(storage / "d", "d1");
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    ASSERT_TRUE(has(Code::UPDATE_FINISHED)) << (find(Code::UPDATE_FAILED) ? find(Code::UPDATE_FAILED)->message : "");
    EXPECT_EQ(live("a"), "file a");
    EXPECT_EQ(live("d/e.txt"), "e2");
    EXPECT_EQ(live("c.txt"), "c2");
    EXPECT_FALSE(fs::exists(storage / "project.manifest.commit"));
    // A restart shows that the new manifest was stored, not just held in memory.
    make();
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "2");
}

TEST_F(ManagerExTest, ResumeChecksStagedFilesWhateverStateTheManifestRecords)
{
    const std::map<std::string, Asset> remote = {{"x.lua", {"return 'x'"}}, {"y.lua", {"return 'y'"}}};
    publish(kShipped, remote);
    // The server's manifest says x.lua is downloaded already (a copy of an
    // installed client's manifest); the run that fetched it was cut short.
    std::string json = manifestJson("2", remote);
    const std::string entry = "\"path\": \"x.lua\"";
    // Placed right after the path of x.lua, so that entry alone carries the state; y.lua has none.
    json.insert(json.find(entry) + entry.size(), ", \"downloadState\": 2");
    writeFile(site / "project.manifest", json);
    // The .temp manifest is what an unfinished run leaves to resume from. No staged x.lua goes
    // with it, so the recorded state and the disk disagree.
    writeFile(storage / "project.manifest.temp", json);
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    ASSERT_TRUE(has(Code::UPDATE_FINISHED));
    // Had the recorded state been believed, x.lua would not be requested and the finished update
    // would lack it.
    EXPECT_EQ(requestsOf("/pkg/x.lua"), 1);
    EXPECT_EQ(live("x.lua"), "return 'x'");
    EXPECT_EQ(live("y.lua"), "return 'y'");
}

TEST_F(ManagerExTest, VersionFileAtALocalAddressIsNotFetched)
{
    publish(kShipped, kRemote);
    // Version 9 appears nowhere else, so it would stand out if this file were used.
    writeFile(root / "local/version.manifest", "{\"version\": \"9\"}");
    std::string shipped = manifestJson("1", kShipped);
    const std::string remoteVersion = url("/version.manifest");
    // The address is changed in the shipped manifest because the first check takes its URLs from
    // the local manifest.
    shipped.replace(shipped.find(remoteVersion), remoteVersion.size(),
                    "file://" + (root / "local/version.manifest").string());
    writeFile(root / "shipped/project.manifest", shipped);
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    EXPECT_FALSE(fs::exists(storage / "version.manifest")) << "the local file was copied";
    // The manifest decides, as when the version file cannot be fetched.
    EXPECT_TRUE(has(Code::UPDATE_FINISHED));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "2");
}

TEST_F(ManagerExTest, AManifestPastTheLoadLimitsFailsAndLeavesTheInstalledVersion)
{
    // Version 2 installed; version 3 brings a version file or a manifest
    // larger than the limits let a load read, or a manifest that fits but
    // whose batch does not.
    publish(kShipped, kRemote);
    make();
    manager->update();
    ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
    ASSERT_TRUE(has(Code::UPDATE_FINISHED));
    // Maps each file's path to the MD5 of its bytes, so an added, missing or altered file shows up
    // in one comparison. version.manifest is left out because a mere check for updates may rewrite
    // or remove it.
    const auto installed = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(storage))
            if (entry.is_regular_file() && entry.path().filename() != "version.manifest")
                files[entry.path().string()] = md5(readFile(entry.path()));
        return files;
    };
    const auto before = installed();
    // Makes sure the snapshot really holds an installed version; two empty snapshots would compare
    // equal.
    ASSERT_TRUE(before.count((storage / "project.manifest").string()));

    // Against the installed version 2 this changes a.txt and adds more.txt, so the batch is not
    // empty.
    std::map<std::string, Asset> next = kRemote;
    next["a.txt"] = {"a3"};
    next["more.txt"] = {"more"};
    // 100000 bytes, well past the 64 * 1024 = 65536 set below, so padding one file is enough to
    // pass the limit.
    const std::string pad = ", \"pad\": \"" + std::string(100000, 'p') + "\"";
    // What reading the version 3 manifest takes from its load.
    const auto manifestBytes = [&] {
        // Measured on a copy outside the storage folder, so the snapshots are not disturbed.
        writeFile(root / "read.manifest", readFile(site / "project.manifest"));
        // A fresh budget is in force while the manifest is parsed, so used() gives the cost of
        // this one file.
        ge::LoadBudget::Use load(std::make_shared<ge::LoadBudget>());
        ge::extension::Manifest manifest;
        manifest.parseFile((root / "read.manifest").string());
        return load->used(ge::LoadBudget::Kind::Bytes);
    };
    struct Case {
        const char* padded; // on the server; empty: the batch is cut
        const char* file; // in the storage folder, where it is downloaded
        Code code;
        const char* assetId;
    };
    for (const Case& c : {Case{"version.manifest", "version.manifest", Code::MANIFEST_PARSE_FAILED, "@version"},
                          Case{"project.manifest", "project.manifest.temp", Code::MANIFEST_PARSE_FAILED, "@manifest"},
                          Case{"", "project.manifest.temp", Code::UPDATE_FAILED, ""}}) {
        // Also rewrites the shipped manifest as version 1; the stored version 2 is newer and stays
        // the local one.
        publish(kShipped, next, "3");
        // The defaults are shared by the whole process, so they are saved here and put back as
        // soon as the run ends.
        const ge::LoadBudget::Limits saved = ge::LoadBudget::defaults();
        ge::LoadBudget::Limits small = saved;
        small.bytesPerFileByte = 0;
        small.bytes = 64 * 1024;
        if (*c.padded) {
            std::string json = readFile(site / c.padded);
            writeFile(site / c.padded, json.insert(json.size() - 1, pad));
        } else {
            // Sixteen bytes more than parsing the manifest takes: the parse passes and the work
            // that follows goes over the limit.
            small.bytes = manifestBytes() + 16;
        }
        // Built before the small limits apply, so the installed manifest is read under the
        // ordinary ones and only the update run is cut.
        make();
        seen.clear();
        ge::LoadBudget::setDefaults(small);
        manager->update();
        // The result is kept and asserted after the limits are back: a failing ASSERT here would
        // return and leave the small ones to later tests.
        const bool ended = waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED, Code::MANIFEST_PARSE_FAILED});
        ge::LoadBudget::setDefaults(saved);
        ASSERT_TRUE(ended) << c.file;
        const Seen* cut = find(c.code);
        ASSERT_NE(cut, nullptr) << c.file;
        EXPECT_EQ(cut->assetId, c.assetId);
        // The message must name the file being loaded, so the error is known to come from this
        // limit and not from another parse failure.
        EXPECT_NE(cut->message.find((storage / c.file).string() + ": the load passes its limit of"), std::string::npos)
            << cut->message;
        EXPECT_FALSE(has(Code::ASSET_UPDATED)) << c.file;
        EXPECT_EQ(manager->getState(), static_cast<int>(State::UNCHECKED)) << c.file;
        // Compared with the snapshot taken before the cases: the refused run neither changed the
        // installed files nor left new ones behind.
        EXPECT_EQ(installed(), before) << c.file;
        EXPECT_FALSE(fs::exists(storage / c.file)) << "the refused file is kept";
        EXPECT_FALSE(fs::exists(storage / "update-staging")) << c.file;

        // Under the limits every load has, the same files update.
        seen.clear();
        // The same updater goes on, without a restart: the refusal has to leave it usable.
        manager->update();
        ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED, Code::MANIFEST_PARSE_FAILED}));
        EXPECT_TRUE(has(Code::UPDATE_FINISHED)) << c.file;
        EXPECT_EQ(live("a.txt"), "a3");
        // Back to version 2 for the next case.
        drop();
        fs::remove_all(storage);
        publish(kShipped, kRemote);
        make();
        seen.clear();
        manager->update();
        ASSERT_TRUE(waitFor({Code::UPDATE_FINISHED, Code::UPDATE_FAILED}));
        // An assertion rather than an expectation, because the next case compares against the same
        // snapshot and would mean nothing from another start.
        ASSERT_EQ(installed(), before);
    }
}
