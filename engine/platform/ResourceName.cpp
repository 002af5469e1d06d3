#include "engine/platform/ResourceName.h"

#include <vector>

#include "engine/foundation/FileUtils.h"

namespace ge {

namespace {

// The path with its "." and ".." segments worked out and no empty ones
// ("/" and "\" both separate); false when ".." climbs above its start.
bool normalPath(const std::string& path, std::string& normal)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    normal = !path.empty() && path[0] == '/' ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
        normal += (i ? "/" : "") + parts[i];
    return true;
}

// Whether the full path lies in the folder (a full path too).
bool isWithin(const std::string& path, const std::string& folder)
{
    std::string normal;
    if (folder.empty() || !normalPath(folder, normal))
        return false;
    if (normal == "/")
        return true;
    return path.compare(0, normal.size(), normal) == 0 && (path.size() == normal.size() || path[normal.size()] == '/');
}

} // namespace

bool isContainedResourceName(const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool isNameInGameFolders(const std::string& dataFile, const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return false;
    const std::size_t slash = dataFile.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : dataFile.substr(0, slash + 1);
    std::string path;
    // A relative path is read from the search paths: it must not climb above them.
    if (!normalPath(folder + name, path))
        return false;
    if (folder.empty() || folder[0] != '/')
        return true;
    if (isWithin(path, folder))
        return true;
    FileUtils* files = FileUtils::getInstance();
    // A relative search path (the game's own folder is "") lies where the
    // file utilities look for it.
    if (isWithin(path, files->locateDirectory(files->getDefaultResourceRootPath())))
        return true;
    for (const std::string& searchPath : files->getSearchPaths())
        if (isWithin(path, files->locateDirectory(searchPath)))
            return true;
    return false;
}

} // namespace ge
