#pragma once
// Updates resources file by file from a manifest. New and changed assets are
// downloaded into a staging folder and checked against the manifest's size
// and MD5; only when the whole batch is there (and its archives unpacked) is
// it moved over the running version, and the manifest naming the new version
// is renamed into place last. An interrupted update leaves the previous
// version loadable and resumes from the files already checked.
//
// The manifests a server sends are read as loads (see LoadBudget), and the
// plan of a batch counts against its manifest's load. A batch waits as the
// keys of its assets; a download task is made for an asset only as its
// transfer starts, a few at a time.
//
// An updater kept across the director's restart goes on working: it asks
// for the file utilities and the event dispatcher at each use, never keeping
// what a reset or the director's end lets go of.
//
// Listeners may call back into the updater (update, checkUpdate, release)
// from any event. Each way in (a script's call, the downloader's, an
// unpack's end) holds the updater until it returns, and the code that raised
// an event goes on only while the updater is still wanted and in the state
// it left it in: a listener's own call takes the work over.
#include "engine/extensions/EventAssetsManagerEx.h"
#include "engine/extensions/Manifest.h"
#include "engine/foundation/Ref.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ge {
class LoadBudget;
namespace network {
class Downloader;
class DownloadTask;
} // namespace network
namespace extension {

class AssetsManagerEx : public Ref {
public:
    enum class State : int {
        UNCHECKED = 0,
        VERSION_PENDING = 1,
        VERSION_DOWNLOADING = 2,
        VERSION_LOADED = 3,
        MANIFEST_PENDING = 4,
        MANIFEST_DOWNLOADING = 5,
        MANIFEST_LOADED = 6,
        UPDATE_NEEDED = 7,
        UPDATING = 8,
        UNPACKING = 9,
        UP_TO_DATE = 10,
        INCOMPLETE = 11
    };

    // Error code of an asset whose bytes do not match its manifest entry.
    static constexpr int CHECK_FAILED = -4;

    // Null when the allocation fails; autoreleased.
    static AssetsManagerEx* create(const std::string& manifestUrl, const std::string& storagePath);
    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath);
    ~AssetsManagerEx() override;

    void checkUpdate();
    void update();
    void downloadFailedAssets();

    int getState() const { return static_cast<int>(_updateState); }
    const std::string& getStoragePath() const { return _storagePath; }
    const std::string& getEventName() const { return _eventName; }
    const Manifest* getLocalManifest() const { return _localManifest; }
    const Manifest* getRemoteManifest() const { return _remoteManifest; }

protected:
    virtual void onError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                         const std::string& errorStr);
    virtual void onProgress(double total, double downloaded, const std::string& url, const std::string& customId);
    virtual void onSuccess(const std::string& srcUrl, const std::string& storagePath, const std::string& customId);

private:
    struct UnpackJob;

    void createManifests(const std::string& manifestUrl);
    void chooseLocalManifest(const std::string& manifestUrl);
    // Finishes a commit that an earlier run started but did not end.
    void completeInterruptedCommit();
    bool applyCommit(const Manifest& committed, const Manifest* previous);
    // False when the work that raised the event must go no further: no one
    // but that work holds the updater any more, or a listener moved it on.
    bool sendEvent(EventAssetsManagerEx::EventCode code, const std::string& assetId = "",
                   const std::string& message = "", int errorCode = 0, int internalErrorCode = 0);
    bool ready();
    void fetchVersionFile();
    void fetchManifest();
    void readVersionFile();
    void readManifest();
    // Reads a file the server sent into the remote manifest as a load of its
    // own; false, with the failure sent, when the load was cut.
    bool readRemote(const std::string& path, bool versionOnly, const char* id);
    void beginUpdate();
    // Queues the assets of the batch that are not there yet; false when the
    // plan passes the manifest's load (nothing is queued then).
    bool planBatch(bool resuming);
    void startDownloads(const std::unordered_set<std::string>& assets);
    // Starts transfers of waiting assets while fewer than the downloader
    // runs at once are under way.
    void startTransfers();
    void finishDownloads();
    void updateSucceed();
    void unpackFinished(const UnpackJob& job);
    // The unpack's completion was dropped unrun: the update fails.
    void unpackDropped(const UnpackJob& job);
    void assetFailed(const std::string& id, const std::string& message, int code, int internal);
    // The staged file of an asset, or false when its path would leave the folder.
    bool stagedPath(const std::string& assetPath, std::string& result);
    void resetBatch();
    void setLocalManifest(Manifest* manifest);

    std::string _eventName;
    State _updateState = State::UNCHECKED;
    std::shared_ptr<network::Downloader> _downloader;
    std::string _storagePath;
    std::string _stagingPath;
    std::string _cacheVersionPath;
    std::string _cacheManifestPath;
    std::string _tempManifestPath;
    std::string _commitManifestPath;
    std::string _manifestUrl;
    Manifest* _localManifest = nullptr;
    Manifest* _tempManifest = nullptr;
    Manifest* _remoteManifest = nullptr;
    bool _waitToUpdate = false;
    // The load the remote manifest was read in; its batch's plan counts against it.
    std::shared_ptr<LoadBudget> _manifestLoad;
    // Assets of the batch whose transfer has not started.
    std::deque<std::string> _waiting;
    // Assets of the batch under way, with the bytes each has received.
    struct Transfer {
        double received = 0;
        bool reported = false;
    };
    std::unordered_map<std::string, Transfer> _transfers;
    bool _startingTransfers = false;
    std::unordered_set<std::string> _failedUnits;
    std::vector<std::string> _compressedFiles;
    float _percent = 0;
    float _percentByFile = 0;
    bool _totalSizeKnown = false;
    int _sizeCollected = 0;
    double _totalSize = 0;
    // Bytes received by the batch's assets that have reported, kept as they arrive.
    double _receivedSize = 0;
    int _totalToDownload = 0;
    int _totalWaitToDownload = 0;
    bool _inited = false;
    // Cleared by the destructor: an unpack finishing later finds no updater.
    std::shared_ptr<AssetsManagerEx*> _self;
};

} // namespace extension
} // namespace ge
