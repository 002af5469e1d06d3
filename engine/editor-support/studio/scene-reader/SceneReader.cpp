/*
 * Turns a studio scene, as JSON text or binary, into a node tree. createNodeWithSceneFile picks
 * the road by extension and hands the contents to the text or binary method, which go through the
 * game objects recursively: components are collected in Parts, a node is placed, properties are
 * set, then components and children are added. Triggers are parsed last, when the tree stands. The
 * reader keeps an unretained pointer to the last root and clears it through a watch component on
 * that root. A counter of running reads puts off destroyInstance until the outermost read returns.
 */
#include "engine/editor-support/studio/scene-reader/SceneReader.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/editor-support/studio/components/ComAttribute.h"
#include "engine/editor-support/studio/components/ComAudio.h"
#include "engine/editor-support/studio/components/ComController.h"
#include "engine/editor-support/studio/scene-reader/ComRender.h"
#include "engine/editor-support/studio/components/ComponentSourceData.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/scene-reader/TriggerMng.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/Utils.h"
#include "engine/foundation/Vector.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/Node.h"
#include "engine/scene/OwnerWatch.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ge::studio {

namespace {

SceneReader* s_instance = nullptr;
// Reads in progress, and whether the reader was ended during one of them.
int s_reads = 0;
bool s_destroyPending = false;

// The registered class behind each component class text of a scene file.
struct ComponentClass {
    const char* text;
    const char* registered;
};
// text is what the scene file says and registered is the factory name; several texts lead to
// ComRender, which tells them apart again by the class text of the entry.
constexpr ComponentClass kComponentClasses[] = {
    {"GESprite", "ComRender"},
    {"GETMXTiledMap", "ComRender"},
    {"GEParticleSystemQuad", "ComRender"},
    {"GEArmature", "ComRender"},
    {"GUIComponent", "ComRender"},
    {"GEComAudio", "ComAudio"},
    {"GEBackgroundAudio", "ComAudio"},
    {"GEComController", "ComController"},
    {"GEComAttribute", "ComAttribute"},
    {"GEScene", "Scene"},
};

// Null for a text missing from the table, such as the "" the JSON road passes for an entry without
// a class, and for an object that is not a Component.
Component* createComponent(const char* classText)
{
    for (const ComponentClass& entry : kComponentClasses)
        if (std::strcmp(classText, entry.text) == 0)
            return dynamic_cast<Component*>(ObjectFactory::getInstance()->createObject(entry.registered));
    return nullptr;
}

// Binary members by position, counted.
struct Members {
    stExpBinNode* first = nullptr;
    int count = 0;

    // first and count agree: without a child array count is 0, so loops and named need no null
    // test of their own.
    Members(const stExpBinNode* node, StudioBinLoader* loader)
    {
        first = node ? node->getChildArray(loader) : nullptr;
        count = first ? node->getChildNum() : 0;
    }
    // The member at the position when it carries the name.
    const stExpBinNode* named(int position, const char* name, StudioBinLoader* loader) const
    {
        // No search is made: the member must sit at exactly this position. named(1, "classname")
        // needs at least two members, the second of them called classname.
        if (position >= count || std::strcmp(first[position].getName(loader), name) != 0)
            return nullptr;
        return &first[position];
    }
};

} // namespace

// What one scene read carries through its game objects.
struct SceneReader::Build {
    // A copy: a callback may replace the reader's while it runs.
    TargetCallback target;
    int attachType = EMPTY_NODE;
    StudioBinLoader* loader = nullptr;
    // Belongs to the Reading that started the load, so a Build must not outlive it.
    LoadBudget& budget;
    std::string file;

    Build(LoadBudget& load, const std::string& fileName) : budget(load), file(fileName) {}
    // Counts a game object's node; false (logged once) past the budget.
    bool admit() { return budget.takeNodes(1, file); }
};

namespace {

// The components read for one game object.
struct Parts {
    ComRender* render = nullptr; // retained
    Vector<Component*> components;

    // Pass Parts by reference: a copy would share the pointer and release the component a second
    // time.
    ~Parts() { setRender(nullptr); }
    void setRender(ComRender* next) { assignRetained(render, next); }
};

void readComponent(const char* classText, ComponentSourceData* data, bool binary, Parts* parts,
                   const SceneReader::TargetCallback& target)
{
    Component* component = createComponent(classText);
    const bool read = component && component->readEditorData(data);
    if (read) {
        if (auto* render = dynamic_cast<ComRender*>(component))
            parts->setRender(render); // a later one replaces an earlier one
        else
            parts->components.pushBack(component);
    }
    // Runs for failed entries too. The binary road passes the component if it was read, plus the
    // entry; the JSON road passes it even when reading failed, with null for the entry. data lives
    // on the caller's stack, so the pointer is good only during the call.
    if (target)
        binary ? target(read ? component : nullptr, data) : target(component, nullptr);
}

// The components array of a binary game object, when the member at the
// position is one; entries that are not objects with a class are skipped.
void readBinaryComponents(const Members& members, int position, StudioBinLoader* loader, Parts* parts,
                          const SceneReader::TargetCallback& target)
{
    const stExpBinNode* list = members.named(position, "components", loader);
    const Members entries(list, loader);
    for (int i = 0; i < entries.count; ++i) {
        const stExpBinNode* className = Members(&entries.first[i], loader).named(1, "classname", loader);
        if (entries.first[i].getType(loader) != kBinaryObject || !className)
            continue;
        ComponentSourceData data{nullptr, &entries.first[i], loader};
        readComponent(className->getValue(loader), &data, true, parts, target);
    }
}

// Makes the game object's node under its parent from its render component,
// or an empty node that carries the render component.
Node* placeGameObject(Parts& parts, Node* parent, int attachType)
{
    // The root has no parent to join. It is an empty node whatever the attach type, and a render
    // component read for it is not added.
    if (!parent)
        return Node::create();
    Node* node = nullptr;
    if (attachType != SceneReader::EMPTY_NODE && parts.render && parts.render->getNode()) {
        node = parts.render->getNode();
        // The component may hold the last reference, and setNode(nullptr) gives it up. This retain
        // keeps the node alive until the parent holds it.
        node->retain();
        parts.render->setNode(nullptr);
        parent->addChild(node);
        node->release();
        return node;
    }
    node = Node::create();
    if (!node)
        return nullptr;
    // Reached in EMPTY_NODE mode and also when there is no render node to use; the component then
    // joins the others and addComponents puts it on the node.
    if (parts.render)
        parts.components.pushBack(parts.render);
    parent->addChild(node);
    return node;
}

void addComponents(Node* node, const Parts& parts)
{
    for (Component* component : parts.components)
        node->addComponent(component);
}

void setJsonProperties(Node* node, const rapidjson::Value& object)
{
    JsonValueHelper* json = JsonValueHelper::getInstance();
    node->setPosition(json->getFloatValue(object, "x", 0.0f), json->getFloatValue(object, "y", 0.0f));
    node->setVisible(json->getIntValue(object, "visible", 1) != 0);
    node->setTag(json->getIntValue(object, "objecttag", -1));
    node->setLocalZOrder(json->getIntValue(object, "zorder", 0));
    node->setScaleX(json->getFloatValue(object, "scalex", 1.0f));
    node->setScaleY(json->getFloatValue(object, "scaley", 1.0f));
    node->setRotation(json->getFloatValue(object, "rotation", 0.0f));
    const char* name = json->getStringValue(object, "name");
    node->setName(name ? name : "");
}

// Node properties of a binary game object, by member name.
void setBinaryProperties(Node* node, const Members& members, StudioBinLoader* loader)
{
    using Setter = void (*)(Node*, const char*);
    // Just the members present are applied, so unlike on the JSON road a missing one leaves the
    // node's own value. Members without a setter here are passed over.
    static const std::pair<const char*, Setter> kSetters[] = {
        {"x", [](Node* n, const char* v) { n->setPositionX(static_cast<float>(utils::atof(v))); }},
        {"y", [](Node* n, const char* v) { n->setPositionY(static_cast<float>(utils::atof(v))); }},
        {"scalex", [](Node* n, const char* v) { n->setScaleX(static_cast<float>(utils::atof(v))); }},
        {"scaley", [](Node* n, const char* v) { n->setScaleY(static_cast<float>(utils::atof(v))); }},
        {"rotation", [](Node* n, const char* v) { n->setRotation(static_cast<float>(utils::atof(v))); }},
        {"visible", [](Node* n, const char* v) { n->setVisible(std::atoi(v) != 0); }},
        {"objecttag", [](Node* n, const char* v) { n->setTag(std::atoi(v)); }},
        {"zorder", [](Node* n, const char* v) { n->setLocalZOrder(std::atoi(v)); }},
        {"name", [](Node* n, const char* v) { n->setName(v); }},
    };
    for (int i = 0; i < members.count; ++i) {
        const char* name = members.first[i].getName(loader);
        for (const auto& [key, set] : kSetters)
            if (std::strcmp(name, key) == 0)
                set(node, members.first[i].getValue(loader));
    }
}

} // namespace

// Counts the reads in progress: scripts run inside a read may end the reader,
// which then goes when the outermost read has finished with it.
class SceneReader::Reading {
public:
    Reading() { ++s_reads; }
    LoadBudget& budget() const { return *_budget; }
    ~Reading()
    {
        // File reads nest: createNodeWithSceneFile counts one and the text or binary method
        // another, so the count goes 1, 2, 1, 0 and the end waits for the outer one. The count
        // must be 0 here, or destroyInstance would put itself off again.
        if (--s_reads == 0 && s_destroyPending) {
            s_destroyPending = false;
            destroyInstance();
        }
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    // The scene file and what its components name count against one load.
    LoadBudget::Use _budget;
};

SceneReader* SceneReader::getInstance()
{
    if (!s_instance)
        s_instance = new (std::nothrow) SceneReader();
    return s_instance;
}

void SceneReader::destroyInstance()
{
    // Deleting now would pull the reader from under the method still running on it, so the wish is
    // noted and ~Reading carries it out.
    if (s_reads > 0) {
        s_destroyPending = true;
        return;
    }
    TriggerMng::destroyInstance();
    simpleaudio::SimpleAudioEngine::end();
    delete s_instance;
    s_instance = nullptr;
}

SceneReader::SceneReader()
{
    // The component classes also register themselves at start-up; the first
    // registration of a name wins.
    ObjectFactory* factory = ObjectFactory::getInstance();
    factory->registerType(ObjectFactory::TypeEntry("ComAttribute", &ComAttribute::createInstance));
    factory->registerType(ObjectFactory::TypeEntry("ComRender", &ComRender::createInstance));
    factory->registerType(ObjectFactory::TypeEntry("ComAudio", &ComAudio::createInstance));
    factory->registerType(ObjectFactory::TypeEntry("ComController", &ComController::createInstance));
}

SceneReader::~SceneReader()
{
    // A script's handle on the reader stops working instead of dangling.
    ScriptEngineRegistry::dropNativeBinding(this, typeid(SceneReader).name());
}

Node* SceneReader::createNodeWithSceneFile(const std::string& fileName, int attachComponent)
{
    // Declared before restore and so destroyed after it. The order matters: restore writes to
    // _fileName, while the end of the outermost Reading may delete the reader.
    Reading reading;
    FileUtils* files = FileUtils::getInstance();
    const std::string extension = files->getFileExtension(fileName);
    // A component or script may read another scene meanwhile. With b.json read inside a.json the
    // name goes from a.json to b.json and back, on every way out.
    const std::string outerFile = std::exchange(_fileName, fileName);
    struct Restore {
        std::string& name;
        const std::string& outer;
        ~Restore() { name = outer; }
    } restore{_fileName, outerFile};
    if (extension == ".json") {
        // Cleared before loading, so a failed read does not leave lookups answering from the scene
        // before.
        _rootNode = nullptr;
        const std::string text = files->getStringFromFile(files->fullPathForFilename(fileName));
        if (text.empty()) {
            log("SceneReader: cannot read %s", fileName.c_str());
            return nullptr;
        }
        return createNodeWithSceneText(text, attachComponent);
    }
    if (extension == ".csb") {
        _rootNode = nullptr;
        const Data data = files->getDataFromFile(files->fullPathForFilename(fileName));
        if (data.isNull()) {
            log("SceneReader: cannot read %s", fileName.c_str());
            return nullptr;
        }
        return createNodeWithSceneBinary(reinterpret_cast<const char*>(data.getBytes()),
                                         static_cast<std::size_t>(data.getSize()), attachComponent);
    }
    log("read file [%s] error!\n", fileName.c_str());
    return nullptr;
}

Node* SceneReader::createNodeWithSceneText(const std::string& json, int attachComponent)
{
    Reading reading;
    _rootNode = nullptr;
    _attachComponentType = attachComponent;
    rapidjson::Document document;
    // Iterative: a deeply nested file must not exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
    if (document.HasParseError()) {
        log("SceneReader: the scene is not JSON (error %d at %zu)", static_cast<int>(document.GetParseError()),
            document.GetErrorOffset());
        return nullptr;
    }
    Build build(reading.budget(), _fileName);
    build.target = _targetCallback;
    build.attachType = attachComponent;
    // The root is stored once the whole tree is built, so getNodeByTag does not find it while
    // components are read. A scene whose root is not a GENode gives null, yet its triggers are
    // still parsed.
    setRoot(createGameObject(build, document, nullptr));
    if (TriggerMng* triggers = TriggerMng::getInstance())
        triggers->parse(document);
    return _rootNode;
}

Node* SceneReader::createNodeWithSceneBinary(const char* bytes, std::size_t size, int attachComponent)
{
    Reading reading;
    _rootNode = nullptr;
    _attachComponentType = attachComponent;
    StudioBinLoader loader;
    if (!loader.loadBinaryBuffer(bytes, size))
        return nullptr;
    stExpBinNode* root = loader.getRootNode();
    const Members members(root, &loader);
    if (root->getType(&loader) != kBinaryObject || members.count == 0) {
        log("SceneReader: the binary scene has no root object");
        return nullptr;
    }
    Build build(reading.budget(), _fileName);
    // The root does not pass through createGameObject, so its nesting level and its node are
    // counted here.
    LoadBudget::Level level(build.budget, build.file);
    if (!level || !build.admit())
        return nullptr;
    Node* node = Node::create();
    if (!node)
        return nullptr;
    build.target = _targetCallback;
    build.attachType = attachComponent;
    build.loader = &loader;

    Parts parts;
    // The root has its own layout: components at position 15 and children at 11, against 13 and 12
    // in a nested game object.
    readBinaryComponents(members, 15, &loader, &parts, build.target);
    setBinaryProperties(node, members, &loader);
    addComponents(node, parts);
    // Set before the children are made, so unlike on the JSON road lookups can already reach the
    // root while they are built.
    setRoot(node);
    if (members.count > 11) {
        const Members children(&members.first[11], &loader);
        for (int i = 0; i < children.count; ++i)
            createGameObject(build, &children.first[i], node);
    }
    if (TriggerMng* triggers = TriggerMng::getInstance())
        triggers->parse(&loader, members.first, members.count);
    return _rootNode;
}

Node* SceneReader::createGameObject(Build& build, const rapidjson::Value& object, Node* parent)
{
    JsonValueHelper* json = JsonValueHelper::getInstance();
    const char* className = json->getStringValue(object, "classname");
    // A missing class or one other than GENode drops the object with its whole subtree.
    if (!className || std::strcmp(className, "GENode") != 0)
        return nullptr;
    // level lives to the end of the method, so the recursion for the children counts as deeper
    // nesting. A refusal skips this object and what is below it; the nodes already built stay.
    LoadBudget::Level level(build.budget, build.file);
    if (!level || !build.admit())
        return nullptr;

    Parts parts;
    const rapidjson::Value& components = json->getSubValue(object, "components");
    for (rapidjson::SizeType i = 0; components.IsArray() && i < components.Size(); ++i) {
        const rapidjson::Value& entry = components[i];
        // A null entry ends the list here, while the binary road skips what it cannot use.
        if (entry.IsNull())
            break;
        const char* text = json->getStringValue(entry, "classname");
        ComponentSourceData data{&entry, nullptr, nullptr};
        readComponent(text ? text : "", &data, false, &parts, build.target);
    }
    Node* node = placeGameObject(parts, parent, build.attachType);
    if (!node)
        return nullptr;
    // Properties come before the components, so a component finds the node's position, name and
    // tag in place when it is added.
    setJsonProperties(node, object);
    addComponents(node, parts);

    const rapidjson::Value& children = json->getSubValue(object, "gameobjects");
    for (rapidjson::SizeType i = 0; children.IsArray() && i < children.Size(); ++i) {
        if (children[i].IsNull())
            break;
        createGameObject(build, children[i], node);
    }
    const rapidjson::Value& canvas = json->getSubValue(object, "CanvasSize");
    if (!canvas.IsNull())
        node->setContentSize(Size(static_cast<float>(json->getIntValue(canvas, "_width", 0)),
                                  static_cast<float>(json->getIntValue(canvas, "_height", 0))));
    return node;
}

Node* SceneReader::createGameObject(Build& build, const stExpBinNode* object, Node* parent)
{
    StudioBinLoader* loader = build.loader;
    const Members members(object, loader);
    const stExpBinNode* className = members.named(1, "classname", loader);
    if (!className || std::strcmp(className->getValue(loader), "GENode") != 0)
        return nullptr;
    LoadBudget::Level level(build.budget, build.file);
    if (!level || !build.admit())
        return nullptr;

    Parts parts;
    readBinaryComponents(members, 13, loader, &parts, build.target);
    Node* node = placeGameObject(parts, parent, build.attachType);
    if (!node)
        return nullptr;
    setBinaryProperties(node, members, loader);
    addComponents(node, parts);
    // Index 12 exists only from 13 members on. The children are taken by position without checking
    // the member's name, unlike the components.
    if (members.count > 12) {
        const Members children(&members.first[12], loader);
        for (int i = 0; i < children.count; ++i)
            createGameObject(build, &children.first[i], node);
    }
    return node;
}

void SceneReader::setRoot(Node* root)
{
    _rootNode = root;
    // The reader forgets the root when it goes, so lookups never reach a
    // freed tree.
    if (root)
        root->addComponent(OwnerWatch::create("SceneReaderRoot", [](Node* owner) {
            // The scene can outlive the reader, so the instance is looked up when the root goes
            // rather than captured.
            if (s_instance)
                s_instance->forgetRoot(owner);
        }));
}

void SceneReader::forgetRoot(Node* root)
{
    // Compared because an older root may go after a newer scene was read: with B stored, the end
    // of A must leave B in place.
    if (_rootNode == root)
        _rootNode = nullptr;
}

Node* SceneReader::getNodeByTag(int tag)
{
    if (!_rootNode)
        return nullptr;
    // Tags need not be unique; the first match in this order is returned.
    if (_rootNode->getTag() == tag)
        return _rootNode;
    // Pre-order over the children, without recursion.
    std::vector<Node*> pending(_rootNode->getChildren().rbegin(), _rootNode->getChildren().rend());
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (node->getTag() == tag)
            return node;
        // Pushed in reverse, so the first child is popped next. For a root with A (children C, D)
        // and B, pending goes from B, A to B, D, C, and the visits are A, C, D, B.
        pending.insert(pending.end(), node->getChildren().rbegin(), node->getChildren().rend());
    }
    return nullptr;
}

} // namespace ge::studio
