/*
 * Fills a map of named frames from sprite sheets and answers lookups from it, following an alias
 * to the frame it stands for. A sheet is read into a dictionary, its texture is fetched, and each
 * entry becomes a frame through frameFromDictionary; format 3 entries may add a mesh and an
 * anchor, and nine-patch names get cap insets stored on the texture. The set of loaded file names
 * makes a repeated request for a sheet return at once, so code that drops frames and wants them
 * loadable again must also take names out of that set.
 */
#include "engine/scene/SpriteFrameCache.h"

#include <cstdlib>
#include <new>
#include <unordered_map>

#include "engine/foundation/Director.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/platform/NinePatchImageParser.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/PolygonInfo.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/platform/ResourceName.h"

namespace ge {

namespace {

SpriteFrameCache* s_sharedCache = nullptr;

// Missing keys read as empty values, which convert to zero.
const Value& entry(const ValueMap& map, const char* key)
{
    // The result refers into the map itself, so it must not be used after the dictionary changes
    // or goes away.
    auto it = map.find(key);
    return it == map.end() ? Value::Null : it->second;
}

const ValueMap* asMap(const Value& value)
{
    // Any other type gives null, which lets callers skip a malformed entry instead of converting
    // it.
    return value.getType() == Value::Type::MAP ? &value.asValueMap() : nullptr;
}

const ValueMap& emptyMap()
{
    // Static, so that metadataOf can return a reference even for a sheet without metadata.
    static const ValueMap empty;
    return empty;
}

const ValueMap& metadataOf(const ValueMap& dictionary)
{
    const ValueMap* metadata = asMap(entry(dictionary, "metadata"));
    return metadata ? *metadata : emptyMap();
}

const std::unordered_map<std::string, PixelFormat>& pixelFormats()
{
    // Some formats go by two names, such as RGB5A1 and RGBA5551. A name not listed here leaves the
    // default format in force, as sheetTexture shows.
    static const std::unordered_map<std::string, PixelFormat> table = {
        {"RGBA8888", PixelFormat::RGBA8888}, {"RGBA4444", PixelFormat::RGBA4444},
        {"RGB5A1", PixelFormat::RGB5A1},     {"RGBA5551", PixelFormat::RGB5A1},
        {"RGB565", PixelFormat::RGB565},     {"A8", PixelFormat::A8},
        {"ALPHA", PixelFormat::A8},          {"I8", PixelFormat::I8},
        {"AI88", PixelFormat::AI88},         {"ALPHA_INTENSITY", PixelFormat::AI88},
        {"RGB888", PixelFormat::RGB888},
    };
    return table;
}

// Reads a sheet file's entries; false, said once, when there is no such file.
bool readSheet(const std::string& plist, ValueMap& dictionary)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForLoading(plist);
    // An empty path ends quietly; only a resolved path with no file behind it is logged.
    if (fullPath.empty())
        return false;
    if (!files->isFileExist(fullPath)) {
        logOnce("file not found: %s", fullPath.c_str());
        return false;
    }
    dictionary = files->getValueMapFromFile(fullPath);
    return true;
}

} // namespace

// --- instance

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    if (!s_sharedCache) {
        s_sharedCache = new (std::nothrow) SpriteFrameCache();
        if (s_sharedCache)
            s_sharedCache->init();
        // The hook tests the pointer because destroyInstance may have cleared it by the time a
        // purge runs.
        DirectorHooks::add(DirectorHooks::Phase::PURGE, DirectorHooks::SPRITE_FRAMES, "sprite frames", [] {
            if (s_sharedCache)
                s_sharedCache->removeUnusedSpriteFrames();
        });
        DirectorHooks::add(DirectorHooks::Phase::RESET, DirectorHooks::SPRITE_FRAMES, "sprite frames",
                           &SpriteFrameCache::destroyInstance);
    }
    return s_sharedCache;
}

void SpriteFrameCache::destroyInstance()
{
    if (s_sharedCache) {
        SpriteFrameCache* cache = s_sharedCache;
        // Cleared before the release, so that code running during destruction cannot pick up the
        // dying cache through the static pointer.
        s_sharedCache = nullptr;
        cache->release();
    }
}

SpriteFrameCache::~SpriteFrameCache()
{
    _spriteFramesAliases.clear();
    _spriteFrames.clear();
}

bool SpriteFrameCache::init()
{
    // Room for a first few entries, not a limit.
    _spriteFrames.reserve(20);
    _spriteFramesAliases.reserve(20);
    _loadedFileNames.clear();
    return true;
}

// --- adding

std::string SpriteFrameCache::texturePathFor(const ValueMap& dictionary, const std::string& plist) const
{
    const std::string textureFileName = entry(metadataOf(dictionary), "textureFileName").asString();
    // The name comes from the sheet's own data, so it is checked before a path is built from it. A
    // refused name gives an empty path, not the fallback at the end.
    if (!isNameInGameFolders(FileUtils::getInstance()->fullPathForFilename(plist), textureFileName)) {
        log("SpriteFrameCache: texture %s of %s lies outside the game's folders", textureFileName.c_str(),
            plist.c_str());
        return std::string();
    }
    // A named texture is looked for relative to the sheet, not to the working folder.
    if (!textureFileName.empty())
        return FileUtils::getInstance()->fullPathFromRelativeFile(textureFileName, plist);
    // Without a name the texture is taken to sit beside the sheet: "ui/hero.plist" gives
    // "ui/hero.png", and so does "ui/hero", which has no extension to cut.
    const std::size_t dot = plist.find_last_of('.');
    return (dot == std::string::npos ? plist : plist.substr(0, dot)) + ".png";
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist)
{
    // Tested before anything is read, so asking again for a loaded sheet costs one set lookup.
    if (_loadedFileNames.count(plist))
        return;
    LoadBudget::Use load; // the sheet and its texture count against one load
    ValueMap dictionary;
    if (readSheet(plist, dictionary))
        addSheet(plist, dictionary, sheetTexture(dictionary, texturePathFor(dictionary, plist)));
}

// The caller's texture name replaces the one in the metadata, which then supplies only the pixel
// format.
void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName)
{
    if (_loadedFileNames.count(plist))
        return;
    LoadBudget::Use load;
    ValueMap dictionary;
    if (readSheet(plist, dictionary))
        addSheet(plist, dictionary, sheetTexture(dictionary, textureFileName));
}

// With a ready texture the sheet's texture name and pixel format play no part.
void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture)
{
    if (_loadedFileNames.count(plist))
        return;
    LoadBudget::Use load;
    ValueMap dictionary;
    if (readSheet(plist, dictionary))
        addSheet(plist, dictionary, texture);
}

void SpriteFrameCache::addSheet(const std::string& plist, ValueMap& dictionary, Texture2D* texture)
{
    // Recorded as loaded only when there was something to load: a sheet whose
    // texture (or list) is not there yet, still downloading say, loads later.
    if (!texture || !asMap(entry(dictionary, "frames"))) {
        logOnce("SpriteFrameCache: %s has no frames or no texture yet; not loaded", plist.c_str());
        return;
    }
    addSpriteFramesWithDictionary(dictionary, texture);
    _loadedFileNames.insert(plist);
}

void SpriteFrameCache::addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture)
{
    // Content has no file name to record, so calling this twice parses twice; the second pass
    // skips names that are already cached.
    ValueMap dictionary =
        FileUtils::getInstance()->getValueMapFromData(plistContent.data(), static_cast<int>(plistContent.size()));
    addSpriteFramesWithDictionary(dictionary, texture);
}

void SpriteFrameCache::addSpriteFramesWithDictionary(ValueMap& dictionary, const std::string& texturePath)
{
    // When no texture comes back, no frame is added.
    if (Texture2D* texture = sheetTexture(dictionary, texturePath))
        addSpriteFramesWithDictionary(dictionary, texture);
}

Texture2D* SpriteFrameCache::sheetTexture(const ValueMap& dictionary, const std::string& texturePath)
{
    TextureCache* textures = Director::getInstance()->getTextureCache();
    const std::string formatName = entry(metadataOf(dictionary), "pixelFormat").asString();
    auto format = pixelFormats().find(formatName);
    if (format == pixelFormats().end())
        return textures->addImage(texturePath);
    // The default format is one setting shared by all textures, so it is changed only around this
    // load and put back at once. Otherwise images loaded later would take on this sheet's format.
    const PixelFormat saved = Texture2D::getDefaultAlphaPixelFormat();
    Texture2D::setDefaultAlphaPixelFormat(format->second);
    Texture2D* texture = textures->addImage(texturePath);
    Texture2D::setDefaultAlphaPixelFormat(saved);
    return texture;
}

SpriteFrame* SpriteFrameCache::frameFromDictionary(const std::string& name, const Value& value, int format,
                                                   Texture2D* texture)
{
    // The format number decides which keys are read. A value that is not a map, or an unknown
    // format, gives null, and both callers then store no frame for the entry. All rectangles,
    // offsets and sizes are passed on as pixels.
    const ValueMap* frameDict = asMap(value);
    if (!frameDict)
        return nullptr;
    const ValueMap& d = *frameDict;
    switch (format) {
    case 0: {
        const Rect rect(entry(d, "x").asFloat(), entry(d, "y").asFloat(), entry(d, "width").asFloat(),
                        entry(d, "height").asFloat());
        const Vec2 offset(entry(d, "offsetX").asFloat(), entry(d, "offsetY").asFloat());
        // Only the magnitude counts: an original width of -64 is read as 64.
        const Size original(static_cast<float>(std::abs(entry(d, "originalWidth").asInt())),
                            static_cast<float>(std::abs(entry(d, "originalHeight").asInt())));
        return SpriteFrame::createWithTexture(texture, rect, false, offset, original);
    }
    case 1:
    case 2: {
        const Rect rect = parseRectString(entry(d, "frame").asString());
        // Both formats use the same keys, but the rotation flag is honoured in format 2 alone.
        const bool rotated = format == 2 && entry(d, "rotated").asBool();
        return SpriteFrame::createWithTexture(texture, rect, rotated, parsePointString(entry(d, "offset").asString()),
                                              parseSizeString(entry(d, "sourceSize").asString()));
    }
    case 3: {
        const Size spriteSize = parseSizeString(entry(d, "spriteSize").asString());
        const Vec2 spriteOffset = parsePointString(entry(d, "spriteOffset").asString());
        const Size sourceSize = parseSizeString(entry(d, "spriteSourceSize").asString());
        const Rect textureRect = parseRectString(entry(d, "textureRect").asString());
        const bool rotated = entry(d, "textureRotated").asBool();
        // A side effect of building the frame: each alias is pointed at this frame's name. If two
        // frames claim the same alias, the one read last gets it.
        const Value& aliases = entry(d, "aliases");
        if (aliases.getType() == Value::Type::VECTOR)
            for (const Value& alias : aliases.asValueVector())
                _spriteFramesAliases[alias.asString()] = Value(name);
        // The position comes from textureRect and the size from spriteSize. With an origin of (2,
        // 4) and a sprite size of 30 x 40 the rect is (2, 4, 30, 40), whatever size textureRect
        // states. For a rotated frame this is the upright size, not the area covered in the
        // texture.
        return SpriteFrame::createWithTexture(texture, Rect(textureRect.origin, spriteSize), rotated, spriteOffset,
                                              sourceSize);
    }
    default: return nullptr;
    }
}

void SpriteFrameCache::addSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture)
{
    const ValueMap* frames = asMap(entry(dictionary, "frames"));
    if (!frames || !texture)
        return;
    const ValueMap& metadata = metadataOf(dictionary);
    const int format = entry(metadata, "format").asInt();
    const Size textureSize = parseSizeString(entry(metadata, "size").asString());
    const std::string texturePath = Director::getInstance()->getTextureCache()->getTextureFilePath(texture);
    // Decoded when the first nine-patch name turns up and then shared by the later ones, so a
    // sheet without any reads no image here. It is released after the loop.
    Image* image = nullptr;
    NinePatchImageParser parser;

    for (const auto& item : *frames) {
        const std::string& name = item.first;
        // A name already cached keeps its frame, so loading a second sheet cannot replace it;
        // reloadSpriteFramesWithDictionary does that. The skipped entry's aliases are not read
        // either.
        if (_spriteFrames.contains(name))
            continue;
        SpriteFrame* frame = frameFromDictionary(name, item.second, format, texture);
        if (!frame)
            continue;
        if (format == 3) {
            // Surely a map: frameFromDictionary returned a frame, which it does only for map
            // values.
            const ValueMap& d = item.second.asValueMap();
            if (d.count("vertices")) {
                std::vector<int> vertices, verticesUV, indices;
                parseIntegerList(entry(d, "vertices").asString(), vertices);
                parseIntegerList(entry(d, "verticesUV").asString(), verticesUV);
                parseIntegerList(entry(d, "triangles").asString(), indices);
                PolygonInfo info;
                // A refused mesh does not cost the frame, which is cached as a plain quad.
                if (initializePolygonInfo(textureSize, frame->getOriginalSizeInPixels(), vertices, verticesUV, indices,
                                          info))
                    frame->setPolygonInfo(info);
            }
            // Without this key the anchor stays NaN and hasAnchorPoint reports false.
            if (d.count("anchor"))
                frame->setAnchorPoint(parsePointString(entry(d, "anchor").asString()));
        }
        if (NinePatchImageParser::isNinePatchImage(name)) {
            if (!image) {
                image = new (std::nothrow) Image();
                if (image && !image->initWithImageFile(texturePath)) {
                    image->release();
                    image = nullptr;
                }
            }
            // Only a frame inside the image has a border to read.
            const Rect& r = frame->getRectInPixels();
            // A rotated frame lies on its side in the image, so its width and height swap. In an
            // image 128 wide, an upright 30 x 40 frame at x = 90 ends at 120 and fits, while a
            // rotated one ends at 130 and gets no cap inset.
            const Size extent = frame->isRotated() ? Size(r.size.height, r.size.width) : r.size;
            if (image && r.origin.x >= 0 && r.origin.y >= 0 && extent.width >= 0 && extent.height >= 0 &&
                r.origin.x + extent.width <= image->getWidth() && r.origin.y + extent.height <= image->getHeight()) {
                parser.setSpriteFrameInfo(image, frame->getRectInPixels(), frame->isRotated());
                // The insets live on the texture under this frame's address; the frame removes
                // them in holdTexture when it lets the texture go.
                texture->addSpriteFrameCapInset(frame, parser.parseCapInset());
            }
        }
        _spriteFrames.insert(name, frame);
    }
    if (image)
        image->release();
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& frameName)
{
    _spriteFrames.insert(frameName, frame);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const
{
    return _loadedFileNames.count(plist) != 0;
}

// --- looking up

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    // Real names win over aliases. An alias is followed one step only, so its target must be the
    // name of a frame and not another alias.
    if (SpriteFrame* frame = _spriteFrames.at(name))
        return frame;
    auto alias = _spriteFramesAliases.find(name);
    if (alias == _spriteFramesAliases.end())
        return nullptr;
    const std::string key = alias->second.asString();
    return key.empty() ? nullptr : _spriteFrames.at(key);
}

SpriteFrame* SpriteFrameCache::getSpriteFrameForUse(const std::string& name) const
{
    SpriteFrame* frame = getSpriteFrameByName(name);
    // A miss is logged here, unlike in getSpriteFrameByName, so probing for a name can stay quiet.
    // An empty name is not logged.
    if (!frame && !name.empty())
        logOnce("SpriteFrameCache: no sprite frame named %s (no sheet loaded holds it)", name.c_str());
    return frame;
}

// --- removing

void SpriteFrameCache::eraseFrames(const std::vector<std::string>& names)
{
    // Callers that walk the map collect names first and erase them here, since erasing during the
    // walk would upset their iterators. Aliases stay; a lookup through one gives null until a
    // frame of that name is stored again.
    for (const std::string& name : names)
        _spriteFrames.erase(name);
}

void SpriteFrameCache::removeSpriteFrames()
{
    // All three go together: a file name left behind would make a later request for that sheet
    // return without adding frames.
    _spriteFrames.clear();
    _spriteFramesAliases.clear();
    _loadedFileNames.clear();
}

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    // A frame stored under several names holds one reference for each: it is
    // unused when those are all it has. Its cap insets go when it does.
    std::unordered_map<const SpriteFrame*, std::uint32_t> heldByCache;
    // A frame stored as "a" and "b" is counted twice. With a reference count of 2 it is unused;
    // with 3 something outside the cache still holds it.
    for (const auto& item : _spriteFrames)
        ++heldByCache[item.second];
    std::vector<std::string> unused;
    for (const auto& item : _spriteFrames)
        if (item.second->getReferenceCount() == heldByCache[item.second])
            unused.push_back(item.first);
    // Waits until all counts are compared. Erasing "a" at once would lower the reference count to
    // 1, which no longer matches the 2 counted, and "b" would stay.
    eraseFrames(unused);
    // The cache does not know which sheet a frame came from, so it forgets them all. Adding a
    // sheet again then skips the frames still cached and restores the rest.
    if (!unused.empty())
        _loadedFileNames.clear();
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    if (name.empty())
        return;
    // A copy, because the loop below erases the alias entry that the name may have come from. If
    // "ok" is an alias of "btn_ok", removing "ok" erases the frame "btn_ok" and all its aliases.
    std::string frameName = name;
    auto alias = _spriteFramesAliases.find(name);
    if (alias != _spriteFramesAliases.end() && !alias->second.asString().empty())
        frameName = alias->second.asString();
    _spriteFrames.erase(frameName);
    // Every name of the frame goes with it, so none finds it again.
    for (auto it = _spriteFramesAliases.begin(); it != _spriteFramesAliases.end();)
        it = it->second.asString() == frameName ? _spriteFramesAliases.erase(it) : std::next(it);
    // Done even when no frame matched, so any sheet can be added again to bring a frame back.
    _loadedFileNames.clear();
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist)
{
    // The file is read again to learn its frame names. If it yields nothing, both the frames and
    // the loaded mark stay as they were.
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plist);
    ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    if (dictionary.empty())
        return;
    removeSpriteFramesFromDictionary(dictionary);
    _loadedFileNames.erase(plist);
}

void SpriteFrameCache::removeSpriteFramesFromFileContent(const std::string& plistContent)
{
    ValueMap dictionary =
        FileUtils::getInstance()->getValueMapFromData(plistContent.data(), static_cast<int>(plistContent.size()));
    if (!dictionary.empty())
        removeSpriteFramesFromDictionary(dictionary);
}

void SpriteFrameCache::removeSpriteFramesFromDictionary(ValueMap& dictionary)
{
    const ValueMap* frames = asMap(entry(dictionary, "frames"));
    if (!frames)
        return;
    std::vector<std::string> names;
    // Matching is by name alone, so a frame of the same name that came from another sheet goes
    // too.
    for (const auto& item : *frames)
        if (_spriteFrames.contains(item.first))
            names.push_back(item.first);
    eraseFrames(names);
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture)
{
    std::vector<std::string> names;
    for (const auto& item : _spriteFrames)
        if (item.second->getTexture() == texture)
            names.push_back(item.first);
    eraseFrames(names);
}

// --- reloading

bool SpriteFrameCache::reloadTexture(const std::string& plist)
{
    // Only a sheet recorded as loaded can be reloaded; for others nothing is touched.
    if (!_loadedFileNames.count(plist))
        return false;
    // Taken out first and put back only once the frames are rebuilt. After a failure on the way,
    // an ordinary add can still load the sheet.
    _loadedFileNames.erase(plist);
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plist);
    ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    const std::string texturePath = texturePathFor(dictionary, plist);
    TextureCache* textures = Director::getInstance()->getTextureCache();
    if (!textures->reloadTexture(texturePath))
        return false;
    if (Texture2D* texture = textures->getTextureForKey(texturePath)) {
        reloadSpriteFramesWithDictionary(dictionary, texture);
        _loadedFileNames.insert(plist);
    }
    return true;
}

void SpriteFrameCache::reloadSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture)
{
    const ValueMap* frames = asMap(entry(dictionary, "frames"));
    if (!frames || !texture)
        return;
    const int format = entry(metadataOf(dictionary), "format").asInt();
    for (const auto& item : *frames) {
        // Unlike adding, reloading replaces frames. The old one goes first, so an entry that no
        // longer gives a frame ends up absent. Whoever still holds a reference to the old frame
        // keeps that object.
        _spriteFrames.erase(item.first);
        if (SpriteFrame* frame = frameFromDictionary(item.first, item.second, format, texture))
            _spriteFrames.insert(item.first, frame);
    }
}

// --- meshes

void SpriteFrameCache::parseIntegerList(const std::string& text, std::vector<int>& out)
{
    // Splits at single blanks: "3 10 7" gives 3, 10 and 7. An empty piece reads as 0, so empty
    // text gives one 0 rather than an empty list. A missing triangle list thus has length 1, which
    // initializePolygonInfo refuses as no multiple of 3.
    out.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t blank = text.find(' ', start);
        const std::string piece = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        out.push_back(std::atoi(piece.c_str()));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
}

bool SpriteFrameCache::initializePolygonInfo(const Size& textureSize, const Size& spriteSize,
                                             const std::vector<int>& vertices, const std::vector<int>& verticesUV,
                                             const std::vector<int>& triangleIndices, PolygonInfo& info)
{
    // Two numbers make one vertex. The limit of 65536 is what unsigned short indices can address,
    // 0 to 65535, and the texture size must be positive because it divides the coordinates below.
    const std::size_t vertexCount = vertices.size() / 2;
    if (vertexCount == 0 || vertexCount > 65536 || verticesUV.size() < vertexCount * 2 ||
        triangleIndices.size() % 3 != 0 || textureSize.width <= 0 || textureSize.height <= 0) {
        log("SpriteFrameCache: a polygon frame's mesh lists do not match, the frame stays a quad");
        return false;
    }
    for (int index : triangleIndices) {
        // With 4 vertices only 0 to 3 pass. The sign is tested first, since the cast would turn a
        // negative index into a huge one. Checking before the allocation leaves nothing to free on
        // failure.
        if (index < 0 || static_cast<std::size_t>(index) >= vertexCount) {
            log("SpriteFrameCache: a polygon frame's triangle index %d is outside its %zu vertices", index,
                vertexCount);
            return false;
        }
    }
    auto* verts = new (std::nothrow) V3F_C4B_T2F[vertexCount];
    auto* indices = new (std::nothrow) unsigned short[triangleIndices.size()];
    if (!verts || !indices) {
        // Either allocation may have succeeded alone; delete[] ignores the null one.
        delete[] verts;
        delete[] indices;
        return false;
    }
    const float f = Director::getInstance()->getContentScaleFactor();
    for (std::size_t i = 0; i < vertexCount; ++i) {
        // The sheet measures y down from the top, the mesh up from the bottom, so y is flipped and
        // then scaled to points. For a sprite 100 pixels high at a scale factor of 2, vertex (20,
        // 30) becomes (10, 35).
        verts[i].vertices = Vec3(vertices[2 * i] / f, (spriteSize.height - vertices[2 * i + 1]) / f, 0.0f);
        verts[i].colors = Color4B(255, 255, 255, 255);
        // Texture coordinates become fractions of the sheet size without a flip: 64 in a texture
        // 256 wide gives 0.25.
        verts[i].texCoords = Vec2(verticesUV[2 * i] / textureSize.width, verticesUV[2 * i + 1] / textureSize.height);
    }
    for (std::size_t i = 0; i < triangleIndices.size(); ++i)
        indices[i] = static_cast<unsigned short>(triangleIndices[i]);
    // Hands both arrays over to info, so they are not freed here.
    info.adoptTriangles(verts, static_cast<int>(vertexCount), indices, static_cast<int>(triangleIndices.size()));
    info.setRect(Rect(0, 0, spriteSize.width, spriteSize.height));
    return true;
}

} // namespace ge
