/*
 * Plays voice clips by file name, fetching those not yet on disk. A request goes through downFile,
 * which checks the name, plays a cached file at once and otherwise starts a download whose success
 * callback plays the saved file. Both roads end in playFile, which checks the size and hands the
 * bytes to the SDK manager. The _downloading flag ties requests together: it is set before a task
 * starts and cleared by whichever of the success and error callbacks runs.
 */
#include "game/modules/PlayVoice.h"

#include "engine/foundation/Data.h"
#include "engine/foundation/Log.h"
#include "engine/network/Downloader.h"
#include "engine/foundation/FileUtils.h"
#include "game/modules/Recorder.h"
#include "game/modules/SDKManagerT.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

void playFile(const std::string& path)
{
    // Refused before it is read whole: see Play::PlayVoive.
    struct stat info;
    // A missing file is refused here too, with the same log line. A clip of exactly 102400 bytes
    // still plays, one of 102401 does not.
    if (stat(path.c_str(), &info) != 0 || info.st_size > Recorder::kClipBytes) {
        ge::log("voice file [%s] refused: not a clip of at most %d bytes", path.c_str(), Recorder::kClipBytes);
        return;
    }
    const ge::Data data = ge::FileUtils::getInstance()->getDataFromFile(path);
    ge::log("voice size is %zd", static_cast<ssize_t>(data.getSize()));
    if (data.getBytes() && data.getSize() > 0)
        SDKManagerT::playVoice(data.getBytes(), std::int64_t(data.getSize()));
}

// Names come from other players through the server: a name that is not one
// plain entry of the voice folder could read or write elsewhere.
bool isPlainName(const std::string& name)
{
    // The explicit length 3 keeps the NUL in the set; without it the string would end after the
    // backslash.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

} // namespace

PlayVoice* PlayVoice::getInstance()
{
    // Never deleted, so the this captured by the download callbacks stays valid.
    static PlayVoice* instance = new PlayVoice();
    return instance;
}

PlayVoice::PlayVoice() : _downloader(std::make_unique<ge::network::Downloader>())
{
    createVoiceDirectory();
}

PlayVoice::~PlayVoice() = default;

void PlayVoice::createVoiceDirectory()
{
    // The trailing slash lets downFile append a file name directly.
    _voiceDirectory = ge::FileUtils::getInstance()->getWritablePath() + "Voice/";
    if (DIR* dir = opendir(_voiceDirectory.c_str()))
        closedir(dir);
    else
        mkdir(_voiceDirectory.c_str(), 0777);
}

bool PlayVoice::isVoiceCached(const std::string& fileName) const
{
    DIR* dir = opendir(_voiceDirectory.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name == fileName) {
            found = true;
            break;
        }
    }
    // Reached after a match as well, since the loop breaks instead of returning, so the handle is
    // always closed.
    closedir(dir);
    return found;
}

void PlayVoice::downFile(const std::string& baseUrl, const std::string& fileName)
{
    if (!isPlainName(fileName)) {
        ge::log("voice file name [%s] refused", fileName.c_str());
        return;
    }
    const std::string fullPath = _voiceDirectory + fileName;
    if (isVoiceCached(fileName)) {
        ge::log("voice file [%s] already exist", fileName.c_str());
        playFile(fullPath);
        return;
    }
    // Tested after the cache, so a cached clip plays even while another downloads.
    if (_downloading) {
        ge::log("voice file [%s] not downloaded: [%s] is still downloading; ask again once it has ended",
                fileName.c_str(), _downloadingName.c_str());
        return;
    }
    ge::log("voice file [%s] does not exist,downloading...", fileName.c_str());
    // The callbacks come first: a task refused at once reports through them,
    // and the flag must not stay set.
    _downloader->taskProgressCallback = [](const ge::network::DownloadTask&, std::int64_t, std::int64_t received,
                                           std::int64_t expected) {
        // 51200 of 102400 bytes gives 50; an expected size of zero or less gives 0 instead of a
        // division by zero.
        const std::int64_t percent = expected > 0 ? received * 100 / expected : 0;
        ge::log("downloading... %d%%", static_cast<int>(percent));
    };
    // The path is captured by value because downFile may have returned by the time this runs.
    _downloader->fileTaskSuccessCallback = [this, fullPath](const ge::network::DownloadTask&) {
        ge::log("download succeed");
        _downloading = false;
        playFile(fullPath);
    };
    _downloader->taskErrorCallback = [this](const ge::network::DownloadTask&, int, int, const std::string&) {
        ge::log("download Failed");
        _downloading = false;
    };
    _downloading = true;
    _downloadingName = fileName;
    // Nothing larger than a recording can play: the download stops there.
    _downloader->createFileDownloadTask(baseUrl + fileName, fullPath, "", {Recorder::kClipBytes, _deadlineMs});
}
