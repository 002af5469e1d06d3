#pragma once
// The binary form of the old studio JSON documents: the JSON tree as
// fixed-size records over a string area, the body optionally zlib-compressed.
// Read in place: nodes, descriptions and texts are offsets into one buffer,
// every one of them checked against it.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ge::studio {

class StudioBinLoader;

// JSON type codes, as the plain JSON reader numbers them.
enum BinaryJsonType : int {
    kBinaryNull = 0,
    kBinaryFalse = 1,
    kBinaryTrue = 2,
    kBinaryObject = 3,
    kBinaryArray = 4,
    kBinaryString = 5,
    kBinaryNumber = 6,
};

// One record of the node area; a node's children are consecutive records.
struct stExpBinNode {
    std::int16_t objectIndex;
    std::int16_t attributeIndex;
    std::uint8_t childCount; // the JSON type code for an attribute node without an object
    std::uint8_t padding[3];
    std::uint32_t value; // string-area offset of the value text
    std::uint32_t children; // node-area offset of the first child (or the name, see getName)

    int getType(const StudioBinLoader* loader) const;
    // "" for a text that lies outside the string area.
    const char* getValue(StudioBinLoader* loader) const;
    const char* getName(const StudioBinLoader* loader) const;
    int getChildNum() const { return childCount; }
    // The first of getChildNum() records, or null when they do not all lie
    // inside the node area.
    stExpBinNode* getChildArray(const StudioBinLoader* loader) const;
};
static_assert(sizeof(stExpBinNode) == 16, "node records are 16 bytes");

class StudioBinLoader {
public:
    static constexpr std::size_t HeaderSize = 88;
    // Bodies larger than this are refused rather than allocated.
    static constexpr std::size_t MaxBodySize = 64u << 20;

    StudioBinLoader();
    ~StudioBinLoader();
    StudioBinLoader(const StudioBinLoader&) = delete;
    StudioBinLoader& operator=(const StudioBinLoader&) = delete;

    // Loads the body of a file image once; false (nothing loaded) for an
    // image whose header, sizes, compressed body or area offsets do not hold.
    bool loadBinaryBuffer(const char* image, std::size_t size);
    stExpBinNode* getRootNode() const { return _rootNode; }

    // Checked access for the nodes: the text at a string-area offset (null
    // outside the area); the object description's fields; the attribute
    // description's letter and name offset. False when out of bounds.
    const char* stringAt(std::uint32_t offset) const;
    bool objectDescription(int object, std::uint32_t* nameOffset, std::uint32_t* attributesOffset) const;
    bool attributeDescription(int object, int attribute, char* letter, std::uint32_t* nameOffset) const;
    stExpBinNode* nodesAt(std::uint32_t offset, int count) const;
    // The writable byte of a value text (getValue blanks "null" strings).
    char* writableStringAt(std::uint32_t offset);

private:
    std::unique_ptr<char[]> _body;
    std::size_t _bodySize = 0;
    std::uint32_t _attributeArea = 0;
    std::uint32_t _nodeArea = 0;
    std::uint32_t _stringArea = 0;
    stExpBinNode* _rootNode = nullptr;
};

} // namespace ge::studio
