/*
 * Turns one parsed layout into a widget tree, from JSON through the base class and from binary
 * JSON through the 0300 reader. The JSON road loads the sprite sheets and records a design size
 * before it builds the tree, while the binary road takes these in the order the nodes come.
 * Widgets are built depth first: a builder creates one widget, applies its properties, then calls
 * the budgeted entry point again for the children. The animation data goes last, because it is
 * handed over together with the finished root.
 */
#include "engine/editor-support/studio/legacy/WidgetPropertiesReader.h"

#include "engine/editor-support/studio/legacy/ActionManagerEx.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/widget-readers/WidgetReader.h"
#include "engine/editor-support/studio/widget-readers/WidgetReaderProtocol.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Utils.h"
#include "engine/platform/ResourceName.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/PageView.h"

#include <rapidjson/document.h>

namespace ge::studio {

namespace {

// The action version handed on with JSON layouts.
constexpr int StudioVersion = 1600;

JsonValueHelper& json()
{
    return *JsonValueHelper::getInstance();
}

// A sheet named by the file, beside the file's folder (the prefix).
void loadSheet(const std::string& prefix, const std::string& name)
{
    // An empty entry is passed over in silence; a name that fails the check below gets a log line.
    if (name.empty())
        return;
    // The name is checked as the file writes it, before the prefix is joined on.
    if (!isContainedResourceName(name)) {
        log("GUIReader: sprite sheet \"%s\" leaves the resource folders; ignored", name.c_str());
        return;
    }
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(prefix + name);
}

void sizeEmptyRootLayout(ui::Widget* root, const Size& designSize)
{
    // The cast gives null for a null root as well as for a root of another kind, and then nothing
    // changes. A layout with one side set, such as 0 by 320, is not equal to zero and keeps its
    // size.
    auto* layout = dynamic_cast<ui::Layout*>(root);
    if (layout && layout->getContentSize().equals(Size::ZERO))
        layout->setContentSize(designSize);
}

} // namespace

ui::Widget* WidgetPropertiesReader::createWidgetFromJson(const rapidjson::Value& document, const std::string& filePath,
                                                         const std::string& fileName)
{
    // Both members must be set before the tree is built: the path becomes the texture prefix of
    // the 0250 widgets, and the name goes into the budget's and the builders' log lines.
    _filePath = filePath;
    _fileName = fileName;
    // Sheets are loaded first so that their frames are there when a widget names one as its
    // texture.
    const int textures = json().getArrayCount(document, "textures");
    for (int i = 0; i < textures; ++i) {
        const char* sheet = json().getStringValueFromArray(document, "textures", i);
        if (sheet)
            loadSheet(_filePath, sheet);
    }
    const float designWidth = json().getFloatValue(document, "designWidth");
    const float designHeight = json().getFloatValue(document, "designHeight");
    // One side at zero or below is enough to record the window size instead, so 960 by 0 is not
    // recorded as a design size.
    if (designWidth <= 0 || designHeight <= 0)
        GUIReader::getInstance()->saveFileDesignSize(fileName, Director::getInstance()->getWinSize());
    else
        GUIReader::getInstance()->saveFileDesignSize(fileName, Size(designWidth, designHeight));

    ui::Widget* root = nullptr;
    const rapidjson::Value& tree = json().getSubValue(document, "widgetTree");
    // Without an object here the root stays null; the actions are still loaded and the caller gets
    // null.
    if (tree.IsObject())
        root = widgetFromJsonValue(tree);
    if (root)
        sizeEmptyRootLayout(root, Size(designWidth, designHeight));
    // This has to follow the building of the tree, since the actions are given its root.
    ActionManagerEx::getInstance()->loadActionsFromJson(fileName, json().getSubValue(document, "animation"), root,
                                                        StudioVersion);
    return root;
}

void addLayoutChild(ui::Widget* parent, ui::Widget* child)
{
    // The order of the casts decides: a parent that passes more than one of them is handled by the
    // first, so the general Layout case must stay behind the page and list cases.
    if (auto* pages = dynamic_cast<ui::PageView*>(parent)) {
        pages->addPage(child);
    } else if (auto* list = dynamic_cast<ui::ListView*>(parent)) {
        list->pushBackCustomItem(child);
    } else if (dynamic_cast<ui::Layout*>(parent)) {
        parent->addChild(child);
    } else {
        // A percent position is shifted by the anchor as a fraction: a child at (0.25, 0) under a
        // parent anchored at (0.5, 0.5) ends at (0.75, 0.5).
        if (child->getPositionType() == ui::Widget::PositionType::PERCENT)
            child->setPositionPercent(child->getPositionPercent() + parent->getAnchorPoint());
        // The plain position is shifted by the same anchor in points: with an anchor at (100, 50),
        // a child at (-20, 10) moves to (80, 60).
        child->setPosition(child->getPosition() + parent->getAnchorPointInPoints());
        parent->addChild(child);
    }
}

// --- 0300: through the widget readers ---

ui::Widget* WidgetPropertiesReader0300::widgetFromJsonValue(const rapidjson::Value& data)
{
    // Children come back through this method and not straight to buildJsonWidget, so that each of
    // them takes its own level and node from the budget.
    return withinBudget([&] { return buildJsonWidget(data); });
}

// Creates the widget, applies its options, then builds the children. An entry of unknown class
// returns before its children are read, so the whole branch below it is left out with it.
ui::Widget* WidgetPropertiesReader0300::buildJsonWidget(const rapidjson::Value& data)
{
    const char* classNameText = json().getStringValue(data, "classname");
    // A std::string must not be built from a null pointer, so a missing class name becomes an
    // empty one.
    const std::string className = classNameText ? classNameText : "";
    const rapidjson::Value& options = json().getSubValue(data, "options");
    ui::Widget* widget = GUIReader::createWidgetByClassName(className);
    if (!widget) {
        logOnce("GUIReader: %s: an entry of class \"%s\" names no widget class; it is left out", _fileName.c_str(),
                className.c_str());
        return nullptr;
    }

    // A reader found by the class name takes the options alone. Otherwise the reader for the
    // widget's actual kind sets the common properties, and the custom properties are applied on
    // top under the written class name.
    if (WidgetReaderProtocol* reader =
            GUIReader::createWidgetReaderByName(GUIReader::readerNameForClassName(className))) {
        reader->setPropsFromJsonDictionary(widget, options);
    } else if (WidgetReaderProtocol* typeReader =
                   GUIReader::createWidgetReaderByName(GUIReader::readerNameForWidget(widget))) {
        typeReader->setPropsFromJsonDictionary(widget, options);
        const char* custom = json().getStringValue(options, "customProperty", "");
        rapidjson::Document customDocument;
        // The custom properties are JSON text inside a JSON string and need a parse of their own.
        // The iterative flag keeps rapidjson from recursing, so deep nesting in that text does not
        // use up the call stack.
        customDocument.Parse<rapidjson::kParseIterativeFlag>(custom);
        // Text that does not parse is handed on as a JSON null.
        if (customDocument.HasParseError())
            customDocument.SetNull();
        GUIReader::getInstance()->applyCustomProperties(className, widget, customDocument);
    }

    const int children = json().getArrayCount(data, "children");
    for (int i = 0; i < children; ++i) {
        const rapidjson::Value& childData = json().getArrayItemOfKey(data, "children", i);
        if (!childData.IsObject())
            continue;
        // A child that comes back null, through its class or the budget, is skipped and its
        // siblings are still built.
        if (ui::Widget* child = widgetFromJsonValue(childData))
            addLayoutChild(widget, child);
    }
    return widget;
}

ui::Widget* WidgetPropertiesReader0300::createWidgetFromBinaryTree(StudioBinLoader* loader, stExpBinNode* root,
                                                                   const std::string& fileName)
{
    _fileName = fileName;
    float designWidth = 0, designHeight = 0;
    ui::Widget* widget = nullptr;
    // Nodes are handled in the order they are stored. The sheets and both design sides must stand
    // before widgetTree to count for it; at that node the design size is recorded, with the window
    // size in place of an incomplete one.
    forEachBinaryChild(loader, root, [&](stExpBinNode* child) {
        const std::string key = child->getName(loader);
        if (key == "textures") {
            forEachBinaryChild(loader, child, [&](stExpBinNode* sheet) { loadSheet("", sheet->getValue(loader)); });
        } else if (key == "designWidth") {
            designWidth = static_cast<float>(utils::atof(child->getValue(loader)));
        } else if (key == "designHeight") {
            designHeight = static_cast<float>(utils::atof(child->getValue(loader)));
        } else if (key == "widgetTree") {
            const Size design = designWidth > 0 && designHeight > 0 ? Size(designWidth, designHeight)
                                                                    : Director::getInstance()->getWinSize();
            GUIReader::getInstance()->saveFileDesignSize(fileName, design);
            if (child->getType(loader) == kBinaryObject) {
                widget = widgetFromBinaryNode(loader, child);
                if (widget)
                    sizeEmptyRootLayout(widget, Size(designWidth, designHeight));
            }
        }
    });
    // A second walk finds the animation wherever it stands, so that it is loaded after the widget
    // exists. The first node of that name is used, and without one no actions are loaded.
    stExpBinNode* animation = nullptr;
    forEachBinaryChild(loader, root, [&](stExpBinNode* child) {
        if (!animation && std::string(child->getName(loader)) == "animation")
            animation = child;
    });
    if (animation)
        ActionManagerEx::getInstance()->loadActionsFromBinary(fileName, widget, loader, animation);
    return widget;
}

ui::Widget* WidgetPropertiesReader0300::widgetFromBinaryNode(StudioBinLoader* loader, stExpBinNode* node)
{
    return withinBudget([&] { return buildBinaryWidget(loader, node); });
}

ui::Widget* WidgetPropertiesReader0300::buildBinaryWidget(StudioBinLoader* loader, stExpBinNode* node)
{
    std::string className;
    ui::Widget* widget = nullptr;
    stExpBinNode* children = nullptr;
    stExpBinNode* options = nullptr;
    // The keys may come in any order, so children and options are only remembered here and are
    // read once the widget has been created.
    forEachBinaryChild(loader, node, [&](stExpBinNode* child) {
        const std::string key = child->getName(loader);
        if (key == "classname") {
            const char* value = child->getValue(loader);
            if (*value) {
                className = value;
                widget = GUIReader::createWidgetByClassName(className);
            }
        } else if (key == "children") {
            children = child;
        } else if (key == "options") {
            options = child;
        }
    });
    if (!widget)
        return nullptr;

    if (WidgetReaderProtocol* reader =
            GUIReader::createWidgetReaderByName(GUIReader::readerNameForClassName(className))) {
        // A node without options keeps the properties it was created with, and its children are
        // still added.
        if (options)
            reader->setPropsFromBinary(widget, loader, options);
    } else if (WidgetReaderProtocol* typeReader =
                   GUIReader::createWidgetReaderByName(GUIReader::readerNameForWidget(widget))) {
        if (options) {
            typeReader->setPropsFromBinary(widget, loader, options);
            std::string custom;
            bool found = false;
            forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
                // The flag keeps the first customProperty and lets later ones pass.
                if (!found && std::string(child->getName(loader)) == "customProperty") {
                    custom = child->getValue(loader);
                    found = true;
                }
            });
            rapidjson::Document customDocument;
            customDocument.Parse<rapidjson::kParseIterativeFlag>(custom.c_str());
            if (customDocument.HasParseError())
                customDocument.SetNull();
            GUIReader::getInstance()->applyCustomProperties(className, widget, customDocument);
        }
    }

    // Children must be an array node, and each element an object node; other types are skipped
    // without a log line.
    if (children && children->getType(loader) == kBinaryArray) {
        forEachBinaryChild(loader, children, [&](stExpBinNode* element) {
            if (element->getType(loader) != kBinaryObject)
                return;
            if (ui::Widget* child = widgetFromBinaryNode(loader, element))
                addLayoutChild(widget, child);
        });
    }
    return widget;
}

} // namespace ge::studio
