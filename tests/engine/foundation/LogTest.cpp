#include "engine/foundation/Log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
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

// Several lines logged together reach standard output as they are and the
// sink one line at a time.
TEST(Log, LinesLoggedTogetherReachTheSinkOneByOne)
{
    SinkCapture sink;
    testing::internal::CaptureStdout();
    const std::string text = "first 1\nsecond %d\n\nlast\n";
    ge::logLines(text.data(), text.size());
    ge::logLines(nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"first 1\n", "second %d\n", "\n", "last\n"}));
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
    ge::setLogSink(
        [](const char*, std::size_t, void*) {
            ++calls;
            ge::log("from sink");
        },
        nullptr);
    testing::internal::CaptureStdout();
    ge::log("outer");
    std::string out = testing::internal::GetCapturedStdout();
    ge::setLogSink(nullptr, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out, "outer\nfrom sink\n");
}

TEST(Log, LinesFromSeveralThreadsStayWhole)
{
    struct Collector {
        std::mutex mutex;
        std::vector<std::string> lines;
    } collector;
    ge::setLogSink(
        [](const char* line, std::size_t length, void* user) {
            auto* c = static_cast<Collector*>(user);
            std::lock_guard<std::mutex> lock(c->mutex);
            c->lines.emplace_back(line, length);
        },
        &collector);
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                ge::log("thread %d line %03d %s", t, i, std::string(100, 'a' + t).c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::string out = testing::internal::GetCapturedStdout();
    ge::setLogSink(nullptr, nullptr);

    ASSERT_EQ(collector.lines.size(), 800u);
    std::size_t start = 0;
    int stdoutLines = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1, ++stdoutLines) {
        std::string line = out.substr(start, end - start);
        ASSERT_EQ(line.size(), 118u) << line;
        char fill = line.back();
        EXPECT_EQ(line.substr(18), std::string(100, fill));
    }
    EXPECT_EQ(stdoutLines, 800);
}

} // namespace
