// Feeds arbitrary bytes to the debug console as one client's session: the
// line and upload formats, and every command with whatever arguments follow,
// the main-thread ones run too. Nothing may crash, leak or hang.
#include "FuzzSupport.h"

#include "engine/director/Console.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/FileUtils.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

ge::Console* g_console = nullptr;
fs::path g_folder;
// The console serves a local socket of the abstract namespace: hundreds of
// thousands of sessions would run a TCP port range dry.
sockaddr_un g_address{};
socklen_t g_addressLength = 0;

int localSocket()
{
    return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int connectClient()
{
    const int fd = localSocket();
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&g_address), g_addressLength) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Sends the session while reading the replies, so neither side waits on a
// full socket, then reads until the console hangs up (or 5 s pass).
void runSession(int fd, const std::uint8_t* data, std::size_t size)
{
    std::size_t sent = 0;
    bool writeShut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (sent == size && !writeShut) {
            shutdown(fd, SHUT_WR);
            writeShut = true;
        }
        pollfd p{fd, static_cast<short>(POLLIN | (writeShut ? 0 : POLLOUT)), 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        if (p.revents & POLLIN) {
            char buffer[4096];
            if (recv(fd, buffer, sizeof buffer, 0) <= 0)
                return;
        }
        if (!writeShut && (p.revents & POLLOUT)) {
            const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector("console",
                            {{"help", "help\nversion\nconfig\nallocator\n"},
                             {"director", "director pause\ndirector resume\ndirector stop\ndirector start\n"},
                             {"upload", "upload a.txt aGVsbG8gd29ybGQ=\nupload ../b x\n"},
                             {"touch", "touch tap 10 20\ntouch swipe 0 0 100 100\n"},
                             {"view", "resolution 480 320 1\nresolution\nprojection 3d\nprojection\n"},
                             {"caches", "texture\ntexture flush\nfileutils\nfileutils flush\nscenegraph\n"},
                             {"switches", "fps on\nfps off\ndebugmsg on\ndebugmsg off\nexit\nhelp\n"}});
    char folder[] = "/tmp/fuzz_console_XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    g_folder = folder;
    ge::FileUtils::getInstance()->setWritablePath(g_folder.string() + "/");
    g_address.sun_family = AF_UNIX;
    const std::string name = "fuzz_console_" + std::to_string(getpid());
    std::memcpy(g_address.sun_path + 1, name.data(), name.size()); // a leading zero: abstract
    g_addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int listener = localSocket();
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&g_address), g_addressLength) != 0 ||
        listen(listener, 16) != 0)
        std::abort();
    g_console = new ge::Console();
    if (!g_console->listenOnFileDescriptor(listener))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = connectClient();
    if (fd < 0)
        std::abort();
    runSession(fd, data, size);
    close(fd);
    // What the session left for the main thread: director, view and cache commands.
    ge::Director::getInstance()->getScheduler()->update(0);
    fuzz::releaseAutoreleased();
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(g_folder, ignored))
        fs::remove_all(entry.path(), ignored);
    return 0;
}
