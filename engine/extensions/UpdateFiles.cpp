/*
 * Checks, unpacks and installs files in a folder without letting a name lead outside it. Names
 * from an archive or a staged tree go through confinedPath, which refuses absolute names, dot
 * segments, reserved names and links on the way. unzipConfined checks the entire archive before it
 * writes, and moveTree merges one tree into another, clearing old files and folders that are in
 * the way. The digest helpers compare files with expected MD5 values. Nothing is shared between
 * calls; failures come back as false or an empty string, and an unpacking or move that fails
 * midway leaves its finished part on disk.
 */
#include "engine/extensions/UpdateFiles.h"

#include "engine/foundation/Log.h"

#include <minizip/unzip.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ge {
namespace extension {
namespace updatefiles {

namespace {

constexpr std::size_t kChunk = 8192;
// Longer names are refused rather than cut into other names.
constexpr uLong kMaxNameLength = 4096;

// Two lower-case digits per byte, high half first: 175 becomes "af".
std::string hex(const unsigned char* bytes, unsigned int count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (unsigned int i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Resolves links and ends the path in exactly one slash, so its length is where names below it
// begin. Empty when the folder cannot be resolved.
std::string realFolder(const std::string& folder)
{
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved))
        return "";
    std::string root = resolved;
    if (root.empty() || root.back() != '/')
        root += '/';
    return root;
}

// Hex digits match in either case. The casts matter because tolower is undefined for negative char
// values.
bool sameDigest(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipFile = std::unique_ptr<void, ZipCloser>;

struct FileCloser {
    // The result of fclose is lost here, so a writer has to flush and check before the file is
    // closed.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The entry's name, or false when it cannot be read or is too long.
bool entryName(unzFile zip, std::string& name, unz_file_info& info)
{
    // Asked twice: first for the length alone, then for the name itself into a buffer of that
    // size.
    if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (info.size_filename == 0 || info.size_filename > kMaxNameLength)
        return false;
    std::vector<char> buffer(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo(zip, &info, buffer.data(), buffer.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    name.assign(buffer.data(), info.size_filename);
    // A zero byte inside would make C file calls see a shorter name than the one checked.
    return name.find('\0') == std::string::npos;
}

bool isLink(const unz_file_info& info)
{
    // Unix hosts keep the mode in the upper half of the external attributes.
    const unsigned host = info.version >> 8;
    const unsigned long mode = info.external_fa >> 16;
    // Host 3 is Unix. A mode of 0120777 masks to 0120000, which is a link.
    return host == 3 && (mode & S_IFMT) == S_IFLNK;
}

bool createFolders(const std::string& path)
{
    std::error_code error;
    fs::create_directories(path, error);
    // The outcome is judged by what stands there afterwards, so a folder that already existed
    // counts as success.
    return fs::is_directory(path, error);
}

// Removes the files of an earlier version that stand where the target needs
// a folder (a path that turned from file into directory). Only the part
// below the root (its first rootLength characters) is looked at; the target
// comes from confinedPath, so nothing there is a link.
bool clearWay(const std::string& target, std::size_t rootLength)
{
    // With root "/data/" and target "/data/a/b/c" it looks at "/data/a" and "/data/a/b" but not at
    // c. A target ending in a slash has its last name looked at too. Missing parts are passed
    // over.
    for (std::size_t slash = target.find('/', rootLength); slash != std::string::npos;
         slash = target.find('/', slash + 1)) {
        const std::string part = target.substr(0, slash);
        struct stat info;
        if (lstat(part.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && std::remove(part.c_str()) != 0)
            return false;
    }
    return true;
}

// The end record of an archive with no entries, and nothing before it (the
// library refuses to open such an archive).
bool isEmptyArchive(const std::string& zipPath)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(zipPath.c_str(), "rb"));
    // 22 bytes is the end record's fixed length, without its comment.
    unsigned char record[22];
    if (!file || std::fread(record, 1, sizeof record, file.get()) != sizeof record)
        return false;
    // Zip numbers are stored low byte first.
    auto u16 = [&](int at) { return record[at] | record[at + 1] << 8; };
    // PK, 5, 6 is the record's signature. The entry counts stand at 8 and 10, the size of the
    // directory at 12.
    const bool empty = record[0] == 'P' && record[1] == 'K' && record[2] == 5 && record[3] == 6 && u16(8) == 0 &&
                       u16(10) == 0 && record[12] == 0 && record[13] == 0 && record[14] == 0 && record[15] == 0;
    // The comment, when there is one, ends the file.
    std::error_code error;
    // The comment's length stands at 20, so a 10-byte comment needs a file of exactly 32 bytes.
    return empty && fs::file_size(zipPath, error) == sizeof record + static_cast<unsigned>(u16(20)) && !error;
}

} // namespace

// Accepts "a/b" and, for folders, "a/b/", since the loop ends after a trailing slash. Refuses
// "a//b", "./a" and "a/../b".
bool isSafeRelativeName(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    // The length is given so that the zero byte counts as one of the refused characters.
    if (name.find_first_of(std::string("\\:\0", 3)) != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Looks at the scheme only, in either case, and wants at least one character after it.
bool isWebUrl(const std::string& url)
{
    auto startsWith = [&](const char* scheme) {
        const std::size_t n = std::char_traits<char>::length(scheme);
        if (url.size() <= n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
                return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

// Only the first segment counts, so "res/version.manifest" is free. A dot after the name is
// reserved as well, which covers the ".part" files of writeFileAtomically, while "update-staging2"
// is allowed.
bool isReservedName(const std::string& name)
{
    const std::string first = name.substr(0, name.find('/'));
    for (const char* reserved : {"update-staging", "update-package.commit", "update-temp-package.zip",
                                 "project.manifest", "version.manifest"}) {
        const std::size_t n = std::char_traits<char>::length(reserved);
        if (first.compare(0, n, reserved) == 0 && (first.size() == n || first[n] == '.'))
            return true;
    }
    return false;
}

// The root may itself be reached through a link, as it is resolved first; below it no existing
// segment may be one. Segments that do not exist yet pass. The result is set only on success and
// keeps a trailing slash, which later marks a folder.
bool confinedPath(const std::string& root, const std::string& name, std::string& result)
{
    if (!isSafeRelativeName(name) || isReservedName(name))
        return false;
    const std::string base = realFolder(root);
    if (base.empty())
        return false;
    std::string path = base;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        path += name.substr(start, end - start);
        struct stat info;
        // Checked before the slash is appended, because with a trailing slash lstat would follow
        // the link.
        if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return false;
        if (end < name.size())
            path += '/';
        start = end + 1;
    }
    result = path;
    return true;
}

// Gives 32 hex digits, or an empty string on failure.
std::string md5OfBytes(const void* data, std::size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr))
        return "";
    return hex(digest, length);
}

std::string md5OfFile(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return "";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || !EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr))
        return "";
    std::vector<unsigned char> buffer(64 * 1024);
    std::size_t count;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        if (!EVP_DigestUpdate(context.get(), buffer.data(), count))
            return "";
    // fread returns 0 for an error just as at the end, and without this a partly read file would
    // get a digest.
    if (std::ferror(file.get()))
        return "";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_DigestFinal_ex(context.get(), digest, &length))
        return "";
    return hex(digest, length);
}

// A negative size or an empty digest means that part is not checked. The size is compared first,
// as it spares reading the file.
bool fileMatches(const std::string& path, std::int64_t size, const std::string& md5)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (size >= 0 && info.st_size != size)
        return false;
    // A file that cannot be read gives an empty digest, which never equals the non-empty one
    // expected.
    return md5.empty() || sameDigest(md5OfFile(path), md5);
}

// The first pass collects a target for each entry, the second writes them. A failure in the second
// pass leaves the files written so far.
bool unzipConfined(const std::string& zipPath, const std::string& folder, bool createParents,
                   const std::function<void(int index, int count)>& progress)
{
    ZipFile zip(unzOpen(zipPath.c_str()));
    // An archive without entries fails to open, yet it counts as success with nothing to write.
    if (!zip)
        return isEmptyArchive(zipPath);
    unz_global_info global;
    if (unzGetGlobalInfo(zip.get(), &global) != UNZ_OK)
        return false;
    // This limit also lets the count fit the int used below.
    if (global.number_entry > static_cast<uLong>(kMaxArchiveEntries)) {
        ge::log("unzip: %s has %lu entries, more than %d", zipPath.c_str(), global.number_entry, kMaxArchiveEntries);
        return false;
    }
    const int count = static_cast<int>(global.number_entry);

    // Every name and the declared sizes are checked before the first byte
    // is written; the library refuses an entry longer than it declared.
    std::error_code sizeError;
    const auto archiveBytes = fs::file_size(zipPath, sizeError);
    if (sizeError)
        return false;
    // The limit grows with the archive's size, and the fixed allowance leaves room for small
    // archives that pack well.
    const std::uint64_t budget = kUnpackAllowance + kUnpackRatio * static_cast<std::uint64_t>(archiveBytes);
    std::uint64_t declared = 0;
    std::vector<std::string> targets;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && unzGoToNextFile(zip.get()) != UNZ_OK)
            return false;
        std::string name;
        unz_file_info info;
        if (!entryName(zip.get(), name, info) || isLink(info))
            return false;
        declared += info.uncompressed_size;
        if (declared > budget) {
            ge::log("unzip: %s unpacks to more than %llu bytes", zipPath.c_str(),
                    static_cast<unsigned long long>(budget));
            return false;
        }
        std::string target;
        if (!confinedPath(folder, name, target))
            return false;
        targets.push_back(target);
    }
    // Back to the first entry, so that entry i lines up with targets[i] again.
    if (count > 0 && unzGoToFirstFile(zip.get()) != UNZ_OK)
        return false;

    std::vector<char> buffer(kChunk);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && unzGoToNextFile(zip.get()) != UNZ_OK)
            return false;
        const std::string& target = targets[i];
        if (target.back() == '/') {
            if (!createFolders(target))
                return false;
            continue;
        }
        // Links may have appeared since the check through earlier entries'
        // directories; the check is cheap, so it is made again.
        std::string name = target.substr(realFolder(folder).size()), again;
        if (!confinedPath(folder, name, again))
            return false;
        const std::string parent = fs::path(target).parent_path().string();
        std::error_code refused;
        // Without createParents the folder must be there already, perhaps from a folder entry
        // earlier in this archive.
        if (createParents ? !createFolders(parent) : !fs::is_directory(parent, refused))
            return false;
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
            return false;
        // O_NOFOLLOW: a link planted at the name is never written through.
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        std::unique_ptr<std::FILE, FileCloser> out(fd >= 0 ? fdopen(fd, "wb") : nullptr);
        // When fdopen fails no stream owns the descriptor, so it is closed by hand.
        if (!out) {
            if (fd >= 0)
                close(fd);
            unzCloseCurrentFile(zip.get());
            return false;
        }
        for (;;) {
            const int read = unzReadCurrentFile(zip.get(), buffer.data(), static_cast<unsigned>(buffer.size()));
            if (read < 0) {
                unzCloseCurrentFile(zip.get());
                return false;
            }
            if (read == 0)
                break;
            if (std::fwrite(buffer.data(), 1, read, out.get()) != static_cast<std::size_t>(read)) {
                unzCloseCurrentFile(zip.get());
                return false;
            }
            // Called after each chunk of up to 8192 bytes, so an index can repeat; folders and
            // empty files give no call.
            if (progress)
                progress(i, count);
        }
        // Buffered bytes may fail to reach a full disk only now, and the closer would not report
        // it.
        if (std::fflush(out.get()) != 0) {
            unzCloseCurrentFile(zip.get());
            return false;
        }
        // A checksum complaint means the bytes written are not the packed ones.
        if (unzCloseCurrentFile(zip.get()) != UNZ_OK)
            return false;
    }
    return true;
}

// The text goes to a neighbour file that is then renamed over the path, so a reader finds the old
// content or the complete new one.
bool writeFileAtomically(const std::string& path, std::string_view text)
{
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The call stands before "&& ok" so that it runs even after an earlier failure; otherwise the
    // file could stay open.
    ok = std::fflush(file) == 0 && ok;
    // The data is forced out before the rename, so that the final name does not come to stand for
    // unwritten content.
    ok = fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

// Existing files at the target are replaced, and a missing source counts as nothing to move. The
// emptied source folders stay behind.
bool moveTree(const std::string& from, const std::string& to,
              const std::function<bool(const std::string& relative)>& skip)
{
    std::error_code error;
    if (!fs::is_directory(from, error))
        return true;
    std::vector<fs::path> files, folders;
    // The paths are gathered before anything moves, since moving files would change the tree under
    // the iterator.
    for (fs::recursive_directory_iterator it(from, error), end; !error && it != end; it.increment(error))
        (it->is_directory(error) ? folders : files).push_back(it->path());
    if (error)
        return false;
    // Folders too, so that empty ones the package brings exist afterwards.
    for (const fs::path& folder : folders) {
        std::string target;
        // The added slash makes clearWay look at the folder's own name too: for "a/b/" an old file
        // called b is removed.
        const std::string relative = fs::relative(folder, from, error).generic_string() + "/";
        if (error || !confinedPath(to, relative, target) || !clearWay(target, realFolder(to).size()) ||
            !createFolders(target))
            return false;
    }
    for (const fs::path& file : files) {
        const std::string relative = fs::relative(file, from, error).generic_string();
        if (error || relative.empty())
            return false;
        // A skipped file is deleted from the source rather than left there.
        if (skip && skip(relative)) {
            fs::remove(file, error);
            continue;
        }
        std::string target;
        if (!confinedPath(to, relative, target) || !clearWay(target, realFolder(to).size()) ||
            !createFolders(fs::path(target).parent_path().string()))
            return false;
        // A folder of the previous version where a file now goes.
        if (fs::is_directory(fs::symlink_status(target, error)))
            fs::remove_all(target, error);
        // Replaces an existing file in one step. It needs both trees on the same file system and
        // fails otherwise.
        fs::rename(file, target, error);
        if (error)
            return false;
    }
    return true;
}

} // namespace updatefiles
} // namespace extension
} // namespace ge
