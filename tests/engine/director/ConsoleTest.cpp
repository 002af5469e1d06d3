/*
 * Drives a Console over real loopback TCP connections and checks its replies, the files it writes
 * and the engine state it changes. The fixture starts a fresh console on a free port, and a test
 * sends lines through a Client and reads until a known ending. Commands such as "director pause"
 * or "scenegraph" work in two steps: the console thread sends a prompt at once, while the work
 * waits in the director's scheduler. The test thread plays the main thread, so such tests read the
 * first prompt, call pumpMainThread() and then look for the effect or the real reply. The plain
 * command table and text helpers are tested last without a connection.
 */
#include "engine/director/Console.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/Event.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/EventListener.h"
#include "engine/foundation/Touch.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HangBound.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace ge;
namespace fs = std::filesystem;

namespace {

// A loopback client of the console.
class Client {
public:
    // A receive buffer size other than 0 is set before connecting.
    explicit Client(int port, int receiveBuffer = 0)
    {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        // TCP settles its window scaling while connecting, so the buffer size has to be set before
        // connect() to hold from the start.
        if (receiveBuffer > 0)
            setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A refused connection does not throw; it is kept in a flag for the test to assert on.
        _connected = connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client()
    {
        if (_fd >= 0)
            close(_fd);
    }
    bool connected() const { return _connected; }
    int fd() const { return _fd; }
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process. The result is dropped, so a test notices a failed send by the
    // reply that does not come.
    void send(const std::string& text) { ::send(_fd, text.data(), text.size(), MSG_NOSIGNAL); }
    void shutdownWrite() { shutdown(_fd, SHUT_WR); }

    // Reads until the collected text ends with `suffix` (or the time passes).
    std::string readUntil(const std::string& suffix, std::chrono::seconds bound = ge::test::kHangBound)
    {
        std::string text;
        // A steady clock keeps the bound correct if the wall clock is changed during a run.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            // The ending is tested between reads, against the whole text so far. If the server
            // sent more in the same chunk, the suffix sits in the middle and reading goes on;
            // whatever was read past it is returned too and is gone for the next call.
            if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
                break;
            pollfd p{_fd, POLLIN, 0};
            // Waiting in slices of 50 ms lets the loop look at the deadline again even when the
            // server stays silent.
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = recv(_fd, buffer, sizeof buffer, 0);
            // End of stream or an error ends the read early, and the caller gets the partial text,
            // which makes a failed comparison show what did arrive.
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    // True when the server has closed the connection within 2 s (a reset
    // when it closed with input unread).
    bool closedByServer()
    {
        pollfd p{_fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            return false;
        char c;
        // An orderly close gives 0 and a reset gives -1. Unread output from the server would give
        // 1 and so count as still open, so callers read the pending replies first.
        return recv(_fd, &c, 1, 0) <= 0;
    }

private:
    // Owned by this object and closed in the destructor, so a Client must not be copied: two
    // copies would close the same descriptor.
    int _fd = -1;
    bool _connected = false;
};

// Gives each test its own console, port and writable folder. SetUp uses ASSERT, so a console that
// cannot listen stops the test before its body runs.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("console_test_" + std::to_string(getpid()));
        fs::create_directories(dir / "inner");
        FileUtils::getInstance()->setWritablePath(dir.string() + "/");
        console = new Console();
        // Port 0 lets the system pick a free port, which is why the real number is asked for
        // afterwards.
        ASSERT_TRUE(console->listenOnTCP(0));
        port = console->getListeningPort();
        ASSERT_GT(port, 0);
    }
    void TearDown() override
    {
        // The console goes first, while the director whose scheduler it hands work to still
        // exists.
        console->release();
        // Asking hasInstance() first avoids creating a director just to end it. The end is carried
        // out by the next mainLoop(), hence the extra turn.
        if (Director::hasInstance()) {
            Director::getInstance()->end();
            Director::getInstance()->mainLoop();
        }
        // Objects made with create() or autorelease() wait in this pool; clearing it here keeps
        // them from living on into the next test.
        PoolManager::getInstance()->getCurrentPool()->clear();
        fs::remove_all(dir);
        FileUtils::getInstance()->setWritablePath("");
    }
    // Runs the main thread's queued functions (the console's main-thread work).
    void pumpMainThread() { Director::getInstance()->getScheduler()->update(0.0f); }

    fs::path dir;
    // Holds the reference from new, which TearDown gives back with release().
    Console* console = nullptr;
    int port = 0;
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A missing or empty file leaves the stream empty, so the result is "" and a comparison with
    // expected content fails without a separate existence check.
    s << in.rdbuf();
    return s.str();
}

TEST_F(ConsoleTest, HelpListsCommandsInNameOrder)
{
    Client client(port);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.readUntil("> "), "> ");
    client.send("help\r\n");
    // "version" is last in name order, so its line followed by the prompt marks the end of the
    // whole listing.
    const std::string text = client.readUntil("version\t\t\tprint version string \n> ");
    EXPECT_EQ(text.rfind("\nAvailable commands:\n\tallocator\t\tDisplay allocator", 0), 0u) << text;
    const char* order[] = {"allocator",  "config",     "debugmsg",   "director", "exit",  "fileutils", "fps",    "help",
                           "projection", "resolution", "scenegraph", "texture",  "touch", "upload",    "version"};
    std::size_t at = 0;
    for (const char* name : order) {
        // Each search starts where the previous name was found, so a name listed too early is not
        // found and the order is checked along with presence. The tabs on both sides stop "touch"
        // from matching inside another word.
        const std::size_t found = text.find(std::string("\t") + name + "\t", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found;
    }
    // The padding depends on the length of the name: two tabs after "projection", three after
    // "fps".
    EXPECT_NE(text.find("\tprojection\t\tChange"), std::string::npos);
    EXPECT_NE(text.find("\tfps\t\t\tTurn"), std::string::npos);
}

TEST_F(ConsoleTest, CommandsAndSubCommands)
{
    Client client(port);
    client.readUntil("> ");
    // The cases share one connection and run in order, as the debugmsg lines depend on it:
    // "debugmsg on now" has a word too many and changes nothing, so the query after it still says
    // off. A bare "\r\n" counts as an unknown command, and the doubled space in "tap  10 20" makes
    // the arguments invalid.
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"version\n", "engine-3.13.1\n> "},
        {"nonsense\n", "Unknown command. Type 'help' for options\n> "},
        {"\r\n", "Unknown command. Type 'help' for options\n> "},
        {"director\n", "> "},
        {"debugmsg\n", "Debug message is: off\n> "},
        {"debugmsg on now\n", "> "},
        {"debugmsg\n", "Debug message is: off\n> "},
        {"debugmsg on\n", "> "},
        {"debugmsg\n", "Debug message is: on\n> "},
        {"debugmsg off\n", "> "},
        {"touch tap 10 abc\n", "touch: invalid arguments.\n> "},
        {"touch tap  10 20\n", "touch: invalid arguments.\n> "},
        // the byte after "upload" is consumed; the rest is a line of its own
        {"upload/x\n", "upload: invalid args! Type 'help' for options\n> Unknown command. Type 'help' for "
                       "options\n> "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        client.send(c.line);
        // The text must equal the reply in full, so stray output left over from the previous case
        // fails here too.
        EXPECT_EQ(client.readUntil(c.reply), c.reply);
    }
    // A 600-byte word is read as a 511-byte line, then the rest.
    client.send(std::string(600, 'a') + "\n");
    // 600 bytes split into 511 and 89, and neither part is a command, so the same reply comes
    // twice.
    const std::string unknown = "Unknown command. Type 'help' for options\n> ";
    EXPECT_EQ(client.readUntil(unknown + unknown), unknown + unknown);

    client.send("director help\n");
    const std::string help = client.readUntil("exit this app.\n\tpause\t\t\tpause all scheduled timers, the draw "
                                              "rate will be 4 FPS to reduce CPU consumption\n\tresume\t\t\tresume "
                                              "all scheduled timers\n\tstart\t\t\tRestart the animation again, Call "
                                              "this function only if [director stop] was called earlier\n\tstop\t\t\t"
                                              "Stops the animation. Nothing will be drawn.\n> ");
    EXPECT_EQ(help.rfind("director commands, type -h", 0), 0u) << help;
}

TEST_F(ConsoleTest, MainThreadCommandRunsThroughTheScheduler)
{
    Director* director = Director::getInstance();
    Client client(port);
    client.readUntil("> ");
    client.send("director pause\n");
    // The prompt says that the line was read, not that the command has run.
    EXPECT_EQ(client.readUntil("> "), "> ");
    EXPECT_FALSE(director->isPaused()) << "nothing happens off the main thread";
    pumpMainThread();
    EXPECT_TRUE(director->isPaused());
    director->resume();

    client.send("fps\n");
    // Takes the immediate prompt off the stream, so that the next read starts with the reply made
    // during the pump.
    client.readUntil("> ");
    pumpMainThread();
    EXPECT_EQ(client.readUntil("FPS is: off\n> "), "FPS is: off\n> ");

    client.send("texture\n");
    client.readUntil("> ");
    pumpMainThread();
    ASSERT_NE(director->getTextureCache(), nullptr);
    // The expected report is taken from the same cache the command prints, so the test does not
    // depend on which textures happen to be loaded.
    const std::string report = director->getTextureCache()->getCachedTextureInfo() + "> ";
    EXPECT_EQ(client.readUntil(report), report);
}

TEST_F(ConsoleTest, FileUtilsDumpListsTheFullPathCache)
{
    Director::getInstance(); // the console hands the dump to the director's scheduler
    std::ofstream(dir / "inner" / "cached.txt") << "x";
    FileUtils* files = FileUtils::getInstance();
    files->setSearchPaths({(dir / "inner").string() + "/"});
    // Looking the file up is what puts it into the full path cache that the dump must list.
    const std::string fullPath = files->fullPathForFilename("cached.txt");
    ASSERT_FALSE(fullPath.empty());

    Client client(port);
    client.readUntil("> ");
    client.send("fileutils\n");
    client.readUntil("> ");
    // The console thread hands the dump to the main thread, whose frames run
    // until it has been written.
    std::string dump;
    const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (dump.find("\nFull Path Cache:\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pumpMainThread();
        // The short bound matters: a turn that comes before the dump was queued yields nothing to
        // read, and the loop must soon pump again. The pieces add up in `dump`, so it may arrive
        // over several turns.
        dump += client.readUntil("> ", std::chrono::seconds(1));
    }
    const std::size_t cache = dump.find("\nFull Path Cache:\n");
    ASSERT_NE(cache, std::string::npos) << dump;
    // The search starts at the cache heading, so a mention of the file in an earlier section does
    // not count.
    EXPECT_NE(dump.find("cached.txt -> " + fullPath + "\n", cache), std::string::npos) << dump;
    files->setSearchPaths({});
}

TEST_F(ConsoleTest, UploadWritesDecodedBytesIntoTheWritableFolder)
{
    Client client(port);
    client.readUntil("> ");
    client.send("upload f.txt aGVsbG8=\n");
    // The prompt comes after the file was written, so the next line may read it without waiting.
    EXPECT_EQ(client.readUntil("> "), "> ");
    EXPECT_EQ(readFile(dir / "f.txt"), "hello");
}

// A file that cannot take the bytes (a full disk) is reported to the client,
// not answered with a bare prompt as if it had been written.
TEST_F(ConsoleTest, UploadReportsAFailedWrite)
{
    Client client(port);
    client.readUntil("> ");
    {
        // The decoded text has 5 bytes, more than the 2 allowed here. The limit lives just for
        // this block, so it is gone before TearDown.
        ge::test::FileSizeLimit limit(2);
        client.send("upload f.txt aGVsbG8=\n");
        EXPECT_EQ(client.readUntil("> "), "upload: cannot write f.txt!\n> ");
    }
}

TEST_F(ConsoleTest, UploadRefusesNamesThatLeaveTheWritableFolder)
{
    // Covers a subfolder, a backslash, a climb through an existing folder, the bare parent and a
    // drive prefix. "inner/../../evil" would land beside the test folder, which is why the parent
    // is checked below.
    for (const char* name : {"a/b", "..\\x", "inner/../../evil", "..", "c:x"}) {
        SCOPED_TRACE(name);
        Client client(port);
        client.readUntil("> ");
        client.send(std::string("upload ") + name + " aGVsbG8=\n");
        // The rest of the refused line is then read as a line of its own.
        EXPECT_EQ(client.readUntil("for options\n> ").rfind("upload: invalid file name!\n> ", 0), 0u);
    }
    EXPECT_FALSE(fs::exists(dir / "inner" / "b"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "evil"));
    // Counting the entries also catches a file created under an unexpected name; on this platform
    // "..\x" would be an ordinary file name inside the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only inner/";
}

TEST_F(ConsoleTest, ExitAndPeerCloseDropTheClient)
{
    {
        Client client(port);
        client.readUntil("> ");
        client.send("exit\n");
        EXPECT_TRUE(client.closedByServer());
    }
    // A peer that goes away without "exit" is closed by the server too; the
    // console keeps serving others.
    for (int i = 0; i < 20; ++i) {
        Client gone(port);
        // Waiting for the prompt makes sure the server has accepted the connection before the
        // client goes away.
        gone.readUntil("> ");
    }
    // Counts this process's open sockets through the Linux /proc links, whose targets begin with
    // "socket:". The error_code overload is needed because a descriptor may be closed between
    // listing and reading it; such an entry gives an empty path and is not counted.
    auto openSockets = [] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (fs::read_symlink(entry.path(), ec).string().rfind("socket:", 0) == 0)
                ++count;
        }
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
    // The console thread notices the closed peers in its own time, so the count is polled until
    // just the listener remains.
    while (openSockets() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(openSockets(), 1u) << "only the listening socket is left";
    Client client(port);
    EXPECT_EQ(client.readUntil("> "), "> ");
    client.send("version\n");
    EXPECT_EQ(client.readUntil("engine-3.13.1\n> "), "engine-3.13.1\n> ");
}

TEST_F(ConsoleTest, ForwardedLogLinesReachClients)
{
    Client client(port);
    client.readUntil("> ");
    client.send("debugmsg on\n");
    client.readUntil("> ");
    // Logged after the prompt was read, when forwarding is known to be on.
    ge::log("forwarded %d", 42);
    EXPECT_EQ(client.readUntil("forwarded 42\n"), "forwarded 42\n");
    client.send("debugmsg off\n");
    client.readUntil("> ");
}

TEST_F(ConsoleTest, SecondStartIsRefusedAndStopAllowsRestart)
{
    // SetUp has already started this console, so a second listen must fail and leave the first one
    // running.
    EXPECT_FALSE(console->listenOnTCP(0));
    console->stop();
    EXPECT_FALSE(console->isRunning());
    ASSERT_TRUE(console->listenOnTCP(0));
    // The port is asked for again because listening on port 0 may pick another number than before
    // the stop.
    Client client(console->getListeningPort());
    EXPECT_EQ(client.readUntil("> "), "> ");
}

// With forwarding on and no thread to flush them, queued log lines keep
// only the newest ones.
TEST_F(ConsoleTest, QueuedLogLinesAreBounded)
{
    {
        Client client(port);
        client.readUntil("> ");
        client.send("debugmsg on\n");
        client.readUntil("> ");
    }
    // Forwarding stays on after the stop, but no thread drains the queue, so the lines below pile
    // up in it.
    console->stop();
    const std::size_t total = Console::MAX_DEBUG_LINES + 500;
    for (std::size_t i = 0; i < total; ++i)
        console->log(("queued " + std::to_string(i) + "\n").c_str());
    // The client waits in the backlog of a socket handed to the console, so
    // it is accepted before the first flush.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof addr;
    // The socket was bound to port 0, so the number the system chose is read back here for the
    // client.
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    // This connects although nobody has called accept() yet: the kernel completes the handshake
    // once the socket listens.
    Client client(ntohs(addr.sin_port));
    ASSERT_TRUE(console->listenOnFileDescriptor(listener));
    const std::string last = "queued " + std::to_string(total - 1) + "\n";
    // The newest line is last in the queue, so its arrival means that all lines kept before it
    // have arrived too.
    const std::string text = client.readUntil(last);
    std::size_t lines = 0;
    for (std::size_t at = text.find("queued "); at != std::string::npos; at = text.find("queued ", at + 1))
        ++lines;
    EXPECT_EQ(lines, Console::MAX_DEBUG_LINES);
    EXPECT_EQ(text.find("queued 0\n"), std::string::npos) << "the oldest are dropped";
    client.send("debugmsg off\n");
    client.readUntil("> ");
}

// One client stopping mid-line (or mid-upload) holds up neither the other
// clients nor the console's own stop.
TEST_F(ConsoleTest, PartialLinesWaitPerClient)
{
    Client half(port);
    half.readUntil("> ");
    half.send("vers");
    Client uploader(port);
    uploader.readUntil("> ");
    // Stops in the middle of the encoded data; four more characters and the line end complete it
    // further down.
    uploader.send("upload g.txt aGVs");

    Client other(port);
    other.readUntil("> ");
    other.send("version\n");
    EXPECT_EQ(other.readUntil("engine-3.13.1\n> "), "engine-3.13.1\n> ");

    // The rest of each arrives later and completes what was buffered.
    half.send("ion\n");
    EXPECT_EQ(half.readUntil("engine-3.13.1\n> "), "engine-3.13.1\n> ");
    uploader.send("bG8=\nversion\n");
    // One send carries the end of the upload and a new command. The first "> " answers the upload,
    // and the version reply after it shows that the bytes past the line end were taken as the next
    // line.
    EXPECT_EQ(uploader.readUntil("> engine-3.13.1\n> "), "> engine-3.13.1\n> ");
    EXPECT_EQ(readFile(dir / "g.txt"), "hello");

    // Long lines still split at 511 bytes when they arrive in pieces.
    half.send(std::string(300, 'a'));
    // Both pieces make one line of 600 bytes, again answered as 511 and 89. The split counts the
    // bytes buffered for the client, not those of one send.
    half.send(std::string(300, 'a') + "\n");
    const std::string unknown = "Unknown command. Type 'help' for options\n> ";
    EXPECT_EQ(half.readUntil(unknown + unknown), unknown + unknown);

    // Left without a line end on purpose, so that stop() meets a client with an unfinished
    // command.
    half.send("help");
    const auto start = std::chrono::steady_clock::now();
    console->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, ge::test::kHangBound);
    EXPECT_TRUE(half.closedByServer());
}

TEST_F(ConsoleTest, SwipesOfNoEndAreRefused)
{
    Director::getInstance();
    Client client(port);
    client.readUntil("> ");
    const std::string refused = "touch: invalid arguments.\n> ";
    // The numbers all fit in a float, but their distances need not: from -3e38 to 3e38 is 6e38,
    // above the float maximum of about 3.4e38. 1e20 is finite yet would take an endless number of
    // moves, and 16385 is one past the longest swipe accepted.
    for (const char* line : {"touch swipe 0 0 3e38 -3e38\n", "touch swipe -3e38 0 3e38 0\n", "touch swipe 0 0 0 1e20\n",
                             "touch swipe 0 0 16385 0\n"}) {
        SCOPED_TRACE(line);
        client.send(line);
        EXPECT_EQ(client.readUntil(refused), refused);
    }
    // The limit itself is allowed, so the answer is a bare prompt.
    client.send("touch swipe 0 0 16384 0\n");
    EXPECT_EQ(client.readUntil("> "), "> ");
}

// The main thread hands its replies to the console thread: a client that
// does not read holds up neither the frame nor its own later reading.
TEST_F(ConsoleTest, MainThreadRepliesDoNotWaitForTheClient)
{
    Director::getInstance();
    FileUtils* files = FileUtils::getInstance();
    // A long reply: the search paths, as many as the list keeps, long ones.
    std::vector<std::string> paths;
    // 64 paths of a little over 125,000 bytes give a reply of more than 8,000,000 bytes, the size
    // checked at the end.
    for (int i = 0; i < 64; ++i)
        paths.push_back("/" + std::to_string(i) + std::string(125000, 'p'));
    files->setSearchPaths(paths);

    // With a receive buffer this small the kernel can hold only a little of the reply, so a
    // blocking write on the main thread would really get stuck.
    Client client(port, 4096);
    client.readUntil("> ");
    client.send("fileutils\n");
    EXPECT_EQ(client.readUntil("> "), "> ");

    // Should the reply block the main thread, the watchdog ends it by
    // shutting the client down, and says so.
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool shutByWatchdog = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a wake-up that comes before the wait begins, as well as spurious
        // ones. A false result means that the bound passed with the pump still running.
        if (!wake.wait_for(lock, ge::test::kHangBound, [&] { return done; })) {
            shutByWatchdog = true;
            // Shutting the socket down makes a stuck write to it fail, so the pump can return and
            // the test reports a failure instead of hanging.
            shutdown(client.fd(), SHUT_RDWR);
        }
    });
    pumpMainThread();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    wake.notify_all();
    // Joining first makes the plain bool `shutByWatchdog` fit to read, and ends the thread before
    // the locals it refers to go away.
    watchdog.join();
    EXPECT_FALSE(shutByWatchdog) << "the main thread waited for the client";

    const std::string text = client.readUntil("> ");
    EXPECT_GT(text.size(), 8000u * 1000u);
    // The paths were set without a trailing slash and are listed with one. The last path arriving
    // whole shows that the reply was not cut short.
    EXPECT_NE(text.find("/63" + std::string(125000, 'p') + "/\n"), std::string::npos);
    EXPECT_NE(text.find("\nResolution Order:\n"), std::string::npos);
    files->setSearchPaths({});
}

// A view with no window behind it: it always reports ready, and swapping does nothing. Touch
// positions come back as they were sent, which the expected texts below rely on.
class IdentityGLView : public GLView {
public:
    IdentityGLView() { setFrameSize(960, 640); }
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

TEST_F(ConsoleTest, SimulatedTouchesReachTheGLView)
{
    Director* director = Director::getInstance();
    auto* view = new IdentityGLView();
    director->setOpenGLView(view);
    // Gives up the reference from new once the director has the view; the pointer is not used
    // after this.
    view->release();
    director->getEventDispatcher()->setEnabled(true);
    std::vector<std::string> seen;
    auto* listener = EventListenerTouchAllAtOnce::create();
    // Builds one callback per kind of event. `kind` is copied into it, but `seen` is held by
    // reference, so no touch may be dispatched once the test body has ended.
    auto record = [&seen](const char* kind) {
        return [&seen, kind](const std::vector<Touch*>& touches, Event*) {
            char text[64];
            // Four fixed decimals make the positions comparable as text, so a value such as
            // 1.16666 needs no tolerance.
            std::snprintf(text, sizeof text, "%s %.4f %.4f", kind, touches[0]->getLocationInView().x,
                          touches[0]->getLocationInView().y);
            seen.push_back(text);
        };
    };
    listener->touchesBegan = record("began");
    listener->touchesMoved = record("moved");
    listener->touchesEnded = record("ended");
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    Client client(port);
    client.readUntil("> ");
    client.send("touch swipe 0 0 4 2\n");
    client.readUntil("> ");
    pumpMainThread();
    // x moves by 1 each step, while y rises by 2/4, 2/3 and 2/2, which gives 0.5, 1.1667 and
    // 2.1667. The end event then carries the exact end point, 4 and 2.
    EXPECT_EQ(seen, (std::vector<std::string>{"began 0.0000 0.0000", "moved 1.0000 0.5000", "moved 2.0000 1.1667",
                                              "moved 3.0000 2.1667", "ended 4.0000 2.0000"}));
    seen.clear();
    client.send("touch tap 10 20\n");
    client.readUntil("> ");
    pumpMainThread();
    // A tap has no moves, just its beginning and end at one point.
    EXPECT_EQ(seen, (std::vector<std::string>{"began 10.0000 20.0000", "ended 10.0000 20.0000"}));
    EXPECT_TRUE(GLView::getAllTouches().empty());
}

TEST_F(ConsoleTest, SceneGraphDumpCountsEveryNode)
{
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    Node* a = Node::create();
    Node* b = Node::create();
    a->addChild(Node::create());
    scene->addChild(a);
    scene->addChild(b);
    director->runWithScene(scene);
    // One turn makes the scene the running one, which the dump and the walk below both start from.
    director->mainLoop();

    Client client(port);
    client.readUntil("> ");
    client.send("scenegraph\n");
    client.readUntil("> ");
    pumpMainThread();
    // The scene may hold nodes of its own (its default camera): the expected
    // lines come from walking the graph the same way.
    std::vector<std::string> expected;
    // Depth sets the number of dashes: the scene gets none, `a` gets "-" and its child "--", each
    // followed by a space. A std::function is used because the lambda has to call itself.
    std::function<void(Node*, int)> walk = [&](Node* node, int depth) {
        expected.push_back(std::string(static_cast<std::size_t>(depth), '-') + " " + node->getDescription());
        for (Node* child : node->getChildren())
            walk(child, depth + 1);
    };
    walk(scene, 0);
    // The scene, `a`, its child and `b` make four; nodes the scene adds itself may raise the
    // count.
    ASSERT_GE(expected.size(), 4u);
    const std::string total = "Total Nodes: " + std::to_string(expected.size());
    const std::string text = client.readUntil(total + "\n> ");
    std::vector<std::string> lines = Console::splitWords(text, '\n');
    ASSERT_EQ(lines.size(), expected.size() + 3) << text; // leading empty line, total, prompt
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 2), expected);
    EXPECT_EQ(lines[lines.size() - 2], total);
    // Checks the depth of the grandchild on its own, since the comparison above relies on the walk
    // being right.
    EXPECT_NE(std::find(expected.begin(), expected.end(), "-- " + a->getChildren().at(0)->getDescription()),
              expected.end());
}

TEST(ConsoleTableTest, CommandTableAndTextHelpers)
{
    Console* console = new Console();
    // Asking below an unknown command gives null rather than an error.
    EXPECT_EQ(console->getSubCommand("missing", "on"), nullptr);
    ASSERT_NE(console->getSubCommand("debugmsg", "on"), nullptr);
    console->addCommand(Console::Command("mine", "my help"));
    console->addSubCommand("mine", Console::Command("sub", "sub help"));
    ASSERT_NE(console->getSubCommand("mine", "sub"), nullptr);
    console->delSubCommand("mine", "sub");
    EXPECT_EQ(console->getSubCommand("mine", "sub"), nullptr);
    console->delCommand("mine");
    EXPECT_EQ(console->getCommand("mine"), nullptr);
    console->release();

    // Empty words between two separators and before a leading one are kept, but a trailing
    // separator adds none: "a " gives just "a".
    EXPECT_EQ(Console::splitWords("fps  on", ' '), (std::vector<std::string>{"fps", "", "on"}));
    EXPECT_EQ(Console::splitWords(" a", ' '), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(Console::splitWords("a ", ' '), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(Console::splitWords("", ' ').empty());
    EXPECT_EQ(Console::trim(" \t x y\r\n"), "x y");
    // The whole text has to be a number. A leading space is refused, although strtof would skip
    // it.
    EXPECT_TRUE(Console::isFloatText("1.5e3"));
    EXPECT_FALSE(Console::isFloatText(" 1"));
    EXPECT_FALSE(Console::isFloatText("1x"));
    EXPECT_FALSE(Console::isFloatText(""));
}

} // namespace

namespace {

// A node whose description is long, counting how often the graph is dumped.
class CountedNode : public Node {
public:
    explicit CountedNode(int* dumps) : _dumps(dumps) {}
    std::string getDescription() const override
    {
        // The count goes through a pointer, so this const method can raise it. A plain int is
        // enough because the graph is dumped on the thread that pumps, which is also the one that
        // reads the count.
        ++*_dumps;
        return std::string(16000, 'n');
    }

private:
    // Not owned: the int belongs to the test and must outlive the last dump.
    int* _dumps;
};

// Occurrences of `word` in `text`.
std::size_t countOf(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    // The search goes on behind each match, so matches do not overlap. `word` must not be empty,
    // or the position would never advance.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

} // namespace

// Queued main-thread work runs a few milliseconds' worth per frame: many
// commands never stall the frame loop.
TEST_F(ConsoleTest, QueuedRepliesAreSpreadOverFrames)
{
    constexpr int kCommands = 200;
    int dumps = 0;
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    // 2000 extra nodes make a single dump slow enough that 200 of them cannot fit into one frame's
    // share of time.
    for (int i = 0; i < 2000; ++i)
        scene->addChild(Node::create());
    auto* counted = new CountedNode(&dumps);
    // Hands the reference from new to the pool; the scene holds its own through addChild().
    counted->autorelease();
    scene->addChild(counted);
    director->runWithScene(scene);
    director->mainLoop();
    // Starts the count afresh, so a description asked for while the scene was set up does not
    // matter.
    dumps = 0;

    Client client(port);
    client.readUntil("> ");
    std::string lines;
    for (int i = 0; i < kCommands; ++i)
        lines += "scenegraph\n";
    client.send(lines);
    std::string prompts;
    // One read may bring many prompts or cut one in half, so they are counted over the collected
    // text. The limit on rounds ends the loop if prompts are missing.
    for (int i = 0; i < kCommands && countOf(prompts, "> ") < kCommands; ++i)
        prompts += client.readUntil("> ");
    ASSERT_EQ(countOf(prompts, "> "), static_cast<std::size_t>(kCommands)) << "every line was read";

    // Counted as the main thread builds them: one frame builds some, and
    // each frame at least one, so as many frames as commands build them all.
    pumpMainThread();
    const int first = dumps;
    EXPECT_GE(first, 1);
    // If the first frame had run the whole queue, all 200 dumps would be counted here already.
    EXPECT_LT(first, kCommands);
    for (int frame = 1; frame < kCommands; ++frame)
        pumpMainThread();
    // The counted node is in the scene once, so each command adds exactly one, and 1 + 199 frames
    // are enough for 200 commands.
    EXPECT_EQ(dumps, kCommands);
    std::string replies;
    for (int i = 0; i < kCommands && countOf(replies, "Total Nodes") < kCommands; ++i)
        replies += client.readUntil("> ");
    EXPECT_EQ(countOf(replies, "Total Nodes"), static_cast<std::size_t>(kCommands));
}

// A client that reads nothing gets no more replies built once it holds more
// unread output than it may; it is dropped.
TEST_F(ConsoleTest, NoRepliesAreBuiltForAClientOverItsOutputCap)
{
    constexpr int kCommands = 400;
    // Ten descriptions of 16,000 characters make one dump, so 400 commands would produce about 64
    // MB if each were answered.
    constexpr int kCounted = 10; // each dump is about 160 KB
    int dumps = 0;
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    for (int i = 0; i < kCounted; ++i) {
        auto* node = new CountedNode(&dumps);
        node->autorelease();
        scene->addChild(node);
    }
    director->runWithScene(scene);
    director->mainLoop();
    dumps = 0;

    // A last command, run on the console thread once it has queued every
    // line before it for the main thread.
    std::mutex mutex;
    std::condition_variable wake;
    bool allQueued = false;
    // The callback runs on the console thread and refers to locals of this test, so the flag is
    // set under the mutex that the waiting side holds while checking it.
    console->addCommand(Console::Command("queued", "", [&](int, const std::string&) {
        std::lock_guard<std::mutex> lock(mutex);
        allQueued = true;
        wake.notify_all();
    }));
    // The small receive buffer keeps the kernel from taking in much of the output, so it piles up
    // on the console's side.
    Client client(port, 4096);
    std::string lines;
    for (int i = 0; i < kCommands; ++i)
        lines += "scenegraph\n";
    client.send(lines + "queued\n");
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Pumping before this point could run turns on an empty queue, and the fixed number of
        // turns below might then not reach the last commands.
        ASSERT_TRUE(wake.wait_for(lock, ge::test::kHangBound, [&] { return allQueued; }));
    }
    // Each turn runs at least one queued command: these turns run them all.
    for (int turn = 0; turn < kCommands; ++turn)
        pumpMainThread();
    // Each dump asks all ten counted nodes for a description, so dividing by ten gives the number
    // of replies built.
    const int replies = dumps / kCounted;
    EXPECT_GT(replies, 50) << "replies up to the cap are built";
    // Fewer than 300 of the 400 may be built. The wide range between 50 and 300 leaves room for
    // what the kernel and the console take in before the client is dropped.
    EXPECT_LT(replies, kCommands * 3 / 4);
}
