#pragma once
// Texture atlas text: pages (images) and the regions packed into them.
#include <memory>
#include <string>
#include <vector>

namespace skel {

enum class AtlasFilter {
    Unknown,
    Nearest,
    Linear,
    MipMap,
    MipMapNearestNearest,
    MipMapLinearNearest,
    MipMapNearestLinear,
    MipMapLinearLinear
};
enum class AtlasWrap {
    MirroredRepeat,
    ClampToEdge,
    Repeat
};

struct AtlasPage {
    std::string name;
    AtlasFilter minFilter = AtlasFilter::Nearest;
    AtlasFilter magFilter = AtlasFilter::Nearest;
    AtlasWrap uWrap = AtlasWrap::ClampToEdge;
    AtlasWrap vWrap = AtlasWrap::ClampToEdge;
    void* rendererObject = nullptr;
    int width = 0;
    int height = 0;
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int x = 0, y = 0, width = 0, height = 0; // packed, unrotated orientation
    float u = 0, v = 0, u2 = 0, v2 = 0;
    int offsetX = 0, offsetY = 0; // whitespace stripped left and bottom
    int originalWidth = 0, originalHeight = 0;
    int index = -1;
    bool rotate = false;
};

class Atlas {
public:
    // Null (and a log line) when the file is missing or malformed.
    static std::unique_ptr<Atlas> createFromFile(const std::string& path);
    // dir is the folder page names are relative to ("" for none).
    static std::unique_ptr<Atlas> createFromData(const char* text, std::size_t length, const std::string& dir);
    ~Atlas();

    // Exact match; among equal names index -1 wins, else the lowest index.
    AtlasRegion* findRegion(const std::string& name) const;
    const std::vector<std::unique_ptr<AtlasPage>>& getPages() const { return _pages; }
    const std::vector<std::unique_ptr<AtlasRegion>>& getRegions() const { return _regions; }

    static constexpr std::size_t kMaxPages = 256;
    static constexpr std::size_t kMaxRegions = 1 << 16;

private:
    Atlas() = default;
    std::vector<std::unique_ptr<AtlasPage>> _pages;
    std::vector<std::unique_ptr<AtlasRegion>> _regions;
};

} // namespace skel
