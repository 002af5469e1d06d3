#pragma once
// While it lives, a write that would take a file past the limit fails (EFBIG)
// as on a full disk; root is held to the limit too.
#include <csignal>
#include <sys/resource.h>

namespace ge {
namespace test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_old);
        // The write fails instead of ending the process.
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, _old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _old{};
    void (*_oldHandler)(int) = nullptr;
};

} // namespace test
} // namespace ge
