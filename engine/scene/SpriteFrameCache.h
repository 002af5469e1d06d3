#pragma once
// The process-wide registry of named sprite frames, filled from sprite-sheet
// property lists (formats 0 to 3), with aliases (second names of a frame)
// and the names of the sheets already loaded.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/Geometry.h"
#include "engine/foundation/Map.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"

namespace ge {

class PolygonInfo;
class SpriteFrame;
class Texture2D;

class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    ~SpriteFrameCache() override;
    bool init();

    void addSpriteFramesWithFile(const std::string& plist);
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName);
    void addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    void addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture);
    void addSpriteFramesWithDictionary(ValueMap& dictionary, const std::string& texturePath);
    void addSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture);
    void addSpriteFrame(SpriteFrame* frame, const std::string& frameName);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    // By name, else by alias; null when neither is known. Says nothing: for
    // callers that ask whether a name is a frame at all.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // The same for a caller that needs the frame: a name no loaded sheet
    // holds is logged, once.
    SpriteFrame* getSpriteFrameForUse(const std::string& name) const;

    void removeSpriteFrames();
    // Frames that only the cache holds; forgets every loaded sheet when any went.
    void removeUnusedSpriteFrames();
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFramesFromFileContent(const std::string& plistContent);
    void removeSpriteFramesFromDictionary(ValueMap& dictionary);
    void removeSpriteFramesFromTexture(Texture2D* texture);

    // False when the sheet was not loaded or its texture could not be reloaded.
    bool reloadTexture(const std::string& plist);
    void reloadSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture);

    std::size_t getSpriteFrameCount() const { return _spriteFrames.size(); }

    // Integers separated by single blanks; an empty piece reads 0.
    static void parseIntegerList(const std::string& text, std::vector<int>& out);
    // False (logged) when the lists do not describe a mesh: an odd or short
    // texture list, or a triangle index outside the vertices.
    static bool initializePolygonInfo(const Size& textureSize, const Size& spriteSize, const std::vector<int>& vertices,
                                      const std::vector<int>& verticesUV, const std::vector<int>& triangleIndices,
                                      PolygonInfo& info);

protected:
    SpriteFrameCache() = default;

private:
    // The frame a frame dictionary describes; null for an unknown format or a
    // value that is not a dictionary. Format-3 aliases are registered.
    SpriteFrame* frameFromDictionary(const std::string& name, const Value& value, int format, Texture2D* texture);
    std::string texturePathFor(const ValueMap& dictionary, const std::string& plist) const;
    // The sheet's texture, loaded in the sheet's pixel format; null when missing.
    static Texture2D* sheetTexture(const ValueMap& dictionary, const std::string& texturePath);
    // Adds a sheet file's frames and records it as loaded.
    void addSheet(const std::string& plist, ValueMap& dictionary, Texture2D* texture);
    void eraseFrames(const std::vector<std::string>& names);

    Map<std::string, SpriteFrame*> _spriteFrames;
    ValueMap _spriteFramesAliases;
    std::set<std::string> _loadedFileNames;
};

} // namespace ge
