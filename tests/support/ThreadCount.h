#pragma once
// The threads this process runs now.
#include <cstddef>
#include <dirent.h>

namespace ge {
namespace test {

inline std::size_t threadCount()
{
    std::size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

} // namespace test
} // namespace ge
