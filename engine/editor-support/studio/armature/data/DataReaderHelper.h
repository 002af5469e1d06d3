#pragma once
// Reads armature export files (XML, JSON, binary JSON) into armature records
// for the data manager: at once on the calling thread, or parsed on one
// loading thread and handed over on the main thread, one file per frame.
#include "engine/foundation/Ref.h"
#include "engine/foundation/Scheduler.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ge {
class LoadBudget;
}

namespace ge::studio {

class ArmatureData;

enum ArmatureFileKind : std::int32_t {
    kArmatureXml = 0,
    kArmatureJson = 1,
    kArmatureBinary = 2,
};

struct AsyncLoadRequest {
    AsyncLoadRequest() = default;
    AsyncLoadRequest(const AsyncLoadRequest&) = delete;
    AsyncLoadRequest& operator=(const AsyncLoadRequest&) = delete;
    ~AsyncLoadRequest();

    std::string filePath;
    std::string fileContent;
    std::int32_t fileKind = kArmatureXml;
    std::string basePath;
    Ref* target = nullptr; // retained while the request lives
    std::function<void(float)> progress;
    bool autoLoadSpriteFile = false;
    std::string imagePath;
    std::string plistPath;
    // The load the call started (or joined): the sheets delivered later count against it.
    std::shared_ptr<LoadBudget> load;
};

// A record read from a file, waiting to be registered under its name.
struct BuiltRecord {
    enum Kind {
        Armature,
        Animation,
        Texture
    } kind;
    std::string name;
    Ref* record; // retained
};

struct LoadContext {
    LoadContext() = default;
    LoadContext(const LoadContext&) = delete;
    LoadContext& operator=(const LoadContext&) = delete;
    ~LoadContext();

    AsyncLoadRequest* request = nullptr;
    std::deque<std::string> pendingSheetPaths;
    float contentScale = 0.0f;
    std::string filePath;
    std::string basePath;
    float xmlVersion = 0.0f;
    float formatVersion = 0.0f;
    // On the loading thread records are only collected; the main thread
    // registers them when it delivers the file, so the manager's tables and
    // the records' reference counts are touched by one thread only.
    std::vector<BuiltRecord> built;
};

class DataReaderHelper : public Ref {
public:
    static DataReaderHelper* getInstance();
    static void destroyInstance();
    // Whether a reader exists (so shutdown paths need not create one).
    static bool hasInstance();

    void loadFile(const std::string& filePath);
    void loadFileAsync(const std::string& imagePath, const std::string& plistPath, const std::string& filePath,
                       Ref* target, SEL_SCHEDULE selector);
    void loadFileAsync(const std::string& imagePath, const std::string& plistPath, const std::string& filePath,
                       Ref* target, std::function<void(float)> progress);
    // Also cancels the file's loads still pending: their records are dropped
    // when they arrive (their progress is still reported).
    void forgetFile(const std::string& filePath);

    static void readXml(const std::string& content, LoadContext& context);
    static void readJson(const std::string& content, LoadContext& context);
    static void readBinary(const std::string& content, LoadContext& context);

    // The registration step of one file read on the loading thread.
    void deliver(float);

    ~DataReaderHelper() override;

private:
    DataReaderHelper() = default;

    void loadingLoop();
    // Ends the loading thread once the file it reads is in the result queue.
    void stopLoading();
    // Hands each pending load's progress call on as a dropped load's answer.
    void dropPending();
    // Schedules the delivery while loads are pending, unless it is there.
    void armDelivery();
    float currentProgress() const;
    // A load of the file arrived: whether it was cancelled.
    bool settleFile(const std::string& filePath);

    std::condition_variable _wakeCondition;
    std::unique_ptr<std::thread> _loadingThread;
    std::mutex _requestMutex;
    std::mutex _resultMutex;
    std::mutex _fileReadMutex;
    std::uint64_t _pendingCount = 0;
    std::uint64_t _totalCount = 0;
    bool _quitRequested = false; // guarded by _requestMutex, which the wake condition waits on
    std::unique_ptr<std::deque<std::unique_ptr<AsyncLoadRequest>>> _requestQueue;
    std::unique_ptr<std::deque<std::unique_ptr<LoadContext>>> _resultQueue;
    // Main thread only: loads not yet delivered, and how many of them (the
    // earliest) were cancelled, by file.
    std::unordered_map<std::string, std::uint64_t> _pendingByFile;
    std::unordered_map<std::string, std::uint64_t> _cancelledByFile;
};

} // namespace ge::studio
