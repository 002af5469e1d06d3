#include "engine/foundation/UserDefault.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Log.h"
#include "engine/platform/host/device/UserDefaultsStoreHost.h"
#include "tests/support/DirectorEnd.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FrameClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;
using ge::UserDefault;

namespace {

// Every test gets empty writable and caches folders and a store that has
// forgotten what it held, as after a restart. The legacy path is fixed once
// per process, so the caches folder is the same for every test.
class UserDefaultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        base = fs::temp_directory_path() / ("ge-userdefault-" + std::to_string(::getpid()));
        ::setenv("GE_CACHES_PATH", (base / "caches").c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(base); }

    void SetUp() override
    {
        fs::remove_all(base / "documents");
        fs::remove_all(base / "caches");
        fs::create_directories(base / "caches");
        ge::FileUtils::getInstance()->setWritablePath((base / "documents").string() + "/");
        fs::create_directories(base / "documents");
        restart();
    }
    void TearDown() override
    {
        ge::FileUtils::getInstance()->setWritablePath("");
        restart();
    }
    static void restart()
    {
        UserDefault::destroyInstance();
        static_cast<ge::host::UserDefaultsStoreHost&>(ge::UserDefaultsStore::standard()).reload();
        ud = UserDefault::getInstance();
    }
    // The process ends without the store's end: what is on disk is what the
    // next start reads.
    static void crash()
    {
        static_cast<ge::host::UserDefaultsStoreHost&>(ge::UserDefaultsStore::standard()).reload();
        ud = UserDefault::getInstance();
    }
    static std::string fileText(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::string legacyPath() { return ge::UserDefaultsStore::legacyFilePath(); }
    static void writeLegacy(const std::string& body)
    {
        std::ofstream(legacyPath()) << "<?xml version=\"1.0\" encoding=\"utf-8\"?><userDefaultRoot>" << body
                                    << "</userDefaultRoot>";
    }
    static std::string legacyText() { return fileText(legacyPath()); }

    static fs::path base;
    static UserDefault* ud;
};

fs::path UserDefaultTest::base;
UserDefault* UserDefaultTest::ud = nullptr;

TEST_F(UserDefaultTest, ValuesSurviveFlushAndRestart)
{
    EXPECT_EQ(ud->getIntegerForKey("never", 5), 5);
    EXPECT_EQ(ud->getStringForKey("never"), "");
    ud->setBoolForKey("b", true);
    ud->setIntegerForKey("i", -12);
    ud->setFloatForKey("f", 0.1f);
    ud->setDoubleForKey("d", 0.1);
    ud->setStringForKey("s", "text <&> \xE4\xB8\xAD  ");
    ge::Data data;
    const unsigned char bytes[] = {0, 1, 2, 255, 0};
    data.copy(bytes, sizeof bytes);
    ud->setDataForKey("data", data);
    EXPECT_EQ(ud->getIntegerForKey("i"), -12);
    ud->flush();

    restart();
    EXPECT_TRUE(ud->getBoolForKey("b"));
    EXPECT_EQ(ud->getIntegerForKey("i"), -12);
    EXPECT_EQ(ud->getFloatForKey("f"), 0.1f);
    EXPECT_EQ(ud->getDoubleForKey("d"), 0.1);
    EXPECT_EQ(ud->getStringForKey("s"), "text <&> \xE4\xB8\xAD  ");
    const ge::Data back = ud->getDataForKey("data");
    ASSERT_EQ(back.getSize(), 5);
    EXPECT_EQ(std::memcmp(back.getBytes(), bytes, 5), 0);
    EXPECT_EQ(ud->getIntegerForKey("s", 3), 3) << "a string is not a number";

    ud->deleteValueForKey("i");
    restart();
    EXPECT_EQ(ud->getIntegerForKey("i", 9), 9);
    EXPECT_TRUE(ud->getBoolForKey("b"));
}

// The path scripts are given is the file the values are in, in the writable
// folder: absent until the first flush, then holding what was stored.
TEST_F(UserDefaultTest, XMLFilePathNamesTheFileTheValuesAreIn)
{
    const std::string path = UserDefault::getXMLFilePath();
    EXPECT_EQ(path, (base / "documents" / "UserDefaults.plist").string());
    EXPECT_FALSE(UserDefault::isXMLFileExist());
    ud->setStringForKey("where", "here");
    ud->flush();
    EXPECT_TRUE(UserDefault::isXMLFileExist());
    const std::string text = fileText(path);
    EXPECT_NE(text.find("<string>here</string>"), std::string::npos) << text;
    EXPECT_NE(path, legacyPath());
}

// Sets and deletes stay in memory until the frame's end, which writes them
// all in one go; a crash (the process gone without the store's end) loses
// only what changed after the last frame.
TEST_F(UserDefaultTest, ChangesReachTheDiskAtTheFramesEnd)
{
    ud->setIntegerForKey("kept", 1);
    ud->setIntegerForKey("gone", 2);
    ud->flush();
    const std::string written = fileText(UserDefault::getXMLFilePath());
    ud->deleteValueForKey("gone");
    ud->setIntegerForKey("new", 3);
    EXPECT_EQ(fileText(UserDefault::getXMLFilePath()), written) << "nothing is written before the frame's end";

    ge::test::stepFrame();
    crash();
    EXPECT_EQ(ud->getIntegerForKey("kept"), 1);
    EXPECT_EQ(ud->getIntegerForKey("gone", 9), 9);
    EXPECT_EQ(ud->getIntegerForKey("new"), 3);

    ud->setIntegerForKey("lost", 4);
    ud->deleteValueForKey("kept");
    crash();
    EXPECT_EQ(ud->getIntegerForKey("lost", 9), 9);
    EXPECT_EQ(ud->getIntegerForKey("kept"), 1);
}

// The director's end (a normal exit) writes what the last frame changed.
TEST_F(UserDefaultTest, ChangesSurviveTheDirectorsEnd)
{
    ud->setIntegerForKey("gone", 2);
    ud->flush();
    ud->deleteValueForKey("gone");
    ud->setStringForKey("set", "kept");
    ASSERT_TRUE(ge::test::endDirector());
    // The end dropped the file utilities, with the writable folder named here.
    ge::FileUtils::getInstance()->setWritablePath((base / "documents").string() + "/");
    crash();
    EXPECT_EQ(ud->getIntegerForKey("gone", 9), 9);
    EXPECT_EQ(ud->getStringForKey("set"), "kept");
}

// A folder where the file belongs fails the frame's write: said once, and
// tried again at a later frame's end a second of frame time after the
// failure, though nothing changed since (and not every frame meanwhile).
TEST_F(UserDefaultTest, FailedWriteIsTriedAgainASecondLater)
{
    const std::string path = UserDefault::getXMLFilePath();
    fs::create_directory(path);
    ud->setIntegerForKey("a", 1);
    ge::forgetLoggedOnce();
    testing::internal::CaptureStdout();
    ge::test::stepFrame();
    ge::test::stepFrame(0.5f);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("cannot write " + path), std::string::npos) << said;
    fs::remove(path);
    ge::test::stepFrame(0.4f);
    EXPECT_FALSE(fs::exists(path)) << "no second try within the second";
    ge::test::stepFrame(0.1f);
    crash();
    EXPECT_EQ(ud->getIntegerForKey("a"), 1);
}

// The disk refuses the write of the frame that changed a value, then takes
// writes again; nothing changes afterwards: the director's end writes it.
TEST_F(UserDefaultTest, AChangeWhoseWriteFailedReachesTheDiskAtTheDirectorsEnd)
{
    const std::string path = UserDefault::getXMLFilePath();
    fs::create_directory(path);
    ud->setStringForKey("probe.kept", "yes");
    ge::test::stepFrame();
    fs::remove(path);
    ASSERT_TRUE(ge::test::endDirector());
    ge::FileUtils::getInstance()->setWritablePath((base / "documents").string() + "/");
    crash();
    EXPECT_EQ(ud->getStringForKey("probe.kept"), "yes");
}

// A disk that refuses every write: the frames' ends, the director's end and
// the exit try; the exit says once what is lost, naming the file. An exit
// with nothing left to write says nothing.
TEST_F(UserDefaultTest, AnExitThatCannotWriteSaysWhatIsLost)
{
    const std::string path = UserDefault::getXMLFilePath();
    fs::create_directory(path);
    ud->setStringForKey("probe.kept", "yes");
    ud->setIntegerForKey("other", 1);
    ud->deleteValueForKey("other");
    testing::internal::CaptureStdout();
    ge::test::stepFrame();
    ge::test::stepFrame(1.0f);
    ASSERT_TRUE(ge::test::endDirector());
    ge::FileUtils::getInstance()->setWritablePath((base / "documents").string() + "/");
    UserDefault::saveChangesAtExit();
    const std::string said = testing::internal::GetCapturedStdout();
    const std::string exitLine = "user defaults: cannot write " + path + " at exit; 2 changed keys lost";
    const std::size_t at = said.find(exitLine);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(exitLine, at + 1), std::string::npos) << said;

    fs::remove(path);
    testing::internal::CaptureStdout();
    UserDefault::saveChangesAtExit();
    UserDefault::saveChangesAtExit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    crash();
    EXPECT_EQ(ud->getStringForKey("probe.kept"), "yes");
}

TEST_F(UserDefaultTest, LegacyValuesMoveIntoTheStore)
{
    writeLegacy("<GameMusic>true</GameMusic><Upper>TRUE</Upper><Level>12</Level><Name>hero</Name>"
                "<Blob>AAEC</Blob><Broken>!!!</Broken><Empty></Empty>");
    ASSERT_TRUE(fs::exists(legacyPath()));
    EXPECT_TRUE(ud->getBoolForKey("GameMusic", false));
    EXPECT_EQ(legacyText().find("GameMusic"), std::string::npos) << "the element left the file";
    restart();
    EXPECT_TRUE(ud->getBoolForKey("GameMusic", false)) << "now read from the store";
    EXPECT_FALSE(ud->getBoolForKey("Upper", true)) << "only \"true\" is true";
    EXPECT_EQ(ud->getIntegerForKey("Level"), 12);
    EXPECT_EQ(ud->getStringForKey("Name"), "hero");
    const ge::Data blob = ud->getDataForKey("Blob");
    ASSERT_EQ(blob.getSize(), 3);
    EXPECT_EQ(blob.getBytes()[2], 2);

    // Text that does not decode stays in the file; the default answers.
    EXPECT_EQ(ud->getDataForKey("Broken").getSize(), 0);
    EXPECT_NE(legacyText().find("Broken"), std::string::npos);
    // An element without text is dropped and the store answers.
    EXPECT_EQ(ud->getIntegerForKey("Empty", 4), 4);
    EXPECT_EQ(legacyText().find("Empty"), std::string::npos);

    // Writing a key the file still holds removes it there first.
    ud->setStringForKey("Broken", "fresh");
    EXPECT_EQ(legacyText().find("Broken"), std::string::npos);

    // Once the last element is gone, the next access deletes the file.
    EXPECT_TRUE(fs::exists(legacyPath()));
    EXPECT_EQ(ud->getStringForKey("Broken"), "fresh");
    EXPECT_FALSE(fs::exists(legacyPath()));
}

// A legacy value leaves its file only once the store holds it on disk: a
// store that cannot be written (a folder where its file belongs) keeps it there.
TEST_F(UserDefaultTest, LegacyValueStaysUntilTheStoreIsWritten)
{
    writeLegacy("<Level>12</Level><Name>hero</Name>");
    const std::string storePath = ge::UserDefaultsStore::standard().filePath();
    fs::create_directory(storePath);
    EXPECT_EQ(ud->getIntegerForKey("Level"), 12);
    EXPECT_EQ(ud->getStringForKey("Name"), "hero");
    EXPECT_NE(legacyText().find("Level"), std::string::npos);
    EXPECT_NE(legacyText().find("Name"), std::string::npos);

    fs::remove(storePath);
    restart();
    EXPECT_EQ(ud->getIntegerForKey("Level"), 12);
    EXPECT_EQ(legacyText().find("Level"), std::string::npos) << "moved once the store was written";
    restart();
    EXPECT_EQ(ud->getIntegerForKey("Level"), 12);
    EXPECT_EQ(ud->getStringForKey("Name"), "hero");
}

// A deleted key stays deleted: a value the legacy file still holds for it
// would otherwise answer the next read.
TEST_F(UserDefaultTest, DeletedKeyLeavesTheLegacyFileToo)
{
    writeLegacy("<Level>12</Level><Name>hero</Name>");
    ud->deleteValueForKey("Level");
    EXPECT_EQ(ud->getIntegerForKey("Level", 9), 9);
    restart();
    EXPECT_EQ(ud->getIntegerForKey("Level", 9), 9);
    EXPECT_EQ(ud->getStringForKey("Name"), "hero");
}

// Dropping a key rewrites the legacy file; a rewrite cut short (a full disk)
// leaves the file as it was, with the other keys still in it.
TEST_F(UserDefaultTest, FailedLegacyRewriteKeepsTheFile)
{
    const std::string name(200, 'n');
    writeLegacy("<Level>12</Level><Name>" + name + "</Name>");
    const std::string before = legacyText();
    {
        ge::test::FileSizeLimit limit(64);
        ud->setIntegerForKey("Level", 3);
    }
    EXPECT_EQ(legacyText(), before);
    restart();
    EXPECT_EQ(ud->getStringForKey("Name"), name);
}

TEST_F(UserDefaultTest, UnreadableLegacyFileFallsBackToTheStore)
{
    ud->setIntegerForKey("k", 3);
    std::ofstream(legacyPath()) << "<not closed";
    EXPECT_EQ(ud->getIntegerForKey("k"), 3);
    std::ofstream{legacyPath()}; // an empty legacy file
    EXPECT_EQ(ud->getIntegerForKey("k"), 3);
    EXPECT_EQ(ud->getIntegerForKey(nullptr, 8), 8);
}

// A store file that does not parse is reported, not passed over in silence:
// the next write replaces it.
TEST_F(UserDefaultTest, CorruptStoreFileStartsEmpty)
{
    std::ofstream(ge::UserDefaultsStore::standard().filePath()) << "garbage";
    restart();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ud->getIntegerForKey("x", 1), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("user defaults: cannot read"), std::string::npos);
    ud->setIntegerForKey("x", 2);
    ud->flush();
    restart();
    EXPECT_EQ(ud->getIntegerForKey("x", 1), 2);
}

// Integers out of int's range in the store or the legacy file saturate, when
// read and when written back.
TEST_F(UserDefaultTest, OutOfRangeIntegersSaturate)
{
    std::ofstream(ge::UserDefaultsStore::standard().filePath())
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>big</key><integer>1e300</integer><key>small</key><integer>-1e300</integer>"
           "<key>nan</key><integer>nan</integer></dict></plist>\n";
    restart();
    const int max = std::numeric_limits<int>::max(), min = std::numeric_limits<int>::min();
    EXPECT_EQ(ud->getIntegerForKey("big", 1), max);
    EXPECT_EQ(ud->getIntegerForKey("small", 1), min);
    EXPECT_EQ(ud->getIntegerForKey("nan", 1), 0);
    ud->setIntegerForKey("other", 3);
    ud->flush();
    restart();
    EXPECT_EQ(ud->getIntegerForKey("big", 1), max);
    EXPECT_EQ(ud->getIntegerForKey("small", 1), min);

    writeLegacy("<legacy>99999999999999999999</legacy>");
    restart();
    EXPECT_EQ(ud->getIntegerForKey("legacy", 1), max);
}

} // namespace
