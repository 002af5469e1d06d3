/*
 * Builds live node trees from studio layouts, either a binary file, raw bytes or a project file
 * converted in memory. The entry points reach buildLayout or simulatorLayout, which verify the
 * buffer, load its sprite sheets and hand the root to walk; walk makes each object and then its
 * children, and an embedded project file leads back into those same two methods. Nested builds
 * share the open file names, the load budget and the callback handler stack, so a file's build has
 * to leave that stack as deep as it found it. Timelines are fetched by file suffix from the action
 * cache.
 */
#include "engine/editor-support/studio/loader/StudioLoader.h"

#include "engine/editor-support/studio/loader/StudioLoaderGuards.h"

#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/editor-support/studio/node-readers/ArmatureNodeReader.h"
#include "engine/editor-support/studio/timeline/ActionTimelineCache.h"
#include "engine/editor-support/studio/node-readers/BoneNodeReaders.h"
#include "engine/editor-support/studio/components/ComAudio.h"
#include "engine/editor-support/studio/node-readers/ComAudioReader.h"
#include "engine/editor-support/studio/common/CsbBufferScope.h"
#include "engine/editor-support/studio/common/RepeatedNames.h"
#include "engine/editor-support/studio/node-readers/GameMapReader.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"
#include "engine/editor-support/studio/node-readers/Node3DReaders.h"
#include "engine/editor-support/studio/node-readers/NodeKindReaders.h"
#include "engine/editor-support/studio/node-readers/NodeReader.h"
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/editor-support/studio/StudioNodeOptions_generated.h"
#include "engine/editor-support/studio/widget-readers/TabControlReaders.h"
#include "engine/editor-support/studio/loader/WidgetCallBackHandlerProtocol.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/LoaderFile.h"
#include "engine/platform/ResourceName.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/UIHelper.h"

#include <new>

namespace ge {

namespace {

using studio::CsbBufferScope;
using studio::csb::NodeTree;
namespace csb = studio::csb;

// Stays null until the first getInstance, and is null again after destroyInstance even while the
// old loader is still finishing a build.
StudioLoader* sharedLoader = nullptr;

// Takes the text after the last dot, so "ui.main.csb" gives "csb". A name without a dot comes back
// whole and normally matches no known suffix.
std::string fileSuffix(const std::string& filename)
{
    const std::size_t dot = filename.rfind('.');
    return dot == std::string::npos ? filename : filename.substr(dot + 1);
}

// The match is case-sensitive: "JSON" is not taken for a JSON layout.
bool isJsonSuffix(const std::string& suffix)
{
    return suffix == "json" || suffix == "ExportJson";
}

// The readers the loader knows without their own registration having run.
const ObjectFactory::TypeEntry kKnownReaders[] = {
    {"NodeReader", &studio::NodeReader::createInstance},
    {"SingleNodeReader", &studio::SingleNodeReader::createInstance},
    {"SpriteReader", &studio::SpriteReader::createInstance},
    {"ParticleReader", &studio::ParticleReader::createInstance},
    {"GameMapReader", &studio::GameMapReader::createInstance},
    {"ArmatureNodeReader", &ArmatureNodeReader::createInstance},
    {"Node3DReader", &studio::Node3DReader::createInstance},
    {"Sprite3DReader", &studio::Sprite3DReader::createInstance},
    {"UserCameraReader", &studio::UserCameraReader::createInstance},
    {"GameNode3DReader", &studio::GameNode3DReader::createInstance},
    {"Light3DReader", &studio::Light3DReader::createInstance},
    {"Particle3DReader", &studio::Particle3DReader::createInstance},
    {"BoneNodeReader", &BoneNodeReader::createInstance},
    {"SkeletonNodeReader", &SkeletonNodeReader::createInstance},
};

} // namespace

StudioLoader* StudioLoader::getInstance()
{
    // The pointer is set before init runs, so a getInstance call from within init finds this
    // object. A call from the constructor would still see null and start a second loader.
    if (!sharedLoader) {
        sharedLoader = new (std::nothrow) StudioLoader();
        if (sharedLoader)
            sharedLoader->init();
    }
    return sharedLoader;
}

void StudioLoader::destroyInstance()
{
    // The shared pointer is cleared first. With a build under way the loader is only marked,
    // because methods further up the stack still use its members; in that case the timeline cache
    // is left alone here too, and a getInstance made meanwhile creates a fresh loader.
    StudioLoader* loader = sharedLoader;
    sharedLoader = nullptr;
    if (loader && loader->_builds > 0) {
        loader->_destroyPending = true;
        return;
    }
    delete loader;
    studio::timeline::ActionTimelineCache::destroyInstance();
}

StudioLoader::StudioLoader()
{
    for (const ObjectFactory::TypeEntry& entry : kKnownReaders)
        ObjectFactory::getInstance()->registerType(entry);
    // The widget readers register themselves; a program that never names
    // them would otherwise drop them at link time.
    studio::GUIReader::registerWidgetReaders();
    // A tab's content panel is built like any subtree of the layout.
    studio::TabControlReader::setContentBuilder([](const NodeTree* tree) {
        // The loader is looked up on each call rather than captured, since the one that installed
        // this function may have been destroyed and replaced by then. Panels are built without a
        // load callback and off the simulator road.
        StudioLoader* loader = StudioLoader::getInstance();
        return loader ? loader->nodeFromNodeTree(tree) : nullptr;
    });
}

StudioLoader::~StudioLoader() = default;

std::string StudioLoader::translateOldClassName(const std::string& className)
{
    return studio::LayoutXmlSerializer::mapWidgetClassName(className);
}

// Picks the road by suffix; a suffix that is neither binary nor JSON leaves the node null and is
// logged like a failed parse.
Node* StudioLoader::createNode(const std::string& filename)
{
    StudioLoader* loader = getInstance();
    const std::string suffix = fileSuffix(filename);
    if (!loader || !checkLoaderFile("StudioLoader", filename))
        return nullptr;
    // Held until the file's problem is read: a load callback may end the loader.
    const Build build(loader);
    // Text left by an earlier file would otherwise be logged as this one's problem. If the build
    // sets none, the log says "not parsed".
    loader->_problem.clear();
    Node* node = nullptr;
    if (suffix == "csb")
        node = loader->createNodeWithFlatBuffersFile(filename);
    else if (isJsonSuffix(suffix))
        node = loader->createNodeFromJson(filename);
    if (!node)
        logUnparsedFile("StudioLoader", filename, loader->_problem.empty() ? "not parsed" : loader->_problem);
    studio::sayRepeatedNames(node, filename, "StudioLoader");
    return node;
}

// With a callback only ".csb" is built. A JSON name that the overload without a callback would
// accept ends here as null with a log line.
Node* StudioLoader::createNode(const std::string& filename, const NodeLoadCallback& callback)
{
    StudioLoader* loader = getInstance();
    if (!loader || !checkLoaderFile("StudioLoader", filename))
        return nullptr;
    Node* node = fileSuffix(filename) == "csb" ? loader->createNodeWithFlatBuffersFile(filename, callback) : nullptr;
    if (!node)
        logUnparsedFile("StudioLoader", filename);
    studio::sayRepeatedNames(node, filename, "StudioLoader");
    return node;
}

// Bytes carry no file name, so failures are not logged under one and repeated names are not
// reported. The data has to stay alive until the call returns, as the tree is read in place.
Node* StudioLoader::createNode(const Data& data, const NodeLoadCallback& callback)
{
    StudioLoader* loader = getInstance();
    if (!loader || data.isNull())
        return nullptr;
    return loader->buildLayout(data.getBytes(), static_cast<std::size_t>(data.getSize()), callback);
}

Node* StudioLoader::createNodeWithVisibleSize(const std::string& filename)
{
    return createNodeWithVisibleSize(filename, nullptr);
}

Node* StudioLoader::createNodeWithVisibleSize(const std::string& filename, const NodeLoadCallback& callback)
{
    // The choice matters beyond the callback itself: only the overload without one also accepts
    // JSON files.
    Node* node = callback ? createNode(filename, callback) : createNode(filename);
    if (node) {
        // The size has to be set before doLayout, which arranges the children against it.
        node->setContentSize(Director::getInstance()->getVisibleSize());
        ui::Helper::doLayout(node);
    }
    return node;
}

Node* StudioLoader::createNodeWithFlatBuffersFile(const std::string& filename)
{
    return createNodeWithFlatBuffersFile(filename, nullptr);
}

Node* StudioLoader::createNodeWithFlatBuffersFile(const std::string& filename, const NodeLoadCallback& callback)
{
    return nodeFromFlatBuffersFile(filename, callback);
}

Node* StudioLoader::nodeFromFlatBuffersFile(const std::string& filename, const NodeLoadCallback& callback)
{
    // Declared before the open file entry and so destroyed after it: the entry refers to this
    // loader and must be gone before the loader may be.
    Build build(this);
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(filename);
    OpenFile open(this, fullPath);
    if (!open)
        return nullptr;
    const Data data = files->getDataFromFile(fullPath);
    if (data.isNull())
        return nullptr;
    return buildLayout(data.getBytes(), static_cast<std::size_t>(data.getSize()), callback);
}

// Shared by top-level files, raw bytes and embedded binary files. It does not enter a file in the
// open list; callers that have a name do that first, so that currentFile reports the right one.
Node* StudioLoader::buildLayout(const std::uint8_t* bytes, std::size_t size, const NodeLoadCallback& callback)
{
    Build build(this);
    flatbuffers::Verifier verifier(bytes, size);
    // Null and empty input are turned away before the verifier looks at the bytes. Past this point
    // the root's offsets may be followed without further range checks, but each object's option
    // table still needs a check against its own type.
    if (!bytes || size == 0 || !csb::VerifyCsbRootBuffer(verifier)) {
        log("Not a studio layout (%zu bytes); nothing built", size);
        return nullptr;
    }
    // Makes this buffer the current one while the tree is walked, as option checks take their
    // bounds from it; buildSimpleAudio is one such user. An embedded file sets its own scope in
    // turn.
    studio::CsbBufferScope scope(bytes, size);
    const csb::CsbRoot* root = csb::GetCsbRoot(bytes);
    // Sheets go in before the walk, so that readers can find sprite frames by name while they
    // create nodes.
    loadSheets(root);
    const std::size_t handlers = _callbackHandlers.size();
    Node* node = walk(root->nodeTree(), callback, false);
    restoreHandlers(handlers);
    return node;
}

Node* StudioLoader::createNodeWithFlatBuffersForSimulator(const std::string& filename)
{
    Build build(this);
    OpenFile open(this, FileUtils::getInstance()->fullPathForFilename(filename));
    return open ? simulatorLayout(filename, nullptr) : nullptr;
}

// Converts the project file, then builds from the result as buildLayout does, but with the
// simulator flag set and no load callback. When converted is given it receives the binary bytes,
// which lets buildProjectNode make the timeline without converting the file again.
Node* StudioLoader::simulatorLayout(const std::string& filename, Data* converted)
{
    auto* serializer = studio::LayoutXmlSerializer::getInstance();
    if (!serializer)
        return nullptr;
    serializer->setSimulatorMode(true);
    flatbuffers::FlatBufferBuilder* builder = serializer->serializeXmlFile(filename);
    if (!builder)
        return nullptr;
    // A copy: embedded project files convert through the same serializer
    // while this tree is walked.
    Data bytes;
    bytes.copy(builder->GetBufferPointer(), builder->GetSize());
    serializer->releaseBuilder();

    // The converted buffer is verified like one read from disk; if it fails, the caller's
    // converted data is left untouched.
    flatbuffers::Verifier verifier(bytes.getBytes(), static_cast<std::size_t>(bytes.getSize()));
    if (!csb::VerifyCsbRootBuffer(verifier))
        return nullptr;
    studio::CsbBufferScope scope(bytes.getBytes(), static_cast<std::size_t>(bytes.getSize()));
    const csb::CsbRoot* root = csb::GetCsbRoot(bytes.getBytes());
    loadSheets(root);
    const std::size_t handlers = _callbackHandlers.size();
    Node* node = walk(root->nodeTree(), nullptr, true);
    restoreHandlers(handlers);
    if (converted)
        *converted = std::move(bytes);
    return node;
}

// An empty or unusable sheet name is skipped on its own, so one missing sheet does not stop the
// others or the layout.
void StudioLoader::loadSheets(const csb::CsbRoot* root)
{
    const auto* textures = root->textures();
    if (!textures)
        return;
    for (const flatbuffers::String* texture : *textures) {
        const std::string plist = texture ? texture->str() : std::string();
        if (plist.empty())
            continue;
        if (studio::isUsableFile(plist))
            SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plist);
    }
}

// With 2 handlers before a file and 3 pushed by it, the stack goes from 5 back to 2 and the second
// becomes the callback root again. On the simulator road walk pushes nothing, so this only
// replaces the root that walk had set.
void StudioLoader::restoreHandlers(std::size_t depth)
{
    // Every handler pushed while a file was built is popped with it: a
    // handler that is not the file's root must not outlive the file.
    while (_callbackHandlers.size() > depth)
        _callbackHandlers.popBack();
    _callbackRoot = _callbackHandlers.empty() ? nullptr : _callbackHandlers.back();
}

Node* StudioLoader::nodeFromNodeTree(const NodeTree* nodeTree)
{
    return nodeFromNodeTree(nodeTree, nullptr);
}

// Builds a subtree of a buffer that is already in use, such as a tab's panel. It neither verifies
// the buffer nor opens a scope, so it relies on the caller's; without a current scope a sound
// entry yields a bare node with no audio.
Node* StudioLoader::nodeFromNodeTree(const NodeTree* nodeTree, const NodeLoadCallback& callback)
{
    Build build(this);
    return walk(nodeTree, callback, false);
}

bool StudioLoader::mayBuildNode()
{
    return LoadBudget::current()->takeNodes(1, currentFile());
}

// The name is used for budget reports. Raw bytes built with no file open appear as "Layout".
std::string StudioLoader::currentFile() const
{
    return _openFiles.empty() ? std::string("Layout") : _openFiles.back();
}

// Returns null for an entry that can't be built, and its whole subtree goes with it because
// children are visited only after their parent exists. The parent's loop then carries on with the
// next sibling.
Node* StudioLoader::walk(const NodeTree* entry, const NodeLoadCallback& callback, bool simulator)
{
    // Held for the whole call, children included, so it counts nesting depth. The node budget is
    // charged before the object is made, so an entry with an unknown reader uses up one node as
    // well.
    LoadBudget::Level level(*LoadBudget::current(), currentFile());
    if (!entry || !level || !mayBuildNode())
        return nullptr;
    std::string className = entry->classname() ? entry->classname()->str() : std::string();
    const csb::Options* options = entry->options();
    // The options are passed on untyped. The two kinds built here check the table against their
    // own type before reading it.
    const auto* data = options ? reinterpret_cast<const flatbuffers::Table*>(options->data()) : nullptr;

    Node* node = nullptr;
    if (className == "ProjectNode") {
        node = buildProjectNode(data, callback, simulator);
    } else if (className == "SimpleAudio") {
        node = buildSimpleAudio(data, simulator);
    } else {
        // A custom class replaces the stored one only off the simulator road. If the mapping
        // leaves "MyPanel" unchanged, "MyPanelReader" is looked up. The two kinds above are tested
        // first, so a custom name has no effect on them.
        if (!simulator && entry->customClassName() && entry->customClassName()->size())
            className = entry->customClassName()->str();
        Ref* object = ObjectFactory::getInstance()->createObject(translateOldClassName(className) + "Reader");
        auto* reader = dynamic_cast<studio::NodeReaderProtocol*>(object);
        if (!reader)
            return nullptr;
        node = reader->createNodeWithFlatBuffers(data);
        if (!node)
            return nullptr;
        // Binding comes before this node can become the callback root, so a handler's own callback
        // goes to the handler around it and not to itself.
        if (auto* widget = dynamic_cast<ui::Widget*>(node))
            bindCallback(widget->getCallbackName(), widget->getCallbackType(), widget, _callbackRoot);
        // The simulator road takes the first node built as root while none is set. The other road
        // takes each node that implements the handler protocol, and it stays current for what
        // follows in the file until a further handler or the file's end.
        if (simulator) {
            if (!_callbackRoot)
                _callbackRoot = node;
        } else if (dynamic_cast<studio::WidgetCallBackHandlerProtocol*>(node)) {
            _callbackHandlers.pushBack(node);
            _callbackRoot = node;
        }
    }
    if (!node)
        return nullptr;

    // A child is complete with its own subtree before it is attached, so the callback runs from
    // the bottom up: for A holding B holding C it gets C, then B. The topmost node is never passed
    // to it by its own walk.
    if (const auto* children = entry->children()) {
        for (const NodeTree* childEntry : *children) {
            Node* child = walk(childEntry, callback, simulator);
            if (!child)
                continue;
            addChildEntry(node, child);
            if (callback && !simulator)
                callback(child);
        }
    }
    return node;
}

// Page and list views take their entries through their own calls, and only of a fitting type: a
// child that is no Layout under a page view, or no Widget under a list view, is not attached.
void StudioLoader::addChildEntry(Node* parent, Node* child)
{
    if (auto* pageView = dynamic_cast<ui::PageView*>(parent)) {
        if (auto* page = dynamic_cast<ui::Layout*>(child))
            pageView->addPage(page);
    } else if (auto* listView = dynamic_cast<ui::ListView*>(parent)) {
        if (auto* item = dynamic_cast<ui::Widget*>(child))
            listView->pushBackCustomItem(item);
    } else {
        parent->addChild(child);
    }
}

// Three outcomes: options that fail their check, or a file that opens but can't be built, give
// null and drop the entry; a file that is unusable or refused by OpenFile gives an empty node, so
// the entry keeps its place, properties and children; otherwise the file's root is returned.
Node* StudioLoader::buildProjectNode(const void* data, const NodeLoadCallback& callback, bool simulator)
{
    const auto* table = static_cast<const flatbuffers::Table*>(data);
    const auto* options = studio::verifiedOptions<csb::ProjectNodeOptions>(table);
    if (table && !options)
        return nullptr;
    const std::string fileName = options && options->fileName() ? options->fileName()->str() : std::string();

    Node* node = nullptr;
    studio::timeline::ActionTimeline* action = nullptr;
    bool refused = true;
    if (studio::isUsableFile(fileName)) {
        FileUtils* files = FileUtils::getInstance();
        // Opened here because neither build method below does it, and kept open until the timeline
        // has been made.
        OpenFile open(this, files->fullPathForFilename(fileName));
        refused = !open;
        if (open && simulator) {
            Data bytes;
            node = simulatorLayout(fileName, &bytes);
            // The bytes go straight to the cache, since createTimeline chooses by suffix and the
            // name here is that of the project file, not of a binary one.
            if (node)
                action = studio::timeline::ActionTimelineCache::getInstance()->createActionFromBuffer(bytes, fileName);
        } else if (open) {
            const Data bytes = files->getDataFromFile(fileName);
            node = bytes.isNull() ? nullptr
                                  : buildLayout(bytes.getBytes(), static_cast<std::size_t>(bytes.getSize()), callback);
            if (node)
                action = createTimeline(bytes, fileName);
        }
        if (!refused && !node)
            return nullptr;
    }
    if (!node)
        node = Node::create();
    // Applied after the file is built, so the values of the embedding entry, such as its position,
    // win over those of the file's own root.
    if (options)
        studio::ProjectNodeReader::getInstance()->setPropsWithFlatBuffers(node, table);
    if (action) {
        // The embedded timeline runs at the speed set in this entry and waits paused at frame 0
        // until something plays it.
        action->setTimeSpeed(options ? options->innerActionSpeed() : 0.0f);
        node->runAction(action);
        action->gotoFrameAndPause(0);
    }
    return node;
}

// Missing options give a bare node, while options that fail the check give null and so leave the
// entry out.
Node* StudioLoader::buildSimpleAudio(const flatbuffers::Table* options, bool simulator)
{
    Node* node = Node::create();
    const CsbBufferScope* scope = CsbBufferScope::current();
    if (!options || !scope)
        return node;
    // The bounds are those of the current buffer, so the options must belong to the file being
    // walked.
    flatbuffers::Verifier verifier(scope->data(), scope->size(), studio::kMaxOptionDepth, studio::kMaxOptionTables);
    if (!studio::ComAudioReader::verifyOptions(verifier, options))
        return nullptr;
    auto* reader = studio::ComAudioReader::getInstance();
    if (studio::ComAudio* audio = reader->createComAudioWithOptions(options)) {
        // Timeline play frames find the sound under this name.
        if (!simulator)
            audio->setName("playable_extension");
        node->addComponent(audio);
        reader->setPropsWithFlatBuffers(node, options);
    }
    return node;
}

// Returns true only when a listener was attached. A null handler, or one without the protocol,
// fails the cast and gives false, as do an empty name, an unknown type and a name the handler does
// not find. The type must read exactly "Click", "Touch" or "Event".
bool StudioLoader::bindCallback(const std::string& callbackName, const std::string& callbackType, ui::Widget* sender,
                                Node* handler)
{
    auto* callbacks = dynamic_cast<studio::WidgetCallBackHandlerProtocol*>(handler);
    if (!callbacks || !sender || callbackName.empty())
        return false;
    if (callbackType == "Click") {
        ui::Widget::ClickCallback callback = callbacks->findClickCallback(callbackName);
        if (!callback)
            return false;
        sender->addClickEventListener(callback);
        return true;
    }
    if (callbackType == "Touch") {
        ui::Widget::TouchCallback callback = callbacks->findTouchCallback(callbackName);
        if (!callback)
            return false;
        sender->addTouchEventListener(callback);
        return true;
    }
    if (callbackType == "Event") {
        ui::Widget::StudioEventCallback callback = callbacks->findEventCallback(callbackName);
        if (!callback)
            return false;
        sender->addStudioEventListener(callback);
        return true;
    }
    return false;
}

studio::timeline::ActionTimeline* StudioLoader::createTimeline(const std::string& filename)
{
    const std::string suffix = fileSuffix(filename);
    auto* cache = studio::timeline::ActionTimelineCache::getInstance();
    if (suffix == "csb")
        return cache->createActionWithFlatBuffersFile(filename);
    if (isJsonSuffix(suffix))
        return cache->createActionFromJson(filename);
    return nullptr;
}

// The name serves only to choose the format and to label the result for the cache; the content
// comes from data.
studio::timeline::ActionTimeline* StudioLoader::createTimeline(const Data& data, const std::string& filename)
{
    const std::string suffix = fileSuffix(filename);
    auto* cache = studio::timeline::ActionTimelineCache::getInstance();
    if (suffix == "csb")
        return cache->createActionFromBuffer(data, filename);
    if (isJsonSuffix(suffix)) {
        // The length is passed explicitly because the bytes need not end in a zero. Null data
        // becomes an empty text.
        const std::string text(reinterpret_cast<const char*>(data.getBytes()),
                               data.isNull() ? 0 : static_cast<std::size_t>(data.getSize()));
        return cache->createActionFromContent(filename, text);
    }
    return nullptr;
}

} // namespace ge
