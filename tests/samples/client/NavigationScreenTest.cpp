// The sample game's navigation screen started as a developer starts it: the
// yard's navigation file (made by the project's tool) loads and the agent
// walks round the wall and up onto the platform.
#include "tests/samples/client/RunClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(NavigationScreenTest, TheAgentWalksRoundTheWallAndOntoThePlatform)
{
    const fs::path root = fs::temp_directory_path() / ("ge-navigation-screen-" + std::to_string(getpid()));
    const ge::test::ClientRun run = ge::test::runClientIn(root, "--set sample.scene=navigation --frames 600 --every 0");
    fs::remove_all(root);
    const std::string& text = run.output;
    ASSERT_TRUE(run.exited) << text;
    EXPECT_EQ(run.status, 0) << text;
    EXPECT_NE(text.find("screen navigation opened"), std::string::npos) << text;
    const std::size_t round = text.find("navigation: agent reached (3, 7)");
    EXPECT_NE(round, std::string::npos) << text;
    EXPECT_NE(text.find("navigation: agent reached (6, -5)", round), std::string::npos) << text;
    EXPECT_EQ(text.find("NavMesh:"), std::string::npos) << text;
    EXPECT_EQ(text.find("LUA ERROR"), std::string::npos) << text;
}

} // namespace
