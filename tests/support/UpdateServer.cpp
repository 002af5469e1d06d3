/*
 * Gives the updater tests one shared Python server, driven by command lines, and writers for the
 * files it can serve. The server starts with the first call that needs its port or its log. The
 * writers also hand archives, manifests and .json files to keepAsFuzzSeed, manifests only after
 * their run-dependent parts are made fixed.
 */
#include "tests/support/UpdateServer.h"

#include "engine/extensions/UpdateFiles.h"
#include "tests/support/FuzzSeeds.h"

#include <minizip/zip.h>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace updatetest {

namespace {

const char* const kScript =
#include "tests/support/UpdateServer.py.inc"
    ;

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    // Commas part the entries of the one-line log answer: "a,,b" gives a and b, and an empty
    // answer gives an empty list.
    while (std::getline(stream, part, ','))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

} // namespace

ge::test::PythonServer& server()
{
    // A function-local static starts the process once, even with several threads calling, and
    // stops it at program exit.
    static ge::test::PythonServer instance(kScript);
    return instance;
}

std::string url(const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(server().port()) + path;
}

std::vector<std::string> requests()
{
    return split(server().command("log"));
}

int requestsOf(const std::string& path)
{
    int count = 0;
    for (const std::string& line : requests())
        if (line.compare(0, path.size() + 1, path + " ") == 0)
            ++count;
    return count;
}

bool writeZip(const fs::path& path, const std::vector<ZipEntry>& entries)
{
    fs::create_directories(path.parent_path());
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        // Unix host, so the mode in the external attributes counts.
        if (entry.link)
            info.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
        else
            info.external_fa = static_cast<uLong>(S_IFREG | 0644) << 16;
        // In raw mode minizip takes the checksum and size from the caller, which is the way to
        // store a wrong one. The entry is stored uncompressed, so its content can be written as it
        // is.
        const bool raw = entry.wrongChecksum;
        // The 3 in the high byte of 3 << 8 names Unix as the host that made the entry.
        if (zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, raw ? 0 : Z_DEFLATED,
                                 raw ? 0 : Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                 Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0) != ZIP_OK) {
            zipClose(zip, nullptr);
            return false;
        }
        zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size()));
        if (raw) {
            const uLong good =
                crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), static_cast<uInt>(entry.content.size()));
            // Flipping the low 16 bits makes the checksum differ from the good one whatever the
            // content is.
            zipCloseFileInZipRaw(zip, entry.content.size(), good ^ 0xFFFF);
        } else {
            zipCloseFileInZip(zip);
        }
    }
    if (zipClose(zip, nullptr) != ZIP_OK)
        return false;
    // Archives seed the package unpacker's fuzz target.
    std::ifstream archive(path, std::ios::binary);
    // The archive is read back only after zipClose, which writes its central directory.
    ge::test::keepAsFuzzSeed("update_package",
                             std::string(std::istreambuf_iterator<char>(archive), std::istreambuf_iterator<char>()));
    return true;
}

namespace {

// A manifest as a seed names the server by a fixed port and the scratch
// folder by a fixed name: both differ from run to run.
std::string withFixedRunParts(const std::string& manifest)
{
    static const std::regex port(R"(127\.0\.0\.1:[0-9]+)");
    static const std::regex scratch(R"(file://[^"]*ge-update-[A-Za-z0-9]{6}(?=[/"]))");
    return std::regex_replace(std::regex_replace(manifest, port, "127.0.0.1:8000"), scratch,
                              "file:///tmp/ge-update-scratch");
}

} // namespace

void writeFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    // Manifests and version files seed the manifest reader's fuzz target.
    const std::string name = path.filename().string();
    if (name.find("manifest") != std::string::npos || path.extension() == ".json")
        ge::test::keepAsFuzzSeed("manifest", withFixedRunParts(content));
}

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string md5(const std::string& bytes)
{
    return ge::extension::updatefiles::md5OfBytes(bytes.data(), bytes.size());
}

} // namespace updatetest
