#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds server frames byte by byte, big-endian, the way the server writes them.
class FrameBuilder {
public:
    FrameBuilder& u8(int value)
    {
        bytes.push_back(static_cast<unsigned char>(value));
        return *this;
    }
    FrameBuilder& i16(int value) { return put(static_cast<uint16_t>(value), 2); }
    FrameBuilder& i32(int64_t value) { return put(static_cast<uint32_t>(value), 4); }
    FrameBuilder& i64(int64_t value) { return put(static_cast<uint64_t>(value), 8); }
    FrameBuilder& str(const std::string& text)
    {
        i16(static_cast<int>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    FrameBuilder& raw(const std::vector<unsigned char>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    FrameBuilder& zeros(size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }

    // A frame header: the ignored 4-byte field and the packet count.
    FrameBuilder& frame(int count, int64_t ignored = 0) { return i32(ignored).i16(count); }
    // A packet: id, body length, body.
    FrameBuilder& packet(int id, const std::vector<unsigned char>& body)
    {
        return packet(id, static_cast<int64_t>(body.size()), body);
    }
    FrameBuilder& packet(int id, int64_t length, const std::vector<unsigned char>& body)
    {
        return i16(id).i32(length).raw(body);
    }

    std::vector<unsigned char> bytes;

private:
    FrameBuilder& put(uint64_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }
};

// A body built inline: body(FrameBuilder().u8(1).i32(7)).
inline std::vector<unsigned char> body(const FrameBuilder& builder)
{
    return builder.bytes;
}
