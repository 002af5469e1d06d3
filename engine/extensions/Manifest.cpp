#include "engine/extensions/Manifest.h"

#include "engine/extensions/UpdateFiles.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/JsonNesting.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"

// The library's internal stack adds to its null pointer before its first
// allocation (defined behaviour in practice, flagged by the sanitizer). Its
// standard headers come first, so only its own functions are marked.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace ge {
namespace extension {

struct Manifest::Document {
    rapidjson::Document doc;
};

namespace {

void readString(const rapidjson::Value& object, const char* key, std::string& field)
{
    auto it = object.FindMember(key);
    if (it != object.MemberEnd() && it->value.IsString())
        field.assign(it->value.GetString(), it->value.GetStringLength());
}

std::string asText(const rapidjson::Value& value)
{
    return std::string(value.GetString(), value.GetStringLength());
}

Manifest::AssetEntry parseAssetEntry(const std::string& key, const rapidjson::Value& value)
{
    Manifest::AssetEntry entry;
    entry.path = key;
    if (!value.IsObject())
        return entry;
    readString(value, "md5", entry.md5);
    readString(value, "path", entry.path);
    auto compressed = value.FindMember("compressed");
    entry.compressed = compressed != value.MemberEnd() && compressed->value.IsTrue();
    auto size = value.FindMember("size");
    if (size != value.MemberEnd() && size->value.IsInt64() && size->value.GetInt64() >= 0)
        entry.size = size->value.GetInt64();
    auto state = value.FindMember("downloadState");
    if (state != value.MemberEnd() && state->value.IsInt())
        entry.downloadState = state->value.GetInt();
    return entry;
}

// Manifests are flat; a deeper document is refused, since writing it back
// (download states, the commit) walks it recursively.
constexpr int kMaxDepth = 32;

// The most a document takes for each byte of its text: 16 bytes for each
// value (two characters of text at the least), the parser's stack as much
// again, and the strings it copies.
constexpr std::uint64_t kDocumentBytesPerTextByte = 17;

// What an asset holds besides the bytes of its strings: its node in the
// asset map and in the set of paths read, and its strings' allocations.
constexpr std::uint64_t kAssetBytes = 256;

std::uint64_t assetBytes(const std::string& key, const Manifest::AssetEntry& entry)
{
    return kAssetBytes + key.size() + 2 * entry.path.size() + entry.md5.size();
}

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> splitDots(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

// The document as manifests are stored: pretty JSON and a line end.
void writePretty(const rapidjson::Document& doc, rapidjson::StringBuffer& buffer)
{
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    doc.Accept(writer);
    buffer.Put('\n');
}

// The file utilities are asked at each use: a manifest outlives the
// director's reset, which makes new ones.
std::string fileText(const std::string& path)
{
    FileUtils* files = FileUtils::getInstance();
    return files->isFileExist(path) ? files->getStringFromFile(path) : "";
}

} // namespace

Manifest::Manifest(const std::string& manifestUrl) : _json(new Document)
{
    if (!manifestUrl.empty())
        parseFile(manifestUrl);
}

Manifest::~Manifest() = default;

void Manifest::clear()
{
    if (!_versionLoaded && !_loaded)
        return;
    _groups.clear();
    _groupVersions.clear();
    _remoteManifestUrl.clear();
    _remoteVersionUrl.clear();
    _version.clear();
    _engineVersion.clear();
    _versionLoaded = false;
    if (_loaded) {
        _assets.clear();
        _searchPaths.clear();
        _loaded = false;
    }
}

void Manifest::loadJson(const std::string& text, const std::string& source)
{
    clear();
    _json->doc.SetNull();
    if (text.empty())
        return;
    if (!jsonNestsWithin(text, kMaxDepth)) {
        ge::log("Manifest: nested deeper than %d levels, refused", kMaxDepth);
        return;
    }
    const std::shared_ptr<LoadBudget> load = LoadBudget::current();
    if (load && !load->take(LoadBudget::Kind::Bytes, text.size() * kDocumentBytesPerTextByte, source))
        return;
    // Iterative parsing: a deeply nested file cannot exhaust the stack.
    rapidjson::Document parsed;
    parsed.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (!parsed.HasParseError())
        _json->doc.Swap(parsed);
}

void Manifest::parseText(const std::string& text, bool versionOnly, const std::string& source)
{
    loadJson(text, source);
    const rapidjson::Value& root = _json->doc;
    if (!root.IsObject())
        return;

    readString(root, "remoteManifestUrl", _remoteManifestUrl);
    readString(root, "remoteVersionUrl", _remoteVersionUrl);
    readString(root, "version", _version);
    readString(root, "engineVersion", _engineVersion);
    auto groups = root.FindMember("groupVersions");
    if (groups != root.MemberEnd() && groups->value.IsObject()) {
        for (auto it = groups->value.MemberBegin(); it != groups->value.MemberEnd(); ++it) {
            const std::string name = asText(it->name);
            _groups.push_back(name);
            _groupVersions.emplace(name, it->value.IsString() ? asText(it->value) : "0");
        }
    }
    _versionLoaded = true;
    if (versionOnly)
        return;

    auto package = root.FindMember("packageUrl");
    if (package != root.MemberEnd() && package->value.IsString()) {
        _packageUrl = asText(package->value);
        if (!_packageUrl.empty() && _packageUrl.back() != '/')
            _packageUrl += '/';
    }
    auto assets = root.FindMember("assets");
    std::unordered_set<std::string> assetPaths;
    const std::shared_ptr<LoadBudget> load = LoadBudget::current();
    if (assets != root.MemberEnd() && assets->value.IsObject())
        for (auto it = assets->value.MemberBegin(); it != assets->value.MemberEnd(); ++it) {
            const std::string key = asText(it->name);
            Manifest::AssetEntry entry = parseAssetEntry(key, it->value);
            // A part of the assets is no manifest: the commit would take the
            // rest for removed.
            if (load && !load->take(LoadBudget::Kind::Bytes, assetBytes(key, entry), source)) {
                _assets.clear();
                clear();
                _json->doc.SetNull();
                return;
            }
            // Two downloads into one file would mix their bytes.
            if (!assetPaths.insert(entry.path).second) {
                ge::log("Manifest: two assets share the path %s, refused", entry.path.c_str());
                _assets.clear();
                return;
            }
            _assets.emplace(key, std::move(entry));
        }
    auto paths = root.FindMember("searchPaths");
    if (paths != root.MemberEnd() && paths->value.IsArray())
        for (const auto& path : paths->value.GetArray())
            // Search paths stay below the manifest's folder.
            if (path.IsString() && updatefiles::isSafeRelativeName(asText(path)))
                _searchPaths.push_back(asText(path));
    _loaded = true;
}

void Manifest::parseFile(const std::string& path)
{
    parseText(fileText(path), false, path);
    if (!_json->doc.IsObject())
        return;
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        _manifestRoot = path.substr(0, slash + 1);
}

void Manifest::parseVersionFile(const std::string& path)
{
    parseText(fileText(path), true, path);
}

std::vector<std::string> Manifest::getSearchPaths() const
{
    std::vector<std::string> paths{_manifestRoot};
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        std::string path = _manifestRoot + *it;
        if (path.empty() || path.back() != '/')
            path += '/';
        paths.push_back(path);
    }
    return paths;
}

bool Manifest::hasSameVersion(const Manifest* other) const
{
    if (_version != other->_version || _groups.size() != other->_groups.size())
        return false;
    for (std::size_t i = 0; i < _groups.size(); ++i) {
        const std::string& name = _groups[i];
        if (name != other->_groups[i])
            return false;
        auto mine = _groupVersions.find(name);
        auto theirs = other->_groupVersions.find(name);
        if (mine == _groupVersions.end() || theirs == other->_groupVersions.end() || mine->second != theirs->second)
            return false;
    }
    return true;
}

std::unordered_map<std::string, Manifest::AssetChange> Manifest::diffWith(const Manifest* other) const
{
    std::unordered_map<std::string, AssetChange> diff;
    for (const auto& [key, asset] : _assets) {
        auto theirs = other->_assets.find(key);
        if (theirs == other->_assets.end())
            diff.emplace(key, AssetChange{asset, ChangeType::REMOVED});
        else if (theirs->second.md5 != asset.md5)
            diff.emplace(key, AssetChange{theirs->second, ChangeType::CHANGED});
    }
    for (const auto& [key, asset] : other->_assets)
        if (!_assets.count(key))
            diff.emplace(key, AssetChange{asset, ChangeType::ADDED});
    return diff;
}

void Manifest::collectUnfinishedAssets(std::unordered_map<std::string, AssetDownload>& units,
                                       const std::string& root) const
{
    const std::string& base = root.empty() ? _manifestRoot : root;
    for (const auto& [key, asset] : _assets)
        if (asset.downloadState != static_cast<int>(DownloadState::DOWNLOADED))
            units.emplace(key, AssetDownload{_packageUrl + asset.path, base + asset.path, key});
}

void Manifest::addSearchPathsToFront() const
{
    FileUtils* files = FileUtils::getInstance();
    std::vector<std::string> paths = files->getSearchPaths();
    bool changed = false;
    if (std::find(paths.begin(), paths.end(), _manifestRoot) == paths.end()) {
        paths.insert(paths.begin(), _manifestRoot);
        changed = true;
    }
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        std::string path = _manifestRoot + *it;
        if (path.empty() || path.back() != '/')
            path += '/';
        // Only new entries: repeated updates must not grow the list.
        if (std::find(paths.begin(), paths.end(), path) != paths.end())
            paths.erase(std::find(paths.begin(), paths.end(), path));
        paths.insert(paths.begin(), path);
        changed = true;
    }
    if (changed)
        files->setSearchPaths(paths);
}

void Manifest::setDownloadState(const std::string& key, DownloadState state)
{
    auto entry = _assets.find(key);
    if (entry != _assets.end())
        entry->second.downloadState = static_cast<int>(state);
}

void Manifest::writeStates()
{
    rapidjson::Document& doc = _json->doc;
    if (!doc.IsObject())
        return;
    auto assets = doc.FindMember("assets");
    if (assets == doc.MemberEnd() || !assets->value.IsObject())
        return;
    // Every member of a repeated key takes the state of the asset read first.
    for (auto it = assets->value.MemberBegin(); it != assets->value.MemberEnd(); ++it) {
        auto entry = it->value.IsObject() ? _assets.find(asText(it->name)) : _assets.end();
        if (entry == _assets.end())
            continue;
        const int state = entry->second.downloadState;
        auto current = it->value.FindMember("downloadState");
        const bool number = current != it->value.MemberEnd() && current->value.IsNumber();
        // Only a state that differs from what the member reads as is written:
        // the others stay as the server sent them.
        if (state == (number && current->value.IsInt() ? current->value.GetInt() : 0))
            continue;
        if (number)
            current->value.SetInt(state);
        else
            it->value.AddMember("downloadState", state, doc.GetAllocator());
    }
}

std::string Manifest::toText()
{
    writeStates();
    rapidjson::StringBuffer buffer;
    writePretty(_json->doc, buffer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool Manifest::saveAs(const std::string& path)
{
    writeStates();
    // Written from the buffer: a large manifest is not copied again.
    rapidjson::StringBuffer buffer;
    writePretty(_json->doc, buffer);
    return updatefiles::writeFileAtomically(path, std::string_view(buffer.GetString(), buffer.GetSize()));
}

int Manifest::compareVersions(const std::string& a, const std::string& b)
{
    const std::vector<std::string> left = splitDots(a), right = splitDots(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const std::string x = i < left.size() ? left[i] : "0";
        const std::string y = i < right.size() ? right[i] : "0";
        if (allDigits(x) && allDigits(y)) {
            // Compared as digit strings without leading zeros: no overflow.
            const std::string u = x.substr(std::min(x.find_first_not_of('0'), x.size() - 1));
            const std::string v = y.substr(std::min(y.find_first_not_of('0'), y.size() - 1));
            if (u.size() != v.size())
                return u.size() < v.size() ? -1 : 1;
            if (int c = u.compare(v))
                return c < 0 ? -1 : 1;
        } else if (int c = x.compare(y)) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

} // namespace extension
} // namespace ge
