// The single-package updater against the update server: the version text
// goes to the delegate, the package named by the caller is unpacked into a
// staging folder, checked, and only then replaces the storage folder's files.
#include "engine/extensions/AssetsManager.h"
#include "engine/foundation/UserDefault.h"
#include "engine/foundation/FileUtils.h"
#include "tests/engine/extensions/UpdateFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace updatetest;
using ge::extension::AssetsManager;

namespace {

// Keeps each callback's argument in arrival order, so a test can check how often something was
// reported as well as what was reported. The pump loops wait on outcome(), which turns true at the
// first success or error.
struct Recorder : ge::extension::AssetsManagerDelegateProtocol {
    std::vector<int> errors, progress, unzip;
    std::vector<std::string> versions;
    int successes = 0;
    void onError(int code) override { errors.push_back(code); }
    void onProgress(int percent) override { progress.push_back(percent); }
    void onSuccess() override { ++successes; }
    void onVersionContent(const std::string& text) override { versions.push_back(text); }
    void onUncompressProgress(int percent) override { unzip.push_back(percent); }
    bool outcome() const { return successes > 0 || !errors.empty(); }
};

// Owns one updater through a raw pointer and listens to it with a recorder that is a member, so
// the delegate pointer handed over in make() stays valid for the whole test.
class PackageTest : public UpdateTest {
protected:
    Recorder delegate;
    AssetsManager* manager = nullptr;

    // The base set-up comes first because make() uses the inherited url() and storage. The version
    // is preset to "before" so that an untouched version can be told apart from a deleted one,
    // which reads as an empty string.
    void SetUp() override
    {
        UpdateTest::SetUp();
        ge::UserDefault::getInstance()->setStringForKey(AssetsManager::VERSION_KEY, "before");
        make();
    }
    // Uses manager without a null check, so a test that deletes the updater has to call make()
    // again before it ends. Pumping until idle lets a running request finish before its updater
    // and folder go away.
    void TearDown() override
    {
        ge::test::pumpUntil([&] { return !manager->isBusy(); });
        delete manager;
        // The store is shared by every test program.
        ge::UserDefault::getInstance()->deleteValueForKey(AssetsManager::VERSION_KEY);
        ge::UserDefault::getInstance()->flush();
        UpdateTest::TearDown();
    }
    // Stands in for a program restart: the old updater goes and a new one is built on the same
    // storage folder, whose constructor finishes a pending commit. On the first call manager is
    // null and the delete does nothing.
    void make()
    {
        delete manager;
        manager =
            new AssetsManager(url("/pkg/").c_str(), url("/version.json").c_str(), (storage.string() + "/").c_str());
        manager->setDelegate(&delegate);
        fs::create_directories(storage);
    }
    // Runs one package to its end. Assigning a fresh Recorder clears earlier results but keeps the
    // object's address, which the updater holds. The wait needs both an outcome and an idle
    // updater, so that the next request is accepted. A failed ASSERT here only leaves apply(), not
    // the calling test.
    void apply(const std::string& package, const std::string& version, const std::string& digest = "")
    {
        delegate = Recorder();
        manager->downloadPackage(package, version, digest);
        ASSERT_TRUE(ge::test::pumpUntil([&] { return delegate.outcome() && !manager->isBusy(); }));
    }
};

} // namespace

TEST_F(PackageTest, VersionTextReachesTheDelegateOnce)
{
    writeFile(site / "version.json", "{\"version\": \"7\"}");
    EXPECT_TRUE(manager->checkUpdate());
    // The first request is still running, so the second is refused; that is why the server sees
    // exactly one request below.
    EXPECT_FALSE(manager->checkUpdate());
    ASSERT_TRUE(ge::test::pumpUntil([&] { return !delegate.versions.empty(); }));
    EXPECT_EQ(delegate.versions, (std::vector<std::string>{"{\"version\": \"7\"}"}));
    EXPECT_EQ(requestsOf("/version.json"), 1);

    writeFile(site / "version.json", "");
    EXPECT_TRUE(manager->checkUpdate());
    // An empty answer is still delivered, so the wait counts callbacks instead of looking for
    // text.
    ASSERT_TRUE(ge::test::pumpUntil([&] { return delegate.versions.size() == 2; }));
    EXPECT_EQ(delegate.versions[1], "");
}

TEST_F(PackageTest, PackageIsUnpackedRecordedAndSearchedFirst)
{
    // Covers a nested path whose folders must be created, a file that already exists in storage, a
    // bare directory entry and a plain file.
    ASSERT_TRUE(
        writeZip(site / "pkg/res.zip",
                 {{"a/b/c.png", std::string(20000, 'c')}, {"x.lua", "return 1"}, {"dir/", ""}, {"y.txt", "y"}}));
    writeFile(storage / "x.lua", "return 0");
    manager->downloadPackage("res.zip", ""); // no version: nothing happens
    EXPECT_FALSE(manager->isBusy());

    // The digest is the MD5 of the whole archive file, not of its entries. An empty digest, the
    // default in apply(), skips this check.
    apply("res.zip", "2", md5(readFile(site / "pkg/res.zip")));
    ASSERT_EQ(delegate.successes, 1) << (delegate.errors.empty() ? -1 : delegate.errors[0]);
    EXPECT_EQ(readFile(storage / "a/b/c.png"), std::string(20000, 'c'));
    EXPECT_EQ(readFile(storage / "x.lua"), "return 1");
    EXPECT_TRUE(fs::is_directory(storage / "dir"));
    EXPECT_FALSE(fs::exists(storage / "update-temp-package.zip"));
    EXPECT_FALSE(fs::exists(storage / "update-staging"));
    EXPECT_EQ(manager->getVersion(), "2");
    // Four entries, the directory one silent: 25 for the first file's chunks ... 100 for the last.
    ASSERT_FALSE(delegate.unzip.empty());
    EXPECT_EQ(delegate.unzip.front(), 25);
    EXPECT_EQ(delegate.unzip.back(), 100);
    // Equal neighbours count as sorted, so a file unpacked in several chunks may report the same
    // percent repeatedly.
    EXPECT_TRUE(std::is_sorted(delegate.unzip.begin(), delegate.unzip.end()));
    ASSERT_FALSE(delegate.progress.empty());
    EXPECT_EQ(delegate.progress.back(), 100);

    // A second package on the same folder must not add the folder to the search paths again, hence
    // the count of 1 below.
    apply("res.zip", "3");
    const auto& paths = ge::FileUtils::getInstance()->getSearchPaths();
    EXPECT_EQ(paths.front(), storage.string() + "/");
    EXPECT_EQ(std::count(paths.begin(), paths.end(), storage.string() + "/"), 1);
    EXPECT_EQ(ge::FileUtils::getInstance()->fullPathForFilename("x.lua"), storage.string() + "/x.lua");

    manager->deleteVersion();
    EXPECT_EQ(manager->getVersion(), "");
}

TEST_F(PackageTest, BadPackagesChangeNothing)
{
    writeFile(storage / "x.lua", "return 'previous'");
    // Each archive carries a valid x.lua besides its bad part, so an updater that wrote straight
    // into storage would replace 'previous' before it met the problem.
    ASSERT_TRUE(writeZip(site / "pkg/escape.zip", {{"x.lua", "return 'new'"}, {"../escaped.lua", "owned"}}));
    ASSERT_TRUE(writeZip(site / "pkg/link.zip", {{"x.lua", "return 'new'"}, {"l", "/etc", true}}));
    ASSERT_TRUE(writeZip(site / "pkg/crc.zip", {{"x.lua", "return 'new'"}, {"z.lua", "zzz", false, true}}));
    writeFile(site / "pkg/notzip.zip", "plain text");
    ASSERT_TRUE(writeZip(site / "pkg/good.zip", {{"x.lua", "return 'new'"}}));
    const struct {
        const char* package;
        std::string digest;
    } cases[] = {
        {"escape.zip", ""}, {"link.zip", ""}, {"crc.zip", ""}, {"notzip.zip", ""}, {"good.zip", md5("something else")}};
    for (const auto& c : cases) {
        apply(c.package, "9", c.digest);
        // Comparing the whole vector also proves that the failure is reported once, not once per
        // entry.
        EXPECT_EQ(delegate.errors, (std::vector<int>{3})) << c.package;
        EXPECT_EQ(delegate.successes, 0) << c.package;
        EXPECT_EQ(readFile(storage / "x.lua"), "return 'previous'") << c.package;
        EXPECT_EQ(manager->getVersion(), "before") << c.package;
        EXPECT_FALSE(fs::exists(storage / "update-staging")) << c.package;
    }
    EXPECT_FALSE(fs::exists(root / "escaped.lua"));
    // exists() follows links, so an unpacked link to /etc would be found here.
    EXPECT_FALSE(fs::exists(storage / "l"));
}

TEST_F(PackageTest, DownloadFailuresReportTheirCodes)
{
    // Bytes that do not compress, so that a cut transfer is cut inside the data.
    std::string noise(300000, '\0');
    // A fixed seed gives the same archive on each run. The top byte of the state is taken because
    // the low bits of such a generator repeat quickly: the first step gives 1103527590, and
    // shifted right by 24 that is 65.
    unsigned state = 1;
    for (char& c : noise)
        c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(writeZip(site / "pkg/big.zip", {{"big.bin", noise}}));
    // A refused answer and, below, a transfer cut part-way both reach the delegate as code 1.
    server().command("rule /pkg/big.zip status 500 1");
    apply("big.zip", "2");
    EXPECT_EQ(delegate.errors, (std::vector<int>{1}));

    server().command("rule /pkg/big.zip drop 1000 1");
    apply("big.zip", "2");
    EXPECT_EQ(delegate.errors, (std::vector<int>{1}));

    {
        // The archive is larger than 300000 bytes, so the limit of 100000 is hit while it is being
        // stored. The inner block confines the limit to this one download.
        ge::test::FileSizeLimit limit(100000);
        apply("big.zip", "2");
    }
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors[0], 0); // the package could not be stored
    EXPECT_EQ(manager->getVersion(), "before");
    EXPECT_FALSE(fs::exists(storage / "big.bin"));

    // With no base URL the request cannot start, yet the caller still gets an error callback and
    // not silence.
    manager->setPackageUrl("");
    apply("big.zip", "2"); // not a URL
    EXPECT_EQ(delegate.errors, (std::vector<int>{1}));
}

TEST_F(PackageTest, ACommitCutShortIsFinishedAtTheNextStart)
{
    writeFile(storage / "x.lua", "old");
    writeFile(storage / "update-staging/x.lua", "new");
    writeFile(storage / "update-staging/sub/y.lua", "new y");
    // The commit file marks the staged set as complete and holds the version to record, here "5".
    // Together with the staged files it is the state left when the program stops between unpacking
    // and moving.
    writeFile(storage / "update-package.commit", "5");
    make();
    EXPECT_EQ(readFile(storage / "x.lua"), "new");
    EXPECT_EQ(readFile(storage / "sub/y.lua"), "new y");
    EXPECT_EQ(manager->getVersion(), "5");
    EXPECT_FALSE(fs::exists(storage / "update-package.commit"));

    // Staged files without a commit file are an unpack cut short: dropped.
    writeFile(storage / "update-staging/x.lua", "half");
    make();
    ASSERT_TRUE(writeZip(site / "pkg/p.zip", {{"other.lua", "o"}}));
    apply("p.zip", "6");
    // p.zip has no x.lua, so "half" could only get here if the leftover staged file had been moved
    // along with the new package.
    EXPECT_EQ(readFile(storage / "x.lua"), "new");
}

TEST_F(PackageTest, DestroyedWhileUnpackingIsSafe)
{
    // 200 files of 20000 bytes make 4000000 bytes to unpack, so that work is still left when the
    // first progress report arrives.
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back({"f" + std::to_string(i) + ".bin", std::string(20000, static_cast<char>('a' + i % 26))});
    ASSERT_TRUE(writeZip(site / "pkg/many.zip", entries));
    manager->downloadPackage("many.zip", "4");
    // The outcome is part of the condition so that a failed download ends the wait too.
    ASSERT_TRUE(ge::test::pumpUntil([&] { return !delegate.unzip.empty() || delegate.outcome(); }));
    delete manager;
    // make() deletes whatever manager points to, so the pointer must be cleared to avoid a second
    // delete.
    manager = nullptr;
    // The unpack goes on without its updater and finishes its commit; the
    // folder is left to the next test only once it has. Its posts meanwhile
    // find no updater.
    EXPECT_TRUE(ge::test::pumpUntil([&] { return !AssetsManager::isUnpacking(storage.string() + "/"); }));
    // Posts queued for the destroyed updater are run before a new one exists.
    ASSERT_TRUE(ge::test::drainMainThread());
    make();
}

TEST(PackageSettings, StoragePathAndCreate)
{
    AssetsManager plain("p", "v", "dir");
    // The constructor keeps the path as given, while the setter adds a trailing slash. An empty
    // path stays empty, since a lone slash would mean the root folder.
    EXPECT_STREQ(plain.getStoragePath(), "dir");
    plain.setStoragePath("dir");
    EXPECT_STREQ(plain.getStoragePath(), "dir/");
    plain.setStoragePath("");
    EXPECT_STREQ(plain.getStoragePath(), "");
    // Null arguments are accepted; without a version URL, checkUpdate() has nothing to ask and
    // returns false.
    AssetsManager empty(nullptr, nullptr, nullptr);
    EXPECT_FALSE(empty.checkUpdate());

    std::vector<int> errors;
    // The updater gets a delegate that forwards to these callables, so calling getDelegate()
    // directly tests the forwarding without any download.
    AssetsManager* made = AssetsManager::create(
        "", "", "", [&](int code) { errors.push_back(code); }, nullptr, nullptr);
    made->retain();
    made->getDelegate()->onError(1);
    made->getDelegate()->onProgress(5); // empty callable: not called
    EXPECT_EQ(errors, (std::vector<int>{1}));
    made->release();
}

// A storage path the file system refuses (too long for it) has no
// interrupted commit to finish: the updater is made and nothing is thrown.
TEST(PackageSettings, AStoragePathTheFileSystemRefusesHasNoCommitToFinish)
{
    // 5000 characters exceed the length common file systems allow for a single name.
    const std::string refused(5000, '%');
    AssetsManager* manager = nullptr;
    // The nothrow form only covers a failed allocation; an exception from the constructor would
    // still come through, and that is what the macro watches for.
    EXPECT_NO_THROW(manager = new (std::nothrow) AssetsManager("a", "b", refused.c_str()));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(std::string(manager->getStoragePath()), refused);
    manager->release();
}

TEST_F(PackageTest, PathsTurningBetweenFileAndFolderAreReplaced)
{
    // Between the two packages "a" turns from folder to file and "d" from file to folder, while
    // c.lua is an ordinary overwrite. A plain rename would fail on the first two.
    ASSERT_TRUE(writeZip(site / "pkg/p1.zip", {{"a/b.txt", "b1"}, {"c.lua", "c1"}, {"d", "d1"}}));
    ASSERT_TRUE(writeZip(site / "pkg/p2.zip", {{"a", "file a"}, {"c.lua", "c2"}, {"d/e.txt", "e2"}}));
    apply("p1.zip", "1");
    ASSERT_EQ(delegate.successes, 1);
    apply("p2.zip", "2");
    EXPECT_EQ(delegate.successes, 1) << (delegate.errors.empty() ? -1 : delegate.errors[0]);
    EXPECT_EQ(readFile(storage / "a"), "file a");
    EXPECT_EQ(readFile(storage / "c.lua"), "c2");
    EXPECT_EQ(readFile(storage / "d/e.txt"), "e2");
    EXPECT_EQ(manager->getVersion(), "2");
    EXPECT_FALSE(fs::exists(storage / "update-package.commit"));
}

TEST_F(PackageTest, AMoveThatFailsIsRetriedAndNeverRecordedAsApplied)
{
    // A link in the storage folder: nothing is moved through it.
    fs::create_directories(root / "elsewhere");
    fs::create_symlink(root / "elsewhere", storage / "lnk");
    // Unpacking works, because "lnk" is an ordinary folder in staging. Only the move into storage
    // meets the link, so this fails after the commit stage has begun.
    ASSERT_TRUE(writeZip(site / "pkg/p.zip", {{"lnk/x.lua", "x"}, {"y.lua", "y"}}));
    apply("p.zip", "9");
    EXPECT_EQ(delegate.errors, (std::vector<int>{3}));
    EXPECT_EQ(manager->getVersion(), "before");
    EXPECT_FALSE(fs::exists(root / "elsewhere/x.lua"));

    // The next start tries again; while the move cannot finish, the version stays.
    make();
    // The commit file is kept after a failed move, so each new updater retries; the version is
    // written only once the move is complete.
    EXPECT_EQ(manager->getVersion(), "before");
    EXPECT_FALSE(fs::exists(root / "elsewhere/x.lua"));
    // remove() takes away the link itself and leaves its target folder alone.
    fs::remove(storage / "lnk");
    make();
    EXPECT_EQ(manager->getVersion(), "9");
    EXPECT_EQ(readFile(storage / "lnk/x.lua"), "x");
    EXPECT_EQ(readFile(storage / "y.lua"), "y");
    EXPECT_FALSE(fs::exists(storage / "update-package.commit"));
    EXPECT_FALSE(fs::exists(storage / "update-staging"));
}

TEST_F(PackageTest, TheVersionRecordedIsTheOneThePackageWasAppliedAs)
{
    // A handler that starts a new request while the outcome is on its way.
    struct Restarting : Recorder {
        AssetsManager* manager = nullptr;
        std::string storagePath;
        // Starts as true so that the test fails if 100 percent is never reported.
        bool restarted = true;
        void onUncompressProgress(int percent) override
        {
            // A long frame: the unpack thread ends meanwhile.
            const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
            // Blocks only in the first progress callback, while unzip is still empty, until the
            // unpack thread is done. The remaining reports and the outcome then wait in the main
            // thread's queue. The deadline keeps a stuck unpack from hanging the test.
            while (unzip.empty() && AssetsManager::isUnpacking(storagePath) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Recorder::onUncompressProgress(percent);
            // The files are finished but the outcome is not yet delivered. A request accepted now
            // could disturb the version still to be recorded, so it must be refused.
            if (percent == 100)
                restarted = manager->checkUpdate();
        }
    } restarting;
    restarting.manager = manager;
    restarting.storagePath = storage.string() + "/";
    manager->setDelegate(&restarting);
    writeFile(site / "version.json", "{}");
    ASSERT_TRUE(writeZip(site / "pkg/p1.zip", {{"a.lua", "a"}, {"b.lua", "b"}}));
    manager->downloadPackage("p1.zip", "7");
    ASSERT_TRUE(ge::test::pumpUntil([&] { return restarting.outcome(); }));
    EXPECT_EQ(restarting.successes, 1);
    EXPECT_FALSE(restarting.restarted) << "busy until the outcome is delivered";
    EXPECT_EQ(manager->getVersion(), "7");
    ge::test::pumpUntil([&] { return !manager->isBusy(); });
    // restarting is a local and dies with this test, whereas TearDown still pumps the updater, so
    // the delegate is pointed back at the fixture's recorder.
    manager->setDelegate(&delegate);
}

TEST_F(PackageTest, AnArchiveWithoutEntriesSucceeds)
{
    ASSERT_TRUE(writeZip(site / "pkg/empty.zip", {}));
    // A zip without entries consists of just its end record, which is 22 bytes long.
    ASSERT_EQ(fs::file_size(site / "pkg/empty.zip"), 22u);
    apply("empty.zip", "4");
    EXPECT_EQ(delegate.successes, 1);
    EXPECT_TRUE(delegate.errors.empty());
    EXPECT_EQ(manager->getVersion(), "4");
}

TEST_F(PackageTest, StoragePathCannotChangeWhileARequestRuns)
{
    ASSERT_TRUE(writeZip(site / "pkg/p.zip", {{"a.lua", "a"}}));
    // Holds the answer back so the request is still open when the path is changed.
    server().command("rule /pkg/p.zip stall 1 1");
    manager->downloadPackage("p.zip", "3");
    ASSERT_TRUE(manager->isBusy());
    // Copied into a string because the getter returns a C string, and the comparison must not
    // depend on the updater's own buffer.
    const std::string before = manager->getStoragePath();
    manager->setStoragePath((root / "other").string().c_str());
    EXPECT_EQ(manager->getStoragePath(), before);
    ASSERT_TRUE(ge::test::pumpUntil([&] { return delegate.outcome() && !manager->isBusy(); }));
    EXPECT_EQ(readFile(storage / "a.lua"), "a");
    // Once idle the same call takes effect, with the trailing slash added.
    manager->setStoragePath((root / "other").string().c_str());
    EXPECT_EQ(manager->getStoragePath(), (root / "other").string() + "/");
}
