// The sample game's widget-layout screen started as a developer starts it:
// its layout file is read with the script's own badge class, and a tap on
// the layout's "Back" button leaves the screen.
#include "tests/samples/client/RunClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(WidgetLayoutScreenTest, ReadsTheLayoutAndItsBackButtonLeaves)
{
    const fs::path root = fs::temp_directory_path() / ("ge-widget-layout-screen-" + std::to_string(getpid()));
    // "Back" sits at (480, 70) in the 960 x 640 layout: (480, 570) from the
    // view's top.
    const ge::test::ClientRun run =
        ge::test::runClientIn(root, "--set sample.scene=widgetlayout --frames 8 --tap 3:480:570");
    fs::remove_all(root);
    const std::string& text = run.output;
    ASSERT_TRUE(run.exited) << text;
    EXPECT_EQ(run.status, 0) << text;
    EXPECT_NE(text.find("screen widgetlayout opened"), std::string::npos) << text;
    EXPECT_NE(text.find("widget layout: StarBadge with 3 stars"), std::string::npos) << text;
    EXPECT_NE(text.find("widget layout: back"), std::string::npos) << text;
    EXPECT_EQ(text.find("LUA ERROR"), std::string::npos) << text;
}

} // namespace
