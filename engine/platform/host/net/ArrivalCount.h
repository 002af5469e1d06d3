#pragma once
// The bytes a libcurl transfer's connections bring in, counted at the socket:
// headers, 1xx answers, redirect bodies, chunk framing, trailers and the body,
// whatever libcurl hands over or keeps to itself. Each byte a connection
// receives is charged once, to the transfer that was using it when it was
// counted, so a connection kept alive and taken up by the next transfer
// brings no debt of the last one's along.
//
// That holds because a connection carries one transfer at a time: every
// multi handle of the host's HTTP code is set up by keepTransfersApart, so
// HTTP/2 is spoken but never multiplexed. The library tells no stream's share
// of the bytes on the wire (frame headers, padding, compressed header blocks,
// frames of no stream), so a shared connection's bytes could not be charged
// to the transfers they came for.
//
// Every transfer of the host's HTTP code opens its sockets through here, so
// that a transfer can tell which socket it is on (libcurl does not say while
// the transfer runs) from its connection's whole address: both addresses and
// both ports, since one local port may serve connections to different
// addresses.
#include <cstdint>
#include <string>

namespace ge {
namespace host {

class ArrivalCount {
public:
    // Bytes allowed on the wire beside an answer whose body may hold at most
    // bodyBytes: an eighth more for chunk framing and coding, and a MiB for
    // headers, redirects and the TLS handshake.
    static constexpr std::int64_t kWireAllowance = 1 << 20;
    static std::int64_t boundFor(std::int64_t bodyBytes);

    // Sets a libcurl multi handle up so that its transfers never share a
    // connection at once: one to a host that is busy opens another.
    static void keepTransfersApart(void* multi);

    ArrivalCount() = default;
    ArrivalCount(const ArrivalCount&) = delete;
    ArrivalCount& operator=(const ArrivalCount&) = delete;

    // Counts for the easy handle from now on and stops its transfer as the
    // count passes bound (0 for no bound): libcurl's progress callback reads
    // the sockets and aborts it (CURLE_ABORTED_BY_CALLBACK), passed() then
    // says why, and its connection is dropped. Also sets the handle's socket
    // callbacks. The count outlives neither the handle nor its transfer.
    void attach(void* curl, std::int64_t bound);

    // Closes the transfer's connection with it rather than keeping it for
    // another: called as the transfer is stopped before its answer's end
    // (HTTP/2 would keep it), since what the server still sends would be
    // charged to the next transfer on it.
    void dropConnection();

    // Reads the socket now; false once the bound is passed.
    bool sample();
    std::int64_t count() const { return _count; }
    std::int64_t bound() const { return _bound; }
    bool passed() const { return _passed; }
    // Why the transfer was stopped, for its error.
    std::string reason() const;

private:
    void* _curl = nullptr;
    std::int64_t _bound = 0;
    std::int64_t _count = 0;
    bool _passed = false;
    int _fd = -1; // the socket last counted
};

} // namespace host
} // namespace ge
