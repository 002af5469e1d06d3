#pragma once
// Every particle material loaded so far, by name; the first material loaded
// under a name is the one found.

#include <string>
#include <vector>

namespace ge {

class PUMaterial;
class PUScriptCompiler;

class PUMaterialCache {
public:
    // Folders deeper than this below the walked one are not entered.
    static constexpr int MAX_FOLDER_DEPTH = 32;

    // The process-wide cache.
    static PUMaterialCache* getInstance();

    // A cache of its own compiles through the given compiler (the process-wide one by default).
    explicit PUMaterialCache(PUScriptCompiler* compiler = nullptr);
    ~PUMaterialCache();
    PUMaterialCache(const PUMaterialCache&) = delete;
    PUMaterialCache& operator=(const PUMaterialCache&) = delete;

    // The first material added under the name, or null.
    PUMaterial* getMaterial(const std::string& name) const;
    // Retains and appends the material unless one of the same name is listed;
    // true when it was added.
    bool addMaterial(PUMaterial* material);
    std::size_t getMaterialCount() const { return _materials.size(); }

    // Compiles a material script and, on its first compilation, adds its
    // materials. False when the script yields nothing.
    bool loadMaterials(const std::string& file);
    // Loads every ".material" file (any case) in the folder and below it. The
    // walk stays inside the folder: no link is followed out of it and linked
    // folders are not entered. False when the folder cannot be walked.
    bool loadMaterialsFromSearchPaths(const std::string& folder);

private:
    PUScriptCompiler* _compiler;
    std::vector<PUMaterial*> _materials;
};

} // namespace ge
