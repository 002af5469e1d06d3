/*
 * Parses atlas text line by line into pages and regions, which the atlas owns. A line with a colon
 * sets a property of the open region, or else of the open page; a line without one names a page if
 * none is open, otherwise a region of that page. A blank line closes both. A page's texture is
 * requested once its properties are complete, before its first region, and a region's texture
 * coordinates are computed when it closes.
 */
#include "engine/editor-support/skeleton/runtime/Atlas.h"

#include "engine/editor-support/skeleton/runtime/RuntimeHooks.h"
#include "engine/foundation/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace skel {

namespace {

// Pixel values beyond this are nonsense and would overflow sums of them.
constexpr long kMaxPixels = 1 << 20;

// Strips the carriage return too, so files with CRLF line ends parse alike. Text of nothing but
// blanks becomes empty, which the parser treats as a separator.
std::string trim(const std::string& s)
{
    const char* ws = " \t\r";
    const std::size_t first = s.find_first_not_of(ws);
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

struct Property {
    std::string key;
    std::vector<std::string> values;
};

// Splits at the first colon, so a name containing a colon is read as a property. "bounds: 2, 4,
// 30, 16" gives the key bounds and four values; further values are ignored. On success there is at
// least one value, possibly empty, which is why callers may read values[0] unchecked.
bool parseProperty(const std::string& line, Property& out)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    out.key = trim(line.substr(0, colon));
    out.values.clear();
    std::size_t start = colon + 1;
    while (out.values.size() < 4) {
        const std::size_t comma = line.find(',', start);
        out.values.push_back(trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// The fallback covers a missing value; text that is not a number gives 0. Clamping to 1048576
// either way keeps a position plus a size within int.
int toInt(const Property& p, std::size_t i, int fallback = 0)
{
    if (i >= p.values.size())
        return fallback;
    const long v = std::strtol(p.values[i].c_str(), nullptr, 10);
    return static_cast<int>(std::clamp(v, -kMaxPixels, kMaxPixels));
}

AtlasFilter toFilter(const std::string& name)
{
    static const char* const names[] = {
        "Nearest",           "Linear", "MipMap", "MipMapNearestNearest", "MipMapLinearNearest", "MipMapNearestLinear",
        "MipMapLinearLinear"};
    for (std::size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
        if (name == names[i])
            return static_cast<AtlasFilter>(i + 1);
    return AtlasFilter::Unknown;
}

void applyPageProperty(AtlasPage& page, const Property& p)
{
    if (p.key == "filter") {
        page.minFilter = toFilter(p.values[0]);
        // A single filter name serves for both directions.
        page.magFilter = p.values.size() > 1 ? toFilter(p.values[1]) : page.minFilter;
    } else if (p.key == "repeat") {
        // Other values clamp both axes; keys not handled here are ignored.
        const std::string& v = p.values[0];
        const bool x = v == "x" || v == "xy";
        const bool y = v == "y" || v == "xy";
        page.uWrap = x ? AtlasWrap::Repeat : AtlasWrap::ClampToEdge;
        page.vWrap = y ? AtlasWrap::Repeat : AtlasWrap::ClampToEdge;
    } else if (p.key == "size") {
        page.width = std::max(0, toInt(p, 0));
        page.height = std::max(0, toInt(p, 1));
    }
}

// bounds combines xy and size, and offsets combines offset and orig, so a later line overwrites an
// earlier one. Sizes are held at zero or more, while positions and offsets may be negative.
void applyRegionProperty(AtlasRegion& region, const Property& p)
{
    if (p.key == "rotate")
        region.rotate = p.values[0] == "true" || p.values[0] == "90";
    else if (p.key == "xy") {
        region.x = toInt(p, 0);
        region.y = toInt(p, 1);
    } else if (p.key == "size") {
        region.width = std::max(0, toInt(p, 0));
        region.height = std::max(0, toInt(p, 1));
    } else if (p.key == "bounds") {
        region.x = toInt(p, 0);
        region.y = toInt(p, 1);
        region.width = std::max(0, toInt(p, 2));
        region.height = std::max(0, toInt(p, 3));
    } else if (p.key == "orig") {
        region.originalWidth = std::max(0, toInt(p, 0));
        region.originalHeight = std::max(0, toInt(p, 1));
    } else if (p.key == "offset") {
        region.offsetX = toInt(p, 0);
        region.offsetY = toInt(p, 1);
    } else if (p.key == "offsets") {
        region.offsetX = toInt(p, 0);
        region.offsetY = toInt(p, 1);
        region.originalWidth = std::max(0, toInt(p, 2));
        region.originalHeight = std::max(0, toInt(p, 3));
    } else if (p.key == "index")
        region.index = toInt(p, 0, -1);
}

void finishRegion(AtlasRegion& region)
{
    // No original size was given, so nothing counts as stripped and the packed size stands in.
    if (region.originalWidth == 0 && region.originalHeight == 0) {
        region.originalWidth = region.width;
        region.originalHeight = region.height;
    }
    // Width and height describe the upright image, so a rotated region covers them swapped. One of
    // 30 by 10 at the origin of a 100 by 100 page gets u2 0.1 and v2 0.3.
    const int footprintW = region.rotate ? region.height : region.width;
    const int footprintH = region.rotate ? region.width : region.height;
    const float pw = static_cast<float>(region.page->width);
    const float ph = static_cast<float>(region.page->height);
    // Without a page size the coordinates stay 0 instead of dividing by zero.
    if (pw <= 0 || ph <= 0)
        return;
    region.u = static_cast<float>(region.x) / pw;
    region.v = static_cast<float>(region.y) / ph;
    region.u2 = static_cast<float>(region.x + footprintW) / pw;
    region.v2 = static_cast<float>(region.y + footprintH) / ph;
}

} // namespace

std::unique_ptr<Atlas> Atlas::createFromFile(const std::string& path)
{
    int length = 0;
    char* bytes = readRuntimeFile(path.c_str(), &length);
    if (!bytes) {
        ge::log("Skeleton: atlas file not found: %s", path.c_str());
        return nullptr;
    }
    const std::size_t slash = path.find_last_of('/');
    // Keeps the slash so a page name can be appended directly: "ui/hero.atlas" gives "ui/".
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::unique_ptr<Atlas> atlas = createFromData(bytes, static_cast<std::size_t>(length), dir);
    // The buffer belongs to this function. The atlas holds its own copies of the names, so it can
    // go once parsing is done.
    std::free(bytes);
    return atlas;
}

std::unique_ptr<Atlas> Atlas::createFromData(const char* text, std::size_t length, const std::string& dir)
{
    std::unique_ptr<Atlas> atlas(new Atlas());
    AtlasPage* page = nullptr;
    bool pageLoaded = false;
    AtlasRegion* region = nullptr;
    // Runs once per page however often it is called. Each return below comes after it has run for
    // the pages added so far, so the destructor's disposal has a matching create.
    auto loadPage = [&]() {
        if (page && !pageLoaded) {
            pageLoaded = true;
            createAtlasPageTexture(page, (dir + page->name).c_str());
        }
    };
    auto closeRegion = [&]() {
        if (region)
            finishRegion(*region);
        region = nullptr;
    };
    Property property;
    std::size_t start = 0;
    // Uses <= so the text after the last newline is handled even when empty. The length bounds the
    // search, so no terminator is needed.
    while (start <= length) {
        const char* end = static_cast<const char*>(std::memchr(text + start, '\n', length - start));
        const std::size_t stop = end ? static_cast<std::size_t>(end - text) : length;
        const std::string line = trim(std::string(text + start, stop - start));
        start = stop + 1;
        if (line.empty()) {
            loadPage();
            closeRegion();
            page = nullptr;
            continue;
        }
        if (parseProperty(line, property)) {
            if (region)
                applyRegionProperty(*region, property);
            else if (page)
                applyPageProperty(*page, property);
            else {
                ge::log("Skeleton: atlas property before any page: %s", line.c_str());
                return nullptr;
            }
            continue;
        }
        if (!page) {
            if (atlas->_pages.size() >= kMaxPages) {
                ge::log("Skeleton: atlas has too many pages");
                return nullptr;
            }
            // Pages are held by pointer, so growing the vector leaves the page pointers in regions
            // valid.
            atlas->_pages.push_back(std::make_unique<AtlasPage>());
            page = atlas->_pages.back().get();
            page->name = line;
            pageLoaded = false;
            continue;
        }
        // The first region name marks the end of the page's properties, so its filters and wraps
        // are set by now.
        loadPage();
        closeRegion();
        if (atlas->_regions.size() >= kMaxRegions) {
            ge::log("Skeleton: atlas has too many regions");
            return nullptr;
        }
        atlas->_regions.push_back(std::make_unique<AtlasRegion>());
        region = atlas->_regions.back().get();
        region->name = line;
        region->page = page;
    }
    loadPage();
    closeRegion();
    if (atlas->_pages.empty()) {
        ge::log("Skeleton: atlas has no pages");
        return nullptr;
    }
    return atlas;
}

Atlas::~Atlas()
{
    for (auto& page : _pages)
        disposeAtlasPageTexture(page.get());
}

// The atlas keeps ownership of the result. Indexes 3, 1 and 2 under one name give 1; on equal
// indexes the earlier region stays.
AtlasRegion* Atlas::findRegion(const std::string& name) const
{
    AtlasRegion* best = nullptr;
    for (const auto& region : _regions) {
        if (region->name != name)
            continue;
        if (region->index == -1)
            return region.get();
        if (!best || region->index < best->index)
            best = region.get();
    }
    return best;
}

} // namespace skel
