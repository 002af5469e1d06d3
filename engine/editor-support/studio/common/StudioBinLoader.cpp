/*
 * Turns a file image into one heap buffer and reads a JSON-like tree out of it in place.
 * loadBinaryBuffer checks the header, inflates or copies the body and keeps the area offsets.
 * After that, a node, description or text is found by adding offsets and checking the result
 * against the body size. Node records hold only indexes and offsets, so their lookups need the
 * loader that owns the buffer, and pointers into that buffer last no longer than the loader.
 */
#include "engine/editor-support/studio/common/StudioBinLoader.h"

#include "engine/foundation/Log.h"

#include <zlib.h>

#include <cstring>
#include <new>

namespace ge::studio {

namespace {

std::uint32_t readU32(const char* at)
{
    // Copied with memcpy because the address need not be aligned for a 32-bit read; the bytes are
    // taken in the host's order.
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The header fields the loader reads, at their offsets.
enum HeaderField : std::size_t {
    kBodySize = 64,
    kCompressedSize = 68,
    kAttributeArea = 76,
    kNodeArea = 80,
    kStringArea = 84,
};

constexpr std::size_t kObjectDescriptionSize = 12;
constexpr std::size_t kAttributeDescriptionSize = 8;

// Boolean members carry their truth in the value text.
int booleanOf(const char* value)
{
    // Only a leading '0' means false: "0" gives kBinaryFalse, while "1" or a null text gives
    // kBinaryTrue.
    return value && value[0] == '0' ? kBinaryFalse : kBinaryTrue;
}

} // namespace

StudioBinLoader::StudioBinLoader() = default;
StudioBinLoader::~StudioBinLoader() = default;

bool StudioBinLoader::loadBinaryBuffer(const char* image, std::size_t size)
{
    // A second call succeeds without looking at its image, so nodes handed out earlier stay valid.
    if (_body)
        return true;
    if (!image || size < HeaderSize) {
        log("StudioBinLoader: the image is shorter than its header");
        return false;
    }
    const std::uint32_t bodySize = readU32(image + kBodySize);
    const std::uint32_t compressedSize = readU32(image + kCompressedSize);
    const std::size_t stored = size - HeaderSize;
    // A compressedSize of 0 marks a body stored as it is, which then needs bodySize bytes. With
    // 100 bytes after the header, a bodySize of 400 passes with a compressedSize of 90 but fails
    // with 0.
    if (bodySize == 0 || bodySize > MaxBodySize || (compressedSize ? compressedSize : bodySize) > stored) {
        log("StudioBinLoader: the body sizes do not fit the image");
        return false;
    }
    // One byte more than the body, always zero: every text ends inside the buffer.
    std::unique_ptr<char[]> body(new (std::nothrow) char[bodySize + 1]);
    if (!body)
        return false;
    body[bodySize] = 0;
    if (compressedSize) {
        uLongf length = bodySize;
        // uncompress sets length to the bytes it produced, so a body that comes out short is
        // refused too.
        if (uncompress(reinterpret_cast<Bytef*>(body.get()), &length,
                       reinterpret_cast<const Bytef*>(image + HeaderSize), compressedSize) != Z_OK ||
            length != bodySize) {
            log("StudioBinLoader: the compressed body does not inflate to its size");
            return false;
        }
    } else {
        std::memcpy(body.get(), image + HeaderSize, bodySize);
    }

    _body = std::move(body);
    _bodySize = bodySize;
    _attributeArea = readU32(image + kAttributeArea);
    _nodeArea = readU32(image + kNodeArea);
    _stringArea = readU32(image + kStringArea);
    // nodesAt works from the members, so they are set before this check. The root is the first
    // record of the node area and must fit whole.
    _rootNode = _attributeArea < _bodySize && _stringArea < _bodySize ? nodesAt(0, 1) : nullptr;
    if (!_rootNode) {
        log("StudioBinLoader: the areas lie outside the body");
        // Dropping the body lets a later call load again, since a held one returns early above.
        _body.reset();
        _bodySize = 0;
        return false;
    }
    return true;
}

const char* StudioBinLoader::stringAt(std::uint32_t offset) const
{
    // Summed in 64 bits, so a large offset cannot wrap round to a small one and pass the check.
    const std::uint64_t at = std::uint64_t(_stringArea) + offset;
    return at < _bodySize ? _body.get() + at : nullptr;
}

char* StudioBinLoader::writableStringAt(std::uint32_t offset)
{
    return const_cast<char*>(stringAt(offset));
}

bool StudioBinLoader::objectDescription(int object, std::uint32_t* nameOffset, std::uint32_t* attributesOffset) const
{
    // Descriptions start at the body's first byte, 12 bytes each: object 2 takes bytes 24 to 35,
    // so the body needs at least 36.
    if (object < 0 || (std::uint64_t(object) + 1) * kObjectDescriptionSize > _bodySize)
        return false;
    const char* at = _body.get() + std::size_t(object) * kObjectDescriptionSize;
    *nameOffset = readU32(at + 4);
    *attributesOffset = readU32(at + 8);
    return true;
}

bool StudioBinLoader::attributeDescription(int object, int attribute, char* letter, std::uint32_t* nameOffset) const
{
    std::uint32_t objectName = 0, attributes = 0;
    if (attribute < 0 || !objectDescription(object, &objectName, &attributes))
        return false;
    const std::uint64_t at =
        std::uint64_t(_attributeArea) + attributes + std::uint64_t(attribute) * kAttributeDescriptionSize;
    if (at + kAttributeDescriptionSize > _bodySize)
        return false;
    *letter = _body[at];
    *nameOffset = readU32(_body.get() + at + 4);
    return true;
}

stExpBinNode* StudioBinLoader::nodesAt(std::uint32_t offset, int count) const
{
    // With the node area at 96 and an offset of 32, three records of 16 bytes end at 176, which
    // the body must reach. A count of 0 can still give a pointer, but there is no record to read
    // behind it.
    const std::uint64_t at = std::uint64_t(_nodeArea) + offset;
    // Records are 4-byte aligned in the format; the buffer itself is aligned.
    if (count < 0 || at % alignof(stExpBinNode) != 0 || at + std::uint64_t(count) * sizeof(stExpBinNode) > _bodySize)
        return nullptr;
    return reinterpret_cast<stExpBinNode*>(_body.get() + at);
}

// ------------------------------------------------------------------ nodes

int stExpBinNode::getType(const StudioBinLoader* loader) const
{
    if (objectIndex >= 0 && attributeIndex >= 0) {
        char letter = 'N';
        std::uint32_t name = 0;
        if (!loader->attributeDescription(objectIndex, attributeIndex, &letter, &name))
            return kBinaryNull;
        if (letter == 'O' || letter == 'P')
            return booleanOf(loader->stringAt(value));
        // The letters follow the type codes from 'N' on: 'S' - 'N' is 5, kBinaryString.
        return letter - 'N';
    }
    if (objectIndex >= 0)
        return kBinaryObject;
    if (attributeIndex < 0)
        return kBinaryArray;
    if (childCount == kBinaryFalse || childCount == kBinaryTrue)
        return booleanOf(loader->stringAt(value));
    return childCount;
}

// Blanking a "null" writes into the shared buffer, which is why the loader is not const here;
// another record with the same offset then reads empty too.
const char* stExpBinNode::getValue(StudioBinLoader* loader) const
{
    char* text = loader->writableStringAt(value);
    if (!text)
        return "";
    // A string "null" reads as the empty text, now and later.
    if (std::strcmp(text, "null") == 0 && getType(loader) == kBinaryString)
        text[0] = 0;
    return text;
}

const char* stExpBinNode::getName(const StudioBinLoader* loader) const
{
    auto orEmpty = [](const char* text) { return text ? text : ""; };
    if (objectIndex >= 0 && attributeIndex >= 0) {
        char letter = 'N';
        std::uint32_t name = 0;
        return loader->attributeDescription(objectIndex, attributeIndex, &letter, &name)
                   ? orEmpty(loader->stringAt(name))
                   : "";
    }
    if (objectIndex >= 0) {
        const char* own = loader->stringAt(value);
        if (own && *own)
            return own;
        std::uint32_t name = 0, attributes = 0;
        return loader->objectDescription(objectIndex, &name, &attributes) ? orEmpty(loader->stringAt(name)) : "";
    }
    // Without an object, children holds the string offset of the name instead of a node offset.
    if (attributeIndex >= 0)
        return orEmpty(loader->stringAt(children));
    return orEmpty(loader->stringAt(value));
}

stExpBinNode* stExpBinNode::getChildArray(const StudioBinLoader* loader) const
{
    return loader->nodesAt(children, childCount);
}

} // namespace ge::studio
