#pragma once

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace ge {
namespace network {
class HttpClient;
class HttpResponse;
} // namespace network
} // namespace ge

// The game's HTTP request queue: posts one request at a time, in the order
// added, each after the previous answer was handled. Game commands are
// encoded and scrambled, voice data (638) and raw JSON texts (-1) go as built.
// Every handler is called at most once and released afterwards.
class HttpUtil : public ge::Ref {
public:
    static constexpr int kJsonType = -1;
    static constexpr int kVoiceType = 638;
    static constexpr int kNoPacket = -100;

    struct Request {
        int successHandler;
        int failureHandler;
        int type;
        std::vector<unsigned char> bytes;
        std::string url;
        uint64_t serial; // tells its answer from a dropped request's
    };

    virtual void addRequest(int successHandler, int failureHandler, int type, const unsigned char* bytes,
                            const char* url, int length);
    virtual void onResponse(ge::network::HttpResponse* response) = 0;

    // Posts the first request unless one is in flight.
    void sendNext();
    // The serial comes back with the answer.
    void post(const std::string& url, const std::vector<unsigned char>& body, uint64_t serial);
    // Removes the handled first request and posts the next.
    void popFront();
    // Drops every queued request; their handlers are released uncalled.
    void clearQueue();

    bool isBusy() const { return _busy; }
    size_t queued() const { return _queue.size(); }

protected:
    // True when the answer belongs to the first queued request, the one posted.
    bool answersFront(ge::network::HttpResponse* response) const;
    static void releaseHandlers(const Request& request);
    // Ends the first request as failed: one line says why, the queue is
    // emptied, then its failure handler gets the code.
    void failAll(int code, const std::string& reason);

    bool _busy = false;
    std::deque<Request> _queue;

private:
    void onHttpResponse(ge::network::HttpClient* client, ge::network::HttpResponse* response);
    // The HTTP body of a request; false when it makes none.
    bool buildBody(const Request& request, std::vector<unsigned char>& body) const;

    uint64_t _nextSerial = 1;
};

class NormalRequest : public HttpUtil {
public:
    static NormalRequest* getInstance();
    void onResponse(ge::network::HttpResponse* response) override;

private:
    NormalRequest() = default;
    void onJsonResponse(ge::network::HttpResponse* response);
    void onGameDataResponse(ge::network::HttpResponse* response);
};
