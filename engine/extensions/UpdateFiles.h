#pragma once
// File work shared by the resource updaters: names from packages and
// manifests confined to the updater's folder, digests, archives unpacked
// without leaving that folder, and files replaced by write-then-rename.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ge {
namespace extension {
namespace updatefiles {

// A relative name that stays below the folder it is joined to: not empty, no
// leading "/", no "\", ":" or NUL, no "." or ".." segment, no empty segment
// (a single trailing "/" marks a directory).
bool isSafeRelativeName(const std::string& name);

// An http:// or https:// URL: what a manifest from the server may point
// the downloader at (never a local file or another scheme).
bool isWebUrl(const std::string& url);

// The updaters' own records and folders at the top of a storage folder
// (update-staging/, the commit files, project.manifest and version.manifest,
// and their ".part", ".tmp" and similar companions): never a package entry
// or an asset.
bool isReservedName(const std::string& name);

// root + name when the name is safe, not reserved, and no existing part of
// the path below the root is a symbolic link; the root's own links are
// resolved first, so the result starts with the root's real path. False
// otherwise.
bool confinedPath(const std::string& root, const std::string& name, std::string& result);

// Lower-case hex MD5 of the file; empty when it cannot be read.
std::string md5OfFile(const std::string& path);
std::string md5OfBytes(const void* data, std::size_t size);

// The file exists, has the size (unless negative) and the MD5 (unless empty;
// compared without regard to case).
bool fileMatches(const std::string& path, std::int64_t size, const std::string& md5);

// What one archive may unpack to: at most this many entries, and declared
// sizes adding up to no more than the allowance plus the ratio times the
// archive's own size (so a small archive cannot fill the device).
constexpr int kMaxArchiveEntries = 32768;
constexpr std::uint64_t kUnpackAllowance = 16u << 20;
constexpr std::uint64_t kUnpackRatio = 64;

// Unpacks the archive into the folder. An archive with no entries succeeds
// and writes nothing; one over the limits above fails before writing. Every entry is checked before anything
// is written: an absolute name, a ".." segment, a symbolic link or a name
// that would leave the folder fails the whole archive. Parents of file
// entries are created when createParents is set. A checksum error of an
// entry fails too. progress receives (entry index, entry count) once per
// chunk written. Returns false on any failure; files written before a
// failure of a later entry stay (callers unpack into a staging folder).
bool unzipConfined(const std::string& zipPath, const std::string& folder, bool createParents,
                   const std::function<void(int index, int count)>& progress = nullptr);

// Writes the text to path + ".part", flushes it to disk and renames it over
// the path, so readers see the old file or the new one, never a part.
bool writeFileAtomically(const std::string& path, std::string_view text);

// Moves every file below from/ to the same place below to/ (creating
// its directories, empty ones included), skipping files for which skip() is true (they are removed).
// Existing targets are replaced. Returns false when a move failed.
bool moveTree(const std::string& from, const std::string& to,
              const std::function<bool(const std::string& relative)>& skip = nullptr);

} // namespace updatefiles
} // namespace extension
} // namespace ge
