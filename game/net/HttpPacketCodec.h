#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Holds what the login answer hands the client: the session value every
// packet header carries and the key bytes HTTP bodies are scrambled with.
// Both are secrets: they are never logged in the clear.
class HttpPacketCodec {
public:
    static HttpPacketCodec* getInstance();

    uint64_t sessionValue() const { return _sessionValue; }
    void setSessionValue(uint64_t value);
    const std::vector<unsigned char>& keyBytes() const { return _keyBytes; }
    void setKeyBytes(std::vector<unsigned char> bytes) { _keyBytes = std::move(bytes); }
    // True for the session value a login answer set (1 before any login).
    bool isSessionValue(uint64_t value) const { return _sessionFromLogin && value == _sessionValue; }

    // Draws the number the scramble start index comes from. A private
    // generator by default; tests replace it to get a known index.
    uint32_t drawNumber();
    void setNumberSource(std::function<uint32_t()> source) { _numberSource = std::move(source); }

private:
    HttpPacketCodec() = default;

    uint64_t _sessionValue = 1;
    bool _sessionFromLogin = false;
    std::vector<unsigned char> _keyBytes;
    std::function<uint32_t()> _numberSource;
};

// Writes the packet's length field, the start index byte and the payload
// (scrambled with the key when asked) into out: length + 1 bytes. A key too
// short to give a start index (fewer than 3 bytes) sends the packet plain with
// index 0. Returns the bytes written.
int httpPostDataCode(unsigned char* out, const unsigned char* packet, int length, bool scramble);
// Inserts the checksum byte after the length field: out receives
// inLength + 1 bytes. Returns the bytes written.
int HttpPostFrontPacket(unsigned char* out, const unsigned char* in, int inLength);
