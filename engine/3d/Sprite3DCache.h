#pragma once
// What a second sprite of the same model needs without reading the file
// again: the GPU vertex data, the node tree and material records, and the
// program state each mesh ended up with. Keyed by the path as given.
#include "engine/3d/Bundle3DData.h"
#include "engine/foundation/Vector.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace ge {

class GLProgramState;
class MeshVertexData;

class Sprite3DCache {
public:
    struct Entry {
        Vector<MeshVertexData*> meshVertexDatas;
        Vector<GLProgramState*> glProgramStates;
        std::unique_ptr<NodeDatas> nodedatas;
        std::unique_ptr<MaterialDatas> materialdatas;
    };

    static Sprite3DCache* getInstance();
    static void destroyInstance();

    Sprite3DCache();
    ~Sprite3DCache();

    Entry* getSprite3DData(const std::string& key) const;
    // False (the record is deleted) when the key is already present.
    bool addSprite3DData(const std::string& key, Entry* spritedata);
    void removeSprite3DData(const std::string& key);
    void removeAllSprite3DData();

private:
    std::unordered_map<std::string, std::unique_ptr<Entry>> _spriteDatas;
};

} // namespace ge
