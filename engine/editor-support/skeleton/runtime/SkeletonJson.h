#pragma once
// Reads skeleton data from the editor's JSON export. Every count, index and
// name the file gives is checked: a malformed file gives null and a log line.
#include <cstddef>
#include <memory>
#include <string>

namespace skel {

class AttachmentLoader;
class SkeletonData;

class SkeletonJson {
public:
    explicit SkeletonJson(AttachmentLoader* loader) : _loader(loader) {}

    std::unique_ptr<SkeletonData> readSkeletonDataFile(const std::string& path);
    std::unique_ptr<SkeletonData> readSkeletonData(const char* json, std::size_t length);
    // Why the last read failed ("" after a success).
    const std::string& getError() const { return _error; }

    // Positions, lengths and offsets are multiplied by this at load.
    float scale = 1;

    static constexpr int kMaxBones = 4096;
    static constexpr int kMaxSlots = 4096;
    static constexpr int kMaxKeys = 1 << 16;
    static constexpr int kMaxVertices = 65535; // indices are 16 bits
    static constexpr int kMaxNesting = 64;

private:
    AttachmentLoader* _loader;
    std::string _error;
};

} // namespace skel
