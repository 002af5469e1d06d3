#pragma once
// The update server the updater tests and benchmarks talk to: a small Python
// program on 127.0.0.1 serving the files of a folder, with ranges, error
// statuses, dropped and stalled transfers and wrong bytes on demand (see
// UpdateServer.py.inc for its commands); and small builders for the files,
// zip archives and digests an update is made of.
#include "tests/support/PythonServer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace updatetest {

namespace fs = std::filesystem;

// Started on first use; serves the folder given with "root DIR".
ge::test::PythonServer& server();
std::string url(const std::string& path);
// The request paths logged since the last clear, e.g. "/pkg/a.txt range=None",
// and what an endless redirect got out ("sent /pkg/a.txt 2359296").
std::vector<std::string> requests();
// GET requests of exactly the path (any range).
int requestsOf(const std::string& path);

struct ZipEntry {
    std::string name;
    std::string content;
    bool link = false; // a Unix symbolic link whose target is the content
    bool wrongChecksum = false;
};
// False when the archive could not be written.
bool writeZip(const fs::path& path, const std::vector<ZipEntry>& entries);

void writeFile(const fs::path& path, const std::string& content);
std::string readFile(const fs::path& path);
std::string md5(const std::string& bytes);

} // namespace updatetest
