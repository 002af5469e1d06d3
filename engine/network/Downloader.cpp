#include "engine/network/Downloader.h"

#include "engine/network/DownloaderHost.h"

#include <filesystem>
#include <system_error>

namespace ge {
namespace network {

namespace fs = std::filesystem;

namespace {

std::string g_writableRoot;

bool hasParentStep(const fs::path& path)
{
    for (const auto& part : path)
        if (part == "..")
            return true;
    return false;
}

} // namespace

DownloadTask::~DownloadTask() = default;

Downloader::Downloader() : Downloader(DownloaderHints()) {}

Downloader::Downloader(const DownloaderHints& hints) : _platformImpl(new DownloaderHost(hints))
{
    _platformImpl->progressHandler = [this](const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                                            int64_t totalBytesExpected, IDownloaderImpl::TransferDataToBuffer&) {
        if (taskProgressCallback)
            taskProgressCallback(task, bytesReceived, totalBytesReceived, totalBytesExpected);
    };
    _platformImpl->finishHandler = [this](const DownloadTask& task, int errorCode, int errorCodeInternal,
                                          const std::string& errorStr, std::vector<unsigned char>& data) {
        if (errorCode != DownloadTask::NO_FAILURE) {
            if (taskErrorCallback)
                taskErrorCallback(task, errorCode, errorCodeInternal, errorStr);
        } else if (!task.storagePath.empty()) {
            if (fileTaskSuccessCallback)
                fileTaskSuccessCallback(task);
        } else if (dataTaskSuccessCallback) {
            dataTaskSuccessCallback(task, data);
        }
    };
}

Downloader::~Downloader()
{
    _platformImpl.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDataDownloadTask(const std::string& srcUrl,
                                                                       const std::string& identifier)
{
    auto task = std::make_shared<DownloadTask>();
    task->url = srcUrl;
    task->identifier = identifier;
    return startTask(task, srcUrl.empty() ? "URL or is empty." : nullptr);
}

std::shared_ptr<const DownloadTask> Downloader::createFileDownloadTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier)
{
    auto task = std::make_shared<DownloadTask>();
    task->url = srcUrl;
    task->storagePath = storagePath;
    task->identifier = identifier;
    const char* problem = nullptr;
    std::string resolved;
    if (srcUrl.empty() || storagePath.empty())
        problem = "URL or storage path is empty.";
    else if (!resolveStoragePath(storagePath, resolved))
        problem = "Storage path is outside the writable folder.";
    return startTask(task, problem);
}

std::shared_ptr<const DownloadTask> Downloader::startTask(const std::shared_ptr<DownloadTask>& task,
                                                          const char* problem)
{
    if (problem) {
        if (taskErrorCallback)
            taskErrorCallback(*task, DownloadTask::BAD_ARGUMENTS, 0, problem);
        return nullptr;
    }
    std::shared_ptr<const DownloadTask> shared = task;
    task->platformTask.reset(_platformImpl->createPlatformTask(shared));
    return shared;
}

void Downloader::setWritableRoot(const std::string& root)
{
    g_writableRoot = root;
}

const std::string& Downloader::getWritableRoot()
{
    return g_writableRoot;
}

bool Downloader::resolveStoragePath(const std::string& storagePath, std::string& resolved)
{
    static const std::string fileScheme = "file://";
    fs::path path = storagePath.compare(0, fileScheme.size(), fileScheme) == 0
                        ? fs::path(storagePath.substr(fileScheme.size()))
                        : fs::path(storagePath);
    if (path.empty() || !path.has_filename())
        return false;
    std::error_code error;
    if (g_writableRoot.empty()) {
        if (hasParentStep(path))
            return false;
        resolved = (path.is_absolute() ? path : fs::current_path(error) / path).lexically_normal().string();
        return !error;
    }
    fs::path root = fs::absolute(g_writableRoot, error).lexically_normal();
    if (error)
        return false;
    fs::path full = (path.is_absolute() ? path : root / path).lexically_normal();
    // Inside the root: the path from the root to the file never climbs out of it.
    fs::path relative = full.lexically_relative(root);
    if (relative.empty() || hasParentStep(relative) || relative == ".")
        return false;
    resolved = full.string();
    return true;
}

} // namespace network
} // namespace ge
