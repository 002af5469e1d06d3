/*
 * Turns the names a game uses into full paths, and reads, writes, lists and removes files there. A
 * relative name goes through the lookup dictionary, then is tried under every search path and
 * resolution folder in order; the first file that exists wins and is cached under the name asked
 * for. Reads go through getContents, which fills a resizable buffer and charges a running load's
 * budget. Writes share one helper that returns the system's error code, so that failures are
 * logged with their reason. Changing the dictionary or setting a whole search list clears the path
 * cache, because cached answers depend on them.
 */
#include "engine/foundation/FileUtils.h"

#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/ZipUtils.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <typeinfo>

namespace ge {

namespace {

// Zip entries are read in slices of this size, the block growing with them.
constexpr std::size_t kZipReadChunk = 64 * 1024;

} // namespace

FileUtils* FileUtils::s_sharedFileUtils = nullptr;
// Gates the "file not found" log lines of fullPathForLoading and fullPathForReading; lookups give
// the same result either way.
bool FileUtils::s_popupNotify = true;

// Takes the block out of the Data, reallocates it and gives it back, so the bytes that fit are
// kept. Data's blocks must therefore come from the malloc family.
void ResizableBufferAdapter<Data>::resize(std::size_t size)
{
    if (static_cast<std::int64_t>(size) == _d->getSize())
        return;
    std::int64_t oldSize = 0;
    unsigned char* old = _d->takeBuffer(&oldSize);
    auto* bytes = static_cast<unsigned char*>(std::realloc(old, size));
    // A failed realloc leaves the old block valid, so it goes back with its old size. Callers
    // notice by checking what they then read, not by a result from here.
    if (!bytes && size > 0) {
        _d->adoptBuffer(old, oldSize);
        return;
    }
    // realloc to zero may return null or a small block; either can be freed, and the Data stays
    // empty.
    if (size == 0) {
        std::free(bytes);
        return;
    }
    _d->adoptBuffer(bytes, static_cast<std::int64_t>(size));
}

void FileUtils::destroyInstance()
{
    // Deleting null does nothing, so this may be called with no instance. The pointer is cleared
    // afterwards so that nothing keeps using the freed object.
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

FileUtils::FileUtils()
{
    _fullPathCache.max_load_factor(1.0f);
}

FileUtils::~FileUtils()
{
    // Not a Ref, and the director's reset ends it: a script's handle is told here.
    ScriptEngineRegistry::dropNativeBinding(this, typeid(FileUtils).name());
}

bool FileUtils::init()
{
    // Both lists need at least one entry, since a lookup loops over one inside the other and an
    // empty list would find nothing. The resource root must be set before this runs.
    _searchPathArray.push_back(_defaultResRootPath);
    _searchResolutionsOrderArray.push_back("");
    return true;
}

// Cached paths are returned without looking at the disk again, so call this after cached files are
// moved or deleted. Misses are not cached: a file that appears later is found without it.
void FileUtils::purgeCachedEntries()
{
    _fullPathCache.clear();
}

// The status is dropped, so a missing file and an empty one both give an empty string, and a read
// cut short gives the part that arrived.
std::string FileUtils::getStringFromFile(const std::string& filename)
{
    std::string s;
    ResizableBufferAdapter<std::string> buffer(&s);
    getContents(filename, &buffer);
    return s;
}

Data FileUtils::getDataFromFile(const std::string& filename)
{
    Data d;
    ResizableBufferAdapter<Data> buffer(&d);
    getContents(filename, &buffer);
    return d;
}

FileUtils::Status FileUtils::getContents(const std::string& filename, ResizableBuffer* buffer)
{
    if (filename.empty())
        return Status::NotExists;
    const std::string fullPath = getInstance()->fullPathForFilename(filename);
    if (fullPath.empty())
        return Status::NotExists;
    FILE* fp = std::fopen(getSuitableFOpen(fullPath).c_str(), "rb");
    if (!fp)
        return Status::OpenFailed;
    // The size is taken from the open handle rather than the path, so it belongs to the file being
    // read even if the path is replaced meanwhile.
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        std::fclose(fp);
        return Status::ReadFailed;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // A file read while a load runs counts against the load: its entries
    // may name the same file any number of times (under any path).
    const std::shared_ptr<LoadBudget> load = LoadBudget::current();
    // The charge comes before the buffer grows, so a refused file costs no memory. Device and
    // inode let the budget recognise one file behind different paths.
    if (load &&
        !load->takeFile(fullPath, size, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino))) {
        std::fclose(fp);
        return Status::ReadFailed;
    }
    buffer->resize(size);
    // If the buffer could not be allocated, this stays 0 and the short-read branch below reports
    // the failure.
    std::size_t readSize = 0;
    if (size > 0 && buffer->buffer())
        readSize = std::fread(buffer->buffer(), 1, size, fp);
    std::fclose(fp);
    if (readSize < size) {
        // Trimmed to the bytes that arrived, so the tail does not pass for file content.
        buffer->resize(readSize);
        return Status::ReadFailed;
    }
    return Status::OK;
}

// The block comes from realloc in the buffer adapter and passes to the caller, who releases it
// with free. The size pointer may be null; on failure it is set to 0 and null is returned.
unsigned char* FileUtils::getFileData(const std::string& filename, const char* mode, std::int64_t* size)
{
    Data d;
    ResizableBufferAdapter<Data> buffer(&d);
    if (getContents(filename, &buffer) != Status::OK) {
        if (size)
            *size = 0;
        return nullptr;
    }
    std::int64_t n = 0;
    unsigned char* bytes = d.takeBuffer(&n);
    if (size)
        *size = n;
    return bytes;
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             std::int64_t* size)
{
    *size = 0;
    if (zipFilePath.empty())
        return nullptr;
    unzFile file = unzOpen(getSuitableFOpen(zipFilePath).c_str());
    if (!file)
        return nullptr;
    unsigned char* buffer = nullptr;
    char entryName[260];
    unz_file_info info;
    // The 1 asks for a case-sensitive match. Opening the entry comes last in the chain, so a
    // failed earlier test leaves no open entry to close, and an entry stating more than the
    // inflate limit is turned away before any allocation.
    if (unzLocateFile(file, filename.c_str(), 1) == UNZ_OK &&
        unzGetCurrentFileInfo(file, &info, entryName, sizeof(entryName), nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.uncompressed_size <= ZipUtils::getMaxInflatedSize() && unzOpenCurrentFile(file) == UNZ_OK) {
        // The size in the archive is only a claim: the block grows as data
        // arrives, and what arrives must match the claim and the checksum.
        const std::size_t stated = info.uncompressed_size;
        // At least one byte, so an empty entry returns a non-null block with size 0, which a
        // caller can tell from a failure.
        std::size_t capacity = std::min<std::size_t>(std::max<std::size_t>(stated, 1), kZipReadChunk);
        buffer = static_cast<unsigned char*>(std::malloc(capacity));
        std::size_t got = 0;
        bool ok = buffer != nullptr;
        while (ok && got < stated) {
            if (got == capacity) {
                // Doubles up to the stated size. For 150000 bytes the capacity goes 65536, 131072,
                // 150000, so a false claim costs at most about twice what really arrived, or the
                // first slice.
                capacity = std::min(capacity * 2, stated);
                auto* bigger = static_cast<unsigned char*>(std::realloc(buffer, capacity));
                ok = bigger != nullptr;
                if (!ok)
                    break;
                buffer = bigger;
            }
            const int n = unzReadCurrentFile(
                file, buffer + got, static_cast<unsigned>(std::min<std::size_t>(capacity - got, kZipReadChunk)));
            // Zero means the data ended before the stated size and a negative value is a minizip
            // error; both fail the entry.
            ok = n > 0;
            got += ok ? static_cast<std::size_t>(n) : 0;
        }
        unsigned char extra;
        // Reading one byte more must give nothing, which shows that the entry ends where it
        // claimed. minizip compares the checksum on close once the entry has been read to its end.
        ok = ok && unzReadCurrentFile(file, &extra, 1) == 0;
        // A damaged entry (bad CRC, short data) is a failure, not a partly filled block.
        const bool crcOk = unzCloseCurrentFile(file) == UNZ_OK;
        if (!ok || !crcOk) {
            std::free(buffer);
            buffer = nullptr;
        } else {
            *size = static_cast<std::int64_t>(stated);
        }
    }
    unzClose(file);
    return buffer;
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const
{
    if (filename.empty())
        return "";
    // An absolute path is returned as given, without checking that it exists; isFileExist and
    // fullPathForReading test it themselves.
    if (isAbsolutePath(filename))
        return filename;
    auto cached = _fullPathCache.find(filename);
    if (cached != _fullPathCache.end())
        return cached->second;
    // The dictionary is applied once, before the search, while the cache below is keyed by the
    // name asked for, so a later hit skips both steps.
    const std::string newName = resolveLookupFilename(filename);
    for (const auto& searchPath : _searchPathArray) {
        // Every resolution is tried under one search path before the next path is considered, so
        // the order of search paths outweighs the order of resolutions.
        for (const auto& resolution : _searchResolutionsOrderArray) {
            std::string fullPath = getPathForFilename(newName, resolution, searchPath);
            if (!fullPath.empty()) {
                _fullPathCache.emplace(filename, fullPath);
                return fullPath;
            }
        }
    }
    return "";
}

std::string FileUtils::fullPathForLoading(const std::string& filename) const
{
    std::string fullPath = fullPathForFilename(filename);
    if (!fullPath.empty() || filename.empty() || !s_popupNotify)
        return fullPath;
    // Rebuilds the candidates in the order the lookup tried them, for the message alone. For
    // "ui/ok.png" the folder is "ui/" and the file "ok.png"; a name without a slash has an empty
    // folder.
    const std::string newName = resolveLookupFilename(filename);
    const auto slash = newName.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : newName.substr(0, slash + 1);
    const std::string file = newName.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string tried;
    for (const auto& searchPath : _searchPathArray)
        for (const auto& resolution : _searchResolutionsOrderArray)
            tried += (tried.empty() ? "" : ", ") + locateDirectory(searchPath + dir + resolution) + file;
    logOnce("file not found: %s (looked for %s)", filename.c_str(), tried.c_str());
    return fullPath;
}

std::string FileUtils::fullPathForReading(const std::string& filename) const
{
    if (!isAbsolutePath(filename))
        return fullPathForLoading(filename);
    // An absolute path comes back even when the file is missing, so the open that follows reports
    // the failure; only the log line is added here.
    if (s_popupNotify && !isFileExistInternal(filename))
        logOnce("file not found: %s", filename.c_str());
    return filename;
}

// Any early return leaves the current dictionary in force: file not found, nothing parsed, no
// metadata map, or a version other than 1. Past those checks the old dictionary is replaced, with
// an empty one if the file has no "filenames" map.
void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename)
{
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty())
        return;
    ValueMap dict = getInstance()->getValueMapFromFile(fullPath);
    if (dict.empty())
        return;
    auto metadata = dict.find("metadata");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP)
        return;
    const ValueMap& meta = metadata->second.asValueMap();
    auto version = meta.find("version");
    if (version == meta.end() || version->second.asInt() != 1)
        return;
    auto filenames = dict.find("filenames");
    if (filenames != dict.end() && filenames->second.getType() == Value::Type::MAP)
        setFilenameLookupDictionary(filenames->second.asValueMap());
    else
        setFilenameLookupDictionary(ValueMap());
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict)
{
    // Cached paths were resolved through the old dictionary and would hide the new names.
    _fullPathCache.clear();
    _filenameLookupDict = filenameLookupDict;
}

std::string FileUtils::resolveLookupFilename(const std::string& filename) const
{
    auto it = _filenameLookupDict.find(filename);
    return it == _filenameLookupDict.end() ? filename : it->second.asString();
}

// Puts a file beside another one: "tiles.png" with "maps/level.tmx" gives "maps/tiles.png". If the
// second has no slash, rfind gives npos, npos + 1 wraps to 0 and the prefix is empty. Existence is
// not checked.
std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile)
{
    return relativeFile.substr(0, relativeFile.rfind('/') + 1) + resolveLookupFilename(filename);
}

static std::string withTrailingSlash(std::string path)
{
    // An empty string stays empty: it stands for the unnamed resolution, and a slash would turn it
    // into a path part.
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// A lookup walks search paths times resolutions for every name it misses: a
// list keeps each entry once (the first place counts, so a repeat changes no
// lookup) and at most this many. Answers false for an entry left out.
constexpr std::size_t kMaxSearchEntries = 64;

static bool addSearchEntry(std::vector<std::string>& list, std::string entry, bool front)
{
    auto found = std::find(list.begin(), list.end(), entry);
    if (found != list.end()) {
        // A repeat added at the back keeps its earlier place, while one added at the front moves
        // there. As the move frees its old place first, it works on a full list too.
        if (!front)
            return true;
        list.erase(found);
    } else if (list.size() >= kMaxSearchEntries) {
        return false;
    }
    list.insert(front ? list.begin() : list.end(), std::move(entry));
    return true;
}

// A list the setters fill: the entries in order, then the one that must be
// there (the resource root, the unnamed resolution) if it is not already.
template <class ToEntry>
static void setSearchEntries(std::vector<std::string>& list, const std::vector<std::string>& given,
                             const std::string& always, ToEntry toEntry, const char* what)
{
    list.clear();
    std::size_t leftOut = 0;
    // Repeats answer true and are not counted. With 70 different entries, 64 are kept and 6 are
    // counted as left out.
    for (const auto& item : given)
        leftOut += addSearchEntry(list, toEntry(item), false) ? 0 : 1;
    // Appended past the limit if need be, so the list can hold one more than the limit; without
    // it, files directly in the root or outside a resolution folder could not be found.
    if (std::find(list.begin(), list.end(), always) == list.end())
        list.push_back(always);
    if (leftOut > 0)
        log("FileUtils: %zu %s beyond the first %zu left out", leftOut, what, kMaxSearchEntries);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder)
{
    _fullPathCache.clear();
    setSearchEntries(_searchResolutionsOrderArray, searchResolutionsOrder, "", withTrailingSlash, "resolution orders");
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front)
{
    if (!addSearchEntry(_searchResolutionsOrderArray, withTrailingSlash(order), front))
        log("FileUtils: resolution order %s left out, %zu already", order.c_str(), kMaxSearchEntries);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    _fullPathCache.clear();
    setSearchEntries(
        _searchPathArray, searchPaths, _defaultResRootPath,
        [this](const std::string& path) {
            // Relative search paths are placed under the resource root before duplicates are
            // compared, so "ui" and "ui/" count as one entry.
            return withTrailingSlash(isAbsolutePath(path) ? path : _defaultResRootPath + path);
        },
        "search paths");
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    const std::string entry = withTrailingSlash(isAbsolutePath(path) ? path : _defaultResRootPath + path);
    if (!addSearchEntry(_searchPathArray, entry, front))
        log("FileUtils: search path %s left out, %zu already", entry.c_str(), kMaxSearchEntries);
}

// The resolution folder goes between the file's own folder and its name: "ui/ok.png" with
// resolution "hd/" and search path "/res/" is looked for at "/res/ui/hd/ok.png". The answer is
// empty when no such file exists.
std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath) const
{
    std::string file = filename;
    std::string filePath;
    const auto slash = filename.rfind('/');
    if (slash != std::string::npos) {
        filePath = filename.substr(0, slash + 1);
        file = filename.substr(slash + 1);
    }
    return getFullPathForDirectoryAndFilename(searchPath + filePath + resolutionDirectory, file);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                          const std::string& filename) const
{
    std::string path = withTrailingSlash(directory) + filename;
    return isFileExistInternal(path) ? path : "";
}

// Gives an empty map whatever the name; loadFilenameLookupDictionaryFromFile takes an empty map as
// nothing to load.
ValueMap FileUtils::getValueMapFromFile(const std::string&)
{
    return ValueMap();
}
ValueMap FileUtils::getValueMapFromData(const char*, int)
{
    return ValueMap();
}
bool FileUtils::writeToFile(ValueMap&, const std::string&)
{
    return false;
}
bool FileUtils::writeValueMapToFile(ValueMap&, const std::string&)
{
    return false;
}
bool FileUtils::writeValueVectorToFile(const ValueVector&, const std::string&)
{
    return false;
}
ValueVector FileUtils::getValueVectorFromFile(const std::string&)
{
    return ValueVector();
}

namespace {

// The system's reason for the failure just met; one that left none is an
// input/output error.
int lastError()
{
    return errno != 0 ? errno : EIO;
}

// Writes every byte: 0, or the system's reason for failing. A short write or
// a flush that fails (disk full) is not success.
int writeBytes(const void* bytes, std::size_t size, const std::string& path, bool sync = false)
{
    // Cleared first, so an error left by some earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return lastError();
    // fwrite is skipped for zero bytes, where the pointer may be null; opening with "wb" has
    // already made the file empty.
    int error = size == 0 || std::fwrite(bytes, 1, size, fp) == size ? 0 : lastError();
    // On disk before a rename makes it the file: else a crash could leave an empty one.
    if (sync && !error && (std::fflush(fp) != 0 || fsync(fileno(fp)) != 0))
        error = lastError();
    // Buffered data may reach the system only at close, so its result counts too. The file is
    // closed in either case, and the first error met is the one kept.
    if (std::fclose(fp) != 0 && !error)
        error = lastError();
    return error;
}

// Whether the write succeeded; a failure is logged with the path and the
// system's reason, once for each.
bool wrote(int error, const std::string& path)
{
    if (error != 0)
        logOnce("FileUtils: cannot write %s: %s", path.c_str(), std::strerror(error));
    return error == 0;
}

} // namespace

// Called after a successful write, to tell the user where a relative path ended up. It changes
// nothing on disk, and absolute and empty paths return at once.
void FileUtils::sayRelativeWrite(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path where = fs::absolute(path, ec);
    if (!ec)
        where = fs::weakly_canonical(where, ec);
    // Started in the game's folder, the file is where reads of its name look.
    const std::string found = s_sharedFileUtils ? s_sharedFileUtils->fullPathForFilename(path) : "";
    std::error_code notSame;
    // Compares the files themselves rather than the path text, so a link or another spelling of
    // the same file brings no message.
    if (!found.empty() && fs::equivalent(found, where, notSame))
        return;
    // Empty without a shared instance; the message then names the game's own folder instead of a
    // full path.
    const std::string writable = s_sharedFileUtils ? s_sharedFileUtils->getWritablePath() : "";
    logOnce("FileUtils: %s is a relative path: it was written to %s, the process's working folder, where reads do "
            "not look; getWritablePath() .. \"%s\" is %s",
            path.c_str(), ec ? path.c_str() : where.c_str(), path.c_str(),
            writable.empty() ? "the game's own folder" : (writable + path).c_str());
}

// Writes "save.json.tmp" beside "save.json", flushes it to disk and renames it over the target.
// The rename replaces the file in one step, so a reader sees either the old contents or the new,
// and a failed write leaves the old file in place. Two writers of one path would share the
// temporary name.
bool FileUtils::replaceFileContents(const std::string& contents, const std::string& fullPath)
{
    const std::string temp = fullPath + ".tmp";
    int error = writeBytes(contents.data(), contents.size(), temp, true);
    if (!error && std::rename(temp.c_str(), fullPath.c_str()) != 0)
        error = lastError();
    // A half-written temporary file must not stay behind after a failure.
    if (error)
        std::remove(temp.c_str());
    if (!wrote(error, fullPath))
        return false;
    sayRelativeWrite(fullPath);
    return true;
}

// Opens the target itself, so its old contents are gone once the write starts; replaceFileContents
// is the one that keeps them when the write fails.
bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath)
{
    if (!wrote(writeBytes(dataStr.data(), dataStr.size(), getSuitableFOpen(fullPath)), fullPath))
        return false;
    sayRelativeWrite(fullPath);
    return true;
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath)
{
    if (!wrote(writeBytes(data.getBytes(), static_cast<std::size_t>(data.getSize()), getSuitableFOpen(fullPath)),
               fullPath))
        return false;
    sayRelativeWrite(fullPath);
    return true;
}

bool FileUtils::isFileExist(const std::string& filename) const
{
    if (isAbsolutePath(filename))
        return isFileExistInternal(filename);
    // A relative name goes through the full lookup, so a file found here is cached for the read
    // that usually follows.
    return !fullPathForFilename(filename).empty();
}

std::string FileUtils::getFileExtension(const std::string& filePath) const
{
    const auto dot = filePath.rfind('.');
    if (dot == std::string::npos)
        return "";
    std::string ext = filePath.substr(dot);
    // Lower-cased, so "Hero.PNG" gives ".png", dot included. The unsigned char parameter matters
    // because tolower is undefined for negative values, which a plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool FileUtils::isDirectoryExistInternal(const std::string& dirPath) const
{
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder.
    return stat(dirPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const
{
    if (isAbsolutePath(dirPath))
        return isDirectoryExistInternal(dirPath);
    auto cached = _fullPathCache.find(dirPath);
    // The folder is tested again even on a cache hit, as it may have been removed since, or the
    // cached path may be that of a file.
    if (cached != _fullPathCache.end())
        return isDirectoryExistInternal(cached->second);
    // Each candidate is tested where it lies: looking it up as a name would
    // walk every search path and resolution again for each one.
    for (const auto& searchPath : _searchPathArray) {
        for (const auto& resolution : _searchResolutionsOrderArray) {
            const std::string candidate = locateDirectory(searchPath + dirPath + resolution);
            if (isDirectoryExistInternal(candidate)) {
                _fullPathCache.emplace(dirPath, candidate);
                return true;
            }
        }
    }
    return false;
}

bool FileUtils::createDirectory(const std::string& path)
{
    if (isDirectoryExist(path))
        return true;
    std::size_t partStart = 0;
    // Runs one step past the end, so a last part without a trailing slash is created too. For
    // "/a/b" the leading slash gives an empty part, then "/a/" and "/a/b" are made in turn, each
    // parent before its child.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\')
            continue;
        const bool emptyPart = i == partStart;
        const std::string prefix = path.substr(0, i < path.size() ? i + 1 : i);
        partStart = i + 1;
        if (emptyPart)
            continue;
        // EEXIST is accepted because another process or thread may create the folder between the
        // check and mkdir.
        if (!isDirectoryExistInternal(prefix) && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Removes the tree without a shell, deepest entries first; the first entry
// that cannot be removed stops the walk (entries removed before it stay removed).
bool FileUtils::removeDirectory(const std::string& path)
{
    namespace fs = std::filesystem;
    if (path.empty())
        return false;
    std::error_code ec;
    // A trailing slash would make the status (and the walk) follow a link.
    std::string named = path;
    while (named.size() > 1 && named.back() == '/')
        named.pop_back();
    const fs::file_status status = fs::symlink_status(named, ec);
    if (!fs::exists(status))
        return false;
    // A link is removed itself: the folder it points to is not this one to empty.
    if (fs::is_symlink(status)) {
        if (std::remove(named.c_str()) == 0)
            return true;
        log("Fail to remove: %s ", named.c_str());
        return false;
    }
    // The whole tree is listed before anything is removed, so deletions cannot disturb the walk.
    // Links to folders are listed but not entered, and are later removed as links.
    std::vector<fs::path> entries;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    // An unreadable folder, or a path that is a plain file, ends here with nothing removed.
    if (ec) {
        log("Fail to remove: %s ", path.c_str());
        return false;
    }
    // A directory always precedes its contents in the walk, so reverse order is depth first.
    entries.emplace(entries.begin(), path);
    // For d, d/a, d/a/x, d/b the order is d/b, d/a/x, d/a, d: each folder is empty by the time it
    // is removed, as std::remove requires.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (std::remove(it->c_str()) != 0) {
            log("Fail to remove: %s ", it->c_str());
            return false;
        }
    }
    return true;
}

bool FileUtils::removeFile(const std::string& filepath)
{
    return std::remove(filepath.c_str()) == 0;
}

// The parts are joined as they stand, so the path must end with a slash.
bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name)
{
    return renameFile(path + oldname, path + name);
}

bool FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath)
{
    // On POSIX systems an existing target file is replaced, and a move to another file system
    // fails.
    return std::rename(oldfullpath.c_str(), newfullpath.c_str()) == 0;
}

// A relative name that no search path holds gives 0, the same as an empty file; a path that cannot
// be examined, such as a missing absolute one, gives -1.
std::int64_t FileUtils::getFileSize(const std::string& filepath)
{
    const std::string fullpath = isAbsolutePath(filepath) ? filepath : fullPathForFilename(filepath);
    if (fullpath.empty())
        return 0;
    struct stat st;
    if (stat(fullpath.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

} // namespace ge
