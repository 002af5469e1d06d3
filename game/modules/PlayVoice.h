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
// played when it arrives. One download at a time.
class PlayVoice {
public:
    static PlayVoice* getInstance();

    void downFile(const std::string& baseUrl, const std::string& fileName);
    bool isVoiceCached(const std::string& fileName) const;
    const std::string& voiceDirectory() const { return _voiceDirectory; }
    bool isDownloading() const { return _downloading; }

private:
    PlayVoice();
    ~PlayVoice();
    void createVoiceDirectory();

    std::unique_ptr<ge::network::Downloader> _downloader;
    std::string _voiceDirectory;
    bool _downloading = false;
};
