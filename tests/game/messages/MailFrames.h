#pragma once
// Answers of the mail list (SGetMail, two lists of MailData records) shaped as
// a test or benchmark needs: empty records, whose JSON takes about eleven
// characters a wire byte, or mails with their texts, as a large honest answer.

#include "tests/game/messages/FrameBuilder.h"

#include <string>
#include <vector>

namespace mailframes {

constexpr int kMailList = 5005;
constexpr int kMaxListCount = 32767;

// One MailData list element: present, then the mail (or none) and four empty fields.
inline void mailRecord(FrameBuilder& out, const std::string* message)
{
    out.u8(1).u8(message ? 1 : 0);
    if (message)
        out.i64(1001)
            .i64(1700000000)
            .str("receiver")
            .str("sender of the mail")
            .u8(2)
            .str("A title of a few words")
            .str(*message)
            .u8(0)
            .u8(0)
            .i64(1700000100);
    out.u8(0).u8(0).i16(0).u8(0);
}

// A frame of packets answers, each with records mails in each of its two lists.
inline std::vector<unsigned char> mailFrame(int packets, int records, const std::string* message)
{
    std::vector<unsigned char> body;
    {
        FrameBuilder packet;
        for (int list = 0; list < 2; ++list) {
            packet.i16(records);
            for (int r = 0; r < records; ++r)
                mailRecord(packet, message);
        }
        body = std::move(packet.bytes);
    }
    FrameBuilder frame;
    frame.frame(packets);
    frame.bytes.reserve(frame.bytes.size() + static_cast<std::size_t>(packets) * (body.size() + 6));
    for (int p = 0; p < packets; ++p)
        frame.packet(kMailList, body);
    return std::move(frame.bytes);
}

// 130 packets of 65,534 empty records: 59.6 MB of wire, 664 M characters of JSON.
inline std::vector<unsigned char> hostileMailFrame()
{
    return mailFrame(130, kMaxListCount, nullptr);
}

// About 20 MB of mails with a text of 400 characters each.
inline std::vector<unsigned char> honestMailFrame()
{
    const std::string message(400, 'm');
    return mailFrame(2, 10300, &message);
}

} // namespace mailframes
