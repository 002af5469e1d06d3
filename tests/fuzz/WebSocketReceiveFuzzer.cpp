// Feeds arbitrary bytes to the script WebSocket's receive path: a local
// server takes the socket's handshake, agrees permessage-deflate when the
// input's first byte says so (bit 0), sends the rest of the input as the
// stream of frames, and hangs up. The socket must report its messages and
// its close, never loop or hold more than its bounds, whatever the frames say.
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

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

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

// The server's side of one connection: the handshake, then the frames.
void serve(bool deflate, std::string frames)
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
    if (deflate)
        answer += "Sec-WebSocket-Extensions: permessage-deflate\r\n";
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
    out += static_cast<char>(payload.size());
    return out + payload;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // "hello" deflated twice on one stream, the second time from the first's window.
    const std::string hello("\xca\x48\xcd\xc9\xc9\x07\x00", 7);
    const std::string again = std::string("\xca\x00\x11\x00\x00", 5);
    const std::string plain(1, '\0'), deflate(1, '\1');
    fuzz::startWithDirector(
        "web_socket_receive",
        {{"plain", plain + frame(0x81, "hello") + frame(0x82, std::string("\x00\x01\x02", 3)) + frame(0x89, "p")},
         {"fragments", plain + frame(0x01, "hel") + frame(0x8a, "") + frame(0x80, "lo") + frame(0x88, "\x03\xe8")},
         {"deflate", deflate + frame(0xc1, hello) + frame(0xc1, again) + frame(0x81, "END") + frame(0xc2, hello)},
         {"deflate-fragments", deflate + frame(0x41, hello.substr(0, 3)) + frame(0x80, hello.substr(3)) +
                                   frame(0x82, std::string(40, 'x'))}});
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
    const bool deflate = data[0] & 1;
    std::thread server(serve, deflate, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Counter counter;
    {
        WebSocket socket;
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
