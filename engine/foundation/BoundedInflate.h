#pragma once
// Inflates zlib or gzip data (header detected) when it unpacks to at most
// limit bytes; anything longer is refused, so a small file cannot claim
// unbounded memory.
#include <cstddef>
#include <vector>

namespace ge {

bool inflateBounded(const unsigned char* in, std::size_t inLength, std::vector<unsigned char>& out, std::size_t limit);

} // namespace ge
