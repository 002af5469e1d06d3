#pragma once

#include <cstdint>
#include <memory>

class PacketBuffer;

// The 14-byte client packet header (length, session value, id) and the
// packet's own buffer. Commands and messages derive from stCmdBase<id>.
class stCmdHeader {
public:
    static constexpr int kHeaderLength = 14;

    explicit stCmdHeader(short id);
    ~stCmdHeader();
    stCmdHeader(const stCmdHeader&) = delete;
    stCmdHeader& operator=(const stCmdHeader&) = delete;

    short id() const { return _id; }
    uint64_t sessionValue() const { return _sessionValue; }
    PacketBuffer* buffer() const { return _buffer.get(); }

    // Finishes the packet and hands the caller a new array of its bytes with
    // one zero byte behind (not counted in *length); release with delete[].
    // A packet whose writes overflowed the block is refused: false, one log
    // line, outputs untouched.
    bool takePacket(unsigned char** packet, int* length) const;

private:
    short _id;
    uint64_t _sessionValue;
    std::unique_ptr<PacketBuffer> _buffer;
};

template <short Id>
class stCmdBase : public stCmdHeader {
public:
    static constexpr short kId = Id;
    stCmdBase() : stCmdHeader(Id) {}
};
