#include "engine/platform/host/net/ContentDecoder.h"

#include "tests/support/Deflated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using ge::host::ContentDecoder;
using ge::test::deflated;

// However a transfer cuts a body in two, it decodes the same: members in
// turn, whole, and bytes after a stream's end counted exactly, whether the
// end falls inside a piece or on its edge.
TEST(ContentDecoder, EveryCutOfABodyDecodesTheSame)
{
    const std::string first(300, 'a'), second = "and the rest";
    const struct {
        const char* name;
        const char* coding;
        std::string body;
        std::string error; // "" for first + second, whole
    } cases[] = {
        {"two gzip members", "gzip", deflated(first, 31) + deflated(second, 31), ""},
        {"two members in an outer gzip", "gzip, gzip", deflated(deflated(first, 31) + deflated(second, 31), 31), ""},
        {"a member and text", "gzip", deflated(first + second, 31) + "not gzip",
         "the gzip-encoded answer does not decode: 8 bytes follow its stream's end, and no gzip member begins there"},
        {"a member and the first byte of another", "gzip", deflated(first + second, 31) + "\x1f",
         "the gzip-encoded answer does not decode: 1 byte follows its stream's end, and no gzip member begins there"},
        {"a member, another and text", "gzip", deflated(first, 31) + deflated(second, 31) + "xy",
         "the gzip-encoded answer does not decode: 2 bytes follow its stream's end, and no gzip member begins there"},
        {"a zlib stream and text", "deflate", deflated(first + second, 15) + "xyz",
         "the deflate-encoded answer does not decode: 3 bytes follow its stream's end"},
    };
    for (const auto& c : cases) {
        for (std::size_t cut = 0; cut <= c.body.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
            ContentDecoder decoder;
            ASSERT_TRUE(decoder.start(c.coding, 1 << 20));
            std::string decoded;
            const auto sink = [&decoded](const char* data, std::size_t length) {
                decoded.append(data, length);
                return true;
            };
            ASSERT_TRUE(decoder.decode(c.body.data(), cut, sink)) << decoder.error();
            ASSERT_TRUE(decoder.decode(c.body.data() + cut, c.body.size() - cut, sink)) << decoder.error();
            EXPECT_EQ(decoder.finish(), c.error.empty());
            EXPECT_EQ(decoder.error(), c.error);
            if (c.error.empty())
                EXPECT_EQ(decoded, first + second);
        }
    }
}

// A next member's header is bytes after the first's end until it is whole:
// one whose file name never ends fails as it passes 64 KiB, whether it comes
// at once or in a transfer's pieces; a long name that does end decodes.
TEST(ContentDecoder, ANextMembersHeaderCountsAsBytesAfterTheEnd)
{
    const std::string first(300, 'a'), second = "and the rest";
    const std::string endless = deflated(first, 31) + std::string("\x1f\x8b\x08\x08\0\0\0\0\0\x03", 10) +
                                std::string(ContentDecoder::kMaxTrailingBytes + 1, 'n');
    const std::string named = deflated(first, 31) + deflated(second, 31, std::string(60000, 'n'));
    for (const std::size_t piece : {std::size_t(16 << 10), endless.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        for (const std::string* body : {&endless, &named}) {
            ContentDecoder decoder;
            ASSERT_TRUE(decoder.start("gzip", 1 << 20));
            std::string decoded;
            const auto sink = [&decoded](const char* data, std::size_t length) {
                decoded.append(data, length);
                return true;
            };
            bool taken = true;
            for (std::size_t at = 0; taken && at < body->size(); at += piece)
                taken = decoder.decode(body->data() + at, std::min(piece, body->size() - at), sink);
            if (body == &named) {
                EXPECT_TRUE(taken && decoder.finish()) << decoder.error();
                EXPECT_EQ(decoded, first + second);
                continue;
            }
            EXPECT_FALSE(taken);
            EXPECT_EQ(decoder.error(), "the gzip-encoded answer does not decode: more than 65536 bytes follow its "
                                       "stream's end, and no gzip member begins there");
        }
    }
}
