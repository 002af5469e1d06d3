#pragma once
// The HTTP client's cookies, kept in memory and bound to one cookie file in
// the Netscape cookie-file format (seven tab-separated columns a line).
#include <string>
#include <vector>

namespace ge {
namespace network {

struct CookieEntry {
    std::string domain;
    bool tailMatch = false; // also sent to the domain's subdomains
    std::string path;
    bool secure = false; // sent over https only
    std::string name;
    std::string value;
    std::string expires; // seconds since 1970 in decimal, "0" for a session cookie
};

class CookieJar {
public:
    explicit CookieJar(std::string fileName) : _fileName(std::move(fileName)) {}

    // Loads the cookie lines of the bound file, if it exists; comment and
    // malformed lines are skipped.
    void readFile();
    // Writes every cookie to the bound file; false (and a log line) when the
    // file cannot be written, in which case it keeps what it held.
    bool writeFile() const;

    // The first cookie to send with a request to the URL, or null.
    const CookieEntry* findMatch(const std::string& url) const;
    // Every cookie to send to the URL as a Cookie header value ("a=1; b=2"),
    // empty when none applies.
    std::string cookieHeader(const std::string& url) const;
    // Stores a cookie from an answer: it replaces the cookie of the same
    // domain, path and name, or is appended.
    void updateOrAdd(const CookieEntry& entry);

    const std::vector<CookieEntry>& entries() const { return _entries; }
    const std::string& fileName() const { return _fileName; }

private:
    std::string _fileName;
    std::vector<CookieEntry> _entries;
};

} // namespace network
} // namespace ge
