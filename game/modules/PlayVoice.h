#pragma once

#include <memory>
#include <string>

namespace ge {
namespace network {
class Downloader;
}
} // namespace ge

// Voice messages by file name: a cache in "Voice/" under the writable path;
// a cached file plays at once, another is downloaded from the base URL and
// played when it arrives. One download at a time: a clip asked for while
// another downloads is dropped with a line, and the download of a clip ends
// at a recording's size or its deadline, whichever it reaches first.
class PlayVoice {
public:
    // The longest a clip's download may take: a recording of 100 KB arrives
    // in seconds over a slow mobile link.
    static constexpr long kDownloadDeadlineMs = 30000;

    static PlayVoice* getInstance();

    void downFile(const std::string& baseUrl, const std::string& fileName);
    bool isVoiceCached(const std::string& fileName) const;
    const std::string& voiceDirectory() const { return _voiceDirectory; }
    bool isDownloading() const { return _downloading; }
    // Tests shorten it.
    void setDownloadDeadline(long milliseconds) { _deadlineMs = milliseconds; }

private:
    PlayVoice();
    ~PlayVoice();
    void createVoiceDirectory();

    std::unique_ptr<ge::network::Downloader> _downloader;
    std::string _voiceDirectory;
    bool _downloading = false;
    std::string _downloadingName;
    long _deadlineMs = kDownloadDeadlineMs;
};
