#pragma once
// Turns a screen exported by the studio editor into a node tree: binary
// layouts (".csb") through the node readers found by class name, JSON
// layouts ("json", "ExportJson") through the loader's own tables. It also
// builds a layout's timeline through the timeline cache and binds the widget
// callbacks the editor named to handler nodes.
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Vector.h"

#include <rapidjson/fwd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace flatbuffers {
class Table;
}

namespace ge {

class Component;
class Data;
class Node;
class Ref;

namespace ui {
class Widget;
}
namespace studio::csb {
struct CsbRoot;
struct NodeTree;
} // namespace studio::csb
namespace studio::timeline {
class ActionTimeline;
}

class StudioLoader {
public:
    using NodeLoadCallback = std::function<void(Ref*)>;

    // Embedded layouts nest as deep as the load's embedding limit lets them;
    // a layout that includes itself, directly or not, is refused.
    // One build, with its embedded layouts and every file their entries
    // name, counts against one load budget (joined when the build runs
    // inside another reader's load): nodes, bytes read and nesting depth.
    static constexpr std::uint64_t kMaxNodes = LoadBudget::kMaxNodes;
    static constexpr int kMaxDepth = LoadBudget::kMaxDepth;

    static StudioLoader* getInstance();
    // Also ends the timeline cache. Called while a layout is being built (from
    // a load callback), it takes effect when that build has finished.
    static void destroyInstance();

    void init();

    // By the file's suffix: "csb", or "json" / "ExportJson"; null otherwise.
    static Node* createNode(const std::string& filename);
    // Binary layouts only; the callback sees every created node but the root.
    static Node* createNode(const std::string& filename, const NodeLoadCallback& callback);
    static Node* createNode(const Data& data, const NodeLoadCallback& callback);
    // createNode, then sized to the visible area and laid out once.
    static Node* createNodeWithVisibleSize(const std::string& filename);
    static Node* createNodeWithVisibleSize(const std::string& filename, const NodeLoadCallback& callback);

    Node* createNodeWithFlatBuffersFile(const std::string& filename);
    Node* createNodeWithFlatBuffersFile(const std::string& filename, const NodeLoadCallback& callback);
    Node* nodeFromFlatBuffersFile(const std::string& filename, const NodeLoadCallback& callback);
    Node* nodeFromNodeTree(const studio::csb::NodeTree* nodeTree);
    Node* nodeFromNodeTree(const studio::csb::NodeTree* nodeTree, const NodeLoadCallback& callback);
    // Straight from an editor project file (XML).
    Node* createNodeWithFlatBuffersForSimulator(const std::string& filename);

    static studio::timeline::ActionTimeline* createTimeline(const std::string& filename);
    static studio::timeline::ActionTimeline* createTimeline(const Data& data, const std::string& filename);

    // Installs the handler's callback of that name and type ("Click",
    // "Touch" or "Event") on the sender; false when nothing was installed.
    bool bindCallback(const std::string& callbackName, const std::string& callbackType, ui::Widget* sender,
                      Node* handler);

    // JSON layouts.
    Node* createNodeFromJson(const std::string& filename);
    Node* loadNodeWithFile(const std::string& filename);
    Node* loadNodeWithContent(const std::string& content);
    void setJsonPath(const std::string& path) { _jsonPath = path; }
    const std::string& getJsonPath() const { return _jsonPath; }
    void setRecordJsonPath(bool record) { _recordJsonPath = record; }
    bool isRecordJsonPath() const { return _recordJsonPath; }
    const std::string& getEditorVersion() const { return _editorVersion; }

    static std::string translateOldClassName(const std::string& className);

private:
    using JsonNodeLoader = std::function<Node*(const rapidjson::Value&)>;
    using JsonComponentLoader = std::function<Component*(const rapidjson::Value&)>;
    class Build;
    class OpenFile;

    StudioLoader();
    ~StudioLoader();

    // The tree of verified layout bytes; the handler stack is restored to
    // its depth before the build.
    Node* buildLayout(const std::uint8_t* bytes, std::size_t size, const NodeLoadCallback& callback);
    Node* simulatorLayout(const std::string& filename, Data* converted);
    void loadSheets(const studio::csb::CsbRoot* root);
    // Nesting is bounded by the verifier of the layout bytes.
    Node* buildSimpleAudio(const flatbuffers::Table* options, bool simulator);
    Node* walk(const studio::csb::NodeTree* entry, const NodeLoadCallback& callback, bool simulator);
    Node* buildProjectNode(const void* options, const NodeLoadCallback& callback, bool simulator);
    void addChildEntry(Node* parent, Node* child);
    void restoreHandlers(std::size_t depth);
    // Counts a node about to be made; false (logged once) past the budget.
    bool mayBuildNode();
    // The layout being built, as the budget's log lines name it.
    std::string currentFile() const;

    Node* loadJsonNode(const rapidjson::Value& json);
    // Says once that an entry of the layout being built is left out, and why.
    void logLeftOutEntry(const rapidjson::Value& json, const char* why) const;
    Component* loadJsonComponent(const rapidjson::Value& json);
    void applyJsonNodeProps(Node* node, const rapidjson::Value& options);
    Node* loadJsonSimpleNode(const rapidjson::Value& options);
    Node* loadJsonSubGraph(const rapidjson::Value& options);
    Node* loadJsonSprite(const rapidjson::Value& options);
    Node* loadJsonParticle(const rapidjson::Value& options);
    Node* loadJsonTMXTiledMap(const rapidjson::Value& options);
    Node* loadJsonWidget(const rapidjson::Value& options);
    Component* loadJsonComAudio(const rapidjson::Value& options);

    std::unordered_map<std::string, JsonNodeLoader> _nodeLoaders;
    std::unordered_map<std::string, JsonComponentLoader> _componentLoaders;
    bool _recordJsonPath = true;
    std::string _jsonPath;
    std::string _editorVersion;
    // Why the JSON text last read gave no node (for createNode's line).
    std::string _problem;
    Node* _callbackRoot = nullptr;
    Vector<Node*> _callbackHandlers;

    // Full paths of the layouts being built, outermost first.
    std::vector<std::string> _openFiles;
    int _builds = 0;
    bool _destroyPending = false;
};

} // namespace ge
