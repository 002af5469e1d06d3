#pragma once
// What the updater tests share: the update server on 127.0.0.1 serving a
// folder the test fills, a temporary storage root the downloader may write
// to, and small builders for files, zip archives and manifests.
#include "tests/support/PythonServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace updatetest {

namespace fs = std::filesystem;

// The server answering from the folder given with serveFrom().
ge::test::PythonServer& server();
std::string url(const std::string& path);
// The request paths logged since the last clear, e.g. "/pkg/a.txt range=None".
std::vector<std::string> requests();
// GET requests of exactly the path (any range).
int requestsOf(const std::string& path);

struct ZipEntry {
    std::string name;
    std::string content;
    bool link = false; // a Unix symbolic link whose target is the content
    bool wrongChecksum = false;
};
void writeZip(const fs::path& path, const std::vector<ZipEntry>& entries);

void writeFile(const fs::path& path, const std::string& content);
std::string readFile(const fs::path& path);
std::string md5(const std::string& bytes);

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path root; // the downloader's writable root
    fs::path site; // what the server serves
    fs::path storage; // the updater's storage folder (below root)
    std::vector<std::string> savedSearchPaths;
};

} // namespace updatetest
