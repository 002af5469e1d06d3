#pragma once

// Reads one builder document (".gebi") into a tree of engine nodes: checks
// the header, reads the string and sequence tables into a fresh animation
// manager, has the node loaders build the tree, and starts the document's
// auto-play sequence. The document is outside input: every read is bounded
// by the data, every count by the bytes left, and nesting by fixed limits; a
// damaged document gives a null root and a log line.

#include "engine/editor-support/builder/BuilderInterfaces.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/Vector.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ge {
class Node;
class SpriteFrame;
} // namespace ge

namespace ge::builder {

class BuilderAnimationManager;
class BuilderKeyframe;
class BuilderSequence;
class NodeLoaderLibrary;

// What one load shares between the main document's reader and the readers of
// its nested documents: each document root with its animation manager, in the
// order they were read, the nested documents left, and the load's budget
// (nodes, nesting, the bytes of every file read), so that documents placed
// many times over cannot multiply.
struct BuilderLoad {
    Vector<Node*> roots;
    Vector<BuilderAnimationManager*> managers; // parallel to roots

    int nestedDocumentsLeft = 256;
    std::shared_ptr<LoadBudget> budget = LoadBudget::currentOrOwn();

    void set(Node* root, BuilderAnimationManager* manager);
};

class BuilderReader : public Ref {
public:
    BuilderReader(NodeLoaderLibrary* library, BuilderMemberVariableAssigner* assigner = nullptr,
                  BuilderSelectorResolver* resolver = nullptr, NodeLoaderListener* listener = nullptr);
    // The reader of a nested document: the parent's library, interfaces, root
    // path and loaded sprite sheets.
    explicit BuilderReader(BuilderReader* parent);
    // Finds no loader for any class.
    BuilderReader();
    ~BuilderReader() override;
    // An autoreleased reader over the library, with no interfaces.
    static BuilderReader* create(NodeLoaderLibrary* library);
    bool init();

    // ".gebi" is appended to a name without it; null when the file is
    // missing or not a readable document.
    Node* load(const std::string& fileName);
    Node* load(const std::string& fileName, Ref* owner);
    Node* load(const std::string& fileName, Ref* owner, const Size& parentSize);
    Node* loadFromData(std::shared_ptr<Data> data, Ref* owner, const Size& parentSize);
    Node* readDocument(bool cleanUp, std::shared_ptr<BuilderLoad> load);
    Node* readNodeTree(Node* parent);

    // Decoding; after the first failed read every read gives 0 or "".
    int readVarInt(bool isSigned);
    bool readBit();
    float readPackedFloat();
    bool readFlag();
    std::uint8_t readUInt8();
    std::string readUTF8();
    std::string readTableString();
    BuilderKeyframe* readKeyframeRecord(PropertyValueType type);
    bool readCallbackKeyframesForSeq(BuilderSequence* sequence);
    bool readSoundKeyframesForSeq(BuilderSequence* sequence);
    // True once a read passed the end of the data or met a value the format
    // does not allow; the load then ends with no root.
    bool hasFailed() const { return _failed; }
    void fail(const char* why);
    // False (and the reader failed) when count records of at least
    // bytesEach bytes cannot fit in what is left of the data.
    bool fits(std::uint64_t count, std::uint64_t bytesEach);

    // A frame from a sheet (added to the frame cache once per reader), or
    // the whole image when the sheet is empty; null when either is missing.
    SpriteFrame* resolveSpriteFrame(const std::string& sheet, const std::string& frameName);
    // A file the document names, under the root path; empty (and logged) when
    // the name leaves the resource folders or the file is not found.
    std::string documentFile(const std::string& name) const;
    // Reads the nested document a placeholder names, sized against the
    // placeholder's parent (null: the document's container); null when it can't.
    Node* readNestedDocument(Node* placeholderParent, const std::string& fileName);

    BuilderAnimationManager* getAnimationManager() const { return _animationManager; }
    // A null manager is refused: every load needs one.
    void setAnimationManager(BuilderAnimationManager* manager);
    std::shared_ptr<BuilderLoad> getAnimationManagers() const { return _load; }
    void setAnimationManagers(std::shared_ptr<BuilderLoad> load) { _load = std::move(load); }
    const std::string& getBuilderRootPath() const { return _rootPath; }
    // The full path of the document being read (empty before one is).
    std::string getDocumentFile() const { return _documentChain.empty() ? std::string() : _documentChain.back(); }
    void setBuilderRootPath(const std::string& path) { _rootPath = path; }
    Ref* getOwner() const { return _owner; }
    BuilderSelectorResolver* getSelectorResolver() const { return _selectorResolver; }
    BuilderMemberVariableAssigner* getMemberVariableAssigner() const { return _memberVariableAssigner; }
    std::set<std::string>* getAnimatedProperties() const { return _animatedProperties; }
    std::set<std::string>& getLoadedSpriteSheets() { return _loadedSpriteSheets; }
    bool isScriptControlled() const { return _scriptControlled; }
    Vector<Node*>& getNodesWithAnimationManagers() { return _nodesWithAnimationManagers; }
    Vector<BuilderAnimationManager*>& getAnimationManagersForNodes() { return _animationManagersForNodes; }

    void addOwnerOutletName(const std::string& name) { _ownerOutletNames.push_back(name); }
    void addOwnerOutletNode(Node* node);
    void addOwnerCallbackName(const std::string& name) { _ownerCallbackNames.push_back(name); }
    void addOwnerCallbackNode(Node* node);
    void addOwnerCallbackControlEvents(int events) { _ownerCallbackControlEvents.emplace_back(events); }
    void addDocumentCallbackName(const std::string& name);
    void addDocumentCallbackNode(Node* node);
    void addDocumentCallbackControlEvents(int events);
    ValueVector getOwnerOutletNames() const;
    ValueVector getOwnerCallbackNames() const;
    Vector<Node*>& getOwnerOutletNodes() { return _ownerOutletNodes; }
    Vector<Node*>& getOwnerCallbackNodes() { return _ownerCallbackNodes; }
    ValueVector& getOwnerCallbackControlEvents() { return _ownerCallbackControlEvents; }

    static std::string stripDirectory(const std::string& path);
    static std::string stripExtension(const std::string& path);
    static bool hasSuffix(const std::string& text, const std::string& suffix);
    static float getResolutionScale();
    static void setResolutionScale(float scale);

private:
    bool readFileHeader();
    bool readStringTable();
    bool readSequenceTable();
    bool readAnimatedProperties(Node* node);
    void bindOutlet(Node* node, int target, const std::string& name);
    void offerCustomProperties(Node* node, NodeLoader* loader);
    Node* takeEmbeddedNode(Node* placeholder);

    std::shared_ptr<Data> _data;
    const unsigned char* _bytes = nullptr;
    std::int64_t _size = 0;
    std::int32_t _currentByte = -1;
    std::int32_t _currentBit = -1;
    bool _failed = false;
    std::vector<std::string> _stringTable;
    std::set<std::string> _loadedSpriteSheets;
    Ref* _owner = nullptr; // retained
    BuilderAnimationManager* _animationManager = nullptr; // retained
    std::shared_ptr<BuilderLoad> _load;
    std::set<std::string>* _animatedProperties = nullptr;
    NodeLoaderLibrary* _library = nullptr; // retained
    NodeLoaderListener* _listener = nullptr;
    BuilderMemberVariableAssigner* _memberVariableAssigner = nullptr;
    BuilderSelectorResolver* _selectorResolver = nullptr;
    std::vector<std::string> _ownerOutletNames;
    Vector<Node*> _ownerOutletNodes;
    Vector<Node*> _nodesWithAnimationManagers;
    Vector<BuilderAnimationManager*> _animationManagersForNodes;
    std::vector<std::string> _ownerCallbackNames;
    Vector<Node*> _ownerCallbackNodes;
    ValueVector _ownerCallbackControlEvents;
    std::string _rootPath;
    bool _scriptControlled = false;
    // The full paths of the documents this one is nested in (itself last):
    // a document that includes one of them is refused.
    std::vector<std::string> _documentChain;
};

} // namespace ge::builder
