/*
 * Exercises the log output of failed loads against a throwaway directory tree. The fixture renews
 * the FileUtils singleton, gives it two search roots and two resolution entries, and routes log
 * lines through a sink into s_lines, which the tests read back. The sink, the memory of names
 * already logged and the FileUtils instance outlive a single test, so SetUp resets them.
 */
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/platform/host/device/FileUtilsHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Filled by collectLine and emptied in SetUp; it sits outside the fixture because the sink is a
// plain function.
std::vector<std::string> s_lines;

void collectLine(const char* line, std::size_t length, void*)
{
    s_lines.emplace_back(line, length);
}

// A load that needs a file says which name it missed and every place it was
// looked for; asking whether a file exists says nothing.
class MissingFileLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("ge-missing-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "extra");
        ge::FileUtils::destroyInstance();
        files = static_cast<ge::FileUtilsHost*>(ge::FileUtils::getInstance());
        files->setBundleRoot(root.string());
        files->addSearchPath((root / "extra").string());
        files->setSearchResolutionsOrder({"hd/", ""});
        s_lines.clear();
        // A name is logged only once, so without this a res/bal.png logged by an earlier test
        // would stay silent here.
        ge::forgetLoggedOnce();
        ge::setLogSink(&collectLine, nullptr);
    }
    void TearDown() override
    {
        ge::setLogSink(nullptr, nullptr);
        files->setPopupNotify(true);
        ge::FileUtils::destroyInstance();
        fs::remove_all(root);
    }

    fs::path root;
    ge::FileUtilsHost* files = nullptr;
};

TEST_F(MissingFileLogTest, ALoadNamesTheFileAndThePlacesTried)
{
    auto* image = new ge::Image();
    EXPECT_FALSE(image->initWithImageFile("res/bal.png"));
    image->release();
    // Named again, the same name is not said again.
    image = new ge::Image();
    EXPECT_FALSE(image->initWithImageFile("res/bal.png"));
    image->release();
    // ASSERT rather than EXPECT, since the next line indexes s_lines[0].
    ASSERT_EQ(s_lines.size(), 1u);
    const std::string& line = s_lines[0];
    EXPECT_NE(line.find("res/bal.png"), std::string::npos) << line;
    // Two roots times two resolution entries give four places; hd/ goes between directory and file
    // name, so res/bal.png becomes res/hd/bal.png.
    for (const fs::path& place :
         {root / "res/hd/bal.png", root / "res/bal.png", root / "extra/res/hd/bal.png", root / "extra/res/bal.png"})
        EXPECT_NE(line.find(place.string()), std::string::npos) << place << " in " << line;
}

TEST_F(MissingFileLogTest, ProbesAndQuietedLoadsSayNothing)
{
    EXPECT_FALSE(files->isFileExist("res/bal.png"));
    EXPECT_EQ(files->fullPathForFilename("res/bal.png"), "");
    EXPECT_EQ(files->fullPathForLoading(""), "") << "no name, nothing looked for";
    files->setPopupNotify(false); // a caller with a fallback of its own
    EXPECT_EQ(files->fullPathForLoading("res/bal.png"), "");
    EXPECT_TRUE(s_lines.empty()) << s_lines[0];
}

TEST_F(MissingFileLogTest, AFileThatIsNoImageIsNamed)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load.
    std::ofstream(root / "extra" / "text.png") << "plain text";
    auto* image = new ge::Image();
    EXPECT_FALSE(image->initWithImageFile("text.png"));
    image->release();
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_NE(s_lines[0].find((root / "extra" / "text.png").string()), std::string::npos) << s_lines[0];
}

} // namespace
