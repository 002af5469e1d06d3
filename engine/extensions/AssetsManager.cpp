/*
 * Fetches a version text and an update package, unpacks the package on a detached thread and moves
 * its files into a storage folder, which then goes to the front of the search paths. The
 * downloader callbacks set in the constructor drive this: a data task ends in the delegate's
 * version content, a file task starts the unpack. A busy flag in a shared state spans each request
 * up to its outcome and turns other requests away meanwhile. That state can outlive the updater;
 * its owner pointer, nulled by the destructor, tells late main-thread steps whether to report. A
 * commit file marks a move under way, so a later construction on the same folder can finish it.
 */
#include "engine/extensions/AssetsManager.h"

#include "engine/extensions/UpdateFiles.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/DroppedLoads.h"
#include "engine/foundation/MainThreadQueues.h"
#include "engine/foundation/UserDefault.h"
#include "engine/network/Downloader.h"
#include "engine/foundation/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace ge {
namespace extension {

// One entry for all storage folders: updaters working in different folders record their version
// under this same key.
const char* const AssetsManager::VERSION_KEY = "current-version-code";

namespace {

const char* const kStaging = "update-staging/";
// Present from the moment a checked package starts replacing files until the
// version is recorded; it holds the version code.
const char* const kCommitFile = "update-package.commit";

// Turns three optional callbacks into a delegate; an empty one is skipped. Version content and
// unpack progress are not forwarded here and stay with the protocol's own handling.
class DelegateProtocolImpl : public AssetsManagerDelegateProtocol {
public:
    DelegateProtocolImpl(AssetsManager::ErrorCallback error, AssetsManager::ProgressCallback progress,
                         AssetsManager::SuccessCallback success)
        : _error(std::move(error)), _progress(std::move(progress)), _success(std::move(success))
    {}
    void onError(int code) override
    {
        if (_error)
            _error(code);
    }
    void onProgress(int percent) override
    {
        if (_progress)
            _progress(percent);
    }
    void onSuccess() override
    {
        if (_success)
            _success();
    }

private:
    AssetsManager::ErrorCallback _error;
    AssetsManager::ProgressCallback _progress;
    AssetsManager::SuccessCallback _success;
};

// A file that cannot be opened gives an empty text. Reading goes in pieces of 256 bytes and stops
// once 4096 are held, so a damaged or huge file cannot fill memory.
std::string readText(const std::string& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 4096)
            text.append(buffer, count);
        std::fclose(file);
    }
    return text;
}

// The storage folders an unpack thread of this process works in.
std::mutex& unpackingMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touched only with unpackingMutex held, since unpack threads and the main thread both change it.
std::set<std::string>& unpackingFolders()
{
    static std::set<std::string> folders;
    return folders;
}

} // namespace

AssetsManager::AssetsManager(const char* packageUrl, const char* versionFileUrl, const char* storagePath)
    : _storagePath(storagePath ? storagePath : ""),
      _packageUrl(packageUrl ? packageUrl : ""),
      _versionFileUrl(versionFileUrl ? versionFileUrl : ""),
      _downloader(new network::Downloader()),
      _state(std::make_shared<Shared>())
{
    // A plain pointer, not a counted reference: the state never keeps the updater alive.
    _state->owner = this;
    _downloader->taskErrorCallback = [this](const network::DownloadTask& task, int code, int, const std::string&) {
        onDownloadError(task, code);
    };
    _downloader->taskProgressCallback = [this](const network::DownloadTask&, int64_t, int64_t received,
                                               int64_t expected) { onDownloadProgress(received, expected); };
    _downloader->dataTaskSuccessCallback = [this](const network::DownloadTask&, std::vector<unsigned char>& data) {
        const std::string content(data.begin(), data.end());
        // Cleared before the delegate is told, so that it can start downloadPackage from inside
        // onVersionContent.
        _state->busy = false;
        if (_delegate)
            _delegate->onVersionContent(content);
    };
    // The busy flag stays set here; the unpack's outcome clears it.
    _downloader->fileTaskSuccessCallback = [this](const network::DownloadTask&) { downloadAndUncompress(); };
    finishInterruptedCommit(_storagePath);
}

AssetsManager::~AssetsManager()
{
    // First of all, so steps already posted by a running unpack find no owner and do nothing. The
    // unpack itself carries on with its own copies.
    _state->owner = nullptr;
    if (_ownsDelegate)
        delete _delegate;
    _delegate = nullptr;
    _downloader.reset();
    // While the updater is whole, so a delegate kept there can detach itself.
    setUserObject(nullptr);
}

AssetsManager* AssetsManager::create(const char* packageUrl, const char* versionFileUrl, const char* storagePath,
                                     ErrorCallback errorCallback, ProgressCallback progressCallback,
                                     SuccessCallback successCallback)
{
    auto* manager = new AssetsManager(packageUrl, versionFileUrl, storagePath);
    manager->setDelegate(
        new DelegateProtocolImpl(std::move(errorCallback), std::move(progressCallback), std::move(successCallback)));
    // Makes the destructor delete the adapter created above.
    manager->_ownsDelegate = true;
    manager->autorelease();
    return manager;
}

void AssetsManager::setStoragePath(const char* storagePath)
{
    // The unpack works on a copy of the path, while unpackSucceeded uses the member to remove the
    // commit file and extend the search paths; a change in between would make them differ.
    if (_state->busy) {
        log("AssetsManager: the storage path cannot change while a request runs");
        return;
    }
    _storagePath = storagePath ? storagePath : "";
    // File names are appended to the path as they are, so "data" becomes "data/" and its staging
    // folder "data/update-staging/". An empty path stays empty.
    if (!_storagePath.empty() && _storagePath.back() != '/')
        _storagePath += '/';
}

// True means only that the request was started; the text or an error arrives later through the
// delegate.
bool AssetsManager::checkUpdate()
{
    if (_versionFileUrl.empty() || _state->busy)
        return false;
    _version.clear();
    _state->busy = true;
    _downloader->createDataDownloadTask(_versionFileUrl);
    return true;
}

void AssetsManager::update() {}

void AssetsManager::downloadPackage(const std::string& packagePath, const std::string& version, const std::string& md5)
{
    // Another updater (one released while its unpack runs) may still work
    // in the folder; a second unpack there would mix the two.
    if (packagePath.empty() || version.empty() || _state->busy || isUnpacking(_storagePath))
        return;
    _version = version;
    _packageMd5 = md5;
    _state->busy = true;
    const std::string target = packageFile();
    std::remove(target.c_str());
    std::remove((target + ".tmp").c_str());
    _downloader->createFileDownloadTask(_packageUrl + packagePath, target);
}

// The division cuts downwards: 50 of 200 bytes gives 25, 199 of 200 gives 99, so 100 appears only
// once everything has arrived. More bytes than expected are held at 100.
void AssetsManager::onDownloadProgress(int64_t received, int64_t expected)
{
    if (!_delegate)
        return;
    // An unknown size gives no percent rather than a negative one.
    int percent = expected > 0 ? static_cast<int>(received * 100 / expected) : 0;
    _delegate->onProgress(std::clamp(percent, 0, 100));
}

// Serves version and package requests alike. The flag is cleared first so that the delegate can
// retry from its error handler.
void AssetsManager::onDownloadError(const network::DownloadTask&, int errorCode)
{
    _state->busy = false;
    if (_delegate)
        _delegate->onError(static_cast<int>(errorCode == network::DownloadTask::FILE_OPERATION_FAILED
                                                ? ErrorCode::FILE_ERROR
                                                : ErrorCode::NETWORK_ERROR));
}

void AssetsManager::downloadAndUncompress()
{
    // The thread gets copies and the shared state, never this, because the updater may be
    // destroyed while it runs.
    std::shared_ptr<Shared> state = _state;
    const std::string storage = _storagePath, package = packageFile(), md5 = _packageMd5, version = _version;
    auto unpack = [state, storage, package, md5, version] {
        const std::string staging = storage + kStaging;
        std::error_code error;
        // Files left from an earlier package would otherwise be moved into storage along with the
        // new ones.
        fs::remove_all(staging, error);
        fs::create_directories(staging, error);
        auto post = [state](std::function<void(AssetsManager*)> step) {
            MainThreadQueues::perform([state, step] {
                if (state->owner)
                    step(state->owner);
            });
        };
        // An empty checksum skips the comparison; the package must still unpack completely.
        bool ok = md5.empty() || updatefiles::fileMatches(package, -1, md5);
        ok = ok && updatefiles::unzipConfined(package, staging, true, [&](int index, int count) {
                 // Index 0 of 8 entries gives 12.5, cut to 12; the last entry gives 100.
                 const int percent = static_cast<int>(static_cast<float>(index + 1) / count * 100.f);
                 post([percent](AssetsManager* owner) {
                     if (owner->_delegate)
                         owner->_delegate->onUncompressProgress(percent);
                 });
             });
        // Only a complete, checked package replaces files. Once the commit
        // file is written, a move that fails keeps the staged files and the
        // commit file: the next start carries the move on.
        const bool committed = ok && updatefiles::writeFileAtomically(storage + kCommitFile, version);
        ok = committed && updatefiles::moveTree(staging, storage);
        if (!committed || ok)
            fs::remove_all(staging, error);
        // Released only after the thread's last work in the folder, since another updater may
        // start there from now on.
        unpacking(storage, false);
        // Busy until the outcome is delivered: a request started before then
        // would change what is recorded. A restart that discards the delivery
        // still has it delivered, on the frame after.
        MainThreadQueues::perform(
            DroppedLoads::answeredIfDropped("the unpack's outcome was discarded", [state, ok, version] {
                state->busy = false;
                AssetsManager* owner = state->owner;
                if (!owner)
                    return;
                if (ok)
                    owner->unpackSucceeded(version);
                else if (owner->_delegate)
                    owner->_delegate->onError(static_cast<int>(ErrorCode::UNCOMPRESS_ERROR));
            }));
    };
    // Marked before the thread exists; marked afterwards, a quick unpack could clear the folder
    // first and leave it listed for good.
    unpacking(storage, true);
    try {
        std::thread(unpack).detach();
    } catch (const std::system_error&) {
        // No thread to unpack on: the package stays, nothing was applied.
        unpacking(storage, false);
        _state->busy = false;
        if (_delegate)
            _delegate->onError(static_cast<int>(ErrorCode::UNCOMPRESS_ERROR));
    }
}

void AssetsManager::unpackSucceeded(const std::string& version)
{
    // The version is flushed before the commit file goes. In the other order, a stop between the
    // two would leave new files under the old version with nothing to show it.
    UserDefault::getInstance()->setStringForKey(VERSION_KEY, version);
    UserDefault::getInstance()->flush();
    std::remove((_storagePath + kCommitFile).c_str());
    addStoragePathToSearchPaths();
    std::remove(packageFile().c_str());
    if (_delegate)
        _delegate->onSuccess();
}

void AssetsManager::finishInterruptedCommit(const std::string& storagePath)
{
    if (storagePath.empty())
        return;
    const std::string commit = storagePath + kCommitFile;
    // An unpack of this process still running finishes it itself. A path the
    // file system refuses (too long, say) has no interrupted commit.
    std::error_code refused;
    if (!fs::exists(commit, refused) || isUnpacking(storagePath))
        return;
    const std::string version = readText(commit);
    // When the move fails, the staged files and the commit file both stay, so the next
    // construction on this folder tries again.
    if (updatefiles::moveTree(storagePath + kStaging, storagePath)) {
        std::error_code error;
        fs::remove_all(storagePath + kStaging, error);
        UserDefault::getInstance()->setStringForKey(VERSION_KEY, version);
        UserDefault::getInstance()->flush();
        std::remove(commit.c_str());
    }
}

void AssetsManager::unpacking(const std::string& storagePath, bool running)
{
    std::lock_guard<std::mutex> lock(unpackingMutex());
    if (running)
        unpackingFolders().insert(storagePath);
    else
        unpackingFolders().erase(storagePath);
}

// The answer holds only for the moment of the call, as the lock is released on return.
bool AssetsManager::isUnpacking(const std::string& storagePath)
{
    std::lock_guard<std::mutex> lock(unpackingMutex());
    return unpackingFolders().count(storagePath) > 0;
}

void AssetsManager::addStoragePathToSearchPaths()
{
    std::vector<std::string> paths = FileUtils::getInstance()->getSearchPaths();
    // Kept once, at the front: repeated updates must not grow the list.
    paths.erase(std::remove(paths.begin(), paths.end(), _storagePath), paths.end());
    // With "s/" as storage, "a/", "s/", "b/" becomes "s/", "a/", "b/", so updated files are found
    // before the ones they replace.
    paths.insert(paths.begin(), _storagePath);
    FileUtils::getInstance()->setSearchPaths(paths);
    FileUtils::getInstance()->purgeCachedEntries();
}

// Only the recorded version is emptied; the files in storage and the search paths stay as they
// are.
void AssetsManager::deleteVersion()
{
    UserDefault::getInstance()->setStringForKey(VERSION_KEY, "");
}

std::string AssetsManager::getVersion()
{
    return UserDefault::getInstance()->getStringForKey(VERSION_KEY);
}

} // namespace extension
} // namespace ge
