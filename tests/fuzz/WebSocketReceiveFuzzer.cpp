// Feeds arbitrary bytes to the script WebSocket's receive path: a local
// server takes the socket's handshake and sends what the input's first byte
// chooses, then hangs up:
// - bit 1 clear: the rest of the input as the stream of frames, with
//   permessage-deflate agreed when bit 0 is set;
// - bit 1 set: permessage-deflate agreed (bit 2: the server forgets its window
//   after every message; bits 3 to 5: its window of 8 to 15 bits), and the
//   rest of the input, cut at every 00 00 ff ff, as the compressed payloads of
//   text messages of 1 to 4 frames each (bits 6 and 7): any bytes reach the
//   socket's inflater.
// The socket must report its messages and its close, never loop or hold more
// than its bounds, whatever the frames say. A message that brings in more
// than 147,456 bytes at the socket (its limit of 64 KiB, a quarter more and
// the library's 64 KiB) is past the limit whatever it holds.
#include "FuzzSupport.h"

#include "engine/foundation/Scheduler.h"
#include "engine/network/WebSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using ge::network::WebSocket;

int s_listener = -1;
int s_port = 0;

// What the socket reports, enough to know when it is done.
class Counter : public WebSocket::Delegate {
public:
    bool closed = false;
    std::size_t messages = 0;
    void onOpen(WebSocket*) override {}
    void onMessage(WebSocket*, const WebSocket::Data&) override { ++messages; }
    void onClose(WebSocket*) override { closed = true; }
    void onError(WebSocket*, const WebSocket::ErrorCode&) override {}
};

std::string acceptKey(const std::string& key)
{
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    unsigned char encoded[64];
    const int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
}

bool sendAll(int fd, const char* bytes, std::size_t size)
{
    while (size) {
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// The server's side of one connection: the handshake (with that extension
// answer, if any), then the frames.
void serve(std::string extension, std::string frames)
{
    pollfd waiting{s_listener, POLLIN, 0};
    if (poll(&waiting, 1, 10000) != 1)
        return;
    const int connection = accept(s_listener, nullptr, nullptr);
    if (connection < 0)
        return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    std::string key;
    const std::size_t at = request.find("Sec-WebSocket-Key: ");
    if (at != std::string::npos)
        key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
    std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " +
                         acceptKey(key) + "\r\nSec-WebSocket-Protocol: default-protocol\r\n";
    if (!extension.empty())
        answer += "Sec-WebSocket-Extensions: " + extension + "\r\n";
    answer += "\r\n";
    if (sendAll(connection, answer.data(), answer.size()))
        sendAll(connection, frames.data(), frames.size());
    shutdown(connection, SHUT_WR);
    // The client's own frames (its close) are read and dropped until it hangs up.
    pollfd reading{connection, POLLIN, 0};
    while (poll(&reading, 1, 10000) == 1 && recv(connection, buffer, sizeof buffer, 0) > 0) {
    }
    close(connection);
}

std::string frame(int first, const std::string& payload)
{
    std::string out(1, static_cast<char>(first));
    const std::size_t size = payload.size();
    if (size < 126) {
        out += static_cast<char>(size);
    } else {
        const int bytes = size < 65536 ? 2 : 8;
        out += static_cast<char>(bytes == 2 ? 126 : 127);
        for (int i = bytes - 1; i >= 0; --i)
            out += static_cast<char>((size >> (8 * i)) & 0xff);
    }
    return out + payload;
}

const std::string kMessageTail("\x00\x00\xff\xff", 4);

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Raw deflate of that many letters in stored blocks, none final.
std::string storedBlocks(std::size_t size)
{
    std::string out;
    while (size) {
        const std::size_t n = std::min<std::size_t>(size, 65535);
        out += {'\0', static_cast<char>(n & 0xff), static_cast<char>(n >> 8), static_cast<char>(~n & 0xff),
                static_cast<char>((~n >> 8) & 0xff)};
        out += std::string(n, 'a');
        size -= n;
    }
    return out;
}

// Each payload as a text message of that many frames, the first marked compressed.
std::string compressedMessages(const std::string& payloads, int pieces)
{
    std::string frames;
    std::size_t at = 0;
    while (at <= payloads.size()) {
        std::size_t end = payloads.find(kMessageTail, at);
        if (end == std::string::npos)
            end = payloads.size();
        const std::string payload = payloads.substr(at, end - at);
        const std::size_t step = payload.size() / pieces + 1;
        for (int i = 0; i < pieces; ++i) {
            const bool final = i == pieces - 1;
            const std::string piece = final ? payload.substr(std::min(payload.size(), step * i))
                                            : payload.substr(std::min(payload.size(), step * i), step);
            frames += frame((final ? 0x80 : 0) | (i == 0 ? 0x41 : 0x00), piece);
        }
        at = end + kMessageTail.size();
    }
    return frames;
}

// Messages compressed on one stream as a server does, each flushed and with
// its ending 00 00 ff ff left in: the separator of the payloads above. The
// last one ends with the sender's final block when asked.
std::string deflateStream(const std::vector<std::string>& messages, int windowBits, bool finish)
{
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    for (std::size_t m = 0; m < messages.size(); ++m) {
        std::string buffer(deflateBound(&stream, static_cast<uLong>(messages[m].size())) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(messages[m].data()));
        stream.avail_in = static_cast<uInt>(messages[m].size());
        stream.next_out = reinterpret_cast<Bytef*>(&buffer[0]);
        stream.avail_out = static_cast<uInt>(buffer.size());
        deflate(&stream, finish && m + 1 == messages.size() ? Z_FINISH : Z_SYNC_FLUSH);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    deflateEnd(&stream);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // "hello" deflated twice on one stream, the second time from the first's window.
    const std::string hello("\xca\x48\xcd\xc9\xc9\x07\x00", 7);
    const std::string again = std::string("\xca\x00\x11\x00\x00", 5);
    const std::string plain(1, '\0'), deflate(1, '\1');
    const std::string greeting = "hello, hello, hello", letters = "#3078#" + std::string(3078, 'a');
    // The first byte of payload inputs: window bits 15 (7 << 3), one frame a message.
    const auto payloads = [](int flags) { return std::string(1, static_cast<char>(0x02 | flags)); };
    // Frames that break the protocol once the library's 64 KiB receive
    // buffer filled, or that end on its edge, with the server's bytes behind
    // them: past the limit in the first 64 KiB of a longer frame, not
    // inflating at its last byte, a reserved bit, a text not UTF-8.
    const std::string edge(65535, 'a'), behind = frame(0x82, std::string(70000, '\0'));
    const std::string pastTheLimit = deflateStream({std::string(100000, '\0')}, 15, false) + storedBlocks(70000);
    fuzz::startWithDirector(
        "web_socket_receive",
        {{"plain", plain + frame(0x81, "hello") + frame(0x82, std::string("\x00\x01\x02", 3)) + frame(0x89, "p")},
         {"fragments", plain + frame(0x01, "hel") + frame(0x8a, "") + frame(0x80, "lo") + frame(0x88, "\x03\xe8")},
         // What the protocol forbids, each ending the connection: text that is
         // not UTF-8 (also across fragments), a close code no endpoint sends,
         // a close reason that is not UTF-8, and reserved bits deflate does not use.
         {"not-utf8", plain + frame(0x01, "\xce") + frame(0x80, "A")},
         {"close-5000", plain + frame(0x81, "\xce\xbb") + frame(0x88, "\x13\x88")},
         {"close-reason", plain + frame(0x88, "\x03\xe8\xff\xfe")},
         {"continuation-rsv1", deflate + frame(0x01, "abc") + frame(0xc0, "def")},
         {"rsv2", deflate + frame(0xa1, "hi")},
         {"deflate", deflate + frame(0xc1, hello) + frame(0xc1, again) + frame(0x81, "END") + frame(0xc2, hello)},
         {"deflate-fragments",
          deflate + frame(0x41, hello.substr(0, 3)) + frame(0x80, hello.substr(3)) + frame(0x82, std::string(40, 'x'))},
         {"payloads", payloads(7 << 3) + deflateStream({greeting, greeting, "", letters, greeting}, 15, false)},
         {"payloads-in-frames", payloads(7 << 3 | 3 << 6) + deflateStream({letters, greeting, letters}, 15, false)},
         {"payloads-forgetting", payloads(4 | 2 << 3) + deflateStream({greeting}, 10, false) +
                                     deflateStream({letters}, 10, false) + deflateStream({greeting}, 10, false)},
         {"payloads-final-block", payloads(7 << 3) + deflateStream({greeting, letters}, 15, true)},
         {"long-past-the-limit", deflate + frame(0xc1, pastTheLimit) + behind},
         {"long-not-inflating", deflate + frame(0xc1, storedBlocks(65530) + "\x07") + behind},
         {"long-rsv2", deflate + frame(0xa1, edge + "ab") + behind},
         {"long-not-utf8", plain + frame(0x81, edge + "\xff") + behind},
         {"payloads-past-the-limit", payloads(4 | 7 << 3 | 1 << 6) +
                                         deflateStream({std::string(200000, 'z')}, 15, false) +
                                         deflateStream({greeting}, 15, false)},
         // Messages that hold nothing, past the limit only as counted at the
         // socket: empty stored blocks, and empty fragments that go on past
         // twice the limit.
         {"empty-blocks",
          deflate + frame(0xc2, repeated(std::string("\x00\x00\x00\xff\xff", 5), 32000)) + frame(0x81, "after")},
         {"empty-fragments", plain + frame(0x02, "") + repeated(frame(0x00, ""), 110000) + frame(0x80, "end")}});
    s_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s_listener < 0 || bind(s_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(s_listener, 4) != 0 || getsockname(s_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    s_port = ntohs(address.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int choice = data[0];
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string extension;
    if (choice & 2) {
        extension = "permessage-deflate; server_max_window_bits=" + std::to_string(8 + (choice >> 3 & 7));
        if (choice & 4)
            extension += "; server_no_context_takeover";
        rest = compressedMessages(rest, 1 + (choice >> 6 & 3));
    } else if (choice & 1) {
        extension = "permessage-deflate";
    }
    std::thread server(serve, extension, rest);
    Counter counter;
    {
        WebSocket socket;
        // Small, so that a short input reaches past it.
        socket.setMaxMessageSize(65536);
        socket.init(counter, "ws://127.0.0.1:" + std::to_string(s_port) + "/");
        ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
        // A stream that never ends the connection is a hang, for libFuzzer's timeout to name.
        while (!counter.closed) {
            scheduler->update(0.01f);
            std::this_thread::yield();
        }
    }
    server.join();
    return 0;
}
