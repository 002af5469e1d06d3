#pragma once

#include "engine/foundation/Data.h"
#include "engine/foundation/Value.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

// What whole-file reads fill: a caller's string or byte buffer.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    virtual void resize(std::size_t size) = 0;
    // The first byte, null when empty.
    virtual void* buffer() const = 0;
};

template <typename T>
class ResizableBufferAdapter;

template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* s) : _s(s) {}
    void resize(std::size_t size) override { _s->resize(size); }
    void* buffer() const override { return _s->empty() ? nullptr : &(*_s)[0]; }

private:
    std::string* _s;
};

template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* d) : _d(d) {}
    // Reallocates to exactly size bytes; a failed allocation keeps the data as it was.
    void resize(std::size_t size) override;
    void* buffer() const override { return _d->getBytes(); }

private:
    Data* _d;
};

// The one road to resource files and the writable folder: names are resolved
// through search paths x resolution orders and remembered in a full-path cache.
// Main thread only, except that absolute paths may be read from any thread.
class FileUtils {
public:
    enum class Status {
        OK = 0,
        NotExists = 1,
        OpenFailed = 2,
        ReadFailed = 3
    };

    static FileUtils* getInstance();
    static void destroyInstance();

    virtual ~FileUtils();

    virtual void purgeCachedEntries();
    virtual std::string getStringFromFile(const std::string& filename);
    virtual Data getDataFromFile(const std::string& filename);
    // ReadFailed too when a load in progress has no bytes left for the file.
    virtual Status getContents(const std::string& filename, ResizableBuffer* buffer);
    // malloc'd bytes the caller frees, or null with *size 0. The mode is ignored.
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, std::int64_t* size);
    // One entry of a zip archive (the archive path is used as given), malloc'd; null with *size 0.
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              std::int64_t* size);
    virtual std::string fullPathForFilename(const std::string& filename) const;
    // fullPathForFilename for a load that needs the file: a name found nowhere
    // is logged (once) in one line with the places it was looked for, unless
    // pop-up notices are off. Probes (isFileExist) stay quiet.
    std::string fullPathForLoading(const std::string& filename) const;
    // fullPathForLoading for a read a script asked for: an absolute path
    // that is not there is said (once) too.
    std::string fullPathForReading(const std::string& filename) const;
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);
    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual const std::vector<std::string>& getSearchResolutionsOrder() const { return _searchResolutionsOrderArray; }
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual const std::vector<std::string>& getSearchPaths() const { return _searchPathArray; }
    // File name -> full path of every name resolved so far (main thread only).
    const std::unordered_map<std::string, std::string>& getFullPathCache() const { return _fullPathCache; }
    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string& writablePath) { _writablePath = writablePath; }
    virtual void setPopupNotify(bool notify) { s_popupNotify = notify; }
    virtual bool isPopupNotify() const { return s_popupNotify; }

    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* bytes, int size);
    virtual bool writeToFile(ValueMap& dict, const std::string& fullPath);
    virtual bool writeStringToFile(const std::string& dataStr, const std::string& fullPath);
    // True only when every byte reached the file (a short write or full disk gives false).
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);
    virtual bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath);
    virtual bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath);
    // Writes to a temporary file beside fullPath and renames it over fullPath:
    // for files read back at the next start, which a failed write (false) must
    // leave as they were.
    static bool replaceFileContents(const std::string& contents, const std::string& fullPath);
    virtual std::string getSuitableFOpen(const std::string& filenameUtf8) const { return filenameUtf8; }
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    virtual bool isFileExist(const std::string& filename) const;
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }
    virtual bool isDirectoryExist(const std::string& dirPath) const;
    virtual bool createDirectory(const std::string& dirPath);
    virtual bool removeDirectory(const std::string& dirPath);
    virtual bool removeFile(const std::string& filepath);
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    virtual bool renameFile(const std::string& oldfullpath, const std::string& newfullpath);
    // Size in bytes; 0 for an unresolvable relative name, -1 when the file cannot be queried.
    virtual std::int64_t getFileSize(const std::string& filepath);

    void addSearchPath(const std::string& path, bool front = false);
    void setDefaultResourceRootPath(const std::string& path) { _defaultResRootPath = path; }
    const std::string& getDefaultResourceRootPath() const { return _defaultResRootPath; }
    // Where a search directory lies (relative ones are relative to the
    // resource root of the platform half): for messages, and for telling
    // whether a path lies in the game's folders.
    virtual std::string locateDirectory(const std::string& directory) const { return directory; }

protected:
    FileUtils();

    virtual bool init();
    virtual std::string resolveLookupFilename(const std::string& filename) const;
    virtual bool isFileExistInternal(const std::string& filename) const = 0;
    virtual bool isDirectoryExistInternal(const std::string& dirPath) const;
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath) const;
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename) const;
    // After a write to a relative path, which lands in the process's working
    // folder where no read looks: says once where it went and where such
    // files belong.
    static void sayRelativeWrite(const std::string& path);
    virtual void valueMapCompact(ValueMap& valueMap) {}
    virtual void valueVectorCompact(ValueVector& valueVector) {}

    ValueMap _filenameLookupDict;
    std::vector<std::string> _searchResolutionsOrderArray;
    std::vector<std::string> _searchPathArray;
    std::string _defaultResRootPath;
    // Filled by const lookups, hence mutable.
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;

    static FileUtils* s_sharedFileUtils;
    static bool s_popupNotify;
};

} // namespace ge
