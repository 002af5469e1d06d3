/*
 * Updates a storage folder asset by asset: it compares a local manifest with one fetched from the
 * web, downloads the files that differ into a staging folder, unpacks archives there and then
 * moves the result into place. Control runs through _updateState, from UNCHECKED over the version
 * file and the manifest to UPDATING, UNPACKING and UP_TO_DATE, with INCOMPLETE when a batch fails.
 * Downloader callbacks and the unpack completion push it forward; the fetch and read steps first
 * check the state they expect. Listeners run between steps and may change the state or drop the
 * updater, so code after an event must heed what sendEvent returns.
 */
#include "engine/extensions/AssetsManagerEx.h"

#include "engine/extensions/EventListenerAssetsManagerEx.h"
#include "engine/extensions/UpdateFiles.h"
#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/DroppedLoads.h"
#include "engine/foundation/EventDispatcher.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"
#include "engine/network/Downloader.h"
#include "engine/foundation/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>

namespace fs = std::filesystem;

namespace ge {
namespace extension {

namespace {

// These two ids travel in the same task field as asset keys, and the callbacks tell the three
// kinds of download apart by that field alone, so no asset key may equal either.
const char* const kVersionId = "@version";
const char* const kManifestId = "@manifest";
using Code = EventAssetsManagerEx::EventCode;
using DownloadState = Manifest::DownloadState;

std::string format(const char* pattern, int count)
{
    // The longer pattern in use has about 75 characters and an int adds at most 11, so 160 leaves
    // room; snprintf cuts a longer text rather than overrun the buffer.
    char text[160];
    std::snprintf(text, sizeof text, pattern, count);
    return text;
}

// The version file and the manifest are read whole into memory: they are
// bounded as an answer held in memory is.
network::FileTaskLimits readWholeLimits(const network::Downloader& downloader)
{
    return {downloader.getHints().maxDataTaskBytes, 0};
}

// Paths of the assets kept as archives: they are unpacked in the staging
// folder and never moved into place themselves.
std::unordered_set<std::string> archivePaths(const Manifest& manifest)
{
    // Holds asset paths, not keys, because applyCommit looks up paths relative to the staging
    // folder in it.
    std::unordered_set<std::string> paths;
    for (const auto& [key, asset] : manifest.getAssets())
        if (asset.compressed)
            paths.insert(asset.path);
    return paths;
}

} // namespace

// Passed between the updater and the unzip task: the task reads archives and writes failedPath,
// and the completion reads both afterwards. An empty failedPath means that every archive was
// unpacked.
struct AssetsManagerEx::UnpackJob {
    std::vector<std::string> archives;
    std::string failedPath;
};

AssetsManagerEx* AssetsManagerEx::create(const std::string& manifestUrl, const std::string& storagePath)
{
    // Handed out autoreleased, so a caller that wants to keep the updater has to retain it; null
    // when the allocation fails.
    auto* manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath);
    if (manager)
        manager->autorelease();
    return manager;
}

// Events may already be sent from here, since createManifests reports a missing local manifest; it
// therefore runs last, when the paths and the downloader callbacks are set.
AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath)
    : _eventName(EventListenerAssetsManagerEx::eventNameFor(this)),
      _downloader(std::make_shared<network::Downloader>()),
      _manifestUrl(manifestUrl),
      _self(std::make_shared<AssetsManagerEx*>(this))
{
    _downloader->taskErrorCallback = [this](const network::DownloadTask& task, int code, int internal,
                                            const std::string& text) { onError(task, code, internal, text); };
    _downloader->taskProgressCallback = [this](const network::DownloadTask& task, int64_t, int64_t received,
                                               int64_t expected) {
        onProgress(static_cast<double>(expected), static_cast<double>(received), task.url, task.identifier);
    };
    _downloader->fileTaskSuccessCallback = [this](const network::DownloadTask& task) {
        onSuccess(task.url, task.storagePath, task.identifier);
    };

    _storagePath = storagePath;
    // The other paths are made by plain appending and need the slash: "data" becomes "data/", and
    // the staging folder "data/update-staging/".
    if (!_storagePath.empty() && _storagePath.back() != '/')
        _storagePath += '/';
    FileUtils::getInstance()->createDirectory(_storagePath);
    _stagingPath = _storagePath + "update-staging/";
    _cacheVersionPath = _storagePath + "version.manifest";
    _cacheManifestPath = _storagePath + "project.manifest";
    _tempManifestPath = _storagePath + "project.manifest.temp";
    _commitManifestPath = _storagePath + "project.manifest.commit";
    createManifests(manifestUrl);
}

AssetsManagerEx::~AssetsManagerEx()
{
    *_self = nullptr;
    // The callbacks capture a raw this, and the downloader is held by a shared pointer that need
    // not end with the updater, so they are cut off before the members go.
    _downloader->taskErrorCallback = nullptr;
    _downloader->taskProgressCallback = nullptr;
    _downloader->fileTaskSuccessCallback = nullptr;
    // _tempManifest may be the same object as _remoteManifest (beginUpdate and unpackFinished make
    // it so) without a reference of its own; releasing both would release that object twice.
    if (_tempManifest && _tempManifest != _localManifest && _tempManifest != _remoteManifest)
        _tempManifest->release();
    if (_localManifest)
        _localManifest->release();
    if (_remoteManifest)
        _remoteManifest->release();
}

void AssetsManagerEx::createManifests(const std::string& manifestUrl)
{
    // A listener of the name this updater took over hears its first event.
    const KeepAlive self(this);
    _inited = true;
    // Comes before the manifests are read: a finished commit replaces the cached manifest that
    // chooseLocalManifest is about to load.
    completeInterruptedCommit();
    _localManifest = new (std::nothrow) Manifest();
    if (_localManifest)
        chooseLocalManifest(manifestUrl);
    _tempManifest = new (std::nothrow) Manifest();
    if (_tempManifest) {
        // Read after chooseLocalManifest, which may have emptied the storage folder: a resume
        // record from before a newer game build is then gone as well.
        _tempManifest->parseFile(_tempManifestPath);
        FileUtils* files = FileUtils::getInstance();
        if (!_tempManifest->isLoaded() && files->isFileExist(_tempManifestPath))
            files->removeFile(_tempManifestPath);
    }
    _remoteManifest = new (std::nothrow) Manifest();
    // All three manifests or none: later code uses them without null checks of its own once
    // ready() has passed, and ready() refuses while _inited is false.
    if (!_localManifest || !_tempManifest || !_remoteManifest) {
        _inited = false;
        for (Manifest** m : {&_localManifest, &_tempManifest, &_remoteManifest})
            if (*m) {
                (*m)->release();
                *m = nullptr;
            }
    }
}

// Picks the manifest that describes the files now in use: the downloaded one when its version is
// equal or newer, else the one at manifestUrl. A cached manifest alone is not enough: if the one
// at manifestUrl fails to load, the cached one is released and NO_LOCAL_MANIFEST is sent.
void AssetsManagerEx::chooseLocalManifest(const std::string& manifestUrl)
{
    FileUtils* files = FileUtils::getInstance();
    Manifest* cached = nullptr;
    if (files->isFileExist(_cacheManifestPath)) {
        cached = new (std::nothrow) Manifest(_cacheManifestPath);
        // A cached manifest that does not parse is deleted, so that it counts as absent now and on
        // later starts.
        if (cached && !cached->isLoaded()) {
            files->removeFile(_cacheManifestPath);
            cached->release();
            cached = nullptr;
        }
    }
    _localManifest->parseFile(manifestUrl);
    if (_localManifest->isLoaded() && cached) {
        if (Manifest::compareVersions(_localManifest->getVersion(), cached->getVersion()) <= 0) {
            // Hands over the reference held in cached, so cached is not released on this branch.
            setLocalManifest(cached);
        } else {
            // The game shipped a newer version than the one downloaded.
            cached->release();
            // The whole folder goes, not just the manifest: the storage folder's files would
            // otherwise stay in place of the newer ones the game shipped with.
            files->removeDirectory(_storagePath);
            files->createDirectory(_storagePath);
        }
    } else if (cached) {
        cached->release();
    }
    if (_localManifest->isLoaded())
        _localManifest->addSearchPathsToFront();
    else
        sendEvent(Code::NO_LOCAL_MANIFEST);
}

// Takes over the caller's reference and gives up the one on the old manifest; the argument must
// not be the current local manifest, which is released first.
void AssetsManagerEx::setLocalManifest(Manifest* manifest)
{
    if (_localManifest)
        _localManifest->release();
    _localManifest = manifest;
}

// The commit file is written only once all files are staged and unpacked, so finding it means that
// just the move is left to do. It is applied again from the start; on failure it stays for the
// next run.
void AssetsManagerEx::completeInterruptedCommit()
{
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(_commitManifestPath))
        return;
    Manifest committed;
    committed.parseFile(_commitManifestPath);
    if (!committed.isLoaded()) {
        // Written through a rename, so a damaged one was never complete.
        files->removeFile(_commitManifestPath);
        return;
    }
    Manifest previous;
    // The manifest being replaced tells which old files to delete: the cached one, or the shipped
    // one if no update was ever applied. If neither loads, nothing is deleted.
    previous.parseFile(files->isFileExist(_cacheManifestPath) ? _cacheManifestPath : _manifestUrl);
    if (!applyCommit(committed, previous.isLoaded() ? &previous : nullptr))
        ge::log("AssetsManagerEx: could not finish the update recorded in %s", _commitManifestPath.c_str());
}

// Moves the staged tree into the storage folder, deletes files the new version dropped, and
// finally puts the manifest in place. The order makes it repeatable: until the rename at the end
// succeeds, the commit file still exists and a later run can do all of it again.
bool AssetsManagerEx::applyCommit(const Manifest& committed, const Manifest* previous)
{
    const auto archives = archivePaths(committed);
    // Stops at the first file that cannot move: the commit manifest stays and
    // the next start carries on from there.
    if (!updatefiles::moveTree(_stagingPath, _storagePath,
                               [&](const std::string& relative) { return archives.count(relative) > 0; }))
        return false;
    if (previous) {
        // An asset may have changed its key but kept its path. If the old manifest lists key A
        // with path x.png and the new one key B with x.png, A is gone but x.png has just been
        // moved in and must stay.
        std::unordered_set<std::string> kept;
        for (const auto& [key, asset] : committed.getAssets())
            kept.insert(asset.path);
        for (const auto& [key, asset] : previous->getAssets()) {
            std::string path;
            if (!committed.getAssets().count(key) && !kept.count(asset.path) &&
                updatefiles::confinedPath(_storagePath, asset.path, path))
                std::remove(path.c_str());
        }
    }
    // The manifest that names the new version takes its place last.
    if (std::rename(_commitManifestPath.c_str(), _cacheManifestPath.c_str()) != 0)
        return false;
    // Cleaning up comes after the rename and its errors are ignored: the update already counts as
    // applied, and beginUpdate clears leftover staged files when it starts another version.
    std::error_code error;
    fs::remove_all(_stagingPath, error);
    std::remove(_tempManifestPath.c_str());
    return true;
}

// Dispatches an event and tells the caller whether to go on: false if a listener moved the state
// or nobody but the caller's KeepAlive holds the updater. Entry points must therefore create a
// KeepAlive first; without it, an updater with a single owner has a count of 1 and would be taken
// for abandoned.
bool AssetsManagerEx::sendEvent(Code code, const std::string& assetId, const std::string& message, int errorCode,
                                int internalErrorCode)
{
    const State before = _updateState;
    EventAssetsManagerEx event(_eventName, this, code, _percent, _percentByFile, assetId, message, errorCode,
                               internalErrorCode);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    // The work that raised the event holds the updater; anyone else still does?
    const bool wanted = getReferenceCount() > 1;
    return wanted && _updateState == before;
}

// Guards the public calls: without a loaded local manifest there are no URLs and no version to
// compare with, so the event is sent and the caller returns.
bool AssetsManagerEx::ready()
{
    if (_inited && _localManifest && _localManifest->isLoaded())
        return true;
    sendEvent(Code::NO_LOCAL_MANIFEST);
    return false;
}

// Looks for a newer version without downloading assets. Once the answer is known it is only
// reported again, with no new request; while a request or a batch is running the call does
// nothing.
void AssetsManagerEx::checkUpdate()
{
    const KeepAlive self(this);
    if (!ready())
        return;
    switch (_updateState) {
    case State::UNCHECKED:
    case State::VERSION_PENDING: fetchVersionFile(); break;
    case State::UPDATE_NEEDED:
    case State::INCOMPLETE: sendEvent(Code::NEW_VERSION_FOUND); break;
    case State::UP_TO_DATE: sendEvent(Code::ALREADY_UP_TO_DATE); break;
    default: break;
    }
}

void AssetsManagerEx::update()
{
    const KeepAlive self(this);
    if (!ready())
        return;
    // Remembered for the case that a download is under way: readVersionFile and readManifest look
    // at the flag when it ends and carry on into the update by themselves.
    _waitToUpdate = true;
    switch (_updateState) {
    case State::UNCHECKED:
        _updateState = State::VERSION_PENDING;
        fetchVersionFile();
        break;
    case State::VERSION_PENDING: fetchVersionFile(); break;
    case State::VERSION_LOADED: readVersionFile(); break;
    case State::MANIFEST_PENDING: fetchManifest(); break;
    case State::MANIFEST_LOADED: readManifest(); break;
    case State::UPDATE_NEEDED:
    case State::INCOMPLETE:
        // After checkUpdate alone often just the small version file has been read, so the full
        // manifest with the asset list may still have to be fetched.
        if (_remoteManifest && _remoteManifest->isLoaded()) {
            beginUpdate();
        } else {
            _updateState = State::MANIFEST_PENDING;
            fetchManifest();
        }
        break;
    case State::UPDATING:
    case State::UNPACKING:
    case State::UP_TO_DATE: _waitToUpdate = false; break;
    // VERSION_DOWNLOADING and MANIFEST_DOWNLOADING end up here: the flag set above is all that is
    // needed.
    default: break;
    }
}

void AssetsManagerEx::fetchVersionFile()
{
    if (_updateState != State::UNCHECKED && _updateState != State::VERSION_PENDING)
        return;
    const std::string url = _localManifest->getVersionFileUrl();
    // A version file that cannot be fetched leaves the decision to the manifest.
    if (url.empty() || !updatefiles::isWebUrl(url)) {
        if (!url.empty())
            ge::log("AssetsManagerEx: version URL is not a web address: %s", url.c_str());
        _updateState = State::MANIFEST_PENDING;
        fetchManifest();
        return;
    }
    // Set before the task is created, so a second checkUpdate or update finds the request running
    // and does not start another.
    _updateState = State::VERSION_DOWNLOADING;
    _downloader->createFileDownloadTask(url, _cacheVersionPath, kVersionId, readWholeLimits(*_downloader));
}

void AssetsManagerEx::fetchManifest()
{
    if (_updateState != State::MANIFEST_PENDING)
        return;
    // A version file that names no manifest leaves the local manifest's in force.
    std::string url = _remoteManifest->isVersionLoaded() ? _remoteManifest->getManifestFileUrl() : "";
    if (url.empty())
        url = _localManifest->getManifestFileUrl();
    if (url.empty()) {
        // Back to UNCHECKED, so the next checkUpdate or update starts over from the version file.
        _updateState = State::UNCHECKED;
        sendEvent(Code::MANIFEST_DOWNLOAD_FAILED);
        return;
    }
    if (!updatefiles::isWebUrl(url)) {
        _updateState = State::UNCHECKED;
        sendEvent(Code::MANIFEST_DOWNLOAD_FAILED, kManifestId, "Manifest URL is not a web address: " + url,
                  network::DownloadTask::BAD_ARGUMENTS);
        return;
    }
    _updateState = State::MANIFEST_DOWNLOADING;
    _downloader->createFileDownloadTask(url, _tempManifestPath, kManifestId, readWholeLimits(*_downloader));
}

// Parses a downloaded file under a fresh load budget. The refusal counter is compared before and
// after, because parsing can stop at the budget without reporting it here. True says only that
// nothing was refused; whether the file was valid is for the caller to ask of the manifest.
bool AssetsManagerEx::readRemote(const std::string& path, bool versionOnly, const char* id)
{
    LoadBudget::Use load(std::make_shared<LoadBudget>());
    const std::uint64_t refusals = LoadBudget::refusals();
    if (versionOnly)
        _remoteManifest->parseVersionFile(path);
    else
        _remoteManifest->parseFile(path);
    if (LoadBudget::refusals() == refusals) {
        // The manifest's budget is kept, so that planBatch charges its queue to the same allowance
        // as the manifest it is built from.
        if (!versionOnly)
            _manifestLoad = load.shared();
        return true;
    }
    // A file that was cut records nothing: the storage stays as it was.
    std::remove(path.c_str());
    _updateState = State::UNCHECKED;
    sendEvent(Code::MANIFEST_PARSE_FAILED, id, LoadBudget::lastRefusal());
    return false;
}

// Decides from the version file whether there is anything to update. An unreadable file is no
// error: the full manifest is fetched and decides instead.
void AssetsManagerEx::readVersionFile()
{
    if (_updateState != State::VERSION_LOADED || !readRemote(_cacheVersionPath, true, kVersionId))
        return;
    if (!_remoteManifest->isVersionLoaded()) {
        _updateState = State::MANIFEST_PENDING;
        fetchManifest();
        return;
    }
    if (_localManifest->hasSameVersion(_remoteManifest)) {
        _updateState = State::UP_TO_DATE;
        sendEvent(Code::ALREADY_UP_TO_DATE);
        return;
    }
    _updateState = State::UPDATE_NEEDED;
    // A listener may call update() from this event. That starts the manifest fetch and changes the
    // state, sendEvent returns false, and the fetch below is not started twice. After a plain
    // checkUpdate the flag is unset and the updater waits in UPDATE_NEEDED.
    if (sendEvent(Code::NEW_VERSION_FOUND) && _waitToUpdate) {
        _updateState = State::MANIFEST_PENDING;
        fetchManifest();
    }
}

void AssetsManagerEx::readManifest()
{
    if (_updateState != State::MANIFEST_LOADED || !readRemote(_tempManifestPath, false, kManifestId))
        return;
    if (!_remoteManifest->isLoaded()) {
        _updateState = State::UNCHECKED;
        sendEvent(Code::MANIFEST_PARSE_FAILED);
        return;
    }
    if (_localManifest->hasSameVersion(_remoteManifest)) {
        _updateState = State::UP_TO_DATE;
        sendEvent(Code::ALREADY_UP_TO_DATE);
        return;
    }
    // A listener can hear NEW_VERSION_FOUND twice in one run, once from the version file and once
    // here, where the full manifest confirms it.
    _updateState = State::UPDATE_NEEDED;
    if (sendEvent(Code::NEW_VERSION_FOUND) && _waitToUpdate)
        beginUpdate();
}

// Forgets the previous batch entirely, failed keys and collected archives included; a retry must
// not use this, since it needs both.
void AssetsManagerEx::resetBatch()
{
    _failedUnits.clear();
    _waiting.clear();
    _transfers.clear();
    _compressedFiles.clear();
    _receivedSize = 0;
    _percent = _percentByFile = 0;
    _totalSizeKnown = false;
    _sizeCollected = 0;
    _totalSize = 0;
    _totalToDownload = _totalWaitToDownload = 0;
}

// Turns an asset path into a path in the staging folder and creates its parent folders. False
// means the path would leave the staging folder and must not be used. Errors in creating folders
// are not reported here.
bool AssetsManagerEx::stagedPath(const std::string& assetPath, std::string& result)
{
    FileUtils::getInstance()->createDirectory(_stagingPath);
    if (!updatefiles::confinedPath(_stagingPath, assetPath, result))
        return false;
    std::error_code error;
    fs::create_directories(fs::path(result).parent_path(), error);
    return true;
}

// Plans the batch, announces it and starts it. The manifest on disk from an earlier run is reused
// if it has the same version as the remote one; only then are files in the staging folder
// considered.
void AssetsManagerEx::beginUpdate()
{
    if (_updateState != State::UPDATE_NEEDED)
        return;
    _updateState = State::UPDATING;
    resetBatch();
    _waitToUpdate = false;

    const bool resuming = _tempManifest && _tempManifest->isLoaded() && _tempManifest != _remoteManifest &&
                          _tempManifest->hasSameVersion(_remoteManifest);
    if (!planBatch(resuming)) {
        // As when the manifest itself is cut: nothing is staged or recorded.
        resetBatch();
        // The record goes too, so the next run does not resume from a manifest whose plan was
        // refused.
        std::remove(_tempManifestPath.c_str());
        _updateState = State::UNCHECKED;
        sendEvent(Code::UPDATE_FAILED, "", LoadBudget::lastRefusal());
        return;
    }
    if (!resuming) {
        if (_tempManifest && _tempManifest != _localManifest && _tempManifest != _remoteManifest)
            _tempManifest->release();
        // From here the two pointers share one object and one reference, so download states are
        // recorded in the remote manifest itself.
        _tempManifest = _remoteManifest;
        // Files staged for another version must not be moved into this one.
        std::error_code error;
        fs::remove_all(_stagingPath, error);
    }
    const auto& local = _localManifest->getAssets();
    // Assets with the same checksum as the local ones need no download; marking them done keeps
    // the saved record complete.
    for (const auto& [key, asset] : _remoteManifest->getAssets()) {
        auto mine = local.find(key);
        if (mine != local.end() && mine->second.md5 == asset.md5)
            _tempManifest->setDownloadState(key, DownloadState::DOWNLOADED);
    }

    _totalToDownload = _totalWaitToDownload = static_cast<int>(_waiting.size());
    const char* pattern = resuming ? "Resuming from previous unfinished update, %d files remains to be finished."
                                   : "Start to update %d files from remote package.";
    // Nothing to fetch does not mean nothing to do: staged archives from an interrupted run are
    // unpacked, removed assets deleted and the new manifest put in place.
    if (_totalToDownload == 0) {
        updateSucceed();
        return;
    }
    // Announced first: a transfer refused at once reports its failure, and
    // may end the batch, from inside startTransfers.
    if (sendEvent(Code::UPDATE_PROGRESS, "", format(pattern, _totalToDownload)))
        startTransfers();
}

// Fills _waiting with the keys that need a download. False means the queue outgrew the load
// budget; the caller then has to drop the half-made plan.
bool AssetsManagerEx::planBatch(bool resuming)
{
    LoadBudget::Use load(_manifestLoad);
    const auto& local = _localManifest->getAssets();
    // Removed assets go when the update is committed.
    for (const auto& [key, asset] : _remoteManifest->getAssets()) {
        auto mine = local.find(key);
        if (mine != local.end() && mine->second.md5 == asset.md5)
            continue;
        // A file staged by an interrupted run that already checks out is
        // kept. The recorded download states are not enough: the record is
        // the manifest the server sent, which may carry any state.
        std::string target;
        if (resuming && !asset.md5.empty() && updatefiles::confinedPath(_stagingPath, asset.path, target) &&
            updatefiles::fileMatches(target, asset.size, asset.md5)) {
            // A kept archive still has to be unpacked, so it joins the list as if it had just
            // arrived.
            _tempManifest->setDownloadState(key, DownloadState::DOWNLOADED);
            if (asset.compressed)
                _compressedFiles.push_back(target);
            continue;
        }
        // Each queued key is charged for the string object plus its characters: with a 32-byte
        // std::string, a key of 20 characters costs 52 bytes.
        if (!load->take(LoadBudget::Kind::Bytes, sizeof(std::string) + key.size(), _tempManifestPath))
            return false;
        _waiting.push_back(key);
    }
    return true;
}

// Tops up the running transfers from the queue. It is called again whenever an asset succeeds or
// fails, so with a limit of 6 and 10 files waiting, 6 start at once and the other 4 follow as
// places come free.
void AssetsManagerEx::startTransfers()
{
    // A task refused at once reports from inside the loop, which goes on.
    if (_startingTransfers)
        return;
    _startingTransfers = true;
    // As many transfers as the downloader runs at once: none waits in its queue.
    const std::size_t atOnce = _downloader->getHints().countOfMaxProcessingTasks;
    // The state is tested on every turn, since a failure reported from inside the loop can finish
    // the batch.
    while (_updateState == State::UPDATING && !_waiting.empty() && _transfers.size() < atOnce) {
        const std::string id = std::move(_waiting.front());
        _waiting.pop_front();
        // Entered before any check: assetFailed lowers the count of open files only for ids found
        // in _transfers, and an asset refused below has to be counted.
        _transfers.emplace(id, Transfer{});
        const auto& assets = _remoteManifest->getAssets();
        auto asset = assets.find(id);
        const std::string url = _remoteManifest->getPackageUrl() + (asset != assets.end() ? asset->second.path : id);
        std::string target;
        if (asset == assets.end() || !stagedPath(asset->second.path, target))
            assetFailed(id, "Asset path leaves the storage folder: " + url, network::DownloadTask::BAD_ARGUMENTS, 0);
        else if (!updatefiles::isWebUrl(url))
            assetFailed(id, "Asset URL is not a web address: " + url, network::DownloadTask::BAD_ARGUMENTS, 0);
        else
            _downloader->createFileDownloadTask(url, target, id, {asset->second.size, 0});
    }
    _startingTransfers = false;
}

// Retries what failed. With no failed asset it leads back to updateSucceed, which is how an unpack
// that was stopped gets repeated.
void AssetsManagerEx::downloadFailedAssets()
{
    const KeepAlive self(this);
    startDownloads(_failedUnits);
}

// Starts a new batch for the given keys. It resets the counters but leaves _failedUnits and
// _compressedFiles alone: the argument may be _failedUnits itself, and archives fetched earlier
// still wait to be unpacked.
void AssetsManagerEx::startDownloads(const std::unordered_set<std::string>& assets)
{
    if (!ready())
        return;
    if (_updateState == State::UPDATING || _updateState == State::UNPACKING || !_remoteManifest ||
        !_remoteManifest->isLoaded())
        return;
    if (assets.empty()) {
        if (_totalWaitToDownload == 0)
            updateSucceed();
        return;
    }
    _updateState = State::UPDATING;
    // Copies the keys, so that later changes to _failedUnits do not disturb the queue.
    _waiting.assign(assets.begin(), assets.end());
    _transfers.clear();
    _receivedSize = 0;
    _totalSizeKnown = false;
    _sizeCollected = 0;
    _totalSize = 0;
    _percent = _percentByFile = 0;
    _totalToDownload = _totalWaitToDownload = static_cast<int>(assets.size());
    startTransfers();
}

// Turns byte counts into a percentage for the whole batch, which is known only after each file has
// reported its size once. Take files of 300 and 100 bytes: the first reports 50, then the second
// 20. The total is now 400, sum still holds 50 * 100, and 12.5 is sent. When the first reaches
// 150, the received bytes are 170 and the result is 42.5.
void AssetsManagerEx::onProgress(double total, double downloaded, const std::string& url, const std::string& customId)
{
    const KeepAlive self(this);
    if (customId == kVersionId || customId == kManifestId) {
        _percent = total > 0 ? static_cast<float>(downloaded * 100 / total) : 0.f;
        sendEvent(Code::UPDATE_PROGRESS, customId);
        return;
    }
    // A report for a file that is not being transferred in this batch must not touch the sums.
    auto transfer = _transfers.find(customId);
    if (transfer == _transfers.end())
        return;
    Transfer& known = transfer->second;
    if (known.reported) {
        // Reports carry the amount so far, so only the growth is added: from 50 to 150 adds 100.
        _receivedSize += downloaded - known.received;
        known.received = downloaded;
    }
    const double sum = _receivedSize * 100;
    // The first report counts from the next one on.
    if (!known.reported) {
        _tempManifest->setDownloadState(customId, DownloadState::DOWNLOADING);
        known.reported = true;
        known.received = downloaded;
        _receivedSize += downloaded;
        // An unknown size (-1) counts as nothing rather than shrinking the total.
        if (total > 0)
            _totalSize += total;
        if (++_sizeCollected == _totalToDownload)
            _totalSizeKnown = true;
    }
    if (_totalSizeKnown && _updateState == State::UPDATING && _totalSize > 0) {
        const float p = static_cast<float>(sum / _totalSize);
        // An event goes out only when the whole-number part changes, so 12.5 to 12.9 stays silent.
        if (static_cast<int>(p) != static_cast<int>(_percent)) {
            _percent = p;
            sendEvent(Code::UPDATE_PROGRESS, customId);
        }
    }
}

void AssetsManagerEx::onSuccess(const std::string& srcUrl, const std::string& storagePath, const std::string& customId)
{
    const KeepAlive self(this);
    if (customId == kVersionId) {
        _updateState = State::VERSION_LOADED;
        readVersionFile();
        return;
    }
    if (customId == kManifestId) {
        _updateState = State::MANIFEST_LOADED;
        readManifest();
        return;
    }
    const auto& assets = _remoteManifest ? _remoteManifest->getAssets() : _localManifest->getAssets();
    auto asset = assets.find(customId);
    if (asset != assets.end()) {
        // A file counts as downloaded only after its size and checksum match; otherwise it is
        // deleted and treated like a failed transfer, so a retry fetches it afresh.
        if (!updatefiles::fileMatches(storagePath, asset->second.size, asset->second.md5)) {
            std::remove(storagePath.c_str());
            _tempManifest->setDownloadState(customId, DownloadState::NOT_STARTED);
            assetFailed(customId, "Downloaded file does not match its manifest entry: " + asset->second.path,
                        CHECK_FAILED, 0);
            return;
        }
        _tempManifest->setDownloadState(customId, DownloadState::DOWNLOADED);
        if (asset->second.compressed)
            _compressedFiles.push_back(storagePath);
    }
    // Only a file of the running batch changes the counters. With 4 files to download and 3 still
    // open after this one, the percentage by file is (4 - 3) * 100 / 4 = 25.
    if (_transfers.erase(customId)) {
        --_totalWaitToDownload;
        _percentByFile =
            static_cast<float>(_totalToDownload - _totalWaitToDownload) * 100.f / static_cast<float>(_totalToDownload);
        if (!sendEvent(Code::UPDATE_PROGRESS))
            return;
    }
    _failedUnits.erase(customId);
    if (!sendEvent(Code::ASSET_UPDATED, customId))
        return;
    // The last file ends the batch, whether or not earlier ones failed; before that, the place
    // just freed goes to the next waiting file.
    if (_totalWaitToDownload <= 0 && _updateState == State::UPDATING)
        finishDownloads();
    else
        startTransfers();
}

void AssetsManagerEx::onError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                              const std::string& errorStr)
{
    const KeepAlive self(this);
    if (task.identifier == kVersionId) {
        // No version file: the manifest itself tells.
        _updateState = State::MANIFEST_PENDING;
        fetchManifest();
        return;
    }
    if (task.identifier == kManifestId) {
        _updateState = State::UNCHECKED;
        sendEvent(Code::MANIFEST_DOWNLOAD_FAILED, kManifestId, errorStr, errorCode, errorCodeInternal);
        return;
    }
    assetFailed(task.identifier, errorStr, errorCode, errorCodeInternal);
}

// Shared end of a failed transfer, a failed check and an asset refused before its download. One
// failure does not stop the batch: the key is set aside for downloadFailedAssets and the remaining
// files go on.
void AssetsManagerEx::assetFailed(const std::string& id, const std::string& message, int code, int internal)
{
    if (_transfers.erase(id)) {
        --_totalWaitToDownload;
        _failedUnits.insert(id);
    }
    if (!sendEvent(Code::ASSET_UPDATE_FAILED, id, message, code, internal))
        return;
    if (_totalWaitToDownload <= 0 && _updateState == State::UPDATING)
        finishDownloads();
    else
        startTransfers();
}

// Called when no file is open any more. Keys left in _failedUnits keep the whole update from being
// applied, so the storage folder never gets a mix of old and new files from such a batch.
void AssetsManagerEx::finishDownloads()
{
    if (_failedUnits.empty()) {
        updateSucceed();
        return;
    }
    // Recorded so that a later run resumes from the checked files; archives
    // stay packed in the staging folder until the whole batch is there.
    _tempManifest->saveAs(_tempManifestPath);
    _updateState = State::INCOMPLETE;
    sendEvent(Code::UPDATE_FAILED);
}

void AssetsManagerEx::updateSucceed()
{
    // Unpacking has its own state, so update() and startDownloads start nothing while the task
    // works in the staging folder.
    _updateState = State::UNPACKING;
    auto job = std::make_shared<UnpackJob>();
    job->archives.swap(_compressedFiles);
    // The director's reset ends the pool, dropping a queued task and the
    // completions waiting for the main thread, and a script may stop the
    // pool's queue: a completion dropped unrun fails the update on the next
    // frame rather than leave the updater unpacking for ever.
    std::weak_ptr<AssetsManagerEx*> self = _self;
    // Exactly these two outcomes are provided for: the unpack ended, or its completion was
    // dropped. Both reach the updater through the weak pointer, whose target is set to null by the
    // destructor, and do nothing if it is gone.
    auto completion = DroppedLoads::answeredIfDropped(
        "an unpack was stopped",
        [self, job] {
            if (auto owner = self.lock(); owner && *owner)
                (*owner)->unpackFinished(*job);
        },
        [self, job] {
            if (auto owner = self.lock(); owner && *owner)
                (*owner)->unpackDropped(*job);
        });
    // The task touches only its own list and the files; the updater may be
    // gone when it ends.
    AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_OTHER, [completion](void*) { completion(); }, nullptr,
        [job] {
            // Stops at the first archive that fails. Those unpacked before it stay in the list and
            // are simply unpacked again by the next attempt.
            for (const std::string& archive : job->archives) {
                // Each archive is unpacked beside itself: "s/ui/pack.zip" goes into "s/ui/". A
                // path without a slash gives npos + 1 = 0 and thus an empty folder, which counts
                // as a failure.
                const std::string folder = archive.substr(0, archive.find_last_of('/') + 1);
                if (folder.empty() || !updatefiles::unzipConfined(archive, folder, true)) {
                    job->failedPath = archive;
                    return;
                }
            }
        });
}

void AssetsManagerEx::unpackDropped(const UnpackJob& job)
{
    const KeepAlive self(this);
    if (_updateState != State::UNPACKING)
        return;
    // Nothing was applied and the archives stay staged: the next attempt
    // unpacks them again without fetching them.
    _compressedFiles = job.archives;
    _tempManifest->saveAs(_tempManifestPath);
    _updateState = State::INCOMPLETE;
    const std::string why = "The unpack in " + _storagePath +
                            " was stopped before it ended (the director restarted or the task queue was stopped); "
                            "downloadFailedAssets() unpacks again";
    ge::log("AssetsManagerEx: %s", why.c_str());
    sendEvent(Code::UPDATE_FAILED, "", why);
}

void AssetsManagerEx::unpackFinished(const UnpackJob& job)
{
    const KeepAlive self(this);
    if (!job.failedPath.empty()) {
        // The archive is fetched again by the next attempt; nothing was applied.
        std::remove(job.failedPath.c_str());
        // The job knows only paths, so the asset key is found by building each archive's staged
        // path again; the key in _failedUnits makes downloadFailedAssets fetch it.
        for (const auto& [key, asset] : _remoteManifest->getAssets()) {
            std::string target;
            if (asset.compressed && stagedPath(asset.path, target) && target == job.failedPath) {
                _tempManifest->setDownloadState(key, DownloadState::NOT_STARTED);
                _failedUnits.insert(key);
            }
        }
        _compressedFiles = job.archives;
        // The failed archive leaves the list because onSuccess adds it again after the new
        // download; the others are already there.
        _compressedFiles.erase(std::remove(_compressedFiles.begin(), _compressedFiles.end(), job.failedPath),
                               _compressedFiles.end());
        _tempManifest->saveAs(_tempManifestPath);
        _updateState = State::INCOMPLETE;
        sendEvent(Code::DECOMPRESS_FAILED, "", "Unable to decompress file " + job.failedPath);
        return;
    }
    // Saving the commit file is the turning point: if that fails, nothing has been moved, and the
    // update can still be abandoned.
    if (!_remoteManifest->saveAs(_commitManifestPath) || !applyCommit(*_remoteManifest, _localManifest)) {
        // Past the commit file the next start finishes the move.
        _updateState = State::INCOMPLETE;
        sendEvent(Code::UPDATE_FAILED, "", "Could not apply the update in " + _storagePath);
        return;
    }
    // The remote manifest becomes the local one and its reference moves along, so it is not
    // released here. A separate _tempManifest is released, while a shared one is the same object
    // and must be spared.
    Manifest* remote = _remoteManifest;
    if (_tempManifest && _tempManifest != remote)
        _tempManifest->release();
    // Empty from now on: nothing is left to resume or retry.
    _remoteManifest = new (std::nothrow) Manifest();
    _tempManifest = _remoteManifest;
    // If the new manifest could not be allocated, ready() refuses further calls instead of letting
    // them use a null pointer.
    _inited = _remoteManifest != nullptr;
    setLocalManifest(remote);
    // Read from the storage folder, where the moved manifest lives: its root
    // is that folder already.
    _localManifest->addSearchPathsToFront();
    FileUtils::getInstance()->purgeCachedEntries();
    _updateState = State::UP_TO_DATE;
    sendEvent(Code::UPDATE_FINISHED);
}

} // namespace extension
} // namespace ge
