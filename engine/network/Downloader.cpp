/*
 * Turns download requests into tasks for a platform implementation and routes its reports back to
 * the callbacks its owner sets. A request is checked first: a bad one ends in the error callback
 * and a null result, a good one becomes a shared task whose platform part the implementation
 * creates. File paths pass through a check that confines them to one root folder, both as written
 * and with links followed. The root and the default hints are globals shared by the downloaders,
 * so set them before the downloads that rely on them.
 */
#include "engine/network/Downloader.h"

#include "engine/network/DownloaderHost.h"
#include "engine/foundation/FileUtils.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace ge {
namespace network {

namespace fs = std::filesystem;

namespace {

std::string g_writableRoot;
DownloaderHints g_defaultHints;

// Compares whole path components, so a name such as "..a" is not taken for a climb.
bool hasParentStep(const fs::path& path)
{
    for (const auto& part : path)
        if (part == "..")
            return true;
    return false;
}

// The path with every link along it followed, also a link whose target does
// not exist yet (a write would create that target).
fs::path realPath(const fs::path& path)
{
    fs::path result;
    // Links are followed before the next part is appended, so later parts land under the link's
    // target. With /data/w/a linking to a missing ../out, /data/w/a/x becomes /data/out/x.
    for (const auto& part : path) {
        result /= part;
        std::error_code error;
        // The bound ends links that point at each other in a circle.
        for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(result, error)); ++hops) {
            const fs::path target = fs::read_symlink(result, error);
            if (error)
                break;
            // A relative target counts from the folder that holds the link.
            result = target.is_absolute() ? target : result.parent_path() / target;
            const fs::path canonical = fs::weakly_canonical(result, error);
            if (!error)
                result = canonical;
        }
    }
    return result.lexically_normal();
}

// Calls a copy of the callback: it may destroy the downloader, and with it
// the callback itself.
template <typename Callback, typename... Args>
void callCopy(const Callback& callback, Args&&... args)
{
    if (callback) {
        const Callback copy = callback;
        copy(std::forward<Args>(args)...);
    }
}

} // namespace

DownloadTask::~DownloadTask() = default;

Downloader::Downloader() : Downloader(g_defaultHints) {}

Downloader::Downloader(const DownloaderHints& hints) : _hints(hints), _platformImpl(new DownloaderHost(hints))
{
    // The handlers capture this, which stays valid because a downloader can be neither copied nor
    // moved. Neither touches a member after its callback returns, as the callback may have
    // destroyed the downloader.
    _platformImpl->progressHandler = [this](const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                                            int64_t totalBytesExpected, IDownloaderImpl::TransferDataToBuffer&) {
        callCopy(taskProgressCallback, task, bytesReceived, totalBytesReceived, totalBytesExpected);
    };
    _platformImpl->finishHandler = [this](const DownloadTask& task, int errorCode, int errorCodeInternal,
                                          const std::string& errorStr, std::vector<unsigned char>& data) {
        if (errorCode != DownloadTask::NO_FAILURE)
            callCopy(taskErrorCallback, task, errorCode, errorCodeInternal, errorStr);
        else if (!task.storagePath.empty())
            callCopy(fileTaskSuccessCallback, task);
        else
            callCopy(dataTaskSuccessCallback, task, data);
    };
}

Downloader::~Downloader()
{
    // The implementation goes first, while the callbacks its handlers refer to still exist.
    _platformImpl.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDataDownloadTask(const std::string& srcUrl,
                                                                       const std::string& identifier)
{
    // storagePath stays empty, which is how the finish handler knows to deliver the bytes rather
    // than report a file.
    auto task = std::make_shared<DownloadTask>();
    task->url = srcUrl;
    task->identifier = identifier;
    return startTask(task, srcUrl.empty() ? "URL or is empty." : nullptr);
}

std::shared_ptr<const DownloadTask> Downloader::createFileDownloadTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier,
                                                                       const FileTaskLimits& limits)
{
    auto task = std::make_shared<DownloadTask>();
    task->url = srcUrl;
    task->storagePath = storagePath;
    task->identifier = identifier;
    task->limits = limits;
    const char* problem = nullptr;
    // Only the verdict counts here: the task keeps the path as the caller wrote it.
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
        callCopy(taskErrorCallback, *task, DownloadTask::BAD_ARGUMENTS, 0, std::string(problem));
        return nullptr;
    }
    std::shared_ptr<const DownloadTask> shared = task;
    // The task owns the returned object, but platformTask is still empty while createPlatformTask
    // runs.
    task->platformTask.reset(_platformImpl->createPlatformTask(shared));
    return shared;
}

void Downloader::setDefaultHints(const DownloaderHints& hints)
{
    g_defaultHints = hints;
}

DownloaderHints Downloader::getDefaultHints()
{
    return g_defaultHints;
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
    // A path ending in a slash names a folder and is refused.
    if (path.empty() || !path.has_filename())
        return false;
    std::error_code error;
    const std::string rootName = g_writableRoot.empty() ? FileUtils::getInstance()->getWritablePath() : g_writableRoot;
    if (rootName.empty())
        return false;
    fs::path root = fs::absolute(rootName, error).lexically_normal();
    if (error)
        return false;
    // Normalising first cancels inner steps: under /data/w, "a/../b" gives "b" and passes, while
    // "a/../../x" gives "../x" and is refused. A sibling such as /data/w2/x gives "../w2/x", which
    // a plain prefix comparison would let through.
    fs::path full = (path.is_absolute() ? path : root / path).lexically_normal();
    // Inside the root: the path from the root to the file never climbs out of
    // it, also once the links among its existing folders (and the file itself,
    // if it is a link) are followed.
    for (const auto& candidate : {full.lexically_relative(root), realPath(full).lexically_relative(realPath(root))})
        if (candidate.empty() || hasParentStep(candidate) || candidate == ".")
            return false;
    resolved = full.string();
    return true;
}

} // namespace network
} // namespace ge
