#pragma once

#include "game/messages/NetData.h"
#include "tests/game/messages/FrameBuilder.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

struct DecodedFrame {
    bool ok = false;
    std::vector<NetData::Entry> entries;
    std::vector<unsigned char> rest; // the bytes the decoder left unread
};

// With GE_FUZZ_SEED_DIR set, every frame a test decodes is also written there:
// the fuzz run starts from them.
inline void keepAsFuzzSeed(const std::vector<unsigned char>& frame)
{
    const char* dir = std::getenv("GE_FUZZ_SEED_DIR");
    if (!dir || !*dir)
        return;
    const std::string content(frame.begin(), frame.end());
    const std::string path = std::string(dir) + "/" + std::to_string(std::hash<std::string>()(content)) + ".frame";
    std::ofstream(path, std::ios::binary) << content;
}

inline DecodedFrame decodeFrame(const std::vector<unsigned char>& frame)
{
    keepAsFuzzSeed(frame);
    DecodedFrame decoded;
    decoded.rest = frame;
    decoded.ok = NetData::getInstance()->initData(decoded.rest, decoded.entries);
    return decoded;
}

// The JSON text of a one-packet frame holding id and body; the body must be
// read exactly (nothing left over), else the text says what went wrong.
inline std::string decodeOne(int id, const FrameBuilder& body)
{
    FrameBuilder frame;
    frame.frame(1).packet(id, body.bytes);
    DecodedFrame decoded = decodeFrame(frame.bytes);
    if (!decoded.ok)
        return "<failed>";
    if (!decoded.rest.empty())
        return "<" + std::to_string(decoded.rest.size()) + " bytes unread>";
    if (decoded.entries.size() != 1 || decoded.entries[0].count(id) != 1)
        return "<wrong entries>";
    return decoded.entries[0].at(id);
}
