// The sample game's navigation screen started as a developer starts it: the
// yard's navigation file (made by the project's tool) loads and the agent
// walks round the wall and up onto the platform.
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

TEST(NavigationScreenTest, TheAgentWalksRoundTheWallAndOntoThePlatform)
{
    const fs::path root = fs::temp_directory_path() / ("ge-navigation-screen-" + std::to_string(getpid()));
    fs::create_directories(root);
    const fs::path log = root / "out.txt";
    const std::string command = "XDG_DATA_HOME='" + (root / "data").string() + "' XDG_CACHE_HOME='" +
                                (root / "cache").string() + "' '" + GE_CLIENT +
                                "' --set sample.scene=navigation --frames 600 --every 0 > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream output;
    output << std::ifstream(log).rdbuf();
    fs::remove_all(root);
    const std::string text = output.str();
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(text.find("screen navigation opened"), std::string::npos) << text;
    const std::size_t round = text.find("navigation: agent reached (3, 7)");
    EXPECT_NE(round, std::string::npos) << text;
    EXPECT_NE(text.find("navigation: agent reached (6, -5)", round), std::string::npos) << text;
    EXPECT_EQ(text.find("NavMesh:"), std::string::npos) << text;
    EXPECT_EQ(text.find("LUA ERROR"), std::string::npos) << text;
}

} // namespace
