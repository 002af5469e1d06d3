#include "engine/foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SinkCapture {
    SinkCapture() { ge::setLogSink(&SinkCapture::receive, this); }
    ~SinkCapture() { ge::setLogSink(nullptr, nullptr); }
    static void receive(const char* line, std::size_t length, void* user)
    {
        static_cast<SinkCapture*>(user)->lines.emplace_back(line, length);
    }
    std::vector<std::string> lines;
};

TEST(Log, WritesOneLineToStdoutAndSink)
{
    SinkCapture sink;
    testing::internal::CaptureStdout();
    ge::log("value %d of %s", 42, "x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "value 42 of x\n");
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], "value 42 of x\n");
}

TEST(Log, LongMessageIsCutAt16380Characters)
{
    SinkCapture sink;
    std::string text(20000, 'a');
    testing::internal::CaptureStdout();
    ge::log("%s", text.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(16380, 'a') + "\n");
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], out);
}

TEST(Log, TrailingNewlineIsKeptAndAnotherAdded)
{
    testing::internal::CaptureStdout();
    ge::log("done\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "done\n\n");
}

TEST(Log, SinkThatLogsIsNotFedItsOwnLines)
{
    static int calls = 0;
    calls = 0;
    ge::setLogSink([](const char*, std::size_t, void*) {
        ++calls;
        ge::log("from sink");
    }, nullptr);
    testing::internal::CaptureStdout();
    ge::log("outer");
    std::string out = testing::internal::GetCapturedStdout();
    ge::setLogSink(nullptr, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out, "outer\nfrom sink\n");
}

} // namespace
