#pragma once

#include "engine/foundation/FileUtils.h"

namespace ge {

// The file utilities of this host. The "bundle" that relative directories are
// looked up in is a resource root folder: $GE_RESOURCE_ROOT, else the working
// directory, or whatever the runner sets with setBundleRoot. The writable path
// defaults to a per-user folder: $GE_WRITABLE_PATH, else the XDG data
// directory plus the application folder (see setApplicationFolder).
class FileUtilsHost : public FileUtils {
public:
    FileUtilsHost();

    // An absolute folder; a relative one is taken from the working directory.
    void setBundleRoot(const std::string& path);
    const std::string& getBundleRoot() const { return _bundleRoot; }

    // Makes this instance's bundle root, search paths and resolution orders
    // the ones every later instance starts with. The director's reset ends
    // the file utilities and the next getInstance makes new ones: a runner
    // that set a game's folder up keeps it so, and the game still finds its
    // files after a restart. What the game sets later is not kept.
    void keepSetupForNewInstances() const;

    // The name of the application's folders below the per-user data and
    // caches folders, "ge-client" unless set: a runner of several games gives
    // each its own, so that their saved data stay apart. Characters other than
    // letters, digits, ".", "_" and "-" become "_"; an empty name, "." or ".."
    // keep the default. Set it before the writable path is first used.
    static void setApplicationFolder(const std::string& name);
    static const std::string& getApplicationFolder();

    // The per-user caches folder: $GE_CACHES_PATH, else the XDG cache
    // directory plus the application folder. Ends with "/".
    static std::string getCachesDirectory();

    std::string getWritablePath() const override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* bytes, int size) override;
    bool writeToFile(ValueMap& dict, const std::string& fullPath) override;
    // The caller's map loses its NONE entries first (nested ones too).
    bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath) override;
    bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    bool createDirectory(const std::string& dirPath) override;
    std::string locateDirectory(const std::string& directory) const override;

protected:
    bool init() override;
    bool isFileExistInternal(const std::string& filename) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override;
    void valueMapCompact(ValueMap& valueMap) override;
    void valueVectorCompact(ValueVector& valueVector) override;

private:
    std::string _bundleRoot;
};

} // namespace ge
