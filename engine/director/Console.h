#pragma once

#include "engine/foundation/Ref.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace ge {

// A line-oriented TCP command server for developers. Owns no socket and no
// thread until asked to listen; binds to 127.0.0.1 unless another address is
// set. Commands that read or change engine state run on the main thread.
class Console : public Ref {
public:
    class Command {
    public:
        using Callback = std::function<void(int fd, const std::string& args)>;

        Command() = default;
        Command(std::string name, std::string help);
        Command(std::string name, std::string help, Callback callback);

        void addSubCommand(const Command& subCommand);
        const Command* getSubCommand(const std::string& name) const;
        void delSubCommand(const std::string& name);

        // "help"/"-h" prints the help; a sub-command word selects it;
        // anything else goes to the command's own callback.
        void commandGeneric(int fd, const std::string& args) const;
        void commandHelp(int fd, const std::string& args) const;

        const std::string& getName() const { return _name; }
        const std::string& getHelp() const { return _help; }
        const std::map<std::string, Command>& getSubCommands() const { return _subCommands; }

    private:
        std::string _name;
        std::string _help;
        Callback _callback;
        std::map<std::string, Command> _subCommands;
    };

    static const char* const PROMPT;
    static const char* const DEFAULT_BIND_ADDRESS;
    // Log lines waiting for the console thread beyond this drop the oldest.
    static constexpr std::size_t MAX_DEBUG_LINES = 1000;
    static constexpr std::size_t SEND_BUFFER_SIZE = 512;
    // Output waiting for a client beyond this drops the client (it is not reading).
    static constexpr std::size_t MAX_PENDING_OUTPUT = 16u << 20;
    // A simulated swipe longer than this many steps is refused.
    static constexpr float MAX_SWIPE_STEPS = 16384.0f;

    Console();
    ~Console() override;

    bool listenOnTCP(int port);
    bool listenOnFileDescriptor(int fd);
    void stop();
    bool isRunning() const { return _running; }
    // Numeric IPv4 or IPv6 address for the next listenOnTCP; empty means every address.
    void setBindAddress(const std::string& address);
    // The port actually bound by the last listenOnTCP (useful with port 0).
    int getListeningPort() const { return _listeningPort; }

    void addCommand(const Command& cmd);
    void addSubCommand(const std::string& cmdName, const Command& subCmd);
    // The returned command is valid until the table is changed (main thread).
    const Command* getCommand(const std::string& cmdName) const;
    const Command* getSubCommand(const std::string& cmdName, const std::string& subCmdName) const;
    void delCommand(const std::string& cmdName);
    void delSubCommand(const std::string& cmdName, const std::string& subCmdName);

    // Any thread: queues the bytes for a client of this console, written by the
    // console thread; false (nothing queued) when the descriptor is not a
    // connected client.
    bool sendToConnectedClient(int fd, const char* data, std::size_t length);

    // Any thread: queues the text for the clients while forwarding is on.
    void log(const char* text);
    bool isForwardingDebug() const { return _forwardDebug; }

    static ssize_t sendToClient(int fd, const char* buffer, std::size_t length);
    static void printToClient(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void sendPrompt(int fd);
    static void printCommandList(int fd, const std::map<std::string, Command>& commands, const std::string& heading);

    static std::vector<std::string> splitWords(const std::string& text, char separator);
    static std::string trim(const std::string& text);
    static bool isFloatText(const std::string& text);

private:
    // One connection as the console thread sees it. Sockets are non-blocking:
    // bytes wait in `input` until they make a whole line (or upload piece),
    // so a peer that stops mid-line holds up no one.
    struct Client {
        int fd = -1;
        std::uint64_t serial = 0;
        std::string input;
        bool peerClosed = false;
        bool closing = false; // "exit" or a fault: dropped at the end of the pass
        enum class Upload {
            None,
            Name,
            Content
        } upload = Upload::None;
        std::string uploadName;
        std::string uploadGroup;
        std::FILE* uploadFile = nullptr;
        bool uploadWriteFailed = false;
    };

    static ssize_t queueOutput(int fd, const char* buffer, std::size_t length);
    void serveLoop();
    void acceptClients();
    void receiveFrom(Client& client);
    // Runs every whole line and upload piece waiting in the client's input.
    void consumeInput(Client& client);
    void runLine(int fd, const std::string& line);
    // Feeds bytes to a running upload; returns how many it used.
    std::size_t feedUpload(Client& client, const char* bytes, std::size_t length);
    void finishUploadName(Client& client);
    void endUpload(Client& client);
    void sendPending();
    Client* findClient(int fd);
    void closeClient(int fd);
    void dropClosedClients();
    void flushDebugLines();
    bool lookupCommand(const std::string& name, Command* out) const;
    // Runs the function on the main thread; its text is queued for the
    // console thread to send, and only to the connection that asked. A reply
    // (withPrompt) is not produced for a client that is gone or that has more
    // than MAX_PENDING_OUTPUT waiting: it would only be dropped. The queued
    // work runs a few milliseconds' worth per frame, so many commands never
    // stall the frame loop.
    void performInMainThread(int fd, std::function<std::string()> produce, bool withPrompt);
    void registerBuiltinCommands();

    void commandAllocator(int fd, const std::string& args);
    void commandConfig(int fd, const std::string& args);
    void commandDebugMsg(int fd, const std::string& args);
    void commandDebugMsgSubCommandOnOff(int fd, const std::string& args);
    void commandDirectorSubCommand(int fd, const std::string& args);
    void commandExit(int fd, const std::string& args);
    void commandFileUtils(int fd, const std::string& args);
    void commandFileUtilsSubCommandFlush(int fd, const std::string& args);
    void commandFps(int fd, const std::string& args);
    void commandFpsSubCommandOnOff(int fd, const std::string& args);
    void commandHelp(int fd, const std::string& args);
    void commandProjection(int fd, const std::string& args);
    void commandProjectionSubCommand(int fd, const std::string& args);
    void commandResolution(int fd, const std::string& args);
    void commandResolutionSubCommandEmpty(int fd, const std::string& args);
    void commandSceneGraph(int fd, const std::string& args);
    void commandTextures(int fd, const std::string& args);
    void commandTexturesSubCommandFlush(int fd, const std::string& args);
    void commandTouchSubCommandTap(int fd, const std::string& args);
    void commandTouchSubCommandSwipe(int fd, const std::string& args);
    void commandVersion(int fd, const std::string& args);

    int _listenSocket = -1;
    int _listeningPort = 0;
    std::vector<Client> _clients; // console thread only
    std::uint64_t _nextSerial = 0;
    std::thread _thread;
    std::atomic<bool> _running{false};
    std::atomic<bool> _stopRequested{false};

    mutable std::mutex _commandsMutex; // the table is changed on the main thread, read on the console thread
    std::map<std::string, Command> _commands;

    std::atomic<bool> _forwardDebug{false};
    std::mutex _debugMutex;
    std::vector<std::string> _debugLines;

    // The connected clients and the text waiting to be sent to each, shared
    // with the functions queued for the main thread (which may run after this
    // console is gone). Only the console thread writes to the sockets.
    struct ClientRegistry {
        struct Pending {
            std::uint64_t serial;
            std::string text;
        };
        std::mutex mutex;
        std::map<int, Pending> clients;
        // Work for the main thread, run in slices (see performInMainThread).
        std::deque<std::function<void()>> mainWork;
        bool mainSlicePosted = false;
    };
    // Runs queued main-thread work until the slice's time is used, and posts
    // the next slice while work is left.
    static void runMainSlice(const std::shared_ptr<ClientRegistry>& registry);
    std::shared_ptr<ClientRegistry> _clientRegistry = std::make_shared<ClientRegistry>();
    // The registry of the console whose thread is running, so that the static
    // output routines queue instead of writing to the socket.
    static thread_local ClientRegistry* s_servingRegistry;

    std::atomic<std::int64_t> _touchId{0};
    std::string _bindAddress = DEFAULT_BIND_ADDRESS;
    std::string _writablePath;
};

} // namespace ge
