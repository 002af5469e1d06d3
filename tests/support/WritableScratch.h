#pragma once
// A scratch folder that is the file utilities' writable path while it lives;
// the writable path and the search paths it found come back after.
#include "engine/foundation/FileUtils.h"
#include "tests/support/ScratchFolder.h"

#include <string>
#include <vector>

namespace ge::test {

class WritableScratch : public ScratchFolder {
public:
    explicit WritableScratch(const std::string& name) : ScratchFolder(name)
    {
        FileUtils* files = FileUtils::getInstance();
        _savedWritable = files->getWritablePath();
        _savedSearchPaths = files->getSearchPaths();
        files->setWritablePath(path() + "/");
    }
    ~WritableScratch()
    {
        FileUtils* files = FileUtils::getInstance();
        files->setWritablePath(_savedWritable);
        files->setSearchPaths(_savedSearchPaths);
        files->purgeCachedEntries();
    }

    // The writable path before this folder took its place.
    const std::string& savedWritablePath() const { return _savedWritable; }

private:
    std::string _savedWritable;
    std::vector<std::string> _savedSearchPaths;
};

} // namespace ge::test
