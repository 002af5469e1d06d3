/*
 * Runs one HTTP exchange on a libcurl easy handle and keeps what came of it. beginTransfer clears
 * the last exchange's state and sets up the handle; startRequest then performs it on the calling
 * thread, or another caller runs the handle itself. Meanwhile libcurl calls onHeader and onData,
 * which pass the bytes to the connection; a status line starts the answer afresh, so after
 * redirects only the last one is kept. A refusal of bytes leaves a flag behind, and endTransfer
 * reads these flags before libcurl's result to choose the error. Every end passes through
 * releaseTransfer, which frees the handle and marks the exchange finished.
 */
#include "engine/platform/host/net/HttpAsynConnection.h"

#include "engine/foundation/StringUtils.h"
#include "engine/platform/host/net/ContentDecoder.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace ge {
namespace host {

namespace {

// curl_global_init is not thread-safe in every libcurl build, and exchanges may begin on several
// threads: call_once makes one caller run it while the others wait.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl takes a returned count other than the one it handed over as a failure and ends the
// transfer with CURLE_WRITE_ERROR, so 0 is the way to stop it. The true cause stays in the
// connection's flags.
size_t onHeader(char* buffer, size_t size, size_t count, void* user)
{
    auto* connection = static_cast<HttpAsynConnection*>(user);
    if (connection->didReceiveHeaderLine(buffer, size * count))
        return size * count;
    // Called while the transfer is still under way, before the 0 makes libcurl stop it.
    connection->dropConnection();
    return 0;
}

size_t onData(char* buffer, size_t size, size_t count, void* user)
{
    auto* connection = static_cast<HttpAsynConnection*>(user);
    if (connection->didReceiveData(buffer, size * count))
        return size * count;
    connection->dropConnection();
    return 0;
}

// A DER certificate as the PEM text the TLS library takes as an anchor list.
std::string pemFromDer(const std::vector<unsigned char>& der)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    // Each three bytes become four characters of six bits; a short last group is padded. The bytes
    // 30 82 01 0a give "MIIB" from the first three, then n is 1 for 0a: k of 0 and 1 give "Cg", k
    // of 2 and 3 give "==".
    for (size_t i = 0; i < der.size(); i += 3) {
        const size_t n = std::min<size_t>(3, der.size() - i);
        const unsigned block = der[i] << 16 | (n > 1 ? der[i + 1] << 8 : 0) | (n > 2 ? der[i + 2] : 0);
        for (size_t k = 0; k < 4; ++k)
            base64 += k <= n ? kAlphabet[(block >> (18 - 6 * k)) & 63] : '=';
    }
    // PEM text is broken into lines of 64 characters; substr stops at the end, so the last line
    // may be shorter.
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    for (size_t i = 0; i < base64.size(); i += 64)
        pem += base64.substr(i, 64) + "\n";
    return pem + "-----END CERTIFICATE-----\n";
}

// An empty file counts as unreadable, so that it cannot become a PEM block with nothing in it.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !bytes.empty();
}

// Header names compare without regard to case. The sizes must match first, or strncasecmp would
// accept a mere prefix.
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// One line of the cookie engine's list, in the cookie file's seven columns.
bool parseCookieLine(const char* line, ReceivedCookie& out)
{
    std::string text(line);
    // The cookie list puts this mark in front of the domain of an HttpOnly cookie; left there, it
    // would become part of the domain.
    static const char httpOnly[] = "#HttpOnly_";
    if (text.compare(0, sizeof(httpOnly) - 1, httpOnly) == 0)
        text.erase(0, sizeof(httpOnly) - 1);
    const std::vector<std::string> columns = StringUtils::splitFields(text, '\t');
    // A line of another shape is refused before anything is written to out.
    if (columns.size() != 7)
        return false;
    out.domain = columns[0];
    // tailMatch already says whether subdomains match, so the dot adds nothing: ".example.com"
    // with "TRUE" becomes "example.com" with tailMatch set.
    if (!out.domain.empty() && out.domain[0] == '.')
        out.domain.erase(0, 1);
    out.tailMatch = columns[1] == "TRUE";
    out.path = columns[2];
    out.secure = columns[3] == "TRUE";
    out.expires = std::strtoll(columns[4].c_str(), nullptr, 10);
    out.name = columns[5];
    out.value = columns[6];
    return true;
}

} // namespace

// An unknown code gives an empty text and not null, since didReceiveResponse assigns the result to
// a std::string.
const char* HttpAsynConnection::statusText(long code)
{
    static const struct {
        long code;
        const char* text;
    } texts[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
    };
    for (const auto& t : texts)
        if (t.code == code)
            return t.text;
    return "";
}

// Runs for each status line, interim answers and redirects included. A 302 sets the response error
// and the 200 after it clears it again; if no further answer comes, the 302's error stays.
void HttpAsynConnection::didReceiveResponse(long code)
{
    _responseHeader.clear();
    _responseCode = code;
    _statusString = statusText(code);
    _hasResponseError = code < 200 || code > 299;
    _responseError = _hasResponseError ? UrlError{"GEBackendDomain", code, "Bad HTTP Response Code"} : UrlError{};
    // Bytes of an earlier answer (a redirect) do not belong to this one.
    _responseData.clear();
    _bodyStarted = false;
    // The next body needs a decoder of its own, made from its own header fields at its first byte.
    _decoder.reset();
    _decodeFailed = false;
}

int64_t HttpAsynConnection::announcedLength() const
{
    // Stays below any bound of zero or more, so an answer that announces no length passes the
    // check in didReceiveData. Of several Content-Length fields the last one counts.
    int64_t length = -1;
    for (const auto& field : _responseHeader)
        if (sameName(field.first, "Content-Length"))
            length = std::strtoll(field.second.c_str(), nullptr, 10);
    return length;
}

bool HttpAsynConnection::didReceiveHeaderLine(const char* line, size_t length)
{
    // Each answer's lines count from its status line. Trailers come for as
    // long as the server sends them, past libcurl's own cap on a header: what
    // is kept is bounded here.
    const bool statusLine = length >= 5 && std::memcmp(line, "HTTP/", 5) == 0;
    // The fixed cost makes short lines count too: a two-byte line costs 66, so about 3,970 of them
    // reach the bound of 262,144.
    _headerBytes = (statusLine ? 0 : _headerBytes) + static_cast<int64_t>(length) + kHeaderFieldCost;
    if (_headerBytes > kMaxHeaderBytes) {
        _headersTooLarge = true;
        return false;
    }
    std::string text(line, length);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (statusLine) {
        size_t space = text.find(' ');
        // In "HTTP/1.1 404 Not Found" the number is read from after the first space and ends at
        // the next one, giving 404. A status line without a space gives code 0, which counts as a
        // response error.
        didReceiveResponse(space == std::string::npos ? 0 : std::strtol(text.c_str() + space + 1, nullptr, 10));
        return true;
    }
    size_t colon = text.find(':');
    // The blank line that ends the header has no colon: it is counted above but not kept as a
    // field.
    if (colon == std::string::npos)
        return true;
    // A field with nothing but blanks after its colon is kept with an empty value.
    size_t valueStart = text.find_first_not_of(" \t", colon + 1);
    _responseHeader.emplace_back(text.substr(0, colon),
                                 valueStart == std::string::npos ? std::string() : text.substr(valueStart));
    return true;
}

// Takes body bytes as they come off the wire, coded or plain. The checks on the header fields run
// at an answer's first body byte, when its header is complete.
bool HttpAsynConnection::didReceiveData(const char* data, size_t length)
{
    if (!_bodyStarted) {
        _bodyStarted = true;
        // An announced length above the bound fails before the body is
        // taken: the bound counts the bytes on the wire too.
        if (announcedLength() > _maxResponseBytes) {
            _tooLarge = true;
            return false;
        }
        std::string encoding;
        // Repeated fields make one list in the order they came: "deflate" and then "gzip" become
        // "deflate, gzip", which the decoder undoes from gzip inwards.
        for (const auto& field : _responseHeader)
            if (sameName(field.first, "Content-Encoding"))
                encoding += (encoding.empty() ? "" : ", ") + field.second;
        if (!encoding.empty()) {
            // An answer without body bytes never gets here and so has no decoder: endTransfer does
            // not take its missing stream for one cut short.
            _decoder.reset(new ContentDecoder);
            if (!_decoder->start(encoding, _maxResponseBytes)) {
                _decodeFailed = true;
                return false;
            }
        }
    }
    // Decoded here, so that a small compressed answer is cut as it inflates
    // and one whose stream stops early is known.
    const bool taken =
        _decoder
            ? _decoder->decode(data, length, [this](const char* bytes, size_t count) { return takeBody(bytes, count); })
            : takeBody(data, length);
    if (!taken) {
        // takeBody sets _tooLarge itself when it refuses bytes, and the decoder reports a coding's
        // input past the bound. Only what is left is a decoding failure, so _decodeFailed is never
        // set without a decoder, whose error() endTransfer then reads.
        _tooLarge = _tooLarge || (_decoder && _decoder->passedLimit());
        _decodeFailed = !_tooLarge;
        return false;
    }
    // Counts the pieces taken, not bytes or time.
    ++_getDataTime;
    return true;
}

bool HttpAsynConnection::takeBody(const char* data, size_t length)
{
    // Checked before the insert, so the kept body never passes the bound; a body of exactly that
    // size is accepted.
    if (static_cast<int64_t>(_responseData.size() + length) > _maxResponseBytes) {
        _tooLarge = true;
        return false;
    }
    _responseData.insert(_responseData.end(), data, data + length);
    return true;
}

HttpAsynConnection::HttpAsynConnection() = default;

HttpAsynConnection::~HttpAsynConnection()
{
    // An exchange destroyed while under way still has its handle and header list to free.
    if (_curl)
        failTransfer(CURLE_ABORTED_BY_CALLBACK, "the exchange was dropped");
}

void HttpAsynConnection::startRequest(const UrlRequest& request)
{
    CURL* curl = static_cast<CURL*>(beginTransfer(request));
    // beginTransfer has already recorded the error and finished the exchange.
    if (!curl)
        return;
    // The time-out is an idle time-out: a connection not made, or a transfer
    // that moves nothing, for that long fails.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The option takes whole seconds, so the time is rounded up: 1500 ms gives 2. At least 1 is
    // kept, as 0 would turn the stall check off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (request.timeoutMs + 999) / 1000));
    // A trickle keeps an idle time-out away; a deadline ends it all the same.
    if (request.deadlineMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.deadlineMs);
    // Alone on its handle, the exchange shares no connection with another.
    endTransfer(curl_easy_perform(curl));
}

// The returned handle still belongs to this object: the caller runs it, then ends it through
// endTransfer or failTransfer and does not clean it up itself.
void* HttpAsynConnection::beginTransfer(const UrlRequest& request)
{
    initCurlOnce();
    _finish = false;
    _responseData.clear();
    _responseHeader.clear();
    _getDataTime = 0;
    _responseCode = 0;
    _hasResponseError = false;
    _hasConnError = false;
    _cookies.clear();
    _maxResponseBytes = request.maxResponseBytes;
    _tooLarge = false;
    _headerBytes = 0;
    _headersTooLarge = false;
    _bodyStarted = false;
    _decoder.reset();
    _decodeFailed = false;
    _collectCookies = request.collectCookies;
    // Emptied so that endTransfer can tell whether libcurl wrote a message of its own.
    _errorText[0] = 0;

    CURL* curl = curl_easy_init();
    if (!curl) {
        failTransfer(CURLE_FAILED_INIT, "could not create a transfer");
        return nullptr;
    }
    // Stored before the steps that can fail, so that failTransfer finds the handle to free.
    _curl = curl;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, _errorText);
    // Keeps libcurl from using signals for its time-outs, which would not suit a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    _arrived.attach(curl, ArrivalCount::boundFor(_maxResponseBytes));
    // Asked for, and decoded by didReceiveData as the answer comes: the
    // bound counts decoded bytes, and a stream that never ends is seen.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // libcurl still sends the Accept-Encoding header, but hands the coded bytes to onData
    // untouched.
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (!_sslFile.empty()) {
        std::vector<unsigned char> der;
        if (!readFile(_sslFile, der)) {
            failTransfer(CURLE_SSL_CACERT_BADFILE, "cannot read the certificate file " + _sslFile);
            return nullptr;
        }
        // CURL_BLOB_NOCOPY leaves libcurl reading this very memory, so the text is a member and
        // must not change until the handle is cleaned up. The blob struct itself may be local.
        _anchor = pemFromDer(der);
        curl_blob blob{_anchor.data(), _anchor.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        // Without this, a certificate directory built into libcurl could supply anchors besides
        // the given one.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (!request.cookie.empty())
        curl_easy_setopt(curl, CURLOPT_COOKIE, request.cookie.c_str());
    // Turns on the cookie engine, whose list endTransfer reads.
    if (request.collectCookies)
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");

    if (request.method == "GET")
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (request.method == "POST" || !request.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // libcurl keeps the pointer and does not copy the body: this is why the request must
        // outlive the exchange.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.empty() ? "" : request.body.data());
    }
    // Changes only the method word: a PUT with a body is still sent by the POST options above.
    if (!request.method.empty() && request.method != "GET" && request.method != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());

    // Later values of a name replace earlier ones, as a header dictionary would.
    HeaderFields fields;
    for (const auto& field : request.headers) {
        // The first spelling and place are kept with the last value: "X-A" of 1 and then "x-a" of
        // 2 send one "X-A" of 2.
        auto it = fields.begin();
        while (it != fields.end() && !sameName(it->first, field.first))
            ++it;
        if (it == fields.end())
            fields.push_back(field);
        else
            it->second = field.second;
    }
    curl_slist* headerList = nullptr;
    for (const auto& field : fields) {
        // "Name;" is how an empty value is sent; "Name:" alone would remove the header.
        std::string line = field.second.empty() ? field.first + ";" : field.first + ":" + field.second;
        // curl_slist_append copies the text, so line may go out of scope.
        headerList = curl_slist_append(headerList, line.c_str());
    }
    // One plain exchange, also for large bodies.
    headerList = curl_slist_append(headerList, "Expect:");
    // The handle refers to the list and does not own it; releaseTransfer frees it.
    _headerList = headerList;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    return curl;
}

// Chooses the one error to report. The flags come before the libcurl result, because a transfer
// stopped by a callback arrives here as a plain write error that says nothing of the bound or
// coding behind it.
void HttpAsynConnection::endTransfer(int code)
{
    CURL* curl = static_cast<CURL*>(_curl);
    const auto result = static_cast<CURLcode>(code);
    if (_arrived.passed() || _headersTooLarge) {
        _hasConnError = true;
        _connError = {"curl", static_cast<long>(CURLE_FILESIZE_EXCEEDED),
                      _arrived.passed()
                          ? _arrived.reason()
                          : "the answer's header and trailer lines pass " + std::to_string(kMaxHeaderBytes) + " bytes"};
        _responseData.clear();
    } else if (_tooLarge) {
        _hasConnError = true;
        _connError = {"curl", static_cast<long>(CURLE_FILESIZE_EXCEEDED),
                      _decoder && _decoder->passedLimit()
                          ? _decoder->error()
                          : "the answer is larger than " + std::to_string(_maxResponseBytes) + " bytes"};
        _responseData.clear();
    } else if (_decodeFailed || (result == CURLE_OK && _decoder && !_decoder->finish())) {
        // A coded body cut inside its stream fails as a plain one cut short does.
        _hasConnError = true;
        // finish() is asked only after a transfer that went well; after a failed one the stream is
        // naturally cut, and libcurl's own reason tells more.
        _connError = {"curl", static_cast<long>(_decodeFailed ? CURLE_BAD_CONTENT_ENCODING : CURLE_PARTIAL_FILE),
                      _decoder->error()};
        _responseData.clear();
    } else if (result != CURLE_OK) {
        _hasConnError = true;
        std::string reason = _errorText[0] ? _errorText : curl_easy_strerror(result);
        // The client's words for a closed port do not say it was refused: the system's do.
        long osError = 0;
        if (curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError != 0) {
            const std::string system = std::strerror(static_cast<int>(osError));
            // The system's words are added once: they are left out when libcurl's message already
            // holds them.
            if (reason.find(system) == std::string::npos)
                reason += " (" + system + ")";
        }
        _connError = {"curl", static_cast<long>(result), reason};
    } else if (_collectCookies) {
        curl_slist* cookies = nullptr;
        // The list is a copy that the caller must free. It holds what the engine gathered over the
        // whole exchange, redirects included; lines that do not parse are passed over.
        if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
            for (curl_slist* c = cookies; c; c = c->next) {
                ReceivedCookie cookie;
                if (parseCookieLine(c->data, cookie))
                    _cookies.push_back(cookie);
            }
            curl_slist_free_all(cookies);
        }
    }
    // Comes last, since the queries above need the handle alive.
    releaseTransfer();
}

// Also serves before a handle exists, as when curl_easy_init fails: releaseTransfer passes over
// what is null.
void HttpAsynConnection::failTransfer(long code, const std::string& reason)
{
    _hasConnError = true;
    _connError = {"curl", code, reason};
    _responseData.clear();
    releaseTransfer();
}

void HttpAsynConnection::releaseTransfer()
{
    curl_slist_free_all(static_cast<curl_slist*>(_headerList));
    _headerList = nullptr;
    if (_curl)
        curl_easy_cleanup(static_cast<CURL*>(_curl));
    // The pointers are nulled so that a second call, or the destructor, frees nothing twice.
    _curl = nullptr;
    // Only now, after the cleanup, does no handle refer to this text.
    _anchor.clear();
    _finish = true;
}

} // namespace host
} // namespace ge
