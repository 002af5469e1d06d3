/*
 * Holds the readers of two widgets, the image view and the loading bar, which share the helpers
 * for cap insets. Each fills its widget from JSON, a binary node tree or a FlatBuffers table, and
 * each can write the editor's XML into the table that its own setPropsWithFlatBuffers applies. The
 * general widget properties are left to WidgetReader and its helpers. The two differ in when they
 * set size and insets relative to the common properties, so a change to one should not be copied
 * blindly to the other.
 */
#include "engine/editor-support/studio/ImageViewReader.h"

#include "engine/editor-support/studio/JsonValueHelper.h"
#include "engine/editor-support/studio/StudioBinLoader.h"
#include "engine/editor-support/studio/StudioWidgetOptions_generated.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/Utils.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/LoadingBar.h"

#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <cstring>

namespace ge::studio {

GE_STUDIO_WIDGET_READER_INSTANCE(ImageViewReader)
GE_STUDIO_WIDGET_READER_INSTANCE(LoadingBarReader)

namespace {

Rect jsonCapInsets(const rapidjson::Value& options)
{
    JsonValueHelper& j = *JsonValueHelper::getInstance();
    // Width and height default to 1 and the origin to whatever the helper returns without a
    // default, so a layout with no insets still gets a middle part one unit wide and high.
    return Rect(j.getFloatValue(options, "capInsetsX"), j.getFloatValue(options, "capInsetsY"),
                j.getFloatValue(options, "capInsetsWidth", 1), j.getFloatValue(options, "capInsetsHeight", 1));
}

// Collects the four cap inset keys of a binary pass; false for other keys.
bool binaryCapInset(const std::string& key, const char* value, Rect& insets)
{
    // Picks the member that the key stands for, so the parsing is written once. A key that matches
    // none leaves the rectangle untouched.
    float* slot = key == "capInsetsX"        ? &insets.origin.x
                  : key == "capInsetsY"      ? &insets.origin.y
                  : key == "capInsetsWidth"  ? &insets.size.width
                  : key == "capInsetsHeight" ? &insets.size.height
                                             : nullptr;
    if (slot)
        *slot = static_cast<float>(utils::atof(value));
    return slot != nullptr;
}

} // namespace

// --- Image view ---

void ImageViewReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    if (auto* image = dynamic_cast<ui::ImageView*>(widget)) {
        JsonValueHelper& j = *JsonValueHelper::getInstance();
        const rapidjson::Value& resource = j.getSubValue(options, "fileNameData");
        const char* path = j.getStringValue(resource, "path");
        // The path is looked at first so that an entry without a file, or with an empty name,
        // leaves the current texture alone. The loading bar makes no such test.
        if (path && *path) {
            const auto [name, type] = jsonResource(options, "fileNameData");
            image->loadTexture(name, static_cast<ui::Widget::TextureResType>(type));
        }
        const bool scale9 = j.getBoolValue(options, "scale9Enable");
        image->setScale9Enabled(scale9);
        if (scale9) {
            // A nine-sliced image without a size of its own becomes 80 by 80. When only one of the
            // two keys is given, just the other side takes the default.
            image->setContentSize(
                Size(j.getFloatValue(options, "scale9Width", 80), j.getFloatValue(options, "scale9Height", 80)));
            image->setCapInsets(jsonCapInsets(options));
        }
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void ImageViewReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    WidgetReader::setPropsFromBinary(widget, loader, options);
    auto* image = dynamic_cast<ui::ImageView*>(widget);
    beginBinaryPass(widget);
    Rect capInsets;
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        // Common keys are applied even if the widget is not an image. The keys below need one.
        if (applyCommonBinaryKey(widget, loader, child, true) || !image)
            return;
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        if (key == "scale9Enable") {
            image->setScale9Enabled(textToBool(value));
        } else if (key == "fileNameData") {
            const auto [path, type] = binaryResource(loader, child);
            image->loadTexture(path, static_cast<ui::Widget::TextureResType>(type));
        } else if (key == "scale9Width") {
            // Width and height come as separate keys, so each changes one side and keeps the
            // other. Starting from 100 by 50, scale9Width "80" gives 80 by 50 and scale9Height
            // "30" then gives 80 by 30.
            image->setContentSize(Size(textToFloat(value), image->getContentSize().height));
        } else if (key == "scale9Height") {
            image->setContentSize(Size(image->getContentSize().width, textToFloat(value)));
        } else {
            binaryCapInset(key, value, capInsets);
        }
    });
    // Waits for the end of the walk, when all four insets have been collected and scale9Enable has
    // been seen wherever it stood in the file.
    if (image && image->isScale9Enabled())
        image->setCapInsets(capInsets);
    // Reached for every type of widget, so that the pass opened above is closed again.
    endBinaryPass(widget);
}

flatbuffers::Offset<flatbuffers::Table>
ImageViewReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                              flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    bool scale9 = false;
    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next())
        if (!std::strcmp(a->Name(), "Scale9Enable") && isTrue(a->Value()))
            scale9 = true;
    // The attributes Scale9Width and Scale9Height are the extent of the insets. The size of the
    // image comes from the Size element read next.
    const csb::CapInsets capInsets(xmlFloat(objectData, "Scale9OriginX"), xmlFloat(objectData, "Scale9OriginY"),
                                   xmlFloat(objectData, "Scale9Width"), xmlFloat(objectData, "Scale9Height"));
    // Looked up only for a nine-sliced image. Otherwise xmlFloat gets a null element, and a plain
    // image takes its size from the common options when it is read back.
    const tinyxml2::XMLElement* sizeElement = scale9 ? xmlChild(objectData, "Size") : nullptr;
    const csb::FlatSize scale9Size(xmlFloat(sizeElement, "X"), xmlFloat(sizeElement, "Y"));
    // Has to be finished before ImageViewOptionsBuilder is created, since FlatBuffers tables can't
    // be built inside one another.
    const auto file = createResourceData(builder, xmlChild(objectData, "FileData"), true);

    csb::ImageViewOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_fileNameData(file);
    // Both structs are copied into the table, so pointers to locals are enough.
    options.add_capInsets(&capInsets);
    options.add_scale9Size(&scale9Size);
    options.add_scale9Enabled(scale9);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void ImageViewReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* image = dynamic_cast<ui::ImageView*>(node);
    // Nothing is checked by this cast. The table must hold ImageViewOptions, the type that
    // verifyOptions tests for.
    const auto* options = reinterpret_cast<const csb::ImageViewOptions*>(table);
    if (!image || !options)
        return;
    loadCheckedTexture(options->fileNameData(), true, [&](const std::string& path, int type) {
        image->loadTexture(path, static_cast<ui::Widget::TextureResType>(type));
    });
    image->setScale9Enabled(options->scale9Enabled());
    // Comes before the sizes below so that they replace a size set by the common options.
    applyWidgetOptions(image, options->widgetOptions());
    if (options->scale9Enabled()) {
        // Both kinds of automatic sizing are switched off before the stored size is set.
        image->setUnifySizeEnabled(false);
        image->ignoreContentAdaptWithSize(false);
        if (const csb::FlatSize* size = options->scale9Size())
            image->setContentSize(Size(size->width(), size->height()));
        if (const csb::CapInsets* c = options->capInsets())
            image->setCapInsets(Rect(c->x(), c->y(), c->width(), c->height()));
    } else if (options->widgetOptions() && options->widgetOptions()->size()) {
        const csb::FlatSize* size = options->widgetOptions()->size();
        image->setContentSize(Size(size->width(), size->height()));
    }
}

Node* ImageViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::ImageView>(options);
}

bool ImageViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyAs<csb::ImageViewOptions>(verifier, options);
}

// --- Loading bar ---

void LoadingBarReader::setPropsFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    if (auto* bar = dynamic_cast<ui::LoadingBar*>(widget)) {
        JsonValueHelper& j = *JsonValueHelper::getInstance();
        const auto [path, type] = jsonResource(options, "textureData");
        bar->loadTexture(path, static_cast<ui::Widget::TextureResType>(type));
        const bool scale9 = j.getBoolValue(options, "scale9Enable");
        bar->setScale9Enabled(scale9);
        const Rect capInsets = jsonCapInsets(options);
        // The insets are read in either case but handed over only when the bar is nine-sliced.
        if (scale9)
            bar->setCapInsets(capInsets);
        // Unlike the image view, the bar takes its size from the general width and height keys,
        // whether it is nine-sliced or not.
        bar->setContentSize(Size(j.getFloatValue(options, "width"), j.getFloatValue(options, "height")));
        bar->setDirection(static_cast<ui::LoadingBar::Direction>(j.getIntValue(options, "direction")));
        // A bar without a percent key is full. XML layouts start from 80 instead, see
        // createOptionsWithFlatBuffers.
        bar->setPercent(static_cast<float>(j.getIntValue(options, "percent", 100)));
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void LoadingBarReader::setPropsFromBinary(ui::Widget* widget, StudioBinLoader* loader, stExpBinNode* options)
{
    WidgetReader::setPropsFromBinary(widget, loader, options);
    auto* bar = dynamic_cast<ui::LoadingBar*>(widget);
    beginBinaryPass(widget);
    // Starts from the bar's present value, so a layout without a percent key sets the same
    // percentage again, cut to a whole number.
    int percent = bar ? static_cast<int>(bar->getPercent()) : 0;
    Rect capInsets;
    forEachBinaryChild(loader, options, [&](stExpBinNode* child) {
        if (applyCommonBinaryKey(widget, loader, child, true) || !bar)
            return;
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        if (key == "scale9Enable") {
            bar->setScale9Enabled(textToBool(value));
        } else if (key == "textureData") {
            const auto [path, type] = binaryResource(loader, child);
            bar->loadTexture(path, static_cast<ui::Widget::TextureResType>(type));
        } else if (key == "direction") {
            bar->setDirection(static_cast<ui::LoadingBar::Direction>(textToInt(value)));
        } else if (key == "percent") {
            // Only noted here. The bar gets it after the walk, when texture, direction and insets
            // are in place whatever the order of the keys.
            percent = textToInt(value);
        } else {
            binaryCapInset(key, value, capInsets);
        }
    });
    // The insets go first and the percentage last, so the fill is set on a bar that is otherwise
    // configured.
    if (bar) {
        if (bar->isScale9Enabled())
            bar->setCapInsets(capInsets);
        bar->setPercent(static_cast<float>(percent));
    }
    endBinaryPass(widget);
}

flatbuffers::Offset<flatbuffers::Table>
LoadingBarReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement* objectData,
                                               flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    // Used when the attributes are absent: direction 0, the value that "Left_To_Right" also gives,
    // and 80 percent.
    int direction = 0, percent = 80;
    for (const tinyxml2::XMLAttribute* a = objectData->FirstAttribute(); a; a = a->Next()) {
        // strcmp returns 0 for equal text, so "Left_To_Right" gives 0 and every other value gives
        // 1.
        if (!std::strcmp(a->Name(), "ProgressType"))
            direction = std::strcmp(a->Value(), "Left_To_Right") ? 1 : 0;
        else if (!std::strcmp(a->Name(), "ProgressInfo"))
            percent = std::atoi(a->Value());
    }
    // Written ahead of the builder because a resource is a table of its own. A layout without
    // ImageFileData passes on whatever xmlChild returns for a missing element.
    const auto texture = createResourceData(builder, xmlChild(objectData, "ImageFileData"), true);
    csb::LoadingBarOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<csb::WidgetOptions>(widgetOptions.o));
    options.add_textureData(texture);
    // A number equal to the schema's default takes no space in the buffer, and the reader gets the
    // same number back.
    options.add_percent(percent);
    options.add_direction(direction);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void LoadingBarReader::setPropsWithFlatBuffers(Node* node, const flatbuffers::Table* table)
{
    auto* bar = dynamic_cast<ui::LoadingBar*>(node);
    const auto* options = reinterpret_cast<const csb::LoadingBarOptions*>(table);
    if (!bar || !options)
        return;
    loadCheckedTexture(options->textureData(), true, [&](const std::string& path, int type) {
        bar->loadTexture(path, static_cast<ui::Widget::TextureResType>(type));
    });
    // The number is the enum's own value, so the order of LoadingBar::Direction is part of the
    // layout format and must agree with the 0 and 1 written from XML.
    bar->setDirection(static_cast<ui::LoadingBar::Direction>(options->direction()));
    bar->setPercent(static_cast<float>(options->percent()));
    // The common options come last and no size is set after them, so any size they give the bar
    // stands.
    applyWidgetOptions(bar, options->widgetOptions());
}

Node* LoadingBarReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return createVerified<ui::LoadingBar>(options);
}

bool LoadingBarReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // Keeps to the type that setPropsWithFlatBuffers casts to. A different one would let that
    // method read fields that were never checked.
    return verifyAs<csb::LoadingBarOptions>(verifier, options);
}

} // namespace ge::studio
