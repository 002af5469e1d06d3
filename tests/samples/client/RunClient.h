#pragma once
// The client program run on its own as a developer runs it from a shell: its
// user folders under the test's folder, its standard output and error read
// back whole, and a hang bound so that a stuck run ends with a verdict.
#include "tests/support/HangBound.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ge {
namespace test {

struct ClientRun {
    bool exited = false; // false: ended by a signal (the hang bound's among them)
    int status = -1; // its exit status when it exited
    std::string output; // standard output and error
};

// Runs the client with the arguments (already quoted for the shell) in
// root, which it leaves in place.
inline ClientRun runClientIn(const std::filesystem::path& root, const std::string& arguments)
{
    std::filesystem::create_directories(root);
    const std::filesystem::path log = root / "out.txt";
    const std::string command = "XDG_DATA_HOME='" + (root / "data").string() + "' XDG_CACHE_HOME='" +
                                (root / "cache").string() + "' timeout " + std::to_string(kHangBound.count()) + " '" +
                                GE_CLIENT + "' " + arguments + " > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ClientRun run;
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    std::stringstream output;
    output << std::ifstream(log).rdbuf();
    run.output = output.str();
    return run;
}

// The lines of the text that hold part, in order.
inline std::vector<std::string> linesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

} // namespace test
} // namespace ge
