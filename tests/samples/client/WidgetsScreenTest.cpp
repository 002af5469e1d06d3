// The sample game's widgets screen started as a developer starts it: it opens
// without script errors and a tap on its edit box opens the box for typing.
#include "tests/samples/client/RunClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(WidgetsScreenTest, OpensWithoutErrorsAndATapOpensTheEditBox)
{
    const fs::path root = fs::temp_directory_path() / ("ge-widgets-screen-" + std::to_string(getpid()));
    // The user folders live in the test's folder; the edit box sits at
    // (600, 140) in view points of the 960 x 640 window.
    const ge::test::ClientRun run =
        ge::test::runClientIn(root, "--set sample.scene=widgets --frames 8 --tap 3:600:140");
    fs::remove_all(root);
    const std::string& text = run.output;
    ASSERT_TRUE(run.exited) << text;
    EXPECT_EQ(run.status, 0) << text;
    EXPECT_NE(text.find("screen widgets opened"), std::string::npos) << text;
    EXPECT_NE(text.find("edit box began"), std::string::npos) << text;
    EXPECT_EQ(text.find("LUA ERROR"), std::string::npos) << text;
}

} // namespace
