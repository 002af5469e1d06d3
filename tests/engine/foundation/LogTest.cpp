#include "engine/foundation/Log.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GE_TEST_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define GE_TEST_SANITIZED_HEAP 1
#endif
#endif
#ifdef GE_TEST_SANITIZED_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// Heap bytes in use, from whichever allocator the build links.
std::size_t heapInUse()
{
#ifdef GE_TEST_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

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

// A mistake met again and again is said once: the same line, or the same
// cause in other words, stays silent until the causes are forgotten.
TEST(Log, ARepeatedCauseIsSaidOnce)
{
    ge::forgetLoggedOnce();
    SinkCapture sink;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ge::logOnce("missing %s", "a.png"));
    EXPECT_FALSE(ge::logOnce("missing %s", "a.png"));
    EXPECT_TRUE(ge::logOnce("missing %s", "b.png"));
    EXPECT_TRUE(ge::logOnceFor("GET u: refused", "GET u failed after %d ms: refused", 3));
    EXPECT_FALSE(ge::logOnceFor("GET u: refused", "GET u failed after %d ms: refused", 7));
    ge::log("missing %s", "a.png"); // a plain line is never held back
    ge::forgetLoggedOnce();
    EXPECT_TRUE(ge::logOnce("missing %s", "a.png"));
    const std::string said =
        "missing a.png\nmissing b.png\nGET u failed after 3 ms: refused\nmissing a.png\nmissing a.png\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), said);
    std::string toSink;
    for (const std::string& line : sink.lines)
        toSink += line;
    EXPECT_EQ(toSink, said);
}

// Causes of any length (a failing request's whole URL) cost a few bytes
// each to remember: 4,000 causes of 64 KiB keep well under a megabyte.
TEST(Log, RememberedCausesTakeLittleMemoryWhateverTheirLength)
{
    ge::forgetLoggedOnce();
    testing::internal::CaptureStdout();
    const std::size_t before = heapInUse();
    for (int i = 0; i < 4000; ++i) {
        std::string url = "http://127.0.0.1/" + std::to_string(i) + "/";
        url.resize(64 * 1024, 'a');
        EXPECT_TRUE(ge::logOnceFor(url, "GET %d failed", i));
    }
    const std::size_t after = heapInUse();
    testing::internal::GetCapturedStdout();
    EXPECT_LT(after > before ? after - before : 0, std::size_t(1) << 20);
    // Each is still said once.
    EXPECT_FALSE(ge::logOnceFor("http://127.0.0.1/7/" + std::string(64 * 1024 - 19, 'a'), "again"));
    ge::forgetLoggedOnce();
}

// A loop over thousands of missing names, run again and again, says each
// name once until the game restarts; past the thousands it remembers, new
// mistakes are not said (one line says so) rather than old ones said again.
TEST(Log, EachMistakeIsSaidOnceForTheWholeRunWithinABound)
{
    ge::forgetLoggedOnce();
    SinkCapture sink;
    testing::internal::CaptureStdout();
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 5000; ++i)
            ge::logOnce("file not found: missing-%d.png", i);
    EXPECT_EQ(sink.lines.size(), 5000u);
    EXPECT_EQ(sink.lines.front(), "file not found: missing-0.png\n");
    EXPECT_EQ(sink.lines.back(), "file not found: missing-4999.png\n");

    // Up to the bound (5,000 already said), then past it.
    for (int i = 5000; i < 65536; ++i)
        EXPECT_TRUE(ge::logOnceFor("cause " + std::to_string(i), "cause %d", i));
    sink.lines.clear();
    EXPECT_FALSE(ge::logOnceFor("one more", "one more"));
    EXPECT_FALSE(ge::logOnce("and another"));
    EXPECT_FALSE(ge::logOnce("file not found: missing-7.png"));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"Log: 65536 different mistakes have been said; new ones are not "
                                                    "shown until the game restarts\n"}));
    // The game restarted: all are said again, and the bound is whole again.
    ge::forgetLoggedOnce();
    EXPECT_TRUE(ge::logOnce("file not found: missing-7.png"));
    EXPECT_TRUE(ge::logOnce("and another"));
    testing::internal::GetCapturedStdout();
    ge::forgetLoggedOnce();
}

// A line that takes work to build (every name a map has) is built the first
// time its cause comes, never again.
TEST(Log, ALineBuiltForACauseIsBuiltOnce)
{
    ge::forgetLoggedOnce();
    SinkCapture sink;
    testing::internal::CaptureStdout();
    int built = 0;
    for (int i = 0; i < 1000; ++i)
        ge::logOnceBuilt("getLayer wall", [&] {
            ++built;
            return ge::logLine("no layer named '%s'", "wall");
        });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"no layer named 'wall'\n"}));
    ge::forgetLoggedOnce();
}

// A name a script, a file or a server gave goes into a line as an argument,
// and the log writes it escaped, whichever call writes the line: a line
// feed forges no second line, an escape does not reach the terminal, a
// backslash is doubled (so `back\nslash.png` cannot read as a name holding a
// line feed). Printable text, UTF-8 too, is left alone, the format's own text
// is the engine's, and text whose lines are its writer's (a script's print, a
// traceback) keeps its line feeds.
TEST(Log, EveryLineEscapesTheNamesItQuotes)
{
    struct Case {
        const char* name;
        const char* written;
    };
    const Case cases[] = {
        {"a\nforged line", "a\\nforged line"},
        {"\x1b[2Jclear", "\\x1b[2Jclear"},
        {"cr\r tab\t bell\a del\x7f", "cr\\r tab\\t bell\\x07 del\\x7f"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\u009b2J"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5", "caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5"},
        {"res/back\\nslash.png", "res/back\\\\nslash.png"},
        {"C:\\games\\\\x41", "C:\\\\games\\\\\\\\x41"},
        // Bytes that are no part of valid UTF-8, each on its own: an 8-bit
        // CSI, bytes UTF-8 never uses, a cut sequence, a stray continuation,
        // an overlong form, a surrogate, past U+10FFFF.
        {"res/\x9b"
         "31mRAW.png",
         "res/\\x9b31mRAW.png"},
        {"\xff\xfe\xc0\xaf", "\\xff\\xfe\\xc0\\xaf"},
        {"cut \xe6\x97", "cut \\xe6\\x97"},
        {"cut \xe6\x97x", "cut \\xe6\\x97x"},
        {"stray \x80\xbf", "stray \\x80\\xbf"},
        {"overlong \xe0\x80\xaf", "overlong \\xe0\\x80\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"far \xf4\x90\x80\x80 \xf0\x9f\x98\x80", "far \\xf4\\x90\\x80\\x80 \xf0\x9f\x98\x80"},
    };
    using Say = bool (*)(const std::string&);
    const std::pair<const char*, Say> ways[] = {
        {"log",
         [](const std::string& name) {
             ge::log("file not found: %s", name.c_str());
             return true;
         }},
        {"logVerbose",
         [](const std::string& name) {
             ge::setVerboseLogging(true);
             ge::logVerbose("file not found: %s", name.c_str());
             ge::setVerboseLogging(false);
             return true;
         }},
        {"logOnce", [](const std::string& name) { return ge::logOnce("file not found: %s", name.c_str()); }},
        {"logOnceFor",
         [](const std::string& name) { return ge::logOnceFor(name, "file not found: %s", name.c_str()); }},
        {"logOnceBuilt",
         [](const std::string& name) {
             return ge::logOnceBuilt(name, [&] { return ge::logLine("file not found: %s", name.c_str()); });
         }},
        {"a name given by its length",
         [](const std::string& name) {
             const std::string_view shown(name);
             ge::log("file not found: %.*s", static_cast<int>(shown.size()), shown.data());
             return true;
         }},
    };
    for (const auto& [way, say] : ways) {
        SCOPED_TRACE(way);
        ge::forgetLoggedOnce();
        for (const Case& c : cases) {
            SinkCapture sink;
            testing::internal::CaptureStdout();
            EXPECT_TRUE(say(c.name));
            const std::string line = std::string("file not found: ") + c.written + "\n";
            EXPECT_EQ(testing::internal::GetCapturedStdout(), line) << c.name;
            EXPECT_EQ(sink.lines, std::vector<std::string>{line}) << c.name;
        }
    }
    testing::internal::CaptureStdout();
    ge::log("traceback:\n\tmain.lua:3");
    ge::logText("[LUA-print] %s", "two\nlines \\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "traceback:\n\tmain.lua:3\n[LUA-print] two\nlines \\n\n");
    ge::forgetLoggedOnce();

    const std::string colour = "#\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5";
    EXPECT_EQ(ge::startOf(colour, 16), "#\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5...");
    EXPECT_EQ(ge::startOf(colour, 19), colour);
    EXPECT_EQ(ge::startOf("short", 16), "short");
}

// The log walks the format as printf does: numbers, widths and precisions
// come out as printf writes them; a string's precision takes that many of
// the name's bytes, and its width pads the name as it is written.
TEST(Log, TheFormatIsWrittenAsPrintfWritesIt)
{
    struct Case {
        std::string logged;
        std::string expected;
    };
    const auto said = [](auto... arguments) {
        testing::internal::CaptureStdout();
        ge::log(arguments...);
        std::string out = testing::internal::GetCapturedStdout();
        out.pop_back();
        return out;
    };
    const auto printed = [](auto... arguments) {
        char text[256];
        std::snprintf(text, sizeof text, arguments...);
        return std::string(text);
    };
    const Case cases[] = {
        {said("%d %i %u %x %X %o", -7, 42, 7u, 255u, 255u, 8u),
         printed("%d %i %u %x %X %o", -7, 42, 7u, 255u, 255u, 8u)},
        {said("%ld %lld %zu %jd %td %hhd %hu", -1L, -2LL, std::size_t{3}, std::intmax_t{4}, std::ptrdiff_t{-5}, 300,
              70000),
         printed("%ld %lld %zu %jd %td %hhd %hu", -1L, -2LL, std::size_t{3}, std::intmax_t{4}, std::ptrdiff_t{-5}, 300,
                 70000)},
        {said("%g %.9g %f %.2f %e %a %Lg", 0.1, 1.0 / 3, 2.5, 3.14159, 1e10, 1.0, 2.0L),
         printed("%g %.9g %f %.2f %e %a %Lg", 0.1, 1.0 / 3, 2.5, 3.14159, 1e10, 1.0, 2.0L)},
        {said("[%5d] [%-5d] [%05d] [%+d] [%*d] [%-*d] [%.*f]", 3, 3, 3, 3, 4, 9, 4, 9, 1, 2.25),
         printed("[%5d] [%-5d] [%05d] [%+d] [%*d] [%-*d] [%.*f]", 3, 3, 3, 3, 4, 9, 4, 9, 1, 2.25)},
        {said("100%% [%8s] [%-8s] [%.3s] [%c]", "ab", "ab", "abcdef", 'z'), "100% [      ab] [ab      ] [abc] [z]"},
        {said("[%6s] [%.2s] [%c]", "a\nb", "\n\n\n", '\x1b'), "[  a\\nb] [\\n\\n] [\\x1b]"},
        {said("%s and %s", static_cast<const char*>(nullptr), "x"), "(null) and x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.logged, c.expected);
}

// A line of many-byte characters cut at the log's length is cut between them.
TEST(Log, ALongLineIsCutBetweenCharacters)
{
    std::string text = "x";
    for (int i = 0; i < 8000; ++i)
        text += "\xe6\x97\xa5";
    ge::forgetLoggedOnce();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ge::logOnce("%s", text.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    ge::forgetLoggedOnce();
    EXPECT_EQ(out, text.substr(0, 1 + 3 * 5459) + "\n");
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

// Verbose lines reach standard output and the sink only while verbose
// logging is on.
TEST(Log, VerboseLinesOnlyWhileVerbose)
{
    SinkCapture sink;
    testing::internal::CaptureStdout();
    ge::logVerbose("hidden %d", 1);
    ge::setVerboseLogging(true);
    ge::logVerbose("shown %d", 2);
    ge::setVerboseLogging(false);
    ge::logVerbose("hidden %d", 3);
    ge::log("plain");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown 2\nplain\n");
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"shown 2\n", "plain\n"}));
}

// What a quiet call prints, through the stream or straight to the file, is
// dropped unless verbose; the lines around it are kept. A line another
// thread logs meanwhile waits for the call rather than being dropped.
TEST(Log, QuietCallsPrintNothingUnlessVerbose)
{
    // The stream's part is left in its buffer, as a library would leave it.
    auto banner = [] {
        const char raw[] = "raw\n";
        EXPECT_EQ(::write(STDOUT_FILENO, raw, sizeof raw - 1), static_cast<ssize_t>(sizeof raw - 1));
        std::printf("banner\n");
    };
    for (const bool verbose : {false, true}) {
        ge::setVerboseLogging(verbose);
        testing::internal::CaptureStdout();
        // Left unflushed in the quiet run: it must not go with the banner.
        std::printf("before\n");
        if (verbose)
            std::fflush(stdout);
        std::thread other;
        ge::quietUnlessVerbose([&] {
            banner();
            if (!verbose) {
                other = std::thread([] { ge::log("meanwhile"); });
                // Time for the line to come while quiet; a later one is kept too.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        if (other.joinable())
            other.join();
        ge::log("after");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  verbose ? "before\nraw\nbanner\nafter\n" : "before\nmeanwhile\nafter\n");
    }
    ge::setVerboseLogging(false);
}

} // namespace
