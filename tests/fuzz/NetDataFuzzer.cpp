// Feeds arbitrary frames to the server message decoder: it must neither read
// outside the frame nor leak, whatever the bytes say.
#include "engine/foundation/Log.h"
#include "game/messages/NetData.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void dropLine(const char*, std::size_t, void*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every packet logs; keep the fuzzer's output readable and fast.
    std::freopen("/dev/null", "w", stdout);
    ge::setLogSink(&dropLine, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> frame(data, data + size);
    std::vector<NetData::Entry> entries;
    NetData::getInstance()->initData(frame, entries);
    return 0;
}
