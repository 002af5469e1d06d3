#include "tests/support/PythonServer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace ge {
namespace test {

namespace {

std::string readLine(int fd)
{
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

PythonServer::PythonServer(const char* script, const std::vector<std::string>& args, const char* interpreter)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        std::abort();
    std::vector<char*> argv = {const_cast<char*>(interpreter), const_cast<char*>("-c"), const_cast<char*>(script)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    _pid = fork();
    if (_pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execvp(interpreter, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    _in = in[1];
    _out = out[0];
    _port = std::atoi(readLine(_out).c_str());
    if (_port <= 0) {
        std::fprintf(stderr, "test server did not start\n");
        std::abort();
    }
}

PythonServer::~PythonServer()
{
    // Closing its input ends the server's command loop; the signal covers a stuck one.
    close(_in);
    close(_out);
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
}

std::string PythonServer::command(const std::string& line)
{
    const std::string text = line + "\n";
    if (write(_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return std::string();
    return readLine(_out);
}

std::int64_t kernelBuffers()
{
    // tcp_rmem: the least, the default and the largest receive buffer.
    std::ifstream sizes("/proc/sys/net/ipv4/tcp_rmem");
    std::int64_t least = 0, initial = 0, largest = 0;
    sizes >> least >> initial >> largest;
    // The server asks for a send buffer of 64 KiB, which the kernel doubles.
    return largest + 2 * (64 << 10);
}

} // namespace test
} // namespace ge
