#pragma once
// The platform's audio player for long sounds (background music) on this
// host: the file is decoded whole and played on a source of a context of its
// own, so music volume and effects volume stay apart. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

namespace ge {
namespace host {

class MusicPlayerHost {
public:
    // Null when the file cannot be opened or decoded (`problem` says why;
    // it stays empty when a load limit cut the decode, whose line named the
    // file, or no path is given).
    static std::unique_ptr<MusicPlayerHost> create(const std::string& path, std::string* problem);
    ~MusicPlayerHost();
    MusicPlayerHost(const MusicPlayerHost&) = delete;
    MusicPlayerHost& operator=(const MusicPlayerHost&) = delete;

    void prepareToPlay() {}
    bool play();
    void pause();
    // Stops without going back to the start.
    void stop();
    bool isPlaying();
    double currentTime();
    void setCurrentTime(double seconds);
    float volume() const { return _volume; }
    void setVolume(float volume);
    // -1 endless, 0 once, n: n more times.
    void setNumberOfLoops(std::int64_t loops);
    double duration() const { return _duration; }
    // True once after the sound played to its end by itself.
    bool pollFinished();

private:
    MusicPlayerHost() = default;
    void queueLoops();

    void* _context = nullptr;
    unsigned int _source = 0;
    unsigned int _buffer = 0;
    float _volume = 1.0f;
    std::int64_t _loops = 0;
    double _duration = 0;
    bool _started = false;
};

} // namespace host
} // namespace ge
