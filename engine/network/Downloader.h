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
                                                               const std::string& identifier = "");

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

    std::unique_ptr<IDownloaderImpl> _platformImpl;
};

} // namespace network
} // namespace ge
