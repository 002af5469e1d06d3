/*
 * Finds, reads and writes the game's files on a desktop-style file system, using a resource root
 * for bundled files and per-user folders for saved data. The root is kept absolute and ending in
 * "/", so lookups simply append relative names to it. Structured reads go from file bytes through
 * PropertyList to a map or vector, and give an empty container when the content doesn't fit. The
 * application folder name and the kept setup live in function-level statics, outside any instance,
 * so they outlast the shared one. A runner therefore sets the folder name before asking for paths
 * and keeps its setup before the instance is replaced.
 */
#include "engine/platform/host/device/FileUtilsHost.h"

#include "engine/platform/PropertyList.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <unistd.h>

namespace ge {

namespace fs = std::filesystem;

namespace {

const char* const kDefaultApplicationFolder = "ge-client";

std::string& applicationFolder()
{
    static std::string folder = kDefaultApplicationFolder;
    return folder;
}

struct Setup {
    std::string bundleRoot;
    std::vector<std::string> searchPaths;
    std::vector<std::string> resolutionOrders;
};

// Empty until keepSetupForNewInstances is called; init() then copies from it, so each new instance
// gets its own lists.
std::optional<Setup>& keptSetup()
{
    static std::optional<Setup> setup;
    return setup;
}

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string envOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// An XDG base directory: its variable, else the home-relative default.
std::string xdgFolder(const char* variable, const char* homeRelative)
{
    // The variable counts only when it holds an absolute path; a relative one is ignored. With
    // XDG_CACHE_HOME unset and HOME as "/home/u", the caches folder becomes
    // "/home/u/.cache/ge-client/".
    const char* xdg = std::getenv(variable);
    if (xdg && *xdg == '/')
        return withSlash(xdg) + applicationFolder() + "/";
    return withSlash(envOr("HOME", "/tmp")) + homeRelative + "/" + applicationFolder() + "/";
}

} // namespace

FileUtils* FileUtils::getInstance()
{
    // Creates the instance at first use and again whenever the shared pointer has been reset to
    // null. If init() fails the object is deleted and null is returned, so the next call tries
    // afresh.
    if (!s_sharedFileUtils) {
        s_sharedFileUtils = new (std::nothrow) FileUtilsHost();
        if (s_sharedFileUtils && !s_sharedFileUtils->init()) {
            delete s_sharedFileUtils;
            s_sharedFileUtils = nullptr;
        }
    }
    return s_sharedFileUtils;
}

FileUtilsHost::FileUtilsHost()
{
    setBundleRoot(envOr("GE_RESOURCE_ROOT", "."));
}

void FileUtilsHost::setBundleRoot(const std::string& path)
{
    // With "/work" as the working directory, "data/../res" becomes "/work/res/". Making it
    // absolute here means a later change of working directory doesn't move the root. Cached full
    // paths may point into the old root, so they are dropped.
    std::error_code ec;
    fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), ec);
    _bundleRoot = withSlash(absolute.lexically_normal().string());
    _fullPathCache.clear();
}

void FileUtilsHost::keepSetupForNewInstances() const
{
    keptSetup() = Setup{_bundleRoot, _searchPathArray, _searchResolutionsOrderArray};
}

bool FileUtilsHost::init()
{
    if (!FileUtils::init())
        return false;
    // Runs after the base init so that the kept values replace whatever the constructor and the
    // base class have set up.
    if (const std::optional<Setup>& kept = keptSetup()) {
        _bundleRoot = kept->bundleRoot;
        _searchPathArray = kept->searchPaths;
        _searchResolutionsOrderArray = kept->resolutionOrders;
    }
    return true;
}

void FileUtilsHost::setApplicationFolder(const std::string& name)
{
    std::string folder = name;
    // "my game!" becomes "my_game_". The cast matters because isalnum is undefined for negative
    // char values, which bytes of UTF-8 text can be. As "/" is replaced too, the name stays a
    // single path component.
    for (char& c : folder)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    applicationFolder() = folder.empty() || folder == "." || folder == ".." ? kDefaultApplicationFolder : folder;
}

const std::string& FileUtilsHost::getApplicationFolder()
{
    return applicationFolder();
}

std::string FileUtilsHost::getCachesDirectory()
{
    std::string dir = withSlash(envOr("GE_CACHES_PATH", xdgFolder("XDG_CACHE_HOME", ".cache")));
    // A failure to create the folder is not reported; the path is returned either way, and the
    // caller finds out when it uses it.
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::string FileUtilsHost::getWritablePath() const
{
    // A path set explicitly on the instance wins over the environment and is returned as it
    // stands, without creating the folder.
    if (!_writablePath.empty())
        return _writablePath;
    // Like a device's documents folder, it exists once anyone asks for it.
    std::string dir = withSlash(envOr("GE_WRITABLE_PATH", xdgFolder("XDG_DATA_HOME", ".local/share")));
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

bool FileUtilsHost::isFileExistInternal(const std::string& filename) const
{
    if (filename.empty())
        return false;
    // The error code overload keeps an unreadable path from throwing; it counts as not existing.
    std::error_code ec;
    if (filename[0] == '/')
        return fs::exists(filename, ec);
    return fs::exists(_bundleRoot + filename, ec);
}

std::string FileUtilsHost::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                              const std::string& filename) const
{
    const std::string path = locateDirectory(directory) + filename;
    std::error_code ec;
    return fs::exists(path, ec) ? path : "";
}

std::string FileUtilsHost::locateDirectory(const std::string& directory) const
{
    // Only a directory starting with "/" is left alone: "img/" is placed below the bundle root,
    // and an empty one gives the root itself. No existence check is made here.
    return (directory.empty() || directory[0] != '/' ? _bundleRoot : "") + directory;
}

bool FileUtilsHost::createDirectory(const std::string& dirPath)
{
    if (isDirectoryExist(dirPath))
        return true;
    std::error_code ec;
    fs::create_directories(dirPath, ec);
    // create_directories returns false when nothing new was made, so success is judged by the
    // error code and by looking for the folder again.
    return !ec && isDirectoryExistInternal(dirPath);
}

ValueMap FileUtilsHost::getValueMapFromFile(const std::string& filename)
{
    const Data data = getDataFromFile(filename);
    return getValueMapFromData(reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()));
}

ValueMap FileUtilsHost::getValueMapFromData(const char* bytes, int size)
{
    Value value;
    // Empty input, a parse failure and a root that is not a map all give an empty map, so callers
    // can't tell these apart from a genuinely empty one.
    if (size <= 0 || !PropertyList::parse(bytes, static_cast<std::size_t>(size), &value) ||
        value.getType() != Value::Type::MAP)
        return ValueMap();
    return std::move(value.asValueMap());
}

ValueVector FileUtilsHost::getValueVectorFromFile(const std::string& filename)
{
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty())
        return ValueVector();
    const Data data = getDataFromFile(fullPath);
    Value value;
    if (data.isNull() || !PropertyList::parse(data.getBytes(), static_cast<std::size_t>(data.getSize()), &value) ||
        value.getType() != Value::Type::VECTOR)
        return ValueVector();
    return std::move(value.asValueVector());
}

bool FileUtilsHost::writeToFile(ValueMap& dict, const std::string& fullPath)
{
    return writeValueMapToFile(dict, fullPath);
}

bool FileUtilsHost::writeValueMapToFile(ValueMap& dict, const std::string& fullPath)
{
    // Compaction works on the caller's own map, before the copy in Value(dict) is made for
    // writing.
    valueMapCompact(dict);
    return PropertyList::writeXMLFile(Value(dict), fullPath);
}

bool FileUtilsHost::writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath)
{
    // The vector is const, so unlike the map version this writes it without compacting it first.
    return PropertyList::writeXMLFile(Value(vecData), fullPath);
}

void FileUtilsHost::valueMapCompact(ValueMap& valueMap)
{
    // erase returns the following entry, and the continue skips the increment below; advancing as
    // well would pass over an entry. A nested container that ends up empty is kept, since only
    // NONE entries are erased.
    for (auto it = valueMap.begin(); it != valueMap.end();) {
        switch (it->second.getType()) {
        case Value::Type::NONE: it = valueMap.erase(it); continue;
        case Value::Type::MAP: valueMapCompact(it->second.asValueMap()); break;
        case Value::Type::VECTOR: valueVectorCompact(it->second.asValueVector()); break;
        default: break;
        }
        ++it;
    }
}

void FileUtilsHost::valueVectorCompact(ValueVector& valueVector)
{
    // Removing an element moves the later ones down: of [1, NONE, 2], the 2 goes from index 2 to
    // index 1.
    for (auto it = valueVector.begin(); it != valueVector.end();) {
        switch (it->getType()) {
        case Value::Type::NONE: it = valueVector.erase(it); continue;
        case Value::Type::MAP: valueMapCompact(it->asValueMap()); break;
        case Value::Type::VECTOR: valueVectorCompact(it->asValueVector()); break;
        default: break;
        }
        ++it;
    }
}

} // namespace ge
