/*
 * Checks how a Manifest turns JSON text on disk into version, group, asset and search-path data,
 * and which input it refuses. The tests write JSON under the fixture's root, parse it through
 * load() or parseFile(), and compare the getters; one also saves a manifest and parses the result
 * again. isVersionLoaded() and isLoaded() are separate results, since a version-only file sets the
 * first and not the second. The last test lowers the static LoadBudget defaults and restores them
 * before it asserts.
 */
#include "engine/extensions/Manifest.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "tests/engine/extensions/UpdateFixture.h"
#include "tests/support/LoadAudit.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace updatetest;
using ge::LoadBudget;
using ge::extension::AssetDownload;
using ge::extension::Manifest;

class ManifestTest : public UpdateTest {
protected:
    // The pool owns the returned manifest, so callers must not delete it. The file lies directly
    // in root, which is therefore the folder that search and storage paths are built on.
    Manifest* load(const std::string& name, const std::string& json)
    {
        writeFile(root / name, json);
        auto* m = new Manifest((root / name).string());
        m->autorelease();
        return m;
    }
};

TEST_F(ManifestTest, FieldsOfTheWrongTypeCountAsAbsent)
{
    Manifest* m = load("m.json", R"({"version": 3, "packageUrl": "http://h/p",
        "groupVersions": {"g1": "1", "g2": 5, "g1": "9"},
        "assets": {"a": {"md5": "x", "compressed": "true", "size": 12},
                   "b": {"path": "sub/b.png", "compressed": true, "size": -4},
                   "c": 7},
        "searchPaths": ["s1", 4, "s2/"]})");
    ASSERT_TRUE(m->isLoaded());
    EXPECT_EQ(m->getVersion(), "");
    EXPECT_EQ(m->getPackageUrl(), "http://h/p/");
    // The list keeps the repeated g1 in file order, while the map below keeps its first value, "1"
    // and not "9".
    EXPECT_EQ(m->getGroups(), (std::vector<std::string>{"g1", "g2", "g1"}));
    EXPECT_EQ(m->getGroupVersions().at("g1"), "1");
    // A group whose version is not a string stays a group, with version "0".
    EXPECT_EQ(m->getGroupVersions().at("g2"), "0");
    const auto& a = m->getAssets();
    // An asset without a path takes its key as the path, even when its value is no object, as with
    // c below.
    EXPECT_EQ(a.at("a").path, "a");
    EXPECT_FALSE(a.at("a").compressed);
    EXPECT_EQ(a.at("a").size, 12);
    EXPECT_EQ(a.at("b").path, "sub/b.png");
    EXPECT_TRUE(a.at("b").compressed);
    EXPECT_EQ(a.at("b").size, -1);
    EXPECT_EQ(a.at("c").path, "c");
    const std::string r = root.string() + "/";
    // The root comes first and the listed paths follow in reverse: 4 is skipped, and s1 gains its
    // closing slash.
    EXPECT_EQ(m->getSearchPaths(), (std::vector<std::string>{r, r + "s2/", r + "s1/"}));
}

TEST_F(ManifestTest, BrokenFilesLoadNothing)
{
    // Nothing, a root that is an array, an object cut short, a partial literal, and valid JSON
    // that is no object.
    for (const char* text : {"", "[1,2]", "{\"version\": \"1\"", "nul", "\"text\""}) {
        Manifest* m = load("bad.json", text);
        EXPECT_FALSE(m->isVersionLoaded()) << text;
        EXPECT_FALSE(m->isLoaded()) << text;
    }
    // Deep nesting is read without recursion.
    Manifest* deep = load("deep.json", std::string(200000, '[') + std::string(200000, ']'));
    // The root is an array, so the result is false in any case; getting here without exhausting
    // the stack is the other half of the check.
    EXPECT_FALSE(deep->isLoaded());
}

TEST_F(ManifestTest, VersionsGroupsAndDifferences)
{
    Manifest* a = load("a.json", R"({"version": "1.0", "groupVersions": {"x": "1", "y": "2"},
        "assets": {"same": {"md5": "1", "path": "p1"}, "changed": {"md5": "2"}, "gone": {"md5": "3"}}})");
    Manifest* b = load("b.json", R"({"version": "1.0", "groupVersions": {"y": "2", "x": "1"},
        "assets": {"same": {"md5": "1", "path": "elsewhere"}, "changed": {"md5": "22"}, "new": {"md5": "4"}}})");
    EXPECT_FALSE(a->hasSameVersion(b)); // same groups, other order
    EXPECT_TRUE(a->hasSameVersion(a));
    // The result leads from a to b and is keyed by asset name. "same" is left out although its
    // path differs, because its md5 is equal.
    const auto diff = a->diffWith(b);
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff.at("changed").type, Manifest::ChangeType::CHANGED);
    // A changed entry carries the asset of b, the manifest passed in, so its digest is 22 and not
    // 2.
    EXPECT_EQ(diff.at("changed").asset.md5, "22");
    EXPECT_EQ(diff.at("gone").type, Manifest::ChangeType::REMOVED);
    EXPECT_EQ(diff.at("new").type, Manifest::ChangeType::ADDED);
}

TEST_F(ManifestTest, DownloadStatesAreWrittenBackAndRead)
{
    Manifest* m = load("m.json", R"({"version": "2", "packageUrl": "http://h/",
        "assets": {"a": {"md5": "1"}, "b": {"md5": "2", "downloadState": 0}, "c": "not an object"}})");
    m->setDownloadState("a", Manifest::DownloadState::DOWNLOADED);
    m->setDownloadState("b", Manifest::DownloadState::DOWNLOADING);
    m->setDownloadState("b", Manifest::DownloadState::DOWNLOADED);
    // The JSON value of c is a string with no field to hold a state, so c reads back as 0 below.
    m->setDownloadState("c", Manifest::DownloadState::DOWNLOADED);
    // An unknown name adds no asset; the single unit collected below would otherwise have company.
    m->setDownloadState("missing", Manifest::DownloadState::DOWNLOADED);
    ASSERT_TRUE(m->saveAs((root / "saved.json").string()));
    Manifest* again = load("saved.json", readFile(root / "saved.json"));
    EXPECT_EQ(again->getAssets().at("a").downloadState, 2);
    EXPECT_EQ(again->getAssets().at("b").downloadState, 2);
    EXPECT_EQ(again->getAssets().at("c").downloadState, 0);
    std::unordered_map<std::string, AssetDownload> units;
    // Assets in state 2 are finished and left out. For c the address is packageUrl plus path, and
    // the storage path is the manifest's folder plus path.
    again->collectUnfinishedAssets(units);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units.at("c").srcUrl, "http://h/c");
    EXPECT_EQ(units.at("c").storagePath, root.string() + "/c");

    // A version file read into a full manifest empties its assets.
    writeFile(root / "v.json", R"({"version": "3"})");
    again->parseVersionFile((root / "v.json").string());
    EXPECT_TRUE(again->isVersionLoaded());
    EXPECT_FALSE(again->isLoaded());
    EXPECT_TRUE(again->getAssets().empty());
}

TEST_F(ManifestTest, SearchPathsGoToTheFrontOnce)
{
    Manifest* m = load("m.json", R"({"version": "1", "searchPaths": ["a", "b/"]})");
    auto* files = ge::FileUtils::getInstance();
    // The FileUtils instance is shared, so the list is replaced first to give a known start.
    files->setSearchPaths({"/earlier/"});
    m->addSearchPathsToFront();
    m->addSearchPathsToFront();
    const std::string r = root.string() + "/";
    // This is the file's own order, with the root after it: the result of pushing root, b/ and a/
    // to the front in turn. The second call must not repeat them.
    std::vector<std::string> expected{r + "a/", r + "b/", r, "/earlier/"};
    // The file utilities keep their default root at the end.
    std::vector<std::string> paths = files->getSearchPaths();
    // Cutting to the shorter length drops extra entries at the end, yet a list that is too short
    // still fails the comparison instead of being padded.
    paths.resize(std::min(paths.size(), expected.size()));
    EXPECT_EQ(paths, expected);
}

TEST_F(ManifestTest, HostileShapesAreRefusedOrSkipped)
{
    // Deeper than a manifest needs: refused (writing it back would recurse).
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    Manifest* nested = load("nested.json", "{\"version\": \"2\", \"assets\": {}, \"x\": " + deep + "}");
    EXPECT_FALSE(nested->isVersionLoaded());
    EXPECT_FALSE(nested->isLoaded());
    // Brackets inside strings do not count.
    Manifest* quoted = load("quoted.json", "{\"version\": \"2\", \"assets\": {}, \"x\": \"" + deep + "\\\"[\"}");
    // The string also holds an escaped quote followed by a bracket. A scan that missed the escape
    // would end the string there and count that bracket.
    EXPECT_TRUE(quoted->isLoaded());

    // Two assets downloaded into one file would mix their bytes.
    Manifest* twice = load("twice.json", R"({"version": "2", "assets": {
        "a": {"path": "same.lua", "md5": "1"}, "b": {"path": "same.lua", "md5": "2"}}})");
    EXPECT_FALSE(twice->isLoaded());

    // Search paths stay below the manifest's folder.
    Manifest* paths = load("paths.json", R"({"version": "2", "assets": {},
        "searchPaths": ["../../x", "/etc", "ok", "a/../..", "sub/dir/"]})");
    ASSERT_TRUE(paths->isLoaded());
    const std::string r = root.string() + "/";
    // "../../x" and "a/../.." climb out and "/etc" is absolute, so only those three are dropped
    // and the manifest still loads.
    EXPECT_EQ(paths->getSearchPaths(), (std::vector<std::string>{r, r + "sub/dir/", r + "ok/"}));
    ASSERT_TRUE(paths->saveAs((root / "saved.json").string()));
}

TEST_F(ManifestTest, ReadInALoadTheLargestHonestManifestPassesAndACutLeavesNothing)
{
    // 200,000 assets with digests and sizes: more than a game ships.
    std::string json = R"({"version": "2", "packageUrl": "http://h/", "assets": {)";
    for (int i = 0; i < 200000; ++i)
        json += std::string(i ? "," : "") + "\"n/" + std::to_string(i % 100) + "/" + std::to_string(i) +
                "\": {\"md5\": \"0123456789abcdef0123456789abcdef\", \"size\": 2048}";
    json += "}}";
    writeFile(root / "big.json", json);
    const std::string path = (root / "big.json").string();

    const LoadBudget::Limits saved = LoadBudget::defaults();
    // Without a share that grows with the file, the limit in the cut cases rests on bytes alone.
    LoadBudget::Limits noFileShare = saved;
    noFileShare.bytesPerFileByte = 0;
    struct Case {
        const char* what;
        std::uint64_t bytes; // 0: the defaults
    };
    // The document takes at most 17 bytes for each byte of text; past that
    // the assets are cut part-way, which must not leave a part of them.
    const std::uint64_t document = json.size() + 17 * json.size();
    // The text is about 14.5 million bytes, so document is 18 times that, some 260 million. The
    // last case adds 1,000,000 bytes, or 5 for each of the 200,000 assets, too few to hold them.
    for (const Case& c : {Case{"defaults", 0}, Case{"cut at the document", document - 1},
                          Case{"cut among the assets", document + 1000000}}) {
        LoadBudget::Limits limits = noFileShare;
        limits.bytes = c.bytes;
        LoadBudget::setDefaults(c.bytes ? limits : saved);
        // Built empty instead of through load(), so that the parse happens inside the budget scope
        // below.
        Manifest manifest;
        const std::uint64_t refusals = LoadBudget::refusals();
        {
            LoadBudget::Use load;
            manifest.parseFile(path);
        }
        // Restored before any check, because a failing ASSERT leaves the test at once and would
        // carry the small limit into later tests.
        LoadBudget::setDefaults(saved);
        if (!c.bytes) {
            EXPECT_TRUE(manifest.isLoaded()) << c.what;
            EXPECT_EQ(manifest.getAssets().size(), 200000u) << c.what;
            EXPECT_EQ(LoadBudget::refusals(), refusals) << c.what;
            continue;
        }
        EXPECT_FALSE(manifest.isLoaded()) << c.what;
        EXPECT_FALSE(manifest.isVersionLoaded()) << c.what;
        EXPECT_TRUE(manifest.getAssets().empty()) << c.what;
        // The parsed document is gone too, not just the assets taken from it.
        EXPECT_EQ(manifest.toText(), "null\n") << c.what;
        // The counter runs on across loads, hence the comparison with the earlier reading: one cut
        // load counts as one refusal.
        ASSERT_EQ(LoadBudget::refusals(), refusals + 1) << c.what;
        EXPECT_NE(LoadBudget::lastRefusal().find(path + ": the load passes its limit of"), std::string::npos)
            << LoadBudget::lastRefusal();
    }
}
