#pragma once
// Gives each distinct file path a sound id of the sound engine, loads it, and
// hands the ids of unloaded or failed files out again (last freed first).
// Main thread only.

#include <string>
#include <unordered_map>
#include <vector>

class SASoundEngine;

class SAUtilities {
public:
    // An absolute path as it is; "" stays "" (no file); any other path is
    // looked up as a resource of that name in that folder of the application
    // bundle (the resource root), and comes back unchanged when not there.
    static std::string fullPathFromRelativePath(const std::string& path);
};

class SABufferManager {
public:
    explicit SABufferManager(SASoundEngine* soundEngine);

    // The sound id of the path, loading it when new and create is true; -1
    // when unknown (create false) or when the load failed.
    int bufferForFile(const std::string& filePath, bool create);
    void releaseBufferForFile(const std::string& filePath);

private:
    SASoundEngine* _soundEngine;
    std::unordered_map<std::string, int> _loadedBuffers;
    std::vector<int> _freedBuffers;
    int _nextBufferId = 0;
};
