/*
 * Locates the build folder from the running program's own path, so the working directory need not
 * be the build folder.
 */
#include "tests/support/GeneratedFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ge {
namespace test {

std::string generatedBindingsFile(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    // A program at /b/tests/t reads below /b/generated.
    std::ifstream in(exe.parent_path().parent_path() / "generated/engine/scripting/lua-bindings/generated" / name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace test
} // namespace ge
