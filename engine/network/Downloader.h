#pragma once
// Downloads URLs into memory (data tasks) or into files (file tasks), with
// progress, a bound on tasks running at once and resumption of file
// downloads cut short by the downloader's destruction. Every callback runs
// on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ge {
namespace network {

struct DownloaderHints {
    uint32_t countOfMaxProcessingTasks = 6;
    uint32_t timeoutInSeconds = 10; // 0: the transport's defaults
    std::string tempFileNameSuffix = ".tmp"; // names the file a download is written to until done
    // A data task whose answer grows past this many bytes fails (TRANSFER_FAILED).
    int64_t maxDataTaskBytes = 64 * 1024 * 1024;
    // A file task whose size its caller does not give fails (TRANSFER_FAILED)
    // as its file would grow past this many bytes, or at once when the
    // answer announces more. A game's update package fits: see the README.
    int64_t maxFileTaskBytes = int64_t{512} * 1024 * 1024;
};

// What one file task may take, where its caller knows.
struct FileTaskLimits {
    // The most bytes the file may have (a manifest's size, a clip's limit);
    // -1 for the hints' maxFileTaskBytes.
    int64_t maxBytes = -1;
    // Milliseconds the whole transfer may take, however its bytes move; 0
    // for none beyond the idle time-out.
    long deadlineMs = 0;
};

// The platform's part of a task.
class IDownloadTask {
public:
    virtual ~IDownloadTask() {}
};

class DownloadTask {
public:
    static constexpr int NO_FAILURE = 0;
    static constexpr int BAD_ARGUMENTS = -1;
    static constexpr int FILE_OPERATION_FAILED = -2;
    static constexpr int TRANSFER_FAILED = -3;

    virtual ~DownloadTask();

    std::string identifier;
    std::string url;
    std::string storagePath; // empty for a data task
    FileTaskLimits limits; // a file task's
    std::unique_ptr<IDownloadTask> platformTask;
};

class IDownloaderImpl {
public:
    // Moves up to the given number of buffered bytes into the buffer; returns the count moved.
    using TransferDataToBuffer = std::function<int64_t(void* buffer, int64_t length)>;

    virtual ~IDownloaderImpl() {}
    // Starts or queues the transfer of the task.
    virtual IDownloadTask* createPlatformTask(std::shared_ptr<const DownloadTask>& task) = 0;

    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected, TransferDataToBuffer& transfer)>
        progressHandler;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorStr,
                       std::vector<unsigned char>& data)>
        finishHandler;
};

class Downloader {
public:
    // With the default hints (setDefaultHints).
    Downloader();
    explicit Downloader(const DownloaderHints& hints);
    // Cancels every unfinished task; none of their callbacks runs afterwards.
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    std::function<void(const DownloadTask& task, std::vector<unsigned char>& data)> dataTaskSuccessCallback;
    std::function<void(const DownloadTask& task)> fileTaskSuccessCallback;
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        taskProgressCallback;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorStr)>
        taskErrorCallback;

    // Empty result (and the error callback, if set, called at once) for bad arguments.
    std::shared_ptr<const DownloadTask> createDataDownloadTask(const std::string& srcUrl,
                                                               const std::string& identifier = "");
    // The storage path must stay inside the writable root (see setWritableRoot).
    std::shared_ptr<const DownloadTask> createFileDownloadTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "",
                                                               const FileTaskLimits& limits = FileTaskLimits());

    const DownloaderHints& getHints() const { return _hints; }
    // The hints of the downloaders the default constructor makes from now on:
    // tests lower the bounds, a game whose packages are larger raises them.
    static void setDefaultHints(const DownloaderHints& hints);
    static DownloaderHints getDefaultHints();

    // The folder file downloads are confined to: relative storage paths are
    // taken from it and paths leading outside it, also through symbolic links,
    // are refused. While unset it is the writable path of the file utilities.
    static void setWritableRoot(const std::string& root);
    static const std::string& getWritableRoot();
    // The file a storage path names under those rules; false when it is refused.
    static bool resolveStoragePath(const std::string& storagePath, std::string& resolved);

private:
    // Reports a refused task (problem set) at once and drops it; otherwise
    // hands the task to the platform.
    std::shared_ptr<const DownloadTask> startTask(const std::shared_ptr<DownloadTask>& task, const char* problem);

    DownloaderHints _hints;
    std::unique_ptr<IDownloaderImpl> _platformImpl;
};

} // namespace network
} // namespace ge
