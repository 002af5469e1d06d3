#include "engine/platform/host/net/ContentDecoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using ge::host::ContentDecoder;

namespace {

// The text packed as one gzip member (windowBits 31) or a zlib stream (15).
std::string packed(const std::string& text, int windowBits)
{
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

} // namespace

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
        {"two gzip members", "gzip", packed(first, 31) + packed(second, 31), ""},
        {"two members in an outer gzip", "gzip, gzip", packed(packed(first, 31) + packed(second, 31), 31), ""},
        {"a member and text", "gzip", packed(first + second, 31) + "not gzip",
         "the gzip-encoded answer does not decode: 8 bytes follow its stream's end, and no gzip member begins there"},
        {"a member and the first byte of another", "gzip", packed(first + second, 31) + "\x1f",
         "the gzip-encoded answer does not decode: 1 byte follows its stream's end, and no gzip member begins there"},
        {"a member, another and text", "gzip", packed(first, 31) + packed(second, 31) + "xy",
         "the gzip-encoded answer does not decode: 2 bytes follow its stream's end, and no gzip member begins there"},
        {"a zlib stream and text", "deflate", packed(first + second, 15) + "xyz",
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
