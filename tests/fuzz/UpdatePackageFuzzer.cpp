// Feeds arbitrary bytes to the updaters' archive unpacker as a package, and
// checks that whatever it makes of them stays inside the folder it unpacks
// into: nothing appears beside that folder.
#include "FuzzSupport.h"

#include "engine/extensions/UpdateFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path s_root;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // An empty archive (its end record alone); the updater tests add real ones.
    fuzz::start("update_package", {{"empty", std::string("PK\x05\x06", 4) + std::string(18, '\0')}});
    char dir[] = "/tmp/ge-fuzz-package-XXXXXX";
    if (mkdtemp(dir))
        s_root = dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (s_root.empty())
        return 0;
    std::error_code error;
    const fs::path package = s_root / "package.zip";
    const fs::path target = s_root / "target";
    fs::remove_all(target, error);
    fs::create_directories(target, error);
    if (std::FILE* file = std::fopen(package.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    ge::extension::updatefiles::unzipConfined(package.string(), target.string() + "/", true);
    // Only the package and the folder may stand beside each other.
    for (const auto& entry : fs::directory_iterator(s_root, error))
        if (entry.path() != package && entry.path() != target)
            std::abort();
    fs::remove_all(target, error);
    return 0;
}
