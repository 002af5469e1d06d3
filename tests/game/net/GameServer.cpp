/*
 * Holds the one Python game server of the test process, made on first use, and spells binary
 * answer frames as the lowercase hex its commands take.
 */
#include "tests/game/net/GameServer.h"

namespace {
const char* const kScript =
#include "tests/game/net/GameServer.py.inc"
    ;

std::string hexOf(uint64_t value, int bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        text += digits[(value >> (shift + 4)) & 0xF];
        text += digits[(value >> shift) & 0xF];
    }
    return text;
}
} // namespace

GameServer& GameServer::instance()
{
    static GameServer server;
    return server;
}

GameServer::GameServer() : _process(kScript) {}

std::string frameHex(const std::initializer_list<std::pair<int, std::string>>& packets)
{
    // Four zero bytes and a two-byte count come first, then id, length and body, high byte first:
    // id 4996 with body 01 gives 00000000 0001 1384 00000001 01.
    std::string hex = "00000000" + hexOf(packets.size(), 2);
    for (const auto& packet : packets) {
        hex += hexOf(static_cast<uint16_t>(packet.first), 2);
        hex += hexOf(packet.second.size(), 4);
        for (unsigned char c : packet.second)
            hex += hexOf(c, 1);
    }
    return hex;
}
