// The sample game's widget-layout screen started as a developer starts it:
// its layout file is read with the script's own badge class, and a tap on
// the layout's "Back" button leaves the screen.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(WidgetLayoutScreenTest, ReadsTheLayoutAndItsBackButtonLeaves)
{
    const fs::path root = fs::temp_directory_path() / ("ge-widget-layout-screen-" + std::to_string(getpid()));
    fs::create_directories(root);
    const fs::path log = root / "out.txt";
    // "Back" sits at (480, 70) in the 960 x 640 layout: (480, 570) from the
    // view's top.
    const std::string command =
        "XDG_DATA_HOME='" + (root / "data").string() + "' XDG_CACHE_HOME='" + (root / "cache").string() + "' '" +
        GE_CLIENT + "' --set sample.scene=widgetlayout --frames 8 --tap 3:480:570 > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream output;
    output << std::ifstream(log).rdbuf();
    fs::remove_all(root);
    ASSERT_TRUE(WIFEXITED(status)) << output.str();
    EXPECT_EQ(WEXITSTATUS(status), 0) << output.str();
    EXPECT_NE(output.str().find("screen widgetlayout opened"), std::string::npos) << output.str();
    EXPECT_NE(output.str().find("widget layout: StarBadge with 3 stars"), std::string::npos) << output.str();
    EXPECT_NE(output.str().find("widget layout: back"), std::string::npos) << output.str();
    EXPECT_EQ(output.str().find("LUA ERROR"), std::string::npos) << output.str();
}

} // namespace
