#pragma once
// A folder of its own below the temporary folder, removed with everything in
// it when the test lets go of it.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ge::test {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name = "scratch")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / ("ge-" + name + "-XXXXXX")).string();
        const char* made = mkdtemp(pattern.data());
        _path = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
        _owned = made != nullptr;
    }
    ~ScratchFolder()
    {
        std::error_code error;
        if (_owned)
            std::filesystem::remove_all(_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of a file in the folder (nothing is written).
    std::string file(const std::string& name) const { return (_path / name).string(); }
    // Writes the bytes to a file in the folder (and its subfolders); its path.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const auto path = _path / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string path() const { return _path.string(); }

private:
    std::filesystem::path _path;
    bool _owned = false;
};

} // namespace ge::test
