#pragma once
// The game's start-up resource update as the scripts drive it: one
// process-wide object owning one single-package updater, forwarding its
// notifications to five Lua handlers. The scripts read the version text and
// decide; the native side never compares versions. Downloaded resources live
// in "DownloadResDir" under the writable path, first in the search paths.
#include "engine/extensions/AssetsManager.h"

#include <memory>
#include <string>

struct lua_State;

class CheckAssetsManager : public ge::extension::AssetsManagerDelegateProtocol {
public:
    static CheckAssetsManager* getInstance();
    // Null when there is none.
    static CheckAssetsManager* peekInstance();
    // Finishes a package move cut short by the end of an earlier run, so
    // that nothing is loaded from a half-updated folder; run at start-up.
    static void finishInterruptedUpdate();
    // Deletes the process-wide object; the next getInstance makes a fresh one.
    void release();

    // Handler ids: error, progress, success, unzip progress, version text.
    // Nothing happens when any of them is -1.
    void checkVersion(const std::string& packageUrl, const std::string& versionFileName, int errorHandler,
                      int progressHandler, int successHandler, int unzipHandler, int versionHandler);
    // md5, when given, is the package's digest (from the version text).
    void download(const std::string& packagePath, const std::string& versionCode, const std::string& md5 = "");
    void cleanDownLoadRes();

    const std::string& getDownloadDirectory() const { return _downloadDir; }
    ge::extension::AssetsManager* getUpdater() const { return _updater.get(); }

    ~CheckAssetsManager() override;
    void onError(int errorCode) override;
    void onProgress(int percent) override;
    void onSuccess() override;
    void onVersionContent(const std::string& content) override;
    void onUncompressProgress(int percent) override;

private:
    CheckAssetsManager();
    void prepareDownloadDirectory();
    void releaseHandlers();
    void callHandler(int handler, const char* key, int number, const std::string* text);

    std::unique_ptr<ge::extension::AssetsManager> _updater;
    std::string _downloadDir;
    std::string _packageUrl;
    std::string _versionFileName;
    int _errorHandler = -1;
    int _progressHandler = -1;
    int _successHandler = -1;
    int _unzipHandler = -1;
    int _versionHandler = -1;
};

// Registers the Lua class "CheckAssetsManager".
int lua_checkassetsmanager_register(lua_State* L);
