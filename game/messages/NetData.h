#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class PacketReader;
class WireJson;

// Turns one binary frame from the game server into the messages the scripts
// receive: per packet its message id and the message's JSON text.
//
// Frame: 4 bytes (ignored), a signed 16-bit packet count (below 2 means one
// packet), then per packet a signed 16-bit message id, a signed 32-bit body
// length (used only to skip the body of an id without a class) and the body.
class NetData {
public:
    // One decoded packet: exactly one entry, message id -> JSON text.
    using Entry = std::map<int, std::string>;

    // The JSON text of one frame (all its packets) is at most this many bytes:
    // written out, a wire byte can take about 11.
    static constexpr std::size_t kMaxJsonBytes = 64 * 1024 * 1024;

    // The one decoder, created on first use and never destroyed.
    static NetData* getInstance();
    virtual ~NetData() = default;

    // Decodes a whole frame, appending one entry per decoded packet in frame
    // order; bytes keeps what was not read. False only when a frame of one
    // packet fails (or the frame ends before its packet count). In a frame of
    // several packets an id without a class is skipped by its body length; a
    // packet that runs past the frame or is malformed ends the frame
    // there, keeping the entries decoded before it. A frame whose text would
    // pass kMaxJsonBytes is refused (false, nothing appended; its size is
    // counted before any text is written) with one log line naming what
    // (the frame's source) and the size.
    bool initData(std::vector<unsigned char>& bytes, std::vector<Entry>& result, const char* what = "a frame");

    // Decodes the packet at the front of bytes and removes what it read. True
    // when the id has a class and its body was read whole; text (if not null)
    // then receives the JSON text (a text above kMaxJsonBytes fails). *id (if not null) receives the id as soon
    // as it is read, also for a packet that fails.
    bool initStruct(std::vector<unsigned char>& bytes, std::string* text, int* id);

private:
    enum class Outcome {
        Decoded,
        Unlisted,
        Broken
    };

    Outcome decodePacket(PacketReader& in, WireJson& body, int* id);
    bool decodeFrame(PacketReader& in, std::vector<Entry>& result, const char* what);
};
