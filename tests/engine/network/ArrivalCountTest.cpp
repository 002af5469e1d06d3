#include "engine/platform/host/net/ArrivalCount.h"

#include "tests/engine/network/LoopbackServer.h"
#include "tests/support/HangBound.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <string>

using ge::host::ArrivalCount;
using nettest::LoopbackServer;

namespace {

// One transfer on a multi handle, from a local port it may share with others.
struct PortTransfer {
    CURL* easy = curl_easy_init();
    ArrivalCount arrived;
    std::string body;
    bool done = false;
    CURLcode result = CURLE_OK;

    PortTransfer(const std::string& url, long localPort, std::int64_t bound)
    {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_LOCALPORT, localPort);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, reuseAddress);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        arrived.attach(easy, bound);
    }
    ~PortTransfer() { curl_easy_cleanup(easy); }

    long info(CURLINFO what) const
    {
        long value = 0;
        curl_easy_getinfo(easy, what, &value);
        return value;
    }
    std::string text(CURLINFO what) const
    {
        char* value = nullptr;
        curl_easy_getinfo(easy, what, &value);
        return value ? value : "";
    }

    // Lets a second socket bind the local port the first one holds.
    static int reuseAddress(void*, curl_socket_t fd, curlsocktype)
    {
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        return CURL_SOCKOPT_OK;
    }
    static size_t keep(char* bytes, size_t size, size_t count, void* user)
    {
        auto* transfer = static_cast<PortTransfer*>(user);
        if (transfer->body.size() < 4096)
            transfer->body.append(bytes, size * count);
        return size * count;
    }
};

// The transfers' multi handle, let go of before them.
struct Multi {
    CURLM* handle = curl_multi_init();
    PortTransfer* transfers[2] = {nullptr, nullptr};

    Multi() { ArrivalCount::keepTransfersApart(handle); }
    ~Multi()
    {
        for (PortTransfer* transfer : transfers)
            if (transfer)
                curl_multi_remove_handle(handle, transfer->easy);
        curl_multi_cleanup(handle);
    }
    void add(int slot, PortTransfer& transfer)
    {
        transfers[slot] = &transfer;
        curl_multi_add_handle(handle, transfer.easy);
    }

    // Runs the transfers until the condition holds (or the hang bound passed).
    template <typename Condition>
    bool runUntil(Condition condition);
};

template <typename Condition>
bool Multi::runUntil(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (!condition() && std::chrono::steady_clock::now() < until) {
        int running = 0;
        curl_multi_perform(handle, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(handle, &left)) {
            for (PortTransfer* transfer : transfers) {
                if (message->msg == CURLMSG_DONE && transfer && message->easy_handle == transfer->easy) {
                    transfer->done = true;
                    transfer->result = message->data.result;
                }
            }
        }
        curl_multi_poll(handle, nullptr, 0, 10, nullptr);
    }
    return condition();
}

} // namespace

// Linux may give one local port to connections towards different addresses
// on the same server port. A connection is known by both its addresses and
// both its ports: an endless answer from 127.0.0.2 is cut at its own bound,
// though a held answer from 127.0.0.1 comes over a connection with the same
// ports, and that one comes whole, charged only its own bytes.
TEST(ArrivalCount, ConnectionsThatShareALocalPortAreToldApartByTheirAddresses)
{
    const LoopbackServer& server = LoopbackServer::instance();
    server.get("/log");
    const int64_t bound = ArrivalCount::boundFor(1 << 20);
    const long localPort = nettest::closedPort();
    PortTransfer held(server.url("/gate/shared-port"), localPort, bound);
    PortTransfer endless(server.secondAddressUrl("/unseen/redirect-length"), localPort, bound);
    Multi multi;

    // The held answer's connection is made first: its socket is the one an
    // ambiguous match would find.
    multi.add(0, held);
    ASSERT_TRUE(multi.runUntil([&] { return held.info(CURLINFO_LOCAL_PORT) > 0 || held.done; }));
    ASSERT_FALSE(held.done) << curl_easy_strerror(held.result);
    multi.add(1, endless);
    ASSERT_TRUE(multi.runUntil([&] { return endless.done; }));

    // Both connections have the same local end and the same peer port.
    EXPECT_EQ(held.info(CURLINFO_LOCAL_PORT), localPort);
    EXPECT_EQ(endless.info(CURLINFO_LOCAL_PORT), localPort);
    EXPECT_EQ(held.text(CURLINFO_LOCAL_IP), endless.text(CURLINFO_LOCAL_IP));
    EXPECT_EQ(held.info(CURLINFO_PRIMARY_PORT), endless.info(CURLINFO_PRIMARY_PORT));
    EXPECT_EQ(endless.text(CURLINFO_PRIMARY_IP), "127.0.0.2");

    EXPECT_EQ(endless.result, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE(endless.arrived.passed());
    const std::string log = server.logUntil({"sent /unseen/redirect-length"});
    const int64_t sent = LoopbackServer::sentBytes(log, "/unseen/redirect-length");
    // libcurl reads at most this much between two of its progress calls.
    const int64_t betweenCounts = 2 << 20;
    EXPECT_GE(sent, 0);
    EXPECT_LE(sent, bound + betweenCounts + LoopbackServer::kernelBuffers());
    std::printf("endless answer beside a connection with the same ports: %lld bytes got out, bound %lld\n",
                static_cast<long long>(sent), static_cast<long long>(bound));

    server.get("/open/shared-port");
    ASSERT_TRUE(multi.runUntil([&] { return held.done; }));
    EXPECT_EQ(held.result, CURLE_OK) << curl_easy_strerror(held.result);
    EXPECT_EQ(held.body, "through shared-port");
    EXPECT_FALSE(held.arrived.passed());
    EXPECT_LT(held.arrived.count(), 4096);
}
