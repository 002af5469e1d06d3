// Feeds arbitrary bytes to the update manifest reader as a full manifest and
// as a version file, then walks what it read the way the updater does:
// differences, search paths, recorded download states written and read back.
#include "FuzzSupport.h"

#include "engine/extensions/Manifest.h"
#include "engine/extensions/UpdateFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using ge::extension::Manifest;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector(
        "manifest", {{"full", R"({"version": "1.2", "packageUrl": "http://h/p", "remoteManifestUrl": "http://h/m",
                      "groupVersions": {"a": "1", "b": 2}, "engineVersion": "3",
                      "assets": {"x.png": {"md5": "0f", "size": 3, "compressed": true, "downloadState": 2},
                                 "y": {"path": "../y"}, "z": 1},
                      "searchPaths": ["s", 5, "t/"]})"},
                     {"version", R"({"version": "1.10", "groupVersions": {}})"},
                     {"nested", "[[[[{\"assets\": {\"a\": {\"md5\": [[[]]]}}}]]]]"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Manifest manifest, version, empty;
    manifest.parseText(text, false);
    version.parseText(text, true);
    // Both read the same document; the whole reading refuses more (assets
    // sharing a path, search paths that escape), the version reading no less.
    if (manifest.isLoaded() && !version.isVersionLoaded())
        std::abort();
    manifest.hasSameVersion(&version);
    Manifest::compareVersions(manifest.getVersion(), version.getVersion());
    manifest.getSearchPaths();
    const auto diff = empty.diffWith(&manifest);
    if (diff.size() != manifest.getAssets().size() || !manifest.diffWith(&manifest).empty())
        std::abort();
    for (const auto& [key, asset] : manifest.getAssets()) {
        ge::extension::updatefiles::isSafeRelativeName(asset.path);
        manifest.setDownloadState(key, Manifest::DownloadState::DOWNLOADED);
    }
    if (!manifest.isLoaded())
        return 0;
    // What the updater writes as its resume record reads back the same.
    Manifest again;
    again.parseText(manifest.toText(), false);
    if (!again.isLoaded() || again.getAssets().size() != manifest.getAssets().size() ||
        again.getVersion() != manifest.getVersion())
        std::abort();
    // The written record never claims more than the reader holds (an asset
    // that is not an object has nowhere to keep its state and reads back as
    // not started, so it is fetched again).
    for (const auto& [key, asset] : again.getAssets())
        if (asset.downloadState != 0 && manifest.getAssets().at(key).downloadState != asset.downloadState)
            std::abort();
    return 0;
}
