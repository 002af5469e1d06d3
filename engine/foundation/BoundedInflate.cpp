#include "engine/foundation/BoundedInflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace ge {

bool inflateBounded(const unsigned char* in, std::size_t inLength, std::vector<unsigned char>& out, std::size_t limit)
{
    out.clear();
    if (!in || inLength == 0)
        return false;
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return false;
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = static_cast<uInt>(inLength);
    // Grow by doubling, one byte past the limit at most, so that an
    // over-long stream is seen without holding more than it may use.
    std::size_t capacity = std::min<std::size_t>(limit + 1, std::max<std::size_t>(inLength * 4, 4096));
    out.resize(capacity);
    int status = Z_OK;
    while (true) {
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR))
            break;
        if (stream.avail_out != 0 || out.size() > limit)
            break; // input ended early, or the output went past the limit
        out.resize(std::min(out.size() * 2, limit + 1));
    }
    const std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced > limit) {
        out.clear();
        return false;
    }
    out.resize(produced);
    return true;
}

} // namespace ge
