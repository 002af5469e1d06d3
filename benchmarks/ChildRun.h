#pragma once
// Runs a measurement in a child process of its own, so its peak memory is its
// own: the child's output is dropped unless the named variable is set, an
// alarm ends a child that hangs, and the child's answer (a plain struct)
// comes back through a pipe. A child that fails answers a default Outcome.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace ge::bench {

// A kilobyte figure of this process's status ("VmHWM: %ld kB"), -1 when unknown.
inline long statusKilobytes(const char* form)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, form, &kb) == 1)
            break;
    if (status)
        std::fclose(status);
    return kb;
}

// This process's peak resident memory in kilobytes, -1 when unknown: a
// child's peak, read by the work before it answers.
inline long peakKilobytes()
{
    return statusKilobytes("VmHWM: %ld kB");
}

// This process's resident memory now, in kilobytes.
inline long residentKilobytes()
{
    return statusKilobytes("VmRSS: %ld kB");
}

template <class Outcome, class Work>
Outcome runInAChild(const char* logVariable, unsigned seconds, Work work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (!std::getenv(logVariable)) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        alarm(seconds);
        const Outcome outcome = work();
        const ssize_t written = write(channel[1], &outcome, sizeof outcome);
        _exit(written == sizeof outcome ? 0 : 1);
    }
    close(channel[1]);
    Outcome outcome;
    if (child < 0 || read(channel[0], &outcome, sizeof outcome) != sizeof outcome)
        outcome = {};
    close(channel[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return outcome;
}

} // namespace ge::bench
