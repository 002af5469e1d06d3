#pragma once

#include "game/commands/CommandSwitch.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Path {
    Socket,
    Http
};

inline const char* pathName(Path path)
{
    return path == Path::Socket ? "socket" : "http";
}

// Runs one switch; the packet's bytes, or nothing when it built none. Checks
// on the way that the array carries its zero byte and that a switch that
// builds nothing leaves both outputs as they were.
inline std::optional<std::vector<uint8_t>> buildPacket(Path path, int id, const char* json)
{
    unsigned char sentinel = 0xA5;
    unsigned char* packet = &sentinel;
    int length = -7;
    (path == Path::Socket ? buildSocketCommandPacket : buildHttpCommandPacket)(id, json, &packet, &length);
    if (packet == &sentinel) {
        if (length != -7)
            return std::vector<uint8_t>{0xDE, 0xAD}; // length touched without a packet
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(packet, packet + length);
    if (packet[length] != 0)
        bytes.push_back(0xEE); // missing terminator: make the comparison fail
    delete[] packet;
    return bytes;
}

// "00 00 00 0E, 01 90" -> bytes; spaces and commas only separate.
inline std::vector<uint8_t> hexBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}
