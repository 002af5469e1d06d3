#pragma once
// The reader of the properties every studio widget shares, on the three
// roads a layout reaches a widget by: the old JSON options, the same options
// in binary JSON, and the option tables of the binary layout (built from the
// editor's XML). Every widget reader derives from it and repeats its common
// properties before its own.
#include "engine/editor-support/studio/node-readers/NodeReaderProtocol.h"
#include "engine/editor-support/studio/widget-readers/WidgetReaderProtocol.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Color.h"
#include "engine/foundation/Geometry.h"

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace flatbuffers {
class Verifier;
}

namespace ge::studio {

namespace csb {
struct ResourceData;
struct WidgetOptions;
} // namespace csb

// The common values the binary road keeps until its pass ends (and the JSON
// road gathers for the properties it sets at once).
struct PassValues {
    Vec2 sizePercent;
    Vec2 positionPercent;
    Size size;
    bool adaptToScreen = false;
    Vec2 position;
    Color3B colour{0, 0, 0};
    int opacity = 255;
    Vec2 anchorPoint;
};

class WidgetReader : public Ref, public WidgetReaderProtocol, public NodeReaderProtocol {
public:
    static WidgetReader* getInstance();
    static Ref* createInstance();

    void setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options) override;
    virtual void setColorPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options);
    void setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options) override;
    flatbuffers::Offset<flatbuffers::Table>
    createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                 flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options) override;
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

    // Whether a table of a buffer the verifier covers is this reader's option
    // table, sub-tables included; a layout loader asks before it applies one.
    virtual bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const;

    // Texts marked as localisation keys go through this; unset, through the
    // current localisation manager (a key it does not know shows as it is).
    static void setLocalizer(std::function<std::string(const std::string&)> localizer);
    static std::string localizedText(const std::string& key);

    // What the XML conversion of a whole layout shares with the readers: the
    // simulator flag of the resource type rule, and the list that collects
    // the sprite sheets the layout's textures come from (null: not kept).
    static void setConversionContext(bool simulatorMode,
                                     std::vector<flatbuffers::Offset<flatbuffers::String>>* textureList);
    // "Normal" and "Default" are files, "MarkedSubImage" is one only in
    // simulator mode, anything else is a sprite frame.
    static int resourceTypeOf(const char* type);
    // A resource element ("Path", "Plist", "Type"; absent: empty) as a
    // resource table; with collectSheet the sheet of a frame texture joins
    // the conversion's list.
    static flatbuffers::Offset<csb::ResourceData>
    createResourceData(flatbuffers::FlatBufferBuilder* builder, const tinyxml2::XMLElement* element, bool collectSheet);

    // Calls the loader when the resource is there: a file of type 0 (or, with
    // frameFallback, a cached frame of that name), a cached frame of type 1.
    static void loadCheckedTexture(const csb::ResourceData* resource, bool frameFallback,
                                   const std::function<void(const std::string&, int)>& load);

protected:
    WidgetReader() = default;

    // One reader object per class, made on first use and kept for good; a
    // failed allocation gives null and is tried again next time.
    template <class Reader>
    static Reader* instanceOf()
    {
        static Reader* instance = nullptr;
        if (!instance)
            instance = new (std::nothrow) Reader();
        return instance;
    }

    // The binary road: a pass collects position, colour, opacity, anchor and
    // sizes, and its end applies them in one go.
    void beginBinaryPass(ui::Widget* widget);
    void endBinaryPass(ui::Widget* widget);
    // Applies one common key of a binary pass; false when the key is not
    // one. The colour rows are left to a derived reader's own pass.
    bool applyCommonBinaryKey(ui::Widget* widget, StudioBinLoader* loader, const stExpBinNode* child,
                              bool withColourRows);

    // A resource entry's name as a texture loader takes it: a local file
    // beside the layout, a sprite frame name as it is, "" for any other type
    // or for a name that would leave the layout's folders.
    static std::string resolveJsonResourcePath(const rapidjson::Value& resource, const char* key, int type);
    std::string resolveBinaryResourcePath(StudioBinLoader* loader, const stExpBinNode* resource, int type) const;
    // The type and the resolved name of a JSON resource member or binary
    // resource node ("" and 0 when missing).
    static std::pair<std::string, int> jsonResource(const rapidjson::Value& options, const char* key);
    std::pair<std::string, int> binaryResource(StudioBinLoader* loader, const stExpBinNode* resource) const;

    // Applies the common option table of a derived reader's field 0.
    static void applyWidgetOptions(Node* node, const csb::WidgetOptions* options);

    static bool isTrue(const char* text);

    // Whether the table verifies as this reader's inside the bytes of the
    // layout being read (none being read: false). Node creation checks it.
    bool verifiedInLayout(const flatbuffers::Table* options) const;

    // A new widget of the kind with the table applied, once the table
    // verifies as this reader's in the layout being read.
    template <class Widget>
    Node* createVerified(const flatbuffers::Table* options)
    {
        if (!verifiedInLayout(options))
            return nullptr;
        Widget* widget = Widget::create();
        setPropsWithFlatBuffers(widget, options);
        return widget;
    }

    template <class Options>
    static bool verifyAs(flatbuffers::Verifier& verifier, const flatbuffers::Table* options)
    {
        return options && reinterpret_cast<const Options*>(options)->Verify(verifier);
    }

    static int textToInt(const char* text);
    static bool textToBool(const char* text);
    static float textToFloat(const char* text);

    // The binary pass's values; they stay from one entry to the next.
    PassValues _pass;
};

// What every derived widget reader declares: its one instance and the
// operations of the roads.
#define GE_STUDIO_WIDGET_READER(Reader)                                                                                \
public:                                                                                                                \
    static Reader* getInstance();                                                                                      \
    static Ref* createInstance();                                                                                      \
    void setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options) override;                     \
    void setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options) override;              \
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(                                              \
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;                     \
    void setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* options) override;                              \
    Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;                                       \
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;             \
                                                                                                                       \
protected:                                                                                                             \
    Reader() = default;                                                                                                \
    friend class WidgetReader

// The instance getters and the factory registration of a derived reader.
#define GE_STUDIO_WIDGET_READER_INSTANCE(Reader)                                                                       \
    Reader* Reader::getInstance()                                                                                      \
    {                                                                                                                  \
        return instanceOf<Reader>();                                                                                   \
    }                                                                                                                  \
    Ref* Reader::createInstance()                                                                                      \
    {                                                                                                                  \
        return getInstance();                                                                                          \
    }                                                                                                                  \
    namespace {                                                                                                        \
    const ObjectFactory::TypeEntry Reader##Registration(#Reader, &Reader::createInstance);                             \
    }

// Calls f with each child record of a binary JSON node (none when the
// records do not lie inside the file).
void forEachBinaryChild(StudioBinLoader* loader, const stExpBinNode* node,
                        const std::function<void(stExpBinNode* child)>& f);

} // namespace ge::studio
