// The JSON road of the layout loader: a tree of node objects, each built by
// the loader registered for its class name, with components and children.
#include "engine/editor-support/studio/timeline/ActionTimelineCache.h"
#include "engine/editor-support/studio/components/ComAudio.h"
#include "engine/editor-support/studio/common/JsonProblem.h"
#include "engine/foundation/JsonNesting.h"
#include "engine/editor-support/studio/components/ComExtensionData.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/editor-support/studio/node-readers/ReaderSupport.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/editor-support/studio/loader/StudioLoaderGuards.h"
#include "engine/editor-support/studio/widget-readers/WidgetReaderProtocol.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/ResourceName.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/particle2d/ParticleSystemQuad.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"

#include <rapidjson/document.h>

namespace ge {

namespace {

using JsonValue = rapidjson::Value;

// Gives null both for a missing key and for a value that is no object, because rapidjson's
// FindMember asserts on anything but an object. The pointer reaches into the parsed document, so
// it is good only while that document lives. A key holding JSON null still gives a pointer, so
// callers must check the type.
const JsonValue* member(const JsonValue& object, const char* key)
{
    if (!object.IsObject())
        return nullptr;
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Whole numbers count too: 3 reads as 3.0f. A quoted "3" is a string and gives the fallback.
float floatOf(const JsonValue& object, const char* key, float fallback)
{
    const JsonValue* value = member(object, key);
    return value && value->IsNumber() ? static_cast<float>(value->GetDouble()) : fallback;
}

// A number with a fraction or exponent, such as 3.0, is not an integer to rapidjson and gives the
// fallback, as does one too large for 64 signed bits.
int intOf(const JsonValue& object, const char* key, int fallback)
{
    const JsonValue* value = member(object, key);
    if (!value)
        return fallback;
    if (value->IsInt())
        return value->GetInt();
    // Integers outside the int range keep their low 32 bits: 4294967295 becomes -1. This lets
    // values written as unsigned 32-bit numbers through.
    if (value->IsInt64() || value->IsUint())
        return static_cast<int>(static_cast<std::uint32_t>(value->GetInt64()));
    return fallback;
}

// Only a JSON true counts; a missing key, the number 1 and the text "true" all read as false.
bool boolOf(const JsonValue& object, const char* key)
{
    const JsonValue* value = member(object, key);
    return value && value->IsTrue();
}

// Taken by length, so a zero character inside the text does not cut it short. A missing key and a
// value of another type both give the empty string, which callers treat as absent.
std::string stringOf(const JsonValue& object, const char* key)
{
    const JsonValue* value = member(object, key);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

// An empty array still gives a pointer, so loops over it simply do nothing; null means there is no
// array at all.
const JsonValue* arrayOf(const JsonValue& object, const char* key)
{
    const JsonValue* value = member(object, key);
    return value && value->IsArray() ? value : nullptr;
}

// The widget class names the JSON road builds through the widget readers.
constexpr const char* kWidgetClassNames[] = {
    "LabelAtlas", "LabelBMFont", "Panel",  "Button", "CheckBox",   "ImageView", "TextAtlas", "TextBMFont", "Text",
    "LoadingBar", "TextField",   "Slider", "Layout", "ScrollView", "ListView",  "PageView",  "Widget",     "Label",
};

// An exact, case-sensitive match. A name listed here goes through translateOldClassName in
// loadJsonWidget; others are handed to the object factory as they stand.
bool isOldWidgetClassName(const std::string& name)
{
    for (const char* known : kWidgetClassNames)
        if (name == known)
            return true;
    return false;
}

// Arrays and objects a layout text may nest: a node level takes two (the
// node and its children array) and its options a few more.
constexpr int kMaxTextNesting = 4 * StudioLoader::kMaxDepth + 16;

// The tag travels as the node's user object, so this replaces whatever user object the node
// already had. Without an "actionTag" it is 0.
void applyActionTag(Node* node, const JsonValue& options)
{
    node->setUserObject(studio::timeline::ActionTimelineData::create(intOf(options, "actionTag", 0)));
}

} // namespace

// Fills the tables loadJsonNode and loadJsonComponent search by class name. The entries are bound
// to this loader and so must not be copied anywhere that outlives it. Since emplace keeps an
// existing entry, a loader registered earlier under the same name stays.
void StudioLoader::init()
{
    using namespace std::placeholders;
    const std::pair<const char*, Node* (StudioLoader::*)(const JsonValue&)> nodeLoaders[] = {
        {"Node", &StudioLoader::loadJsonSimpleNode},         {"SubGraph", &StudioLoader::loadJsonSubGraph},
        {"Sprite", &StudioLoader::loadJsonSprite},           {"Particle", &StudioLoader::loadJsonParticle},
        {"TMXTiledMap", &StudioLoader::loadJsonTMXTiledMap},
    };
    for (const auto& [name, loader] : nodeLoaders)
        _nodeLoaders.emplace(name, std::bind(loader, this, _1));
    // Every widget name shares one loader, which reads the actual class from the entry's options.
    for (const char* name : kWidgetClassNames)
        _nodeLoaders.emplace(name, std::bind(&StudioLoader::loadJsonWidget, this, _1));
    _componentLoaders.emplace("ComAudio", std::bind(&StudioLoader::loadJsonComAudio, this, _1));
}

// Sets the resource prefix before anything is read, since sheets and sprites in the layout are
// named relative to it.
Node* StudioLoader::createNodeFromJson(const std::string& filename)
{
    if (_recordJsonPath) {
        // The prefix keeps its slash so names can be appended directly: "ui/menu.json" gives
        // "ui/", and "menu.json" gives an empty prefix.
        const std::size_t slash = filename.rfind('/');
        _jsonPath = slash == std::string::npos ? std::string() : filename.substr(0, slash + 1);
    } else {
        _jsonPath.clear();
    }
    // The widget readers put the same prefix before their resource names.
    if (studio::GUIReader* reader = studio::GUIReader::getInstance())
        reader->setFilePath(_jsonPath);
    return loadNodeWithFile(filename);
}

Node* StudioLoader::loadNodeWithFile(const std::string& filename)
{
    // Must be declared before the OpenFile below. Locals are destroyed in reverse order, so the
    // file leaves the loader's stack first, and only then may the end of the outermost build
    // delete the loader.
    Build build(this);
    FileUtils* files = FileUtils::getInstance();
    // Self-inclusion is detected by comparing these paths, so the resolved path is used rather
    // than the name as written in the layout.
    const std::string fullPath = files->fullPathForFilename(filename);
    OpenFile open(this, fullPath);
    if (!open)
        return nullptr;
    const std::string content = files->getStringFromFile(fullPath);
    Node* node = loadNodeWithContent(content);
    // A text that gives no node has no timeline for it either.
    if (!node)
        return nullptr;
    // The timeline cache parses the text again, recursively.
    if (jsonNestsWithin(content, kMaxTextNesting))
        studio::timeline::ActionTimelineCache::getInstance()->loadAnimationActionWithContent(filename, content);
    else
        log("Layout %s nests deeper than %d; its timeline is left out", filename.c_str(), kMaxTextNesting);
    return node;
}

// Parses the text, loads its sprite sheets, then builds the tree. On failure it returns null and
// leaves the reason in _problem.
Node* StudioLoader::loadNodeWithContent(const std::string& content)
{
    // Also puts a load budget in place, which loadJsonNode dereferences; a text handed in directly
    // has no outer build to supply one.
    Build build(this);
    rapidjson::Document document;
    // Iterative: a deeply nested text must not exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(content.c_str(), content.size());
    _problem = studio::jsonProblem(document, content);
    if (!_problem.empty())
        return nullptr;
    // Read before the tree is built, because loadJsonNode consults it when placing widget
    // children. A missing version reads as empty, which counts as not "3.x".
    _editorVersion = stringOf(document, "engineVersion");
    // Sheets are loaded ahead of the nodes because loadJsonSprite looks its frames up in the cache
    // by name.
    if (const JsonValue* textures = arrayOf(document, "textures")) {
        const JsonValue* images = arrayOf(document, "texturesPng");
        for (rapidjson::SizeType i = 0; i < textures->Size(); ++i) {
            const JsonValue& plist = (*textures)[i];
            if (!plist.IsString())
                continue;
            const std::string plistName = plist.GetString();
            // The two arrays are paired by index: the third property list goes with the third
            // image. A shorter image array, or an entry that is no string, leaves that sheet
            // without a named image.
            const bool hasImage = images && i < images->Size() && (*images)[i].IsString();
            const std::string imageName = hasImage ? (*images)[i].GetString() : std::string();
            if (!isContainedResourceName(plistName) || !isContainedResourceName(imageName)) {
                log("Layout names a sprite sheet outside the resource folders: %s", plistName.c_str());
                continue;
            }
            // A sheet without its image takes the one its property list names.
            if (hasImage)
                SpriteFrameCache::getInstance()->addSpriteFramesWithFile(_jsonPath + plistName, _jsonPath + imageName);
            else
                SpriteFrameCache::getInstance()->addSpriteFramesWithFile(_jsonPath + plistName);
        }
    }
    const JsonValue* tree = member(document, "nodeTree");
    if (!tree) {
        // The older form is the widget reader's.
        _problem = member(document, "widgetTree")
                       ? "it holds a \"widgetTree\" (read by GUIReader), not the \"nodeTree\" this loader reads"
                       : "it holds no \"nodeTree\"";
        return nullptr;
    }
    Node* node = loadJsonNode(*tree);
    // Fills in a general reason only when no more specific one is there already.
    if (!node && _problem.empty())
        _problem = "its \"nodeTree\" gives no node";
    return node;
}

// Builds the subject of the log line from what the entry offers: class "Button" and name "ok"
// give: the "Button" entry named "ok". With neither it says "an entry".
void StudioLoader::logLeftOutEntry(const JsonValue& json, const char* why) const
{
    const std::string className = stringOf(json, "classname");
    const JsonValue* options = member(json, "options");
    const std::string name = options ? stringOf(*options, "name") : std::string();
    std::string entry = className.empty() ? "an entry" : "the \"" + className + "\" entry";
    if (!name.empty())
        entry += " named \"" + name + "\"";
    logOnce("StudioLoader: %s: %s %s; it is left out", currentFile().c_str(), entry.c_str(), why);
}

// Builds one entry and, by recursion, everything below it. Null means the entry is left out
// together with its components and children; the parent then carries on with the next sibling.
Node* StudioLoader::loadJsonNode(const JsonValue& json)
{
    // Held until this call returns, so the recursion into children counts as deeper nesting. The
    // budget comes from the Build in loadNodeWithContent, which must be alive here.
    LoadBudget::Level level(*LoadBudget::current(), currentFile());
    // The node is counted before its class is looked up, so entries that turn out to have no
    // loader use up budget as well.
    if (!level || !mayBuildNode())
        return nullptr;
    const std::string className = stringOf(json, "classname");
    auto loader = _nodeLoaders.find(className);
    if (loader == _nodeLoaders.end()) {
        logLeftOutEntry(json, className.empty() ? "has no \"classname\"" : "names a class no loader builds");
        return nullptr;
    }
    // Stands in for missing options, so loaders can read keys without checking and get their
    // defaults. A "Node" entry without options is still made, while a widget is not, as its class
    // is read from there.
    static const JsonValue kNoOptions(rapidjson::kObjectType);
    const JsonValue* options = member(json, "options");
    if (!options || !options->IsObject())
        options = &kNoOptions;
    Node* node = loader->second(*options);
    // Other reasons for a null are not logged here.
    if (!node) {
        // A widget entry names its class in its options too: the widget is made from that.
        if (isOldWidgetClassName(className) && stringOf(*options, "classname").empty())
            logLeftOutEntry(json, "has no \"classname\" in its \"options\"");
        return nullptr;
    }

    // Components are listed inside "options", whereas "children" sits beside it in the entry
    // itself.
    if (const JsonValue* components = arrayOf(*options, "components"))
        for (const JsonValue& entry : components->GetArray())
            if (Component* component = loadJsonComponent(entry))
                node->addComponent(component);

    if (const JsonValue* children = arrayOf(json, "children")) {
        for (const JsonValue& entry : children->GetArray()) {
            Node* child = loadJsonNode(entry);
            if (!child)
                continue;
            auto* parentWidget = dynamic_cast<ui::Widget*>(node);
            auto* childWidget = dynamic_cast<ui::Widget*>(child);
            // Pages must be layouts; any other child is dropped. The continue keeps a page from
            // being added a second time through addChild and also skips the anchor shift below.
            if (auto* pageView = dynamic_cast<ui::PageView*>(node)) {
                if (auto* page = dynamic_cast<ui::Layout*>(child))
                    pageView->addPage(page);
                continue;
            }
            // Likewise, list items must be widgets, and a child that is not one is dropped.
            if (auto* listView = dynamic_cast<ui::ListView*>(node)) {
                if (childWidget)
                    listView->pushBackCustomItem(childWidget);
                continue;
            }
            // Editors before "3.x" placed widget children relative to the
            // parent's anchor.
            if (_editorVersion != "3.x" && parentWidget && childWidget && !dynamic_cast<ui::Layout*>(node)) {
                // Reached for any version text other than exactly "3.x", including a missing one.
                // Layout parents are excluded and keep their children's positions as read.
                const Vec2 anchor = parentWidget->getAnchorPoint();
                // A percent-placed child needs both values moved: with the parent's anchor at
                // (0.5, 0.5), a percent of (0.1, 0.2) becomes (0.6, 0.7), and the position in
                // points moves by the same anchor expressed in points.
                if (childWidget->getPositionType() == ui::Widget::PositionType::PERCENT) {
                    const Vec2 percent = childWidget->getPositionPercent();
                    childWidget->setPositionPercent(Vec2(percent.x + anchor.x, percent.y + anchor.y));
                    const Vec2 inPoints = parentWidget->getAnchorPointInPoints();
                    childWidget->setPosition(
                        Vec2(childWidget->getPositionX() + inPoints.x, childWidget->getPositionY() + inPoints.y));
                } else {
                    // For a 200 by 100 parent anchored at (0.5, 0.5), a child at (10, 20) moves to
                    // (110, 70).
                    const Size size = parentWidget->getContentSize();
                    childWidget->setPosition(Vec2(childWidget->getPositionX() + size.width * anchor.x,
                                                  childWidget->getPositionY() + size.height * anchor.y));
                }
            }
            node->addChild(child);
        }
    }
    return node;
}

// Components of an unregistered type are skipped without a log line; init registers only
// "ComAudio".
Component* StudioLoader::loadJsonComponent(const JsonValue& json)
{
    auto loader = _componentLoaders.find(stringOf(json, "componentType"));
    return loader == _componentLoaders.end() ? nullptr : loader->second(json);
}

// Most setters run only when a value differs from its default, so whatever the node's creator set
// up survives: a sprite without "width" and "height" keeps its own size. Visibility depends on
// "visible" alone, and the tag and action tag are written each time.
void StudioLoader::applyJsonNodeProps(Node* node, const JsonValue& options)
{
    const float x = floatOf(options, "x", 0), y = floatOf(options, "y", 0);
    if (x != 0 || y != 0)
        node->setPosition(Vec2(x, y));
    const float scaleX = floatOf(options, "scaleX", 1), scaleY = floatOf(options, "scaleY", 1);
    if (scaleX != 1)
        node->setScaleX(scaleX);
    if (scaleY != 1)
        node->setScaleY(scaleY);
    if (const float rotation = floatOf(options, "rotation", 0))
        node->setRotation(rotation);
    if (const float skew = floatOf(options, "rotationSkewX", 0))
        node->setRotationSkewX(skew);
    if (const float skew = floatOf(options, "rotationSkewY", 0))
        node->setRotationSkewY(skew);
    if (const float skew = floatOf(options, "skewX", 0))
        node->setSkewX(skew);
    if (const float skew = floatOf(options, "skewY", 0))
        node->setSkewY(skew);
    // Setting one coordinate is enough to apply both; the absent one counts as 0.5. Position and
    // size work the same way with 0.
    const float anchorX = floatOf(options, "anchorPointX", 0.5f), anchorY = floatOf(options, "anchorPointY", 0.5f);
    if (anchorX != 0.5f || anchorY != 0.5f)
        node->setAnchorPoint(Vec2(anchorX, anchorY));
    const float width = floatOf(options, "width", 0), height = floatOf(options, "height", 0);
    if (width != 0 || height != 0)
        node->setContentSize(Size(width, height));
    if (const int z = intOf(options, "ZOrder", 0))
        node->setLocalZOrder(z);
    // As the editor's files were read: a node without "visible" is hidden.
    if (!boolOf(options, "visible"))
        node->setVisible(false);
    // The cast keeps the low eight bits, so the value is expected within 0 to 255; 300 would
    // become 44. The colour channels below are read the same way.
    const auto opacity = static_cast<std::uint8_t>(intOf(options, "opacity", 255));
    if (opacity != 255)
        node->setOpacity(opacity);
    const auto r = static_cast<std::uint8_t>(intOf(options, "colorR", 255));
    const auto g = static_cast<std::uint8_t>(intOf(options, "colorG", 255));
    const auto b = static_cast<std::uint8_t>(intOf(options, "colorB", 255));
    if (r != 255 || g != 255 || b != 255)
        node->setColor(Color3B(r, g, b));
    node->setTag(intOf(options, "tag", 0));
    applyActionTag(node, options);
}

Node* StudioLoader::loadJsonSimpleNode(const JsonValue& options)
{
    Node* node = Node::create();
    applyJsonNodeProps(node, options);
    return node;
}

// The entry's properties are applied to the embedded layout's root, over those its own file gave
// it. The root's tag and action tag are replaced even if this entry names none, in which case they
// become 0.
Node* StudioLoader::loadJsonSubGraph(const JsonValue& options)
{
    const std::string fileName = stringOf(options, "fileName");
    Node* node = nullptr;
    if (studio::isUsableFile(fileName))
        node = createNode(fileName);
    // An embedded layout that cannot be built leaves a plain node in its
    // place, so the rest of the tree stays as it was laid out.
    if (!node)
        node = Node::create();
    applyJsonNodeProps(node, options);
    return node;
}

Node* StudioLoader::loadJsonSprite(const JsonValue& options)
{
    Sprite* sprite = nullptr;
    if (member(options, "fileName")) {
        const std::string fileName = stringOf(options, "fileName");
        // A frame from a loaded sheet wins over an image file of the same name. Frames are looked
        // up by the bare name; only the file path gets the layout's prefix.
        if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(fileName))
            sprite = Sprite::createWithSpriteFrame(frame);
        else if (!fileName.empty() && isContainedResourceName(fileName))
            sprite = Sprite::create(_jsonPath + fileName);
    }
    // An empty sprite keeps the entry's place, so its properties still apply and its children
    // still have a parent.
    if (!sprite)
        sprite = Sprite::create();
    applyJsonNodeProps(sprite, options);
    if (boolOf(options, "flipX"))
        sprite->setFlippedX(true);
    if (boolOf(options, "flipY"))
        sprite->setFlippedY(true);
    return sprite;
}

Node* StudioLoader::loadJsonParticle(const JsonValue& options)
{
    const std::string plist = stringOf(options, "plistFile");
    ParticleSystemQuad* particles = nullptr;
    // The particle file's name is used as written, without the prefix that sprites get.
    if (!plist.empty() && isContainedResourceName(plist))
        particles = ParticleSystemQuad::create(plist);
    // A particle file that cannot be loaded leaves a plain node carrying the
    // node properties.
    if (!particles) {
        Node* node = Node::create();
        applyJsonNodeProps(node, options);
        return node;
    }
    // Comes after create so that the entry's count replaces the particle file's own; a missing
    // "particleNum" gives 0.
    particles->setTotalParticles(intOf(options, "particleNum", 0), currentFile());
    applyJsonNodeProps(particles, options);
    return particles;
}

// Has no placeholder for a map that cannot be made: null makes loadJsonNode drop the entry with
// its children.
Node* StudioLoader::loadJsonTMXTiledMap(const JsonValue& options)
{
    const std::string tmxFile = stringOf(options, "tmxFile");
    const std::string tmxString = stringOf(options, "tmxString");
    const std::string resourcePath = stringOf(options, "resourcePath");
    // A named file decides the outcome alone; if it is not usable, the inline XML is not tried.
    if (!tmxFile.empty())
        return studio::isUsableFile(tmxFile) ? TMXTiledMap::create(tmxFile) : nullptr;
    // Inline XML needs a resource path beside it; either one without the other gives no map.
    if (!tmxString.empty() && !resourcePath.empty())
        return isContainedResourceName(resourcePath) ? TMXTiledMap::createWithXML(tmxString, resourcePath) : nullptr;
    return nullptr;
}

Node* StudioLoader::loadJsonWidget(const JsonValue& options)
{
    // This is the class in the options, not the entry's own "classname", which only led to this
    // loader. The two may differ, and this one decides what is made.
    const std::string className = stringOf(options, "classname");
    if (className.empty())
        return nullptr;
    ObjectFactory* factory = ObjectFactory::getInstance();
    ui::Widget* widget = nullptr;
    if (isOldWidgetClassName(className)) {
        const std::string guiName = translateOldClassName(className);
        widget = dynamic_cast<ui::Widget*>(factory->createObject(guiName));
        // The reader is found by name: "Button" asks for "ButtonReader". If there is none, the
        // widget is still returned, without its properties from the file.
        auto* reader = dynamic_cast<studio::WidgetReaderProtocol*>(factory->createObject(guiName + "Reader"));
        if (widget && reader)
            reader->setPropsFromJsonDictionary(widget, options);
    } else if (dynamic_cast<ui::Widget*>(factory->createObject(className))) {
        widget = dynamic_cast<ui::Widget*>(factory->createObject(className));
        // The nearest widget class that has a reader configures it; the
        // class's own script or native callback takes its custom property.
        auto* reader = widget ? dynamic_cast<studio::WidgetReaderProtocol*>(
                                    factory->createObject(studio::GUIReader::readerNameForWidget(widget)))
                              : nullptr;
        if (widget && reader) {
            reader->setPropsFromJsonDictionary(widget, options);
            rapidjson::Document custom;
            // The custom property is JSON text stored inside a string, so it needs a parse of its
            // own, iterative again to spare the stack.
            custom.Parse<rapidjson::kParseIterativeFlag>(stringOf(options, "customProperty").c_str());
            studio::GUIReader::getInstance()->applyCustomProperties(className, widget, custom);
        }
    }
    if (!widget)
        return nullptr;
    // Widgets do not pass through applyJsonNodeProps. These skews and the action tag are added on
    // top of whatever the reader set, and also when no reader was found.
    if (const float skew = floatOf(options, "rotationSkewX", 0))
        widget->setRotationSkewX(skew);
    if (const float skew = floatOf(options, "rotationSkewY", 0))
        widget->setRotationSkewY(skew);
    if (const float skew = floatOf(options, "skewX", 0))
        widget->setSkewX(skew);
    if (const float skew = floatOf(options, "skewY", 0))
        widget->setSkewY(skew);
    applyActionTag(widget, options);
    return widget;
}

// Receives the component entry itself, since its keys are not wrapped in an "options" object.
Component* StudioLoader::loadJsonComAudio(const JsonValue& options)
{
    studio::ComAudio* audio = studio::ComAudio::create();
    if (!audio)
        return nullptr;
    audio->setName(stringOf(options, "componentName"));
    // A component without "componentEnabled" starts disabled.
    audio->setEnabled(boolOf(options, "componentEnabled"));
    audio->setFile(stringOf(options, "comAudioFilePath").c_str());
    // The key is spelled with a lower-case "l" in "loop"; lookups are case-sensitive, so it must
    // match the files exactly.
    audio->setLoop(boolOf(options, "comAudioloop"));
    return audio;
}

} // namespace ge
