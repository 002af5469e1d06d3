/*
 * Keeps a list of retained materials searched by name, and fills it from scripts, either one file
 * or a whole folder tree. A load hands the script to the compiler and passes the nodes on to the
 * translate manager together with this cache, so that the new materials can be registered here.
 * The folder walk runs through a C callback, which finds the cache and the resolved root through a
 * thread-local pointer that is set only while the walk runs.
 */
#include "engine/particle3d/PUMaterialCache.h"

#include "engine/foundation/Log.h"
#include "engine/particle3d/PUMaterial.h"
#include "engine/particle3d/PUScriptCompiler.h"
#include "engine/particle3d/PUTranslateManager.h"
#include "engine/foundation/FileUtils.h"

#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace ge {

PUMaterialCache* PUMaterialCache::getInstance()
{
    static PUMaterialCache cache;
    return &cache;
}

PUMaterialCache::PUMaterialCache(PUScriptCompiler* compiler) : _compiler(compiler) {}

PUMaterialCache::~PUMaterialCache()
{
    for (PUMaterial* material : _materials)
        material->release();
}

PUMaterial* PUMaterialCache::getMaterial(const std::string& name) const
{
    for (PUMaterial* material : _materials)
        if (material->name == name)
            return material;
    return nullptr;
}

bool PUMaterialCache::addMaterial(PUMaterial* material)
{
    if (!material || getMaterial(material->name))
        return false;
    // The list holds a reference of its own from here on, given back in the destructor; the caller
    // still owns the one it came with.
    material->retain();
    _materials.push_back(material);
    return true;
}

bool PUMaterialCache::loadMaterials(const std::string& file)
{
    PUScriptCompiler* compiler = _compiler ? _compiler : PUScriptCompiler::Instance();
    bool isFirstCompile = false;
    const PUAbstractNodeList* nodes = compiler->compile(file, isFirstCompile);
    if (!nodes || nodes->empty())
        return false;
    if (isFirstCompile)
        PUTranslateManager::Instance()->translateMaterialSystem(this, nodes);
    return true;
}

namespace {
// nftw passes no user pointer: the walk in progress, one per thread.
struct Walk {
    PUMaterialCache* cache;
    std::string root; // resolved, ending in "/"
};
thread_local Walk* t_walk = nullptr;

// The slash at the end of root makes this a test of whole folder names: with root "/data/fx/",
// "/data/fx2/a.material" fails although it starts with "/data/fx".
bool isInside(const std::string& resolved, const std::string& root)
{
    return resolved.compare(0, root.size(), root) == 0;
}

bool isMaterialScript(const char* path)
{
    return FileUtils::getInstance()->getFileExtension(path) == ".material";
}

int visitEntry(const char* path, const struct stat* info, int kind, struct FTW* where)
{
    Walk* walk = t_walk;
    // The walked folder is level 0, so a folder at level 31 is still entered and one at level 32
    // is skipped with everything below it.
    if (kind == FTW_D)
        return where->level >= PUMaterialCache::MAX_FOLDER_DEPTH ? FTW_SKIP_SUBTREE : FTW_CONTINUE;
    if (kind == FTW_F) {
        // Pipes and devices come as files too; opening one may block for ever.
        if (isMaterialScript(path) && S_ISREG(info->st_mode))
            walk->cache->loadMaterials(path);
        return FTW_CONTINUE;
    }
    if (kind == FTW_SL && isMaterialScript(path)) {
        // A linked script is read only when it lies inside the walked folder.
        char resolved[PATH_MAX];
        struct stat target;
        if (realpath(path, resolved) && isInside(resolved, walk->root) && stat(resolved, &target) == 0 &&
            S_ISREG(target.st_mode))
            walk->cache->loadMaterials(resolved);
        else
            log("PUMaterialCache: %s links outside %s, skipped", path, walk->root.c_str());
    }
    return FTW_CONTINUE;
}
} // namespace

bool PUMaterialCache::loadMaterialsFromSearchPaths(const std::string& folder)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string full = files->isAbsolutePath(folder) ? folder : files->fullPathForFilename(folder);
    char resolved[PATH_MAX];
    struct stat info;
    if (full.empty() || !realpath(full.c_str(), resolved) || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    Walk walk{this, std::string(resolved)};
    // Only the file system's root resolves with a slash at its end; any other folder needs one
    // added for isInside().
    if (walk.root.back() != '/')
        walk.root += '/';
    // Put back after the walk, so a walk started from inside another on the same thread leaves the
    // outer one its state.
    Walk* outer = t_walk;
    t_walk = &walk;
    // FTW_PHYS: links are reported, never followed, so linked folders are not entered.
    const int result = nftw(resolved, &visitEntry, 500, FTW_PHYS | FTW_ACTIONRETVAL);
    t_walk = outer;
    // The callback never asks for a stop, so a script that fails to load does not turn the result
    // false.
    return result == 0;
}

} // namespace ge
