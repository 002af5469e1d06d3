// The sample game's widgets screen started as a developer starts it: it opens
// without script errors and a tap on its edit box opens the box for typing.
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

TEST(WidgetsScreenTest, OpensWithoutErrorsAndATapOpensTheEditBox)
{
    const fs::path root = fs::temp_directory_path() / ("ge-widgets-screen-" + std::to_string(getpid()));
    fs::create_directories(root);
    const fs::path log = root / "out.txt";
    // The user folders live in the test's folder; the edit box sits at
    // (600, 140) in view points of the 960 x 640 window.
    const std::string command = "XDG_DATA_HOME='" + (root / "data").string() + "' XDG_CACHE_HOME='" +
                                (root / "cache").string() + "' '" + GE_CLIENT +
                                "' --set sample.scene=widgets --frames 8 --tap 3:600:140 > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream output;
    output << std::ifstream(log).rdbuf();
    fs::remove_all(root);
    ASSERT_TRUE(WIFEXITED(status)) << output.str();
    EXPECT_EQ(WEXITSTATUS(status), 0) << output.str();
    EXPECT_NE(output.str().find("screen widgets opened"), std::string::npos) << output.str();
    EXPECT_NE(output.str().find("edit box began"), std::string::npos) << output.str();
    EXPECT_EQ(output.str().find("LUA ERROR"), std::string::npos) << output.str();
}

} // namespace
