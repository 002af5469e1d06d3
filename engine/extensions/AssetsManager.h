#pragma once
// Brings the game's resources up to date from one zip package: fetches a
// version file for the scripts to read, then the package they name, which is
// unpacked into a staging folder, checked, and only then moved over the
// files of the storage folder (a commit file lets the next start finish a
// move that was cut short). The storage folder then leads the search paths.
#include "engine/scene/Node.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace ge {
namespace network {
class Downloader;
class DownloadTask;
} // namespace network
namespace extension {

class AssetsManagerDelegateProtocol {
public:
    virtual ~AssetsManagerDelegateProtocol() {}
    virtual void onError(int errorCode) {}
    virtual void onProgress(int percent) {}
    virtual void onSuccess() {}
    virtual void onVersionContent(const std::string& content) {}
    virtual void onUncompressProgress(int percent) {}
};

class AssetsManager : public Node {
public:
    enum class ErrorCode : int {
        FILE_ERROR = 0,
        NETWORK_ERROR = 1,
        UNCOMPRESS_ERROR = 3
    };

    using ErrorCallback = std::function<void(int)>;
    using ProgressCallback = std::function<void(int)>;
    using SuccessCallback = std::function<void()>;

    // The key under which the version of the last applied package is kept.
    static const char* const VERSION_KEY;

    AssetsManager(const char* packageUrl = nullptr, const char* versionFileUrl = nullptr,
                  const char* storagePath = nullptr);
    ~AssetsManager() override;

    static AssetsManager* create(const char* packageUrl, const char* versionFileUrl, const char* storagePath,
                                 ErrorCallback errorCallback, ProgressCallback progressCallback,
                                 SuccessCallback successCallback);

    // False when nothing was started (no version file URL, or busy).
    virtual bool checkUpdate();
    // Does nothing: downloadPackage starts a package download.
    virtual void update();
    using Node::update;

    // Fetches package URL + package path and applies it as the version; when
    // md5 is given the package must match it.
    void downloadPackage(const std::string& packagePath, const std::string& version, const std::string& md5 = "");

    const char* getPackageUrl() const { return _packageUrl.c_str(); }
    void setPackageUrl(const char* url) { _packageUrl = url ? url : ""; }
    const char* getVersionFileUrl() const { return _versionFileUrl.c_str(); }
    void setVersionFileUrl(const char* url) { _versionFileUrl = url ? url : ""; }
    const char* getStoragePath() const { return _storagePath.c_str(); }
    // Refused while a request runs.
    void setStoragePath(const char* storagePath);
    void setConnectionTimeout(unsigned int timeout) { _connectionTimeout = timeout; }
    unsigned int getConnectionTimeout() const { return _connectionTimeout; }
    void setDelegate(AssetsManagerDelegateProtocol* delegate) { _delegate = delegate; }
    AssetsManagerDelegateProtocol* getDelegate() const { return _delegate; }

    void deleteVersion();
    // The version code of the last applied package.
    std::string getVersion();
    bool isBusy() const { return _state->busy; }
    // An unpack into the folder (given as to the constructor) is running in
    // this process, whichever updater started it.
    static bool isUnpacking(const std::string& storagePath);
    // Finishes moving a package whose move an earlier run started but did
    // not end, and records its version; the constructor does this too, and
    // a game calls it at start-up before it loads resources from the folder.
    static void finishInterruptedCommit(const std::string& storagePath);

private:
    // What the unzip thread shares with the updater; it outlives either.
    struct Shared {
        std::atomic<bool> busy{false};
        // Cleared by the destructor (main thread); read on the main thread.
        AssetsManager* owner = nullptr;
    };

    void onDownloadError(const network::DownloadTask& task, int errorCode);
    void onDownloadProgress(int64_t received, int64_t expected);
    void downloadAndUncompress();
    void unpackSucceeded(const std::string& version);
    static void unpacking(const std::string& storagePath, bool running);
    void addStoragePathToSearchPaths();
    std::string packageFile() const { return _storagePath + "update-temp-package.zip"; }

    std::string _storagePath;
    std::string _version;
    std::string _packageMd5;
    std::string _packageUrl;
    std::string _versionFileUrl;
    std::unique_ptr<network::Downloader> _downloader;
    unsigned int _connectionTimeout = 0;
    AssetsManagerDelegateProtocol* _delegate = nullptr;
    bool _ownsDelegate = false;
    std::shared_ptr<Shared> _state;
};

} // namespace extension
} // namespace ge
