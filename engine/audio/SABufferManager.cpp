/*
 * Resolves sound paths and maps each path string to a small integer id under which the sound
 * engine holds its data. Ids come from the free list first, then from a counter, and return to the
 * list on release or failed load.
 */
#include "engine/audio/SABufferManager.h"

#include "engine/audio/SASoundEngine.h"
#include "engine/foundation/FileUtils.h"

#include <sys/stat.h>

std::string SAUtilities::fullPathFromRelativePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string candidate = ge::FileUtils::getInstance()->getDefaultResourceRootPath() + folder + name;
    // A directory of that name does not count, only a regular file.
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return candidate;
    return path;
}

SABufferManager::SABufferManager(SASoundEngine* soundEngine) : _soundEngine(soundEngine)
{
    _loadedBuffers.reserve(64);
}

int SABufferManager::bufferForFile(const std::string& filePath, bool create)
{
    auto it = _loadedBuffers.find(filePath);
    if (it != _loadedBuffers.end())
        return it->second;
    if (!create)
        return -1;
    int soundId;
    if (!_freedBuffers.empty()) {
        soundId = _freedBuffers.back();
        _freedBuffers.pop_back();
    } else {
        soundId = _nextBufferId++;
    }
    if (_soundEngine->loadBuffer(soundId, filePath)) {
        _loadedBuffers[filePath] = soundId;
        return soundId;
    }
    // The failed path is not recorded, so the next request tries it again. If the first file
    // fails, id 0 goes to the next one.
    _freedBuffers.push_back(soundId);
    return -1;
}

void SABufferManager::releaseBufferForFile(const std::string& filePath)
{
    const int soundId = bufferForFile(filePath, false);
    if (soundId == -1)
        return;
    // Unloaded before the id is freed, since the next new path may take that id.
    _soundEngine->unloadBuffer(soundId);
    _loadedBuffers.erase(filePath);
    _freedBuffers.push_back(soundId);
}
