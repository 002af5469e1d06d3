#include "engine/platform/LoaderFile.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace ge {

namespace {

void refuse(const char* loader, const std::string& file, const char* reason)
{
    log("%s: cannot load '%s': %s", loader, file.c_str(), reason);
}

} // namespace

bool checkLoaderFile(const char* loader, const std::string& file)
{
    if (file.empty()) {
        refuse(loader, file, "no file name given");
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(file)) {
        refuse(loader, file, "not found");
        return false;
    }
    // A file on disk that the process may not open (or a folder); files
    // inside packages have no path of their own and are read through the
    // file utilities.
    const std::string path = files->fullPathForFilename(file);
    std::error_code error;
    if (!path.empty() && std::filesystem::exists(path, error) &&
        (std::filesystem::is_directory(path, error) || ::access(path.c_str(), R_OK) != 0)) {
        refuse(loader, file, "not readable");
        return false;
    }
    return true;
}

void logUnparsedFile(const char* loader, const std::string& file, const std::string& why)
{
    refuse(loader, file, why.c_str());
}

} // namespace ge
