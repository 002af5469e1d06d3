// Feeds arbitrary bytes to the decompressors: the first byte picks gzip/zlib
// inflate, a GEZ buffer, an entry of a zip archive or an HTTP answer's body
// under a Content-Encoding (decoded in pieces, as a transfer hands it over,
// gzip members one after the other, bytes after a stream's end counted, and
// every coding's input and output within a bound); the rest is the input.
#include "FuzzSupport.h"

#include "engine/foundation/ZipUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/host/net/ContentDecoder.h"
#include "tests/support/Deflated.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <string>

namespace {

using ge::test::deflated;

std::string s_dir;

std::string readFile(const std::string& path)
{
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

// A zip with a deflated entry "a" and a stored entry "b".
std::string makeZip()
{
    const std::string path = s_dir + "/seed.zip";
    zipFile zf = zipOpen(path.c_str(), 0);
    if (!zf)
        return "";
    zip_fileinfo info{};
    const std::string a(300, 'a'), b = "stored";
    zipOpenNewFileInZip(zf, "a", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
    zipWriteInFileInZip(zf, a.data(), static_cast<unsigned>(a.size()));
    zipCloseFileInZip(zf);
    zipOpenNewFileInZip(zf, "b", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0);
    zipWriteInFileInZip(zf, b.data(), static_cast<unsigned>(b.size()));
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
    return readFile(path);
}

constexpr const char* kCodings[] = {"gzip", "deflate", "deflate, gzip", "identity", "gzip, gzip"};
constexpr unsigned kCodingCount = sizeof kCodings / sizeof kCodings[0];

// The second byte names the codings and the bound (256 KiB down to 1 KiB, the
// largest for 0: past the 64 KiB counted after a stream's end); the body comes
// in pieces of 1 to 64 bytes, each piece's length taken from the body itself,
// so a stream is cut at every kind of boundary.
void decodeAnswer(const unsigned char* in, std::size_t length)
{
    if (length < 1)
        return;
    const std::int64_t bound = std::int64_t(1) << (18 - in[0] / kCodingCount % 9);
    ge::host::ContentDecoder decoder;
    if (!decoder.start(kCodings[in[0] % kCodingCount], bound))
        return;
    std::int64_t decoded = 0;
    const auto sink = [&decoded, bound](const char*, std::size_t n) {
        decoded += static_cast<std::int64_t>(n);
        return decoded <= bound;
    };
    for (std::size_t at = 1; at < length;) {
        const std::size_t piece = std::min<std::size_t>(length - at, 1 + in[at] % 64);
        if (!decoder.decode(reinterpret_cast<const char*>(in + at), piece, sink))
            return;
        at += piece;
    }
    decoder.finish();
}

// Two members of the text, the first ending where a piece of the answer ends
// (its name's length moves that end), so that the next begins a piece.
std::string membersOnAPiecesEdge(const std::string& text)
{
    for (std::size_t name = 1; name < 256; ++name) {
        const std::string first = deflated(text.substr(0, 900), 31, std::string(name, 'n'));
        const std::string body = first + deflated(text.substr(900), 31);
        std::size_t at = 0;
        while (at < first.size())
            at += 1 + static_cast<unsigned char>(body[at]) % 64;
        if (at == first.size())
            return body;
    }
    return "";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char dir[] = "/tmp/ge-fuzz-inflate-XXXXXX";
    if (mkdtemp(dir))
        s_dir = dir;
    const std::string text(2000, 'x');
    const std::string zlib = deflated(text, 15);
    std::string gez = std::string("GEZ!\0\0\0\0\0\0\0\0", 12);
    for (int shift = 24; shift >= 0; shift -= 8)
        gez += static_cast<char>(text.size() >> shift);
    const std::string member = deflated(text, 31), emptyMember = deflated("", 31);
    std::string emptyMembers;
    for (int i = 0; i < 100; ++i)
        emptyMembers += emptyMember;
    // The answer's seeds: the coding (kCodings), at the largest bound but the last.
    const auto answer = [](unsigned coding, const std::string& body) {
        return std::string(1, '\3') + char(coding) + body;
    };
    fuzz::start("inflate",
                {{"gzip", std::string(1, '\0') + member},
                 {"gez", std::string(1, '\1') + gez + zlib},
                 {"zip", std::string(1, '\2') + makeZip()},
                 {"answer-gzip", answer(0, member)},
                 {"answer-deflate", answer(1, deflated(text, -15))},
                 {"answer-gzip-members", answer(0, deflated(text.substr(0, 900), 31) + deflated(text.substr(900), 31))},
                 {"answer-gzip-members-on-an-edge", answer(0, membersOnAPiecesEdge(text))},
                 {"answer-gzip-trailing", answer(0, member + "not gzip")},
                 {"answer-deflate-trailing", answer(1, zlib + "not deflate")},
                 {"answer-gzip-gzip", answer(4, deflated(member + member + std::string(3, '\0'), 31))},
                 // More bytes after the inner member's end than are counted.
                 {"answer-gzip-gzip-zeros", answer(4, deflated(member + std::string(70000, '\0'), 31))},
                 // 2 KB of empty members against a bound of 1 KiB.
                 {"answer-empty-members", answer(4 + kCodingCount * 8, deflated(emptyMembers, 31))}});
    ge::ZipUtils::setMaxInflatedSize(64 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned char* in = data + 1;
    const std::size_t length = size - 1;
    unsigned char* out = nullptr;
    switch (data[0] % 4) {
    case 0: ge::ZipUtils::inflateMemory(in, length, &out); break;
    case 1: ge::ZipUtils::inflateGEZBuffer(in, length, &out); break;
    case 3: decodeAnswer(in, length); break;
    default: {
        if (s_dir.empty())
            return 0;
        const std::string path = s_dir + "/input.zip";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return 0;
        std::fwrite(in, 1, length, file);
        std::fclose(file);
        std::int64_t n = 0;
        for (const char* entry : {"a", "b"})
            std::free(ge::FileUtils::getInstance()->getFileDataFromZip(path, entry, &n));
        break;
    }
    }
    std::free(out);
    return 0;
}
