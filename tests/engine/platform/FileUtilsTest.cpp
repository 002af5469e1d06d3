/*
 * Checks how a file name is turned into a path on disk, and what reads, writes, folder operations
 * and zip lookups report for good and bad input. The fixture gives every test a new FileUtilsHost
 * whose bundle root is a temporary folder, so a file made with write() is found by its relative
 * name and can be named in full with abs(). Lookups combine the search paths, the resolution
 * orders, an optional name dictionary and a cache of earlier answers, so the order in which a test
 * sets these and asks matters. The inflate cap for zip entries is shared by the whole process and
 * has to be set back after a test changes it.
 */
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"
#include "engine/platform/host/device/FileUtilsHost.h"

#include "engine/foundation/ZipUtils.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <minizip/zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using ge::FileUtils;
using ge::FileUtilsHost;

namespace {

// A fresh instance over a temporary bundle folder for every test.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart and the test name keeps tests apart; the folder
        // is still removed first, since an earlier process may have had the same id.
        root = fs::temp_directory_path() / ("ge-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // Destroying the old instance makes getInstance() build a new one, with default lists and
        // an empty cache. The cast is unchecked and relies on this build creating a FileUtilsHost.
        FileUtils::destroyInstance();
        fu = static_cast<FileUtilsHost*>(FileUtils::getInstance());
        fu->setBundleRoot(root.string());
    }
    void TearDown() override
    {
        FileUtils::destroyInstance();
        fs::remove_all(root);
    }
    // Creates missing parent folders and returns the full path. Binary mode keeps the bytes as
    // given, and the temporary stream is closed at the end of its statement, so the file is
    // complete on return.
    std::string write(const std::string& rel, const std::string& content = "x")
    {
        fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    // Builds the path and touches nothing on disk, so it also serves for files that must not
    // exist.
    std::string abs(const std::string& rel) const { return (root / rel).string(); }

    fs::path root;
    // Borrowed from the FileUtils singleton; it dangles once destroyInstance() has run.
    FileUtilsHost* fu = nullptr;
};

using Paths = std::vector<std::string>;

TEST_F(FileUtilsTest, StartsWithOneEmptySearchPathAndResolutionOrder)
{
    // The empty entry stands for the root itself; it is what lets a plain name be found with no
    // list set.
    EXPECT_EQ(fu->getSearchPaths(), Paths{""});
    EXPECT_EQ(fu->getSearchResolutionsOrder(), Paths{""});
}

TEST_F(FileUtilsTest, SearchPathAndResolutionOrderSetters)
{
    // Entries gain a closing slash, and an empty entry is appended when the list has none, so
    // {"res"} becomes {"res/", ""}. An empty entry that is given keeps its place, as in {"a/", "",
    // "b"}.
    struct Case {
        Paths in, searchPaths;
    } searchCases[] = {
        {{"res"}, {"res/", ""}},
        {{"/abs"}, {"/abs/", ""}},
        {{"a/", "", "b"}, {"a/", "", "b/"}},
        {{}, {""}},
    };
    for (const auto& c : searchCases) {
        fu->setSearchPaths(c.in);
        EXPECT_EQ(fu->getSearchPaths(), c.searchPaths);
    }
    // Resolution orders follow the same rule: {"hd", ""} already has its empty entry and does not
    // get a second.
    struct {
        Paths in, orders;
    } orderCases[] = {
        {{"hd"}, {"hd/", ""}},
        {{"hd", ""}, {"hd/", ""}},
        {{"", "hd/"}, {"", "hd/"}},
    };
    for (const auto& c : orderCases) {
        fu->setSearchResolutionsOrder(c.in);
        EXPECT_EQ(fu->getSearchResolutionsOrder(), c.orders);
    }
    fu->setSearchPaths({});
    // The list holds just the empty entry at this point, so "front" goes before it and "/back"
    // after it.
    fu->addSearchPath("front", true);
    fu->addSearchPath("/back");
    EXPECT_EQ(fu->getSearchPaths(), (Paths{"front/", "", "/back/"}));
    fu->addSearchResolutionsOrder("sd", true);
    EXPECT_EQ(fu->getSearchResolutionsOrder().front(), "sd/");

    // Relative entries are prefixed with the default resource root.
    fu->setDefaultResourceRootPath("/root/");
    // "res" is relative and becomes "/root/res/". "/root/" is already the default root, so no
    // further entry is appended for it.
    fu->setSearchPaths({"res", "/root/"});
    EXPECT_EQ(fu->getSearchPaths(), (Paths{"/root/res/", "/root/"}));
}

// A lookup walks search paths times resolution orders for every name it
// misses: a list keeps each entry once (where it first counts for a lookup)
// and a bounded number of them.
TEST_F(FileUtilsTest, SearchListsKeepEachEntryOnceUpToABound)
{
    // All 5000 copies fold into a single "1/", followed by the appended empty entry.
    fu->setSearchResolutionsOrder(Paths(5000, "1"));
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (Paths{"1/", ""}));
    fu->addSearchResolutionsOrder("1");
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (Paths{"1/", ""}));
    // Adding an entry at the front moves the one already there: {"1/", ""} turns into {"", "1/"}
    // and does not grow.
    fu->addSearchResolutionsOrder("", true);
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (Paths{"", "1/"}));

    // Entries are compared after the slash is added, so "a" and "a/" are the same. Five names
    // shrink to three, each at its first position.
    fu->setSearchPaths({"a", "b", "a/", "", "b"});
    EXPECT_EQ(fu->getSearchPaths(), (Paths{"a/", "b/", ""}));
    fu->addSearchPath("b");
    EXPECT_EQ(fu->getSearchPaths(), (Paths{"a/", "b/", ""})) << "already looked at earlier";
    fu->addSearchPath("b", true);
    EXPECT_EQ(fu->getSearchPaths(), (Paths{"b/", "a/", ""})) << "now looked at first";

    Paths many;
    for (int i = 0; i < 100; ++i)
        many.push_back("r" + std::to_string(i));
    // Names r64 to r99 are dropped. The empty entry comes on top of the bound of 64, which puts
    // r63 at index 63 and the empty entry at index 64.
    fu->setSearchResolutionsOrder(many);
    const Paths kept = fu->getSearchResolutionsOrder();
    ASSERT_EQ(kept.size(), 65u) << "the first 64 and the unnamed one";
    EXPECT_EQ(kept.front(), "r0/");
    EXPECT_EQ(kept[63], "r63/");
    EXPECT_EQ(kept.back(), "");
    // A full list ignores a new entry and does not push out an old one.
    fu->addSearchResolutionsOrder("more");
    EXPECT_EQ(fu->getSearchResolutionsOrder(), kept);
    fu->setSearchPaths(many);
    EXPECT_EQ(fu->getSearchPaths().size(), 65u);
    EXPECT_EQ(fu->getSearchPaths().back(), "");
}

// A directory is looked for once in each search path and resolution order.
TEST_F(FileUtilsTest, AMissingDirectoryCostsOneLookPerCandidate)
{
    // Counts calls to the two hooks a directory lookup can go through, then forwards them, so the
    // total holds whichever hook the lookup uses.
    class Counting : public FileUtilsHost {
    public:
        // Mutable because both overrides are const.
        mutable int looks = 0;

    protected:
        std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                       const std::string& filename) const override
        {
            ++looks;
            return FileUtilsHost::getFullPathForDirectoryAndFilename(directory, filename);
        }
        bool isDirectoryExistInternal(const std::string& path) const override
        {
            ++looks;
            return FileUtilsHost::isDirectoryExistInternal(path);
        }
    } counting;
    // This object is separate from the singleton in fu, so it needs the bundle root and both lists
    // set for itself.
    counting.setBundleRoot(root.string());
    write("s2/found/r3/f.txt");
    Paths paths, orders;
    // Eight names plus the appended empty entry make nine entries in each list, hence the nines in
    // the counts below.
    for (int i = 0; i < 8; ++i) {
        paths.push_back("s" + std::to_string(i));
        orders.push_back("r" + std::to_string(i));
    }
    counting.setSearchPaths(paths);
    counting.setSearchResolutionsOrder(orders);
    EXPECT_FALSE(counting.isDirectoryExist("missing"));
    EXPECT_EQ(counting.looks, 9 * 9);
    counting.looks = 0;
    // Search paths s0 and s1 fail with nine looks each, then s2 tries r0, r1, r2 and finds r3: 18
    // + 4 = 22. The bare folder s2/found would have come ninth in its round, with the empty order.
    EXPECT_TRUE(counting.isDirectoryExist("found/"));
    EXPECT_EQ(counting.looks, 2 * 9 + 4) << "in search order, resolutions inside";
    counting.looks = 0;
    // A repeated question still costs one look, against 22 for the first.
    EXPECT_TRUE(counting.isDirectoryExist("found/"));
    EXPECT_EQ(counting.looks, 1) << "the cache answers";
}

TEST_F(FileUtilsTest, ResolvesSearchPathsOuterAndResolutionOrdersInner)
{
    write("dl/hd/a.png");
    write("hd/a.png");
    write("a.png");
    write("dl/b.png");
    write("hd/b.png");
    write("hd/c.png");
    write("dl/sub/hd/d.png");
    write("e.png");
    // For a.png the candidates are dl/hd/a.png, dl/a.png, hd/a.png and a.png, in that order. The
    // resolution folder goes between the name's own folder and the file, so sub/d.png is tried as
    // dl/sub/hd/d.png.
    fu->setSearchPaths({"dl", ""});
    fu->setSearchResolutionsOrder({"hd", ""});
    struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"a.png", abs("dl/hd/a.png")},
        {"b.png", abs("dl/b.png")}, // the search path wins over the resolution order
        {"c.png", abs("hd/c.png")},
        {"sub/d.png", abs("dl/sub/hd/d.png")},
        {"e.png", abs("e.png")},
        {"missing.png", ""},
        {"", ""},
        {"/not/there.png", "/not/there.png"}, // absolute names come back unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(fu->fullPathForFilename(c.name), c.expected) << c.name;
}

// The game's folders are its search paths where the file utilities look in
// them: a relative one, the game's own folder ("") among them, lies under the
// bundle root. A name a data file gives, read beside that file, may reach
// any of them, and nothing beside them.
TEST_F(FileUtilsTest, ANameADataFileGivesMayReachAnyOfTheGamesFoldersAndNoOther)
{
    // The function under test takes no list; it goes by the search paths of the current instance,
    // which here are the folder dl and the bundle root.
    fu->setSearchPaths({"dl", ""});
    // None of these files is written: the answer depends on the names alone.
    const std::string map = abs("res/levels/level1.tmx");
    const std::string downloaded = abs("dl/res/levels/level2.tmx");
    // Each ".." is counted from the data file's folder. From res/levels three steps up end above
    // the root, so the name is refused; from dl/res/levels the same three steps end at the root,
    // and res/bricks.png below it is accepted.
    struct {
        std::string dataFile;
        std::string name;
        bool taken;
    } cases[] = {
        {map, "bricks.png", true},
        {map, "../bricks.png", true}, // res/bricks.png, as tile editors save it
        {downloaded, "../../../res/bricks.png", true}, // from the download folder to the game's own
        {map, "../../../elsewhere/tiles.png", false}, // beside the game's folder
        {map, "/etc/passwd", false},
        {downloaded, abs("res/bricks.png"), false}, // absolute, even within
        {"res/levels/level1.tmx", "../bricks.png", true},
        {"res/levels/level1.tmx", "../../../x.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ge::isNameInGameFolders(c.dataFile, c.name), c.taken) << c.dataFile << " naming " << c.name;
}

TEST_F(FileUtilsTest, CacheKeepsAnswerUntilPurgedOrListsReplaced)
{
    write("a.png");
    write("dl/a.png");
    EXPECT_EQ(fu->fullPathForFilename("a.png"), abs("a.png"));
    // The new first path has no effect on a.png until the cache is purged, because the earlier
    // answer is returned without a new search.
    fu->addSearchPath("dl", true);
    EXPECT_EQ(fu->fullPathForFilename("a.png"), abs("a.png")) << "adding a path keeps the cache";
    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForFilename("a.png"), abs("dl/a.png"));

    fs::remove(root / "dl/a.png");
    EXPECT_EQ(fu->fullPathForFilename("a.png"), abs("dl/a.png")) << "cached answers are not re-checked";
    // Replacing the list empties the cache. The file in dl is gone by now, so the search goes on
    // to the appended empty entry and finds the one in the root.
    fu->setSearchPaths({"dl"});
    EXPECT_EQ(fu->fullPathForFilename("a.png"), abs("a.png"));
    write("hd/a.png");
    // Replacing the resolution orders empties the cache too; otherwise the root's a.png would be
    // returned again.
    fu->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(fu->fullPathForFilename("a.png"), abs("hd/a.png"));
}

TEST_F(FileUtilsTest, LookupDictionaryTranslatesAndCachesUnderRequestedName)
{
    // Both files exist, so the result shows whether the name was translated or taken as it stands.
    write("b.png");
    write("a.png");
    ge::ValueMap lookup;
    lookup["a.png"] = ge::Value("b.png");
    fu->setFilenameLookupDictionary(lookup);
    EXPECT_EQ(fu->fullPathForFilename("a.png"), abs("b.png"));
    // With the target removed, a new search would fail; the unchanged answer shows it was stored
    // under "a.png", the name asked for.
    fs::remove(root / "b.png");
    EXPECT_EQ(fu->fullPathForFilename("a.png"), abs("b.png"));
    // The translated name is put into the folder of the given file, with no check that the result
    // exists. "sheet.plist" has no folder part, so "c.png" comes back bare.
    EXPECT_EQ(fu->fullPathFromRelativeFile("a.png", "/x/y/sheet.plist"), "/x/y/b.png");
    EXPECT_EQ(fu->fullPathFromRelativeFile("c.png", "sheet.plist"), "c.png");

    fu->setFilenameLookupDictionary({});
    EXPECT_EQ(fu->fullPathForFilename("a.png"), abs("a.png")) << "replacing the dictionary empties the cache";
}

TEST_F(FileUtilsTest, LookupDictionaryFromFileNeedsVersionOne)
{
    // Both dictionaries point at this existing file, so an empty answer can come only from the
    // dictionary not being used.
    write("real.png");
    write("v1.plist", "<plist><dict><key>metadata</key><dict><key>version</key><integer>1</integer></dict>"
                      "<key>filenames</key><dict><key>alias.png</key><string>real.png</string></dict></dict></plist>");
    write("v2.plist", "<plist><dict><key>metadata</key><dict><key>version</key><integer>2</integer></dict>"
                      "<key>filenames</key><dict><key>other.png</key><string>real.png</string></dict></dict></plist>");
    fu->loadFilenameLookupDictionaryFromFile("v2.plist");
    EXPECT_EQ(fu->fullPathForFilename("other.png"), "");
    fu->loadFilenameLookupDictionaryFromFile("v1.plist");
    EXPECT_EQ(fu->fullPathForFilename("alias.png"), abs("real.png"));
    // A dictionary file that cannot be found leaves the names loaded earlier working.
    fu->loadFilenameLookupDictionaryFromFile("missing.plist");
    EXPECT_EQ(fu->fullPathForFilename("alias.png"), abs("real.png"));
}

TEST_F(FileUtilsTest, ReadStatusCodes)
{
    // The length is passed because a string built from the literal alone would stop at the zero
    // byte after "ab".
    write("text.txt", std::string("ab\0cd", 5));
    write("empty.txt", "");
    write("dir/inside"); // a non-empty folder has a non-zero size everywhere
    struct {
        std::string name;
        FileUtils::Status status;
        std::string content;
    } cases[] = {
        {"text.txt", FileUtils::Status::OK, std::string("ab\0cd", 5)},
        {"empty.txt", FileUtils::Status::OK, ""},
        {"", FileUtils::Status::NotExists, ""},
        {"missing.txt", FileUtils::Status::NotExists, ""},
        {abs("missing.txt"), FileUtils::Status::OpenFailed, ""}, // absolute: not checked before opening
        {"dir", FileUtils::Status::ReadFailed, ""}, // opens, but nothing can be read
    };
    for (const auto& c : cases) {
        // The old text shows that a successful read replaces the contents, even when the file is
        // empty.
        std::string s = "old";
        ge::ResizableBufferAdapter<std::string> buffer(&s);
        EXPECT_EQ(fu->getContents(c.name, &buffer), c.status) << c.name;
        // For these two statuses nothing was read, and the test makes no claim about what the
        // buffer then holds.
        if (c.status != FileUtils::Status::NotExists && c.status != FileUtils::Status::OpenFailed) {
            EXPECT_EQ(s, c.content) << c.name;
        }
        // The short forms turn every failure into an empty result, so a missing file and an empty
        // one look the same here; getContents() is the call that tells them apart.
        EXPECT_EQ(fu->getStringFromFile(c.name), c.content) << c.name;
        EXPECT_EQ(fu->getDataFromFile(c.name).getSize(), static_cast<std::int64_t>(c.content.size())) << c.name;
    }
    // Starts at 99 so that the reset to 0 on failure can be seen.
    std::int64_t size = 99;
    EXPECT_EQ(fu->getFileData("missing.txt", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
    // Text mode "r" still gives the raw five bytes: index 2 is the zero byte and index 3 is 'c'.
    // The caller owns the block and must release it with std::free.
    unsigned char* bytes = fu->getFileData("text.txt", "r", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(bytes[3], 'c');
    std::free(bytes);
}

// A zip made here with minizip: one deflated entry, one stored entry.
std::string makeZip(const std::string& path)
{
    // Mode 0 creates a new archive in place of one already at this path.
    zipFile zf = zipOpen(path.c_str(), 0);
    const std::string big(5000, 'z');
    const std::string small = "hello zip";
    zip_fileinfo info{};
    zipOpenNewFileInZip(zf, "dir/Big.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
    zipWriteInFileInZip(zf, big.data(), big.size());
    zipCloseFileInZip(zf);
    // Method 0 stores the text uncompressed. The damage test needs that, since it searches the
    // archive for "hello zip".
    zipOpenNewFileInZip(zf, "small.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    zipWriteInFileInZip(zf, small.data(), small.size());
    zipCloseFileInZip(zf);
    // Opened and closed with nothing written between, which makes an entry of size 0.
    zipOpenNewFileInZip(zf, "empty.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    zipCloseFileInZip(zf);
    // Writes the central directory; without it readers could not find the entries.
    zipClose(zf, nullptr);
    return path;
}

TEST_F(FileUtilsTest, ZipEntries)
{
    const std::string zip = makeZip(abs("pack.zip"));
    std::int64_t size = -1;
    unsigned char* bytes = fu->getFileDataFromZip(zip, "dir/Big.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 5000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), std::string(5000, 'z'));
    std::free(bytes);
    // An empty entry gives a non-null block with size 0, so null is kept for failure. The block
    // has to be freed all the same.
    bytes = fu->getFileDataFromZip(zip, "empty.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 0);
    std::free(bytes);

    struct {
        std::string zip, entry;
    } failures[] = {
        {zip, "dir/big.txt"}, // names compare case-sensitively
        {zip, "none.txt"},
        {"", "small.txt"},
        {"pack.zip", "small.txt"}, // the archive path is not resolved through the search paths
        {abs("missing.zip"), "small.txt"},
    };
    for (const auto& f : failures) {
        // Set to 7 again on each round, so that every failure has to reset the size itself.
        size = 7;
        EXPECT_EQ(fu->getFileDataFromZip(f.zip, f.entry, &size), nullptr) << f.zip << " " << f.entry;
        EXPECT_EQ(size, 0);
    }

    // A damaged stored entry fails its checksum instead of coming back altered.
    std::string raw = fu->getStringFromFile(zip);
    // Finds the stored entry's data, as the text is in neither an entry name nor the compressed
    // data.
    const auto at = raw.find("hello zip");
    ASSERT_NE(at, std::string::npos);
    // Changing one byte keeps all lengths valid, so the checksum is what gives the damage away.
    raw[at] = 'j';
    ASSERT_TRUE(fu->writeStringToFile(raw, zip));
    EXPECT_EQ(fu->getFileDataFromZip(zip, "small.txt", &size), nullptr);
    EXPECT_EQ(size, 0);
}

namespace {

// The peak virtual size of this process, in KiB.
long peakVirtualKiB()
{
    // Linux lists the figure as "VmPeak:", blanks, a number and "kB". The 7 skips the label, and
    // stol skips the blanks and stops after the digits. Without such a line the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmPeak:", 0) == 0)
            return std::stol(line.substr(7));
    return 0;
}

// Writes `size` as the uncompressed size of `entry` in both its local and its
// central header.
void claimUncompressedSize(std::string& zip, const std::string& entry, std::uint32_t size)
{
    // Both headers hold the size and the name at fixed distances from the signature, but at
    // different ones, so each signature carries its own pair of offsets.
    const struct {
        const char* signature;
        std::size_t sizeAt, nameAt;
    } headers[] = {{"PK\x03\x04", 22, 30}, {"PK\x01\x02", 24, 46}};
    for (const auto& h : headers) {
        for (std::size_t at = zip.find(h.signature); at != std::string::npos; at = zip.find(h.signature, at + 1)) {
            // Passes over the headers of other entries. Only the length of `entry` is compared, so
            // a longer name starting with it would match as well.
            if (zip.compare(at + h.nameAt, entry.size(), entry) != 0)
                continue;
            // Zip numbers are stored low byte first: 0xF0000000 is written as 00 00 00 F0.
            for (int i = 0; i < 4; ++i)
                zip[at + h.sizeAt + i] = static_cast<char>(size >> (8 * i));
        }
    }
}

} // namespace

// The size an archive states for an entry is a claim: nothing is set aside
// for it before the data arrives, and a claim beyond the inflate cap is refused.
TEST_F(FileUtilsTest, ZipEntrySizesAreNotTrusted)
{
    const std::string zip = makeZip(abs("claims.zip"));
    // Kept unchanged, both as the base for the forged copy and to restore the archive later.
    const std::string good = fu->getStringFromFile(zip);
    std::int64_t size = 0;

    std::string raw = good;
    // Claims about 3.75 GiB for an entry that holds nine bytes.
    claimUncompressedSize(raw, "small.txt", 0xF0000000u);
    ASSERT_TRUE(fu->writeStringToFile(raw, zip));
    // With the cap out of the way, the refusal has to come from the data falling short of the
    // claim.
    ge::ZipUtils::setMaxInflatedSize(std::numeric_limits<std::size_t>::max());
    // The peak never falls, so the difference shows how much the call raised it. The limit is 1
    // GiB, well under the 3.75 GiB claimed, so a block reserved to the claimed size would go over
    // it.
    const long before = peakVirtualKiB();
    EXPECT_EQ(fu->getFileDataFromZip(zip, "small.txt", &size), nullptr);
    EXPECT_LT(peakVirtualKiB() - before, 1024L * 1024) << "KiB more at the peak";
    ge::ZipUtils::setMaxInflatedSize(128u << 20);
    EXPECT_EQ(fu->getFileDataFromZip(zip, "small.txt", &size), nullptr);

    // Under the cap the entry loads; over it, it is refused.
    ASSERT_TRUE(fu->writeStringToFile(good, zip));
    // The cap is inclusive: an entry of 5000 bytes is refused at 4999 and loads at 5000.
    ge::ZipUtils::setMaxInflatedSize(4999);
    EXPECT_EQ(fu->getFileDataFromZip(zip, "dir/Big.txt", &size), nullptr);
    ge::ZipUtils::setMaxInflatedSize(5000);
    unsigned char* bytes = fu->getFileDataFromZip(zip, "dir/Big.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 5000);
    std::free(bytes);
    // The cap is static, so leaving it at 5000 would make later tests in this process refuse
    // larger entries.
    ge::ZipUtils::setMaxInflatedSize(128u << 20);
}

TEST_F(FileUtilsTest, WritesReportTheirRealResult)
{
    EXPECT_TRUE(fu->writeStringToFile("abc", abs("w.txt")));
    EXPECT_EQ(fu->getStringFromFile(abs("w.txt")), "abc");
    ge::Data data;
    // The zero in the middle shows that data is written by its length: a write that stopped there
    // would give 3 bytes and not 5.
    const unsigned char bytes[] = {1, 2, 3, 0, 4};
    data.copy(bytes, sizeof bytes);
    EXPECT_TRUE(fu->writeDataToFile(data, abs("w.bin")));
    EXPECT_EQ(fu->getFileSize(abs("w.bin")), 5);
    // Writing nothing is a success and still creates the file.
    EXPECT_TRUE(fu->writeStringToFile("", abs("empty.txt")));
    EXPECT_EQ(fu->getFileSize(abs("empty.txt")), 0);

    // Missing parent folders are not created by a write.
    EXPECT_FALSE(fu->writeStringToFile("abc", abs("no/such/dir/w.txt")));
    // The device exists on Linux; on systems without it this part is skipped.
    if (fs::exists("/dev/full")) {
        // A full disk: the bytes stay buffered until close, which must fail.
        EXPECT_FALSE(fu->writeStringToFile("abc", "/dev/full"));
        EXPECT_FALSE(fu->writeDataToFile(data, "/dev/full"));
    }
}

// A replacement that fails at any step reports it and leaves the old file
// (and no temporary one) behind.
TEST_F(FileUtilsTest, FailedReplacementKeepsTheOldFile)
{
    const std::string path = write("state.txt", "old contents");
    EXPECT_TRUE(FileUtils::replaceFileContents("new", path));
    EXPECT_EQ(fu->getStringFromFile(path), "new");

    {
        // At most 16 bytes can be written inside this block, so 100 do not fit. The limit ends
        // with the block, before anything else is written.
        ge::test::FileSizeLimit limit(16); // a full disk
        EXPECT_FALSE(FileUtils::replaceFileContents(std::string(100, 'x'), path));
    }
    EXPECT_EQ(fu->getStringFromFile(path), "new");
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // A folder with something in it cannot be replaced by a file, so the replacement fails and the
    // folder keeps its contents.
    fs::create_directories(abs("folder/inside"));
    EXPECT_FALSE(FileUtils::replaceFileContents("x", abs("folder")));
    EXPECT_TRUE(fs::is_directory(abs("folder/inside")));
    EXPECT_FALSE(fs::exists(abs("folder.tmp")));
    // The parent here is a regular file, so nothing can be created under it, and that file must
    // stay as it was.
    EXPECT_FALSE(FileUtils::replaceFileContents("x", path + "/under-a-file"));
    EXPECT_EQ(fu->getStringFromFile(path), "new");
}

// A write that cannot be done says so in one line naming the path and the
// system's reason, however often it is tried; the result stays false.
TEST_F(FileUtilsTest, AFailedWriteNamesThePathAndTheReasonOnce)
{
    // A file to be used as a folder and a folder to be used as a file, for the two kinds of wrong
    // path below.
    write("a-file", "x");
    fs::create_directories(abs("a-folder"));
    ge::Data data;
    data.copy(reinterpret_cast<const unsigned char*>("abc"), 3);
    ge::ValueMap plain{{"a", ge::Value(1)}};
    // A map with number keys nested in an ordinary one. The path is fine in this case; it is the
    // content that cannot be written.
    ge::ValueMap formless{{"a", ge::Value(ge::ValueMapIntKey{{1, ge::Value(2)}})}};
    // Each row pairs a writer with a path it must fail on and a part of the expected reason. The
    // paths all differ, so a line logged for one row cannot stand in for another's.
    const struct {
        const char* what;
        std::function<bool(const std::string&)> write;
        std::string path;
        const char* reason;
    } cases[] = {
        {"string", [&](const std::string& p) { return fu->writeStringToFile("abc", p); }, abs("no/such/w.txt"),
         "No such file or directory"},
        {"data", [&](const std::string& p) { return fu->writeDataToFile(data, p); }, abs("a-folder"), "Is a directory"},
        {"value map", [&](const std::string& p) { return fu->writeValueMapToFile(plain, p); }, abs("a-file/m.plist"),
         "Not a directory"},
        {"value map", [&](const std::string& p) { return fu->writeValueMapToFile(formless, p); }, abs("m.plist"),
         "an empty value or a map keyed by numbers"},
        {"full disk", [&](const std::string& p) { return fu->writeDataToFile(data, p); }, "/dev/full",
         "No space left on device"},
    };
    for (const auto& c : cases) {
        // The brackets matter: they make a std::string first, while c.what + ": " would try to add
        // two pointers.
        SCOPED_TRACE(c.what + (": " + c.path));
        if (c.path == "/dev/full" && !fs::exists(c.path))
            continue;
        // Made anew for each row, so the count below covers this row's two attempts alone.
        LogCapture log;
        EXPECT_FALSE(c.write(c.path));
        EXPECT_FALSE(c.write(c.path));
        const std::vector<std::string> lines = log.lines();
        // The message checks for an empty list first, because lines[0] does not exist when nothing
        // was logged.
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0] + "\n" + lines.back());
        EXPECT_NE(lines[0].find("cannot write " + c.path + ": "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
    // The map that could not be written must not leave a started file behind.
    EXPECT_FALSE(fs::exists(abs("m.plist")));
}

TEST_F(FileUtilsTest, DirectoriesAndFileOperations)
{
    // Neither a nor a/b exists yet, so one call has to create all three levels.
    const std::string nested = abs("a/b/c");
    EXPECT_TRUE(fu->createDirectory(nested));
    EXPECT_TRUE(fu->isDirectoryExist(nested));
    EXPECT_TRUE(fu->createDirectory(nested)) << "an existing directory is success";
    EXPECT_TRUE(fu->isDirectoryExist("a/b")) << "relative directories are found through the search paths";
    EXPECT_FALSE(fu->isDirectoryExist("a/x"));
    write("a/file");
    EXPECT_FALSE(fu->isDirectoryExist(abs("a/file")));
    // A regular file stands in the way of the new folder, so this must fail and not replace it.
    EXPECT_FALSE(fu->createDirectory(abs("a/file/sub")));

    // Names that would change a shell command are plain names here.
    const std::string odd = abs("a/b/we\"ird $(touch " + abs("pwned") + ") `x`");
    write("a/b/we\"ird $(touch " + abs("pwned") + ") `x`/f.txt");
    write("keep/f.txt");
    EXPECT_TRUE(fu->isDirectoryExist(odd));
    EXPECT_TRUE(fu->removeDirectory(abs("a")));
    EXPECT_FALSE(fs::exists(abs("a")));
    EXPECT_FALSE(fs::exists(abs("pwned")));
    EXPECT_TRUE(fs::exists(abs("keep/f.txt")));
    // An empty name is refused, and the root folder must still be there afterwards.
    EXPECT_FALSE(fu->removeDirectory(""));
    EXPECT_FALSE(fu->removeDirectory(abs("gone")));
    EXPECT_TRUE(fs::exists(root));

    // A link to a folder: the link goes, the folder and its files stay (also named with a slash).
    write("target/sub/f.txt");
    // Each round makes the link again, which works only because the round before removed it.
    for (const std::string& name : {abs("link"), abs("link") + "/", abs("link") + "//"}) {
        fs::create_directory_symlink(abs("target"), abs("link"));
        EXPECT_TRUE(fu->removeDirectory(name)) << name;
        // symlink_status looks at the link itself, where a plain exists() on the path would follow
        // it to the target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(abs("link")))) << name;
        EXPECT_TRUE(fs::exists(abs("target/sub/f.txt"))) << name;
    }
    // A link inside the folder removed is removed as a link too.
    write("doomed/f.txt");
    fs::create_directory_symlink(abs("target"), abs("doomed/inner"));
    EXPECT_TRUE(fu->removeDirectory(abs("doomed")));
    EXPECT_FALSE(fs::exists(abs("doomed")));
    EXPECT_TRUE(fs::exists(abs("target/sub/f.txt")));

    write("r1.txt", "12345");
    // The three-part form joins the folder with both names. abs("") already ends in a slash, so
    // the doubled slash has to be harmless.
    EXPECT_TRUE(fu->renameFile(abs("") + "/", "r1.txt", "r2.txt"));
    EXPECT_TRUE(fu->isFileExist("r2.txt"));
    EXPECT_FALSE(fu->isFileExist("r1.txt"));
    EXPECT_TRUE(fu->isFileExist(abs("r2.txt")));
    EXPECT_FALSE(fu->renameFile(abs("r1.txt"), abs("r3.txt")));
    EXPECT_EQ(fu->getFileSize("r2.txt"), 5);
    // A relative name that is not found gives 0 and an absolute one gives -1, so a size of 0 does
    // not prove that the file exists.
    EXPECT_EQ(fu->getFileSize("nowhere.txt"), 0);
    EXPECT_EQ(fu->getFileSize(abs("nowhere.txt")), -1);
    EXPECT_TRUE(fu->removeFile(abs("r2.txt")));
    EXPECT_FALSE(fu->removeFile(abs("r2.txt")));
}

TEST_F(FileUtilsTest, PathTextHelpers)
{
    // The extension runs from the last dot to the end of the whole path, in lower case:
    // "archive.tar.GZ" gives ".gz". A dot in a folder name counts as well, hence ".d/file".
    struct {
        const char* path;
        const char* ext;
    } exts[] = {{"archive.tar.GZ", ".gz"}, {"a/B.PNG", ".png"}, {"noext", ""}, {"dir.d/file", ".d/file"}, {"", ""}};
    for (const auto& e : exts)
        EXPECT_EQ(fu->getFileExtension(e.path), e.ext) << e.path;
    EXPECT_TRUE(fu->isAbsolutePath("/x"));
    EXPECT_FALSE(fu->isAbsolutePath("x/y"));
    EXPECT_FALSE(fu->isAbsolutePath(""));
}

TEST_F(FileUtilsTest, WritablePathFromEnvironmentOrSetter)
{
    const std::string dir = abs("writable");
    ::setenv("GE_WRITABLE_PATH", dir.c_str(), 1);
    // The folder did not exist before; asking for the path creates it and adds the closing slash.
    EXPECT_EQ(fu->getWritablePath(), dir + "/");
    EXPECT_TRUE(fs::is_directory(dir));
    ::unsetenv("GE_WRITABLE_PATH");
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied because the pointer from getenv may no longer be valid once the variable is set
    // again.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    ::setenv("XDG_DATA_HOME", abs("xdg").c_str(), 1);
    // The variable changed since the last call and the answer follows it, so the path was not
    // remembered.
    EXPECT_EQ(fu->getWritablePath(), abs("xdg") + "/ge-client/");
    // A variable that was not set before is unset again, not left as an empty string.
    if (oldXdg)
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    // From here the given path is returned as it stands.
    fu->setWritablePath("/somewhere/");
    EXPECT_EQ(fu->getWritablePath(), "/somewhere/");
}

} // namespace
