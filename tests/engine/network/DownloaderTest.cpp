/*
 * Runs Downloader against a loopback HTTP server and checks both what its callbacks report and
 * what it leaves on disk. Most tests create tasks through a Recorder, whose callbacks append to
 * vectors while the main loop is pumped, so a test waits for a number of outcomes before it reads
 * them. The fixture points the process-wide writable root at a fresh temporary folder, under which
 * relative storage paths resolve, and puts the default back afterwards. Partial downloads lie
 * beside their target as ".tmp", with a ".tmp.validator" for resuming, and the resume tests follow
 * these from one downloader to the next. Tests that examine the server's log read and discard it
 * first, then start the requests they mean to check.
 */
#include "engine/network/Downloader.h"
#include "engine/actions/ActionManager.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/net/ArrivalCount.h"

#include "tests/engine/network/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using ge::network::Downloader;
using ge::network::DownloaderHints;
using ge::network::DownloadTask;
using nettest::LoopbackServer;
using nettest::pumpUntil;
namespace fs = std::filesystem;

namespace {

// The server's file content: byte i is (i * 7 + version) mod 251.
std::string expectedContent(size_t size, int version = 0)
{
    // The values repeat every 251 bytes, a prime, so blocks of a power-of-two size that were lost
    // or swapped do not line up with the pattern and show up in a comparison. Another version
    // shifts every value: byte 0 is 0 in version 0 and 2 in version 2, and byte 36 of version 0 is
    // 252 mod 251 = 1.
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + version) % 251);
    return data;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so tests where
// that difference matters also check that the file exists.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One finished task. The code is 0 on success and otherwise what the error callback was given;
// text is filled on failure, and data by a data task's success.
struct Outcome {
    std::string id;
    int code = 1;
    int internal = 0;
    std::string text;
    std::string data;
};

// A downloader whose callbacks record every outcome.
struct Recorder {
    // Held by pointer so that a test can destroy the downloader in mid-transfer with reset() and
    // still look at the outcomes recorded up to then and after.
    std::unique_ptr<Downloader> downloader;
    std::vector<Outcome> outcomes;
    std::vector<int64_t> progressTotals;

    // The callbacks capture this, so a Recorder must stay at the address where it was built while
    // its downloader lives. Tests may replace a callback after construction, but then have to call
    // the recorded one themselves to keep the outcome.
    explicit Recorder(const DownloaderHints& hints = DownloaderHints()) : downloader(new Downloader(hints))
    {
        downloader->dataTaskSuccessCallback = [this](const DownloadTask& task, std::vector<unsigned char>& data) {
            outcomes.push_back({task.identifier, 0, 0, "", std::string(data.begin(), data.end())});
        };
        downloader->fileTaskSuccessCallback = [this](const DownloadTask& task) {
            outcomes.push_back({task.identifier, 0, 0, "", ""});
        };
        downloader->taskErrorCallback = [this](const DownloadTask& task, int code, int internal,
                                               const std::string& text) {
            outcomes.push_back({task.identifier, code, internal, text, ""});
        };
        // Keeps the third argument, the running total: tests compare its last value with the full
        // size and use it to tell how far a transfer has come.
        downloader->taskProgressCallback = [this](const DownloadTask&, int64_t, int64_t total, int64_t) {
            progressTotals.push_back(total);
        };
    }

    // Counts all outcomes since the Recorder was made or last cleared, not new ones: after
    // waitFor(1), waiting for a second task takes waitFor(2). Callers assert the result because
    // they index into outcomes next.
    bool waitFor(size_t count, double seconds = ge::test::kHangBound.count())
    {
        return pumpUntil([&] { return outcomes.size() >= count; }, seconds);
    }
};

// Gives each test its own writable root. A Recorder local to the test body is destroyed before
// TearDown, so its downloader is gone by the time the folder is removed.
class DownloaderTest : public ::testing::Test {
protected:
    fs::path root;

    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/ge-downloads-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        Downloader::setWritableRoot(root.string());
    }
    void TearDown() override
    {
        // The root is static state shared by all downloaders; the empty string returns it to the
        // default writable path, so later tests do not inherit a deleted folder.
        Downloader::setWritableRoot("");
        fs::remove_all(root);
    }
};

} // namespace

TEST_F(DownloaderTest, DataTaskDeliversTheContent)
{
    Recorder r;
    r.downloader->createDataDownloadTask(LoopbackServer::instance().url("/file/300000"), "data");
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(r.outcomes[0].code, 0);
    EXPECT_EQ(r.outcomes[0].id, "data");
    EXPECT_EQ(r.outcomes[0].data, expectedContent(300000));
    ASSERT_FALSE(r.progressTotals.empty());
    EXPECT_EQ(r.progressTotals.back(), 300000);
}

// An HTTP error counts as a failed transfer though the connection itself worked, so the internal
// code stays 0 and the text carries the status. TransferFailuresAreErrors covers the opposite
// case, with a nonzero internal code.
TEST_F(DownloaderTest, ErrorStatusIsAnErrorForBothKinds)
{
    Recorder r;
    fs::path target = root / "keep.bin";
    std::ofstream(target) << "previous";
    std::string url = LoopbackServer::instance().url("/status/404");
    r.downloader->createDataDownloadTask(url, "data");
    r.downloader->createFileDownloadTask(url, "keep.bin", "file");
    ASSERT_TRUE(r.waitFor(2));
    for (const Outcome& o : r.outcomes) {
        EXPECT_EQ(o.code, DownloadTask::TRANSFER_FAILED) << o.id;
        EXPECT_EQ(o.internal, 0) << o.id;
        EXPECT_EQ(o.text, "Downloader: Failed to download " + url + " with status code (404)") << o.id;
    }
    // The earlier file is untouched and no partial file is left.
    EXPECT_EQ(readAll(target), "previous");
    EXPECT_FALSE(fs::exists(root / "keep.bin.tmp"));
}

// The error callback runs inside the create call, which then returns null: the loop finds exactly
// one outcome without pumping the main loop.
TEST_F(DownloaderTest, BadArgumentsAreReportedAtOnce)
{
    Recorder r;
    std::string url = LoopbackServer::instance().url("/file/10");
    struct Case {
        const char* url;
        const char* path; // null: a data task
        const char* text;
    } cases[] = {
        {"", nullptr, "URL or is empty."},
        {"", "a.bin", "URL or storage path is empty."},
        {url.c_str(), "", "URL or storage path is empty."},
        {url.c_str(), "../escape.bin", "Storage path is outside the writable folder."},
        {url.c_str(), "sub/../../escape.bin", "Storage path is outside the writable folder."},
        {url.c_str(), "/etc/elsewhere.bin", "Storage path is outside the writable folder."},
        {url.c_str(), "sub/", "Storage path is outside the writable folder."},
    };
    // The path is judged after its dots are resolved: "sub/../../escape.bin" comes to
    // "../escape.bin" and is refused, though it starts inside the root. "sub/" is refused because
    // it names a folder and no file. An empty URL is reported differently for the two kinds of
    // task, since the file task's message also covers the storage path.
    for (const Case& c : cases) {
        r.outcomes.clear();
        auto task = c.path ? r.downloader->createFileDownloadTask(c.url, c.path, "x")
                           : r.downloader->createDataDownloadTask(c.url, "x");
        EXPECT_EQ(task, nullptr) << c.text;
        ASSERT_EQ(r.outcomes.size(), 1u) << c.text;
        EXPECT_EQ(r.outcomes[0].code, DownloadTask::BAD_ARGUMENTS);
        EXPECT_EQ(r.outcomes[0].internal, 0);
        EXPECT_EQ(r.outcomes[0].text, c.text);
    }
    // No task was made and the downloader works on the main thread only.
    ASSERT_TRUE(nettest::drainMainThread());
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape.bin"));
}

// Covers both sides of the final step: an existing target is replaced by the new content, and an
// answer of 0 bytes still produces a file, with its missing parent folders created on the way.
TEST_F(DownloaderTest, FileTaskReplacesTheFileAndLeavesNoTemporary)
{
    Recorder r;
    fs::create_directories(root / "a");
    std::ofstream(root / "a" / "f.bin") << "old";
    r.downloader->createFileDownloadTask(LoopbackServer::instance().url("/file/100000"), "a/f.bin", "f");
    // An absolute path inside the root and a folder that does not exist yet.
    r.downloader->createFileDownloadTask(LoopbackServer::instance().url("/file/0"), (root / "new/dir/e.bin").string(),
                                         "e");
    ASSERT_TRUE(r.waitFor(2));
    for (const Outcome& o : r.outcomes)
        EXPECT_EQ(o.code, 0) << o.id << " " << o.text;
    EXPECT_EQ(readAll(root / "a" / "f.bin"), expectedContent(100000));
    EXPECT_TRUE(fs::exists(root / "new/dir/e.bin"));
    EXPECT_EQ(fs::file_size(root / "new/dir/e.bin"), 0u);
    EXPECT_FALSE(fs::exists(root / "a" / "f.bin.tmp"));
}

// The first downloader is destroyed after more than 40000 of 400000 bytes, and what it wrote stays
// in the partial file. A second downloader with the same storage path picks that up, even though
// its URL differs in the pacing part.
TEST_F(DownloaderTest, InterruptedFileDownloadResumesWithARange)
{
    const LoopbackServer& server = LoopbackServer::instance();
    const size_t size = 400000;
    // 4000 bytes every 20 ms: about two seconds for the whole file.
    std::string url = server.url("/file/" + std::to_string(size) + "/4000");
    fs::path partial = root / "pack.zip.tmp";
    {
        Recorder first;
        first.downloader->createFileDownloadTask(url, "pack.zip", "pack");
        ASSERT_TRUE(pumpUntil([&] { return !first.progressTotals.empty() && first.progressTotals.back() > 40000; }));
        first.downloader.reset();
        // Its transfers end with it; what it handed over runs now.
        ASSERT_TRUE(nettest::drainMainThread());
        EXPECT_TRUE(first.outcomes.empty());
    }
    ASSERT_TRUE(fs::exists(partial));
    // The length is taken before the second task starts, because it is the offset the request must
    // ask for. With 48000 bytes kept, the log must show "range=bytes=48000-", and the last
    // progress total is 400000, not the 352000 bytes that were still to come.
    uintmax_t kept = fs::file_size(partial);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, size);
    server.get("/log");

    Recorder second;
    second.downloader->createFileDownloadTask(server.url("/file/" + std::to_string(size)), "pack.zip", "pack");
    ASSERT_TRUE(second.waitFor(1));
    EXPECT_EQ(second.outcomes[0].code, 0) << second.outcomes[0].text;
    EXPECT_EQ(readAll(root / "pack.zip"), expectedContent(size));
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_NE(server.get("/log").find("range=bytes=" + std::to_string(kept) + "-"), std::string::npos);
    // Progress counts the resumed bytes too.
    EXPECT_EQ(second.progressTotals.back(), static_cast<int64_t>(size));
}

TEST_F(DownloaderTest, UnusableResumeDataIsDiscarded)
{
    // A partial file longer than the answer: the server refuses the range,
    // the task fails, and the next attempt starts clean.
    std::ofstream(root / "s.bin.tmp") << std::string(50, 'x');
    std::ofstream(root / "s.bin.tmp.validator") << "\"0-20\"";
    std::string url = LoopbackServer::instance().url("/file/20");
    Recorder r;
    r.downloader->createFileDownloadTask(url, "s.bin", "s");
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(r.outcomes[0].code, DownloadTask::TRANSFER_FAILED);
    EXPECT_FALSE(fs::exists(root / "s.bin.tmp"));
    EXPECT_FALSE(fs::exists(root / "s.bin.tmp.validator"));
    // The same downloader and URL succeed now only because the failure removed the partial file
    // and its validator; had they stayed, each attempt would send the same range and fail again.
    r.downloader->createFileDownloadTask(url, "s.bin", "s");
    ASSERT_TRUE(r.waitFor(2));
    EXPECT_EQ(r.outcomes[1].code, 0);
    EXPECT_EQ(readAll(root / "s.bin"), expectedContent(20));
}

// Leaves a partial download of /file/<size>/4000/<version> behind, as a
// downloader destroyed mid-transfer does; returns its length.
uintmax_t interruptedDownload(const fs::path& root, size_t size, const std::string& version)
{
    const LoopbackServer& server = LoopbackServer::instance();
    Recorder first;
    first.downloader->createFileDownloadTask(server.url("/file/" + std::to_string(size) + "/4000/" + version),
                                             "pack.zip", "pack");
    // The checks here are EXPECT and not ASSERT, because a fatal assertion returns without a value
    // and cannot be used in a function that returns one.
    EXPECT_TRUE(pumpUntil([&] { return !first.progressTotals.empty() && first.progressTotals.back() > 40000; }));
    first.downloader.reset();
    EXPECT_TRUE(first.outcomes.empty());
    std::error_code error;
    // With the error_code overload a missing file does not throw but gives the largest uintmax_t,
    // so a caller that also checks the length against the full size notices it.
    return fs::file_size(root / "pack.zip.tmp", error);
}

// Runs once for each of two forms of version, going from "1" to "2" and from "m1" to "m2". The
// partial file comes from the first version and the request that resumes it asks for the second,
// under the same storage path.
TEST_F(DownloaderTest, ResumeIsValidatedAndAChangedResourceStartsOver)
{
    const LoopbackServer& server = LoopbackServer::instance();
    const size_t size = 400000;
    for (const char* first : {"1", "m1"}) {
        const std::string second = first[0] == 'm' ? "m2" : "2";
        SCOPED_TRACE(first);
        const uintmax_t kept = interruptedDownload(root, size, first);
        ASSERT_GT(kept, 0u);
        ASSERT_LT(kept, size);
        server.get("/log");

        // The resource changed since: the server sends all of the new one and
        // nothing of the old one may stay in front of it.
        Recorder r;
        r.downloader->createFileDownloadTask(server.url("/file/" + std::to_string(size) + "/0/" + second), "pack.zip",
                                             "pack");
        ASSERT_TRUE(r.waitFor(1));
        EXPECT_EQ(r.outcomes[0].code, 0) << r.outcomes[0].text;
        // The comparison with 'm' converts to 0 or 1 and so skips the letter: "m2" becomes "2" and
        // the content of version 2 is expected. Comparing with == inside EXPECT_TRUE keeps a
        // mismatch from printing two strings of 400000 bytes.
        EXPECT_TRUE(readAll(root / "pack.zip") == expectedContent(size, std::stoi(second.substr(second[0] == 'm'))));
        const std::string log = server.get("/log");
        // The range has to go out together with an if-range condition. That condition lets the
        // server answer with the whole new resource instead of a tail that would be joined to
        // bytes of the old one.
        EXPECT_NE(log.find("range=bytes=" + std::to_string(kept) + "- if-range="), std::string::npos) << log;
        EXPECT_EQ(log.find("- if-range=None"), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(root / "pack.zip.tmp.validator"));
    }
}

TEST_F(DownloaderTest, ResumedRequestAnsweredWithAnEmptyBodyKeepsNothingStale)
{
    // The resource is now empty: the answer (a 200 without a body) decides,
    // and the stale partial file does not become the download.
    const uintmax_t kept = interruptedDownload(root, 400000, "1");
    ASSERT_GT(kept, 0u);
    Recorder r;
    r.downloader->createFileDownloadTask(LoopbackServer::instance().url("/file/0/0/2"), "pack.zip", "pack");
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(r.outcomes[0].code, 0) << r.outcomes[0].text;
    // Existence is asserted first because this form of file_size throws when the file is missing.
    ASSERT_TRUE(fs::exists(root / "pack.zip"));
    EXPECT_EQ(fs::file_size(root / "pack.zip"), 0u);
    EXPECT_FALSE(fs::exists(root / "pack.zip.tmp"));
}

TEST_F(DownloaderTest, PartialFileWithoutAValidatorIsNotResumed)
{
    const LoopbackServer& server = LoopbackServer::instance();
    // Nothing ties these 500 bytes to the resource, so the request must carry no range and the
    // content must start again at byte 0; any 'x' left in front would break the comparison.
    std::ofstream(root / "p.bin.tmp") << std::string(500, 'x');
    server.get("/log");
    Recorder r;
    r.downloader->createFileDownloadTask(server.url("/file/2000"), "p.bin", "p");
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(r.outcomes[0].code, 0) << r.outcomes[0].text;
    EXPECT_TRUE(readAll(root / "p.bin") == expectedContent(2000));
    EXPECT_NE(server.get("/log").find("GET /file/2000 range=None"), std::string::npos);
}

// The bound is inclusive: an answer of 10000 bytes fits and one of 10001 fails. The three tasks
// may end in any order, so each outcome is recognised by its id and not by its position.
TEST_F(DownloaderTest, DataTaskAnswersAreBounded)
{
    DownloaderHints hints;
    hints.maxDataTaskBytes = 10000;
    Recorder r(hints);
    r.downloader->createDataDownloadTask(LoopbackServer::instance().url("/file/10000"), "fits");
    r.downloader->createDataDownloadTask(LoopbackServer::instance().url("/file/10001"), "announced");
    // No length announced in advance: counted as it arrives.
    r.downloader->createDataDownloadTask(LoopbackServer::instance().url("/chunked/30000"), "chunked");
    ASSERT_TRUE(r.waitFor(3));
    for (const Outcome& o : r.outcomes) {
        if (o.id == "fits") {
            EXPECT_EQ(o.code, 0);
            EXPECT_EQ(o.data.size(), 10000u);
        } else {
            EXPECT_EQ(o.code, DownloadTask::TRANSFER_FAILED) << o.id;
            EXPECT_NE(o.text.find("larger than 10000 bytes"), std::string::npos) << o.id << ": " << o.text;
        }
    }
}

// A file holds at most the size its caller gives, or else the hints' bound:
// an answer that would pass it fails, at its announced length or at the
// byte that crosses it, and leaves nothing; one of exactly that size arrives
// whole.
TEST_F(DownloaderTest, FileTasksStopAtTheMostTheyMayHold)
{
    DownloaderHints hints;
    hints.maxFileTaskBytes = 10000;
    Recorder r(hints);
    // A caller's size replaces the hints' bound in both directions: 9000 is stricter than the
    // 10000 set above, and 30000 lets through an answer three times that bound. With -1 the hints'
    // 10000 applies.
    const struct {
        const char* id;
        const char* path; // /file/N announces its length, /chunked/N does not
        int64_t callerBound; // -1: none given
        size_t size; // 0: fails
    } cases[] = {
        {"announced, at the caller's size", "/file/9000", 9000, 9000},
        {"announced, past the caller's size", "/file/9001", 9000, 0},
        {"unannounced, at the caller's size", "/chunked/9000", 9000, 9000},
        {"unannounced, past the caller's size", "/chunked/9001", 9000, 0},
        {"unannounced, at the hints' bound", "/chunked/10000", -1, 10000},
        {"unannounced, past the hints' bound", "/chunked/10001", -1, 0},
        {"announced, past the hints' bound", "/file/10001", -1, 0},
        {"a caller's size above the hints' bound holds", "/chunked/30000", 30000, 30000},
    };
    // All cases run on one downloader, and each id doubles as the storage path, so the ids must
    // stay distinct and valid as file names. The outcomes are then looked up by id, since they
    // need not arrive in the order of creation.
    for (const auto& c : cases)
        r.downloader->createFileDownloadTask(LoopbackServer::instance().url(c.path), c.id, c.id, {c.callerBound, 0});
    ASSERT_TRUE(r.waitFor(std::size(cases)));
    for (const auto& c : cases) {
        const auto outcome =
            std::find_if(r.outcomes.begin(), r.outcomes.end(), [&](const Outcome& o) { return o.id == c.id; });
        ASSERT_NE(outcome, r.outcomes.end()) << c.id;
        EXPECT_FALSE(fs::exists(root / (std::string(c.id) + ".tmp"))) << c.id;
        if (c.size) {
            EXPECT_EQ(outcome->code, 0) << c.id << ": " << outcome->text;
            EXPECT_TRUE(readAll(root / c.id) == expectedContent(c.size)) << c.id;
            continue;
        }
        EXPECT_EQ(outcome->code, DownloadTask::TRANSFER_FAILED) << c.id;
        EXPECT_EQ(outcome->text, "Downloader: the answer to " + LoopbackServer::instance().url(c.path) +
                                     " is larger than " + std::to_string(c.callerBound < 0 ? 10000 : c.callerBound) +
                                     " bytes")
            << c.id;
        EXPECT_FALSE(fs::exists(root / c.id)) << c.id;
    }
}

// What the server sends that reaches no sink (a redirect's body, chunk
// framing, trailers) counts at the socket against the task's bound: a voice
// clip's file task and an updater's manifest (a data task) fail with the
// bound, leave no file, and the server gets out no more than the bound, what
// libcurl reads between two counts and what the kernels held. Honest
// redirects and trailers come whole.
TEST_F(DownloaderTest, BytesNoSinkSeesCountAtTheSocket)
{
    DownloaderHints hints;
    hints.maxDataTaskBytes = 1 << 20;
    Recorder r(hints);
    const LoopbackServer& server = LoopbackServer::instance();
    const int64_t clip = 102400;
    const struct {
        const char* id;
        const char* path;
        bool file;
        size_t size; // 0: fails
    } cases[] = {
        {"redirected clip", "/to/file/5000", true, 5000},
        {"clip with trailers", "/trailers", true, 1050},
        {"clip behind a chunked redirect body", "/unseen/redirect-chunked", true, 0},
        {"clip behind a redirect of 10^12 bytes", "/unseen/redirect-length", true, 0},
        {"clip in an endless chunk extension", "/unseen/extension", true, 0},
        {"clip with endless trailers", "/unseen/trailers", true, 0},
        {"manifest behind a chunked redirect body", "/unseen/redirect-chunked", false, 0},
    };
    // libcurl reads at most this much between two of its progress calls.
    const int64_t betweenCounts = 2 << 20;
    // The cases run one after another, with the log read and the outcomes cleared before each,
    // because two of them request the same path and the byte count is looked up by path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        server.get("/log");
        r.outcomes.clear();
        if (c.file)
            r.downloader->createFileDownloadTask(server.url(c.path), c.id, c.id, {clip, 0});
        else
            r.downloader->createDataDownloadTask(server.url(c.path), c.id);
        ASSERT_TRUE(r.waitFor(1));
        const Outcome& outcome = r.outcomes[0];
        EXPECT_FALSE(fs::exists(root / (std::string(c.id) + ".tmp")));
        if (c.size) {
            EXPECT_EQ(outcome.code, 0) << outcome.text;
            EXPECT_TRUE(readAll(root / c.id) == expectedContent(c.size));
            continue;
        }
        // The limit at the socket is worked out from the task's content bound: 102400 for the
        // clips and 1048576 for the manifest. The error names this derived limit, not the content
        // bound, which sets it apart from the "is larger than" failure.
        const int64_t wire = ge::host::ArrivalCount::boundFor(c.file ? clip : hints.maxDataTaskBytes);
        EXPECT_EQ(outcome.code, DownloadTask::TRANSFER_FAILED);
        EXPECT_EQ(outcome.text, "more than " + std::to_string(wire) +
                                    " bytes arrived on the connection for the answer (its headers, framing and "
                                    "redirects counted)");
        EXPECT_FALSE(fs::exists(root / c.id));
        // The task can fail before the server has logged how much it sent, so the log is read
        // until that line is there. The lower check keeps a negative result from passing as a
        // small count.
        const int64_t sent = LoopbackServer::sentBytes(server.logUntil({std::string("sent ") + c.path}), c.path);
        EXPECT_GE(sent, 0);
        EXPECT_LE(sent, wire + betweenCounts + LoopbackServer::kernelBuffers());
        std::printf("%s: %lld bytes got out\n", c.id, static_cast<long long>(sent));
    }
}

// Does not use the fixture, because it tests the default root and then sets up its own. It
// therefore sets the root to "" at the start and again at the end.
TEST(DownloaderRoot, DefaultsToTheWritablePathAndFollowsLinks)
{
    Downloader::setWritableRoot("");
    std::string resolved;
    const std::string writable = ge::FileUtils::getInstance()->getWritablePath();
    ASSERT_FALSE(writable.empty());
    ASSERT_TRUE(Downloader::resolveStoragePath("packs/a.zip", resolved));
    EXPECT_EQ(resolved, (fs::path(writable) / "packs/a.zip").lexically_normal().string());
    EXPECT_FALSE(Downloader::resolveStoragePath("/etc/passwd-copy", resolved));
    EXPECT_FALSE(Downloader::resolveStoragePath("../outside.bin", resolved));

    // A link inside the root that leads out of it: refused, whether it is a folder or the file.
    char dir[] = "/tmp/ge-root-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const fs::path base = dir;
    fs::create_directories(base / "root/real");
    fs::create_directories(base / "outside");
    fs::create_directory_symlink(base / "outside", base / "root/escape");
    // The target of this link does not exist, so a check that looked at existing files alone would
    // miss it. Likewise "escape/new/f.bin" passes through a link to a folder not yet made; the
    // links have to be followed as far as the path exists.
    fs::create_symlink(base / "outside/victim.bin", base / "root/file.bin");
    fs::create_directory_symlink(base / "root/real", base / "root/inner");
    Downloader::setWritableRoot((base / "root").string());
    EXPECT_FALSE(Downloader::resolveStoragePath("escape/f.bin", resolved));
    EXPECT_FALSE(Downloader::resolveStoragePath("escape/new/f.bin", resolved));
    EXPECT_FALSE(Downloader::resolveStoragePath("file.bin", resolved));
    EXPECT_TRUE(Downloader::resolveStoragePath("inner/f.bin", resolved)) << "a link that stays inside is fine";
    EXPECT_TRUE(Downloader::resolveStoragePath("real/new/f.bin", resolved));

    Recorder r;
    // The same refusal has to hold for a real task: it is reported within the create call, and the
    // folder outside stays empty.
    r.downloader->createFileDownloadTask(LoopbackServer::instance().url("/file/100"), "escape/f.bin", "escape");
    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_EQ(r.outcomes[0].code, DownloadTask::BAD_ARGUMENTS);
    EXPECT_TRUE(fs::is_empty(base / "outside"));
    Downloader::setWritableRoot("");
    fs::remove_all(base);
}

// The held answers keep transfers overlapping, so five tasks would exceed the bound if nothing
// limited them. Expecting exactly 2 also shows that the slots are used: running the tasks one by
// one would give 1.
TEST_F(DownloaderTest, RunningTasksStayWithinTheBound)
{
    const LoopbackServer& server = LoopbackServer::instance();
    server.get("/maxactive");
    DownloaderHints hints;
    hints.countOfMaxProcessingTasks = 2;
    Recorder r(hints);
    for (int i = 0; i < 5; ++i)
        r.downloader->createDataDownloadTask(server.url("/hold/200/" + std::to_string(i)), std::to_string(i));
    ASSERT_TRUE(r.waitFor(5));
    for (const Outcome& o : r.outcomes)
        EXPECT_EQ(o.data, "held");
    EXPECT_EQ(server.get("/maxactive"), "2");
}

TEST_F(DownloaderTest, ATaskCreatedInACallbackQueuesBehindTheWaitingOnes)
{
    const LoopbackServer& server = LoopbackServer::instance();
    DownloaderHints hints;
    hints.countOfMaxProcessingTasks = 1;
    Recorder r(hints);
    // The recorded callback is copied before it is replaced and is called first, so "a" is in the
    // outcomes before "c" is created.
    auto recorded = r.downloader->dataTaskSuccessCallback;
    r.downloader->dataTaskSuccessCallback = [&](const DownloadTask& task, std::vector<unsigned char>& data) {
        recorded(task, data);
        if (task.identifier == "a")
            r.downloader->createDataDownloadTask(server.url("/hold/10/c"), "c");
    };
    // With a single slot "a" runs while "b" waits. When the callback for "a" creates "c", a slot
    // is just becoming free, and "b" must get it: the order is a, b, c and not a, c, b.
    r.downloader->createDataDownloadTask(server.url("/hold/10/a"), "a");
    r.downloader->createDataDownloadTask(server.url("/hold/10/b"), "b");
    ASSERT_TRUE(r.waitFor(3));
    std::vector<std::string> order;
    for (const Outcome& o : r.outcomes)
        order.push_back(o.id);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

// No HTTP answer exists here, so the failure comes from the transfer itself: the internal code is
// nonzero and a text is still given.
TEST_F(DownloaderTest, TransferFailuresAreErrors)
{
    Recorder r;
    std::string url = "http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/x";
    r.downloader->createDataDownloadTask(url, "data");
    r.downloader->createFileDownloadTask(url, "x.bin", "file");
    ASSERT_TRUE(r.waitFor(2));
    for (const Outcome& o : r.outcomes) {
        EXPECT_EQ(o.code, DownloadTask::TRANSFER_FAILED) << o.id;
        EXPECT_NE(o.internal, 0) << o.id;
        EXPECT_FALSE(o.text.empty()) << o.id;
    }
    EXPECT_FALSE(fs::exists(root / "x.bin"));
}

TEST_F(DownloaderTest, NoCallbackAfterDestructionAndCallbacksSetLateStillWork)
{
    const LoopbackServer& server = LoopbackServer::instance();
    {
        // The Recorder outlives its downloader within this block, so a callback that came late
        // would be recorded and fail the check.
        Recorder r;
        r.downloader->createDataDownloadTask(server.url("/slow/200"), "late");
        r.downloader.reset();
        ASSERT_TRUE(nettest::drainMainThread());
        EXPECT_TRUE(r.outcomes.empty());
    }
    Downloader downloader;
    auto task = downloader.createDataDownloadTask(server.url("/status/200"), "id");
    std::string got;
    // Setting the callback after creating the task works because results are delivered while the
    // main loop is pumped, which has not happened yet. Dropping the returned task beforehand does
    // not cancel the transfer.
    downloader.dataTaskSuccessCallback = [&](const DownloadTask& t, std::vector<unsigned char>& data) {
        got = t.identifier + ":" + std::string(data.begin(), data.end());
    };
    task.reset();
    ASSERT_TRUE(pumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "id:status 200");
}

// Two tasks are started so that one is still outstanding when the callback for the other deletes
// the downloader. Its result must be dropped: a second call would delete the same object again and
// raise the count to 2.
TEST_F(DownloaderTest, DownloaderMayBeDestroyedInsideItsCallback)
{
    auto* downloader = new Downloader;
    int calls = 0;
    downloader->dataTaskSuccessCallback = [&](const DownloadTask&, std::vector<unsigned char>&) {
        ++calls;
        delete downloader;
    };
    downloader->createDataDownloadTask(LoopbackServer::instance().url("/status/200"));
    downloader->createDataDownloadTask(LoopbackServer::instance().url("/status/200"));
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
    ASSERT_TRUE(nettest::drainMainThread());
    EXPECT_EQ(calls, 1);
}

TEST_F(DownloaderTest, ACallbackMayDestroyTheDownloaderAndGoOnWithWhatItWasGiven)
{
    const LoopbackServer& server = LoopbackServer::instance();
    enum Kind {
        DATA,
        FILE,
        TRANSFER_ERROR,
        BAD_ARGUMENTS,
        PROGRESS
    };
    for (Kind kind : {DATA, FILE, TRANSFER_ERROR, BAD_ARGUMENTS, PROGRESS}) {
        auto* downloader = new Downloader;
        // Stays at one entry if the downloader falls silent once deleted. A further call would
        // delete a null pointer, which does nothing, but it would add a second "id" and fail the
        // comparison below.
        std::vector<std::string> seen;
        // Its captures and its task are read after the downloader is gone.
        auto destroying = [&downloader, &seen](const DownloadTask& task, auto&&...) {
            // After this line the lambda still writes through its captured reference and reads the
            // task, so both the running callback and the task must outlive the downloader until
            // the call returns.
            delete downloader;
            downloader = nullptr;
            seen.push_back(task.identifier);
        };
        switch (kind) {
        case DATA:
            downloader->dataTaskSuccessCallback = destroying;
            downloader->createDataDownloadTask(server.url("/status/200"), "id");
            break;
        case FILE:
            downloader->fileTaskSuccessCallback = destroying;
            downloader->createFileDownloadTask(server.url("/file/1000"), "f.bin", "id");
            break;
        case TRANSFER_ERROR:
            downloader->taskErrorCallback = destroying;
            downloader->createDataDownloadTask(server.url("/status/404"), "id");
            break;
        case BAD_ARGUMENTS:
            // Here the downloader is deleted inside its own createFileDownloadTask, which must not
            // touch its members once the callback returns. The wait below then ends at once.
            downloader->taskErrorCallback = destroying;
            downloader->createFileDownloadTask(server.url("/file/1000"), "", "id");
            break;
        case PROGRESS:
            // This transfer is deleted before it completes, so neither more progress nor a result
            // may follow the first report.
            downloader->taskProgressCallback = destroying;
            downloader->createDataDownloadTask(server.url("/file/100000"), "id");
            break;
        }
        ASSERT_TRUE(pumpUntil([&] { return downloader == nullptr; })) << kind;
        ASSERT_TRUE(nettest::drainMainThread()) << kind;
        EXPECT_EQ(seen, std::vector<std::string>{"id"}) << kind;
    }
}

// A script's unscheduleAll removes the downloader's step with a transfer under
// way: the transfer still ends, with nothing more asked of the downloader.
TEST_F(DownloaderTest, ATransferEndsAfterItsStepWasRemoved)
{
    LoopbackServer& server = LoopbackServer::instance();
    Recorder r;
    // The server holds this answer until "/open/unscheduled" is requested, so the transfer cannot
    // finish before the steps are removed. The outcome must therefore reach the callback without
    // the downloader's own scheduled step.
    r.downloader->createDataDownloadTask(server.url("/gate/unscheduled"), "held");
    ge::Director* director = ge::Director::getInstance();
    director->getScheduler()->unscheduleAll();
    server.get("/open/unscheduled");
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(r.outcomes[0].code, 0) << r.outcomes[0].text;
    EXPECT_EQ(r.outcomes[0].data, "through unscheduled");
    // The action manager's step goes with every other.
    if (ge::ActionManager* actions = director->getActionManager())
        director->getScheduler()->scheduleUpdate(actions, ge::kPriorityActionManager, false);
}
