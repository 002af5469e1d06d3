/*
 * Serves a text console over TCP: a background thread accepts clients, cuts their input into
 * lines, runs the matching command and writes the replies. Input flows from receiveFrom through
 * consumeInput to runLine or feedUpload; output gathers per client in a shared registry and leaves
 * in sendPending. Built-in commands that touch engine state go through performInMainThread, which
 * runs them in short slices on the main thread and puts their text in the same registry. The
 * client list belongs to the console thread; the registry, command table and debug lines each have
 * a mutex. After listening, stop must join the thread before the console can listen again.
 */
#include "engine/director/Console.h"

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/foundation/Utils.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/ZipUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

namespace ge {

// sendToClient refuses a text equal to this one, so sendPrompt hands it straight to queueOutput.
const char* const Console::PROMPT = "> ";
// The loopback address: a listener bound to it is reachable only from the same machine.
const char* const Console::DEFAULT_BIND_ADDRESS = "127.0.0.1";

namespace {

// Text queued by the main thread, debug lines and a stop request do not wake poll, so this bounds
// how long they wait on an idle console.
constexpr int kPollTimeoutMs = 16;
// A longer line is cut into pieces of this size, each run as a line of its own. An upload's file
// name ends at this length too.
constexpr std::size_t kMaxLineBytes = 511;
// Formatted text is cut at one byte less than this, since the terminating zero needs a place. Long
// reports are therefore built as strings and not printed through one format call.
constexpr std::size_t kPrintBufferSize = 16386;

// Every live console is fed by ge::log.
std::vector<Console*> s_logConsoles;
// Guards the list and also keeps its consoles alive: a destructor must take this lock to leave the
// list, so no console can go away while a line is being handed to it.
std::mutex s_logConsolesMutex;

// Runs on whichever thread logs. It stays cheap because Console::log only stores the line; the
// console thread sends it later in flushDebugLines.
void forwardLogLine(const char* line, std::size_t, void*)
{
    std::lock_guard<std::mutex> lock(s_logConsolesMutex);
    for (Console* console : s_logConsoles)
        console->log(line);
}

// Takes the same route as printToClient but without the size limit of a format buffer.
void sendText(int fd, const std::string& text)
{
    Console::sendToClient(fd, text.data(), text.size());
}

// The separate declaration carries the attribute that lets the compiler check arguments against
// the format; it is not accepted in this position on a definition.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatText(const char* format, ...)
{
    char buffer[kPrintBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Walks the tree parent first, with one dash per level: the root prints as " name", its child as
// "- name", a grandchild as "-- name". The count runs through the whole recursion, so the caller
// must start it at zero. Main thread only, as it reads live nodes.
void dumpNode(const Node* node, int depth, std::string& out, int& count)
{
    out += std::string(static_cast<std::size_t>(depth), '-');
    out += formatText(" %s\n", node->getDescription().c_str());
    ++count;
    for (const Node* child : node->getChildren())
        dumpNode(child, depth + 1, out, count);
}

} // namespace

// ------------------------------------------------------------------ Command

Console::Command::Command(std::string name, std::string help) : _name(std::move(name)), _help(std::move(help)) {}

// The callback runs on the console thread, so one that touches engine state has to pass its work
// on, as the built-in commands do through performInMainThread.
Console::Command::Command(std::string name, std::string help, Callback callback)
    : _name(std::move(name)), _help(std::move(help)), _callback(std::move(callback))
{}

// Stores a copy under the subcommand's name and replaces an earlier one of that name. Later
// changes to the caller's object do not reach the table.
void Console::Command::addSubCommand(const Command& subCommand)
{
    _subCommands[subCommand._name] = subCommand;
}

// The pointer leads into this command's own table, so it ends when the subcommand is deleted or
// the command is destroyed.
const Console::Command* Console::Command::getSubCommand(const std::string& name) const
{
    auto it = _subCommands.find(name);
    return it == _subCommands.end() ? nullptr : &it->second;
}

void Console::Command::delSubCommand(const std::string& name)
{
    _subCommands.erase(name);
}

// Chooses by the first word: help first, then a subcommand, then the command's own callback. For
// "touch tap 10 20" the args are "tap 10 20" and the key is "tap". With no args the key is empty,
// which matches a subcommand registered under the empty name, as "resolution" has; other built-in
// commands fall through to their callback.
void Console::Command::commandGeneric(int fd, const std::string& args) const
{
    const std::size_t space = args.find(' ');
    const std::string key = (space == std::string::npos || space == 0) ? args : args.substr(0, space);
    if (key == "help" || key == "-h") {
        commandHelp(fd, args);
        return;
    }
    if (const Command* sub = getSubCommand(key)) {
        // The subcommand gets the args with its own name still in front, so handlers count that
        // word too. A match ends the search even without a callback; the parent's callback does
        // not run as well.
        if (sub->_callback)
            sub->_callback(fd, args);
        return;
    }
    // A command without a callback, such as "director" with an unknown word, answers with nothing
    // but the prompt that runLine sends.
    if (_callback)
        _callback(fd, args);
}

// Prints the command's own help, then its subcommands. Entries with empty help are skipped by
// printCommandList, which hides the empty-named subcommand of "resolution".
void Console::Command::commandHelp(int fd, const std::string&) const
{
    if (!_help.empty())
        printToClient(fd, "%s\n", _help.c_str());
    if (!_subCommands.empty())
        printCommandList(fd, _subCommands, "");
}

// ------------------------------------------------------------------ Console

Console::Console()
{
    // Fills the command table without taking its mutex. That holds only because no other thread
    // can know this console yet.
    registerBuiltinCommands();
    // The log's lock is taken before the console list's when a line is
    // forwarded, so the sink is installed without holding the list's lock.
    setLogSink(forwardLogLine, nullptr);
    std::lock_guard<std::mutex> lock(s_logConsolesMutex);
    s_logConsoles.push_back(this);
}

// Leaves the log list first, so no further line arrives, then joins the thread. The list's lock
// must be released before stop: the console thread may itself call ge::log, which needs that lock,
// and joining while holding it would deadlock.
Console::~Console()
{
    {
        std::lock_guard<std::mutex> lock(s_logConsolesMutex);
        s_logConsoles.erase(std::remove(s_logConsoles.begin(), s_logConsoles.end(), this), s_logConsoles.end());
    }
    stop();
}

// Takes effect at the next listenOnTCP. With an empty address the socket is bound to all
// interfaces.
void Console::setBindAddress(const std::string& address)
{
    _bindAddress = address;
}

// Tries each address family the system offers for the port and keeps the first socket that binds.
// Port 0 lets the system choose one; the real number is read back afterwards into _listeningPort.
bool Console::listenOnTCP(int port)
{
    // Checked here as well as in listenOnFileDescriptor, so that a second call fails before it
    // opens a socket.
    if (_thread.joinable()) {
        ge::log("Console already started. 'stop' it before calling 'listen' again");
        return false;
    }
    const std::string service = std::to_string(port);
    addrinfo hints{};
    // With no host name, this flag yields the wildcard addresses, and AF_UNSPEC asks for both IPv4
    // and IPv6 entries.
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(nullptr, service.c_str(), &hints, &result);
    if (rc != 0) {
        std::fprintf(stderr, "net_listen error for %s: %s", service.c_str(), gai_strerror(rc));
        return false;
    }

    int fd = -1;
    for (addrinfo* entry = result; entry; entry = entry->ai_next) {
        // Close-on-exec keeps the socket out of programs this process may start; an inherited copy
        // would hold the port after the console has stopped.
        fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd < 0)
            continue;
        const int on = 1;
        // Lets a restarted console bind the port while old connections on it are still in their
        // closing wait.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        bool addressOk = true;
        if (!_bindAddress.empty()) {
            if (entry->ai_family == AF_INET6)
                addressOk = inet_pton(AF_INET6, _bindAddress.c_str(),
                                      &reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr) == 1;
            else if (entry->ai_family == AF_INET)
                addressOk = inet_pton(AF_INET, _bindAddress.c_str(),
                                      &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr) == 1;
        }
        if (addressOk && bind(fd, entry->ai_addr, entry->ai_addrlen) == 0)
            break;
        close(fd);
        // Back to -1, so that the check after the loop sees a failure when the last entry was
        // rejected.
        fd = -1;
    }
    // Freed before the outcome is tested, so that success and failure both release the list.
    freeaddrinfo(result);
    if (fd < 0) {
        std::perror("net_listen:");
        return false;
    }
    listen(fd, 50);

    // This type is large enough for an address of either family; ss_family then tells which cast
    // below is valid.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    char text[INET6_ADDRSTRLEN] = "";
    const void* address = nullptr;
    if (bound.ss_family == AF_INET) {
        // Ports are stored in network byte order, hence the conversion.
        _listeningPort = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        address = &reinterpret_cast<sockaddr_in*>(&bound)->sin_addr;
    } else if (bound.ss_family == AF_INET6) {
        _listeningPort = ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
        address = &reinterpret_cast<sockaddr_in6*>(&bound)->sin6_addr;
    }
    if (address) {
        if (inet_ntop(bound.ss_family, address, text, sizeof text))
            ge::log("Console: listening on  %s : %d", text, _listeningPort);
        else
            std::perror("inet_ntop");
    }
    // Until this call succeeds the descriptor belongs to this method, which has to close it.
    // Afterwards it belongs to the console thread, which closes it when serveLoop ends.
    if (!listenOnFileDescriptor(fd)) {
        close(fd);
        return false;
    }
    return true;
}

// Starts the console thread on a socket that is already listening. On success the console owns the
// descriptor; on failure it stays with the caller.
bool Console::listenOnFileDescriptor(int fd)
{
    // The thread only ends through stop(), which joins it: a joinable thread
    // is a serving one, and it is never replaced.
    if (_thread.joinable()) {
        ge::log("Console already started. 'stop' it before calling 'listen' again");
        return false;
    }
    // Read once on the caller's thread, so that the console thread has its own copy of the path.
    // If it stays empty, finishUploadName refuses every upload.
    if (_writablePath.empty() && FileUtils::getInstance())
        _writablePath = FileUtils::getInstance()->getWritablePath();
    // All of this must be set before the thread starts, because serveLoop reads it at once.
    // Clearing the stop flag is what allows listening again after a stop.
    _listenSocket = fd;
    _stopRequested = false;
    _running = true;
    _thread = std::thread(&Console::serveLoop, this);
    return true;
}

// Blocks until the current pass of serveLoop is over, poll wait included. It must not be called
// from a command callback, which runs on the console thread, because a thread cannot join itself.
// Without a running thread it does nothing.
void Console::stop()
{
    if (!_thread.joinable())
        return;
    _stopRequested = true;
    _thread.join();
}

// ------------------------------------------------------------------ command table

bool Console::sendToConnectedClient(int fd, const char* data, std::size_t length)
{
    // Works from any thread: the text only joins the client's queue and goes out at the next
    // sendPending. The client is found by descriptor alone, without the serial check that
    // performInMainThread makes.
    std::lock_guard<std::mutex> lock(_clientRegistry->mutex);
    auto it = _clientRegistry->clients.find(fd);
    if (it == _clientRegistry->clients.end())
        return false;
    it->second.text.append(data, length);
    return true;
}

// Stores a copy and replaces a command of the same name. Lines already being run keep the copy
// that lookupCommand gave them.
void Console::addCommand(const Command& cmd)
{
    std::lock_guard<std::mutex> lock(_commandsMutex);
    _commands[cmd.getName()] = cmd;
}

// An unknown parent is ignored without a report, so the parent has to be added first.
void Console::addSubCommand(const std::string& cmdName, const Command& subCmd)
{
    std::lock_guard<std::mutex> lock(_commandsMutex);
    auto it = _commands.find(cmdName);
    if (it != _commands.end())
        it->second.addSubCommand(subCmd);
}

// The pointer is used after the lock is gone. Map entries do not move, so it holds until the
// command is deleted, but addCommand with the same name overwrites the object in place. The
// console thread avoids both by working on a copy from lookupCommand.
const Console::Command* Console::getCommand(const std::string& cmdName) const
{
    std::lock_guard<std::mutex> lock(_commandsMutex);
    auto it = _commands.find(cmdName);
    return it == _commands.end() ? nullptr : &it->second;
}

// The result points into the parent's table, so it also ends when the parent is replaced or
// deleted.
const Console::Command* Console::getSubCommand(const std::string& cmdName, const std::string& subCmdName) const
{
    std::lock_guard<std::mutex> lock(_commandsMutex);
    auto it = _commands.find(cmdName);
    return it == _commands.end() ? nullptr : it->second.getSubCommand(subCmdName);
}

void Console::delCommand(const std::string& cmdName)
{
    std::lock_guard<std::mutex> lock(_commandsMutex);
    _commands.erase(cmdName);
}

void Console::delSubCommand(const std::string& cmdName, const std::string& subCmdName)
{
    std::lock_guard<std::mutex> lock(_commandsMutex);
    auto it = _commands.find(cmdName);
    if (it != _commands.end())
        it->second.delSubCommand(subCmdName);
}

// Copies the command out under the lock, so that it runs without it. A callback may then add,
// delete or list commands; with the lock held, commandHelp would block on it forever. When nothing
// is found, out stays as it was.
bool Console::lookupCommand(const std::string& name, Command* out) const
{
    std::lock_guard<std::mutex> lock(_commandsMutex);
    auto it = _commands.find(name);
    if (it == _commands.end())
        return false;
    *out = it->second;
    return true;
}

// ------------------------------------------------------------------ output

void Console::log(const char* text)
{
    // With forwarding off, lines are dropped at once and not kept for later.
    if (!_forwardDebug || !text)
        return;
    std::lock_guard<std::mutex> lock(_debugMutex);
    // Makes room for one line by dropping the oldest. With a limit of 10 and 10 lines held, 10 -
    // 10 + 1 = 1 goes and the new line brings the count back to 10. The limit matters because
    // lines also arrive when no console thread is there to flush them.
    if (_debugLines.size() >= MAX_DEBUG_LINES)
        _debugLines.erase(_debugLines.begin(), _debugLines.begin() + (_debugLines.size() - MAX_DEBUG_LINES + 1));
    _debugLines.emplace_back(text);
}

// The result is the number of bytes queued on the console thread, the number written on other
// threads, or -1 for a client the console thread no longer knows. A bare prompt is refused with 0.
ssize_t Console::sendToClient(int fd, const char* buffer, std::size_t length)
{
    if (length == std::strlen(PROMPT) && std::memcmp(buffer, PROMPT, length) == 0) {
        std::fputs("bad parameter error: a buffer is the prompt string.\n", stderr);
        return 0;
    }
    return queueOutput(fd, buffer, length);
}

void Console::printToClient(int fd, const char* format, ...)
{
    char buffer[kPrintBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The length is measured on the buffer and not taken from vsnprintf, which returns the uncut
    // length and would send bytes past the end of a long text.
    sendToClient(fd, buffer, std::strlen(buffer));
}

void Console::sendPrompt(int fd)
{
    queueOutput(fd, PROMPT, std::strlen(PROMPT));
}

// Lists the commands in name order and leaves out those without help.
void Console::printCommandList(int fd, const std::map<std::string, Command>& commands, const std::string& heading)
{
    sendText(fd, heading);
    for (const auto& entry : commands) {
        const Command& cmd = entry.second;
        if (cmd.getHelp().empty())
            continue;
        printToClient(fd, "\t%s", cmd.getName().c_str());
        // Lines up the help texts at column 32 for eight-column tabs. "fps" gives 3 - 0 = 3 tabs
        // and "allocator", with nine letters, 3 - 1 = 2. Names of 24 letters or more get none.
        const int tabs = 3 - static_cast<int>(cmd.getName().size() / 8);
        if (tabs > 0)
            sendText(fd, std::string(static_cast<std::size_t>(tabs), '\t'));
        printToClient(fd, "%s\n", cmd.getHelp().c_str());
    }
}

// ------------------------------------------------------------------ text helpers

std::vector<std::string> Console::splitWords(const std::string& text, char separator)
{
    std::vector<std::string> words;
    std::stringstream stream(text);
    std::string word;
    // Neighbouring separators give empty words, so "a  b" becomes "a", "" and "b". An empty text
    // gives no words at all, and a separator at the very end adds none.
    while (std::getline(stream, word, separator))
        words.push_back(word);
    return words;
}

// Removes the line feed that consumeInput leaves on longer lines, along with other white space at
// both ends. A text of nothing but white space becomes empty.
std::string Console::trim(const std::string& text)
{
    static const char* const kSpace = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return "";
    const std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// Accepts a text only if the number takes up all of it: "1.5" reads to the end, while "1.5x" stops
// before the x and fails the eof test. Leading white space is rejected by hand because the stream
// would skip it.
bool Console::isFloatText(const std::string& text)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    std::istringstream stream(text);
    float value = 0;
    stream >> value;
    return !stream.fail() && stream.eof();
}

// ------------------------------------------------------------------ console thread

thread_local Console::ClientRegistry* Console::s_servingRegistry = nullptr;

// On the console thread the text joins the client's queue and is written when
// the socket takes it; elsewhere it is written only as far as the socket takes
// it at once. Neither way waits for the peer.
ssize_t Console::queueOutput(int fd, const char* buffer, std::size_t length)
{
    // The pointer is thread-local and set only inside serveLoop, so it doubles as the test for
    // being on a console thread.
    if (ClientRegistry* registry = s_servingRegistry) {
        std::lock_guard<std::mutex> lock(registry->mutex);
        auto it = registry->clients.find(fd);
        if (it == registry->clients.end())
            return -1;
        it->second.text.append(buffer, length);
        return static_cast<ssize_t>(length);
    }
    ssize_t total = 0;
    for (std::size_t offset = 0; offset < length; offset += SEND_BUFFER_SIZE) {
        const std::size_t chunk = std::min(SEND_BUFFER_SIZE, length - offset);
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the whole process.
        const ssize_t sent = send(fd, buffer + offset, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent <= 0)
            break;
        total += sent;
    }
    return total;
}

// The console thread. Each pass polls, accepts, reads and runs input, queues debug lines, sends,
// and only then closes sockets. Sending comes after everything that queues text, so replies leave
// in the same pass, and dropping comes last because sendPending may mark clients too.
void Console::serveLoop()
{
    s_servingRegistry = _clientRegistry.get();
    // acceptClients loops until accept has nothing more, so a blocking listener would hang the
    // thread there.
    fcntl(_listenSocket, F_SETFL, fcntl(_listenSocket, F_GETFL) | O_NONBLOCK);
    std::vector<pollfd> fds;
    while (!_stopRequested) {
        fds.clear();
        // The listener takes slot 0, so the client at index i sits in slot i + 1.
        fds.push_back({_listenSocket, POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(_clientRegistry->mutex);
            for (const Client& client : _clients) {
                auto it = _clientRegistry->clients.find(client.fd);
                // Writability is asked for only while text is waiting. A socket with room is
                // writable nearly all the time, and asking always would make poll return at once
                // in every pass.
                const bool hasOutput = it != _clientRegistry->clients.end() && !it->second.text.empty();
                fds.push_back({client.fd, static_cast<short>(POLLIN | (hasOutput ? POLLOUT : 0)), 0});
            }
        }

        const int ready = poll(fds.data(), fds.size(), kPollTimeoutMs);
        if (ready < 0) {
            // EINTR only means that a signal arrived. In both cases the next pass builds the poll
            // list anew.
            if (errno != EINTR)
                log("Abnormal error in select()\n"); // the message clients know
            continue;
        }
        if (ready > 0) {
            if (fds[0].revents & POLLIN)
                acceptClients();
            // New clients were appended after the polled ones, so indices hold.
            for (std::size_t i = 1; i < fds.size(); ++i) {
                // This reference and the index stay good through the loop because closeClient only
                // marks a client; the vector shrinks later, in dropClosedClients.
                Client& client = _clients[i - 1];
                if (client.closing)
                    continue;
                // A hang-up goes to receiveFrom and not straight to closing, so that bytes the
                // peer sent before leaving are still read and run.
                if (fds[i].revents & (POLLERR | POLLNVAL))
                    closeClient(client.fd);
                else if (fds[i].revents & (POLLIN | POLLHUP))
                    receiveFrom(client);
            }
        }
        flushDebugLines();
        sendPending();
        dropClosedClients();
    }

    // Takes the ordinary closing path so that open uploads are ended and the registry emptied.
    // closeClient does not change the vector, which keeps this loop valid.
    for (const Client& client : _clients)
        closeClient(client.fd);
    dropClosedClients();
    close(_listenSocket);
    _listenSocket = -1;
    s_servingRegistry = nullptr;
    _running = false;
}

void Console::acceptClients()
{
    // Takes all waiting connections in one go and stops at the first failure, normally the one
    // that says none is left.
    for (;;) {
        // Client sockets must not block either: receiveFrom reads until recv reports that nothing
        // more is there.
        const int fd = accept4(_listenSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        Client client;
        client.fd = fd;
        // Descriptors are reused by the system, serials are not. Delayed main-thread work compares
        // the serial to avoid answering a later client on the same descriptor.
        client.serial = ++_nextSerial;
        {
            std::lock_guard<std::mutex> lock(_clientRegistry->mutex);
            // Must come before the prompt, because queueOutput rejects a descriptor that is not in
            // the registry.
            _clientRegistry->clients[fd] = {client.serial, std::string()};
        }
        _clients.push_back(std::move(client));
        sendPrompt(fd);
    }
}

void Console::receiveFrom(Client& client)
{
    // A bounded amount per pass, each piece consumed before the next, so the
    // buffered input never outgrows one line and one piece.
    char buffer[4096];
    // At most 16 pieces of 4096 bytes, 65536 in all, are read per pass, so one busy client cannot
    // hold up the others. What is left stays in the socket and makes the next poll return at once.
    for (int piece = 0; piece < 16 && !client.closing && !client.peerClosed; ++piece) {
        const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                closeClient(client.fd);
            return;
        }
        // The end of the connection is recorded before consumeInput runs once more, so that a last
        // line without a line feed, or an unfinished upload, can be completed.
        if (n == 0)
            client.peerClosed = true;
        else
            client.input.append(buffer, static_cast<std::size_t>(n));
        consumeInput(client);
    }
    if (client.peerClosed)
        closeClient(client.fd);
}

void Console::consumeInput(Client& client)
{
    // The bytes are read in place and erased once at the end, so nothing called from the loop may
    // change client.input. The offset moves past each piece as it is used.
    const std::string& in = client.input;
    std::size_t at = 0;
    while (!client.closing) {
        const char* bytes = in.data() + at;
        const std::size_t length = in.size() - at;
        // In an upload the bytes are file data and must not be searched for lines. feedUpload
        // takes everything given unless the upload ends, after which the rest is read as lines
        // again.
        if (client.upload != Client::Upload::None) {
            at += feedUpload(client, bytes, length);
            if (client.upload != Client::Upload::None)
                break;
            sendPrompt(client.fd);
            continue;
        }
        // Stands after the upload branch on purpose: feedUpload has to run on empty input as well,
        // to end an upload whose peer has closed.
        if (length == 0)
            break;
        // The first six bytes decide: a line feed among them ends a short
        // line (and is dropped); "upload" and one more byte switch to the
        // upload format; otherwise the line runs to a line feed (kept) or to
        // its size limit.
        const std::size_t head = std::min<std::size_t>(length, 6);
        // "fps\n" has its line feed at index 3, so "fps" is run and four bytes are used. In "fps
        // on\n" it is at index 6, outside this search, and that line is handled further down.
        if (const void* feed = std::memchr(bytes, '\n', head)) {
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes);
            at += end + 1;
            runLine(client.fd, std::string(bytes, end));
            continue;
        }
        if (length < 6)
            break; // wait for more; a peer that closes here sent an incomplete line
        // Checked only with six bytes at hand and no line feed among them. The seventh byte is
        // needed to decide, so the loop waits for it.
        if (std::memcmp(bytes, "upload", 6) == 0) {
            if (length < 7)
                break;
            at += 7;
            // Any other seventh byte, a line feed included, is used up together with the word and
            // answered as an error.
            if (bytes[6] == ' ') {
                client.upload = Client::Upload::Name;
                continue;
            }
            sendText(client.fd, "upload: invalid args! Type 'help' for options\n");
            sendPrompt(client.fd);
            continue;
        }
        // At least six bytes are here, so window - 6 below cannot go under zero. The search starts
        // at byte 6 because the first six are known to hold no line feed.
        const std::size_t window = std::min(length, kMaxLineBytes);
        std::size_t end = 0;
        // With 600 bytes and no line feed, the first 511 run as one line and the other 89 begin
        // the next. With fewer than 511 the loop waits for more, unless the peer has closed, which
        // makes the rest a line.
        if (const void* feed = std::memchr(bytes + 6, '\n', window - 6))
            end = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes) + 1;
        else if (length >= kMaxLineBytes || client.peerClosed)
            end = window;
        else
            break;
        at += end;
        runLine(client.fd, std::string(bytes, end));
    }
    client.input.erase(0, at);
}

// Splits at spaces, looks up the first word and joins the others, trimmed, with single spaces.
// "touch tap 10 20\n" finds "touch" and passes "tap 10 20". The command works on its own copy of
// the table entry.
void Console::runLine(int fd, const std::string& line)
{
    const std::vector<std::string> words = splitWords(line, ' ');
    if (words.empty()) {
        sendText(fd, "Unknown command. Type 'help' for options\n");
        sendPrompt(fd);
        return;
    }

    const std::string name = trim(words[0]);
    Command cmd;
    if (lookupCommand(name, &cmd)) {
        std::string args;
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (i > 1)
                args += ' ';
            args += trim(words[i]);
        }
        cmd.commandGeneric(fd, args);
        if (const Client* client = findClient(fd); !client || client->closing)
            return; // "exit" closed it
    } else {
        sendText(fd, "Unknown command. Type 'help' for options\n");
    }
    // The prompt follows at once, even if the answer is still being made on the main thread. Such
    // an answer brings a prompt of its own after its text.
    sendPrompt(fd);
}

// Reads "<name> <base64>\n" as it arrives. The name may hold no path
// separator or other special byte and may not be "." or "..", so the file
// lands directly in the writable folder.
std::size_t Console::feedUpload(Client& client, const char* bytes, std::size_t length)
{
    static const char kForbidden[] = ":/\\?%*<>\"|\r\n\t";
    std::size_t used = 0;
    while (client.upload == Client::Upload::Name) {
        // Normally the call returns here and goes on with the next bytes. If the peer has closed,
        // the name counts as complete: its file is created, then closed without content when
        // closeClient ends the upload.
        if (used == length) {
            if (client.peerClosed)
                finishUploadName(client);
            return used;
        }
        const char c = bytes[used++];
        if (c == ' ') {
            // Moves the state on to Content, or to None when the name or file is refused; either
            // way this loop ends.
            finishUploadName(client);
        } else if (std::memchr(kForbidden, c, sizeof kForbidden - 1)) {
            sendText(client.fd, "upload: invalid file name!\n");
            endUpload(client);
        } else {
            client.uploadName += c;
            if (client.uploadName.size() >= kMaxLineBytes)
                finishUploadName(client);
        }
    }
    // The content comes in groups of four base64 bytes; a group cut short by
    // a line feed or the end of the connection ends it and is not decoded.
    while (client.upload == Client::Upload::Content) {
        if (used == length) {
            if (client.peerClosed)
                endUpload(client);
            return used;
        }
        const char c = bytes[used++];
        if (c == '\n') {
            endUpload(client);
            break;
        }
        // The group is kept in the client, so it may be split between reads: "QU" in one piece and
        // "JD" in the next are decoded together as "QUJD", which gives three bytes.
        client.uploadGroup += c;
        if (client.uploadGroup.size() < 4)
            continue;
        unsigned char* decoded = nullptr;
        const std::size_t size =
            base64Decode(reinterpret_cast<const unsigned char*>(client.uploadGroup.data()), 4, &decoded);
        if (decoded) {
            // A failed write is only noted. The upload goes on taking its bytes, so the rest of
            // the content is not read as commands, and endUpload reports the failure.
            if (std::fwrite(decoded, 1, size, client.uploadFile) != size)
                client.uploadWriteFailed = true;
            // The decoder allocates the buffer and leaves it to the caller, so it is freed for
            // each group.
            std::free(decoded);
        }
        client.uploadGroup.clear();
    }
    return used;
}

// Checks the collected name and opens the file. On failure it ends the upload itself, so callers
// only need to look at the state afterwards.
void Console::finishUploadName(Client& client)
{
    const std::string& name = client.uploadName;
    if (name.empty() || name == "." || name == ".." || _writablePath.empty()) {
        sendText(client.fd, "upload: invalid file name!\n");
        endUpload(client);
        return;
    }
    // The two parts are joined without a separator, so the writable path has to end with one. An
    // existing file of that name is emptied by the "wb" mode.
    const std::string target = _writablePath + name;
    client.uploadFile = std::fopen(FileUtils::getInstance()->getSuitableFOpen(target).c_str(), "wb");
    if (!client.uploadFile) {
        sendText(client.fd, "can't create file!\n");
        endUpload(client);
        return;
    }
    // Set only after the file is open, because feedUpload writes in this state without testing the
    // file.
    client.upload = Client::Upload::Content;
}

// Ends an upload from any state and does nothing harmful when there is none, which closeClient
// relies on. fclose stands first in the condition, so the file is closed even if a write has
// already failed.
void Console::endUpload(Client& client)
{
    // The bytes may wait in the stream's buffer until it closes: a full disk shows there.
    if (client.uploadFile && (std::fclose(client.uploadFile) != 0 || client.uploadWriteFailed))
        sendText(client.fd, "upload: cannot write " + client.uploadName + "!\n");
    client.uploadFile = nullptr;
    client.uploadWriteFailed = false;
    client.upload = Client::Upload::None;
    // Cleared after the message above, which still needs the name.
    client.uploadName.clear();
    client.uploadGroup.clear();
}

// Writes what each client's socket takes now; a client that lets more than
// MAX_PENDING_OUTPUT pile up is not reading and is dropped.
void Console::sendPending()
{
    // Stalled clients are only collected here. closeClient takes the registry's mutex, which is
    // held during the loop, and erases from the very map being walked.
    std::vector<int> stalled;
    {
        std::lock_guard<std::mutex> lock(_clientRegistry->mutex);
        for (auto& [fd, pending] : _clientRegistry->clients) {
            std::string& text = pending.text;
            std::size_t sent = 0;
            while (sent < text.size()) {
                // Sending under the lock is acceptable because it does not wait; the main thread
                // needs this mutex to deliver its text.
                const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            text.erase(0, sent);
            // Tested after the sent part is removed, so only text the socket would not take counts
            // against the limit.
            if (text.size() > MAX_PENDING_OUTPUT)
                stalled.push_back(fd);
        }
    }
    for (int fd : stalled) {
        ge::log("Console: dropping a client that does not read its output");
        closeClient(fd);
    }
}

// Console thread only. It also finds clients already marked as closing, and its pointer ends when
// a client is accepted or dropped.
Console::Client* Console::findClient(int fd)
{
    for (Client& client : _clients)
        if (client.fd == fd)
            return &client;
    return nullptr;
}

// Nothing more reaches the client; its socket closes at the end of the pass.
void Console::closeClient(int fd)
{
    // Closing twice is harmless: the mark makes the second call return before it touches the
    // upload or the registry.
    Client* client = findClient(fd);
    if (!client || client->closing)
        return;
    client->closing = true;
    // Comes before the lock because endUpload may send a message, and queueOutput takes the same
    // mutex, which cannot be locked twice by one thread.
    endUpload(*client);
    std::lock_guard<std::mutex> lock(_clientRegistry->mutex);
    // The entry goes while the socket is still open, so the system cannot give the descriptor to a
    // new client before the old queue is gone. Text still waiting is dropped.
    _clientRegistry->clients.erase(fd);
}

void Console::dropClosedClients()
{
    // Invalidates references and pointers to clients, so it may run only at the end of a pass,
    // when none are in use.
    for (auto it = _clients.begin(); it != _clients.end();) {
        if (it->closing) {
            close(it->fd);
            it = _clients.erase(it);
        } else {
            ++it;
        }
    }
}

void Console::flushDebugLines()
{
    // If another thread is logging at this moment the lines wait for the next pass, and the
    // console thread does not stop for them.
    std::unique_lock<std::mutex> lock(_debugMutex, std::try_to_lock);
    if (!lock.owns_lock() || _debugLines.empty())
        return;
    // The lines are swapped out and the lock released before sending, so logging threads do not
    // wait while each line is copied to each client.
    std::vector<std::string> lines;
    lines.swap(_debugLines);
    lock.unlock();
    for (const std::string& line : lines)
        for (const Client& client : _clients)
            if (!client.closing)
                sendText(client.fd, line);
}

// Queues work for the main thread and returns at once. withPrompt marks a report: it is skipped if
// its client is gone and ends in a prompt. Without it the work is an action, which runs even if
// the client has left. The console may be destroyed before the work runs, so produce must hold its
// data by value and not refer to the console.
void Console::performInMainThread(int fd, std::function<std::string()> produce, bool withPrompt)
{
    std::uint64_t serial = 0;
    if (const Client* client = findClient(fd))
        serial = client->serial;
    // The work items capture a plain pointer because they are stored in the registry itself; a
    // shared pointer there would keep it alive through itself. The posted slice holds the shared
    // pointer while they run.
    const std::shared_ptr<ClientRegistry>& registry = _clientRegistry;
    // The descriptor may have been reused by a later client.
    auto pendingOf = [registry = registry.get(), fd, serial]() -> ClientRegistry::Pending* {
        // Reads the map, so the registry's mutex must be held by whoever calls this.
        auto it = registry->clients.find(fd);
        return it != registry->clients.end() && it->second.serial == serial ? &it->second : nullptr;
    };
    auto work = [registry = registry.get(), pendingOf, produce = std::move(produce), withPrompt] {
        if (withPrompt) {
            std::lock_guard<std::mutex> lock(registry->mutex);
            // Tested before the report is made, so that no time on the main thread goes into text
            // nobody will get or into a queue that is already too long.
            const ClientRegistry::Pending* pending = pendingOf();
            if (!pending || pending->text.size() > MAX_PENDING_OUTPUT)
                return;
        }
        // Runs without the lock, since it may take long and the console thread needs the mutex in
        // every pass.
        std::string text = produce ? produce() : std::string();
        if (withPrompt)
            text += PROMPT;
        if (text.empty())
            return;
        // The client may have left while the text was made, so it is looked up again under the
        // lock.
        std::lock_guard<std::mutex> lock(registry->mutex);
        if (ClientRegistry::Pending* pending = pendingOf())
            pending->text += text;
    };
    std::lock_guard<std::mutex> lock(registry->mutex);
    registry->mainWork.push_back(std::move(work));
    // One slice serves the whole queue, which keeps the work in order. Flag and queue change under
    // the same lock as in runMainSlice, so no work is left behind without a slice. perform is
    // called with that lock held and must only queue the function.
    if (!registry->mainSlicePosted) {
        registry->mainSlicePosted = true;
        MainThreadQueues::perform([registry] { runMainSlice(registry); });
    }
}

// Runs on the main thread. The shared pointer lets it finish even if the console has been
// destroyed.
void Console::runMainSlice(const std::shared_ptr<ClientRegistry>& registry)
{
    // At least one piece of work per frame, then as many as fit in the slice.
    constexpr auto kSlice = std::chrono::milliseconds(4);
    // The time is checked only between pieces of work: if the first takes 10 ms, it runs to its
    // end and is the only one in this slice.
    const auto start = std::chrono::steady_clock::now();
    do {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(registry->mutex);
            if (registry->mainWork.empty()) {
                // The flag is cleared only when the queue is seen empty under the lock; the next
                // performInMainThread then posts a new slice. When time runs out instead, it stays
                // set because this slice posts its own successor.
                registry->mainSlicePosted = false;
                return;
            }
            // Taken out of the queue before it runs, so the console thread can add more work in
            // the meantime.
            work = std::move(registry->mainWork.front());
            registry->mainWork.pop_front();
        }
        work();
    } while (std::chrono::steady_clock::now() - start < kSlice);
    // Functions posted while the scheduler runs its queue run at its next update.
    MainThreadQueues::perform([registry] { runMainSlice(registry); });
}

// ------------------------------------------------------------------ commands

void Console::registerBuiltinCommands()
{
    using namespace std::placeholders;
    // One row describes a command or a subcommand, which is why the type holds a list of itself.
    struct Entry {
        const char* name;
        const char* help;
        // Null for a command without a callback of its own.
        void (Console::*handler)(int, const std::string&);
        std::vector<Entry> subs;
    };
    // "upload" has a row only so that help lists it; consumeInput recognises the word before any
    // lookup. One handler may stand in several rows and then tells them apart by the args.
    const std::vector<Entry> table = {
        {"allocator",
         "Display allocator diagnostics for all allocators. Args: [-h | help | ]",
         &Console::commandAllocator,
         {}},
        {"config", "Print the Configuration object. Args: [-h | help | ]", &Console::commandConfig, {}},
        {"debugmsg",
         "Whether or not to forward the debug messages on the console. Args: [-h | help | on | off | ]",
         &Console::commandDebugMsg,
         {{"on", "enable debug logging", &Console::commandDebugMsgSubCommandOnOff, {}},
          {"off", "disable debug logging", &Console::commandDebugMsgSubCommandOnOff, {}}}},
        {"director",
         "director commands, type -h or [director help] to list supported directives",
         nullptr,
         {{"pause",
           "pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption",
           &Console::commandDirectorSubCommand,
           {}},
          {"resume", "resume all scheduled timers", &Console::commandDirectorSubCommand, {}},
          {"stop", "Stops the animation. Nothing will be drawn.", &Console::commandDirectorSubCommand, {}},
          {"start",
           "Restart the animation again, Call this function only if [director stop] was called earlier",
           &Console::commandDirectorSubCommand,
           {}},
          {"end", "exit this app.", &Console::commandDirectorSubCommand, {}}}},
        {"exit", "Close connection to the console. Args: [-h | help | ]", &Console::commandExit, {}},
        {"fileutils",
         "Flush or print the FileUtils info. Args: [-h | help | flush | ]",
         &Console::commandFileUtils,
         {{"flush", "Purges the file searching cache.", &Console::commandFileUtilsSubCommandFlush, {}}}},
        {"fps",
         "Turn on / off the FPS. Args: [-h | help | on | off | ]",
         &Console::commandFps,
         {{"on", "Display the FPS on the bottom-left corner.", &Console::commandFpsSubCommandOnOff, {}},
          {"off", "Hide the FPS on the bottom-left corner.", &Console::commandFpsSubCommandOnOff, {}}}},
        {"help", "Print this message. Args: [ ]", &Console::commandHelp, {}},
        {"projection",
         "Change or print the current projection. Args: [-h | help | 2d | 3d | ]",
         &Console::commandProjection,
         {{"2d", "sets a 2D projection (orthogonal projection).", &Console::commandProjectionSubCommand, {}},
          {"3d",
           "sets a 3D projection with a fovy=60, znear=0.5f and zfar=1500.",
           &Console::commandProjectionSubCommand,
           {}}}},
        {"resolution",
         "Change or print the window resolution. Args: [-h | help | width height resolution_policy | ]",
         &Console::commandResolution,
         {{"", "", &Console::commandResolutionSubCommandEmpty, {}}}},
        {"scenegraph", "Print the scene graph", &Console::commandSceneGraph, {}},
        {"texture",
         "Flush or print the TextureCache info. Args: [-h | help | flush | ] ",
         &Console::commandTextures,
         {{"flush", "Purges the dictionary of loaded textures.", &Console::commandTexturesSubCommandFlush, {}}}},
        {"touch",
         "simulate touch event via console, type -h or [touch help] to list supported directives",
         nullptr,
         {{"tap", "touch tap x y: simulate touch tap at (x,y).", &Console::commandTouchSubCommandTap, {}},
          {"swipe",
           "touch swipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).",
           &Console::commandTouchSubCommandSwipe,
           {}}}},
        {"upload", "upload file. Args: [filename base64_encoded_data]", nullptr, {}},
        {"version", "print version string ", &Console::commandVersion, {}},
    };
    // The callback holds a plain pointer to this console, so copies of a built-in command must not
    // be run after the console is gone.
    auto make = [this](const Entry& e) {
        return e.handler ? Command(e.name, e.help, std::bind(e.handler, this, _1, _2)) : Command(e.name, e.help);
    };
    for (const Entry& e : table) {
        Command cmd = make(e);
        // Subcommands are added before the command is stored, because the table takes a copy.
        for (const Entry& sub : e.subs)
            cmd.addSubCommand(make(sub));
        _commands[cmd.getName()] = cmd;
    }
}

void Console::commandAllocator(int fd, const std::string&)
{
    sendText(fd, "allocator diagnostics not available. GE_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in "
                 "geConfig\n");
}

void Console::commandConfig(int fd, const std::string&)
{
    performInMainThread(
        fd, [] { return Configuration::getInstance()->getInfo(); }, true);
}

void Console::commandDebugMsg(int fd, const std::string&)
{
    printToClient(fd, "Debug message is: %s\n", _forwardDebug ? "on" : "off");
}

void Console::commandDebugMsgSubCommandOnOff(int, const std::string& args)
{
    // Serves both words: the args include the subcommand's name, so "debugmsg on" arrives here as
    // "on".
    _forwardDebug = args == "on";
}

void Console::commandDirectorSubCommand(int fd, const std::string& args)
{
    // Only the first word matters. It is copied into the work because args is gone by the time the
    // main thread runs it.
    const std::string word = args.substr(0, args.find(' '));
    performInMainThread(
        fd,
        [word] {
            Director* director = Director::getInstance();
            if (word == "pause")
                director->pause();
            else if (word == "resume")
                director->resume();
            else if (word == "stop")
                director->stopAnimation();
            else if (word == "start")
                director->startAnimation();
            else if (word == "end")
                director->end();
            return std::string();
        },
        false);
}

void Console::commandExit(int fd, const std::string&)
{
    // Only marks the client and clears its queue. runLine sees the mark and sends no prompt, and
    // the socket closes at the end of the pass.
    closeClient(fd);
}

void Console::commandFileUtils(int fd, const std::string&)
{
    // The whole report is built on the main thread as one string, so it reaches the client in one
    // piece and without the limit of a format buffer.
    performInMainThread(
        fd,
        [] {
            FileUtils* files = FileUtils::getInstance();
            std::string out = "\nSearch Paths:\n";
            for (const std::string& path : files->getSearchPaths())
                out += path + "\n";
            out += "\nResolution Order:\n";
            for (const std::string& order : files->getSearchResolutionsOrder())
                out += order + "\n";
            out += "\nWritable Path:\n" + files->getWritablePath() + "\n";
            out += "\nFull Path Cache:\n";
            for (const auto& [name, fullPath] : files->getFullPathCache())
                out += name + " -> " + fullPath + "\n";
            return out;
        },
        true);
}

void Console::commandFileUtilsSubCommandFlush(int fd, const std::string&)
{
    performInMainThread(
        fd,
        [] {
            FileUtils::getInstance()->purgeCachedEntries();
            return std::string();
        },
        false);
}

// The statistics flag, projection and window sizes belong to the main
// thread, so these reports are read there.
void Console::commandFps(int fd, const std::string&)
{
    performInMainThread(
        fd, [] { return formatText("FPS is: %s\n", Director::getInstance()->isDisplayStats() ? "on" : "off"); }, true);
}

void Console::commandFpsSubCommandOnOff(int fd, const std::string& args)
{
    // Worked out here, so that the job carries a plain flag and not the text.
    const bool on = args == "on";
    performInMainThread(
        fd,
        [on] {
            Director::getInstance()->setDisplayStats(on);
            return std::string();
        },
        false);
}

void Console::commandHelp(int fd, const std::string&)
{
    // The table is copied so that its lock is not held while the list is printed.
    std::map<std::string, Command> commands;
    {
        std::lock_guard<std::mutex> lock(_commandsMutex);
        commands = _commands;
    }
    printCommandList(fd, commands, "\nAvailable commands:\n");
}

void Console::commandProjection(int fd, const std::string&)
{
    performInMainThread(
        fd,
        [] {
            const char* names[] = {"2d", "3d", "custom"};
            // The number picks the name, so the names must stand in the order of
            // Director::Projection. A value outside 0 to 2 prints as "unknown".
            const int kind = static_cast<int>(Director::getInstance()->getProjection());
            return formatText("Current projection: %s\n", kind >= 0 && kind <= 2 ? names[kind] : "unknown");
        },
        true);
}

void Console::commandProjectionSubCommand(int fd, const std::string& args)
{
    // Registered for "2d" and "3d" only, so what does not begin with "2d" is the other one.
    const auto projection = args.compare(0, 2, "2d") == 0 ? Director::Projection::_2D : Director::Projection::_3D;
    performInMainThread(
        fd,
        [projection] {
            Director::getInstance()->setProjection(projection);
            return std::string();
        },
        false);
}

// Reached when the first word is neither help nor a subcommand, normally with a width in front.
void Console::commandResolution(int fd, const std::string& args)
{
    std::istringstream stream(args);
    int values[3] = {0, 0, 0};
    for (int& v : values)
        if (!(stream >> v)) {
            // Reading stops at the first bad or missing value, and the later ones keep their zero:
            // "960 abc" gives 960, 0 and 0, and "960 640" gives policy 0.
            v = 0;
            break;
        }
    const int width = values[0], height = values[1], policy = values[2];
    performInMainThread(
        fd,
        [width, height, policy] {
            if (GLView* glview = Director::getInstance()->getOpenGLView())
                glview->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                                static_cast<ResolutionPolicy>(policy));
            return std::string();
        },
        false);
}

// Registered under the empty name, so commandGeneric picks it when "resolution" comes without
// arguments.
void Console::commandResolutionSubCommandEmpty(int fd, const std::string&)
{
    performInMainThread(
        fd,
        [] {
            Director* director = Director::getInstance();
            GLView* glview = director->getOpenGLView();
            const Size points = director->getWinSize();
            const float scale = director->getContentScaleFactor();
            // Without a view the design size, policy and visible rectangle are reported as
            // defaults and the window size still prints.
            const Size design = glview ? glview->getDesignResolutionSize() : Size();
            const int policy = glview ? static_cast<int>(glview->getResolutionPolicy()) : 0;
            const Rect visible = glview ? glview->getVisibleRect() : Rect();
            // Pixels are points times the scale: 960 x 640 points at a scale of 2 print as 1920 x
            // 1280. The casts cut off fractions.
            return formatText("Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d "
                              "(design resolution)\nResolution Policy: %d\nVisible Rect:\n\torigin: "
                              "%d x %d\n\tsize: %d x %d\n",
                              static_cast<int>(points.width), static_cast<int>(points.height),
                              static_cast<int>(points.width * scale), static_cast<int>(points.height * scale),
                              static_cast<int>(design.width), static_cast<int>(design.height), policy,
                              static_cast<int>(visible.origin.x), static_cast<int>(visible.origin.y),
                              static_cast<int>(visible.size.width), static_cast<int>(visible.size.height));
        },
        true);
}

void Console::commandSceneGraph(int fd, const std::string&)
{
    performInMainThread(
        fd,
        [] {
            std::string out = "\n";
            int count = 0;
            // Without a running scene the report is still sent, with a total of 0.
            if (Scene* scene = Director::getInstance()->getRunningScene())
                dumpNode(scene, 0, out, count);
            out += formatText("Total Nodes: %d\n", count);
            return out;
        },
        true);
}

void Console::commandTextures(int fd, const std::string&)
{
    performInMainThread(
        fd,
        [] {
            TextureCache* cache = Director::getInstance()->getTextureCache();
            return cache ? cache->getCachedTextureInfo() : std::string();
        },
        true);
}

void Console::commandTexturesSubCommandFlush(int fd, const std::string&)
{
    performInMainThread(
        fd,
        [] {
            if (TextureCache* cache = Director::getInstance()->getTextureCache())
                cache->removeAllTextures();
            return std::string();
        },
        false);
}

void Console::commandTouchSubCommandTap(int fd, const std::string& args)
{
    const std::vector<std::string> words = splitWords(args, ' ');
    // The args begin with "tap" itself, so a valid call has three words: "tap 10 20".
    if (words.size() != 3 || !isFloatText(words[1]) || !isFloatText(words[2])) {
        sendText(fd, "touch: invalid arguments.\n");
        return;
    }
    const float x = static_cast<float>(utils::atof(words[1].c_str()));
    const float y = static_cast<float>(utils::atof(words[2].c_str()));
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    _touchId = std::rand();
    // The id is copied into the job, since a later touch command may change _touchId before the
    // main thread gets there.
    const std::intptr_t id = static_cast<std::intptr_t>(_touchId.load());
    performInMainThread(
        fd,
        [id, x, y] {
            if (GLView* glview = Director::getInstance()->getOpenGLView()) {
                // Begin and end are sent in one job, so no other console work comes between them
                // and a touch is not left open.
                glview->handleTouchesBegin(1, &id, &x, &y);
                glview->handleTouchesEnd(1, &id, &x, &y);
            }
            return std::string();
        },
        false);
}

void Console::commandTouchSubCommandSwipe(int fd, const std::string& args)
{
    const std::vector<std::string> words = splitWords(args, ' ');
    // Five words, counting "swipe": two points of two numbers each.
    if (words.size() != 5 || !isFloatText(words[1]) || !isFloatText(words[2]) || !isFloatText(words[3]) ||
        !isFloatText(words[4])) {
        sendText(fd, "touch: invalid arguments.\n");
        return;
    }
    const float x1 = static_cast<float>(utils::atof(words[1].c_str()));
    const float y1 = static_cast<float>(utils::atof(words[2].c_str()));
    const float x2 = static_cast<float>(utils::atof(words[3].c_str()));
    const float y2 = static_cast<float>(utils::atof(words[4].c_str()));
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    _touchId = std::rand();
    const std::intptr_t id = static_cast<std::intptr_t>(_touchId.load());

    // Each step moves one unit along the longer axis: a distance that is not
    // finite or too long would make steps without end (or without progress).
    const float span = std::max(std::fabs(x1 - x2), std::fabs(y1 - y2));
    // The span is tested besides the four numbers because the difference of two finite floats can
    // itself overflow to infinity.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) || !std::isfinite(span) ||
        span > MAX_SWIPE_STEPS) {
        sendText(fd, "touch: invalid arguments.\n");
        return;
    }
    // The path is worked out on the console thread, so the main thread only has to replay it.
    std::vector<Vec2> moves;
    float dx = std::fabs(x1 - x2);
    float dy = std::fabs(y1 - y2);
    float px = x1, py = y1;
    if (dx > dy) {
        // From (0,0) to (4,0) dx runs 4, 3, 2 and gives moves at x = 1, 2 and 3. It stops at 1
        // because handleTouchesEnd delivers the exact end point. A distance of 1 or less gives no
        // moves.
        while (dx > 1) {
            px += x1 < x2 ? 1 : (x1 > x2 ? -1 : 0);
            py += y1 < y2 ? dy / dx : (y1 > y2 ? -dy / dx : 0);
            moves.emplace_back(px, py);
            dx -= 1;
        }
    } else {
        // The vertical axis leads here, also when both distances are equal. With equal ends dy is
        // 0, so nothing is divided and the swipe is just a begin and an end.
        while (dy > 1) {
            px += x1 < x2 ? dx / dy : (x1 > x2 ? -dx / dy : 0);
            py += y1 < y2 ? 1 : (y1 > y2 ? -1 : 0);
            moves.emplace_back(px, py);
            dy -= 1;
        }
    }
    // The whole gesture is one main-thread job, in order.
    performInMainThread(
        fd,
        [id, x1, y1, x2, y2, moves = std::move(moves)] {
            // Fetched when the job runs and not before, because the view belongs to the main
            // thread and may be missing by then.
            GLView* glview = Director::getInstance()->getOpenGLView();
            if (!glview)
                return std::string();
            glview->handleTouchesBegin(1, &id, &x1, &y1);
            for (const Vec2& move : moves)
                glview->handleTouchesMove(1, &id, &move.x, &move.y);
            glview->handleTouchesEnd(1, &id, &x2, &y2);
            return std::string();
        },
        false);
}

void Console::commandVersion(int fd, const std::string&)
{
    printToClient(fd, "%s\n", engineVersion());
}

} // namespace ge
