/*
 * Turns layout files of the older format, JSON or binary, into widget trees. The file entry points
 * set the folder prefix and pass the contents to the in-memory entry points, which count the
 * nesting depth around the parse; the parse step checks the version and hands the tree to a
 * properties reader. The prefix and the depth are shared by nested reads, so an inner read has to
 * leave both as the outer one needs them. Widgets and their readers are created by name through
 * the object factory, which the constructor fills. Custom classes add an object and a callback
 * that receive their extra properties.
 */
#include "engine/editor-support/studio/common/RepeatedNames.h"
#include "engine/editor-support/studio/legacy/GUIReader.h"

#include "engine/editor-support/studio/widget-readers/ButtonReader.h"
#include "engine/editor-support/studio/widget-readers/CheckBoxReader.h"
#include "engine/editor-support/studio/widget-readers/ImageViewReader.h"
#include "engine/editor-support/studio/common/JsonProblem.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/widget-readers/LayoutReader.h"
#include "engine/editor-support/studio/widget-readers/SliderReader.h"
#include "engine/editor-support/studio/widget-readers/TabControlReaders.h"
#include "engine/editor-support/studio/widget-readers/TextReaders.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/editor-support/studio/legacy/WidgetPropertiesReader.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/editor-support/studio/widget-readers/WidgetReader.h"
#include "engine/editor-support/studio/widget-readers/WidgetReaderProtocol.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/FileUtils.h"
#include "engine/platform/LoaderFile.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace ge::studio {

namespace {

GUIReader* s_instance = nullptr;

// Files of this version or later are read through the widget readers.
constexpr int FirstReaderVersion = 250;

} // namespace

// Created at the first call and again after destroyInstance. If the allocation fails the result is
// null, and the next call tries once more.
GUIReader* GUIReader::getInstance()
{
    if (!s_instance)
        s_instance = new (std::nothrow) GUIReader();
    return s_instance;
}

void GUIReader::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

// Widget classes and their readers share one factory, told apart only by the "Reader" ending:
// "Button" makes the widget, "ButtonReader" the object that reads its properties. A class added
// here needs both entries to be found by createWidgetByClassName and createWidgetReaderByName.
void GUIReader::registerWidgetReaders()
{
    // The first registration of a name wins, so a reader registered earlier
    // stays; naming each reader here also keeps it in every program that
    // reads layouts.
    static const std::pair<const char*, Ref* (*)()> readers[] = {
        {"WidgetReader", &WidgetReader::createInstance},
        {"ButtonReader", &ButtonReader::createInstance},
        {"CheckBoxReader", &CheckBoxReader::createInstance},
        {"SliderReader", &SliderReader::createInstance},
        {"ImageViewReader", &ImageViewReader::createInstance},
        {"LoadingBarReader", &LoadingBarReader::createInstance},
        {"TextAtlasReader", &TextAtlasReader::createInstance},
        {"TextReader", &TextReader::createInstance},
        {"TextBMFontReader", &TextBMFontReader::createInstance},
        {"TextFieldReader", &TextFieldReader::createInstance},
        {"LayoutReader", &LayoutReader::createInstance},
        {"PageViewReader", &PageViewReader::createInstance},
        {"ScrollViewReader", &ScrollViewReader::createInstance},
        {"ListViewReader", &ListViewReader::createInstance},
        {"TabControlReader", &TabControlReader::createInstance},
        {"Button", &ui::Button::createInstance},
        {"CheckBox", &ui::CheckBox::createInstance},
        {"ImageView", &ui::ImageView::createInstance},
        {"Text", &ui::Text::createInstance},
        {"TextAtlas", &ui::TextAtlas::createInstance},
        {"TextBMFont", &ui::TextBMFont::createInstance},
        {"LoadingBar", &ui::LoadingBar::createInstance},
        {"Slider", &ui::Slider::createInstance},
        {"TextField", &ui::TextField::createInstance},
        {"Layout", &ui::Layout::createInstance},
        {"ListView", &ui::ListView::createInstance},
        {"PageView", &ui::PageView::createInstance},
        {"ScrollView", &ui::ScrollView::createInstance},
    };
    for (const auto& [name, creator] : readers)
        ObjectFactory::getInstance()->registerType(ObjectFactory::TypeEntry(name, creator));
}

GUIReader::GUIReader()
{
    registerWidgetReaders();
}

// Gives back the reference that registerCustomWidgetReader took for each object still registered.
GUIReader::~GUIReader()
{
    for (auto& entry : _customs)
        if (entry.second.object)
            entry.second.object->release();
}

int GUIReader::getVersionInteger(const char* text)
{
    if (!text)
        return 0;
    std::string rest = text;
    if (rest.size() < 7)
        return 0;
    int parts[4] = {};
    for (int& part : parts) {
        const auto dot = rest.find('.');
        part = std::atoi(rest.substr(0, dot).c_str());
        // A text with fewer than three dots still fills all four parts: the last piece is used
        // again with one character less each time. "1.2.345" is read as 1, 2, 345 and 34, which
        // makes 4684.
        if (dot != std::string::npos)
            rest = rest.substr(dot + 1);
        else if (!rest.empty())
            rest.pop_back();
    }
    // Wraps like the 32-bit arithmetic old files were read with.
    const auto sum = static_cast<unsigned>(parts[0]) * 1000u + static_cast<unsigned>(parts[1]) * 100u +
                     static_cast<unsigned>(parts[2]) * 10u + static_cast<unsigned>(parts[3]);
    return static_cast<int>(sum);
}

// Width and height are kept as two entries under the file name with a suffix, so "menu.json" is
// stored as "menu.jsonwidth" and "menu.jsonheight". Saving again for the same name overwrites
// both.
void GUIReader::saveFileDesignSize(const std::string& fileName, const Size& size)
{
    _fileDesignSizes[fileName + "width"] = Value(size.width);
    _fileDesignSizes[fileName + "height"] = Value(size.height);
}

// Both entries must be present; a file whose size was never saved gives a zero size. The name has
// to be spelled just as it was when saved.
Size GUIReader::getFileDesignSize(const std::string& fileName) const
{
    const auto width = _fileDesignSizes.find(fileName + "width");
    const auto height = _fileDesignSizes.find(fileName + "height");
    if (width == _fileDesignSizes.end() || height == _fileDesignSizes.end())
        return Size::ZERO;
    return Size(width->second.asFloat(), height->second.asFloat());
}

// Only the creator follows the rule that the first registration wins; the object and callback of a
// later call replace the earlier ones. A null creator leaves the factory untouched and sets just
// the object and callback.
void GUIReader::registerCustomWidgetReader(const std::string& className, Creator creator, Ref* object,
                                           CustomCallback callback)
{
    if (creator)
        ObjectFactory::getInstance()->registerType(ObjectFactory::TypeEntry(className, creator));
    // Retained before the old object is released below: when the same object is registered again,
    // releasing first could destroy it.
    if (object)
        object->retain();
    // A new class name gets an empty entry here, whose null object skips the release.
    Custom& custom = _customs[className];
    if (custom.object)
        custom.object->release();
    custom = {object, std::move(callback)};
}

// The name is looked up as given, without the translation of old names, so a callback registered
// for "Layout" is not found under "Panel". An entry lacking its object or its callback is passed
// over silently.
void GUIReader::applyCustomProperties(const std::string& className, ui::Widget* widget,
                                      const rapidjson::Value& customProperty) const
{
    const auto it = _customs.find(className);
    if (it == _customs.end() || !it->second.object || !it->second.callback)
        return;
    // The callback may replace this registration: keep what it runs on.
    Custom custom = it->second;
    // The copy keeps the callback alive but holds the object only as a plain pointer, so the
    // object needs a reference of its own during the call.
    custom.object->retain();
    custom.callback(custom.object, className, widget, customProperty);
    custom.object->release();
}

// Matches whole names and takes one step only: "LabelAtlas" gives "TextAtlas", and a name outside
// the table comes back unchanged.
std::string GUIReader::translateOldClassName(const std::string& className)
{
    static const std::pair<const char*, const char*> renames[] = {
        {"Panel", "Layout"}, {"TextArea", "Text"},        {"TextButton", "Button"},
        {"Label", "Text"},   {"LabelAtlas", "TextAtlas"}, {"LabelBMFont", "TextBMFont"},
    };
    for (const auto& [from, to] : renames)
        if (className == from)
            return to;
    return className;
}

// The old name is translated before the ending is added, so "TextButton" gives "ButtonReader".
std::string GUIReader::readerNameForClassName(const std::string& className)
{
    return translateOldClassName(className) + "Reader";
}

// The cast gives null when the factory's object is null or is not a widget, so callers have to
// check the result.
ui::Widget* GUIReader::createWidgetByClassName(const std::string& className)
{
    Ref* object = ObjectFactory::getInstance()->createObject(translateOldClassName(className));
    return dynamic_cast<ui::Widget*>(object);
}

WidgetReaderProtocol* GUIReader::createWidgetReaderByName(const std::string& readerName)
{
    return dynamic_cast<WidgetReaderProtocol*>(ObjectFactory::getInstance()->createObject(readerName));
}

// Goes by the object's real type, not by a name from the file, so a custom class derived from
// Button gets "ButtonReader". A widget that matches no entry gets the general "WidgetReader", and
// null gives an empty name.
std::string GUIReader::readerNameForWidget(ui::Widget* widget)
{
    if (!widget)
        return {};
    // Each class before its bases: a page view is a list view, a list view a
    // scroll view, a scroll view a layout.
    static const std::pair<bool (*)(ui::Widget*), const char*> kinds[] = {
        {[](ui::Widget* w) { return dynamic_cast<ui::Button*>(w) != nullptr; }, "ButtonReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::CheckBox*>(w) != nullptr; }, "CheckBoxReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::ImageView*>(w) != nullptr; }, "ImageViewReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::TextAtlas*>(w) != nullptr; }, "TextAtlasReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::TextBMFont*>(w) != nullptr; }, "TextBMFontReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::Text*>(w) != nullptr; }, "TextReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::LoadingBar*>(w) != nullptr; }, "LoadingBarReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::Slider*>(w) != nullptr; }, "SliderReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::TextField*>(w) != nullptr; }, "TextFieldReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::PageView*>(w) != nullptr; }, "PageViewReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::ListView*>(w) != nullptr; }, "ListViewReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::ScrollView*>(w) != nullptr; }, "ScrollViewReader"},
        {[](ui::Widget* w) { return dynamic_cast<ui::Layout*>(w) != nullptr; }, "LayoutReader"},
    };
    for (const auto& [is, name] : kinds)
        if (is(widget))
            return name;
    return "WidgetReader";
}

// The slash stays in the prefix, so a resource name can be appended directly: "ui/menu.json" gives
// "ui/", and "menu.json" gives an empty prefix.
void GUIReader::setFilePathFromFileName(const std::string& fileName)
{
    const auto slash = fileName.rfind('/');
    _filePath = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// With a depth of 7 the eighth read still enters; at 8 the next is refused. A refused read is not
// counted, so the caller lowers the depth only after a true result.
bool GUIReader::enterRead(const std::string& fileName)
{
    if (_readDepth >= MaxNestedReads) {
        log("GUIReader: %s is read inside %d other reads; refused", fileName.c_str(), _readDepth);
        return false;
    }
    ++_readDepth;
    return true;
}

// Runs after the finished read has left the count, so a depth above 0 means an outer read is still
// going. If "a/x.json" starts a read of "b/y.json", the prefix turns to "b/" and returns to "a/"
// when the inner one ends. After the outermost read the depth is 0 and its prefix stays set.
void GUIReader::restoreOuterPath(const std::string& outerPath)
{
    if (_readDepth > 0)
        _filePath = outerPath;
}

ui::Widget* GUIReader::widgetFromJsonFile(const std::string& fileName)
{
    // Checked before the prefix is touched, so a file turned away here leaves the path as it was.
    if (!checkLoaderFile("GUIReader", fileName))
        return nullptr;
    LoadBudget::Use load; // the file and what it names count against one load
    const std::string outerPath = _filePath;
    setFilePathFromFileName(fileName);
    ui::Widget* widget = widgetFromJsonText(FileUtils::getInstance()->getStringFromFile(fileName), fileName);
    restoreOuterPath(outerPath);
    return widget;
}

ui::Widget* GUIReader::widgetFromJsonText(const std::string& text, const std::string& fileName)
{
    LoadBudget::Use load; // text given by a script is a load like a file's
    if (!enterRead(fileName))
        return nullptr;
    ui::Widget* widget = readJsonText(text, fileName);
    // readJsonText can return at several points; counting here, around the call, gives every
    // entered read exactly one decrement.
    --_readDepth;
    sayRepeatedNames(widget, fileName, "GUIReader");
    return widget;
}

ui::Widget* GUIReader::readJsonText(const std::string& text, const std::string& fileName)
{
    rapidjson::Document document;
    // Iterative parsing: nesting depth in the file cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    // The members are looked up only when no problem was found, since a failed parse leaves no
    // object to search. A file that holds both trees is accepted, as "widgetTree" is tested first.
    std::string problem = jsonProblem(document, text);
    // The newer form is the layout loader's.
    if (problem.empty() && !document.HasMember("widgetTree") && document.HasMember("nodeTree"))
        problem = "it holds a \"nodeTree\" (read by StudioLoader), not the \"widgetTree\" this reader reads";
    if (!problem.empty()) {
        logUnparsedFile("GUIReader", fileName, problem);
        return nullptr;
    }
    // A missing, short or low version falls to the older reader, so JSON of any version is tried.
    // The binary form has no such fallback.
    const char* version = JsonValueHelper::getInstance()->getStringValue(document, "version");
    std::unique_ptr<WidgetPropertiesReader> reader;
    if (version && getVersionInteger(version) >= FirstReaderVersion)
        reader.reset(new (std::nothrow) WidgetPropertiesReader0300());
    else
        reader.reset(new (std::nothrow) WidgetPropertiesReader0250());
    if (!reader)
        return nullptr;
    ui::Widget* widget = reader->createWidgetFromJson(document, _filePath, fileName);
    if (!widget)
        log("GUIReader: %s gives no widget", fileName.c_str());
    return widget;
}

// The prefix comes from the name as given, while the bytes are read from the resolved full path.
ui::Widget* GUIReader::widgetFromBinaryFile(const std::string& fileName)
{
    LoadBudget::Use load;
    const std::string outerPath = _filePath;
    setFilePathFromFileName(fileName);
    FileUtils* files = FileUtils::getInstance();
    const Data data = files->getDataFromFile(files->fullPathForFilename(fileName));
    ui::Widget* widget = nullptr;
    // An unreadable file is logged without returning early, because the outer prefix still has to
    // be restored below.
    if (data.isNull())
        log("GUIReader: %s cannot be read", fileName.c_str());
    else
        widget = widgetFromBinaryData(reinterpret_cast<const char*>(data.getBytes()),
                                      static_cast<std::size_t>(data.getSize()), fileName);
    restoreOuterPath(outerPath);
    return widget;
}

// Same bracket as for JSON text: each read that enters leaves the count once, whether or not it
// gives a widget.
ui::Widget* GUIReader::widgetFromBinaryData(const char* bytes, std::size_t size, const std::string& fileName)
{
    if (!enterRead(fileName))
        return nullptr;
    ui::Widget* widget = readBinaryData(bytes, size, fileName);
    --_readDepth;
    sayRepeatedNames(widget, fileName, "GUIReader");
    return widget;
}

ui::Widget* GUIReader::readBinaryData(const char* bytes, std::size_t size, const std::string& fileName)
{
    StudioBinLoader loader;
    if (!loader.loadBinaryBuffer(bytes, size)) {
        log("GUIReader: %s is not a binary layout", fileName.c_str());
        return nullptr;
    }
    // The nodes' types, names and values are read through the loader, so it is passed along with
    // the root and has to live until the widget is built.
    stExpBinNode* root = loader.getRootNode();
    const int type = root->getType(&loader);
    if (type != kBinaryObject && type != kBinaryArray) {
        log("GUIReader: %s has no object at its root", fileName.c_str());
        return nullptr;
    }
    std::string version;
    bool found = false;
    // The walk visits every child, and the flag makes the first "version" entry count if there are
    // several. Without one the text stays empty, which gives version 0 and is refused below.
    forEachBinaryChild(&loader, root, [&](stExpBinNode* child) {
        if (!found && std::string(child->getName(&loader)) == "version") {
            version = child->getValue(&loader);
            found = true;
        }
    });
    if (getVersionInteger(version.c_str()) < FirstReaderVersion) {
        log("GUIReader: %s is older than the binary road (version \"%s\")", fileName.c_str(), version.c_str());
        return nullptr;
    }
    WidgetPropertiesReader0300 reader;
    ui::Widget* widget = reader.createWidgetFromBinaryTree(&loader, root, fileName);
    if (!widget)
        log("GUIReader: %s gives no widget", fileName.c_str());
    return widget;
}

} // namespace ge::studio
