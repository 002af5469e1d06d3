/*
 * Assembles a document image in memory: an 88-byte header, then object, attribute and node records
 * and zero-ended strings. text(), object() and nodes() append to separate buffers and return the
 * offset or index by which other records can refer to what was added. image() joins the buffers,
 * notes where the areas start and may compress the result behind the header. It changes no state,
 * so one writer can give both the plain and the compressed form.
 */
#pragma once
// Writes the binary form of studio JSON documents for tests: object and
// attribute descriptions, node records and a string area, optionally
// compressed. Nodes are added with their fields as they are stored.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ge::test {

class BinaryJsonWriter {
public:
    // Fields are written as given; the writer does not check the indices or offsets against what
    // was added.
    struct Node {
        std::int16_t object = -1;
        std::int16_t attribute = -1;
        std::uint8_t childCount = 0;
        std::uint32_t value = 0;
        std::uint32_t children = 0;
    };

    // The string-area offset of a new copy of a text.
    std::uint32_t text(const std::string& text)
    {
        // Offsets count the closing zeros: "ab" stored first gets 0, and the next text gets 3.
        // Equal texts are not shared.
        const auto offset = static_cast<std::uint32_t>(_strings.size());
        _strings += text;
        _strings += '\0';
        return offset;
    }

    // An object description with its attributes (type letter, name); its index.
    int object(const std::string& name, const std::vector<std::pair<char, std::string>>& attributes)
    {
        // The braces are evaluated left to right, so the object's name enters the string area
        // before its attributes' names. The last field is a byte offset: after one object with two
        // attributes, the next object's attributes start at 16.
        _objects.push_back({static_cast<std::uint32_t>(attributes.size()), text(name),
                            static_cast<std::uint32_t>(_attributes.size())});
        for (const auto& [letter, attributeName] : attributes) {
            // The letter sits in byte 0 and the name offset in bytes 4 to 7; the bytes between
            // stay zero.
            char record[8] = {letter, 0, 0, 0};
            const std::uint32_t nameOffset = text(attributeName);
            std::memcpy(record + 4, &nameOffset, 4);
            _attributes.append(record, 8);
        }
        return static_cast<int>(_objects.size() - 1);
    }

    // Appends records; the node-area offset of the first.
    std::uint32_t nodes(const std::vector<Node>& records)
    {
        const auto offset = static_cast<std::uint32_t>(_nodes.size() * 16);
        _nodes.insert(_nodes.end(), records.begin(), records.end());
        return offset;
    }
    // Takes an offset from nodes(): 48 is the fourth record. It lets a test fill in a field once a
    // later offset is known. The reference must not be kept across another nodes() call, which may
    // move the vector's storage.
    Node& nodeAt(std::uint32_t offset) { return _nodes[offset / 16]; }

    std::string image(bool compressed) const
    {
        std::string body(_objects.size() * 12, '\0');
        for (std::size_t i = 0; i < _objects.size(); ++i)
            std::memcpy(&body[i * 12], &_objects[i], 12);
        // Area offsets count from the start of the uncompressed body, not of the header. With one
        // object and two attributes, the attributes start at 12 and the nodes at 28.
        const auto attributeArea = static_cast<std::uint32_t>(body.size());
        body += _attributes;
        while (body.size() % 4)
            body += '\0';
        const auto nodeArea = static_cast<std::uint32_t>(body.size());
        for (const Node& node : _nodes) {
            // Zeroed first, so bytes 5 to 7, which no field covers, are the same in each image.
            char record[16] = {};
            std::memcpy(record, &node.object, 2);
            std::memcpy(record + 2, &node.attribute, 2);
            record[4] = static_cast<char>(node.childCount);
            std::memcpy(record + 8, &node.value, 4);
            std::memcpy(record + 12, &node.children, 4);
            body.append(record, 16);
        }
        const auto stringArea = static_cast<std::uint32_t>(body.size());
        body += _strings;

        std::string stored = body;
        // Stays 0 for a plain body, which is how the header tells the two forms apart.
        std::uint32_t compressedSize = 0;
        if (compressed) {
            // Goes in as the room available and comes back as the bytes used, hence the resize
            // after compressing.
            uLongf length = compressBound(body.size());
            stored.assign(length, '\0');
            compress(reinterpret_cast<Bytef*>(&stored[0]), &length, reinterpret_cast<const Bytef*>(body.data()),
                     body.size());
            stored.resize(length);
            compressedSize = static_cast<std::uint32_t>(length);
        }
        std::string header(88, '\0');
        const std::uint32_t fields[] = {static_cast<std::uint32_t>(body.size()),
                                        compressedSize,
                                        static_cast<std::uint32_t>(_objects.size()),
                                        attributeArea,
                                        nodeArea,
                                        stringArea};
        // Six 32-bit words fill bytes 64 to 87, the end of the header, in the host's byte order.
        std::memcpy(&header[64], fields, sizeof fields);
        return header + stored;
    }

private:
    // Three 32-bit words without padding, so image() can copy a record whole as 12 bytes.
    struct Object {
        std::uint32_t attributeCount, name, attributes;
    };
    std::vector<Object> _objects;
    std::string _attributes;
    std::vector<Node> _nodes;
    std::string _strings;
};

} // namespace ge::test
