/*
 * Builds scene fixtures from readable JSON text: the text is parsed with rapidjson, then a
 * recursive walk writes matching 16-byte records, attribute descriptions and value strings through
 * one BinaryJsonWriter. Containers reserve their block of child records before descending and fill
 * it in afterwards. Two helpers serve the tests: one holds a component entry in both forms at
 * once, the other puts a scratch folder on the search paths and later restores them.
 */
#pragma once
// Scene files for the scene reader's tests, written as JSON text; the binary
// form of the same document comes from binaryJson, so both roads read one
// readable fixture.
#include "tests/engine/editor-support/studio/BinaryJsonWriter.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <utility>
#include <vector>

namespace ge::test {

namespace detail {

class BinaryFromJson {
public:
    std::string image(const rapidjson::Value& root)
    {
        // The root record is reserved before anything else so that it comes first among the
        // records; its contents are known only once element() has written all its descendants.
        const std::uint32_t rootAt = _w.nodes({BinaryJsonWriter::Node{}});
        const BinaryJsonWriter::Node node = element(root);
        _w.nodeAt(rootAt) = node;
        return _w.image(false);
    }

private:
    // The letters follow rapidjson's type numbers, 'N' plus the type: null (0) is 'N', string (5)
    // is 'S', and numbers (6) take the default, 'T'.
    static char letter(const rapidjson::Value& v)
    {
        switch (v.GetType()) {
        case rapidjson::kNullType: return 'N';
        case rapidjson::kFalseType: return 'O';
        case rapidjson::kTrueType: return 'P';
        case rapidjson::kObjectType: return 'Q';
        case rapidjson::kArrayType: return 'R';
        case rapidjson::kStringType: return 'S';
        default: return 'T';
        }
    }

    // Each scalar is stored as text: true becomes "1", null an empty string, and a number its JSON
    // spelling, so 0.5 becomes "0.5".
    static std::string scalar(const rapidjson::Value& v)
    {
        if (v.IsString())
            return v.GetString();
        if (v.IsBool())
            return v.GetBool() ? "1" : "0";
        if (v.IsNull())
            return "";
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        v.Accept(writer);
        return buffer.GetString();
    }

    // Attributes are listed in member order, so the attribute index that members() counts up
    // selects the matching name and letter here.
    int describe(const rapidjson::Value& object)
    {
        std::vector<std::pair<char, std::string>> attributes;
        for (const auto& member : object.GetObject())
            attributes.emplace_back(letter(member.value), member.name.GetString());
        return _w.object("object", attributes);
    }

    // A root or array element.
    BinaryJsonWriter::Node element(const rapidjson::Value& v)
    {
        BinaryJsonWriter::Node node;
        if (v.IsObject()) {
            node.object = static_cast<std::int16_t>(describe(v));
            // Counts are stored in eight bits, so an object or array in a fixture may hold at most
            // 255 entries.
            node.childCount = static_cast<std::uint8_t>(v.MemberCount());
            node.value = _w.text("");
            node.children = members(v, node.object);
        } else if (v.IsArray()) {
            node.childCount = static_cast<std::uint8_t>(v.Size());
            node.value = _w.text("");
            node.children = elements(v);
        } else {
            node.attribute = 0;
            // A scalar element has no named attribute to give its type, so the count field carries
            // the type number instead, such as 5 for a string.
            node.childCount = static_cast<std::uint8_t>(v.GetType() == rapidjson::kNumberType ? 6 : v.GetType());
            node.value = _w.text(scalar(v));
            node.children = _w.text("");
        }
        return node;
    }

    std::uint32_t members(const rapidjson::Value& object, std::int16_t objectIndex)
    {
        // The whole block is reserved first because nested containers add records of their own
        // during the loop; siblings must stay adjacent to be reached by offset.
        const std::uint32_t first =
            _w.nodes(std::vector<BinaryJsonWriter::Node>(object.MemberCount(), BinaryJsonWriter::Node{}));
        std::int16_t index = 0;
        for (const auto& member : object.GetObject()) {
            BinaryJsonWriter::Node node;
            node.object = objectIndex;
            node.attribute = index;
            const rapidjson::Value& v = member.value;
            if (v.IsObject()) {
                node.childCount = static_cast<std::uint8_t>(v.MemberCount());
                node.value = _w.text("");
                // This member's record keeps the enclosing object's index; the nested object's new
                // index goes into the records of its own members.
                node.children = members(v, static_cast<std::int16_t>(describe(v)));
            } else if (v.IsArray()) {
                node.childCount = static_cast<std::uint8_t>(v.Size());
                node.value = _w.text("");
                node.children = elements(v);
            } else {
                node.value = _w.text(scalar(v));
            }
            // Records are 16 bytes apart, so member 2 lands at first + 32.
            _w.nodeAt(first + 16u * static_cast<std::uint32_t>(index++)) = node;
        }
        return first;
    }

    std::uint32_t elements(const rapidjson::Value& array)
    {
        const std::uint32_t first =
            _w.nodes(std::vector<BinaryJsonWriter::Node>(array.Size(), BinaryJsonWriter::Node{}));
        for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
            const BinaryJsonWriter::Node node = element(array[i]);
            _w.nodeAt(first + 16u * i) = node;
        }
        return first;
    }

    BinaryJsonWriter _w;
};

} // namespace detail

// The binary JSON image of a JSON text (stored uncompressed); members keep
// their order, so positions in the text are positions in the image.
inline std::string binaryJson(const std::string& json)
{
    rapidjson::Document document;
    document.Parse(json.c_str());
    // Text that does not parse, empty text included, gives an empty image, which the refused-file
    // cases rely on.
    if (document.HasParseError())
        return std::string();
    return detail::BinaryFromJson().image(document);
}

} // namespace ge::test

#include "engine/editor-support/studio/components/ComponentSourceData.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/foundation/FileUtils.h"
#include "tests/support/ScratchFolder.h"

#include <memory>

namespace ge::test {

// One component entry of a scene, readable on both roads.
class ComponentEntryFixture {
public:
    explicit ComponentEntryFixture(const std::string& json) : _image(binaryJson(json))
    {
        _document.Parse(json.c_str());
        _loaded = _loader.loadBinaryBuffer(_image.data(), _image.size());
    }
    studio::ComponentSourceData json() const { return {&_document, nullptr, nullptr}; }
    // If the image did not load, all three pointers are null. Otherwise they point into this
    // fixture, which must outlive the result.
    studio::ComponentSourceData binary()
    {
        return {nullptr, _loaded ? _loader.getRootNode() : nullptr, _loaded ? &_loader : nullptr};
    }

private:
    rapidjson::Document _document;
    // Declared before _loader and so destroyed after it: the bytes handed to the loader last as
    // long as it does.
    std::string _image;
    studio::StudioBinLoader _loader;
    bool _loaded = false;
};

// A scratch folder first on the search paths while it lives.
class SearchPathFolder : public ScratchFolder {
public:
    explicit SearchPathFolder(const std::string& name) : ScratchFolder(name)
    {
        _saved = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath(path(), true);
    }
    ~SearchPathFolder()
    {
        // Puts back the whole saved list, dropping any path added meanwhile, so overlapping
        // folders must end in reverse order of creation.
        FileUtils::getInstance()->setSearchPaths(_saved);
        // Cached lookups could still resolve names to files in this folder.
        FileUtils::getInstance()->purgeCachedEntries();
    }

private:
    std::vector<std::string> _saved;
};

} // namespace ge::test
