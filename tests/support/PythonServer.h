#pragma once
// A test server written in Python, run as a child process on 127.0.0.1: the
// script prints its port on the first line, then reads command lines on its
// standard input and answers each with one line. Closing its input stops it.
#include <cstdint>
#include <string>
#include <vector>

namespace ge {
namespace test {

class PythonServer {
public:
    // Starts the interpreter with the script text and arguments; aborts the
    // test program when the server does not report a port. The system's own
    // interpreter (/usr/bin/python3) is the one that sees the modules its
    // packages install.
    PythonServer(const char* script, const std::vector<std::string>& args = {}, const char* interpreter = "python3");
    ~PythonServer();
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;

    int port() const { return _port; }
    // Sends one command line and returns the server's answer line.
    std::string command(const std::string& line);

private:
    int _pid = -1;
    int _in = -1;
    int _out = -1;
    int _port = 0;
};

// The most the kernels hold between a server's endless sends and what the
// client read: the client's largest receive buffer and a server's send
// buffer of 64 KiB, both as the kernel sizes them.
std::int64_t kernelBuffers();

} // namespace test
} // namespace ge
