/*
 * Checks the name, address, version and digest helpers of the updater, and that unzipConfined()
 * keeps an archive inside its target folder. The string helpers run as plain table tests, while
 * the rest build archives or files under the fixture's root and then look at the disk. Several
 * archives put a harmless entry before the bad one, so an empty target afterwards shows that the
 * refusal came before the first write.
 */
#include "engine/extensions/Manifest.h"
#include "engine/extensions/UpdateFiles.h"
#include "tests/engine/extensions/UpdateFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace updatetest;
namespace uf = ge::extension::updatefiles;
using ge::extension::Manifest;

TEST(UpdateFiles, RelativeNamesThatLeaveTheFolderAreRefused)
{
    // One closing slash names a folder and passes, but an empty part, as in "a//b" or "dir//",
    // does not. Parts "." and ".." are refused even where the path would stay inside, as in "./a".
    // Backslash and colon are refused because they separate folders and drives on some platforms.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.txt", true},     {"dir/", true},       {"a/b/c.png", true}, {"", false},      {"/etc/x", false},
        {"../x", false},     {"a/../../x", false}, {"a/..", false},     {"./a", false},   {"a//b", false},
        {"a\\..\\x", false}, {"C:x", false},       {"..", false},       {"dir//", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uf::isSafeRelativeName(c.name), c.safe) << c.name;
}

TEST(UpdateFiles, OnlyWebAddressesAreFetched)
{
    for (const char* url : {"http://h/a", "HTTPS://h/a", "https://127.0.0.1:80/x"})
        EXPECT_TRUE(uf::isWebUrl(url)) << url;
    for (const char* url : {"file:///etc/passwd", "ftp://h/a", "/etc/passwd", "http://", "", "httpx://h"})
        EXPECT_FALSE(uf::isWebUrl(url)) << url;
}

TEST(UpdateFiles, VersionsCompareByNumberedParts)
{
    // Parts compare as numbers, so 1.9 comes before 1.10, a missing part equals 0, and 007 equals
    // 7. The last pair has 20 and 21 digits, beyond a 64-bit integer, and must still be ordered.
    // Parts with letters, as in 1.0a and 1.0b, are ordered too.
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.9", "1.10", -1}, {"1.10", "1.9", 1}, {"1.0", "1.0", 0},
        {"1.0", "1", 0},     {"2", "10", -1},    {"1.0a", "1.0b", -1},
        {"", "", 0},         {"007", "7", 0},    {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Manifest::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

class UnzipTest : public UpdateTest {};

TEST_F(UnzipTest, HostileArchivesWriteNothing)
{
    const fs::path outside = root / "outside.txt";
    // In turn: a climb out of the folder, an absolute path, a link entry pointing upwards, and a
    // climb spelled with backslashes.
    const std::vector<std::vector<ZipEntry>> archives = {
        {{"ok.txt", "fine"}, {"../outside.txt", "escaped"}},
        {{"ok.txt", "fine"}, {"/tmp/absolute-from-zip.txt", "escaped"}},
        {{"ok.txt", "fine"}, {"link", "../", true}},
        {{"ok.txt", "fine"}, {"sub\\..\\..\\outside.txt", "escaped"}},
    };
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const fs::path zip = root / ("bad" + std::to_string(i) + ".zip");
        ASSERT_TRUE(writeZip(zip, archives[i]));
        const fs::path target = root / ("out" + std::to_string(i));
        fs::create_directories(target);
        EXPECT_FALSE(uf::unzipConfined(zip.string(), target.string() + "/", true)) << i;
        EXPECT_TRUE(fs::is_empty(target)) << "archive " << i << " wrote before it was refused";
    }
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists("/tmp/absolute-from-zip.txt"));
}

TEST_F(UnzipTest, LinksInsideTheFolderAreNotFollowedButTheFolderOwnLinkIs)
{
    // The storage folder reached through a link of its own is fine.
    fs::create_directories(root / "real");
    fs::create_symlink(root / "real", root / "alias");
    const fs::path zip = root / "good.zip";
    ASSERT_TRUE(writeZip(zip, {{"a/b/c.txt", "deep"}, {"top.txt", "top"}}));
    // The link is part of the target path the caller chose, so it is followed; the files must
    // appear under real.
    ASSERT_TRUE(uf::unzipConfined(zip.string(), (root / "alias").string() + "/", true));
    EXPECT_EQ(readFile(root / "real/a/b/c.txt"), "deep");

    // A link planted inside the folder is never written through.
    fs::create_directories(root / "elsewhere");
    fs::create_symlink(root / "elsewhere", root / "real/planted");
    ASSERT_TRUE(writeZip(zip, {{"planted/x.txt", "through the link"}}));
    // Here the link lies below the target, where an entry name leads through it, so the whole call
    // fails.
    EXPECT_FALSE(uf::unzipConfined(zip.string(), (root / "real").string() + "/", true));
    EXPECT_FALSE(fs::exists(root / "elsewhere/x.txt"));
}

TEST_F(UnzipTest, ChecksumErrorAndMissingParentFail)
{
    const fs::path zip = root / "crc.zip";
    // The last flag gives the entry a wrong checksum.
    ASSERT_TRUE(writeZip(zip, {{"a.txt", "payload", false, true}}));
    fs::create_directories(root / "t");
    EXPECT_FALSE(uf::unzipConfined(zip.string(), (root / "t").string() + "/", true));

    ASSERT_TRUE(writeZip(zip, {{"sub/a.txt", "x"}}));
    // The last argument decides whether missing parent folders are created. The false call has to
    // come first, since the true call creates t/sub and the parent would then exist.
    EXPECT_FALSE(uf::unzipConfined(zip.string(), (root / "t").string() + "/", false));
    EXPECT_TRUE(uf::unzipConfined(zip.string(), (root / "t").string() + "/", true));
    EXPECT_EQ(readFile(root / "t/sub/a.txt"), "x");
}

TEST_F(UnzipTest, DigestsAndAtomicWrites)
{
    writeFile(root / "f", "hello");
    EXPECT_EQ(uf::md5OfFile((root / "f").string()), "5d41402abc4b2a76b9719d911017c592");
    // The digest compares without regard to letter case.
    EXPECT_TRUE(uf::fileMatches((root / "f").string(), 5, "5D41402ABC4B2A76B9719D911017C592"));
    // A wrong length fails by itself, with no digest given. Below, a missing file fails even when
    // neither length nor digest is asked for.
    EXPECT_FALSE(uf::fileMatches((root / "f").string(), 4, ""));
    EXPECT_FALSE(uf::fileMatches((root / "f").string(), -1, md5("other")));
    EXPECT_FALSE(uf::fileMatches((root / "missing").string(), -1, ""));

    ASSERT_TRUE(uf::writeFileAtomically((root / "f").string(), "new"));
    EXPECT_EQ(readFile(root / "f"), "new");
    // A successful write leaves no temporary file beside the target.
    EXPECT_FALSE(fs::exists(root / "f.part"));
    // Missing folders make the write fail; they are not created for it.
    EXPECT_FALSE(uf::writeFileAtomically((root / "no/such/dir/f").string(), "x"));
}

TEST_F(UnzipTest, TheUpdatersOwnRecordsAreNeverEntries)
{
    const char* const names[] = {"update-package.commit",   "update-staging/x.lua",  "project.manifest.commit",
                                 "project.manifest",        "project.manifest.temp", "version.manifest",
                                 "update-temp-package.zip", "update-staging/"};
    for (const char* name : names) {
        const fs::path zip = root / "reserved.zip";
        ASSERT_TRUE(writeZip(zip, {{"ok.txt", "fine"}, {name, "planted"}}));
        const fs::path target = root / "out";
        // Each name starts with an empty folder, so a file left by one round cannot fail the next.
        fs::remove_all(target);
        fs::create_directories(target);
        EXPECT_FALSE(uf::unzipConfined(zip.string(), target.string() + "/", true)) << name;
        EXPECT_TRUE(fs::is_empty(target)) << name;
    }
    // Only at the top: the same names deeper down are ordinary files.
    std::string path;
    // Only a whole first part counts as reserved: "project.manifests" and "version.manifest2"
    // merely begin like reserved names.
    EXPECT_TRUE(uf::confinedPath(root.string(), "sub/project.manifest", path));
    EXPECT_TRUE(uf::confinedPath(root.string(), "project.manifests/a", path));
    EXPECT_TRUE(uf::confinedPath(root.string(), "version.manifest2", path));
}

TEST_F(UnzipTest, ArchivesAreBoundedBeforeAnythingIsWritten)
{
    const fs::path target = root / "out";
    fs::create_directories(target);
    // 40 MB of zeros packs into some 40 KB.
    const fs::path bomb = root / "bomb.zip";
    // 40u << 20 is 41,943,040 bytes, about a thousand times the packed size.
    ASSERT_TRUE(writeZip(bomb, {{"a.txt", "fine"}, {"zeros.bin", std::string(40u << 20, '\0')}}));
    EXPECT_FALSE(uf::unzipConfined(bomb.string(), target.string() + "/", true));
    EXPECT_TRUE(fs::is_empty(target));

    std::vector<ZipEntry> many;
    // The <= makes one entry more than kMaxArchiveEntries, and the entries are empty so that the
    // count alone is at fault.
    for (int i = 0; i <= uf::kMaxArchiveEntries; ++i)
        many.push_back({"f" + std::to_string(i), ""});
    const fs::path crowded = root / "crowded.zip";
    ASSERT_TRUE(writeZip(crowded, many));
    EXPECT_FALSE(uf::unzipConfined(crowded.string(), target.string() + "/", true));
    EXPECT_TRUE(fs::is_empty(target));

    // Well-packed ordinary files stay within the ratio.
    const fs::path text = root / "text.zip";
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "local value" + std::to_string(i) + " = " + std::to_string(i * 7) + "\n";
    ASSERT_TRUE(writeZip(text, {{"big.lua", lines}}));
    // The same target serves again, as both refusals above left it empty.
    EXPECT_TRUE(uf::unzipConfined(text.string(), target.string() + "/", true));
    EXPECT_EQ(readFile(target / "big.lua"), lines);
}

TEST_F(UnzipTest, AnArchiveWithoutEntriesUnpacksToNothing)
{
    const fs::path target = root / "out";
    fs::create_directories(target);
    ASSERT_TRUE(writeZip(root / "empty.zip", {}));
    // A zip without entries is just its 22-byte end record, and unpacking it succeeds.
    EXPECT_TRUE(uf::unzipConfined((root / "empty.zip").string(), target.string() + "/", true));
    EXPECT_TRUE(fs::is_empty(target));
    // The end record alone is not enough: trailing bytes, or entries it counts.
    std::string record = readFile(root / "empty.zip");
    writeFile(root / "trailing.zip", record + "x");
    // Byte 8 of the end record is the low byte of its entry count, so the record now claims an
    // entry that the file does not hold.
    record[8] = 1;
    writeFile(root / "counted.zip", record);
    // 21 bytes is one short of a full end record.
    writeFile(root / "short.zip", record.substr(0, 21));
    for (const char* name : {"trailing.zip", "counted.zip", "short.zip"})
        EXPECT_FALSE(uf::unzipConfined((root / name).string(), target.string() + "/", true)) << name;
}
