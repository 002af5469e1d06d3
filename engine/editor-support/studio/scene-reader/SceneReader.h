#pragma once
// Builds a node tree from a studio scene file (JSON text or binary JSON):
// game objects become nodes with their transform, name and tag, carrying the
// components the file describes; the scene's triggers go to the trigger
// manager. Main thread only.
#include "engine/foundation/LoadBudget.h"

#include <rapidjson/fwd.h>

#include <cstddef>
#include <functional>
#include <string>

namespace ge {
class Node;
class Ref;
} // namespace ge

namespace ge::studio {

class ComRender;
class StudioBinLoader;
struct stExpBinNode;

class SceneReader {
public:
    // Game objects as empty nodes carrying their render component, or as the
    // render component's node itself.
    enum AttachComponentType {
        EMPTY_NODE = 0,
        RENDER_NODE = 1
    };
    // Told of every component entry: the component (null when none was
    // made) and its ComponentSourceData (null on the JSON road).
    using TargetCallback = std::function<void(Ref* component, void* data)>;

    // A scene counts its game objects, their nesting and every file its
    // components name (widget layouts, maps, particles, armatures) against
    // one load budget, joined when the scene is read inside another load.
    static constexpr int kMaxDepth = LoadBudget::kMaxDepth;

    static SceneReader* getInstance();
    // Also ends the trigger manager and the simple audio engine. Called while
    // a scene is being read (from a component or trigger script), it takes
    // effect when that read has finished.
    static void destroyInstance();
    static const char* sceneReaderVersion() { return "1.0.0.0"; }

    virtual ~SceneReader();

    // ".json" or ".csb" (either case); null when the file cannot be read.
    Node* createNodeWithSceneFile(const std::string& fileName, int attachComponent = EMPTY_NODE);
    // The same from a file's contents.
    Node* createNodeWithSceneText(const std::string& json, int attachComponent = EMPTY_NODE);
    Node* createNodeWithSceneBinary(const char* bytes, std::size_t size, int attachComponent = EMPTY_NODE);
    // Depth first in child order over the last scene read; null once it is gone.
    Node* getNodeByTag(int tag);
    // The attach type of the last scene read.
    int getAttachComponentType() const { return _attachComponentType; }
    void setTarget(const TargetCallback& callback) { _targetCallback = callback; }
    // Called as the root of the last scene read goes away: lookups stop
    // answering for it.
    void forgetRoot(Node* root);

private:
    SceneReader();

    struct Build;
    class Reading;
    void setRoot(Node* root);
    Node* createGameObject(Build& build, const rapidjson::Value& object, Node* parent);
    Node* createGameObject(Build& build, const stExpBinNode* object, Node* parent);

    TargetCallback _targetCallback;
    Node* _rootNode = nullptr; // not retained: the caller holds the scene
    int _attachComponentType = EMPTY_NODE;
    // The scene file being read, as the budget's log lines name it.
    std::string _fileName = "SceneReader";
};

} // namespace ge::studio
