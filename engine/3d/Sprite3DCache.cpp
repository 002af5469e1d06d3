/*
 * Keeps one shared table that maps a key to a record it owns, so later lookups can reuse what an
 * earlier load stored. The table is built on first request and registered for the director's
 * reset, which destroys it; the next request then starts with an empty one. Pointers from lookups
 * are borrowed and die when their record is removed or the table is destroyed.
 */
#include "engine/3d/Sprite3DCache.h"

#include "engine/3d/MeshVertexData.h"
#include "engine/foundation/DirectorHooks.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/renderer/GLProgramState.h"

#include <new>
#include <typeinfo>

namespace ge {

namespace {
Sprite3DCache* s_instance = nullptr;
}

Sprite3DCache* Sprite3DCache::getInstance()
{
    if (!s_instance) {
        s_instance = new (std::nothrow) Sprite3DCache();
        DirectorHooks::add(DirectorHooks::Phase::RESET, DirectorHooks::SPRITE3D_MODELS, "3d models",
                           &Sprite3DCache::destroyInstance);
    }
    return s_instance;
}

void Sprite3DCache::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

Sprite3DCache::Sprite3DCache() = default;

Sprite3DCache::~Sprite3DCache()
{
    // Not a Ref: a script still holding the cache after destroyInstance is told here.
    ScriptEngineRegistry::dropNativeBinding(this, typeid(Sprite3DCache).name());
    removeAllSprite3DData();
}

// Null for an unknown key. Adding other keys does not move a record, since the map holds it
// through a unique_ptr.
Sprite3DCache::Entry* Sprite3DCache::getSprite3DData(const std::string& key) const
{
    const auto found = _spriteDatas.find(key);
    return found == _spriteDatas.end() ? nullptr : found->second.get();
}

bool Sprite3DCache::addSprite3DData(const std::string& key, Entry* spritedata)
{
    // Ownership is taken before the checks, so a rejected record is freed on return and the caller
    // must not touch it after false.
    std::unique_ptr<Entry> owned(spritedata);
    if (!spritedata || _spriteDatas.count(key))
        return false;
    _spriteDatas.emplace(key, std::move(owned));
    return true;
}

void Sprite3DCache::removeSprite3DData(const std::string& key)
{
    _spriteDatas.erase(key);
}

void Sprite3DCache::removeAllSprite3DData()
{
    _spriteDatas.clear();
}

} // namespace ge
