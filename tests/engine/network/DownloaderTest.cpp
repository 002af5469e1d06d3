#include "engine/network/Downloader.h"

#include "tests/engine/network/LoopbackServer.h"

#include <gtest/gtest.h>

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

// The server's file content: byte i is i * 7 mod 251.
std::string expectedContent(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7) % 251);
    return data;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    std::string id;
    int code = 1;
    int internal = 0;
    std::string text;
    std::string data;
};

// A downloader whose callbacks record every outcome.
struct Recorder {
    std::unique_ptr<Downloader> downloader;
    std::vector<Outcome> outcomes;
    std::vector<int64_t> progressTotals;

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
        downloader->taskProgressCallback = [this](const DownloadTask&, int64_t, int64_t total, int64_t) {
            progressTotals.push_back(total);
        };
    }

    bool waitFor(size_t count, double seconds = 15.0)
    {
        return pumpUntil([&] { return outcomes.size() >= count; }, seconds);
    }
};

class DownloaderTest : public ::testing::Test {
protected:
    fs::path root;

    void SetUp() override
    {
        char dir[] = "/tmp/ge-downloads-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        Downloader::setWritableRoot(root.string());
    }
    void TearDown() override
    {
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
    nettest::pumpFor(0.1);
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape.bin"));
}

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
        nettest::pumpFor(0.1);
        EXPECT_TRUE(first.outcomes.empty());
    }
    ASSERT_TRUE(fs::exists(partial));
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
    std::string url = LoopbackServer::instance().url("/file/20");
    Recorder r;
    r.downloader->createFileDownloadTask(url, "s.bin", "s");
    ASSERT_TRUE(r.waitFor(1));
    EXPECT_EQ(r.outcomes[0].code, DownloadTask::TRANSFER_FAILED);
    EXPECT_FALSE(fs::exists(root / "s.bin.tmp"));
    r.downloader->createFileDownloadTask(url, "s.bin", "s");
    ASSERT_TRUE(r.waitFor(2));
    EXPECT_EQ(r.outcomes[1].code, 0);
    EXPECT_EQ(readAll(root / "s.bin"), expectedContent(20));
}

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
        Recorder r;
        r.downloader->createDataDownloadTask(server.url("/slow/200"), "late");
        r.downloader.reset();
        nettest::pumpFor(0.4);
        EXPECT_TRUE(r.outcomes.empty());
    }
    Downloader downloader;
    auto task = downloader.createDataDownloadTask(server.url("/status/200"), "id");
    std::string got;
    downloader.dataTaskSuccessCallback = [&](const DownloadTask& t, std::vector<unsigned char>& data) {
        got = t.identifier + ":" + std::string(data.begin(), data.end());
    };
    task.reset();
    ASSERT_TRUE(pumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "id:status 200");
}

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
    nettest::pumpFor(0.3);
    EXPECT_EQ(calls, 1);
}
