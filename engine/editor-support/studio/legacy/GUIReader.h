#pragma once
// The service behind the widget layouts of the editor's older format (JSON,
// or the same tree as binary JSON): the folder prefix the readers resolve
// resource names against, the files' design sizes, old class names, the
// widget readers' registrations, and the custom widget classes of scripts.
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"

#include <rapidjson/fwd.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace ge::ui {
class Widget;
}

namespace ge::studio {

class WidgetReaderProtocol;

class GUIReader : public Ref {
public:
    // Called with the class name as written in the file, the widget and the
    // entry's parsed custom-property JSON.
    using CustomCallback = std::function<void(Ref* object, const std::string& className, ui::Widget* widget,
                                              const rapidjson::Value& customProperty)>;
    using Creator = std::function<Ref*()>;

    static GUIReader* getInstance();
    static void destroyInstance();

    // Registers the widget readers and widget classes with the object
    // factory; the layout loaders call it (or getInstance) before they look
    // readers up by name.
    static void registerWidgetReaders();

    // "a.b.c.d" as a*1000 + b*100 + c*10 + d; 0 for a text under 7 characters.
    static int getVersionInteger(const char* text);

    void setFilePath(const std::string& path) { _filePath = path; }
    const std::string& getFilePath() const { return _filePath; }

    void saveFileDesignSize(const std::string& fileName, const Size& size);
    Size getFileDesignSize(const std::string& fileName) const;

    // Registers the creator under the class name (the first registration of
    // a name wins) and keeps the object and callback that receive the
    // custom properties of that class. The object is retained until it is
    // replaced or the reader goes, so a script object cannot dangle here.
    void registerCustomWidgetReader(const std::string& className, Creator creator, Ref* object,
                                    CustomCallback callback);
    // Calls the class's custom callback when one is registered.
    void applyCustomProperties(const std::string& className, ui::Widget* widget,
                               const rapidjson::Value& customProperty) const;

    static std::string translateOldClassName(const std::string& className);
    static std::string readerNameForClassName(const std::string& className);
    static ui::Widget* createWidgetByClassName(const std::string& className);
    static WidgetReaderProtocol* createWidgetReaderByName(const std::string& readerName);
    static std::string readerNameForWidget(ui::Widget* widget);

    // A whole layout file: its root widget, or null (with a log line).
    ui::Widget* widgetFromJsonFile(const std::string& fileName);
    ui::Widget* widgetFromBinaryFile(const std::string& fileName);
    // The same for a file's contents already in memory; the file path is
    // left as it is.
    ui::Widget* widgetFromJsonText(const std::string& text, const std::string& fileName);
    ui::Widget* widgetFromBinaryData(const char* bytes, std::size_t size, const std::string& fileName);

    // Reads started inside a read (a script's widget class that reads a
    // layout itself) nest at most this deep.
    static constexpr int MaxNestedReads = 8;

    ~GUIReader() override;

private:
    GUIReader();
    void setFilePathFromFileName(const std::string& fileName);

    // Entered when a file read starts; a read that a custom class's create
    // function starts inside another is bounded, and the outer read gets its
    // own file path back when the inner one ends.
    bool enterRead(const std::string& fileName);
    void restoreOuterPath(const std::string& outerPath);
    ui::Widget* readJsonText(const std::string& text, const std::string& fileName);
    ui::Widget* readBinaryData(const char* bytes, std::size_t size, const std::string& fileName);

    std::string _filePath;
    int _readDepth = 0;
    ValueMap _fileDesignSizes;
    struct Custom {
        Ref* object = nullptr;
        CustomCallback callback;
    };
    std::map<std::string, Custom> _customs;
};

} // namespace ge::studio
