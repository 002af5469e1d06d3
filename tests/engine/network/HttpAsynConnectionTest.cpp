/*
 * Drives HttpAsynConnection directly against the loopback server, one fresh connection per
 * request: start it, wait in finish(), then read status, headers, body and errors. The last test
 * bypasses get() because it needs a port where nothing listens.
 */
#include "engine/platform/host/net/HttpAsynConnection.h"

#include "tests/engine/network/LoopbackServer.h"

#include <gtest/gtest.h>

#include <string>

using ge::host::HttpAsynConnection;
using ge::host::UrlRequest;
using nettest::LoopbackServer;

namespace {

// The assertion returns from this function only, so after a failed finish() the calling test still
// runs its own checks.
void get(HttpAsynConnection& connection, const std::string& path)
{
    UrlRequest request;
    request.method = "GET";
    request.url = LoopbackServer::instance().url(path);
    connection.setSrcURL(request.url);
    connection.startRequest(request);
    ASSERT_TRUE(connection.finish());
}

std::string body(const HttpAsynConnection& connection)
{
    return std::string(connection.responseData().begin(), connection.responseData().end());
}

} // namespace

TEST(HttpAsynConnection, StatusTextAndResponseError)
{
    struct Case {
        const char* path;
        long code;
        const char* text;
        bool responseError;
    } cases[] = {
        {"/status/200", 200, "OK", false},
        {"/status/204", 204, "No Content", false},
        {"/status/404", 404, "Not Found", true},
        {"/status/500", 500, "Internal Server Error", true},
    };
    for (const Case& c : cases) {
        HttpAsynConnection connection;
        get(connection, c.path);
        // A bad status is still an answer: 404 sets the response error and leaves the connection
        // error unset.
        EXPECT_FALSE(connection.hasConnError()) << c.path;
        EXPECT_EQ(connection.responseCode(), c.code);
        EXPECT_EQ(connection.statusString(), c.text);
        EXPECT_EQ(connection.hasResponseError(), c.responseError) << c.path;
        if (c.responseError) {
            EXPECT_EQ(connection.responseError().domain, "GEBackendDomain");
            EXPECT_EQ(connection.responseError().code, c.code);
            EXPECT_EQ(connection.responseError().description, "Bad HTTP Response Code");
        }
    }
}

TEST(HttpAsynConnection, OnlyTheLastAnswerOfARedirectIsKept)
{
    HttpAsynConnection connection;
    get(connection, "/redirect");
    EXPECT_EQ(connection.responseCode(), 200);
    EXPECT_EQ(body(connection), "status 200");
    // The 302-style hop's header fields must be gone as well as its body, and Location would
    // betray them.
    for (const auto& field : connection.responseHeader())
        EXPECT_NE(field.first, "Location");
}

TEST(HttpAsynConnection, DataTimeCountsDeliveriesNotBytes)
{
    HttpAsynConnection connection;
    get(connection, "/chunks/4");
    EXPECT_EQ(connection.responseData().size(), 4000u);
    // Four chunks make 4000 bytes, and chunks that arrive together may be delivered as one, hence
    // a range; counting bytes would give 4000.
    EXPECT_GE(connection.getDataTime(), 2);
    EXPECT_LE(connection.getDataTime(), 4);
}

TEST(HttpAsynConnection, ConnectionFailureIsAConnError)
{
    HttpAsynConnection connection;
    UrlRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(nettest::closedPort()) + "/";
    connection.startRequest(request);
    // True here means the request ended, not that it succeeded; the failure shows in
    // hasConnError().
    EXPECT_TRUE(connection.finish());
    EXPECT_TRUE(connection.hasConnError());
    EXPECT_FALSE(connection.connError().description.empty());
}
