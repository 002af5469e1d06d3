#pragma once
// The parsed form of an update manifest or version file: version, groups,
// package URL, assets with their digests and download states, and search
// paths. Keeps the JSON document so download states can be written back,
// which is how an interrupted update resumes. States are kept by asset and
// go into the document when it is written, so marking one costs the same
// whatever the asset count. Read while a load runs (see LoadBudget), the
// file, its document and its assets count against the load; a cut leaves
// nothing loaded.
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge {
namespace extension {

struct AssetDownload {
    std::string srcUrl;
    std::string storagePath;
    std::string customId;
};

class Manifest : public Ref {
public:
    enum class DownloadState : int {
        NOT_STARTED = 0,
        DOWNLOADING = 1,
        DOWNLOADED = 2
    };

    struct AssetEntry {
        std::string md5;
        std::string path;
        bool compressed = false;
        // From "size"; -1 when the manifest gives none.
        std::int64_t size = -1;
        int downloadState = 0;
    };

    enum class ChangeType : int {
        ADDED = 0,
        REMOVED = 1,
        CHANGED = 2
    };
    struct AssetChange {
        AssetEntry asset;
        ChangeType type;
    };

    explicit Manifest(const std::string& manifestUrl = "");
    ~Manifest() override;

    void parseFile(const std::string& path);
    void parseVersionFile(const std::string& path);
    // The same from text already in memory; the root is left as it was. The
    // source names the text in a refusal of the load.
    void parseText(const std::string& text, bool versionOnly, const std::string& source = "manifest");

    bool isVersionLoaded() const { return _versionLoaded; }
    bool isLoaded() const { return _loaded; }
    const std::string& getVersion() const { return _version; }
    const std::string& getPackageUrl() const { return _packageUrl; }
    const std::string& getManifestFileUrl() const { return _remoteManifestUrl; }
    const std::string& getVersionFileUrl() const { return _remoteVersionUrl; }
    const std::string& getManifestRoot() const { return _manifestRoot; }
    const std::string& getEngineVersion() const { return _engineVersion; }
    const std::vector<std::string>& getGroups() const { return _groups; }
    const std::unordered_map<std::string, std::string>& getGroupVersions() const { return _groupVersions; }
    const std::unordered_map<std::string, AssetEntry>& getAssets() const { return _assets; }
    std::vector<std::string> getSearchPaths() const;

    bool hasSameVersion(const Manifest* other) const;
    std::unordered_map<std::string, AssetChange> diffWith(const Manifest* other) const;
    // Assets not yet downloaded, as downloads into root + path (the manifest
    // root when root is empty); an existing key stays.
    void collectUnfinishedAssets(std::unordered_map<std::string, AssetDownload>& units,
                                 const std::string& root = "") const;
    void addSearchPathsToFront() const;
    void setDownloadState(const std::string& key, DownloadState state);
    // The document, with the download states set since it was read, as pretty JSON.
    std::string toText();
    // Writes that text through a temporary file and a rename; false on failure.
    bool saveAs(const std::string& path);

    // Versions compared by dot-separated parts, numerically where both parts
    // are numbers (1.10 is newer than 1.9), as text otherwise: <0, 0, >0.
    static int compareVersions(const std::string& a, const std::string& b);

private:
    void clear();
    void loadJson(const std::string& text, const std::string& source);
    // Puts the download states of the assets into the document.
    void writeStates();
    struct Document;

    bool _versionLoaded = false;
    bool _loaded = false;
    std::string _manifestRoot;
    std::string _packageUrl;
    std::string _remoteManifestUrl;
    std::string _remoteVersionUrl;
    std::string _version;
    std::vector<std::string> _groups;
    std::unordered_map<std::string, std::string> _groupVersions;
    std::string _engineVersion;
    std::unordered_map<std::string, AssetEntry> _assets;
    std::vector<std::string> _searchPaths;
    std::unique_ptr<Document> _json;
};

} // namespace extension
} // namespace ge
