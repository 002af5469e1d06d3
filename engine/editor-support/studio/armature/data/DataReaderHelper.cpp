/*
 * Turns export files into armature records along two paths. loadFile reads and parses on the spot.
 * loadFileAsync also reads on the calling thread, but queues the content for loadingLoop, which
 * parses it on a second thread and pushes a LoadContext to the result queue. The scheduler calls
 * deliver, which takes one context, registers its records and sheets with ArmatureDataManager and
 * reports progress. Both paths share s_loadedFiles, so a name is taken up once until forgetFile or
 * destroyInstance drops it. On a reset dropPending has to run before the reader is destroyed, or
 * the waiting progress calls would be lost.
 */
#include "engine/editor-support/studio/armature/data/DataReaderHelper.h"

#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"
#include "engine/editor-support/studio/armature/data/ArmatureReading.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/DroppedLoads.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Retained.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ge::studio {

namespace {

DataReaderHelper* s_reader = nullptr;
// Every export file read or queued, as its callers named it.
std::vector<std::string> s_loadedFiles;

bool isLoaded(const std::string& filePath)
{
    return std::find(s_loadedFiles.begin(), s_loadedFiles.end(), filePath) != s_loadedFiles.end();
}

// Suffixes are compared exactly, with their dot and in lower case. For -1 the two load paths
// differ: loadFile stops there, while loadFileAsync goes on with the content as XML.
int kindOfExtension(const std::string& extension)
{
    if (extension == ".csb")
        return kArmatureBinary;
    if (extension == ".json" || extension == ".exportjson")
        return kArmatureJson;
    return extension == ".xml" ? kArmatureXml : -1;
}

// Binary files as raw bytes, the others as text.
std::string readWhole(int kind, const std::string& fullPath)
{
    FileUtils* files = FileUtils::getInstance();
    if (kind != kArmatureBinary)
        return files->getStringFromFile(fullPath);
    std::string bytes;
    ResizableBufferAdapter<std::string> buffer(&bytes);
    files->getContents(fullPath, &buffer);
    return bytes;
}

// Runs on the caller's thread for loadFile and on the loading thread for loadingLoop, so all it
// works on must come in through the context.
void read(LoadContext& context, int kind, const std::string& content)
{
    switch (kind) {
    case kArmatureXml: DataReaderHelper::readXml(content, context); break;
    case kArmatureJson: DataReaderHelper::readJson(content, context); break;
    case kArmatureBinary: DataReaderHelper::readBinary(content, context); break;
    default: break;
    }
}

} // namespace

// Balances the retain in loadFileAsync. The loading thread passes a request on inside its context
// instead of destroying it, which keeps this release off that thread.
AsyncLoadRequest::~AsyncLoadRequest()
{
    if (target)
        target->release();
}

// Owns the request only while the pointer is set: deliver takes it over and nulls the field first,
// and loadFile never sets it. The context's own reference to each record is given up here,
// registered or not.
LoadContext::~LoadContext()
{
    delete request;
    for (const BuiltRecord& built : this->built)
        built.record->release();
}

DataReaderHelper* DataReaderHelper::getInstance()
{
    if (!s_reader) {
        s_reader = new (std::nothrow) DataReaderHelper();
        // A reset unschedules the delivery: the loads still pending are
        // answered as dropped loads are (after a restart their progress
        // still comes, their records left out), and the reader goes.
        DirectorHooks::add(DirectorHooks::Phase::RESET, DirectorHooks::ARMATURE_LOADS, "armature loads", [] {
            if (!hasInstance())
                return;
            // The order matters: destroying the reader first would release the targets without
            // their progress calls.
            s_reader->dropPending();
            destroyInstance();
        });
        // A script's unscheduleAll removes it too: loads on their way still arrive.
        DirectorHooks::add(DirectorHooks::Phase::TIMERS_REMOVED, DirectorHooks::SERVICE_UPDATES, "armature deliveries",
                           [] {
                               if (hasInstance())
                                   s_reader->armDelivery();
                           });
    }
    return s_reader;
}

bool DataReaderHelper::hasInstance()
{
    return s_reader != nullptr;
}

// The list of names is static and outlives a reader, so it is emptied here to let the next reader
// load the same files again. The pointer is cleared before the release, so code run by the
// destructor does not find a dying reader through hasInstance.
void DataReaderHelper::destroyInstance()
{
    s_loadedFiles.clear();
    DataReaderHelper* reader = std::exchange(s_reader, nullptr);
    if (reader)
        reader->release();
}

void DataReaderHelper::stopLoading()
{
    if (!_loadingThread)
        return;
    {
        // The flag changes under the mutex the wait uses. Otherwise the thread could test it, miss
        // the change and go to sleep after the notify, and the join would never return.
        std::lock_guard<std::mutex> lock(_requestMutex);
        _quitRequested = true;
    }
    _wakeCondition.notify_one();
    _loadingThread->join();
    // Clearing the thread makes a second call return at once, as when the destructor follows
    // dropPending. Requests still queued stay in their queue, since the loop tests the quit flag
    // before it takes one.
    _loadingThread.reset();
}

void DataReaderHelper::dropPending()
{
    // The file being read ends in the result queue: every load is in one
    // of the two queues, in the order they would have arrived.
    stopLoading();
    std::vector<DroppedLoads::Answer> answers;
    auto answer = [&](AsyncLoadRequest& request) {
        // Counted down before the value is taken, so the answers climb as deliveries would: with
        // two loads pending of two, the first gets 0.5 and the second 1.
        --_pendingCount;
        if (!request.progress) {
            answers.emplace_back();
            return;
        }
        // The target a selector is called on stays until its call.
        answers.push_back([progress = std::move(request.progress), target = Retained<Ref>(request.target),
                           value = currentProgress()] { progress(value); });
    };
    // Parsed files come before unparsed ones, because the single thread takes requests from the
    // front. No lock is needed now that the thread has been joined.
    if (_resultQueue)
        for (const auto& context : *_resultQueue)
            answer(*context->request);
    if (_requestQueue)
        for (const auto& request : *_requestQueue)
            answer(*request);
    if (!answers.empty())
        DroppedLoads::add("the armature reader was reset", std::move(answers));
}

// Does nothing when no load is pending or the delivery is already scheduled, so it can be called
// after every new load and after timers were removed.
void DataReaderHelper::armDelivery()
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (_pendingCount > 0 && !scheduler->isScheduled(static_cast<SEL_SCHEDULE>(&DataReaderHelper::deliver), this))
        scheduler->schedule(static_cast<SEL_SCHEDULE>(&DataReaderHelper::deliver), this, 0.0f, false);
}

DataReaderHelper::~DataReaderHelper()
{
    // The thread uses the queues, mutexes and wake condition, so it must have ended before these
    // members are destroyed.
    stopLoading();
    // Loads still in flight are dropped: their targets are released
    // without a call, and nothing is delivered to a reader that is gone.
    if (Director::hasInstance())
        Director::getInstance()->getScheduler()->unschedule(static_cast<SEL_SCHEDULE>(&DataReaderHelper::deliver),
                                                            this);
    // After destroyInstance the pointer is already null or may belong to a newer reader, which
    // must not be cleared.
    if (s_reader == this)
        s_reader = nullptr;
}

// Cancelling stores the number of loads pending now, not a flag. With two pending, the count is 2;
// if the file is then queued again, the first two arrivals are dropped and the third is
// registered.
void DataReaderHelper::forgetFile(const std::string& filePath)
{
    s_loadedFiles.erase(std::remove(s_loadedFiles.begin(), s_loadedFiles.end(), filePath), s_loadedFiles.end());
    const auto pending = _pendingByFile.find(filePath);
    if (pending != _pendingByFile.end())
        _cancelledByFile[filePath] = pending->second;
}

void DataReaderHelper::loadFile(const std::string& filePath)
{
    if (isLoaded(filePath))
        return;
    // Noted before anything is read, so a nested request for the same file returns at once. A file
    // with an unknown suffix stays noted too, and later calls skip it without logging until it is
    // forgotten.
    s_loadedFiles.push_back(filePath);
    // The export and the sheets it names are one load.
    LoadBudget::Use load;
    FileUtils* files = FileUtils::getInstance();
    const std::string extension = files->getFileExtension(filePath);
    const std::string fullPath = files->fullPathForFilename(filePath);
    const int kind = kindOfExtension(extension);
    if (kind < 0) {
        log("armature file %s: unknown suffix, nothing read", filePath.c_str());
        return;
    }
    std::string content;
    {
        // The lock covers the read alone and is released before parsing starts.
        std::lock_guard<std::mutex> lock(_fileReadMutex);
        content = readWhole(kind, fullPath);
    }
    LoadContext context;
    context.filePath = filePath;
    context.basePath = reading::basePathOf(filePath);
    read(context, kind, content);
}

void DataReaderHelper::loadFileAsync(const std::string& imagePath, const std::string& plistPath,
                                     const std::string& filePath, Ref* target, SEL_SCHEDULE selector)
{
    std::function<void(float)> progress;
    if (target && selector)
        progress = [target, selector](float value) { (target->*selector)(value); };
    loadFileAsync(imagePath, plistPath, filePath, target, std::move(progress));
}

// The finished share of the current batch: 4 queued with 3 still pending gives 0.25. An empty
// batch counts as complete, which also avoids dividing by zero.
float DataReaderHelper::currentProgress() const
{
    return _totalCount == 0 ? 1.0f : static_cast<float>(_totalCount - _pendingCount) / static_cast<float>(_totalCount);
}

void DataReaderHelper::loadFileAsync(const std::string& imagePath, const std::string& plistPath,
                                     const std::string& filePath, Ref* target, std::function<void(float)> progress)
{
    // A file that is only queued counts as loaded here. The second caller is answered immediately
    // with the batch's progress, 0 if that file is the only one pending, and gets no further call
    // when it arrives.
    if (isLoaded(filePath)) {
        if (progress)
            progress(currentProgress());
        return;
    }
    s_loadedFiles.push_back(filePath);
    LoadBudget::Use load;
    // The queues and the thread are created together on first use, queues first because the loop
    // dereferences them. A reader whose thread was stopped therefore does not start another.
    if (!_requestQueue) {
        _requestQueue = std::make_unique<std::deque<std::unique_ptr<AsyncLoadRequest>>>();
        _resultQueue = std::make_unique<std::deque<std::unique_ptr<LoadContext>>>();
        _quitRequested = false;
        _loadingThread = std::make_unique<std::thread>(&DataReaderHelper::loadingLoop, this);
    }
    ++_pendingCount;
    ++_totalCount;
    ++_pendingByFile[filePath];
    // Asked each time: a script's unscheduleAll may have removed the delivery.
    armDelivery();
    auto request = std::make_unique<AsyncLoadRequest>();
    request->filePath = filePath;
    request->basePath = reading::basePathOf(filePath);
    // Keeps the target alive until its progress call, which may come many frames later.
    if (target)
        target->retain();
    request->target = target;
    request->progress = std::move(progress);
    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    // Taken on the calling thread and stored, so the request carries the setting as it was at the
    // time of the call.
    request->autoLoadSpriteFile = manager && manager->isAutoLoadSpriteFile();
    request->imagePath = imagePath;
    request->plistPath = plistPath;
    request->load = load.shared();

    FileUtils* files = FileUtils::getInstance();
    const int kind = kindOfExtension(files->getFileExtension(filePath));
    const std::string fullPath = files->fullPathForFilename(filePath);
    {
        std::lock_guard<std::mutex> lock(_fileReadMutex);
        request->fileContent = readWhole(kind, fullPath);
    }
    request->fileKind = kind < 0 ? kArmatureXml : kind;
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        // The request must be complete by now: once it is pushed, the loading thread may take it
        // and the local pointer is empty.
        _requestQueue->push_back(std::move(request));
    }
    _wakeCondition.notify_one();
}

void DataReaderHelper::loadingLoop()
{
    for (;;) {
        std::unique_ptr<AsyncLoadRequest> request;
        {
            std::unique_lock<std::mutex> lock(_requestMutex);
            // The condition is tested again after each wake, so a spurious wake or a notify sent
            // before the wait does no harm.
            _wakeCondition.wait(lock, [this] { return _quitRequested || !_requestQueue->empty(); });
            if (_quitRequested)
                return;
            request = std::move(_requestQueue->front());
            _requestQueue->pop_front();
        }
        auto context = std::make_unique<LoadContext>();
        context->filePath = request->filePath;
        context->basePath = request->basePath;
        const int kind = request->fileKind;
        const std::string content = std::move(request->fileContent);
        // From here the context owns the request, so both travel through the result queue as one
        // object.
        context->request = request.release();
        read(*context, kind, content);
        std::lock_guard<std::mutex> lock(_resultMutex);
        _resultQueue->push_back(std::move(context));
    }
}

// Both counts go down by one for each arrival, and an entry is erased at zero so the maps hold
// only files in flight. The result is true while cancelled arrivals remain.
bool DataReaderHelper::settleFile(const std::string& filePath)
{
    const auto countDown = [&filePath](std::unordered_map<std::string, std::uint64_t>& counts) {
        const auto found = counts.find(filePath);
        if (found == counts.end())
            return false;
        if (--found->second == 0)
            counts.erase(found);
        return true;
    };
    countDown(_pendingByFile);
    return countDown(_cancelledByFile);
}

void DataReaderHelper::deliver(float)
{
    std::unique_ptr<LoadContext> context;
    {
        std::lock_guard<std::mutex> lock(_resultMutex);
        if (!_resultQueue || _resultQueue->empty())
            return;
        context = std::move(_resultQueue->front());
        _resultQueue->pop_front();
    }
    std::unique_ptr<AsyncLoadRequest> request(context->request);
    // Ownership has moved to the local pointer; leaving the field set would make the context
    // delete the request a second time.
    context->request = nullptr;
    const bool cancelled = settleFile(context->filePath);

    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    // A cancelled load's records go with its context, unregistered.
    const std::vector<BuiltRecord> none;
    // Both choices are named vectors, so the loop refers to the context's list without copying it.
    for (const BuiltRecord& built : cancelled ? none : context->built) {
        switch (built.kind) {
        case BuiltRecord::Armature:
            manager->addArmatureData(built.name, static_cast<ArmatureData*>(built.record), context->filePath);
            break;
        case BuiltRecord::Animation:
            manager->addAnimationData(built.name, static_cast<AnimationData*>(built.record), context->filePath);
            break;
        case BuiltRecord::Texture:
            manager->addTextureData(built.name, static_cast<TextureData*>(built.record), context->filePath);
            break;
        }
    }
    if (cancelled)
        context->pendingSheetPaths.clear();
    {
        // Inside the call's load; the progress call below is outside it.
        LoadBudget::Use load(request->load);
        if (!cancelled && !request->imagePath.empty() && !request->plistPath.empty()) {
            std::lock_guard<std::mutex> lock(_fileReadMutex);
            manager->addSpriteFrameFromFile(request->plistPath, request->imagePath, context->filePath);
        }
        for (const std::string& sheet : context->pendingSheetPaths) {
            std::lock_guard<std::mutex> lock(_fileReadMutex);
            manager->addSpriteFrameFromFile(request->basePath + sheet + ".plist", request->basePath + sheet + ".png",
                                            context->filePath);
        }
    }

    // Our own state is settled before calling out: the callback may load,
    // remove files, or tear the whole armature data down.
    --_pendingCount;
    // Computed before the total is reset, so the last load of a batch reports 1 and the next batch
    // starts again from zero.
    const float progress = currentProgress();
    if (_pendingCount == 0) {
        _totalCount = 0;
        Director::getInstance()->getScheduler()->unschedule(static_cast<SEL_SCHEDULE>(&DataReaderHelper::deliver),
                                                            this);
    }
    if (request->progress) {
        // The callback may destroy the reader, so an extra reference holds it until the call is
        // over. The request goes first, releasing the target while the reader still exists; no
        // member may be touched after the release.
        retain();
        request->progress(progress);
        request.reset();
        release();
    }
}

} // namespace ge::studio
