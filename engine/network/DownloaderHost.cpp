#include "engine/network/DownloaderHost.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/Scheduler.h"
#include "engine/platform/host/net/ArrivalCount.h"
#include "engine/platform/host/net/UrlSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ge {
namespace network {

namespace fs = std::filesystem;

namespace {

// The downloaders alive, for the hook that gives them back their step. Made
// and ended on the main thread only.
std::vector<DownloaderHost*>& liveDownloaders()
{
    static std::vector<DownloaderHost*> all;
    return all;
}

std::string statusFailureText(const std::string& url, long status)
{
    char text[1024];
    std::snprintf(text, sizeof text, "Downloader: Failed to download %s with status code (%d)", url.c_str(),
                  static_cast<int>(status));
    return text;
}

} // namespace

// One task's transfer: a data task gathers its chunks, a file task writes to
// its temporary file, which becomes the storage file once complete. Either
// fails as it would hold more than its bound, before those bytes are kept.
struct DownloaderHost::Record : host::TransferSink {
    std::shared_ptr<const DownloadTask> task;
    int64_t maxBytes = 0;
    bool tooLarge = false;
    uint64_t transferId = 0;
    bool startFailed = false;
    long status = 0;
    int64_t expected = -1;
    int64_t stepBytes = 0;
    bool progressPending = false;
    int64_t totalBytesReceived = 0;

    // data task
    std::deque<std::vector<char>> chunks;
    int64_t bytesReceived = 0;

    // file task
    std::string destination;
    std::string tempPath;
    std::string validatorPath; // the validator of the answer the partial file holds
    int64_t resumeFrom = 0;
    FILE* file = nullptr;
    int fileError = 0;

    bool isFileTask() const { return !task->storagePath.empty(); }
    // What the data, or the file with its resumed part, holds.
    int64_t held() const { return resumeFrom + totalBytesReceived; }

    // A link in place of the partial file or its validator is none of ours:
    // it goes, rather than lead a write (or a header) elsewhere.
    static void removeLink(const std::string& path)
    {
        std::error_code ignored;
        if (fs::is_symlink(fs::symlink_status(path, ignored)))
            fs::remove(path, ignored);
    }

    bool openFile(const char* mode)
    {
        std::error_code error;
        fs::create_directories(fs::path(tempPath).parent_path(), error);
        removeLink(tempPath);
        file = std::fopen(tempPath.c_str(), mode);
        if (!file)
            fileError = errno ? errno : EIO;
        return file != nullptr;
    }

    bool onResponse(long responseStatus, int64_t expectedLength, const std::string& validator) override
    {
        status = responseStatus;
        if (!isFileTask()) {
            expected = expectedLength;
            tooLarge = expectedLength > maxBytes;
            return !tooLarge;
        }
        // An error page is not the file.
        if (status >= 400)
            return false;
        // The whole resource again: it changed since the partial file, or the
        // server ignores ranges.
        if (status != 206)
            resumeFrom = 0;
        expected = expectedLength < 0 ? -1 : resumeFrom + expectedLength;
        // Announced past the bound: not a byte is written. Within it, libcurl
        // stops at the length announced.
        if (expected > maxBytes) {
            tooLarge = true;
            return false;
        }
        if (!openFile(resumeFrom > 0 ? "ab" : "wb"))
            return false;
        if (resumeFrom == 0)
            storeValidator(validator);
        return true;
    }

    void storeValidator(const std::string& validator)
    {
        std::error_code ignored;
        fs::remove(validatorPath, ignored);
        if (validator.empty())
            return;
        if (FILE* out = std::fopen(validatorPath.c_str(), "wb")) {
            std::fwrite(validator.data(), 1, validator.size(), out);
            std::fclose(out);
        }
    }

    std::string storedValidator() const
    {
        std::string validator;
        removeLink(validatorPath);
        if (FILE* in = std::fopen(validatorPath.c_str(), "rb")) {
            char buffer[512];
            validator.assign(buffer, std::fread(buffer, 1, sizeof buffer, in));
            std::fclose(in);
        }
        // Sent as a header: one line only.
        return validator.find_first_of("\r\n") == std::string::npos ? validator : std::string();
    }

    void discardPartial()
    {
        std::error_code ignored;
        fs::remove(tempPath, ignored);
        fs::remove(validatorPath, ignored);
    }

    bool onData(const char* bytes, size_t length) override
    {
        if (held() + static_cast<int64_t>(length) > maxBytes) {
            tooLarge = true;
            return false;
        }
        if (isFileTask()) {
            if (std::fwrite(bytes, 1, length, file) != length) {
                fileError = errno ? errno : EIO;
                return false;
            }
        } else {
            chunks.emplace_back(bytes, bytes + length);
            bytesReceived += static_cast<int64_t>(length);
        }
        stepBytes += static_cast<int64_t>(length);
        totalBytesReceived += static_cast<int64_t>(length);
        progressPending = true;
        return true;
    }

    // Whole chunks, oldest first, while they fit.
    int64_t transferDataToBuffer(void* buffer, int64_t length)
    {
        int64_t copied = 0;
        while (!chunks.empty() && copied + static_cast<int64_t>(chunks.front().size()) <= length) {
            std::memcpy(static_cast<char*>(buffer) + copied, chunks.front().data(), chunks.front().size());
            copied += static_cast<int64_t>(chunks.front().size());
            chunks.pop_front();
        }
        bytesReceived -= copied;
        return copied;
    }

    void closeFile()
    {
        if (file && std::fclose(file) != 0 && !fileError)
            fileError = errno ? errno : EIO;
        file = nullptr;
    }
};

DownloaderHost::DownloaderHost(const DownloaderHints& hints)
    : _hints(hints), _session(new host::UrlSession), _alive(std::make_shared<bool>(true))
{
    if (_hints.tempFileNameSuffix.empty())
        _hints.tempFileNameSuffix = ".tmp";
    liveDownloaders().push_back(this);
    // Transfers move only inside the step, which the director's reset and a
    // script's unscheduleAll remove without a word: once the timers went,
    // every downloader with transfers under way schedules it again.
    DirectorHooks::add(DirectorHooks::Phase::TIMERS_REMOVED, DirectorHooks::SERVICE_UPDATES, "downloads", [] {
        const std::vector<DownloaderHost*> all = liveDownloaders();
        for (DownloaderHost* downloader : all)
            downloader->armUpdate();
    });
}

DownloaderHost::~DownloaderHost()
{
    *_alive = false;
    auto& all = liveDownloaders();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (_scheduler)
        _scheduler->unscheduleUpdate(this);
    // The partial file stays where the next download to the same path finds it.
    for (auto& record : _running)
        record->closeFile();
    _session.reset();
}

IDownloadTask* DownloaderHost::createPlatformTask(std::shared_ptr<const DownloadTask>& task)
{
    auto record = std::make_unique<Record>();
    record->task = task;
    record->maxBytes = _hints.maxDataTaskBytes;
    if (record->isFileTask()) {
        record->maxBytes = task->limits.maxBytes >= 0 ? task->limits.maxBytes : _hints.maxFileTaskBytes;
        Downloader::resolveStoragePath(task->storagePath, record->destination);
        record->tempPath = record->destination + _hints.tempFileNameSuffix;
        record->validatorPath = record->tempPath + ".validator";
    }
    if (_running.size() < _hints.countOfMaxProcessingTasks) {
        start(*record);
        _running.push_back(std::move(record));
    } else {
        _waiting.push_back(std::move(record));
    }
    armUpdate();
    return new IDownloadTask();
}

void DownloaderHost::armUpdate()
{
    if (_running.empty() && _waiting.empty())
        return;
    // The director's reset and a script's unscheduleAll remove the update
    // without a word: the scheduler of the moment is asked each time.
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (_scheduler && _scheduler != scheduler)
        _scheduler->unscheduleUpdate(this);
    _scheduler = scheduler;
    if (!_scheduler->isUpdateScheduled(this))
        _scheduler->schedulePerFrame([this](float) { update(); }, this, 0, false);
}

void DownloaderHost::start(Record& record)
{
    host::TransferOptions options;
    options.url = record.task->url;
    options.timeoutSeconds = static_cast<long>(_hints.timeoutInSeconds);
    options.deadlineMs = record.task->limits.deadlineMs;
    // Redirects' bodies, headers and framing, which no sink sees, count at
    // the socket beside the bytes kept.
    options.maxArrivedBytes = host::ArrivalCount::boundFor(record.maxBytes);
    if (record.isFileTask()) {
        std::error_code error;
        uintmax_t size = fs::file_size(record.tempPath, error);
        options.ifRange = record.storedValidator();
        // Without a validator the partial file cannot be shown to be of the same resource.
        record.resumeFrom = error || options.ifRange.empty() ? 0 : static_cast<int64_t>(size);
        options.resumeFrom = record.resumeFrom;
    }
    record.transferId = _session->start(options, &record);
    record.startFailed = record.transferId == 0;
}

void DownloaderHost::update()
{
    std::shared_ptr<bool> alive = _alive;
    std::vector<host::TransferResult> results = _session->poll();

    // Progress first, so a task's last progress comes before its completion.
    std::vector<Record*> progressed;
    for (auto& record : _running)
        if (record->progressPending)
            progressed.push_back(record.get());
    for (Record* record : progressed) {
        record->progressPending = false;
        int64_t received = record->isFileTask() ? record->stepBytes : record->bytesReceived;
        int64_t total = record->totalBytesReceived + (record->isFileTask() ? record->resumeFrom : 0);
        record->stepBytes = 0;
        TransferDataToBuffer transfer;
        if (!record->isFileTask())
            transfer = [record](void* buffer, int64_t length) { return record->transferDataToBuffer(buffer, length); };
        // Held for the call: a handler that destroys the downloader takes the record with it.
        const std::shared_ptr<const DownloadTask> task = record->task;
        if (progressHandler)
            progressHandler(*task, received, total, record->expected, transfer);
        if (!*alive)
            return;
    }

    for (auto& record : _running)
        if (record->startFailed)
            results.push_back({0, -1, "Downloader: cannot start the transfer", 0});
    for (const host::TransferResult& result : results) {
        auto it = std::find_if(_running.begin(), _running.end(), [&](const std::unique_ptr<Record>& r) {
            return result.id ? r->transferId == result.id : r->startFailed;
        });
        if (it == _running.end())
            continue;
        std::unique_ptr<Record> record = std::move(*it);
        _running.erase(it);
        if (record->status == 0)
            record->status = result.status; // an answer without a body
        // The freed place goes to a waiting task before the callback, which
        // may create tasks of its own: those queue behind.
        startWaiting();
        complete(*record, result.code, result.errorText);
        if (!*alive)
            return;
    }
    // Idle, it costs no frame; the next task schedules it again.
    if (_running.empty() && _waiting.empty())
        _scheduler->unscheduleUpdate(this);
}

void DownloaderHost::startWaiting()
{
    while (!_waiting.empty() && _running.size() < _hints.countOfMaxProcessingTasks) {
        std::unique_ptr<Record> record = std::move(_waiting.front());
        _waiting.pop_front();
        start(*record);
        _running.push_back(std::move(record));
    }
}

void DownloaderHost::complete(Record& record, int curlCode, const std::string& errorText)
{
    record.closeFile();
    const DownloadTask& task = *record.task;
    int code = DownloadTask::NO_FAILURE;
    int internal = 0;
    std::string text;
    std::vector<unsigned char> data;

    if (record.tooLarge) {
        code = DownloadTask::TRANSFER_FAILED;
        internal = curlCode;
        text =
            "Downloader: the answer to " + task.url + " is larger than " + std::to_string(record.maxBytes) + " bytes";
    } else if (record.status >= 400) {
        // Also for data tasks: an error page is not the content asked for.
        code = DownloadTask::TRANSFER_FAILED;
        text = statusFailureText(task.url, record.status);
    } else if (record.fileError) {
        code = DownloadTask::FILE_OPERATION_FAILED;
        internal = record.fileError;
        text = std::strerror(record.fileError);
    } else if (curlCode != 0) {
        code = DownloadTask::TRANSFER_FAILED;
        internal = curlCode;
        text = errorText;
    } else if (!record.isFileTask()) {
        data.resize(static_cast<size_t>(record.bytesReceived));
        record.transferDataToBuffer(data.data(), record.bytesReceived);
    } else {
        record.closeFile();
        std::error_code error;
        fs::create_directories(fs::path(record.destination).parent_path(), error);
        // A rename replaces the old file in one step: it is never lost to a failed copy.
        fs::rename(record.tempPath, record.destination, error);
        if (error) {
            code = DownloadTask::FILE_OPERATION_FAILED;
            internal = error.value();
            text = error.message();
        }
    }
    // A failed attempt, resumed or not, leaves nothing for the next one to trust.
    if (record.isFileTask())
        record.discardPartial();
    if (code != DownloadTask::NO_FAILURE)
        ge::log("Downloader: %s failed (%d, %d): %s", task.url.c_str(), code, internal, text.c_str());
    if (finishHandler)
        finishHandler(task, code, internal, text, data);
}

} // namespace network
} // namespace ge
