// Feeds arbitrary bytes to the cookie jar: the first line is a URL to look
// cookies up for, the rest a cookie file as a server's answers leave it. The
// jar reads it, answers for the URL, and writes and reads its file again.
#include "FuzzSupport.h"

#include "engine/network/CookieJar.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdlib.h>
#include <string>

namespace {

std::string s_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start("cookie_jar", {{"lines", "https://www.example.org/shop/cart?x=1\n"
                                         "# Netscape HTTP Cookie File\n"
                                         ".example.org\tTRUE\t/\tFALSE\t0\tsession\tabc\n"
                                         "www.example.org\tFALSE\t/shop\tTRUE\t4102444800\tcart\t3\r\n"
                                         "bad line\twith\tfew\tcolumns\n"
                                         "\n"
                                         "#HttpOnly_.example.org\tTRUE\t/\tFALSE\t1\told\tgone\n"},
                               {"ports", "http://user@[::1]:8080/a/b#frag\n"
                                         "[::1]\tFALSE\t/a\tFALSE\t0\tk\tv\n"
                                         "[::1]\tFALSE\t/a/\tFALSE\t0\tk\tw\n"}});
    char dir[] = "/tmp/ge-fuzz-cookies-XXXXXX";
    if (mkdtemp(dir))
        s_path = std::string(dir) + "/cookies.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (s_path.empty())
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string url = input.substr(0, newline);
    std::FILE* file = std::fopen(s_path.c_str(), "wb");
    if (!file)
        return 0;
    if (newline != std::string::npos)
        std::fwrite(input.data() + newline + 1, 1, input.size() - newline - 1, file);
    std::fclose(file);

    ge::network::CookieJar jar(s_path);
    jar.readFile();
    jar.findMatch(url);
    jar.cookieHeader(url);
    if (!jar.entries().empty())
        jar.updateOrAdd(jar.entries().front());
    if (jar.writeFile()) {
        ge::network::CookieJar again(s_path);
        again.readFile();
        again.cookieHeader(url);
    }
    return 0;
}
