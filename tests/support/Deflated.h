#pragma once
// Bytes packed with zlib as a test or a fuzz target's seed needs them.

#include <zlib.h>

#include <string>

namespace ge {
namespace test {

// windowBits 31 gives a gzip member (which may carry a file name), 15 a zlib
// stream, -15 raw deflate.
inline std::string deflated(const std::string& text, int windowBits, const std::string& name = "")
{
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    gz_header header{};
    if (!name.empty()) {
        header.name = reinterpret_cast<Bytef*>(const_cast<char*>(name.c_str()));
        deflateSetHeader(&zs, &header);
    }
    std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + 32 + name.size(), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

} // namespace test
} // namespace ge
